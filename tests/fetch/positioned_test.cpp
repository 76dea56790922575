// Changes and refreshes through a scrollable cursor over a query FOR UPDATE on the real server,
// each read back from the table on another statement.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

using Connection = DerbyConnection;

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
    table = ownName("POSITIONED");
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

  // The table's rows in the order of their ids, read on another connection.
  std::vector<std::string> tableRows() {
    Stmt reader(other);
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

  // Opens the query over every column, with the rows' bookmarks bound beside them.
  void openWithBookmarks(Rowset& rowset) {
    SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
    openScrollable("SELECT id, name, qty");
    rowset.bind(stmt);
    SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, bookmarks, sizeof bookmarks[0], bookmarkLengths);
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
  Connection other{env};
  Stmt stmt{dbc};
  std::string table;
  SQLUSMALLINT statuses[rows] = {};
  SQLULEN processed = 0;
  SQLBIGINT bookmarks[rows] = {};
  SQLLEN bookmarkLengths[rows] = {};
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

// Whatever else the query delivers (an expression, a literal, a column a second time), left as it
// was fetched, the change reaches the row that the application named and no other, wherever it
// stands in the rowset and the rowset in the result; a SQLGetData on the row before the change
// moves nothing at the server.
TEST_F(DerbyPositioned, AChangeReachesTheRowItNamesWhateverElseIsBound) {
  ASSERT_EQ(run("DROP TABLE " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER, name VARCHAR(20), qty INTEGER)"),
            SQL_SUCCESS)
      << stmt.message();
  const std::vector<std::string> before = {"1 a 10", "2 b 20", "3 c 30", "4 d 40", "5 e 50"};
  const struct {
    const char* third;  // the query's third column
    SQLULEN rowset;
    SQLLEN start;  // the rowset's first row
    SQLSETPOSIROW row;
    bool readFirst;  // SQLGetData on the row before the change
    // The third column changed too: it has no base column of its own to change, or names NAME a
    // second time with another value, so the row fails and the table stays.
    const char* changedThird = nullptr;
  } cases[] = {
      {"qty + 1 AS q", 3, 1, 1, false},
      {"qty + 1 AS q", 3, 2, 2, false},
      {"qty + 1 AS q", 3, 3, 3, false},
      {"qty + 1 AS q", 1, 1, 1, false},
      {"qty + 1 AS q", 1, 3, 1, false},
      {"qty + 1 AS q", 1, 5, 1, false},
      {"'LIT' AS lit", 3, 1, 1, false},
      {"'LIT' AS lit", 3, 2, 3, false},
      {"'LIT' AS lit", 1, 5, 1, false},
      {"name AS again", 3, 1, 1, false},
      {"name AS again", 3, 3, 2, false},
      {"name AS again", 1, 4, 1, false},
      {"qty", 3, 1, 1, true},
      {"qty", 3, 3, 2, true},
      {"qty + 1 AS q", 3, 1, 2, true},
      {"name AS again", 3, 1, 2, false, "other"},
      {"qty + 1 AS q", 1, 2, 1, false, "99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.third << ", rowset of " << c.rowset << " from " << c.start
                                    << ", row " << c.row << (c.readFirst ? ", read first" : ""));
    ASSERT_NE(run("DELETE FROM " + table), SQL_ERROR) << stmt.message();
    ASSERT_EQ(run("INSERT INTO " + table +
                  " VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30), (4, 'd', 40), (5, 'e', 50)"),
              SQL_SUCCESS)
        << stmt.message();
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(c.rowset), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    ASSERT_TRUE(SQL_SUCCEEDED(
        run("SELECT id, name, " + std::string(c.third) + " FROM " + table + " FOR UPDATE")))
        << stmt.message();
    SQLINTEGER id[rows] = {};
    SQLCHAR name[rows][21] = {}, third[rows][21] = {};
    SQLLEN idLength[rows] = {}, nameLength[rows] = {}, thirdLength[rows] = {};
    SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
    SQLBindCol(stmt, 3, SQL_C_CHAR, third, sizeof third[0], thirdLength);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, c.start), SQL_SUCCESS) << stmt.message();
    const size_t element = c.row - 1;
    if (c.readFirst) {
      ASSERT_EQ(SQLSetPos(stmt, c.row, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
      SQLCHAR value[21];
      SQLLEN length = 0;
      ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
      EXPECT_EQ(text(value), text(name[element]));
    }
    std::strcpy(reinterpret_cast<char*>(name[element]), "changed");
    nameLength[element] = SQL_NTS;
    if (c.changedThird) {
      std::strcpy(reinterpret_cast<char*>(third[element]), c.changedThird);
      thirdLength[element] = SQL_NTS;
    }
    const SQLRETURN rc = SQLSetPos(stmt, c.row, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
    EXPECT_EQ(rc, c.changedThird ? SQL_ERROR : SQL_SUCCESS) << stmt.message();
    if (c.changedThird) {
      EXPECT_EQ(stmt.sqlstate(), "42808");
    }
    EXPECT_EQ(statuses[element], c.changedThird ? SQL_ROW_ERROR : SQL_ROW_UPDATED);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    if (c.changedThird) {
      EXPECT_EQ(tableRows(), before);
      continue;
    }
    std::vector<std::string> after = before;
    const size_t changed = size_t(c.start) - 1 + element;
    after[changed] = std::to_string(changed + 1) + " changed " + std::to_string(10 * (changed + 1));
    EXPECT_EQ(tableRows(), after);
  }
}

// A change at the row that SQLSetPos positioned on, by a positioned statement on another
// statement or by SQLSetPos itself, changes that row and no other, whatever the cursor's kind and
// rowset; where the server's cursor can't stand on the row, the call fails with its record and
// the table stays as it was. A forward-only cursor's server stands on the last row it sent,
// whichever fetch read the rowset.
TEST_F(DerbyPositioned, AChangeAtThePositionedRowChangesItOrNothing) {
  enum class By { UpdateWhereCurrent, DeleteWhereCurrent, SetPosUpdate, SetPosDelete };
  const struct {
    SQLULEN kind;
    const char* tail;
  } cursors[] = {
      {SQL_CURSOR_FORWARD_ONLY, " FOR UPDATE"},
      {SQL_CURSOR_STATIC, ""},
      {SQL_CURSOR_KEYSET_DRIVEN, " FOR UPDATE"},
  };
  const std::vector<std::string> before = {"1 one 10", "2 two 20", "3 three 30", "4 four 40"};
  Stmt change(dbc);
  // The first rowset, or the second: with a rowset of three rows, the one row left.
  for (const auto& cursor : cursors) {
    for (const SQLULEN rowset : {SQLULEN{1}, rows}) {
      for (const auto& [fetches, plain] : {std::pair{1, false}, {2, false}, {1, true}, {2, true}}) {
        // SQLFetch reads the rowsets of a forward-only cursor, as SQLFetchScroll does.
        if (plain && cursor.kind != SQL_CURSOR_FORWARD_ONLY) continue;
        const SQLULEN first = SQLULEN(fetches - 1) * rowset + 1;
        const SQLULEN delivered = std::min<SQLULEN>(rowset, before.size() - first + 1);
        for (SQLULEN k = 1; k <= delivered; ++k) {
          for (const By by : {By::UpdateWhereCurrent, By::DeleteWhereCurrent, By::SetPosUpdate,
                              By::SetPosDelete}) {
            SCOPED_TRACE(testing::Message()
                         << "cursor kind " << cursor.kind << ", rowset " << rowset << " from "
                         << first << (plain ? " by SQLFetch" : "") << ", row " << k << ", by "
                         << int(by));
            ASSERT_NE(run("DELETE FROM " + table), SQL_ERROR) << stmt.message();
            ASSERT_EQ(run("INSERT INTO " + table +
                          " VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30), "
                          "(4, 'four', 40)"),
                      SQL_SUCCESS)
                << stmt.message();
            const SQLULEN concurrency =
                cursor.kind == SQL_CURSOR_KEYSET_DRIVEN ? SQL_CONCUR_VALUES : SQL_CONCUR_READ_ONLY;
            SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(cursor.kind), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(concurrency), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
            ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT id, name, qty FROM " + table + cursor.tail)))
                << stmt.message();
            Rowset bound;
            bound.bind(stmt);
            for (int f = 0; f < fetches; ++f) {
              ASSERT_EQ(plain ? SQLFetch(stmt) : SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0),
                        SQL_SUCCESS)
                  << stmt.message();
            }
            ASSERT_EQ(SQLSetPos(stmt, SQLSETPOSIROW(k), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                      SQL_SUCCESS)
                << stmt.message();
            SQLCHAR name[129] = {};
            ASSERT_EQ(SQLGetCursorName(stmt, name, sizeof name, nullptr), SQL_SUCCESS);
            const std::string where = " WHERE CURRENT OF " + text(name);
            const bool positioned = by == By::UpdateWhereCurrent || by == By::DeleteWhereCurrent;
            SQLRETURN rc = SQL_ERROR;
            std::vector<Diagnostic> records;
            if (positioned) {
              const std::string sql = by == By::UpdateWhereCurrent
                                          ? "UPDATE " + table + " SET name = 'zz'" + where
                                          : "DELETE FROM " + table + where;
              rc = SQLExecDirect(change, sqlText(sql), SQL_NTS);
              records = change.diagnostics();
              SQLFreeStmt(change, SQL_CLOSE);
            } else {
              std::strcpy(reinterpret_cast<char*>(bound.name[k - 1]), "zz");
              bound.nameLength[k - 1] = SQL_NTS;
              rc = SQLSetPos(stmt, SQLSETPOSIROW(k),
                             by == By::SetPosUpdate ? SQL_UPDATE : SQL_DELETE, SQL_LOCK_NO_CHANGE);
              records = stmt.diagnostics();
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
            ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);

            // The keyset-driven cursor puts the server on the row; a forward-only one stands
            // there only on the last row that it sent, and past it when the rowset was cut short
            // by the end, and changes rows by positioned statements alone; a static one changes
            // none.
            const bool changes = cursor.kind == SQL_CURSOR_KEYSET_DRIVEN ||
                                 (cursor.kind == SQL_CURSOR_FORWARD_ONLY && positioned &&
                                  k == rowset && delivered == rowset);
            const SQLULEN id = first + k - 1;
            std::vector<std::string> after = before;
            if (changes && (by == By::DeleteWhereCurrent || by == By::SetPosDelete)) {
              after.erase(after.begin() + ptrdiff_t(id - 1));
            } else if (changes) {
              after[id - 1] = std::to_string(id) + " zz " + std::to_string(10 * id);
            }
            if (changes) {
              EXPECT_EQ(rc, SQL_SUCCESS) << (records.empty() ? "" : records[0].message);
            } else {
              EXPECT_EQ(rc, SQL_ERROR);
              EXPECT_FALSE(records.empty()) << "a failure has its record";
            }
            EXPECT_EQ(tableRows(), after);
          }
        }
      }
    }
  }
}

// A row is added before any fetch, and after one, through a cursor that opens to change rows, and
// the cursor meets it once it scrolls; through a read-only one the add is refused for its
// concurrency, with its record, and nothing is added. What reads back is the cursor that opened.
// An add positions on no row: a change by SQLSetPos still needs a fetched rowset, and changes its
// row alone.
TEST_F(DerbyPositioned, ARowIsAddedBeforeAnyFetchWhereTheCursorChangesRows) {
  const std::vector<std::string> before = {"1 one 10", "2 two 20", "3 three 30"};
  const struct {
    SQLULEN type, concurrency;
    const char* tail;
    SQLULEN openedType, openedConcurrency;
    bool fetchFirst;
    SQLULEN adding;  // rows of the bound arrays
  } cases[] = {
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, " FOR UPDATE", SQL_CURSOR_KEYSET_DRIVEN,
       SQL_CONCUR_VALUES, false, 1},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, " FOR UPDATE", SQL_CURSOR_KEYSET_DRIVEN,
       SQL_CONCUR_VALUES, false, rows},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, " FOR UPDATE", SQL_CURSOR_KEYSET_DRIVEN,
       SQL_CONCUR_VALUES, true, 1},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, "", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES,
       false, 1},
      // Derby can't open a query in order for changes.
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, " ORDER BY id", SQL_CURSOR_STATIC,
       SQL_CONCUR_READ_ONLY, false, 1},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, " ORDER BY id", SQL_CURSOR_STATIC,
       SQL_CONCUR_READ_ONLY, true, rows},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, "", SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY,
       false, 1},
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, "", SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, false,
       1},
      {SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, "", SQL_CURSOR_FORWARD_ONLY,
       SQL_CONCUR_READ_ONLY, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << ", concurrency " << c.concurrency << c.tail
                 << (c.fetchFirst ? ", fetched" : "") << ", adding " << c.adding);
    ASSERT_NE(run("DELETE FROM " + table + " WHERE id > 3"), SQL_ERROR) << stmt.message();
    ASSERT_NE(run("UPDATE " + table + " SET name = 'one', qty = 10 WHERE id = 1"), SQL_ERROR);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_READ_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(c.type), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(c.concurrency), 0);
    const auto cursor = [&] {
      SQLULEN type = 99, concurrency = 99;
      SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
      SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
      return std::pair{type, concurrency};
    };
    const auto asked = cursor();
    const SQLRETURN opened = run("SELECT id, name, qty FROM " + table + c.tail);
    ASSERT_TRUE(SQL_SUCCEEDED(opened)) << stmt.message();
    const std::string warning = stmt.sqlstate();
    EXPECT_EQ(cursor(), std::pair(c.openedType, c.openedConcurrency));
    // The execution says where the cursor that opened isn't the one that read back before it.
    const bool substituted = cursor() != asked;
    EXPECT_EQ(opened, substituted ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    EXPECT_EQ(warning, substituted ? "01S02" : "");
    Rowset rowset;
    rowset.bind(stmt);
    if (c.fetchFirst) {
      // Derby warns on the first row of a query that it couldn't open for changes.
      ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0))) << stmt.message();
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(c.adding), 0);
    std::vector<std::string> after = before;
    std::vector<SQLINTEGER> ids = {1, 2, 3};
    for (SQLULEN row = 0; row < c.adding; ++row) {
      const auto id = SQLINTEGER(4 + row);
      rowset.set(row, id, "new", 10 * id);
      after.push_back(std::to_string(id) + " new " + std::to_string(10 * id));
      ids.push_back(id);
    }
    const bool changes = c.openedConcurrency != SQL_CONCUR_READ_ONLY;
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), changes ? SQL_SUCCESS : SQL_ERROR)
        << stmt.message();
    if (!changes) {
      EXPECT_EQ(stmt.sqlstate(), "HY092");
      after = before;
    } else {
      EXPECT_EQ(std::vector(statuses, statuses + c.adding),
                std::vector<SQLUSMALLINT>(c.adding, SQL_ROW_ADDED));
      rowset.set(0, 9, "again", 90);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
      EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
      after.push_back("9 again 90");
      ids.push_back(9);
      rowset.set(0, 1, "uno", 11);
      const SQLRETURN changed = SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
      if (c.fetchFirst) {
        EXPECT_EQ(changed, SQL_SUCCESS) << stmt.message();
        after[0] = "1 uno 11";
      } else {
        EXPECT_EQ(changed, SQL_ERROR);
        EXPECT_EQ(stmt.sqlstate(), "24000");
      }
      std::vector<SQLINTEGER> met;
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
      for (SQLSMALLINT to = SQL_FETCH_FIRST; SQL_SUCCEEDED(SQLFetchScroll(stmt, to, 0));
           to = SQL_FETCH_NEXT) {
        met.insert(met.end(), rowset.id, rowset.id + processed);
      }
      EXPECT_EQ(met, ids);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(tableRows(), after);
  }
}

