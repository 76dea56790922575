// The cursor manager's state dump through SQL_DIAG_CURSOR_MGR: its reports, their overflow tags,
// and the test actions, on Derby.
#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct Dump {
  SQLRETURN rc = SQL_SUCCESS;
  std::string text;
  SQLSMALLINT length = 0;
};

Dump dump(SQLHSTMT stmt, SQLSMALLINT type, SQLSMALLINT room = 4000) {
  std::string buffer(size_t(room) + 8, '#');
  Dump result;
  result.rc = SQLGetDiagField(SQL_HANDLE_STMT, stmt, type, SQL_DIAG_CURSOR_MGR, buffer.data(), room,
                              &result.length);
  const size_t end = buffer.find('\0');
  result.text = end < size_t(room) ? buffer.substr(0, end) : std::string("<untouched>");
  return result;
}

// Exchanges with the server since the counters were last read.
uint64_t exchangesSince(SQLHDBC dbc) {
  uint64_t words[6] = {};
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NETWORK_STATISTICS, words, 0, nullptr),
            SQL_SUCCESS);
  return words[1];
}

class CursorDump : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
  }
  static void run(SQLHSTMT stmt, const std::string& sql) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)))
        << sql << ": " << diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message;
  }
  static std::string column(SQLHSTMT stmt, SQLUSMALLINT number, SQLRETURN expected = SQL_SUCCESS) {
    char text[64] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, number, SQL_C_CHAR, text, sizeof text, &length), expected);
    return text;
  }

  Env env;
  Dbc dbc{env};
};

// Rows in buffers of 200 bytes, so that the cursor holds several.
constexpr const char* manyRows =
    "SELECT CAST(t.n AS INTEGER), 'row ' || RTRIM(CAST(t.n AS CHAR(4))) FROM (VALUES 1, 2, 3, 4, "
    "5, 6, 7, "
    "8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30) "
    "AS t(n)";

TEST_F(CursorDump, TheCursorReportListsItsBuffersAndEndsInTheTagOfTheFirstLineLeftOut) {
  const Stmt stmt(dbc);
  EXPECT_EQ(dump(stmt, 1002).text, "cache buffer size = 200\n");
  run(stmt, manyRows);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);

  const Dump whole = dump(stmt, 1);
  EXPECT_EQ(whole.rc, SQL_SUCCESS);
  EXPECT_THAT(whole.text, StartsWith("CCB: iRowSetSize = 1, iRowSetStart = 1, iNextBindout = 2\n"
                                     "          bfAttributes = "));
  EXPECT_EQ(whole.length, SQLSMALLINT(whole.text.size()));
  const size_t cursorEnd = whole.text.find("     CDB: ");
  ASSERT_NE(cursorEnd, std::string::npos);
  EXPECT_THAT(whole.text.substr(0, cursorEnd), HasSubstr("\n          pCurrentCDB->iBufnum = "));
  const size_t secondBuffer = whole.text.find("     CDB: ", cursorEnd + 1);
  ASSERT_NE(secondBuffer, std::string::npos) << whole.text;
  EXPECT_THAT(whole.text.substr(cursorEnd),
              testing::ContainsRegex("^     CDB: num = 1, seq = 1, bufl [0-9]+, len = 200, "
                                     "firstr = 1, lastr = [0-9]+\n"));

  // Each buffer gets its addresses after it.
  const Dump addresses = dump(stmt, 101);
  EXPECT_THAT(addresses.text, testing::ContainsRegex("\n     CDB: [^\n]*\n       ADDR: pCDB = "
                                                     "0x[0-9a-f]+, pBuffer = 0x[0-9a-f]+\n"));

  // Room for the cursor's lines and one buffer's line, but not the next one's.
  const auto room = SQLSMALLINT(secondBuffer + 10);
  const Dump cut = dump(stmt, 1, room);
  EXPECT_EQ(cut.text, whole.text.substr(0, secondBuffer - 15) + "***OVERFLOW2**");
  EXPECT_EQ(cut.length, SQLSMALLINT(secondBuffer - 1));

  // Too small for the first line: nothing but an empty text.
  EXPECT_EQ(dump(stmt, 1, 10).text, "");
}

