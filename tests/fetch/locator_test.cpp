// SQLGetLength, SQLGetPosition and SQLGetSubString as a scripted server sees them: which section or
// query answers, with which parameters, and what the application gets back. Derby hands out
// locators, but lacks the statements that the functions run, so there they are not capable.
#include <gmock/gmock.h>

#include <algorithm>
#include <tuple>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/memory.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr SQLINTEGER source = 0x1111, pattern = 0x2222;

Answer lengthAnswer(Value length) {
  return {.parameters = {{"LENGTH", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT}},
          .outputValues = {length}};
}

Answer rowOf(Column column, Value value) {
  return {.query = {.columns = {column}, .rows = {{value}}}};
}

class Locators : public testing::Test {
 protected:
  void connect(ServerIdentity identity = ServerIdentity::open()) {
    server.claimToBe(identity);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    server.forgetRequests();
  }

  // The texts that ran since the last look, prepared or executed, without settings.
  std::vector<std::string> ran() {
    std::vector<std::string> texts;
    for (const ReceivedRequest& request : server.requests()) {
      const bool runs = request.command == CodePoint::EXCSQLSTT ||
                        request.command == CodePoint::OPNQRY ||
                        request.command == CodePoint::EXCSQLIMM;
      if (runs && !request.sql.empty()) texts.push_back(request.sql);
    }
    server.forgetRequests();
    return texts;
  }

  // The parameters of the last request that ran `text`.
  std::vector<ReceivedValue> parametersOf(const std::string& text) {
    std::vector<ReceivedValue> found;
    for (const ReceivedRequest& request : server.requests())
      if (request.sql == text && !request.parameters.empty()) found = request.parameters;
    return found;
  }

  ScriptedServer server;
  // The texts are compared as an application of UTF-8 receives them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
};

// Each kind of locator has its own length section; a NULL value needs an indicator.
TEST_F(Locators, TheLengthComesFromTheSectionOfTheLocatorsType) {
  connect();
  const struct {
    SQLSMALLINT type;
    std::string text;
  } kinds[] = {
      {SQL_C_BLOB_LOCATOR, "VALUES LENGTH(CAST(? AS BLOB(2G))) INTO ?"},
      {SQL_C_CLOB_LOCATOR, "VALUES LENGTH(CAST(? AS CLOB(2G))) INTO ?"},
      {SQL_C_DBCLOB_LOCATOR, "VALUES LENGTH(CAST(? AS DBCLOB(1G))) INTO ?"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.text);
    server.on(kind.text, lengthAnswer(int64_t{70000}));
    SQLINTEGER length = 0, indicator = 99;
    ASSERT_EQ(SQLGetLength(*stmt, kind.type, source, &length, &indicator), SQL_SUCCESS)
        << stmt->message();
    EXPECT_EQ(length, 70000);
    EXPECT_EQ(indicator, 0);
    const auto sent = parametersOf(kind.text);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].integer(), source);
    EXPECT_THAT(ran(), ElementsAre(kind.text));
  }

  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(null));
  SQLINTEGER length = 0, indicator = 0;
  EXPECT_EQ(SQLGetLength(*stmt, SQL_C_CLOB_LOCATOR, source, &length, &indicator), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
  EXPECT_EQ(SQLGetLength(*stmt, SQL_C_CLOB_LOCATOR, source, &length, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "22002");
}

// On the listener thread, as every function that asks the server.
TEST_F(Locators, TheLengthIsAskedAsynchronouslyToo) {
  connect();
  server.on("LENGTH(CAST(? AS BLOB", lengthAnswer(int64_t{4096}));
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_ASYNC_ENABLE, SQLPOINTER(SQL_ASYNC_ENABLE_ON), 0),
            SQL_SUCCESS);
  SQLINTEGER length = 0, indicator = 99;
  SQLRETURN rc = SQLGetLength(*stmt, SQL_C_BLOB_LOCATOR, source, &length, &indicator);
  EXPECT_EQ(rc, SQL_STILL_EXECUTING);
  while (rc == SQL_STILL_EXECUTING)
    rc = SQLGetLength(*stmt, SQL_C_BLOB_LOCATOR, source, &length, &indicator);
  EXPECT_EQ(rc, SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(length, 4096);
  EXPECT_EQ(indicator, 0);
}

