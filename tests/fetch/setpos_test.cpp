// SQLSetPos and SQLBulkOperations on the real server: positioning and refreshing on its
// scrollable cursors, and changes through those over a query FOR UPDATE. Read-only cursors refuse
// the changes as the server would, leaving the table as it was.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

using Connection = DerbyConnection;

// One row of a row-wise binding, with room between the rows.
struct BoundRow {
  SQLBIGINT bookmark;
  SQLLEN bookmarkLength;
  SQLINTEGER id;
  SQLLEN idLength;
  SQLCHAR name[21];
  SQLLEN nameLength;
  char padding[5];
};

class DerbySetPos : public testing::Test {
 protected:
  static constexpr SQLULEN rows = 3;

  void SetUp() override {
    table = ownName("SETPOS");
    ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER NOT NULL, name VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
              SQL_SUCCESS)
        << stmt.message();
  }

  SQLRETURN run(const std::string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  // The rows bound by row, from the second element of the array on, by a bind offset.
  void openStatic(const std::string& tail = " FOR UPDATE") {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(sizeof(BoundRow)), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
    // Over a query FOR UPDATE the cursor that opens is keyset-driven, and says so.
    const SQLRETURN rc = run("SELECT id, name FROM " + table + tail);
    const bool forUpdate = tail.find("FOR UPDATE") != std::string::npos;
    ASSERT_EQ(rc, forUpdate ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
    if (forUpdate) {
      ASSERT_EQ(stmt.sqlstate(), "01S02");
    }
    BoundRow& first = buffer[0];
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &first.id, 0, &first.idLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, first.name, sizeof first.name, &first.nameLength),
              SQL_SUCCESS);
  }

  // The same, with variable bookmarks bound, and the first rowset fetched.
  void openWithBookmarks() {
    SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
    openStatic();
    BoundRow& first = buffer[0];
    ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, &first.bookmark, sizeof first.bookmark,
                         &first.bookmarkLength),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  }

  std::string nameAt(size_t row) const {
    return reinterpret_cast<const char*>(buffer[row + 1].name);
  }

  // The table's names in the order of their ids, read on another statement, of the test's
  // connection unless another is given.
  std::vector<std::string> tableNames(SQLHDBC on = SQL_NULL_HDBC) {
    Stmt reader(on != SQL_NULL_HDBC ? on : SQLHDBC(dbc));
    EXPECT_EQ(SQLExecDirect(reader, sqlText("SELECT name FROM " + table + " ORDER BY id"), SQL_NTS),
              SQL_SUCCESS);
    std::vector<std::string> names;
    SQLCHAR name[21];
    SQLLEN length;
    SQLBindCol(reader, 1, SQL_C_CHAR, name, sizeof name, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) names.emplace_back(reinterpret_cast<char*>(name));
    return names;
  }

  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
  BoundRow buffer[rows + 1] = {};
  SQLLEN offset = sizeof(BoundRow);
  SQLUSMALLINT statuses[rows] = {};
  SQLULEN processed = 0;
};

TEST_F(DerbySetPos, PositionAndRefreshWorkOnAStaticCursor) {
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(processed, rows);
  EXPECT_EQ(nameAt(2), "three");

  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  SQLCHAR name[21];
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(name), "two"s);

  std::strcpy(reinterpret_cast<char*>(buffer[1].name), "scribbled");
  std::strcpy(reinterpret_cast<char*>(buffer[3].name), "scribbled");
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(processed, 1U);
  EXPECT_EQ(nameAt(0), "scribbled") << "one row only";
  EXPECT_EQ(nameAt(2), "three");
  ASSERT_EQ(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(processed, rows);
  EXPECT_EQ(nameAt(0), "one");
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));

  EXPECT_EQ(SQLSetPos(stmt, 4, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY107");
}

// Over a query FOR UPDATE the server's cursor lets rows be changed and added, and reports itself
// keyset-driven: each change reaches the table as the statuses report it.
TEST_F(DerbySetPos, UpdateAndDeleteThroughAScrollableCursorForUpdate) {
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  SQLULEN type = 0, concurrency = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
  EXPECT_EQ(type, SQL_CURSOR_KEYSET_DRIVEN);
  EXPECT_EQ(concurrency, SQL_CONCUR_VALUES);

  std::strcpy(reinterpret_cast<char*>(buffer[2].name), "changed");
  buffer[2].nameLength = SQL_NTS;
  processed = 99;
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(processed, 99U) << "a change fetches nothing";
  EXPECT_EQ(statuses[1], SQL_ROW_UPDATED);
  buffer[1].id = 4;
  std::strcpy(reinterpret_cast<char*>(buffer[1].name), "four");
  buffer[1].nameLength = SQL_NTS;
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed", "three", "four"));

  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[2], SQL_ROW_DELETED);
  // The rowset read again shows the hole by its status alone.
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_DELETED));
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed", "four"));
}

// A change through a cursor is told once, by the next fetch of that cursor that meets the row: a
// cursor closed before that tells nothing of it to the statement's next cursor, whose rows are
// read as the table holds them.
TEST_F(DerbySetPos, AChangeThatNoFetchMetBeforeTheCloseIsNotToldByTheNextCursor) {
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  std::strcpy(reinterpret_cast<char*>(buffer[2].name), "changed");
  buffer[2].nameLength = SQL_NTS;
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();

  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));
  EXPECT_EQ(nameAt(1), "changed");
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed", "three"));
}

