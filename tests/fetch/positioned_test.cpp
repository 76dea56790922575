// Changes and refreshes through a scrollable cursor over a query FOR UPDATE on the real server,
// each read back from the table on another statement.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

struct Connection : Dbc {
  explicit Connection(SQLHENV env) : Dbc(env) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString()), SQL_SUCCESS) << message();
  }
};

std::string text(const SQLCHAR* value) { return reinterpret_cast<const char*>(value); }

constexpr SQLULEN rows = 3;

// Column-wise buffers for the first three columns of a rowset.
struct Rowset {
  SQLINTEGER id[rows] = {};
  SQLCHAR name[rows][21] = {};
  SQLINTEGER qty[rows] = {};
  SQLLEN idLength[rows] = {};
  SQLLEN nameLength[rows] = {};
  SQLLEN qtyLength[rows] = {};

  void bind(SQLHSTMT stmt) {
    SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
    SQLBindCol(stmt, 3, SQL_C_SLONG, qty, 0, qtyLength);
  }
  void set(size_t row, SQLINTEGER newId, const char* newName, SQLINTEGER newQty) {
    id[row] = newId;
    idLength[row] = sizeof(SQLINTEGER);
    std::strcpy(reinterpret_cast<char*>(name[row]), newName);
    nameLength[row] = SQL_NTS;
    qty[row] = newQty;
    qtyLength[row] = sizeof(SQLINTEGER);
  }
};

class DerbyPositioned : public testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> tables = 0;
    table = "POSITIONED" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
    ASSERT_EQ(run("CREATE TABLE " + table +
                  " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER)"),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(
        run("INSERT INTO " + table + " VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)"),
        SQL_SUCCESS)
        << stmt.message();
  }

  SQLRETURN run(const std::string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  void openScrollable(const std::string& select) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
    ASSERT_EQ(run(select + " FROM " + table + " FOR UPDATE"), SQL_SUCCESS) << stmt.message();
  }

  // The table's rows in the order of their ids, read on another statement.
  std::vector<std::string> tableRows() {
    Stmt reader(dbc);
    const std::string sql = "SELECT id, name, qty FROM " + table + " ORDER BY id";
    EXPECT_EQ(SQLExecDirect(reader, sqlText(sql), SQL_NTS), SQL_SUCCESS) << reader.message();
    std::vector<std::string> all;
    SQLCHAR id[12], name[21], qty[12];
    SQLLEN lengths[3];
    SQLBindCol(reader, 1, SQL_C_CHAR, id, sizeof id, &lengths[0]);
    SQLBindCol(reader, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]);
    SQLBindCol(reader, 3, SQL_C_CHAR, qty, sizeof qty, &lengths[2]);
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      all.push_back(text(id) + " " + (lengths[1] == SQL_NULL_DATA ? "-" : text(name)) + " " +
                    (lengths[2] == SQL_NULL_DATA ? "-" : text(qty)));
    }
    return all;
  }

  // Opens the query over every column, fetches the first rowset and changes one row's quantity.
  void updateQuantity(Rowset& rowset, size_t row, SQLINTEGER qty) {
    openScrollable("SELECT id, name, qty");
    rowset.bind(stmt);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    rowset.qty[row] = qty;
    ASSERT_EQ(SQLSetPos(stmt, SQLSETPOSIROW(row + 1), SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << stmt.message();
  }

  std::string columnText(SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLCHAR value[129] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLColAttribute(stmt, column, field, value, sizeof value, &length, nullptr),
              SQL_SUCCESS)
        << stmt.message();
    return text(value);
  }

  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
  SQLUSMALLINT statuses[rows] = {};
  SQLULEN processed = 0;
};

