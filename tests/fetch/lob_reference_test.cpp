// LOB values that the server keeps and sends a reference for, in place of the bytes: read whole
// before they are handed out, or, when SQLGetData streams, a piece at a time as the application's
// buffer takes them. Either way the bytes are those of a value sent in the row. Derby never keeps
// a value, so the scripted server does.
#include <gmock/gmock.h>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using drda::FREPRVREF;
using drda::GETNXTCHK;
using drda::OPNQRY;

constexpr size_t keptFrom = 1000;  // bytes of the smallest value that the server keeps

// Characters of one to four bytes, so that pieces end inside characters and UTF-16 pairs.
std::string textOf(size_t repeats) {
  std::string text;
  for (size_t i = 0; i < repeats; ++i)
    text +=
        "ab\xC3\xA9"
        "c\xE2\x82\xAC"
        "d\xF0\x9D\x84\x9E"
        "e";
  return text;
}

std::string bytesOf(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// UTF-16 little-endian of UTF-8 text.
std::string wide(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const auto lead = uint8_t(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = c << 6 | (uint8_t(text[at + i]) & 0x3F);
    at += length;
    const auto unit = [&](char32_t u) { out += char(u & 0xFF), out += char(u >> 8); };
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char b : bytes) out += digits[uint8_t(b) >> 4], out += digits[uint8_t(b) & 0xF];
  return out;
}

const std::string longText = textOf(9091);  // 100,001 bytes
const std::string shortText = textOf(3);    // 33 bytes: sent in the row
const std::string longBytes = bytesOf(70001);

// Values too long to show: where they part, if they do.
void expectSame(const std::string& got, const std::string& expected) {
  EXPECT_EQ(got.size(), expected.size());
  const auto [mine, theirs] = std::ranges::mismatch(got, expected);
  EXPECT_TRUE(mine == got.end() && theirs == expected.end())
      << "they differ from byte " << (mine - got.begin());
}

struct Connection : Dbc {
  Connection(SQLHENV env, ScriptedServer& server, const std::string& keywords) : Dbc(env) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*this, server.connectionString() + keywords)))
        << message();
  }
};

class LobReferences : public testing::TestWithParam<const char*> {
 protected:
  LobReferences() {
    server.on(
        "FROM docs",
        {.query = {
             .columns = {{"ID", WireType::Integer},
                         {"BODY", WireType::Clob},
                         {"DATA", WireType::Blob}},
             .rows = {{1, longText, longBytes}, {2, shortText, null}, {3, longText, longBytes}},
             .blockSize = 60,  // a row a block
             .referencesFrom = keptFrom}});
  }

  void select(bool streams = false) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_STREAM_GETDATA,
                             SQLPOINTER(SQLULEN(streams ? SQL_TRUE : SQL_FALSE)), 0),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, body, data FROM docs"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    server.forgetRequests();
  }

  // The value in pieces of `size` bytes, with the length that each call reported.
  std::string readAll(SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN size,
                      std::vector<SQLLEN>* lengths = nullptr) {
    const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
    std::string whole;
    std::vector<char> piece(static_cast<size_t>(size));
    SQLLEN length = 0;
    for (SQLRETURN rc;
         (rc = SQLGetData(stmt, column, cType, piece.data(), size, &length)) != SQL_NO_DATA;) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      if (!SQL_SUCCEEDED(rc)) break;
      if (lengths) lengths->push_back(length);
      SQLLEN usable = size - terminator;
      if (cType == SQL_C_WCHAR) usable &= ~SQLLEN{1};
      const bool cut = rc == SQL_SUCCESS_WITH_INFO;
      const size_t kept = size_t(cut ? usable : std::min(length, usable));
      whole.append(piece.data(), kept);
      // Every piece of text is terminated, the last one too however much room it leaves.
      EXPECT_EQ(std::string(piece.data() + kept, size_t(terminator)),
                std::string(size_t(terminator), '\0'))
          << "no terminator after " << whole.size();
    }
    return whole;
  }

  std::vector<ReceivedRequest> chunkRequests() const { return server.requests(GETNXTCHK); }

  ScriptedServer server;
  // The texts are compared as an application of UTF-8 receives them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env, server, GetParam()};
  Stmt stmt{dbc};
};

struct Reading {
  SQLUSMALLINT column;
  SQLSMALLINT cType;
  const std::string& expected;
};

std::vector<Reading> readings() {
  static const std::string asWide = wide(longText), asHex = hex(longBytes);
  return {{2, SQL_C_CHAR, longText},
          {2, SQL_C_WCHAR, asWide},
          {2, SQL_C_BINARY, longText},
          {3, SQL_C_BINARY, longBytes},
          {3, SQL_C_CHAR, asHex}};
}

TEST_P(LobReferences, AKeptValueIsReadWholeOnceAndGivesTheBytesOfOneSentInTheRow) {
  for (const Reading& each : readings()) {
    for (const SQLLEN size : {SQLLEN(7), SQLLEN(4096)}) {
      SCOPED_TRACE(testing::Message()
                   << "column " << each.column << ", C type " << each.cType << ", piece " << size);
      select();
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      std::vector<SQLLEN> lengths;
      expectSame(readAll(each.column, each.cType, size, &lengths), each.expected);
      ASSERT_FALSE(lengths.empty());
      EXPECT_EQ(lengths.front(), SQLLEN(each.expected.size()));
      const auto asked = chunkRequests();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].chunkLength, each.column == 2 ? longText.size() : longBytes.size());
    }
  }
  // The small value came in its row.
  server.forgetRequests();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(readAll(2, SQL_C_CHAR, 5), shortText);
  EXPECT_THAT(chunkRequests(), testing::IsEmpty());
}

