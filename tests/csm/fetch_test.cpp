// Fetching through the exports from the real server: a hundred thousand rows, rowsets, the limit on
// rows, several cursors, and buffers so small that they cut every value.
#include <malloc.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/memory.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

constexpr int tableRows = 100'000;

struct Fetched {
  std::vector<int32_t> numbers;
  std::vector<std::string> texts;
  SQLRETURN end = SQL_SUCCESS;
};

class ExportFetching : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Env env;
    Dbc dbc(env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(dbc);
    const auto run = [&](const std::string& sql) {
      return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    };
    run("DROP TABLE csmx_rows");
    run("DROP TABLE csmx_digits");
    ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE csmx_digits (d INT)"))) << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(run("INSERT INTO csmx_digits VALUES 0, 1, 2, 3, 4, 5, 6, 7, 8, 9")));
    ASSERT_TRUE(SQL_SUCCEEDED(run("CREATE TABLE csmx_rows (n INT PRIMARY KEY, s VARCHAR(20))")));
    ASSERT_TRUE(SQL_SUCCEEDED(run(
        "INSERT INTO csmx_rows SELECT n, 'v' || TRIM(CHAR(n)) FROM (SELECT a.d * 10000 + b.d * "
        "1000 + c.d * 100 + e.d * 10 + f.d + 1 FROM csmx_digits a, csmx_digits b, csmx_digits c, "
        "csmx_digits e, csmx_digits f) AS x (n)")))
        << stmt.message();
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }

  void connect(const std::string& extra = "") {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(dbc, extra + Derby::shared().connectionString()), SQL_SUCCESS)
        << dbc.message();
  }

  // Reads with rowsets of `rowset` rows until the data end.
  static Fetched readAll(SQLHSTMT stmt, SQLULEN rowset) {
    std::vector<SQLINTEGER> numbers(rowset);
    std::vector<char> texts(rowset * 21);
    std::vector<SQLLEN> lengths(rowset);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, numbers.data(), 0, nullptr);
    SQLBindCol(stmt, 2, SQL_C_CHAR, texts.data(), 21, lengths.data());
    Fetched all;
    while (SQL_SUCCEEDED(all.end = SQLFetch(stmt))) {
      for (SQLULEN row = 0; row < fetched; ++row) {
        all.numbers.push_back(numbers[row]);
        all.texts.emplace_back(&texts[row * 21], size_t(lengths[row]));
      }
    }
    return all;
  }

  static bool isWholeTable(const Fetched& got, int rows = tableRows) {
    if (got.numbers.size() != size_t(rows) || got.end != SQL_NO_DATA) return false;
    for (int n = 1; n <= rows; ++n) {
      if (got.numbers[n - 1] != n || got.texts[n - 1] != "v" + std::to_string(n)) return false;
    }
    return true;
  }

  // Text beyond ASCII is written and compared as UTF-8, the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
};

TEST_F(ExportFetching, AHundredThousandRowsComeInRowsetsOfAnySize) {
  connect();
  for (const SQLULEN rowset : {1, 10, 4096}) {
    Stmt stmt(dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sqlText("SELECT n, s FROM csmx_rows ORDER BY n"), SQL_NTS)))
        << stmt.message();
    EXPECT_TRUE(isWholeTable(readAll(stmt, rowset))) << rowset;
  }
}

TEST_F(ExportFetching, BuffersThatCutEveryValueGiveTheSameRows) {
  connect("CSMBufferSize=8;");
  Stmt stmt(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, sqlText("SELECT n, s FROM csmx_rows ORDER BY n"), SQL_NTS)));
  EXPECT_TRUE(isWholeTable(readAll(stmt, 77)));
}

TEST_F(ExportFetching, TheLimitOnRowsEndsTheData) {
  connect();
  Stmt stmt(dbc);
  SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)25, 0);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, sqlText("SELECT n, s FROM csmx_rows ORDER BY n"), SQL_NTS)));
  EXPECT_TRUE(isWholeTable(readAll(stmt, 10), 25));
}