// An open-systems server searches with a query of the source's own length; from a later start the
// start is a parameter too, and a DBCLOB is searched with POSSTR from the tail.
TEST_F(Locators, SearchesRunAsQueriesWhereTheServerHasNoSearchSections) {
  connect();
  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(int64_t{5000}));
  server.on("LENGTH(CAST(? AS DBCLOB", lengthAnswer(int64_t{4000}));
  server.on("LOCATE(", rowOf({"1", WireType::Integer}, int64_t{17}));
  server.on("POSSTR(", rowOf({"1", WireType::Integer}, int64_t{6}));

  SQLUINTEGER at = 0;
  SQLINTEGER indicator = 99;
  char literal[] = "abc";
  EXPECT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, 0,
                           reinterpret_cast<SQLCHAR*>(literal), SQL_NTS, 1, &at, &indicator),
            SQL_SUCCESS)
      << stmt->message();

  EXPECT_EQ(at, 17u);
  EXPECT_EQ(indicator, 0);
  EXPECT_THAT(ran(), ElementsAre("VALUES LENGTH(CAST(? AS CLOB(2G))) INTO ?",
                                 "VALUES (LOCATE(CAST(? AS CLOB(3)),CAST(? AS CLOB(5000))))"));

  ASSERT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, 0,
                           reinterpret_cast<SQLCHAR*>(literal), 3, 10, &at, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(at, 17u);
  const std::string fromTen =
      "VALUES (LOCATE(CAST(? AS CLOB(3)),CAST(? AS CLOB(5000)),cast(? as integer)))";
  const auto sent = parametersOf(fromTen);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].bytes, "abc");
  EXPECT_EQ(sent[1].integer(), source);
  EXPECT_EQ(sent[2].integer(), 10);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"), fromTen));

  // Ten UTF-16 characters from position 7: the answer 6 means that the tail lacks the pattern.
  const std::u16string wide = u"0123456789";
  ASSERT_EQ(SQLGetPositionW(*stmt, SQL_C_DBCLOB_LOCATOR, source, 0,
                            reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.data())), 10, 7,
                            &at, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(at, 0u);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"),
                                 "VALUES (POSSTR(SUBSTR(CAST(? AS DBCLOB(4000)),?),CAST(? AS "
                                 "VARGRAPHIC(10))) + 6)"));

  // A null literal means the pattern locator, whose length casts it.
  server.on("LENGTH(CAST(? AS BLOB", lengthAnswer(int64_t{800}));
  ASSERT_EQ(SQLGetPosition(*stmt, SQL_C_BLOB_LOCATOR, source, pattern, nullptr, 0, 1, &at, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(at, 17u);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"), HasSubstr("LENGTH"),
                                 "VALUES (LOCATE(CAST(? AS BLOB(800)),CAST(? AS BLOB(800))))"));

  // A start beyond the value's end finds nothing without asking.
  ASSERT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, 0,
                           reinterpret_cast<SQLCHAR*>(literal), SQL_NTS, 5001, &at, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(at, 0u);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH")));

  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(null));
  indicator = 0;
  EXPECT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, 0,
                           reinterpret_cast<SQLCHAR*>(literal), SQL_NTS, 1, &at, &indicator),
            SQL_SUCCESS);
  EXPECT_EQ(indicator, SQL_NULL_DATA);
}