// Nor does a cursor that the end of its unit of work closed: the next cursor of the statement,
// opened after a close of the application's or at once, reads every row as the table holds it.
TEST_F(DerbySetPos, AChangeIsNotToldByTheCursorAfterTheOneThatTheUnitsEndClosed) {
  struct Case {
    const char* name;
    SQLULEN autocommit;
    SQLULEN hold;
    SQLSMALLINT completion;
    bool closedFirst;  // by the application, before the next cursor opens
    const char* stored;
  };
  const Case cases[] = {
      {"autocommit, rolled back, closed", SQL_AUTOCOMMIT_ON, 1, SQL_ROLLBACK, true, "changed"},
      {"autocommit, rolled back", SQL_AUTOCOMMIT_ON, 1, SQL_ROLLBACK, false, "changed"},
      {"committed, not held, closed", SQL_AUTOCOMMIT_OFF, 0, SQL_COMMIT, true, "changed"},
      {"committed, not held", SQL_AUTOCOMMIT_OFF, 0, SQL_COMMIT, false, "changed"},
      {"rolled back, closed", SQL_AUTOCOMMIT_OFF, 1, SQL_ROLLBACK, true, "two"},
      {"rolled back", SQL_AUTOCOMMIT_OFF, 1, SQL_ROLLBACK, false, "two"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_EQ(run("UPDATE " + table + " SET name = 'two' WHERE id = 2"), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(test.autocommit), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(test.hold), 0), SQL_SUCCESS);
    openStatic();
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    std::strcpy(reinterpret_cast<char*>(buffer[2].name), "changed");
    buffer[2].nameLength = SQL_NTS;
    ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, test.completion), SQL_SUCCESS) << dbc.message();
    if (test.closedFirst) {
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
    }
    std::fill(std::begin(statuses), std::end(statuses), SQLUSMALLINT(99));
    ASSERT_EQ(
        SQLExecDirect(stmt, sqlText("SELECT id, name FROM " + table + " FOR UPDATE"), SQL_NTS),
        SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));
    EXPECT_EQ(nameAt(1), test.stored);
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0),
              SQL_SUCCESS);
    const Connection other(env);
    EXPECT_THAT(tableNames(other), ElementsAre("one", test.stored, "three"));
  }
}

// A keyset-driven cursor under a length limit delivers its rows cut, and still finds and checks
// the row that it changes by the values as the table holds them.
TEST_F(DerbySetPos, ALengthLimitCutsTheRowsButNotTheRowsFoundToChange) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_LENGTH, SQLPOINTER(2), 0), SQL_SUCCESS);
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(nameAt(2), buffer[3].nameLength), std::tuple("th"s, 2));
  std::strcpy(reinterpret_cast<char*>(buffer[3].name), "changed");
  buffer[3].nameLength = SQL_NTS;
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::tuple(nameAt(2), buffer[3].nameLength), std::tuple("ch"s, 2));
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed"));
}

// SQLBulkOperations works on the same cursor, which reports itself keyset-driven: rows added from
// the bound arrays get the bookmarks after the result's last row, and the rows of bookmarks are
// updated, deleted and read, each reaching the table as the statuses report it.
TEST_F(DerbySetPos, BulkOperationsAddAndChangeRowsByBookmarkOnAScrollableCursorForUpdate) {
  openWithBookmarks();
  EXPECT_EQ(buffer[3].bookmark, 3);

  const auto fill = [&](size_t row, SQLINTEGER id, const char* name) {
    buffer[row + 1].id = id;
    buffer[row + 1].idLength = sizeof(SQLINTEGER);
    std::strcpy(reinterpret_cast<char*>(buffer[row + 1].name), name);
    buffer[row + 1].nameLength = SQL_NTS;
  };
  fill(0, 4, "four");
  fill(1, 5, "five");
  fill(2, 6, "six");
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(buffer[1].bookmark, 4);
  EXPECT_EQ(buffer[3].bookmark, 6);
  // Each change counts the rows that it changed, not the cursor's.
  const auto rowCount = [&] {
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
    return count;
  };
  EXPECT_EQ(rowCount(), 3);

  const auto byBookmarks = [&](SQLSMALLINT operation, std::vector<SQLBIGINT> bookmarks) {
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(bookmarks.size()), 0);
    for (size_t row = 0; row < bookmarks.size(); ++row) buffer[row + 1].bookmark = bookmarks[row];
    return SQLBulkOperations(stmt, operation);
  };
  fill(0, 1, "uno");
  fill(1, 3, "tres");
  ASSERT_EQ(byBookmarks(SQL_UPDATE_BY_BOOKMARK, {1, 3}), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(std::vector(statuses, statuses + 2), ElementsAre(SQL_ROW_UPDATED, SQL_ROW_UPDATED));
  EXPECT_EQ(rowCount(), 2);
  ASSERT_EQ(byBookmarks(SQL_DELETE_BY_BOOKMARK, {2}), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[0], SQL_ROW_DELETED);
  EXPECT_EQ(rowCount(), 1);
  fill(0, 0, "");
  fill(1, 0, "");
  // Both rows were changed through the cursor, which their statuses say, with no record.
  ASSERT_EQ(byBookmarks(SQL_FETCH_BY_BOOKMARK, {3, 1}), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(std::vector(statuses, statuses + 2), ElementsAre(SQL_ROW_UPDATED, SQL_ROW_UPDATED));
  EXPECT_EQ(nameAt(0), "tres");
  EXPECT_EQ(nameAt(1), "uno");
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("uno", "tres", "four", "five", "six"));
}