TEST_F(ExportFetching, CursorsOfOneConnectionTakeTurns) {
  connect();
  Stmt up(dbc), down(dbc);
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(up, sqlText("SELECT n FROM csmx_rows ORDER BY n"), SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(down, sqlText("SELECT n FROM csmx_rows ORDER BY n DESC"), SQL_NTS)));
  SQLINTEGER a = 0, b = 0;
  SQLBindCol(up, 1, SQL_C_SLONG, &a, 0, nullptr);
  SQLBindCol(down, 1, SQL_C_SLONG, &b, 0, nullptr);
  for (int n = 1; n <= 5000; ++n) {
    ASSERT_EQ(SQLFetch(up), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(down), SQL_SUCCESS);
    ASSERT_EQ(a, n);
    ASSERT_EQ(b, tableRows + 1 - n);
  }
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// Every column as text, row after row, with the indicator of each.
std::vector<std::string> textOf(SQLHDBC dbc, const std::string& query, SQLULEN rowset) {
  Stmt stmt(dbc);
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  constexpr SQLLEN width = 5000;
  std::vector<std::vector<char>> buffers(columns, std::vector<char>(width * rowset));
  std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(rowset));
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (SQLSMALLINT c = 0; c < columns; ++c) {
    SQLBindCol(stmt, c + 1, SQL_C_CHAR, buffers[c].data(), width, lengths[c].data());
  }
  std::vector<std::string> all;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
    for (SQLULEN row = 0; row < fetched; ++row) {
      for (SQLSMALLINT c = 0; c < columns; ++c) {
        const SQLLEN length = lengths[c][row];
        all.push_back(length == SQL_NULL_DATA ? "<null>"
                                              : std::string(&buffers[c][row * width], length));
      }
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt.message();
  return all;
}

// The columns that `wanted` names, read by SQLGetData a row at a time, in that order.
std::vector<std::string> readByGetData(SQLHDBC dbc, const std::string& query,
                                       const std::vector<SQLUSMALLINT>& wanted) {
  Stmt stmt(dbc);
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();
  std::vector<char> buffer(5000);
  std::vector<std::string> all;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
    for (const SQLUSMALLINT column : wanted) {
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer.data(), SQLLEN(buffer.size()), &length),
                SQL_SUCCESS)
          << stmt.message();
      all.push_back(length == SQL_NULL_DATA ? "<null>" : std::string(buffer.data(), length));
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt.message();
  return all;
}

TEST_F(ExportFetching, EveryKindOfValueCutAcrossBuffersArrivesTheSameToTheByte) {
  connect();
  {
    Stmt stmt(dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE csmx_kinds"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt,
                      sqlText("CREATE TABLE csmx_kinds (n INT, t VARCHAR(4000), c CHAR(7), "
                              "b VARCHAR(20) FOR BIT DATA)"),
                      SQL_NTS)))
        << stmt.message();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "grüße € ";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt,
        sqlText("INSERT INTO csmx_kinds SELECT n, SUBSTR('" + text +
                "', 1, MOD(n, 300) * 8 + 1), CASE WHEN MOD(n, 3) = 0 THEN NULL ELSE 'ab' END, "
                "CAST(X'00FF10' AS VARCHAR(20) FOR BIT DATA) FROM csmx_rows WHERE n <= 700"),
        SQL_NTS)))
        << stmt.message();
  }
  const std::string query = "SELECT t, c, b FROM csmx_kinds ORDER BY n";
  const std::vector<std::string> whole = textOf(dbc, query, 3);
  ASSERT_EQ(whole.size(), 700U * 3);
  EXPECT_EQ(whole[0], "grüße € g");
  EXPECT_EQ(whole[1], "ab     ");
  EXPECT_EQ(whole[2 * 3 + 1], "<null>");
  EXPECT_EQ(whole[298 * 3].size(), std::string("grüße € ").size() * 299 + 1);

  Env otherEnv;  // of UTF-8 too
  Dbc tiny(otherEnv);
  SQLSetEnvAttr(otherEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  ASSERT_EQ(driverConnect(tiny, "CSMBufferSize=8;" + Derby::shared().connectionString()),
            SQL_SUCCESS);
  for (const SQLULEN rowset : {1, 3, 64})
    EXPECT_TRUE(textOf(tiny, query, rowset) == whole) << rowset;

  // SQLGetData goes on from where the column before it ended, in whichever buffer that was; a
  // column passed over is walked over from there.
  for (const SQLHDBC connection : {SQLHDBC(dbc), SQLHDBC(tiny)}) {
    EXPECT_TRUE(readByGetData(connection, query, {1, 2, 3}) == whole);
    const std::vector<std::string> firstAndLast = readByGetData(connection, query, {1, 3});
    std::vector<std::string> expected;
    for (size_t row = 0; row < whole.size() / 3; ++row) {
      expected.push_back(whole[row * 3]);
      expected.push_back(whole[row * 3 + 2]);
    }
    EXPECT_TRUE(firstAndLast == expected);
  }
}