// A server whose package has the search sections gets them: the pattern locator's, or the
// literal's.
TEST_F(Locators, SearchesRunTheirSectionsWhereTheServerHasThem) {
  connect(ServerIdentity::velmoran());
  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(int64_t{900}));
  server.on("LOCATE(CAST(?",
            {.parameters = {{"AT", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {int64_t{33}}});
  SQLUINTEGER at = 0;
  char literal[] = "needle";
  ASSERT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, 0,
                           reinterpret_cast<SQLCHAR*>(literal), 6, 2, &at, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(at, 33u);
  const std::string literalSection =
      "VALUES LOCATE(CAST(? AS CLOB(32K)), CAST(? AS CLOB(2G)), ?) INTO ?";
  const auto sent = parametersOf(literalSection);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].bytes, "needle");
  EXPECT_EQ(sent[1].integer(), source);
  EXPECT_EQ(sent[2].integer(), 2);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"), literalSection));

  ASSERT_EQ(SQLGetPosition(*stmt, SQL_C_CLOB_LOCATOR, source, pattern, nullptr, 0, 1, &at, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(ran(),
              ElementsAre(HasSubstr("LENGTH"), HasSubstr("LENGTH"),
                          "VALUES LOCATE(CAST(? AS CLOB(2G)), CAST(? AS CLOB(2G)), ?) INTO ?"));
}

// A short piece comes from the section of its type; a long one, where the server takes it, from a
// query whose cast covers the piece.
TEST_F(Locators, PiecesComeFromSectionsOrFromQueriesBySize) {
  connect();
  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(int64_t{70000}));
  server.on("SUBSTR(CAST(? AS CLOB(2G))",
            {.parameters = {{"PIECE", WireType::Varchar, 100, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string("hello")}});
  char text[11] = {};
  SQLINTEGER length = 0, indicator = 99;
  ASSERT_EQ(SQLGetSubString(*stmt, SQL_C_CLOB_LOCATOR, source, 3, 5, SQL_C_CHAR, text, sizeof text,
                            &length, &indicator),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(length, 5);
  EXPECT_EQ(indicator, 0);
  const std::string section = "VALUES SUBSTR(CAST(? AS CLOB(2G)), ?, ?) INTO ?";
  const auto sent = parametersOf(section);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].integer(), source);
  EXPECT_EQ(sent[1].integer(), 3);
  EXPECT_EQ(sent[2].integer(), 5);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"), section));

  // A DBCLOB's piece as UTF-16 is never short enough for the section.
  server.on("LENGTH(CAST(? AS DBCLOB", lengthAnswer(int64_t{100}));
  server.on("VALUES(SUBSTR(CAST(? AS DBCLOB", rowOf({"1", WireType::Vargraphic, 100}, "héllo"));
  char16_t wide[8] = {};
  ASSERT_EQ(SQLGetSubString(*stmt, SQL_C_DBCLOB_LOCATOR, source, 1, 5, SQL_C_WCHAR, wide,
                            sizeof wide, &length, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(std::u16string(wide), u"héllo");
  EXPECT_EQ(length, 10);
  EXPECT_THAT(ran(), ElementsAre(HasSubstr("LENGTH"),
                                 "VALUES(SUBSTR(CAST(? AS DBCLOB(100)),CAST(? AS INTEGER),CAST(? "
                                 "AS INTEGER)))"));

  // 40,000 characters asked from 60,001 on: the tail that exists comes back.
  const std::string tail(10000, 'q');
  server.on("VALUES(SUBSTR(", rowOf({"1", WireType::LongVarchar}, tail));
  std::string buffer(40001, '\0');
  ASSERT_EQ(SQLGetSubString(*stmt, SQL_C_CLOB_LOCATOR, source, 60001, 40000, SQL_C_CHAR,
                            buffer.data(), SQLINTEGER(buffer.size()), &length, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(length, 10000);
  EXPECT_EQ(buffer.c_str(), tail);
  EXPECT_THAT(ran(),
              ElementsAre(HasSubstr("LENGTH"),
                          "VALUES(SUBSTR(CAST(? AS CLOB(100000)),CAST(? AS INTEGER),CAST(? AS "
                          "INTEGER)))"));

  // Cut by the query, a BLOB's piece as hexadecimal text reports its whole length.
  server.on("LENGTH(CAST(? AS BLOB", lengthAnswer(int64_t{100000}));
  server.on("VALUES(SUBSTR(CAST(? AS BLOB",
            rowOf({"1", WireType::BitLongVarchar, 20000}, std::string(20000, '\xab')));
  std::string hex(32701, '\0');
  ASSERT_EQ(SQLGetSubString(*stmt, SQL_C_BLOB_LOCATOR, source, 1, 20000, SQL_C_CHAR, hex.data(),
                            SQLINTEGER(hex.size()), &length, nullptr),
            SQL_SUCCESS_WITH_INFO)
      << stmt->message();
  EXPECT_EQ(length, 40000);
  EXPECT_EQ(hex.substr(0, 6), "ABABAB");
  EXPECT_EQ(stmt->sqlstate(), "01004");
}

// What SQLGetData hands out of one value, read to its end in pieces of a buffer of `size` bytes:
// the bytes without their terminators, and the lengths that each piece reported.
struct ReadInPieces {
  std::string bytes;
  std::vector<SQLLEN> lengths;
  std::vector<size_t> before;  // bytes handed out before each piece
  SQLRETURN last = SQL_SUCCESS;
};

ReadInPieces readInPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, size_t size) {
  const size_t terminator = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
  ReadInPieces read;
  std::string buffer(size, '\0');
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc =
        SQLGetData(stmt, column, cType, buffer.data(), SQLLEN(buffer.size()), &length);
    read.last = rc;
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return read;
    read.lengths.push_back(length);
    read.before.push_back(read.bytes.size());
    const size_t room = size - terminator;
    const size_t piece = length == SQL_NO_TOTAL || size_t(length) > room
                             ? (cType == SQL_C_WCHAR ? room & ~size_t{1} : room)
                             : size_t(length);
    read.bytes.append(buffer.data(), piece);
  }
}

std::string utf16(const std::u16string& text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * 2};
}

// The sizes of the pieces that the substring questions asked for, in the value's units.
std::vector<int64_t> piecesAsked(const ScriptedServer& server) {
  std::vector<int64_t> counts;
  for (const ReceivedRequest& request : server.requests())
    if (request.sql.find("SUBSTR(CAST(?") != std::string::npos && request.parameters.size() >= 3)
      counts.push_back(request.parameters[2].integer());
  return counts;
}

// Without progressive LOB values, a LOB column that nothing is bound to comes as a locator: the
// rows bring only locators, and SQLGetData asks for a piece of the value at a time, as large as
// the buffer takes, converting it on the way. A character cut between two pieces is carried
// whole to the next, and every piece but the last reports the length still to come.
TEST_F(Locators, UnboundLobColumnsComeAsLocatorsThatGetDataReadsInPieces) {
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "DynamicDataFormat=0;"), SQL_SUCCESS)
      << dbc.message();
  stmt = std::make_unique<Stmt>(dbc);
  const std::string text = "h\u00e9llo w\u00f6rld \u2713 \U0001F600!";  // 1 to 4 bytes each
  const std::string japanese = "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8";
  const std::string bytes("\x01\xab\xff\x00\x7f", 5);
  server.on(
      "FROM docs",
      {.query = {
           .columns = {{"DOC", WireType::Clob}, {"PIC", WireType::Blob}, {"JP", WireType::Dbclob}},
           .rows = {{text, bytes, japanese}, {null, null, null}}}});
  const auto fetchFirstRow = [&] {
    SQLFreeStmt(*stmt, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT doc, pic, jp FROM docs"), SQL_NTS), SQL_SUCCESS)
        << stmt->message();
    ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  };
  fetchFirstRow();
  SQLSMALLINT type = 0;
  ASSERT_EQ(SQLDescribeCol(*stmt, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CLOB) << "the application still sees the LOB it asked for";

  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    size_t buffer;
    std::string expected;
    bool measured;  // converted: the whole value is measured first, a large window at a time
  } cases[] = {
      {1, SQL_C_CHAR, 4, text, false},
      {1, SQL_C_CHAR, 200, text, false},
      {1, SQL_C_BINARY, 7, text, false},
      {1, SQL_C_WCHAR, 7, utf16(u"h\u00e9llo w\u00f6rld \u2713 \U0001F600!"), true},
      {2, SQL_C_BINARY, 2, bytes, false},
      {2, SQL_C_CHAR, 4, "01ABFF007F", false},
      {3, SQL_C_CHAR, 5, japanese, true},
      {3, SQL_C_WCHAR, 5, utf16(u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "column " << c.column << ", C type " << c.cType << ", buffer " << c.buffer);
    fetchFirstRow();
    server.forgetRequests();
    const ReadInPieces read = readInPieces(*stmt, c.column, c.cType, c.buffer);
    EXPECT_EQ(read.last, SQL_NO_DATA) << stmt->message();
    EXPECT_EQ(read.bytes, c.expected);
    for (size_t i = 0; i < read.lengths.size(); ++i)
      EXPECT_EQ(read.lengths[i], SQLLEN(c.expected.size() - read.before[i])) << "piece " << i;
    std::vector<int64_t> asked = piecesAsked(server);
    if (c.measured && !asked.empty()) asked.erase(asked.begin());
    for (const int64_t count : asked)
      EXPECT_LE(count, std::max<int64_t>(16, 2 * int64_t(c.buffer) + 4));
  }

  // The locator itself, which the functions on locators take.
  fetchFirstRow();
  SQLINTEGER locator = 0;
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(*stmt, 1, SQL_C_CLOB_LOCATOR, &locator, 0, &length), SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(length, 4);
  SQLINTEGER units = 0;
  Stmt other(dbc);
  ASSERT_EQ(SQLGetLength(other, SQL_C_CLOB_LOCATOR, locator, &units, nullptr), SQL_SUCCESS)
      << other.message();
  EXPECT_EQ(units, SQLINTEGER(text.size()));

  // A NULL value asks nothing.
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  server.forgetRequests();
  char piece[5] = {};
  EXPECT_EQ(SQLGetData(*stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_THAT(ran(), testing::IsEmpty());
}

// With StreamGetData a converted value is not measured first: every piece but the last reports
// SQL_NO_TOTAL, and the last its own length.
TEST_F(Locators, StreamedPiecesBehindALocatorHaveNoTotal) {
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "DynamicDataFormat=0;StreamGetData=1;"),
            SQL_SUCCESS)
      << dbc.message();
  stmt = std::make_unique<Stmt>(dbc);
  const std::string text = "\u00e9t\u00e9 \u2713 ok";
  server.on("FROM docs", {.query = {.columns = {{"DOC", WireType::Clob}}, .rows = {{text}}}});
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT doc FROM docs"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  server.forgetRequests();
  const ReadInPieces read = readInPieces(*stmt, 1, SQL_C_WCHAR, 8);  // three characters a piece
  EXPECT_EQ(read.last, SQL_NO_DATA) << stmt->message();
  EXPECT_EQ(read.bytes, utf16(u"\u00e9t\u00e9 \u2713 ok"));
  EXPECT_THAT(read.lengths, ElementsAre(SQL_NO_TOTAL, SQL_NO_TOTAL, 4));
  EXPECT_THAT(piecesAsked(server), testing::Each(testing::Le(16)));
}

// Ten megabytes read in 4 KiB pieces: each question asks for one piece, and the driver never holds
// the value.
TEST_F(Locators, ALongValueBehindALocatorIsReadInBoundedMemory) {
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "DynamicDataFormat=0;"), SQL_SUCCESS)
      << dbc.message();
  stmt = std::make_unique<Stmt>(dbc);
  std::string text;
  for (size_t i = 0; text.size() < 10'000'000; ++i)
    text += i % 3 == 0 ? "\u00e9t\u00e9 " : i % 3 == 1 ? "\u2713 " : "plain ";
  server.on("FROM docs", {.query = {.columns = {{"DOC", WireType::Clob}}, .rows = {{text}}}});
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT doc FROM docs"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  server.forgetRequests();
  const PeakMemory peak;
  // Each piece is compared as it comes, so that the test holds no second copy either.
  std::array<char, 4096> buffer{};
  size_t at = 0;
  SQLLEN length = 0, first = 0;
  SQLRETURN rc;
  while ((rc = SQLGetData(*stmt, 1, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &length)) ==
         SQL_SUCCESS_WITH_INFO) {
    if (at == 0) first = length;
    ASSERT_EQ(length, SQLLEN(text.size() - at));
    ASSERT_EQ(std::string_view(buffer.data(), buffer.size() - 1),
              text.substr(at, buffer.size() - 1));
    at += buffer.size() - 1;
  }
  ASSERT_EQ(rc, SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(std::string_view(buffer.data(), size_t(length)), text.substr(at));
  EXPECT_EQ(at + size_t(length), text.size());
  EXPECT_EQ(first, SQLLEN(text.size()));
  EXPECT_EQ(SQLGetData(*stmt, 1, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &length),
            SQL_NO_DATA);
  if (!underSanitizers) {
    EXPECT_LT(peak.growth(), 4 << 20);
  }
  const std::vector<int64_t> asked = piecesAsked(server);
  EXPECT_EQ(asked.size(), (text.size() + 4094) / 4095);
  EXPECT_LE(std::ranges::max(asked), 4095);
}

