// LOB values of the awkward sizes read back from the real server in pieces of every awkward size
// and in every C type that takes text or bytes, and through bound columns that cut them: each
// must come back identical to the byte. The values are made on the server by doubling a seed that
// holds characters of one to four bytes, so that pieces end inside characters and UTF-16 pairs.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/lob_text.h"
#include "support/memory.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Connection = DerbyConnection;

// Every byte value, four times over in different orders; doubling the seed repeats it.
constexpr size_t byteSeedSize = 256 * 4;

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i % byteSeedSize;
    bytes[i] = char((at * 7 + at / 256) & 0xFF);
  }
  return bytes;
}

std::string hexOf(const std::string& bytes, bool wide) {
  std::string text;
  for (const char c : bytes) {
    for (const unsigned nibble : {uint8_t(c) >> 4, uint8_t(c) & 0xF}) {
      text += "0123456789ABCDEF"[nibble];
      if (wide) text += '\0';
    }
  }
  return text;
}

// Appends `bytes` to the BLOB of row `id`, in pieces that a VARCHAR FOR BIT DATA holds.
void appendBytes(SQLHSTMT stmt, const std::string& table, size_t id, const std::string& bytes) {
  constexpr size_t longestPiece = 32000;
  const std::string sql = "UPDATE " + table +
                          " SET b = b || CAST(CAST(? AS VARCHAR(32672) FOR BIT DATA) AS BLOB(300M))"
                          " WHERE id = " +
                          std::to_string(id);
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLPrepare(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS)
      << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;
  for (size_t at = 0; at < bytes.size(); at += longestPiece) {
    std::string piece = bytes.substr(at, longestPiece);
    SQLLEN length = SQLLEN(piece.size());
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 32672, 0, piece.data(),
                     length, &length);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;
  }
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

// Rows (id, c, b): the CLOB of `id` characters, made by doubling the seed on the server and
// cutting, and the BLOB of `id` bytes, sent in pieces, or doubled on the server from a whole
// number of seeds where the value is large.
void makeValues(SQLHSTMT stmt, const std::string& table, const std::vector<size_t>& sizes,
                const std::string& columns = "c CLOB(300M), b BLOB(300M)") {
  ASSERT_EQ(runAfterClose(stmt, "CREATE TABLE " + table + " (id INTEGER, " + columns + ")"),
            SQL_SUCCESS);
  const std::string seedText = utf8Of(lobTextSeed);
  for (const size_t size : sizes) {
    ASSERT_EQ(runAfterClose(stmt, "INSERT INTO " + table + " VALUES (" + std::to_string(size) +
                                      ", '" + seedText + "', CAST(X'' AS BLOB(300M)))"),
              SQL_SUCCESS);
  }
  const auto doubles = [&](const std::string& sql) {
    const SQLRETURN rc = runAfterClose(stmt, sql);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;
  };
  const size_t largest = *std::max_element(sizes.begin(), sizes.end());
  for (size_t units = lobTextSeed.size(); units < largest; units *= 2)
    doubles("UPDATE " + table + " SET c = c || c WHERE LENGTH(c) < id");
  ASSERT_EQ(runAfterClose(stmt, "UPDATE " + table + " SET c = SUBSTR(c, 1, id)"), SQL_SUCCESS)
      << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;

  constexpr size_t sentWhole = 2'000'000;
  for (const size_t size : sizes) {
    if (size <= sentWhole) {
      appendBytes(stmt, table, size, bytesOf(size));
      continue;
    }
    // The rest of the size after its doublings is sent, then doubled.
    ASSERT_EQ(size % byteSeedSize, 0u);
    size_t start = size / byteSeedSize, doublings = 0;
    while (start % 2 == 0 && start * byteSeedSize > sentWhole / 64) start /= 2, ++doublings;
    appendBytes(stmt, table, size, bytesOf(start * byteSeedSize));
    for (size_t i = 0; i < doublings; ++i)
      doubles("UPDATE " + table + " SET b = b || b WHERE id = " + std::to_string(size));
  }
}

SQLLEN terminatorOf(SQLSMALLINT cType) {
  return cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? 2 : 0;
}