TEST_F(CursorDump, OneLineAnswersAndActionsByType) {
  const Stmt stmt(dbc);
  // The connection's block comes with its first cursor, or with a setting.
  EXPECT_EQ(dump(stmt, 3).text, "conn handle NULL\n");
  EXPECT_EQ(dump(stmt, 13).text, "conn handle NULL\n");
  EXPECT_EQ(dump(stmt, 7).text, "uci pchain NULL\n");
  EXPECT_EQ(dump(stmt, 4).text, "conn handle NULL\n");
  EXPECT_EQ(dump(stmt, 19).text, "conn handle NULL\n");
  EXPECT_EQ(dump(stmt, 1005).text, "cache buffer size = 500\n");
  // The connection keeps no buffer records and no descriptions for later cursors.
  EXPECT_EQ(dump(stmt, 4).text, "");
  EXPECT_EQ(dump(stmt, 4).length, 0);
  EXPECT_EQ(dump(stmt, 19).text, "DD Cache: DD: in use 0 0, size 0 0\n");
  EXPECT_EQ(dump(stmt, 3).text,
            "Cache: CCB: in use 0, cached 0, posn size 0, posn 0, handles 0\n"
            "            DD: in use 0 0, size 0 0\n"
            "            CDB: sz = 500, limit = 0, cached = 0\n");
  EXPECT_EQ(dump(stmt, 7).length, 4000);
  // Without a cursor only the connection's types exist.
  EXPECT_EQ(dump(stmt, 5).text, "invalid diag no ccb type = 5\n");
  EXPECT_EQ(dump(stmt, 2000).text, "invalid diag no ccb type = 2000\n");
  EXPECT_EQ(dump(stmt, 15).text, "invalid diag no ccb type = 15\n");

  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  run(stmt, manyRows);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  const struct {
    SQLSMALLINT type;
    SQLSMALLINT room;
    const char* text;  // null: nothing is written and the length is the room
  } cases[] = {
      {10, 100, "set cached ccb rc = 0\n"},
      {2, 100, "iResultSetSize = 30\n"},
      {1000, 100, "cache buffer size = 32766\n"},
      {1001, 100, "cache buffer size = 100\n"},
      {2005, 100, "cache buffer size = 100\n"},  // below 8 is refused
      {2008, 100, "cache buffer size = 8\n"},
      {1990, 100, "invalid diag type = 1990\n"},
      {2990, 100, "invalid diag type = 2990\n"},
      {-1, 100, "invalid diag type = -1\n"},
      {26, 100, "invalid diag type = 26\n"},
      {1001, 29, nullptr},  // a one-line answer needs 30 bytes
      {20, 34, nullptr},    // and this one 35
      {20, 35, "Force Dynamic Cursor Processing\n"},
      {17, 100, "no column cache\n"},
      {4, 100, ""},
      {15, 100, "no trusted sizes\n"},
      {19, 100, "DD Cache: DD: in use 0 0, size 0 0\n"},
      {19, 36, "DD Cache: DD: in use 0 0, size 0 0\n"},
      {19, 35, ""},  // the line and its terminator need 36
      {15, 17, ""},  // a line without a tag is left out
      {22, 100, "     DataInfoList:  iAllocated = 0, iUsed = 0\n"},
      {107, 100, "     DataInfoList:  iAllocated = 0, iUsed = 0\n"},
      {24, 100, "No data modes\n"},
      {6, 100, "LOB CDB: --> no LOB buffers\n"},
      {25, 100, "LOB CDB: --> no LOB buffers\n"},
      {9, 100, "APP CDB: --> no APP buffers\n"},
      {23, 100, "# of free prog. ref. requests for the last fetch = 0\n"},
      {12, 100, nullptr},
      {16, 100, nullptr},
      {0, 0, nullptr},
  };
  for (const auto& c : cases) {
    const Dump answer = dump(stmt, c.type, c.room);
    if (c.text) {
      EXPECT_EQ(answer.text, c.text) << c.type;
      EXPECT_EQ(answer.length, SQLSMALLINT(std::strlen(c.text))) << c.type;
    } else {
      EXPECT_EQ(answer.length, c.room) << c.type;
    }
  }
  // A null buffer does nothing at all.
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 14, SQL_DIAG_CURSOR_MGR, nullptr, 100, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(column(stmt, 2), "row 1");

  // The wide form gives the same text.
  SQLWCHAR wide[40] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1000, SQL_DIAG_CURSOR_MGR, wide, sizeof wide,
                             &length),
            SQL_SUCCESS);
  const std::u16string expected = u"cache buffer size = 32766\n";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), expected);
}