// The bookmarks that an add gives name the added rows for every fetch by bookmark, before the
// cursor has fetched a row too; a bookmark beyond them names none.
TEST_F(DerbyPositioned, TheBookmarksOfAddedRowsNameThemBeforeAnyFetch) {
  Rowset rowset;
  openWithBookmarks(rowset);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  rowset.set(0, 4, "four", 40);
  rowset.set(1, 5, "five", 50);
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  ASSERT_THAT(std::vector(bookmarks, bookmarks + 2), ElementsAre(4, 5));

  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  SQLBIGINT mark = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0);
  const struct {
    SQLBIGINT mark;
    SQLLEN offset;
    SQLRETURN rc;
    SQLINTEGER id;
  } cases[] = {
      {5, 0, SQL_SUCCESS, 5},
      {5, -1, SQL_SUCCESS, 4},
      {4, -2, SQL_SUCCESS, 2},
      {6, 0, SQL_ERROR, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bookmark " << c.mark << c.offset);
    rowset.id[0] = 0;
    mark = c.mark;
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, c.offset), c.rc) << stmt.message();
    if (c.rc == SQL_ERROR) {
      EXPECT_EQ(stmt.sqlstate(), "HY111");
    }
    EXPECT_EQ(rowset.id[0], c.id);
  }
  bookmarks[0] = 4;
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rowset.id[0], 4);
}