// The application's statement only lends its diagnostics: its bindings stay, and autocommit neither
// commits the answering statements nor stays off after them.
TEST_F(Locators, TheApplicationsStatementAndAutocommitAreLeftAsTheyWere) {
  connect();
  SQLINTEGER bound = 0;
  SQLLEN boundLength = 0;
  ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &bound, 0,
                             &boundLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_LONG, &bound, 0, &boundLength), SQL_SUCCESS);
  server.on("LENGTH(CAST(? AS CLOB", lengthAnswer(int64_t{10}));
  server.on("SUBSTR(CAST(? AS CLOB(2G))",
            {.parameters = {{"PIECE", WireType::Varchar, 100, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string("ab")}});
  char text[3] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLGetSubString(*stmt, SQL_C_CLOB_LOCATOR, source, 1, 2, SQL_C_CHAR, text, sizeof text,
                            &length, nullptr),
            SQL_SUCCESS)
      << stmt->message();
  for (const ReceivedRequest& request : server.requests())
    EXPECT_NE(request.command, CodePoint::RDBCMM) << "no commit while locators are in use";

  SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
  ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
  SQLHDESC apd = nullptr, ard = nullptr;
  SQLGetStmtAttr(*stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr);
  SQLGetStmtAttr(*stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
  SQLPOINTER parameterBuffer = nullptr, columnBuffer = nullptr;
  SQLGetDescField(apd, 1, SQL_DESC_DATA_PTR, &parameterBuffer, 0, nullptr);
  SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &columnBuffer, 0, nullptr);
  EXPECT_EQ(parameterBuffer, &bound);
  EXPECT_EQ(columnBuffer, &bound);

  server.on("FROM t", rowOf({"ID", WireType::Integer}, int64_t{7}));
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM t WHERE id = ?"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(bound, 7);
}

