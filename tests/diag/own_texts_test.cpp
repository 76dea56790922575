// The driver's own conditions carry their own texts, and only what the server sent carries its
// name.
#include <gmock/gmock.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <functional>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* serverLabel = "[Apache Derby]";

class OwnTexts : public ::testing::Test {
 public:
  void connect(const std::string& keywords = "") {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << dbc.message();
    table = ownName("OWN");
    Stmt create(dbc);
    ASSERT_EQ(SQLExecDirect(create,
                            sqlText("CREATE TABLE " + table + " (id INTEGER NOT NULL PRIMARY KEY)"),
                            SQL_NTS),
              SQL_SUCCESS)
        << create.message();
    ASSERT_EQ(
        SQLExecDirect(create, sqlText("INSERT INTO " + table + " VALUES (1), (2), (3)"), SQL_NTS),
        SQL_SUCCESS)
        << create.message();
  }

  // A scrollable static cursor over the table, read-only.
  void openScrollable(Stmt& query) {
    ASSERT_EQ(SQLSetStmtAttr(query, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS)
        << query.message();
    ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT id FROM " + table), SQL_NTS), SQL_SUCCESS)
        << query.message();
  }

  // Updates the first row of a keyset-driven cursor over the table and an expression, its columns
  // bound to `values` with `lengths`, after `change` has set them.
  SQLRETURN updateFirstRow(Stmt& query, const std::function<void()>& change) {
    SQLSetStmtAttr(query, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(query, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    const std::string sql = "SELECT id, id + 1 FROM " + table + " FOR UPDATE";
    if (SQLExecDirect(query, sqlText(sql), SQL_NTS) != SQL_SUCCESS) return SQLRETURN{-99};
    for (SQLUSMALLINT column = 1; column <= 2; ++column)
      SQLBindCol(query, column, SQL_C_SLONG, &values[column - 1], 0, &lengths[column - 1]);
    if (SQLFetchScroll(query, SQL_FETCH_FIRST, 0) != SQL_SUCCESS) return SQLRETURN{-99};
    change();
    return SQLSetPos(query, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  }

  // Inserts `value`, given as text, into a parameter of `type`.
  SQLRETURN insertText(Stmt& insert, SQLSMALLINT type, const char* value) {
    static SQLLEN length = SQL_NTS;
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_CHAR, type, 10, 0, const_cast<char*>(value),
                     0, &length);
    return SQLExecDirect(insert, sqlText("INSERT INTO " + table + " VALUES (?)"), SQL_NTS);
  }

  Env env;
  Dbc dbc{env};
  std::string table;
  SQLINTEGER values[2] = {};
  SQLLEN lengths[2] = {};
};

struct Case {
  const char* name;
  std::function<SQLRETURN(OwnTexts&, Stmt&)> provoke;
  SQLRETURN result;
  const char* sqlstate;
};

TEST_F(OwnTexts, EachOfTheDriversConditionsHasItsOwnTextAndNoServerLabel) {
  connect();
  const Case cases[] = {
      {"update through a read-only cursor",
       [](OwnTexts& t, Stmt& s) {
         t.openScrollable(s);
         if (SQLFetchScroll(s, SQL_FETCH_FIRST, 0) != SQL_SUCCESS) return SQLRETURN{-99};
         return SQLSetPos(s, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
       },
       SQL_ERROR, "42828"},
      {"rowset before the first row",
       [](OwnTexts& t, Stmt& s) {
         SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
         t.openScrollable(s);
         if (SQLFetchScroll(s, SQL_FETCH_ABSOLUTE, 2) != SQL_SUCCESS) return SQLRETURN{-99};
         return SQLFetchScroll(s, SQL_FETCH_PRIOR, 0);
       },
       SQL_SUCCESS_WITH_INFO, "01S06"},
      {"change of a column with no base column",
       [](OwnTexts& t, Stmt& s) { return t.updateFirstRow(s, [&t] { t.values[1] = 7; }); },
       SQL_ERROR, "42808"},
      {"a length that names no value",
       [](OwnTexts& t, Stmt& s) { return t.updateFirstRow(s, [&t] { t.lengths[0] = -77; }); },
       SQL_ERROR, "HY090"},
      {"a bookmark of no row",
       [](OwnTexts& t, Stmt& s) {
         static SQLBIGINT bookmarks[3];
         static SQLINTEGER ids[3];
         static SQLLEN lengths[3], idLengths[3];
         SQLSetStmtAttr(s, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
         SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
         SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
         const std::string sql = "SELECT id FROM " + t.table + " FOR UPDATE";
         if (!SQL_SUCCEEDED(SQLExecDirect(s, sqlText(sql), SQL_NTS))) return SQLRETURN{-99};
         SQLBindCol(s, 0, SQL_C_VARBOOKMARK, bookmarks, sizeof bookmarks[0], lengths);
         SQLBindCol(s, 1, SQL_C_SLONG, ids, 0, idLengths);
         if (SQLFetchScroll(s, SQL_FETCH_FIRST, 0) != SQL_SUCCESS) return SQLRETURN{-99};
         bookmarks[1] = 31;
         return SQLBulkOperations(s, SQL_FETCH_BY_BOOKMARK);
       },
       SQL_SUCCESS_WITH_INFO, "01S01"},
      {"a concurrency that the cursor type can't have",
       [](OwnTexts&, Stmt& s) {
         SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
         return SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
       },
       SQL_SUCCESS_WITH_INFO, "01S02"},
      {"a cursor type that the query can't have",
       [](OwnTexts& t, Stmt& s) {
         SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
         const std::string sql = "SELECT id FROM " + t.table + " FOR UPDATE";
         return SQLExecDirect(s, sqlText(sql), SQL_NTS);
       },
       SQL_SUCCESS_WITH_INFO, "01S02"},
      {"empty statement", [](OwnTexts&, Stmt& s) { return SQLExecDirect(s, sqlText(""), SQL_NTS); },
       SQL_ERROR, "42617"},
      {"text for an integer parameter",
       [](OwnTexts& t, Stmt& s) { return t.insertText(s, SQL_INTEGER, "abc"); }, SQL_ERROR,
       "22018"},
      {"number too large for its parameter",
       [](OwnTexts& t, Stmt& s) { return t.insertText(s, SQL_SMALLINT, "99999"); }, SQL_ERROR,
       "22003"},
  };
  const auto expectOwnText = [](Stmt& stmt, const char* sqlstate) {
    const auto records = stmt.diagnostics();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().sqlstate, sqlstate);
    const std::string& text = records.front().message;
    EXPECT_THAT(text, Not(HasSubstr(serverLabel)));
    EXPECT_GT(text.size(), std::string("[JVQ][CLI Driver] SQLSTATE=").size() + 20) << text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stmt stmt(dbc);
    EXPECT_EQ(c.provoke(*this, stmt), c.result);
    expectOwnText(stmt, c.sqlstate);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  }

  SCOPED_TRACE("statement text that the application's code page can't convert");
  ::setenv("ZN8CODEPAGE", "943", 1);
  Env pageEnv;
  Dbc pageDbc(pageEnv);
  SQLSetEnvAttr(pageEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  const SQLRETURN connected = driverConnect(pageDbc, Derby::shared().connectionString());
  ::unsetenv("ZN8CODEPAGE");
  ASSERT_EQ(connected, SQL_SUCCESS) << pageDbc.message();
  Stmt stmt(pageDbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 'a\x82'"), SQL_NTS), SQL_ERROR);
  expectOwnText(stmt, "22021");
}

// The server's own words for what it sent, unless the application asked for the driver's.
TEST_F(OwnTexts, UseServerMsgSpChoosesWhoseWordsAServerErrorHas) {
  struct Choice {
    const char* keywords;
    bool serverWords;
  };
  for (const Choice& c :
       {Choice{"", true}, Choice{"UseServerMsgSP=1;", true}, Choice{"UseServerMsgSP=0;", false}}) {
    SCOPED_TRACE(c.keywords);
    Env other;
    Dbc connection(other);
    ASSERT_EQ(driverConnect(connection, Derby::shared().connectionString() + c.keywords),
              SQL_SUCCESS)
        << connection.message();
    Stmt stmt(connection);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM nowhere_at_all"), SQL_NTS), SQL_ERROR);
    const std::string text = stmt.message();
    EXPECT_EQ(stmt.sqlstate(), "42X05");
    EXPECT_THAT(text, HasSubstr(serverLabel));
    EXPECT_THAT(text, HasSubstr("NOWHERE_AT_ALL"));
    EXPECT_EQ(text.find("Table/View") != std::string::npos, c.serverWords) << text;
  }
}

}  // namespace
}  // namespace zn8::test