// The bookmark that an add gives names the added row, in the length that a fetch gives a bookmark,
// whether the cursor had fetched none of the rows, the first rowset or the last before the add.
// The row lies on the client alone, where the server's cursor can't stand: an update or a delete
// by its bookmark fails that row with its record, beside a row of the server's that the same call
// changes, and the table keeps the row as it was added; never another row in its place.
TEST_F(DerbyPositioned, TheBookmarksOfAddedRowsNameThemAndChangeNoOtherRow) {
  for (const SQLSMALLINT fetchedBefore : {0, SQL_FETCH_FIRST, SQL_FETCH_LAST}) {
    SCOPED_TRACE(testing::Message() << "fetched before the add: " << fetchedBefore);
    ASSERT_NE(run("DELETE FROM " + table), SQL_ERROR) << stmt.message();
    ASSERT_EQ(
        run("INSERT INTO " + table + " VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)"),
        SQL_SUCCESS)
        << stmt.message();
    SQLFreeStmt(stmt, SQL_UNBIND);
    Rowset rowset;
    openWithBookmarks(rowset);
    if (fetchedBefore != 0) {
      ASSERT_EQ(SQLFetchScroll(stmt, fetchedBefore, 0), SQL_SUCCESS) << stmt.message();
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
    rowset.set(0, 4, "four", 40);
    rowset.set(1, 5, "five", 50);
    std::fill(std::begin(bookmarks), std::end(bookmarks), 0);
    std::fill(std::begin(bookmarkLengths), std::end(bookmarkLengths), 0);
    ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
    ASSERT_THAT(std::vector(bookmarks, bookmarks + 2), ElementsAre(4, 5));
    const SQLLEN addedLength = bookmarkLengths[0];
    EXPECT_EQ(bookmarkLengths[1], addedLength);

    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
    SQLBIGINT mark = bookmarks[1];
    SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0);
    rowset.id[0] = 0;
    bookmarkLengths[0] = 0;
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(rowset.id[0], 5);
    EXPECT_EQ(bookmarkLengths[0], addedLength) << "the length of a fetched bookmark";

    const struct {
      SQLSMALLINT operation;
      SQLBIGINT serverRow;  // beside the added row
      SQLUSMALLINT changed;
    } changes[] = {{SQL_UPDATE_BY_BOOKMARK, 1, SQL_ROW_UPDATED},
                   {SQL_DELETE_BY_BOOKMARK, 2, SQL_ROW_DELETED}};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
    for (const auto& change : changes) {
      SCOPED_TRACE(testing::Message() << "operation " << change.operation);
      rowset.set(0, SQLINTEGER(change.serverRow), "changed", 99);
      rowset.set(1, 5, "changed", 99);
      bookmarks[0] = change.serverRow;
      bookmarks[1] = mark;
      EXPECT_EQ(SQLBulkOperations(stmt, change.operation), SQL_SUCCESS_WITH_INFO) << stmt.message();
      EXPECT_THAT(statuses, testing::ElementsAre(change.changed, SQL_ROW_ERROR, testing::_));
      const std::vector<Diagnostic> records = stmt.diagnostics();
      ASSERT_EQ(records.size(), 1U);
      EXPECT_EQ(records[0].sqlstate, "24504") << records[0].message;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_THAT(tableRows(), ElementsAre("1 changed 99", "3 three 30", "4 four 40", "5 five 50"));
  }
}

// A row whose values the cursor can't keep on the client (a text too long for a character value of
// the protocol goes as a LOB value) is added, but has no bookmark: the bookmark column reads null
// and names no row, never the bookmark of the row fetched before the add, so that a change by it
// fails, and the row fetched before stays as it was.
TEST_F(DerbyPositioned, AnAddedRowThatTheCursorCantKeepHasNoBookmark) {
  ASSERT_EQ(run("DROP TABLE " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(run("CREATE TABLE " + table +
                " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(32000), qty INTEGER)"),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 'one', 10), (2, 'two', 20)"), SQL_SUCCESS)
      << stmt.message();
  SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
  openScrollable("SELECT id, name, qty");
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  SQLINTEGER id = 0, qty = 0;
  std::string name(64001, '\0');
  SQLLEN idLength = 0, nameLength = 0, qtyLength = 0;
  SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, bookmarks, sizeof bookmarks[0], bookmarkLengths);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, name.data(), SQLLEN(name.size()), &nameLength);
  SQLBindCol(stmt, 3, SQL_C_SLONG, &qty, 0, &qtyLength);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(bookmarks[0], 2);

  std::string longName;
  for (int i = 0; i < 32000; ++i) longName += "\xC3\xA9";
  std::memcpy(name.data(), longName.c_str(), longName.size() + 1);
  id = 3;
  nameLength = SQL_NTS;
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(bookmarkLengths[0], SQL_NULL_DATA);
  EXPECT_EQ(bookmarks[0], 0);

  idLength = SQL_COLUMN_IGNORE;
  std::strcpy(name.data(), "changed");
  qty = 99;
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY111");
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  Stmt reader(other);
  ASSERT_EQ(
      SQLExecDirect(reader, sqlText("SELECT id, LENGTH(name), qty FROM " + table + " ORDER BY id"),
                    SQL_NTS),
      SQL_SUCCESS)
      << reader.message();
  std::vector<std::string> all;
  SQLINTEGER values[3] = {};
  for (SQLUSMALLINT column = 1; column <= 3; ++column)
    SQLBindCol(reader, column, SQL_C_SLONG, &values[column - 1], 0, nullptr);
  while (SQL_SUCCEEDED(SQLFetch(reader))) {
    all.push_back(std::to_string(values[0]) + " " + std::to_string(values[1]) + " " +
                  std::to_string(values[2]));
  }
  EXPECT_THAT(all, ElementsAre("1 3 10", "2 3 20", "3 32000 20"));
}

// A row that another connection changed or deleted after the fetch stays as that connection left
// it: the change through the cursor says so with 01001 and the row's error status, for every
// concurrency that lets rows be changed. A row left alone is changed, and counted.
TEST_F(DerbyPositioned, AChangeOverAnotherConnectionsChangeIsRefusedAsAConflict) {
  Stmt others(other);
  const auto otherRuns = [&](const std::string& sql) {
    SQLFreeStmt(others, SQL_CLOSE);
    EXPECT_EQ(SQLExecDirect(others, sqlText(sql), SQL_NTS), SQL_SUCCESS) << others.message();
  };
  const std::string leftAlone;
  const struct {
    std::string meanwhile;  // run on the other connection after the fetch
    SQLUSMALLINT operation;
    std::vector<std::string> table;
  } cases[] = {
      {leftAlone, SQL_UPDATE, {"1 one 10", "2 two 555", "3 three 30"}},
      {leftAlone, SQL_DELETE, {"1 one 10", "3 three 30"}},
      {"UPDATE " + table + " SET qty = 777 WHERE id = 2",
       SQL_UPDATE,
       {"1 one 10", "2 two 777", "3 three 30"}},
      {"UPDATE " + table + " SET qty = 777 WHERE id = 2",
       SQL_DELETE,
       {"1 one 10", "2 two 777", "3 three 30"}},
      {"UPDATE " + table + " SET name = NULL WHERE id = 2",
       SQL_UPDATE,
       {"1 one 10", "2 - 20", "3 three 30"}},
      {"DELETE FROM " + table + " WHERE id = 2", SQL_UPDATE, {"1 one 10", "3 three 30"}},
      {"DELETE FROM " + table + " WHERE id = 2", SQL_DELETE, {"1 one 10", "3 three 30"}},
  };
  for (const SQLULEN asked : {SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "concurrency " << asked << ", operation " << c.operation
                                      << ", meanwhile: " << c.meanwhile);
      ASSERT_EQ(run("DELETE FROM " + table), SQL_SUCCESS) << stmt.message();
      ASSERT_EQ(
          run("INSERT INTO " + table + " VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)"),
          SQL_SUCCESS)
          << stmt.message();
      SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(asked), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
      ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT id, name, qty FROM " + table + " FOR UPDATE")))
          << stmt.message();
      SQLULEN concurrency = 0;
      SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
      if (concurrency == SQL_CONCUR_READ_ONLY) continue;
      Rowset rowset;
      rowset.bind(stmt);
      ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
      if (!c.meanwhile.empty()) otherRuns(c.meanwhile);

      rowset.qty[1] = 555;
      constexpr SQLULEN untouched = 99;
      processed = untouched;
      const SQLRETURN rc = SQLSetPos(stmt, 2, c.operation, SQL_LOCK_NO_CHANGE);
      const std::vector<Diagnostic> records = stmt.diagnostics();
      SQLLEN count = -1;
      EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
      EXPECT_EQ(processed, untouched) << "a change fetches nothing";
      if (c.meanwhile.empty()) {
        EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
        EXPECT_EQ(statuses[1], c.operation == SQL_UPDATE ? SQL_ROW_UPDATED : SQL_ROW_DELETED);
        EXPECT_EQ(count, 1);
      } else {
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].sqlstate, "01001") << records[0].message;
        EXPECT_EQ(statuses[1], SQL_ROW_ERROR);
        EXPECT_EQ(count, 0);
      }
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLFreeStmt(stmt, SQL_UNBIND);
      EXPECT_EQ(tableRows(), c.table);
    }
  }
}