// The storage of the blocks that a fetch lets go of receives the blocks that follow, on every
// cursor of the connection: the rows still to be read, the one before a block's end, a long value
// read in pieces and a LOB beside it stay as the server sent them.
TEST_F(ExportFetching, BlocksReceivedIntoTheStorageOfBlocksLetGoOfKeepEveryRow) {
  connect();
  std::string pattern;
  for (int i = 0; pattern.size() < 1000; ++i) pattern += char('a' + i % 26) + std::to_string(i);
  const auto textOfRow = [&](int n) { return std::to_string(n) + pattern.substr(n % 50, 900); };
  constexpr int rows = 1500, turns = 100;
  {
    Stmt stmt(dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE csmx_long"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, sqlText("CREATE TABLE csmx_long (n INT, t VARCHAR(1000), c CLOB(2K))"), SQL_NTS)))
        << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt,
        sqlText("INSERT INTO csmx_long SELECT n, TRIM(CHAR(n)) || SUBSTR('" + pattern +
                "', MOD(n, 50) + 1, 900), CAST(TRIM(CHAR(n)) || SUBSTR('" + pattern +
                "', MOD(n, 50) + 1, 900) AS CLOB(2K)) FROM csmx_rows WHERE n <= " +
                std::to_string(rows)),
        SQL_NTS)))
        << stmt.message();
  }
  std::vector<std::string> expected;
  for (int n = 1; n <= rows; ++n) expected.push_back(textOfRow(n));
  const std::string query = "SELECT t FROM csmx_long ORDER BY n";

  for (const std::string options : {"", "CursorHold=0;"}) {
    Env otherEnv;
    Dbc other(otherEnv);
    SQLSetEnvAttr(otherEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(other, options + Derby::shared().connectionString()), SQL_SUCCESS);
    for (const SQLULEN rowset : {1, 37, 1000})
      EXPECT_TRUE(textOf(other, query, rowset) == expected) << options << rowset;
    EXPECT_TRUE(readByGetData(other, query, {1}) == expected) << options;

    // Two cursors take turns, each reading its long value in pieces and the second its LOB too.
    Stmt first(other), second(other);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(first, sqlText(query), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(second, sqlText("SELECT t, c FROM csmx_long ORDER BY n DESC"), SQL_NTS)))
        << second.message();
    const auto inPieces = [](SQLHSTMT stmt, SQLUSMALLINT column) {
      std::string value;
      char piece[101];
      SQLLEN length = 0;
      SQLRETURN rc;
      while (SQL_SUCCEEDED(
          rc = SQLGetData(stmt, column, SQL_C_CHAR, piece, SQLLEN(sizeof piece), &length)))
        value += std::string(piece, std::min<size_t>(size_t(length), sizeof piece - 1));
      EXPECT_EQ(rc, SQL_NO_DATA);
      return value;
    };
    for (int n = 1; n <= turns; ++n) {
      ASSERT_EQ(SQLFetch(first), SQL_SUCCESS) << first.message();
      ASSERT_EQ(SQLFetch(second), SQL_SUCCESS) << second.message();
      ASSERT_EQ(inPieces(first, 1), textOfRow(n)) << options;
      ASSERT_EQ(inPieces(second, 1), textOfRow(rows + 1 - n)) << options;
      ASSERT_EQ(inPieces(second, 2), textOfRow(rows + 1 - n)) << options;
    }
  }
}