// A bookmark below 1 names no row at all; one past the rows finds none. Some rows found and some
// not is a warning, and the statuses say which.
TEST_F(DerbySetPos, FetchByBookmarkSaysWhichBookmarksFoundNoRow) {
  openWithBookmarks();

  constexpr SQLUSMALLINT found = SQL_ROW_SUCCESS, none = SQL_ROW_NOROW;
  const struct {
    std::vector<SQLBIGINT> bookmarks;
    SQLRETURN rc;
    const char* sqlstate;
    std::vector<SQLUSMALLINT> statuses;  // empty: not read
    std::vector<std::string> names;      // "-": the element keeps what it held
  } cases[] = {
      {{-1}, SQL_ERROR, "HY111", {}, {"-"}},
      {{0}, SQL_ERROR, "HY111", {}, {"-"}},
      {{31}, SQL_NO_DATA, "02000", {none}, {"-"}},
      {{1000000}, SQL_NO_DATA, "02000", {none}, {"-"}},
      {{31, 1000000}, SQL_NO_DATA, "02000", {none, none}, {"-", "-"}},
      {{3, 31, 1}, SQL_SUCCESS_WITH_INFO, "01S01", {found, none, found}, {"three", "-", "one"}},
      {{2, 1}, SQL_SUCCESS, "", {found, found}, {"two", "one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bookmarks.size() << " bookmarks from " << c.bookmarks.front());
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(c.bookmarks.size()), 0);
    for (size_t row = 0; row < c.bookmarks.size(); ++row) {
      buffer[row + 1].bookmark = c.bookmarks[row];
      std::strcpy(reinterpret_cast<char*>(buffer[row + 1].name), "-");
      statuses[row] = 99;
    }
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), c.rc);
    const std::vector<Diagnostic> records = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(records.empty() ? "" : records.front().sqlstate, c.sqlstate);
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(records.size(), 1U) << "one record for the row that wasn't found";
      SQLLEN row = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      EXPECT_EQ(row, 2);
    }
    if (!c.statuses.empty()) {
      EXPECT_EQ(std::vector(statuses, statuses + c.bookmarks.size()), c.statuses);
    }
    for (size_t row = 0; row < c.names.size(); ++row) EXPECT_EQ(nameAt(row), c.names[row]);
  }
}

// The bookmark column alone is a binding: a fetch by bookmark needs nothing else bound, and the
// row that SQLFetchScroll lands on is read by SQLGetData.
TEST_F(DerbySetPos, TheBookmarkColumnAloneIsEnoughToFetchBy) {
  SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
  openStatic();
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
  BoundRow& first = buffer[0];
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, &first.bookmark, sizeof first.bookmark,
                       &first.bookmarkLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(buffer[3].bookmark, 3);
  const auto idAt = [&](SQLSETPOSIROW row) {
    EXPECT_EQ(SQLSetPos(stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << stmt.message();
    SQLINTEGER id = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS) << stmt.message();
    return id;
  };

  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  const SQLBIGINT mark = 2;
  SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, const_cast<SQLBIGINT*>(&mark), 0);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(buffer[1].bookmark, 2);
  EXPECT_EQ(idAt(1), 2);

  // Its row is found, and leaves the cursor where it is undefined, as a bulk operation does.
  buffer[1].bookmark = 3;
  statuses[0] = 99;
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
  buffer[1].bookmark = 31;
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_NO_DATA) << stmt.message();
}

// A length that no value has (no total, a default, the extended indicators, or none of ODBC's) is
// refused with its record, and the row stays as it was.
TEST_F(DerbySetPos, AnUpdateWhoseLengthNamesNoValueIsRefusedWithARecord) {
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  std::strcpy(reinterpret_cast<char*>(buffer[2].name), "changed");
  for (const SQLLEN length : {SQLLEN{SQL_NO_TOTAL}, SQLLEN{SQL_DEFAULT_PARAM}, SQLLEN{-7},
                              SQLLEN{-8}, SQLLEN{-77}, SQLLEN{-99}}) {
    SCOPED_TRACE(length);
    buffer[2].nameLength = length;
    EXPECT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY090") << stmt.message();
  }
  buffer[2].nameLength = SQL_NTS;
  EXPECT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed", "three"));
}

// A read-only cursor stays so, and changes through it are refused as the server would refuse
// them; SQLBulkOperations wants a keyset-driven or dynamic cursor, which a static one is not.
TEST_F(DerbySetPos, ChangesThroughAReadOnlyCursorAreRefusedAndTheTableStays) {
  openStatic(" ORDER BY id");
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  SQLULEN concurrency = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
  EXPECT_EQ(concurrency, SQL_CONCUR_READ_ONLY);

  std::strcpy(reinterpret_cast<char*>(buffer[2].name), "changed");
  buffer[2].nameLength = SQL_NTS;
  for (const SQLUSMALLINT operation : {SQL_UPDATE, SQL_DELETE}) {
    EXPECT_EQ(SQLSetPos(stmt, 2, operation, SQL_LOCK_NO_CHANGE), SQL_ERROR) << operation;
    EXPECT_EQ(stmt.nativeError(), -510);
    EXPECT_EQ(stmt.sqlstate(), "42828");
  }
  // ODBC refuses the changes of a read-only concurrency as such; a static cursor reads no rows
  // by bookmark.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY092");
  for (const auto& [operation, sqlstate] : {std::pair{SQL_ADD, "HY092"},
                                            {SQL_UPDATE_BY_BOOKMARK, "HY092"},
                                            {SQL_DELETE_BY_BOOKMARK, "HY092"},
                                            {SQL_FETCH_BY_BOOKMARK, "HYC00"}}) {
    EXPECT_EQ(SQLBulkOperations(stmt, SQLSMALLINT(operation)), SQL_ERROR) << operation;
    EXPECT_EQ(stmt.sqlstate(), sqlstate) << operation;
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "two", "three"));
}