// Reads a column in pieces of `buffer` bytes, each compared with its place in `expected` as it
// comes. Each call must report what is still to come, the last SQL_SUCCESS, and the call after it
// SQL_NO_DATA.
void expectPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, size_t buffer,
                  const std::string& expected) {
  std::vector<char> piece(buffer);
  const SQLLEN terminator = terminatorOf(cType);
  SQLLEN usable = SQLLEN(buffer) - terminator;
  if (cType == SQL_C_WCHAR) usable &= ~SQLLEN{1};
  size_t offset = 0;
  for (size_t call = 0;; ++call) {
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, piece.data(), SQLLEN(buffer), &length);
    ASSERT_NE(rc, SQL_NO_DATA) << "before the last piece, at " << offset;
    ASSERT_TRUE(SQL_SUCCEEDED(rc))
        << "call " << call << ": " << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;
    ASSERT_EQ(length, SQLLEN(expected.size() - offset)) << "call " << call;
    const SQLLEN taken = std::min(length, usable);
    ASSERT_TRUE(expected.compare(offset, size_t(taken), piece.data(), size_t(taken)) == 0)
        << "the piece at " << offset << " differs";
    offset += size_t(taken);
    if (terminator > 0) {
      ASSERT_EQ(std::memcmp(piece.data() + taken, "\0\0", size_t(terminator)), 0)
          << "call " << call << ": no terminator";
    }
    if (rc == SQL_SUCCESS) break;
    ASSERT_EQ(diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].sqlstate, "01004");
  }
  EXPECT_EQ(offset, expected.size());
  char spare[4];
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, column, cType, spare, sizeof spare, &length), SQL_NO_DATA);
}

// The text of a buffer up to its terminator.
std::string terminatedText(const std::vector<char>& buffer, SQLSMALLINT cType) {
  const size_t unit = cType == SQL_C_WCHAR ? 2 : 1;
  for (size_t at = 0; at + unit <= buffer.size(); at += unit) {
    if (buffer[at] == 0 && buffer[at + unit - 1] == 0) return {buffer.data(), at};
  }
  ADD_FAILURE() << "no terminator";
  return {};
}

struct Kind {
  const char* name;
  SQLUSMALLINT column;  // 1: the CLOB, 2: the BLOB
  SQLSMALLINT cType;
};

constexpr Kind kinds[] = {
    {"clob as char", 1, SQL_C_CHAR},     {"clob as wchar", 1, SQL_C_WCHAR},
    {"clob as binary", 1, SQL_C_BINARY}, {"blob as binary", 2, SQL_C_BINARY},
    {"blob as char", 2, SQL_C_CHAR},     {"blob as wchar", 2, SQL_C_WCHAR},
};

std::string expectedOf(const Kind& kind, size_t size) {
  if (kind.column == 1) {
    const std::u32string text = lobTextOf(size);
    return kind.cType == SQL_C_WCHAR ? utf16leOf(text) : utf8Of(text);
  }
  const std::string bytes = bytesOf(size);
  return kind.cType == SQL_C_BINARY ? bytes : hexOf(bytes, kind.cType == SQL_C_WCHAR);
}

class LobPieces : public testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    const CodePageVariable utf8("1208");
    Env env;
    Connection dbc(env);
    Stmt stmt(dbc);
    table = ownName("P");
    makeValues(stmt, table, sizes);
  }

  static inline const std::vector<size_t> sizes = {0, 1, 32767, 32768, 1000000};
  static inline std::string table;

  void select(size_t size) {
    ASSERT_EQ(
        runAfterClose(stmt, "SELECT c, b FROM " + table + " WHERE id = " + std::to_string(size)),
        SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  }

  // The values are compared with their UTF-8, as the application receives them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env, GetParam()};
  Stmt stmt{dbc};
};