struct Refusal {
  const char* what;
  std::function<SQLRETURN(SQLHSTMT)> call;
  const char* sqlstate;
};

TEST_F(Locators, ArgumentsOutOfTheirRangesAreRefused) {
  connect();
  static char literal[] = "x";
  static std::string longGraphic(16351, 'g');
  static char buffer[8];
  SQLINTEGER length = 0;
  SQLUINTEGER at = 0;
  const auto text = reinterpret_cast<SQLCHAR*>(literal);
  const Refusal refusals[] = {
      {"no length",
       [](SQLHSTMT s) { return SQLGetLength(s, SQL_C_BLOB_LOCATOR, 1, nullptr, nullptr); },
       "HY009"},
      {"no locator type",
       [&](SQLHSTMT s) { return SQLGetLength(s, SQL_C_BINARY, 1, &length, nullptr); }, "HY003"},
      {"start 0",
       [&](SQLHSTMT s) {
         return SQLGetPosition(s, SQL_C_CLOB_LOCATOR, 1, 0, text, 1, 0, &at, nullptr);
       },
       "HY009"},
      {"empty literal",
       [&](SQLHSTMT s) {
         return SQLGetPosition(s, SQL_C_CLOB_LOCATOR, 1, 0, text, 0, 1, &at, nullptr);
       },
       "HY090"},
      {"graphic literal too long",
       [&](SQLHSTMT s) {
         return SQLGetPosition(s, SQL_C_DBCLOB_LOCATOR, 1, 0,
                               reinterpret_cast<SQLCHAR*>(longGraphic.data()), 16351, 1, &at,
                               nullptr);
       },
       "HY090"},
      {"negative start",
       [&](SQLHSTMT s) {
         return SQLGetSubString(s, SQL_C_CLOB_LOCATOR, 1, SQLUINTEGER(-1), 1, SQL_C_CHAR, buffer, 8,
                                &length, nullptr);
       },
       "HY009"},
      {"target type",
       [&](SQLHSTMT s) {
         return SQLGetSubString(s, SQL_C_CLOB_LOCATOR, 1, 1, 1, SQL_C_LONG, buffer, 8, &length,
                                nullptr);
       },
       "07006"},
      {"negative buffer length",
       [&](SQLHSTMT s) {
         return SQLGetSubString(s, SQL_C_CLOB_LOCATOR, 1, 1, 1, SQL_C_CHAR, buffer, -1, &length,
                                nullptr);
       },
       "HY090"},
      {"graphic text of a CLOB",
       [&](SQLHSTMT s) {
         return SQLGetSubString(s, SQL_C_CLOB_LOCATOR, 1, 1, 1, SQL_C_DBCHAR, buffer, 8, &length,
                                nullptr);
       },
       "07006"},
  };
  server.on("LENGTH(CAST(?", lengthAnswer(int64_t{10}));
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(refusal.call(*stmt), SQL_ERROR) << refusal.what;
    EXPECT_EQ(stmt->sqlstate(), refusal.sqlstate) << refusal.what;
  }
}