TEST_F(CursorDump, EveryCursorOfTheConnectionAndTheRowHandlesOfTheRowset) {
  const Stmt first(dbc);
  const Stmt second(dbc);
  run(first, "SELECT * FROM (VALUES 1, 2, 3) AS t(n)");
  run(second, manyRows);
  ASSERT_EQ(SQLSetStmtAttr(second, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLFetchScroll(second, SQL_FETCH_NEXT, 0), SQL_SUCCESS);

  const std::string all = dump(second, 13).text;
  EXPECT_THAT(all, StartsWith("all: ccbs 2\nCCB: iRowSetSize = 0,"));
  EXPECT_THAT(all, HasSubstr("\nCCB: iRowSetSize = 3, iRowSetStart = 1, iNextBindout = 4\n"));

  const std::string handles = dump(second, 5).text;
  EXPECT_THAT(handles, testing::MatchesRegex("ROW HANDLE: offset 1, iCDBNumber = 1, bfFlags = "
                                             "00000000\n"
                                             "     ROW HANDLE: offset 2, [^\n]*\n"
                                             "     ROW HANDLE: offset 3, [^\n]*\n"));
  EXPECT_THAT(dump(second, 105).text, HasSubstr("\n     ROW ADDR: pRowData = 0x"));
  // The history names the application's fetch.
  EXPECT_EQ(dump(second, 8).text, "in fetch type next, rss 3, off 0\n");
}

// The release lets go of the rows and of every place that pointed into them: the rowset is gone,
// and the next fetch asks the server for the rows again.
TEST_F(CursorDump, ReleasingTheReceivedRowsLeavesNoRowBehind) {
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  run(stmt, manyRows);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(column(stmt, 2), "row 1");
  // SQLGetData noted where the row's columns begin, from the start of the row's buffer.
  EXPECT_THAT(dump(stmt, 17).text,
              testing::MatchesRegex("col 0, offset [0-9a-f]+\n     col 1, offset [0-9a-f]+\n"));
  EXPECT_EQ(dump(stmt, 16).length, 4000);  // with the column cache on
  EXPECT_EQ(dump(stmt, 18).length, 4000);

  const Dump after = dump(stmt, 1);
  EXPECT_THAT(after.text, StartsWith("CCB: iRowSetSize = 0, iRowSetStart = 1,"));
  EXPECT_THAT(after.text, testing::Not(HasSubstr("CDB:")));
  EXPECT_EQ(dump(stmt, 17).text, "no column cache\n");
  EXPECT_EQ(dump(stmt, 5).text, "");
  column(stmt, 2, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");

  exchangesSince(dbc);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_GE(exchangesSince(dbc), 1U);
  EXPECT_EQ(column(stmt, 2), "row 2");
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
  EXPECT_EQ(column(stmt, 2), "row 1");
}

TEST_F(CursorDump, AForwardOnlyCursorAsksForTheRowsThatFollow) {
  const Stmt stmt(dbc);
  run(stmt, "SELECT a.COLUMNNAME FROM SYS.SYSCOLUMNS a, SYS.SYSCOLUMNS b");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(dump(stmt, 18).length, 4000);
  column(stmt, 1, SQL_ERROR);
  exchangesSince(dbc);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(exchangesSince(dbc), 1U);
  EXPECT_NE(column(stmt, 1), "");
}

// Without its section the cursor's rows still serve, and the next request for more fails at the
// server, which on Derby ends the conversation.
TEST_F(CursorDump, ACursorWithoutItsSectionFailsAtItsNextRequest) {
  const Stmt stmt(dbc);
  run(stmt, "SELECT a.COLUMNNAME FROM SYS.SYSCOLUMNS a, SYS.SYSCOLUMNS b");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(dump(stmt, 14).length, 4000);
  SQLRETURN rc = SQL_SUCCESS;
  int rows = 0;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) ++rows;
  EXPECT_GT(rows, 0);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "40003");
}