TEST_F(ExportFetching, AHeldCursorGoesOnAfterACommit) {
  connect("AutoCommit=0;");
  Stmt stmt(dbc);
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("SELECT n FROM csmx_rows ORDER BY n"), SQL_NTS)));
  SQLINTEGER n = 0;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
  for (int expected = 1; expected <= 3000; ++expected) {
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_EQ(n, expected);
    if (expected % 1000 == 0) {
      ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    }
  }
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

TEST_F(ExportFetching, AnErrorAmongTheRowsComesAfterTheGoodOnesAndLeavesAllUsable) {
  connect();
  Stmt stmt(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
      stmt, sqlText("SELECT n, 10 / (n - 30000) FROM csmx_rows ORDER BY n"), SQL_NTS)))
      << stmt.message();
  SQLINTEGER n = 0;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
  std::vector<SQLINTEGER> seen;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) seen.push_back(n);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22012") << stmt.message();
  // The server drops the block in which the row failed, and sends the blocks before it.
  EXPECT_GT(seen.size(), 20000U);
  EXPECT_LT(seen.size(), 30000U);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], SQLINTEGER(i + 1));

  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, sqlText("SELECT n FROM csmx_rows WHERE n < 4 ORDER BY n"), SQL_NTS)))
      << stmt.message();
  seen.clear();
  while (SQLFetch(stmt) == SQL_SUCCESS) seen.push_back(n);
  EXPECT_EQ(seen, (std::vector<SQLINTEGER>{1, 2, 3}));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// Each leaves a cursor of its own kind behind it, closed in its own way.
struct Predecessor {
  const char* what;
  void (*run)(SQLHDBC, Stmt&);
};

void scrollAbout(SQLHDBC, Stmt& stmt) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, (SQLPOINTER)SQL_SCROLLABLE, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)13, 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
      stmt, sqlText("SELECT n, s FROM csmx_rows WHERE n <= 500 ORDER BY n DESC"), SQL_NTS)))
      << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0))) << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 100))) << stmt.message();
}

void failAmongTheRows(SQLHDBC, Stmt& stmt) {
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
      stmt, sqlText("SELECT n, 10 / (n - 30000) FROM csmx_rows ORDER BY n"), SQL_NTS)))
      << stmt.message();
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
  }
  ASSERT_EQ(rc, SQL_ERROR);
}

void readPartlyAndCommit(SQLHDBC dbc, Stmt& stmt) {
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, (SQLPOINTER)0, 0);  // not held
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, sqlText("SELECT s, n FROM csmx_rows ORDER BY n DESC"), SQL_NTS)));
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
}

void readACatalog(SQLHDBC, Stmt& stmt) {
  ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
}