// The rows of a forward-only query FOR UPDATE OF a column are changed by positioned statements
// that name its cursor.
TEST_F(DerbySetPos, PositionedStatementsChangeAForwardOnlyCursorsRow) {
  ASSERT_EQ(run("SELECT id, name FROM " + table + " FOR UPDATE OF name"), SQL_SUCCESS_WITH_INFO)
      << stmt.message();
  SQLCHAR cursor[129];
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLGetCursorName(stmt, cursor, sizeof cursor, &length), SQL_SUCCESS);
  Stmt change(dbc);
  const auto where = " WHERE CURRENT OF "s + reinterpret_cast<char*>(cursor);
  SQLINTEGER id = 0;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    const std::string sql = id == 1   ? "UPDATE " + table + " SET name = 'uno'" + where
                            : id == 3 ? "DELETE FROM " + table + where
                                      : "";
    if (!sql.empty()) {
      EXPECT_EQ(SQLExecDirect(change, sqlText(sql), SQL_NTS), SQL_SUCCESS) << change.message();
    }
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("uno", "two"));
}

// A row deleted through a cursor leaves the rows that the next fetches bring whole: their values by
// SQLGetData and by their bound columns, their statuses, and a change of them through the cursor,
// whether one row comes at a time, bound or not, or several, by SQLFetch or SQLFetchScroll. A
// forward-only cursor that allows changes takes them by positioned statements on another statement,
// and refuses them by SQLSetPos; a scrollable cursor FOR UPDATE takes them by SQLSetPos.
TEST_F(DerbySetPos, RowsFetchedAfterADeleteThroughTheCursorAreWhole) {
  constexpr SQLINTEGER tableRows = 6;
  struct Case {
    const char* name;
    bool forwardOnly;  // changed by positioned statements; else scrollable and changed by SQLSetPos
    SQLULEN rowset;
    bool bound;
    bool scroll;
  };
  for (const Case& test :
       {Case{"forward-only, bound", true, 1, true, false},
        Case{"forward-only, nothing bound", true, 1, false, false},
        Case{"forward-only, bound, SQLFetchScroll", true, 1, true, true},
        Case{"scrollable, bound", false, 1, true, false},
        Case{"scrollable, nothing bound", false, 1, false, false},
        Case{"scrollable, bound, SQLFetchScroll", false, 1, true, true},
        Case{"scrollable, rowsets of two", false, 2, true, false},
        Case{"scrollable, rowsets of two, SQLFetchScroll", false, 2, true, true}}) {
    SCOPED_TRACE(test.name);
    SQLFreeStmt(stmt, SQL_UNBIND);
    ASSERT_EQ(run("DELETE FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(run("INSERT INTO " + table +
                  " VALUES (1, 'n1'), (2, 'n2'), (3, 'n3'), (4, 'n4'), (5, 'n5'), (6, 'n6')"),
              SQL_SUCCESS)
        << stmt.message();
    SQLINTEGER ids[2] = {};
    SQLCHAR names[2][21] = {};
    SQLLEN idLengths[2] = {}, nameLengths[2] = {};
    SQLUSMALLINT rowStatuses[2] = {};
    const SQLULEN cursorType =
        test.forwardOnly ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_KEYSET_DRIVEN;
    const SQLULEN concurrencyAsked = test.forwardOnly ? SQL_CONCUR_LOCK : SQL_CONCUR_VALUES;
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(cursorType), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(concurrencyAsked), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(test.rowset), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatuses, 0);
    const SQLRETURN opened =
        run("SELECT id, name FROM " + table + (test.forwardOnly ? "" : " FOR UPDATE"));
    ASSERT_TRUE(SQL_SUCCEEDED(opened)) << stmt.message();
    SQLULEN type = 0, concurrency = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    ASSERT_EQ(type, cursorType);
    ASSERT_EQ(concurrency, concurrencyAsked);
    if (test.bound) {
      ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);
    }
    SQLCHAR cursor[129] = {};
    ASSERT_EQ(SQLGetCursorName(stmt, cursor, sizeof cursor, nullptr), SQL_SUCCESS);
    Stmt change(dbc);
    const auto fetch = [&] {
      return test.scroll ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
    };
    const auto positioned = [&](const std::string& head) {
      const std::string sql = head + " WHERE CURRENT OF " + reinterpret_cast<const char*>(cursor);
      EXPECT_EQ(SQLExecDirect(change, sqlText(sql), SQL_NTS), SQL_SUCCESS) << change.message();
    };
    const auto setPos = [&](SQLUSMALLINT operation, SQLUSMALLINT status) {
      rowStatuses[0] = 99;
      EXPECT_EQ(SQLSetPos(stmt, 1, operation, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(rowStatuses[0], status);
    };
    // The first row of each of the first three rowsets is deleted, changed, deleted; where nothing
    // is bound for SQLSetPos to change it by, the second is deleted too.
    std::vector<std::string> expected;
    for (SQLINTEGER first = 1, rowset = 0; first <= tableRows;
         first += SQLINTEGER(test.rowset), ++rowset) {
      SCOPED_TRACE("rowset from " + std::to_string(first));
      rowStatuses[0] = rowStatuses[1] = 99;
      ASSERT_EQ(fetch(), SQL_SUCCESS) << stmt.message();
      for (SQLULEN row = 0; row < test.rowset; ++row) {
        const SQLINTEGER id = first + SQLINTEGER(row);
        const std::string name = "n" + std::to_string(id);
        EXPECT_EQ(rowStatuses[row], SQL_ROW_SUCCESS) << id;
        if (test.bound) {
          EXPECT_EQ(ids[row], id);
          EXPECT_EQ(reinterpret_cast<char*>(names[row]), name);
        }
        if (test.rowset > 1 || test.scroll) {
          ASSERT_EQ(SQLSetPos(stmt, SQLSETPOSIROW(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                    SQL_SUCCESS)
              << stmt.message();
        }
        SQLINTEGER read = 0;
        SQLCHAR text[21] = {};
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &read, 0, nullptr), SQL_SUCCESS)
            << id << stmt.message();
        EXPECT_EQ(read, id);
        EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, nullptr), SQL_SUCCESS)
            << id << stmt.message();
        EXPECT_EQ(reinterpret_cast<char*>(text), name);
      }
      if (test.forwardOnly && rowset == 0) {
        EXPECT_EQ(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
        EXPECT_EQ(stmt.sqlstate(), "HY109");
      }
      const bool updates = rowset == 1 && (test.forwardOnly || test.bound);
      if (updates && test.forwardOnly) {
        positioned("UPDATE " + table + " SET name = 'changed'");
      } else if (updates) {
        std::strcpy(reinterpret_cast<char*>(names[0]), "changed");
        nameLengths[0] = SQL_NTS;
        setPos(SQL_UPDATE, SQL_ROW_UPDATED);
      } else if (rowset < 3 && test.forwardOnly) {
        positioned("DELETE FROM " + table);
      } else if (rowset < 3) {
        setPos(SQL_DELETE, SQL_ROW_DELETED);
      }
      if (updates) expected.emplace_back("changed");
      if (rowset >= 3) expected.emplace_back("n" + std::to_string(first));
      for (SQLINTEGER id = first + 1; id < first + SQLINTEGER(test.rowset); ++id)
        expected.emplace_back("n" + std::to_string(id));
    }
    EXPECT_EQ(fetch(), SQL_NO_DATA) << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Read back on another connection: exactly the rows meant were changed.
    Connection other(env);
    Stmt reader(other);
    ASSERT_EQ(SQLExecDirect(reader, sqlText("SELECT name FROM " + table + " ORDER BY id"), SQL_NTS),
              SQL_SUCCESS)
        << reader.message();
    std::vector<std::string> found;
    SQLCHAR name[21];
    SQLLEN length;
    SQLBindCol(reader, 1, SQL_C_CHAR, name, sizeof name, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) found.emplace_back(reinterpret_cast<char*>(name));
    EXPECT_EQ(found, expected);
  }
}

