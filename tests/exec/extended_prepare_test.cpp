// SQLExtendedPrepare: the caller names the statement's kind, its markers and its attributes, and
// the text reaches the server as given.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class ExtendedPrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("FROM t", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{1}}}});
    server.on("(1, 2)", {.query = {.columns = {{"X", WireType::Integer}}, .rows = {{1}, {2}}}});
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "DEFERREDPREPARE=0;")))
        << dbc.message();
  }

  SQLRETURN prepare(const Stmt& stmt, const std::string& text, SQLSMALLINT type,
                    std::vector<SQLINTEGER> ids = {}, std::vector<SQLINTEGER> values = {}) {
    return SQLExtendedPrepare(stmt, sqlText(text), SQL_NTS, 0, type, SQLINTEGER(ids.size()),
                              ids.data(), values.data());
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(ExtendedPrepare, TheTextIsSentAsGivenForTheKindTheCallerNames) {
  struct Case {
    const char* text;
    SQLSMALLINT type;
    const char* sent;
    SQLSMALLINT columns;
  };
  const Case cases[] = {
      // An XQuery without its keyword gets it; one that has it, in any case, is left alone.
      {"(1, 2)", SQL_CLI_STMT_XQUERY, "XQUERY (1, 2)", 1},
      {" \txquery\t(1, 2)", SQL_CLI_STMT_XQUERY, " \txquery\t(1, 2)", 1},
      // No escape clause is rewritten and no marker counted: the caller said what it is.
      {"SELECT {fn UCASE(a)} FROM t", SQL_CLI_STMT_SELECT, "SELECT {fn UCASE(a)} FROM t", 1},
      {"WITH w AS (SELECT a FROM t) SELECT a FROM w", SQL_CLI_STMT_WITH,
       "WITH w AS (SELECT a FROM t) SELECT a FROM w", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Stmt stmt(dbc);
    server.forgetRequests();
    ASSERT_EQ(prepare(stmt, c.text, c.type), SQL_SUCCESS) << stmt.message();
    EXPECT_THAT(server.statements(), Contains(c.sent));
    SQLSMALLINT columns = -1;
    ASSERT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(columns, c.columns);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  }
}

// The row limit goes after the text, so a comment that runs to the text's end is closed first.
TEST_F(ExtendedPrepare, AttributesAreSetBeforeThePrepareAndAClauseNeverJoinsAComment) {
  Stmt stmt(dbc);
  ASSERT_EQ(prepare(stmt, "SELECT a FROM t -- all of them", SQL_CLI_STMT_SELECT,
                    {SQL_ATTR_MAX_ROWS}, {3}),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(server.statements(),
              Contains("SELECT a FROM t -- all of them\n FETCH FIRST 3 ROWS ONLY"));
  SQLULEN maxRows = 0;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(maxRows, 3u);
}

// A warning of one attribute is kept while the others are set and the statement is prepared; an
// error ends the call before anything is sent.
TEST_F(ExtendedPrepare, AnAttributeWarningStillPreparesAndAnErrorPreparesNothing) {
  Stmt warned(dbc);
  server.forgetRequests();
  ASSERT_EQ(prepare(warned, "SELECT a FROM t", SQL_CLI_STMT_SELECT,
                    {SQL_ATTR_KEYSET_SIZE, SQL_ATTR_MAX_ROWS}, {100, 2}),
            SQL_SUCCESS_WITH_INFO)
      << warned.message();
  EXPECT_EQ(warned.sqlstate(), "01S02");
  SQLULEN maxRows = 0;
  ASSERT_EQ(SQLGetStmtAttr(warned, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(maxRows, 2u);
  EXPECT_THAT(server.statements(), Contains(HasSubstr("SELECT a FROM t")));
  EXPECT_EQ(SQLExecute(warned), SQL_SUCCESS) << warned.message();

  Stmt refused(dbc);
  server.forgetRequests();
  EXPECT_EQ(prepare(refused, "SELECT a FROM t", SQL_CLI_STMT_SELECT, {99999}, {1}), SQL_ERROR);
  EXPECT_EQ(refused.sqlstate(), "HY092");
  EXPECT_THAT(server.statements(), IsEmpty());
  EXPECT_EQ(SQLExecute(refused), SQL_ERROR);
  EXPECT_EQ(refused.sqlstate(), "HY010");
}

TEST_F(ExtendedPrepare, ArgumentsAreCheckedAndALongTextIsRefusedNotCut) {
  struct Case {
    const char* name;
    const SQLCHAR* text;
    SQLINTEGER length;
    SQLINTEGER attributeCount;
    bool arrays;
    const char* sqlstate;
  };
  const auto* select = reinterpret_cast<const SQLCHAR*>("SELECT a FROM t");
  const Case cases[] = {
      {"null text", nullptr, SQL_NTS, 0, true, "HY009"},
      {"negative length", select, -5, 0, true, "HY090"},
      {"negative attribute count", select, SQL_NTS, -1, true, "HY090"},
      {"attributes without arrays", select, SQL_NTS, 1, false, "HY009"},
  };
  SQLINTEGER id = SQL_ATTR_MAX_ROWS, value = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stmt stmt(dbc);
    EXPECT_EQ(
        SQLExtendedPrepare(stmt, const_cast<SQLCHAR*>(c.text), c.length, 0, SQL_CLI_STMT_SELECT,
                           c.attributeCount, c.arrays ? &id : nullptr, c.arrays ? &value : nullptr),
        SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), c.sqlstate);
  }

  // The added keyword counts: a text that fills the limit with it is one byte too long.
  const std::string longest(2'097'152 - 7, 'x');
  Stmt stmt(dbc);
  server.forgetRequests();
  EXPECT_EQ(prepare(stmt, longest, SQL_CLI_STMT_XQUERY), SQL_SUCCESS) << stmt.message();
  Stmt tooLong(dbc);
  EXPECT_EQ(prepare(tooLong, longest + "x", SQL_CLI_STMT_XQUERY), SQL_ERROR);
  EXPECT_EQ(tooLong.nativeError(), -101) << tooLong.message();
  std::vector<size_t> sizes;
  for (const std::string& each : server.statements()) {
    if (each.starts_with("XQUERY")) sizes.push_back(each.size());
  }
  EXPECT_THAT(sizes, testing::ElementsAre(2'097'152u));
}

TEST_F(ExtendedPrepare, TheWideFormPreparesTheSameText) {
  Stmt stmt(dbc);
  std::u16string text = u"SELECT a FROM t WHERE a = ?";
  server.forgetRequests();
  ASSERT_EQ(
      SQLExtendedPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQLINTEGER(text.size()),
                          1, SQL_CLI_STMT_SELECT, 0, nullptr, nullptr),
      SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(server.statements(), Contains("SELECT a FROM t WHERE a = ?"));
  SQLSMALLINT markers = 0;
  ASSERT_EQ(SQLNumParams(stmt, &markers), SQL_SUCCESS);
  EXPECT_EQ(markers, 1);
}

}  // namespace
}  // namespace zn8::test
