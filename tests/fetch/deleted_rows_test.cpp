// Rows deleted and added through a keyset-driven cursor on the real server, as the calls after the
// change see them: a deleted row is a status of its own, never a record, and its values are gone;
// an added row is told once.
#include <gmock/gmock.h>

#include <functional>

#include "support/five_rows.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class DerbyDeletedRows : public DerbyFiveRows {
 protected:
  static constexpr SQLULEN rows = 3;

  DerbyDeletedRows() : DerbyFiveRows("DELETED") {}

  // A keyset-driven cursor over the table with a rowset of three rows, the ids bound, the first
  // rowset fetched by `first`.
  void open(const std::function<SQLRETURN()>& first) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    ASSERT_EQ(run("SELECT id, name FROM " + table), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths), SQL_SUCCESS);
    ASSERT_EQ(first(), SQL_SUCCESS) << stmt.message();
  }

  // The table's ids in their order, read on another connection after the commit.
  std::vector<SQLINTEGER> tableIds() {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    DerbyConnection other(env);
    Stmt reader(other);
    EXPECT_EQ(SQLExecDirect(reader, sqlText("SELECT id FROM " + table + " ORDER BY id"), SQL_NTS),
              SQL_SUCCESS);
    std::vector<SQLINTEGER> all;
    SQLINTEGER id = 0;
    SQLBindCol(reader, 1, SQL_C_SLONG, &id, 0, nullptr);
    while (SQL_SUCCEEDED(SQLFetch(reader))) all.push_back(id);
    return all;
  }

  SQLINTEGER ids[rows] = {};
  SQLLEN idLengths[rows] = {};
  SQLUSMALLINT statuses[rows] = {};
};

// Each way of reading the rowset again after a delete through the cursor, each on the rows that the
// cases before it left: the deleted row's status says so, and the server's mark of the gap is no
// condition of the call.
TEST_F(DerbyDeletedRows, ARowsetReadAgainShowsTheDeletedRowByItsStatusAlone) {
  struct Case {
    const char* how;
    bool extended;  // the cursor is read by SQLExtendedFetch throughout
    std::function<SQLRETURN(SQLHSTMT, SQLUSMALLINT*)> readAgain;
  };
  const Case cases[] = {
      {"SQLFetchScroll", false,
       [](SQLHSTMT s, SQLUSMALLINT*) { return SQLFetchScroll(s, SQL_FETCH_FIRST, 0); }},
      {"SQL_REFRESH of the rowset", false,
       [](SQLHSTMT s, SQLUSMALLINT*) { return SQLSetPos(s, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE); }},
      {"SQLExtendedFetch", true,
       [](SQLHSTMT s, SQLUSMALLINT* status) {
         SQLULEN fetched = 0;
         return SQLExtendedFetch(s, SQL_FETCH_FIRST, 0, &fetched, status);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SQLUSMALLINT extendedStatuses[rows] = {};
    SQLUSMALLINT* const seen = c.extended ? extendedStatuses : statuses;
    open([&] {
      if (!c.extended) return SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0);
      SQLULEN fetched = 0;
      return SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &fetched, extendedStatuses);
    });
    const SQLINTEGER kept[] = {ids[0], ids[2]};
    ASSERT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(c.readAgain(stmt, extendedStatuses), SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(stmt.sqlstate(), "") << stmt.message();
      EXPECT_THAT(std::vector(seen, seen + rows),
                  ElementsAreArray({SQL_ROW_SUCCESS, SQL_ROW_DELETED, SQL_ROW_SUCCESS}))
          << again;
      EXPECT_EQ(ids[0], kept[0]);
      EXPECT_EQ(ids[2], kept[1]);
    }
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableIds(), ElementsAre(1, 5));
}

// A row deleted through the cursor has no values to read, whether the rowset was read again since.
TEST_F(DerbyDeletedRows, TheValuesOfADeletedRowCannotBeRead) {
  open([&] { return SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0); });
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  for (const bool readAgain : {false, true}) {
    SCOPED_TRACE(readAgain ? "after the rowset is read again" : "after the delete");
    if (readAgain) {
      ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0))) << stmt.message();
    }
    SQLCHAR name[21] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length), SQL_ERROR) << name;
    EXPECT_EQ(stmt.sqlstate(), "HY109");
    // The rows beside it are read as ever.
    ASSERT_EQ(SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS)
        << stmt.message();
    EXPECT_STREQ(reinterpret_cast<char*>(name), "three");
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableIds(), ElementsAre(1, 3, 4, 5));
}

// Rows added through the cursor are SQL_ROW_ADDED where they were added; a later fetch of them
// finds rows like any other.
TEST_F(DerbyDeletedRows, AddedRowsAreOrdinaryRowsWhenFetchedAgain) {
  open([&] { return SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0); });
  for (SQLINTEGER i = 0; i < SQLINTEGER(rows); ++i) {
    ids[i] = 6 + i;
    idLengths[i] = sizeof(SQLINTEGER);
  }
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAreArray({SQL_ROW_ADDED, SQL_ROW_ADDED, SQL_ROW_ADDED}));
  for (int again = 0; again < 2; ++again) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0))) << stmt.message();
    EXPECT_THAT(ids, ElementsAre(6, 7, 8)) << again;
    EXPECT_THAT(statuses, ElementsAreArray({SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS}))
        << again;
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableIds(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
}

}  // namespace
}  // namespace zn8::test