// Lock concurrency asks for an updatable cursor; a query that can't give one is still read, and
// its execution says that the concurrency is read-only.
TEST_F(DerbySetPos, LockConcurrencyOverAQueryThatCantBeUpdatedStillReads) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
  for (const std::string tail : {"", " ORDER BY id"}) {
    const bool updatable = tail.empty();
    const SQLRETURN rc = run("SELECT id, name FROM " + table + tail);
    EXPECT_EQ(rc, updatable ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << tail << stmt.message();
    EXPECT_EQ(stmt.sqlstate(), updatable ? "" : "01S02") << tail;
    SQLULEN concurrency = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    EXPECT_EQ(concurrency, updatable ? SQL_CONCUR_LOCK : SQL_CONCUR_READ_ONLY) << tail;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << tail << stmt.message();
  }
}

// A forward-only cursor is positioned on any row of its rowset, for SQLGetData to read, by either
// fetch; it moves on only by the next fetch, which forgets the row chosen, and nothing else of
// SQLSetPos works on it.
TEST_F(DerbySetPos, AForwardOnlyCursorIsPositionedWithinItsRowsetAlone) {
  ASSERT_EQ(run("INSERT INTO " + table + " VALUES (4, 'four'), (5, 'five')"), SQL_SUCCESS);
  const auto idAt = [&](SQLSETPOSIROW row) {
    SQLINTEGER id = 0;
    if (row > 0) {
      EXPECT_EQ(SQLSetPos(stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
          << row << stmt.message();
    }
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS) << stmt.message();
    return id;
  };
  for (const bool scroll : {false, true}) {
    SCOPED_TRACE(scroll ? "SQLFetchScroll" : "SQLFetch");
    const auto fetch = [&] {
      return scroll ? SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) : SQLFetch(stmt);
    };
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    ASSERT_EQ(run("SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(fetch(), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(idAt(3), 3);
    EXPECT_EQ(idAt(1), 1);
    EXPECT_EQ(idAt(2), 2);
    EXPECT_EQ(SQLSetPos(stmt, 4, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY107");
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY109");
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY092");
    // The last rowset is of two rows. SQLFetch stands on the first; after SQLFetchScroll no row is
    // chosen until SQLSetPos chooses one.
    ASSERT_EQ(fetch(), SQL_SUCCESS) << stmt.message();
    SQLINTEGER id = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), scroll ? SQL_ERROR : SQL_SUCCESS);
    EXPECT_EQ(id, scroll ? 0 : 4);
    EXPECT_EQ(idAt(2), 5);
    EXPECT_EQ(SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY107");
    EXPECT_EQ(fetch(), SQL_NO_DATA);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "two", "three", "four", "five"));
}

// The driver claims on this server what the tests above show: static cursors are read and
// positioned; the keyset-driven cursor also takes changes, by SQLSetPos, by SQLBulkOperations and
// by positioned statements, with concurrency by values. Neither kind is dynamic.
TEST_F(DerbySetPos, TheServerInformationClaimsWhatWorks) {
  const auto info = [&](SQLUSMALLINT type) {
    SQLUINTEGER value = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  };
  constexpr SQLUINTEGER scrolling = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE |
                                    SQL_CA1_BOOKMARK | SQL_CA1_LOCK_NO_CHANGE;
  constexpr SQLUINTEGER positioning = SQL_CA1_POS_POSITION | SQL_CA1_POS_REFRESH;
  constexpr SQLUINTEGER changes = SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_BULK_ADD |
                                  SQL_CA1_BULK_UPDATE_BY_BOOKMARK |
                                  SQL_CA1_BULK_DELETE_BY_BOOKMARK | SQL_CA1_BULK_FETCH_BY_BOOKMARK;
  EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES1), scrolling | positioning);
  EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES2) &
                (SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY |
                 SQL_CA2_OPT_VALUES_CONCURRENCY),
            SQLUINTEGER{SQL_CA2_READ_ONLY_CONCURRENCY});
  constexpr SQLUINTEGER statements =
      SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE | SQL_CA1_SELECT_FOR_UPDATE;
  EXPECT_EQ(info(SQL_KEYSET_CURSOR_ATTRIBUTES1), scrolling | positioning | changes | statements);
  EXPECT_EQ(info(SQL_KEYSET_CURSOR_ATTRIBUTES2) &
                (SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY |
                 SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_SENSITIVITY_DELETIONS |
                 SQL_CA2_SENSITIVITY_UPDATES),
            SQLUINTEGER{SQL_CA2_OPT_VALUES_CONCURRENCY});
  EXPECT_EQ(info(SQL_POS_OPERATIONS), SQLUINTEGER{SQL_POS_POSITION | SQL_POS_REFRESH |
                                                  SQL_POS_UPDATE | SQL_POS_DELETE | SQL_POS_ADD});
  // A keyset-driven cursor is one that lets rows be changed: a request for one without a
  // concurrency that changes rows gets a static one.
  EXPECT_EQ(info(SQL_SCROLL_OPTIONS),
            SQLUINTEGER{SQL_SO_FORWARD_ONLY | SQL_SO_STATIC | SQL_SO_KEYSET_DRIVEN});
  EXPECT_EQ(info(SQL_DYNAMIC_CURSOR_ATTRIBUTES1) & (positioning | changes), 0U);
  SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions), SQL_SUCCESS);
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLSETPOS));
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLBULKOPERATIONS));
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLULEN type = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  EXPECT_EQ(type, SQL_CURSOR_STATIC);
}