// The rows of bookmarks are compared as those of the rowset are: a row that another connection
// changed since it was fetched stays as it is, with its record and status, while the others are
// changed and counted.
TEST_F(DerbyPositioned, BookmarkedRowsThatAnotherConnectionChangedAreLeftAsItLeftThem) {
  Rowset rowset;
  openWithBookmarks(rowset);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  Stmt others(other);
  ASSERT_EQ(
      SQLExecDirect(others, sqlText("UPDATE " + table + " SET qty = 777 WHERE id = 1"), SQL_NTS),
      SQL_SUCCESS)
      << others.message();

  const struct {
    SQLSMALLINT operation;
    std::vector<SQLBIGINT> bookmarks;
    SQLRETURN rc;
    std::vector<SQLUSMALLINT> statuses;
    SQLLEN count;
  } cases[] = {
      {SQL_UPDATE_BY_BOOKMARK, {1, 2}, SQL_SUCCESS_WITH_INFO, {SQL_ROW_ERROR, SQL_ROW_UPDATED}, 1},
      {SQL_DELETE_BY_BOOKMARK, {1}, SQL_SUCCESS_WITH_INFO, {SQL_ROW_ERROR}, 0},
      {SQL_UPDATE_BY_BOOKMARK, {3, 2}, SQL_SUCCESS, {SQL_ROW_UPDATED, SQL_ROW_UPDATED}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "operation " << c.operation << " from bookmark " << c.bookmarks.front());
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(c.bookmarks.size()), 0);
    for (size_t row = 0; row < c.bookmarks.size(); ++row) {
      bookmarks[row] = c.bookmarks[row];
      bookmarkLengths[row] = sizeof bookmarks[row];
      rowset.set(row, SQLINTEGER(c.bookmarks[row]), "same", 100 * SQLINTEGER(c.bookmarks[row]));
    }
    EXPECT_EQ(SQLBulkOperations(stmt, c.operation), c.rc) << stmt.message();
    const std::vector<Diagnostic> records = stmt.diagnostics();
    EXPECT_EQ(std::vector(statuses, statuses + c.bookmarks.size()), c.statuses);
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      ASSERT_EQ(records.size(), 1U);
      EXPECT_EQ(records[0].sqlstate, "01001");
      SQLLEN row = 0;
      SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      EXPECT_EQ(row, 1);
    }
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, c.count);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1 one 777", "2 same 200", "3 same 300"));
}

// A row is deleted through a cursor with nothing bound, as a table's view deletes it; an update
// with nothing bound changes nothing and says so. Refresh and position need no bound column either.
TEST_F(DerbyPositioned, ARowIsDeletedWithNoColumnBound) {
  openScrollable("SELECT id, name, qty");
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "21S02");
  EXPECT_EQ(SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[1], SQL_ROW_DELETED);
  SQLLEN count = -1;
  EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_THAT(tableRows(), ElementsAre("1 one 10", "3 three 30"));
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
