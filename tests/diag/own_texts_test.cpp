// The driver's own conditions carry their own texts, and only what the server sent carries its
// name.
#include <gmock/gmock.h>

#include <unistd.h>
#include <atomic>
#include <functional>

#include "support/derby.h"
#include "support/odbc.h"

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
    static std::atomic<int> tables = 0;
    table = "OWN" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
    Stmt create(dbc);
    ASSERT_EQ(SQLExecDirect(create, sqlText("CREATE TABLE " + table + " (id INTEGER)"), SQL_NTS),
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
      {"empty statement", [](OwnTexts&, Stmt& s) { return SQLExecDirect(s, sqlText(""), SQL_NTS); },
       SQL_ERROR, "42617"},
      {"text for an integer parameter",
       [](OwnTexts& t, Stmt& s) { return t.insertText(s, SQL_INTEGER, "abc"); }, SQL_ERROR,
       "22005"},
      {"number too large for its parameter",
       [](OwnTexts& t, Stmt& s) { return t.insertText(s, SQL_SMALLINT, "99999"); }, SQL_ERROR,
       "22003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stmt stmt(dbc);
    EXPECT_EQ(c.provoke(*this, stmt), c.result);
    const auto records = stmt.diagnostics();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().sqlstate, c.sqlstate);
    const std::string& text = records.front().message;
    EXPECT_THAT(text, Not(HasSubstr(serverLabel)));
    EXPECT_GT(text.size(), std::string("[JVQ][CLI Driver] SQLSTATE=").size() + 20) << text;
  }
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