// The table's rows, "id name" in the order of their ids, as another connection reads them.
std::vector<std::string> rowsSeenElsewhere(SQLHENV env, const std::string& table) {
  Connection other(env);
  Stmt reader(other);
  EXPECT_EQ(
      SQLExecDirect(reader, sqlText("SELECT id, name FROM " + table + " ORDER BY id"), SQL_NTS),
      SQL_SUCCESS)
      << reader.message();
  std::vector<std::string> rows;
  SQLINTEGER id = 0;
  SQLCHAR name[21];
  SQLLEN idLength = 0, nameLength = 0;
  SQLBindCol(reader, 1, SQL_C_SLONG, &id, 0, &idLength);
  SQLBindCol(reader, 2, SQL_C_CHAR, name, sizeof name, &nameLength);
  while (SQL_SUCCEEDED(SQLFetch(reader))) {
    rows.push_back(std::to_string(id) + " " +
                   (nameLength == SQL_NULL_DATA ? "-" : reinterpret_cast<char*>(name)));
  }
  return rows;
}

// Under autocommit a change through the cursor is one operation whatever the cursor's hold: every
// row's change is made, then the commit, and only then does the commit close a cursor that isn't
// held. The statuses say which rows changed, and another connection reads them all.
TEST_F(DerbySetPos, UnderAutocommitEveryRowChangesBeforeTheCommit) {
  const auto name = [&](size_t row, const char* text) {
    std::strcpy(reinterpret_cast<char*>(buffer[row + 1].name), text);
    buffer[row + 1].nameLength = SQL_NTS;
  };
  const struct {
    const char* what;
    std::function<SQLRETURN()> change;
    std::vector<SQLUSMALLINT> statuses;
    std::vector<std::string> rows;
  } cases[] = {
      {"one row updated",
       [&] {
         name(1, "changed");
         return SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
       },
       {99, SQL_ROW_UPDATED, 99},
       {"1 one", "2 changed", "3 three"}},
      {"one row deleted",
       [&] { return SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE); },
       {99, 99, SQL_ROW_DELETED},
       {"1 one", "2 two"}},
      {"the rowset updated",
       [&] {
         name(0, "uno");
         name(1, "dos");
         name(2, "tres");
         return SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
       },
       {SQL_ROW_UPDATED, SQL_ROW_UPDATED, SQL_ROW_UPDATED},
       {"1 uno", "2 dos", "3 tres"}},
      {"the rowset deleted",
       [&] { return SQLSetPos(stmt, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE); },
       {SQL_ROW_DELETED, SQL_ROW_DELETED, SQL_ROW_DELETED},
       {}},
      {"rows updated by bookmark",
       [&] {
         name(0, "uno");
         name(1, "dos");
         name(2, "tres");
         // Each element names its row by its bookmark, and gives it all its values.
         for (const auto& [row, bookmark] : {std::pair(1, 3), std::pair(2, 1), std::pair(3, 2)}) {
           buffer[row].bookmark = bookmark;
           buffer[row].id = SQLINTEGER(bookmark);
         }
         return SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK);
       },
       {SQL_ROW_UPDATED, SQL_ROW_UPDATED, SQL_ROW_UPDATED},
       {"1 dos", "2 tres", "3 uno"}},
  };
  for (const SQLULEN hold : {1, 0}) {
    for (const auto& each : cases) {
      SCOPED_TRACE(testing::Message() << each.what << ", hold " << hold);
      const SQLRETURN emptied = run("DELETE FROM " + table);  // no rows left by the last case
      ASSERT_TRUE(emptied == SQL_SUCCESS || emptied == SQL_NO_DATA) << stmt.message();
      ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
                SQL_SUCCESS)
          << stmt.message();
      SQLFreeStmt(stmt, SQL_CLOSE);
      ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(hold), 0), SQL_SUCCESS);
      openWithBookmarks();
      std::fill(std::begin(statuses), std::end(statuses), SQLUSMALLINT(99));
      EXPECT_EQ(each.change(), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(std::vector(statuses, statuses + rows), each.statuses);
      EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(rowsSeenElsewhere(env, table), each.rows);
    }
  }
}