// The generated statements name each column by its base column, whatever the query calls it; an
// expression or a literal has none, and a value given for one fails its row, never reported as a
// change that was not made.
TEST_F(DerbyPositioned, ChangesNameEachColumnByItsBaseColumnNotItsAlias) {
  openScrollable("SELECT id AS k, name AS n, qty, qty + 1, 'LIT' AS lit");
  const std::pair<SQLUSMALLINT, std::string> baseColumns[] = {
      {1, "ID"}, {2, "NAME"}, {3, "QTY"}, {4, ""}, {5, ""}};
  SQLHDESC ird = nullptr;
  SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr);
  for (const auto& [column, base] : baseColumns) {
    EXPECT_EQ(columnText(column, SQL_DESC_BASE_COLUMN_NAME), base) << column;
    SQLCHAR described[129] = {};
    SQLGetDescField(ird, column, SQL_DESC_BASE_COLUMN_NAME, described, sizeof described, nullptr);
    EXPECT_EQ(text(described), base) << column << " in the descriptor";
    EXPECT_EQ(columnText(column, SQL_DESC_BASE_TABLE_NAME).empty(), base.empty()) << column;
  }

  Rowset rowset;
  rowset.bind(stmt);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  rowset.set(1, 2, "deux", 222);
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[1], SQL_ROW_UPDATED);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  rowset.set(0, 4, "four", 40);
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[0], SQL_ROW_ADDED);

  // A value for the expression fails the row; ignored, it leaves the row to change.
  SQLINTEGER more = 0;
  SQLLEN moreLength = sizeof more;
  SQLBindCol(stmt, 4, SQL_C_SLONG, &more, 0, &moreLength);
  rowset.set(0, 1, "uno", 11);
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(statuses[0], SQL_ROW_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42808");
  EXPECT_THAT(stmt.message(), testing::HasSubstr("The column \"4\" cannot be updated"))
      << "names the column in the driver's own words";
  EXPECT_THAT(stmt.message(), testing::Not(testing::HasSubstr("[Apache Derby]")));
  SQLLEN column = 0;
  SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
  EXPECT_EQ(column, 4);
  EXPECT_THAT(tableRows(), ElementsAre("1 one 10", "2 deux 222", "3 three 30", "4 four 40"));
  moreLength = SQL_COLUMN_IGNORE;
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1 uno 11", "2 deux 222", "3 three 30", "4 four 40"));
}

// A refresh reads the row from the server, so it shows the change made through the cursor; the
// statuses of the rowset's other rows stay as they were.
TEST_F(DerbyPositioned, ARefreshReadsTheRowsAgainFromTheServer) {
  Rowset rowset;
  ASSERT_NO_FATAL_FAILURE(updateQuantity(rowset, 1, 555));

  rowset.qty[0] = rowset.qty[1] = -1;
  constexpr SQLUSMALLINT untouched = 99;
  std::fill(std::begin(statuses), std::end(statuses), untouched);
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rowset.qty[1], 555);
  EXPECT_EQ(rowset.qty[0], -1) << "one row only";
  EXPECT_THAT(statuses, ElementsAre(untouched, SQL_ROW_UPDATED, untouched));
  EXPECT_EQ(processed, 1U);

  ASSERT_EQ(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(rowset.qty, ElementsAre(10, 555, 30));
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_UPDATED, SQL_ROW_SUCCESS));
}

// The server marks the row updated through the cursor with a condition of its own, which is the
// row's status and reaches the application as nothing else.
TEST_F(DerbyPositioned, ARowUpdatedThroughTheCursorIsFetchedAsUpdated) {
  Rowset rowset;
  ASSERT_NO_FATAL_FAILURE(updateQuantity(rowset, 2, 333));
  for (const SQLSMALLINT orientation : {SQL_FETCH_FIRST, SQL_FETCH_FIRST}) {
    EXPECT_EQ(SQLFetchScroll(stmt, orientation, 0), SQL_SUCCESS) << stmt.sqlstate();
    EXPECT_THAT(stmt.diagnostics(), testing::IsEmpty());
    EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_UPDATED));
    EXPECT_EQ(rowset.qty[2], 333);
  }
}

}  // namespace
}  // namespace zn8::test