TEST_P(LobReferences, AStreamingReaderAsksForWhatItsBufferTakes) {
  for (const Reading& each : readings()) {
    for (const SQLLEN size : {SQLLEN(101), SQLLEN(1000)}) {
      SCOPED_TRACE(testing::Message()
                   << "column " << each.column << ", C type " << each.cType << ", piece " << size);
      select(/*streams=*/true);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      std::vector<SQLLEN> lengths;
      expectSame(readAll(each.column, each.cType, size, &lengths), each.expected);
      ASSERT_GE(lengths.size(), 2u);
      // No total until the last piece, which gives its own length.
      EXPECT_THAT(std::vector(lengths.begin(), lengths.end() - 1), testing::Each(SQL_NO_TOTAL));
      EXPECT_GT(lengths.back(), 0);
      SQLLEN after = 0;
      EXPECT_EQ(SQLGetData(stmt, each.column, each.cType, nullptr, 0, &after), SQL_NO_DATA);

      const uint64_t most = uint64_t(each.column == 3 ? size : 3 * size);
      const auto asked = chunkRequests();
      ASSERT_GE(asked.size(), 2u);
      for (const ReceivedRequest& request : asked) EXPECT_LE(request.chunkLength, most);
      if (each.column == 3 && each.cType == SQL_C_BINARY) {
        EXPECT_EQ(asked.front().chunkLength, uint64_t(size));
      }
    }
  }
}

TEST_P(LobReferences, ABoundColumnGetsItsValueBeforeTheFetchReturns) {
  std::vector<char> text(64), bytes(longBytes.size() + 10);
  SQLLEN textLength = 0, bytesLength = 0;
  SQLBindCol(stmt, 2, SQL_C_CHAR, text.data(), SQLLEN(text.size()), &textLength);
  SQLBindCol(stmt, 3, SQL_C_BINARY, bytes.data(), SQLLEN(bytes.size()), &bytesLength);
  select();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(chunkRequests().size(), 2u);
  EXPECT_EQ(textLength, SQLLEN(longText.size()));
  // Cut where a whole character ends.
  const std::string cut(text.data());
  EXPECT_GE(cut.size(), text.size() - 4);
  EXPECT_EQ(cut, longText.substr(0, cut.size()));
  EXPECT_EQ(bytesLength, SQLLEN(longBytes.size()));
  expectSame(std::string(bytes.data(), longBytes.size()), longBytes);
  // And SQLGetData reads it again from the client.
  expectSame(readAll(3, SQL_C_BINARY, 4096), longBytes);
  EXPECT_EQ(chunkRequests().size(), 2u);
}

TEST_P(LobReferences, ValuesLeftUnreadAreFreedWithTheNextRequest) {
  select(/*streams=*/true);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  expectSame(readAll(3, SQL_C_BINARY, 30000), longBytes);  // to its end: the server let it go
  char piece[10];
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS_WITH_INFO);
  const auto asked = chunkRequests();
  ASSERT_FALSE(asked.empty());
  const uint64_t begun = asked.back().reference;

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  const auto freed = server.requests(FREPRVREF);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0].reference, begun);
  // Nothing was refused, and the cursor reads on.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  expectSame(readAll(2, SQL_C_CHAR, 50000), longText);
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
}

TEST_P(LobReferences, RefusalsAndFailuresLeaveTheConnectionWorking) {
  select(/*streams=*/true);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLINTEGER locator = 0;
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CLOB_LOCATOR, &locator, sizeof locator, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "07006");

  // Without a buffer nothing is asked for.
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_BINARY, nullptr, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_THAT(chunkRequests(), testing::IsEmpty());

  server.failNext(GETNXTCHK, {-423, "0F001"});
  char piece[100];
  EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_BINARY, piece, sizeof piece, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "0F001");

  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(readAll(2, SQL_C_CHAR, 10), shortText);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  expectSame(readAll(3, SQL_C_BINARY, 9999), longBytes);
}

// A NULL refused for want of an indicator is not a value read: asked again with one, the column
// reports the NULL, although a LOB that was read may not be read again.
TEST_P(LobReferences, ANullRefusedWithoutAnIndicatorIsReportedWhenAskedAgain) {
  server.on("FROM notes",
            {.query = {.columns = {{"ID", WireType::Integer}, {"BODY", WireType::Clob}},
                       .rows = {{1, null}}}});
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, body FROM notes"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  char text[16];
  SQLLEN length = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "22002");
  }
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_NO_DATA);

  // After another column has been read, it is the NULL again.
  SQLINTEGER id = 0;
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS) << stmt.message();
  length = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, SQL_NULL_DATA);
}

TEST_P(LobReferences, OnlyAServerThatKeepsValuesIsToldItMay) {
  select();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLFreeStmt(stmt, SQL_CLOSE);
  server.forgetRequests();
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, body, data FROM docs"), SQL_NTS), SQL_SUCCESS);
  auto opens = server.requests(OPNQRY);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_TRUE(opens[0].dynamicFormat);

  ScriptedServer derby(ServerIdentity::derby());
  derby.on("FROM docs", {.query = {.columns = {{"BODY", WireType::Clob}},
                                   .rows = {{longText}},
                                   .referencesFrom = keptFrom}});
  Connection other(env, derby, GetParam());
  Stmt query(other);
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT body FROM docs"), SQL_NTS), SQL_SUCCESS)
      << query.message();
  opens = derby.requests(OPNQRY);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_FALSE(opens[0].dynamicFormat);
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  EXPECT_THAT(derby.requests(GETNXTCHK), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Buffers, LobReferences, testing::Values("", "CSMBufferSize=8;"),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Small"; });

}  // namespace
}  // namespace zn8::test