// Type 21 arms a failure of the first store of rows into the next cursor opened, once: that
// fetch fails with its record, and the cursors after it read their rows.
TEST_F(CursorDump, TheArmedStoreFailsOneFetchOfTheNextCursorOnce) {
  const Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE dumpfails"), SQL_NTS);
  run(stmt, "CREATE TABLE dumpfails (n INTEGER, c CLOB(1K))");
  run(stmt, "INSERT INTO dumpfails VALUES (1, 'one'), (2, 'two')");
  // A query of LOB columns brings no rows with its open: they come with the first fetch.
  constexpr const char* query = "SELECT n, c FROM dumpfails ORDER BY n";
  for (const bool withCursor : {false, true}) {
    SCOPED_TRACE(withCursor ? "armed on a cursor" : "armed without one");
    if (withCursor) run(stmt, query);
    const Dump armed = dump(stmt, 21, 100);
    EXPECT_EQ(armed.rc, SQL_SUCCESS);
    EXPECT_EQ(armed.length, 100) << "a test action writes nothing";
    // The cursor already open when it was armed reads on as before.
    if (withCursor) {
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(column(stmt, 1), "1");
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
    const Stmt failing(dbc);
    run(failing, query);
    EXPECT_EQ(SQLFetch(failing), SQL_ERROR);
    EXPECT_EQ(failing.sqlstate(), "HY001");
    ASSERT_EQ(SQLFreeStmt(failing, SQL_CLOSE), SQL_SUCCESS);
    // Once is all: the same query again, and another cursor, read every row.
    for (const Stmt* next : {&failing, &stmt}) {
      run(*next, query);
      ASSERT_EQ(SQLFetch(*next), SQL_SUCCESS) << next->message();
      EXPECT_EQ(column(*next, 1), "1");
      EXPECT_EQ(column(*next, 2), "one");
      ASSERT_EQ(SQLFetch(*next), SQL_SUCCESS) << next->message();
      EXPECT_EQ(column(*next, 2), "two");
      EXPECT_EQ(SQLFetch(*next), SQL_NO_DATA);
      ASSERT_EQ(SQLFreeStmt(*next, SQL_CLOSE), SQL_SUCCESS);
    }
  }
}

// Where the rows come with the open, the open is what fails, and the statement opens again.
TEST_F(CursorDump, TheArmedStoreFailsTheOpenThatBringsRows) {
  const Stmt stmt(dbc);
  dump(stmt, 21, 100);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText(manyRows), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY001");
  SQLFreeStmt(stmt, SQL_CLOSE);
  run(stmt, manyRows);
  int rows = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) ++rows;
  EXPECT_EQ(rows, 30);
}

TEST_F(CursorDump, LobValuesAndTheirModesByRow) {
  const Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE dumplobs"), SQL_NTS);
  run(stmt, "CREATE TABLE dumplobs (n INTEGER, a CLOB(1K), b BLOB(1K))");
  run(stmt,
      "INSERT INTO dumplobs VALUES (1, 'first', CAST(X'0102' AS BLOB(1K))), (2, 'second value', "
      "CAST(X'03' AS BLOB(1K)))");
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0), SQL_SUCCESS);
  run(stmt, "SELECT n, a, b FROM dumplobs ORDER BY n");
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  // Each value arrives whole after the rows, as one piece; its length counts its null indicator.
  EXPECT_EQ(dump(stmt, 24).text,
            "Row\\Col 02 03\n"
            "          01  2  2\n"
            "          02  2  2\n");
  EXPECT_EQ(dump(stmt, 25).text,
            "LOB CDB: total = 4\n"
            "     LOB 1: len = 6\n"
            "     LOB 2: len = 3\n"
            "     LOB 3: len = 13\n"
            "     LOB 4: len = 2\n");
  EXPECT_THAT(dump(stmt, 6).text,
              StartsWith("LOB CDB: total = 4\n"
                         "\n     LOB CDB:     seq = 1, len = 00006, bufl = 00006\n"
                         "     SUB-LOB CDB: seq = 1, len = 00006, num = 1, row = 1, col = 2\n"));
  const std::string list = dump(stmt, 22).text;
  EXPECT_THAT(list, StartsWith("     DataInfoList:  iAllocated = 4, iUsed = 4\n"
                               "\n     DataInfo[0]:\n       sourceInfo\n         bfFlags = "
                               "00000041\n         uiMode = 2\n         no buffers\n"));
  // The lines of this report keep their newline after the tag.
  const Dump cut = dump(stmt, 22, 150);
  EXPECT_THAT(cut.text, testing::EndsWith("***OVERFLOW3**\n"));
  EXPECT_EQ(cut.text.substr(0, cut.text.size() - 16), list.substr(0, cut.text.size() - 16));
  SQLFreeStmt(stmt, SQL_CLOSE);
  run(stmt, "DROP TABLE dumplobs");
}

}  // namespace
}  // namespace zn8::test