TEST_P(LobPieces, EveryValueComesBackWholeInPiecesOfEverySize) {
  for (const size_t size : sizes) {
    for (const Kind& kind : kinds) {
      const std::string expected = expectedOf(kind, size);
      // One byte (one unit for UTF-16), odd sizes, and more than the value holds.
      const size_t smallest =
          size_t(terminatorOf(kind.cType)) + (kind.cType == SQL_C_WCHAR ? 2 : 1);
      std::vector<size_t> buffers = {smallest, 7, 4095, 65537, expected.size() + 3};
      if (expected.size() > 40000) buffers.erase(buffers.begin());  // a million calls is no test
      if (expected.size() > 40000 && underSanitizers) buffers.erase(buffers.begin());
      for (const size_t buffer : buffers) {
        SCOPED_TRACE(std::string(kind.name) + ", size " + std::to_string(size) + ", buffer " +
                     std::to_string(buffer));
        select(size);
        expectPieces(stmt, kind.column, kind.cType, buffer, expected);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A bound column that is too short receives the start of the value, 01004 and the full length.
TEST_P(LobPieces, BoundColumnsAreCutWithTheFullLength) {
  for (const size_t size : sizes) {
    for (const Kind& kind : kinds) {
      const std::string expected = expectedOf(kind, size);
      for (const size_t buffer : {size_t(9), expected.size() + 2}) {
        SCOPED_TRACE(std::string(kind.name) + ", size " + std::to_string(size) + ", buffer " +
                     std::to_string(buffer));
        std::vector<char> bound(buffer, '?');
        SQLLEN length = 0;
        SQLFreeStmt(stmt, SQL_UNBIND);
        ASSERT_EQ(SQLBindCol(stmt, kind.column, kind.cType, bound.data(), SQLLEN(buffer), &length),
                  SQL_SUCCESS);
        ASSERT_EQ(runAfterClose(
                      stmt, "SELECT c, b FROM " + table + " WHERE id = " + std::to_string(size)),
                  SQL_SUCCESS)
            << stmt.message();
        const SQLRETURN rc = SQLFetch(stmt);
        SQLLEN usable = SQLLEN(buffer) - terminatorOf(kind.cType);
        if (kind.cType == SQL_C_WCHAR) usable &= ~SQLLEN{1};
        const bool cut = SQLLEN(expected.size()) > usable;
        ASSERT_EQ(rc, cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
        if (cut) {
          EXPECT_EQ(stmt.sqlstate(), "01004");
        }
        EXPECT_EQ(length, SQLLEN(expected.size()));
        const size_t kept = std::min(expected.size(), size_t(usable));
        if (kind.cType == SQL_C_BINARY) {
          EXPECT_TRUE(std::string(bound.data(), kept) == expected.substr(0, kept));
        } else {
          // Text is cut at a whole character, or a whole pair of digits, and terminated.
          const std::string text = terminatedText(bound, kind.cType);
          EXPECT_TRUE(expected.starts_with(text));
          EXPECT_GE(text.size() + 6, kept);
        }
      }
    }
  }
}

// The driver's own callers receive the whole value at once, terminated, with its length.
TEST_P(LobPieces, InternalCallersReceiveTheWholeValue) {
  for (const size_t size : {size_t(0), size_t(32768)}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + ", size " + std::to_string(size));
      const std::string expected = expectedOf(kind, size);
      select(size);
      SQLPOINTER value = nullptr;
      SQLLEN length = 0;
      ASSERT_EQ(SQLGetDataInternal(stmt, kind.column, kind.cType, &value, 0, &length), SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(length, SQLLEN(expected.size()));
      ASSERT_NE(value, nullptr);
      const auto* bytes = static_cast<const char*>(value);
      EXPECT_TRUE(std::string(bytes, size_t(length)) == expected);
      const SQLLEN terminator = terminatorOf(kind.cType);
      EXPECT_EQ(std::string(bytes + length, size_t(terminator)),
                std::string(size_t(terminator), 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, LobPieces, testing::Values("", "CSMBufferSize=8;"),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Tiny"; });

// A value of 200 MB read in pieces of 1 MiB needs no copy of it beside the one that came. The
// values are loaded from files by the server's import, which streams them.
class LargeLob : public testing::Test {
 protected:
  void SetUp() override {
    if (underSanitizers) GTEST_SKIP() << "too slow under the sanitizers";
  }

  static constexpr size_t textUnits = 130'000'000;  // about 200 MB of UTF-8
  static constexpr size_t byteCount = 200 * 1024 * 1024;

  static void SetUpTestSuite() {
    if (underSanitizers) return;
    Env env;
    Connection dbc(env);
    Stmt stmt(dbc);
    table = ownName("G");
    ASSERT_EQ(
        runAfterClose(stmt, "CREATE TABLE " + table + " (id INTEGER, c CLOB(300M), b BLOB(300M))"),
        SQL_SUCCESS);
    const std::string folder = testing::TempDir() + ownName("import");
    std::filesystem::create_directories(folder);
    {
      const std::string text = utf8Of(lobTextOf(textUnits)), bytes = bytesOf(byteCount);
      std::ofstream lobs(folder + "/values.lob", std::ios::binary);
      lobs << text << bytes;
      std::ofstream rows(folder + "/rows.del");
      // The import takes no NULL for a LOB: the other column of a row gets one byte.
      const std::string bytesAt = "values.lob." + std::to_string(text.size()) + ".";
      rows << textUnits << ",values.lob.0." << text.size() << "/," << bytesAt << "1/\n"
           << byteCount << ",values.lob.0.1/," << bytesAt << bytes.size() << "/\n";
    }
    const std::string call = "CALL SYSCS_UTIL.SYSCS_IMPORT_TABLE_LOBS_FROM_EXTFILE(NULL, '" +
                             table + "', '" + folder + "/rows.del', ',', '\"', 'UTF-8', 0)";
    EXPECT_EQ(runAfterClose(stmt, call), SQL_SUCCESS)
        << diagnosticsOf(SQL_HANDLE_STMT, stmt)[0].message;
    std::filesystem::remove_all(folder);
  }
  static inline std::string table;

  // The values are compared with their UTF-8, as the application receives them.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
};

TEST_F(LargeLob, ComesBackWholeInPiecesAndCutInABoundColumn) {
  for (const Kind& kind : kinds) {
    if (kind.column == 1 && kind.cType == SQL_C_BINARY) continue;  // the same bytes as text
    const size_t size = kind.column == 1 ? textUnits : byteCount;
    SCOPED_TRACE(kind.name);
    const std::string expected = expectedOf(kind, size);
    ASSERT_EQ(
        runAfterClose(stmt, "SELECT c, b FROM " + table + " WHERE id = " + std::to_string(size)),
        SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    PeakMemory peak;
    expectPieces(stmt, kind.column, kind.cType, 1024 * 1024, expected);
    EXPECT_LT(peak.growth(), 64 << 20) << "beyond the value that came";
  }
  // Bound and cut: the start, 01004 and the whole length, converted without a copy of the value.
  char start[9];
  SQLLEN length = 0;
  SQLBindCol(stmt, 1, SQL_C_WCHAR, start, sizeof start, &length);
  ASSERT_EQ(
      runAfterClose(stmt, "SELECT c FROM " + table + " WHERE id = " + std::to_string(textUnits)),
      SQL_SUCCESS);
  PeakMemory peak;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_LT(peak.growth(), 64 << 20) << "beyond the value that came";
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(length, SQLLEN(utf16leOf(lobTextOf(textUnits)).size()));
  EXPECT_EQ(std::string(start, 6), utf16leOf(lobTextOf(3)));
}

// A CLOB read in small pieces by an application of another page than the server's: each piece
// that comes with 01004 fills its buffer, as a client that joins the pieces counts on, even where
// a character of the application's page begins in it and ends in the next, and the pieces join to
// what one read gives, whether the value comes with its row or streamed. The value is long enough
// that the server's text reaches the driver in more than one block.
TEST(ClobInAnotherPage, PiecesFillTheirBuffersAndJoinToTheValue) {
  const struct {
    const AppCodePage* page;
    std::string seed;  // UTF-8
  } pages[] = {{&latin1, "a\u00e9\u00fc"}, {&shiftJis, "a\u3042\u3044\u30a2"}};
  for (const auto& [page, seed] : pages) {
    const AsApplicationOf application(*page);
    if (!application.active()) continue;
    std::string utf8;
    while (utf8.size() < 40000) utf8 += seed;
    const std::optional<std::string> expected = textIn(*page, utf8);
    ASSERT_TRUE(expected) << page->name;
    for (const char* keywords : {"", ";StreamGetData=1;"}) {
      Env env;
      DerbyConnection dbc(env, keywords);
      Stmt stmt(dbc);
      for (const SQLLEN size : {SQLLEN(3), SQLLEN(4), SQLLEN(1001)}) {
        SCOPED_TRACE(testing::Message() << page->name << keywords << " in pieces of " << size);
        const std::string query = "VALUES CAST(? AS CLOB(1M))";
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLLEN given = SQLLEN(expected->size());
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, expected->size(), 0,
                         const_cast<char*>(expected->data()), given, &given);
        ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
        std::string joined;
        size_t cuts = 0, shortPieces = 0;
        SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
        while (rc == SQL_SUCCESS_WITH_INFO && joined.size() <= expected->size()) {
          std::vector<char> piece(size_t(size), '#');
          SQLLEN length = 0;
          rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece.data(), size, &length);
          if (!SQL_SUCCEEDED(rc)) break;
          const size_t held = std::strlen(piece.data());
          joined.append(piece.data(), held);
          ++cuts;
          if (rc == SQL_SUCCESS_WITH_INFO && held != size_t(size) - 1) ++shortPieces;
        }
        EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
        EXPECT_EQ(shortPieces, 0U) << "of " << cuts << " pieces";
        EXPECT_TRUE(joined == *expected) << joined.size() << " bytes of " << expected->size();
      }
    }
  }
}

}  // namespace
}  // namespace zn8::test