// The next cursor, on the same statement or another, reads what it would on a new connection.
TEST_F(ExportFetching, ACursorOpenedAfterAnotherClosedStartsAfresh) {
  constexpr Predecessor predecessors[] = {
      {"a scrolled rowset", scrollAbout},
      {"rows that ended in an error", failAmongTheRows},
      {"a cursor that a commit closed", readPartlyAndCommit},
      {"a catalog's result", readACatalog},
  };
  connect();
  for (const Predecessor& before : predecessors) {
    for (const bool sameStatement : {true, false}) {
      Stmt first(dbc), second(dbc);
      before.run(dbc, first);
      SQLFreeStmt(first, SQL_CLOSE);
      Stmt& next = sameStatement ? first : second;
      SQLSetStmtAttr(next, SQL_ATTR_CURSOR_SCROLLABLE, (SQLPOINTER)SQL_NONSCROLLABLE, 0);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
          next, sqlText("SELECT n, s FROM csmx_rows WHERE n <= 700 ORDER BY n"), SQL_NTS)))
          << before.what << ": " << next.message();
      EXPECT_TRUE(isWholeTable(readAll(next, 9), 700))
          << before.what << (sameStatement ? ", same statement" : ", another statement");
    }
  }
}

// A static cursor keeps the rows that it has read, beyond memory's share in its spill file; with
// buffers of 1 KiB it spills almost all of 200,000 rows, and every way of scrolling over them finds
// the rows that a forward read gives.
TEST_F(ExportFetching, AStaticCursorThatSpillsItsRowsScrollsEveryWayToTheRowsOfAForwardRead) {
  constexpr int rows = 200'000;
  constexpr SQLULEN rowset = 7;
  connect("CSMBufferSize=1024;");
  {
    Stmt stmt(dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE csmx_scrolled"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, sqlText("CREATE TABLE csmx_scrolled (n INT, s VARCHAR(20))"), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt,
        sqlText("INSERT INTO csmx_scrolled SELECT n + h.d * 100000, 'v' || TRIM(CHAR(n + h.d * "
                "100000)) FROM csmx_rows, (VALUES 0, 1) AS h (d)"),
        SQL_NTS)))
        << stmt.message();
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }
  const std::string query = "SELECT n, s FROM csmx_scrolled ORDER BY n";
  Stmt forward(dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(forward, sqlText(query), SQL_NTS)));
  const Fetched expected = readAll(forward, 1000);
  ASSERT_TRUE(isWholeTable(expected, rows));

  Stmt stmt(dbc);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
  std::vector<SQLINTEGER> numbers(rowset);
  std::vector<char> texts(rowset * 21);
  std::vector<SQLLEN> lengths(rowset);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, numbers.data(), 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_CHAR, texts.data(), 21, lengths.data());
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();

  // Scrolls, and compares the rowset with the forward read's rows from `start` on; 0: no rows.
  int64_t failures = 0;
  const auto scroll = [&](SQLSMALLINT orientation, SQLLEN offset, int64_t start) {
    const SQLRETURN rc = SQLFetchScroll(stmt, orientation, offset);
    const auto count = start < 1 ? 0 : std::min<int64_t>(rowset, rows - start + 1);
    bool same = start < 1 ? rc == SQL_NO_DATA : SQL_SUCCEEDED(rc) && fetched == SQLULEN(count);
    for (int64_t row = 0; same && row < count; ++row) {
      const size_t at = size_t(start - 1 + row);
      same = numbers[row] == expected.numbers[at] &&
             std::string(&texts[row * 21], size_t(lengths[row])) == expected.texts[at];
    }
    if (!same && failures++ < 5) {
      ADD_FAILURE() << "orientation " << orientation << " offset " << offset << " start " << start
                    << ": " << rc << " " << stmt.message();
    }
  };
  // Jumps far both ways, each ahead of what is held or back into it.
  for (int64_t jump = 0; jump < 400; ++jump) {
    const int64_t row = jump * 7919 % rows + 1;
    scroll(SQL_FETCH_ABSOLUTE, SQLLEN(row), row);
  }
  scroll(SQL_FETCH_LAST, 0, rows - rowset + 1);
  for (int64_t start = rows - 2 * rowset + 1; start >= 1; start -= rowset)
    scroll(SQL_FETCH_PRIOR, 0, start);
  scroll(SQL_FETCH_PRIOR, 0, 1);  // the rest before the first: the rowset starts with it
  scroll(SQL_FETCH_PRIOR, 0, 0);
  for (int64_t start = 1; start <= rows; start += rowset) scroll(SQL_FETCH_NEXT, 0, start);
  scroll(SQL_FETCH_NEXT, 0, 0);
  scroll(SQL_FETCH_FIRST, 0, 1);
  int64_t at = 1;
  for (const SQLLEN step : {150001, -99999, 49000, -90000, 3, 7, -1, 50000, -49999}) {
    at += step;
    scroll(SQL_FETCH_RELATIVE, step, at);
  }
  for (const SQLLEN back : {1, 7, 123456, rows}) scroll(SQL_FETCH_ABSOLUTE, -back, rows - back + 1);
  EXPECT_EQ(failures, 0);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLExecDirect(stmt, sqlText("DROP TABLE csmx_scrolled"), SQL_NTS);
}