// SQLSetPos on every row passes over the rows that the row-operation array tells it to ignore,
// for a refresh as for a change: their buffers and statuses stay as the application left them.
// A refresh of one row takes that row whatever the array says of it.
TEST_F(DerbySetPos, ARefreshOfTheRowsetLeavesTheRowsToIgnore) {
  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  SQLUSMALLINT operations[rows] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, operations, 0), SQL_SUCCESS);
  const auto scribble = [&] {
    for (size_t row = 0; row < rows; ++row)
      std::strcpy(reinterpret_cast<char*>(buffer[row + 1].name), "edited");
    std::fill(std::begin(statuses), std::end(statuses), SQLUSMALLINT(99));
  };
  const struct {
    SQLSETPOSIROW row;
    std::vector<std::string> names;
    std::vector<SQLUSMALLINT> statuses;
  } cases[] = {
      {0, {"one", "edited", "three"}, {SQL_ROW_SUCCESS, 99, SQL_ROW_SUCCESS}},
      {2, {"edited", "two", "edited"}, {99, SQL_ROW_SUCCESS, 99}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    scribble();
    EXPECT_EQ(SQLSetPos(stmt, each.row, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ((std::vector{nameAt(0), nameAt(1), nameAt(2)}), each.names);
    EXPECT_EQ(std::vector(statuses, statuses + rows), each.statuses);
  }
  // Nothing to refresh at all is no error either.
  std::fill(std::begin(operations), std::end(operations), SQLUSMALLINT(SQL_ROW_IGNORE));
  scribble();
  EXPECT_EQ(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ((std::vector{nameAt(0), nameAt(1), nameAt(2)}),
            (std::vector<std::string>{"edited", "edited", "edited"}));
}

// A value whose fraction a whole-number column drops is written with its warning's record, on
// every path that writes values: the statement's own execute, and the changes through the cursor.
TEST_F(DerbySetPos, AFractionDroppedOnTheWayInIsToldOnEveryPath) {
  enum class Path { Execute, SetPosUpdate, SetPosAdd, BulkAdd };
  const struct {
    const char* what;
    Path path;
  } paths[] = {
      {"SQLExecute", Path::Execute},
      {"SQLSetPos(SQL_UPDATE)", Path::SetPosUpdate},
      {"SQLSetPos(SQL_ADD)", Path::SetPosAdd},
      {"SQLBulkOperations(SQL_ADD)", Path::BulkAdd},
  };
  for (const char* type : {"SMALLINT", "INTEGER"}) {
    for (const auto& [what, path] : paths) {
      SCOPED_TRACE(testing::Message() << what << " into " << type);
      const std::string fractions = ownName("FRACTIONS");
      ASSERT_EQ(run("CREATE TABLE " + fractions + " (id INTEGER NOT NULL, name " + type + ")"),
                SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(run("INSERT INTO " + fractions + " VALUES (1, 1)"), SQL_SUCCESS);
      SQLFreeStmt(stmt, SQL_CLOSE);
      char text[] = "7.9";
      SQLLEN length = SQL_NTS;
      SQLRETURN rc = SQL_ERROR;
      if (path == Path::Execute) {
        SQLINTEGER id = 2;
        ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + fractions + " VALUES (?, ?)"), SQL_NTS),
                  SQL_SUCCESS);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, text, 0, &length);
        rc = SQLExecute(stmt);
      } else {
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
        ASSERT_EQ(run("SELECT id, name FROM " + fractions + " FOR UPDATE"), SQL_SUCCESS_WITH_INFO)
            << stmt.message();
        SQLINTEGER id = 0;
        SQLLEN idLength = 0, nameLength = 0;
        char name[8] = "";
        SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
        SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength);
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
        if (path != Path::SetPosUpdate) id = 2;
        std::strcpy(name, text);
        nameLength = SQL_NTS;
        rc = path == Path::SetPosUpdate ? SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)
             : path == Path::SetPosAdd  ? SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)
                                        : SQLBulkOperations(stmt, SQL_ADD);
      }
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << stmt.message();
      EXPECT_EQ(stmt.sqlstate(), "01004") << stmt.message();
      // The record names the row, and the column or parameter that the value went to: the second.
      SQLLEN row = 0;
      SQLINTEGER column = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
      EXPECT_EQ(std::pair(row, column), std::pair(SQLLEN(1), SQLINTEGER(2)));
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLFreeStmt(stmt, SQL_UNBIND);
      SQLFreeStmt(stmt, SQL_RESET_PARAMS);
      EXPECT_EQ(rowsSeenElsewhere(env, fractions).back(),
                path == Path::SetPosUpdate ? "1 7" : "2 7");
      run("DROP TABLE " + fractions);
    }
  }
}