// Derby hands out locators for LOB columns bound as locators, and its own length function answers
// for them; the driver's locator functions run statements that Derby lacks, so they are not
// capable there.
TEST(LocatorsOnDerby, ColumnsGiveLocatorsAndTheFunctionsAreNotCapable) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  Stmt stmt(dbc);
  const std::string table = "LOCATORS" + std::to_string(::getpid());
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (c CLOB(1K), b BLOB(1K))"), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  char bytes[] = "\x01\x02\x03";
  SQLLEN bytesLength = 3;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 3, 0, bytes, 3, &bytesLength);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES ('hello', ?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);

  // The length that Derby's own function gives for a locator, or -1.
  const auto lengthBehind = [&](const char* function, SQLINTEGER locator) {
    Stmt asked(dbc);
    SQLINTEGER length = -1;
    SQLBindParameter(asked, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &locator, 0,
                     nullptr);
    const std::string sql = std::string("VALUES SYSIBM.") + function + "(?)";
    if (SQLExecDirect(asked, sqlText(sql), SQL_NTS) != SQL_SUCCESS ||
        SQLFetch(asked) != SQL_SUCCESS) {
      ADD_FAILURE() << function << ": " << asked.message();
      return -1;
    }
    SQLGetData(asked, 1, SQL_C_SLONG, &length, 0, nullptr);
    return int(length);
  };
  // Bound as locators, the columns come as Derby's locators, and SQLGetData reads the same ones.
  Stmt query(dbc);
  SQLINTEGER clob = 0;
  SQLINTEGER blob = 0;
  SQLLEN clobLength = 0;
  SQLLEN blobLength = 0;
  SQLBindCol(query, 1, SQL_C_CLOB_LOCATOR, &clob, 0, &clobLength);
  SQLBindCol(query, 2, SQL_C_BLOB_LOCATOR, &blob, 0, &blobLength);
  const std::string select = "SELECT c, b FROM " + table;
  ASSERT_EQ(SQLExecDirect(query, sqlText(select), SQL_NTS), SQL_SUCCESS) << query.message();
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  EXPECT_EQ(clobLength, SQLLEN(sizeof clob));
  EXPECT_EQ(blobLength, SQLLEN(sizeof blob));
  EXPECT_EQ(lengthBehind("CLOBGETLENGTH", clob), 5);
  EXPECT_EQ(lengthBehind("BLOBGETLENGTH", blob), 3);
  for (const auto& [column, cType, bound] : {std::tuple{SQLUSMALLINT{1}, SQL_C_CLOB_LOCATOR, clob},
                                             {SQLUSMALLINT{2}, SQL_C_BLOB_LOCATOR, blob}}) {
    SQLINTEGER read = 0;
    EXPECT_EQ(SQLGetData(query, column, cType, &read, 0, nullptr), SQL_SUCCESS) << query.message();
    EXPECT_EQ(read, bound) << column;
  }
  // A column that came as a locator has no value to give in another type: the refusal names the
  // locator that the column is bound as.
  char asText[8] = "";
  EXPECT_EQ(SQLGetData(query, 1, SQL_C_CHAR, asText, sizeof asText, nullptr), SQL_ERROR);
  EXPECT_EQ(query.sqlstate(), "07006") << query.message();
  EXPECT_THAT(query.message(), HasSubstr("locator"));

  // Unbound, they come as values, which have no locator to give.
  Stmt values(dbc);
  ASSERT_EQ(SQLExecDirect(values, sqlText(select), SQL_NTS), SQL_SUCCESS) << values.message();
  ASSERT_EQ(SQLFetch(values), SQL_SUCCESS) << values.message();
  for (const auto& [column, cType] :
       {std::pair{SQLUSMALLINT{1}, SQL_C_CLOB_LOCATOR}, {SQLUSMALLINT{2}, SQL_C_BLOB_LOCATOR}}) {
    SQLINTEGER read = 0;
    EXPECT_EQ(SQLGetData(values, column, cType, &read, 0, nullptr), SQL_ERROR) << column;
    EXPECT_EQ(values.sqlstate(), "07006") << column << ": " << values.message();
  }
  char text[8] = "";
  EXPECT_EQ(SQLGetData(values, 1, SQL_C_CHAR, text, sizeof text, nullptr), SQL_SUCCESS)
      << values.message();
  EXPECT_STREQ(text, "hello");

  SQLINTEGER length = 0;
  SQLUINTEGER at = 0;
  char buffer[8];
  char literal[] = "x";
  EXPECT_EQ(SQLGetLength(stmt, SQL_C_CLOB_LOCATOR, 1, &length, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  EXPECT_EQ(SQLGetPosition(stmt, SQL_C_BLOB_LOCATOR, 1, 0, reinterpret_cast<SQLCHAR*>(literal), 1,
                           1, &at, nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  EXPECT_EQ(SQLGetSubString(stmt, SQL_C_DBCLOB_LOCATOR, 1, 1, 1, SQL_C_WCHAR, buffer, 8, &length,
                            nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  SQLUSMALLINT offered = SQL_TRUE;
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLGETLENGTH, &offered), SQL_SUCCESS);
  EXPECT_EQ(offered, SQL_FALSE);
}

// A LOB column bound as a locator after the cursor's first fetch comes as a value, which has no
// locator to give: the fetch says so for that column, as SQLGetData does, and delivers the others.
TEST(LocatorsOnDerby, ALocatorBoundAfterTheFirstFetchFailsItsColumnNotTheFetch) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  const std::string table = "LATELOCATORS" + std::to_string(::getpid());
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (id INTEGER, c CLOB(1K))"), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two')"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();

  SQLINTEGER id = 0, locator = 0;
  SQLLEN idLength = 0, locatorLength = 0;
  SQLUSMALLINT status = 99;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, c FROM " + table + " ORDER BY id"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(id, 1);
  SQLBindCol(stmt, 2, SQL_C_CLOB_LOCATOR, &locator, 0, &locatorLength);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  const std::vector<Diagnostic> records = diagnosticsOf(SQL_HANDLE_STMT, stmt);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records.front().sqlstate, "07006") << records.front().message;
  SQLLEN column = 0;
  SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(status, SQL_ROW_ERROR);
  EXPECT_EQ(id, 2) << "the other columns are delivered";
}

}  // namespace
}  // namespace zn8::test
