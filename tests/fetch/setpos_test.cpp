// SQLSetPos and SQLBulkOperations on the real server: positioning and refreshing on its
// scrollable cursors, and changes through those over a query FOR UPDATE. Read-only cursors refuse
// the changes as the server would, leaving the table as it was.
#include <gmock/gmock.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

struct Connection : Dbc {
  explicit Connection(SQLHENV env) : Dbc(env) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString()), SQL_SUCCESS) << message();
  }
};

// One row of a row-wise binding, with room between the rows.
struct BoundRow {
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
    static std::atomic<int> tables = 0;
    table = "SETPOS" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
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
    ASSERT_EQ(run("SELECT id, name FROM " + table + tail), SQL_SUCCESS) << stmt.message();
    BoundRow& first = buffer[0];
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &first.id, 0, &first.idLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, first.name, sizeof first.name, &first.nameLength),
              SQL_SUCCESS);
  }

  std::string nameAt(size_t row) const {
    return reinterpret_cast<const char*>(buffer[row + 1].name);
  }

  // The table's names in the order of their ids, read on another statement.
  std::vector<std::string> tableNames() {
    Stmt reader(dbc);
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

// Over a query FOR UPDATE the server's cursor lets rows be changed, and reports itself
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
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(processed, 1U);
  EXPECT_EQ(statuses[1], SQL_ROW_UPDATED);
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed", "three"));

  openStatic();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[2], SQL_ROW_DELETED);
  // The rowset read again shows the hole, with the server's warning.
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS_WITH_INFO);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_DELETED));
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "changed"));
}

// A read-only cursor stays so, and changes through it are refused as the server would refuse
// them. Derby has neither keyset-driven nor dynamic cursors, which bookmarks change rows through.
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
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  for (const SQLSMALLINT operation :
       {SQL_ADD, SQL_UPDATE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK, SQL_FETCH_BY_BOOKMARK}) {
    EXPECT_EQ(SQLBulkOperations(stmt, operation), SQL_ERROR) << operation;
    EXPECT_EQ(stmt.sqlstate(), "HYC00");
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableNames(), ElementsAre("one", "two", "three"));
}

// The rows of a forward-only query FOR UPDATE OF a column are changed by positioned statements
// that name its cursor.
TEST_F(DerbySetPos, PositionedStatementsChangeAForwardOnlyCursorsRow) {
  ASSERT_EQ(run("SELECT id, name FROM " + table + " FOR UPDATE OF name"), SQL_SUCCESS)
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

// Lock concurrency asks for an updatable cursor; a query that can't give one is still read, with
// the server's warning.
TEST_F(DerbySetPos, LockConcurrencyOverAQueryThatCantBeUpdatedStillReads) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
  for (const std::string tail : {"", " ORDER BY id"}) {
    EXPECT_EQ(run("SELECT id, name FROM " + table + tail), SQL_SUCCESS) << tail << stmt.message();
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << tail << stmt.message();
  }
}

TEST_F(DerbySetPos, AForwardOnlyCursorCannotBePositioned) {
  ASSERT_EQ(run("SELECT id, name FROM " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY109");
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
}

// The driver claims on this server what the tests above show.
TEST_F(DerbySetPos, TheServerInformationClaimsWhatWorks) {
  const auto info = [&](SQLUSMALLINT type) {
    SQLUINTEGER value = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  };
  EXPECT_EQ(info(SQL_POS_OPERATIONS), SQLUINTEGER{SQL_POS_POSITION | SQL_POS_REFRESH});
  constexpr SQLUINTEGER positioning = SQL_CA1_POS_POSITION | SQL_CA1_POS_REFRESH;
  constexpr SQLUINTEGER changes = SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_BULK_ADD;
  EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES1) & (positioning | changes), positioning);
  SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions), SQL_SUCCESS);
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLSETPOS));
  EXPECT_FALSE(SQL_FUNC_EXISTS(functions, SQL_API_SQLBULKOPERATIONS));
}

}  // namespace
}  // namespace zn8::test