// A catalog call read to its end and freed just before a keyset-driven cursor opens leaves nothing
// behind: the cursor is described as on a fresh connection, with the base names that its changes
// are built from, and its rows are deleted and updated.
TEST_F(DerbySetPos, ChangesThroughTheCursorAfterACatalogCallReachTheTable) {
  // A key and an index for the catalog calls to find.
  ASSERT_EQ(run("ALTER TABLE " + table + " ADD PRIMARY KEY (id)"), SQL_SUCCESS) << stmt.message();
  SQLCHAR* named = sqlText(table);
  const std::pair<const char*, std::function<SQLRETURN(SQLHSTMT)>> calls[] = {
      {"SQLPrimaryKeys",
       [&](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, named, SQL_NTS); }},
      {"SQLStatistics",
       [&](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, nullptr, 0, named, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLColumns",
       [&](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, nullptr, 0, named, SQL_NTS, nullptr, 0);
       }},
      {"SQLSpecialColumns",
       [&](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, named, SQL_NTS,
                                  SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
  };
  // The first catalog call of the process learns how the server keeps the calls' rows.
  for (const auto& [name, call] : calls) {
    Stmt first(dbc);
    ASSERT_EQ(call(first), SQL_SUCCESS) << first.message();
  }
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run("DELETE FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
              SQL_SUCCESS)
        << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    {
      Stmt catalog(dbc);
      ASSERT_EQ(call(catalog), SQL_SUCCESS) << catalog.message();
      while (SQL_SUCCEEDED(SQLFetch(catalog))) {
      }
    }
    openStatic();
    // The cursor's own description: its columns' names, and the table they come from.
    for (const auto& [column, field, expected] :
         {std::tuple(1, SQL_DESC_NAME, "ID"s), std::tuple(2, SQL_DESC_BASE_COLUMN_NAME, "NAME"s),
          std::tuple(2, SQL_DESC_BASE_TABLE_NAME, table)}) {
      SQLCHAR text[129] = "";
      SQLSMALLINT length = 0;
      EXPECT_EQ(SQLColAttribute(stmt, SQLUSMALLINT(column), SQLUSMALLINT(field), text, sizeof text,
                                &length, nullptr),
                SQL_SUCCESS);
      EXPECT_EQ(reinterpret_cast<char*>(text), expected) << field;
    }
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    std::strcpy(reinterpret_cast<char*>(buffer[3].name), "changed");
    buffer[3].nameLength = SQL_NTS;
    EXPECT_EQ(SQLSetPos(stmt, 3, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_THAT(rowsSeenElsewhere(env, table), ElementsAre("2 two", "3 changed"));
  }
}

// A keyset-driven cursor asked for by its attributes, over a table with a key, changes its rows by
// their keys and reads them back under concurrency by values. Under autocommit the call returns
// SQL_SUCCESS once its rows are changed and committed, whether or not the commit closes the cursor.
TEST(DerbyKeysetCursor, UnderAutocommitAChangeSucceedsWhateverTheCursorsHold) {
  const struct {
    const char* what;
    SQLSETPOSIROW row;
    SQLUSMALLINT operation;
    std::vector<std::string> rows;
  } cases[] = {
      {"the first row updated", 1, SQL_UPDATE, {"1 uno", "2 two"}},
      {"the first row deleted", 1, SQL_DELETE, {"2 two"}},
      {"the rowset updated", 0, SQL_UPDATE, {"1 uno", "2 dos"}},
      {"the rowset deleted", 0, SQL_DELETE, {}},
  };
  Env env;
  Connection dbc(env);
  for (const SQLULEN hold : {1, 0}) {
    for (const auto& each : cases) {
      SCOPED_TRACE(testing::Message() << each.what << ", hold " << hold);
      Stmt stmt(dbc);
      const std::string table = ownName("KEYED");
      ASSERT_EQ(SQLExecDirect(stmt,
                              sqlText("CREATE TABLE " + table +
                                      " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))"),
                              SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(
          SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two')"),
                        SQL_NTS),
          SQL_SUCCESS)
          << stmt.message();
      SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(hold), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
      SQLUSMALLINT statuses[2] = {};
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
      // ORDER BY leaves no cursor for changes, which the open warns of: the one without it.
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, name FROM " + table), SQL_NTS), SQL_SUCCESS)
          << stmt.message();
      SQLINTEGER ids[2] = {};
      SQLCHAR names[2][21] = {};
      SQLLEN idLengths[2] = {}, nameLengths[2] = {};
      SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths);
      SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths);
      ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmt.message();
      std::strcpy(reinterpret_cast<char*>(names[0]), "uno");
      std::strcpy(reinterpret_cast<char*>(names[1]), "dos");
      nameLengths[0] = nameLengths[1] = SQL_NTS;
      EXPECT_EQ(SQLSetPos(stmt, each.row, each.operation, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
          << stmt.message();
      const SQLUSMALLINT changed = each.operation == SQL_UPDATE ? SQL_ROW_UPDATED : SQL_ROW_DELETED;
      EXPECT_EQ(statuses[0], changed);
      if (each.row == 0) {
        EXPECT_EQ(statuses[1], changed);
      }
      SQLFreeStmt(stmt, SQL_CLOSE);
      EXPECT_EQ(rowsSeenElsewhere(env, table), each.rows);
      SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
    }
  }
}

}  // namespace
}  // namespace zn8::test