// A static cursor that jumps back and forth between a row far ahead, which the server sends as it
// is, and the rows after those that it holds, which it reads on from the server, reads all the rows
// that it asked for each time: a jump far ahead lands on its own row, never on the rest of the
// reading before it. With buffers of 32 KiB a reading fills more than the reply to its request.
TEST_F(ExportFetching, AStaticCursorReadsOnAfterItsHeldRowsAndJumpsAwayToTheRowsNamed) {
  connect("CSMBufferSize=32768;");
  Stmt stmt(dbc);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
  SQLINTEGER number = 0;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &number, 0, nullptr);
  // Rows wide enough that a reading of them fills more than a block.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
      stmt, sqlText("SELECT n, CAST(s AS CHAR(200)) FROM csmx_rows ORDER BY n"), SQL_NTS)))
      << stmt.message();
  int64_t failures = 0;
  const auto lands = [&](SQLINTEGER row) {
    number = 0;
    const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row);
    if ((!SQL_SUCCEEDED(rc) || number != row) && failures++ < 5)
      ADD_FAILURE() << "row " << row << ": " << rc << ", row " << number << " " << stmt.message();
  };
  for (SQLINTEGER row = 1; row <= 3000 && failures == 0; row += 7) {
    lands(row);
    lands(90'000 + row % 1000);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
}

// Two prepared queries of one connection, each closed and executed again thousands of times with
// another key each time, read the rows of that key every time: a cursor whose end has come (one
// row) and one that the server still holds (rows after the one read), closed either way, with and
// without autocommit, the queries' cursors open side by side or one at a time. Closed cursors give
// up what they held: the process's peak memory stays where the first hundred queries left it.
TEST_F(ExportFetching, QueriesClosedAndExecutedAgainReadTheirOwnRowsEveryTimeInFlatMemory) {
  struct Case {
    const char* what;
    const char* connection;
    bool oneRow;  // else the rows from the key on, of which one is read
    bool sideBySide;
  };
  constexpr Case cases[] = {
      {"one row, without autocommit", "AutoCommit=0;", true, false},
      {"one row, without autocommit, side by side", "AutoCommit=0;", true, true},
      {"rows left at the server, without autocommit", "AutoCommit=0;", false, true},
      {"one row, autocommit", "", true, false},
      {"rows left at the server, autocommit", "", false, true},
  };
  constexpr int warmUp = 100, times = underSanitizers ? 300 : 3000;
  for (const Case& c : cases) {
    Env otherEnv;
    Dbc other(otherEnv);
    SQLSetEnvAttr(otherEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(driverConnect(other, c.connection + Derby::shared().connectionString()), SQL_SUCCESS)
        << other.message();
    Stmt first(other), second(other);
    SQLINTEGER keys[2] = {}, numbers[2] = {};
    char texts[2][21] = {};
    SQLLEN lengths[2] = {};
    Stmt* stmts[2] = {&first, &second};
    for (int each = 0; each < 2; ++each) {
      Stmt& stmt = *stmts[each];
      const std::string query = std::string("SELECT n, s FROM csmx_rows WHERE ") +
                                (c.oneRow ? "n = ?" : "n >= ?") + " ORDER BY n";
      ASSERT_EQ(SQLPrepare(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &keys[each], 0,
                       nullptr);
      SQLBindCol(stmt, 1, SQL_C_SLONG, &numbers[each], 0, nullptr);
      SQLBindCol(stmt, 2, SQL_C_CHAR, texts[each], 21, &lengths[each]);
    }
    const auto open = [&](int each, int time) {
      keys[each] = SQLINTEGER(1 + (time * 7919 + each * 104729) % (tableRows - 10));
      return SQLExecute(*stmts[each]);
    };
    // The row of the key, on every third time the end of the data after it, then the close, by
    // either export in turn.
    const auto readAndClose = [&](int each, int time) {
      Stmt& stmt = *stmts[each];
      if (SQLFetch(stmt) != SQL_SUCCESS) return "fetch: " + stmt.message();
      if (numbers[each] != keys[each] ||
          std::string(texts[each], size_t(lengths[each])) != "v" + std::to_string(keys[each]))
        return "row " + std::to_string(numbers[each]) + " for " + std::to_string(keys[each]);
      if (c.oneRow && time % 3 == 0 && SQLFetch(stmt) != SQL_NO_DATA)
        return "the end: " + stmt.message();
      const SQLRETURN rc = time % 2 ? SQLCloseCursor(stmt) : SQLFreeStmt(stmt, SQL_CLOSE);
      return rc == SQL_SUCCESS ? std::string() : "close: " + stmt.message();
    };
    std::optional<PeakMemory> peak;
    for (int time = 0; time < times; ++time) {
      if (time == warmUp) peak.emplace();
      if (c.sideBySide) {
        ASSERT_EQ(open(0, time), SQL_SUCCESS) << c.what << ": " << first.message();
        ASSERT_EQ(open(1, time), SQL_SUCCESS) << c.what << ": " << second.message();
        ASSERT_EQ(readAndClose(0, time), "") << c.what << ", time " << time;
        ASSERT_EQ(readAndClose(1, time), "") << c.what << ", time " << time;
      } else {
        for (int each = 0; each < 2; ++each) {
          ASSERT_EQ(open(each, time), SQL_SUCCESS) << c.what << ": " << stmts[each]->message();
          ASSERT_EQ(readAndClose(each, time), "") << c.what << ", time " << time;
        }
      }
    }
    if (!underSanitizers) {
      EXPECT_LT(peak->growth(), 512 * 1024) << c.what;
    }
  }
}

// A static cursor keeps in memory no more of the rows that it holds than its bound, however many
// there are: scrolled every way over 400,000 rows, the heap holds no more after any fetch than over
// 100,000, which are already more than memory's share. With buffers of 1 KiB, every row read and
// held, what memory keeps of the buffers written out stays the same too.
TEST_F(ExportFetching, AStaticCursorHoldsNoMoreInMemoryForFourTimesTheRows) {
  connect();
  Env otherEnv;
  Dbc small(otherEnv);
  SQLSetEnvAttr(otherEnv, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  ASSERT_EQ(driverConnect(small, "CSMBufferSize=1024;" + Derby::shared().connectionString()),
            SQL_SUCCESS);
  // The most that the heap held after a fetch, beyond what it held before the query.
  const auto mostHeld = [&](SQLHDBC connection, const std::string& query, int64_t rows,
                            bool everyRow) {
    Stmt stmt(connection);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    const SQLULEN rowset = everyRow ? 1000 : 1;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)rowset, 0);
    std::vector<SQLINTEGER> numbers(rowset);
    SQLBindCol(stmt, 1, SQL_C_SLONG, numbers.data(), 0, nullptr);
    const size_t before = mallinfo2().uordblks;
    size_t most = 0;
    int64_t failures = 0;
    const auto scroll = [&](SQLSMALLINT orientation, SQLLEN offset) {
      const SQLRETURN rc = SQLFetchScroll(stmt, orientation, offset);
      if (!SQL_SUCCEEDED(rc) && failures++ < 3)
        ADD_FAILURE() << orientation << " " << offset << ": " << stmt.message();
      most = std::max(most, mallinfo2().uordblks);
      return SQL_SUCCEEDED(rc);
    };
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();
    if (everyRow) {
      for (int64_t start = 1; start <= rows; start += SQLLEN(rowset)) scroll(SQL_FETCH_NEXT, 0);
      for (int64_t jump = 0; jump < 300; ++jump)
        scroll(SQL_FETCH_ABSOLUTE, jump * 7919 % (rows - SQLLEN(rowset)) + 1);
    } else {
      scroll(SQL_FETCH_LAST, 0);
      scroll(SQL_FETCH_FIRST, 0);
      for (int64_t jump = 0; jump < 300; ++jump) scroll(SQL_FETCH_ABSOLUTE, jump * 7919 % rows + 1);
      for (const SQLLEN step : {-1, 1000, -5000, 3}) scroll(SQL_FETCH_RELATIVE, step);
      for (int64_t row = 0; row < 2000; ++row) scroll(SQL_FETCH_PRIOR, 0);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return most - std::min(most, before);
  };
  const std::string more =
      "SELECT n + h.d * 100000, s FROM csmx_rows, (VALUES 0, 1, 2, 3) AS h (d)";
  for (const bool everyRow : {false, true}) {
    SQLHDBC connection = everyRow ? SQLHDBC(small) : SQLHDBC(dbc);
    const size_t fewer = mostHeld(connection, "SELECT n, s FROM csmx_rows", tableRows, everyRow);
    EXPECT_LE(mostHeld(connection, more, 4 * tableRows, everyRow), fewer + 64 * 1024)
        << fewer << " bytes for 100,000 rows" << (everyRow ? ", every row held" : "");
  }
}

// A static cursor learns its size from the server, or from the rows that it holds, and never by
// reading every row: SQLRowCount asks once, a jump to the end fetches the last rowset alone, a
// jump past the rows held costs one exchange, and a rowset of the rows held needs none. The limit
// on rows bounds the size.
TEST_F(ExportFetching, AStaticCursorLearnsItsSizeWithoutReadingToTheEnd) {
  connect();
  const auto sends = [&] { return sendsSinceLastLook(dbc); };
  for (const SQLULEN maxRows : {SQLULEN{0}, SQLULEN{50'000}}) {
    SCOPED_TRACE(testing::Message() << "at most " << maxRows << " rows");
    const SQLLEN size = maxRows == 0 ? tableRows : SQLLEN(maxRows);
    Stmt stmt(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)maxRows, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
    SQLINTEGER numbers[2] = {};
    SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sqlText("SELECT n, s FROM csmx_rows ORDER BY n"), SQL_NTS)))
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    sends();
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(count, size);
    EXPECT_LE(sends(), 1);
    const struct {
      SQLSMALLINT orientation;
      SQLLEN offset;
      SQLLEN first;  // of the rowset fetched
      SQLINTEGER exchanges;
    } moves[] = {
        {SQL_FETCH_LAST, 0, size - 1, 1},
        {SQL_FETCH_PRIOR, 0, size - 3, 1},
        {SQL_FETCH_FIRST, 0, 1, 0},
        {SQL_FETCH_ABSOLUTE, 10, 10, 0},
        {SQL_FETCH_ABSOLUTE, 5'000, 5'000, 1},  // beyond the rows held, one walk or the server
        {SQL_FETCH_ABSOLUTE, -1, size, 1},
    };
    for (const auto& move : moves) {
      SCOPED_TRACE(testing::Message() << move.orientation << " " << move.offset);
      ASSERT_EQ(SQLFetchScroll(stmt, move.orientation, move.offset), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(numbers[0], move.first);
      EXPECT_LE(sends(), move.exchanges);
    }
    ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, size);
    EXPECT_EQ(sends(), 0);
  }
}

}  // namespace
}  // namespace zn8::test
