// What the prepare makes of the application's text before the server sees it.
#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test scripts the server's answers first and then calls connect() with its own keywords, so
// the connection isn't made in a SetUp. Members are destroyed in reverse order: the statement goes
// before its connection, and the server goes last.
class Prepare : public ::testing::Test {
 protected:
  void connect(const std::string& keywords = "") {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  // Null until connect() succeeds, since a statement needs a connected handle.
  std::unique_ptr<Stmt> stmt;
};

TEST_F(Prepare, TheOverrideFileReplacesATextAndGivesItsAttributes) {
  // The process id keeps test processes that run side by side from sharing one file.
  const std::string path = testing::TempDir() + "overrides" + std::to_string(::getpid()) + ".ini";
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before connect() names it.
  std::ofstream(path) << "[Common]\nStmts=2\n"
                         "[1]\nStmtIn=SELECT a FROM old\nStmtOut=SELECT a FROM new\n"
                         "StmtAttr=SQL_ATTR_MAX_ROWS=3;\n"
                         "[2]\nStmtIn=SELECT b FROM kept\nStmtAttr=SQL_ATTR_MAX_ROWS=4;\n";
  // Matches the replaced text and the kept one alike, so one answer serves both statements.
  server.on("FROM", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{1}}}});
  connect("DEFERREDPREPARE=0;SQLOVERRIDEFILENAME=" + path + ";");

  ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT a FROM old"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  SQLULEN maxRows = 0;
  ASSERT_EQ(SQLGetStmtAttr(*stmt, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(maxRows, 3u);
  // The limit travels in the text that replaced the application's.
  EXPECT_THAT(server.statements(), Contains("SELECT a FROM new FETCH FIRST 3 ROWS ONLY"));
  EXPECT_THAT(server.statements(), Not(Contains(HasSubstr("old"))));

  // An entry without a text to run in its place changes nothing.
  Stmt other(dbc);
  ASSERT_EQ(SQLPrepare(other, sqlText("SELECT b FROM kept"), SQL_NTS), SQL_SUCCESS)
      << other.message();
  ASSERT_EQ(SQLGetStmtAttr(other, SQL_ATTR_MAX_ROWS, &maxRows, 0, nullptr), SQL_SUCCESS);
  // maxRows still held 3 from the first statement, so 0 is really read here: entry 2's limit of 4
  // was not applied, as it has no StmtOut.
  EXPECT_EQ(maxRows, 0u);
  EXPECT_THAT(server.statements(), Contains("SELECT b FROM kept"));
  ::unlink(path.c_str());
}

TEST_F(Prepare, AnXQueryIsSentWithItsKeywordAndRunsAsAQuery) {
  server.on("(1, 2)", {.query = {.columns = {{"X", WireType::Integer}}, .rows = {{1}, {2}}}});
  connect("DEFERREDPREPARE=0;");
  struct Case {
    const char* text;
    bool attribute;
    const char* sent;
  };
  // A text with its own keyword goes out unchanged, blanks, tab and lower case included; one
  // marked only by the attribute gets "XQUERY " put in front.
  for (const Case& c : {Case{"  xquery\t(1, 2)", false, "  xquery\t(1, 2)"},
                        Case{"(1, 2)", true, "XQUERY (1, 2)"}}) {
    // A new statement each round, so neither the attribute nor the open cursor carries over.
    Stmt query(dbc);
    if (c.attribute) {
      ASSERT_EQ(SQLSetStmtAttr(query, SQL_ATTR_XQUERY_STATEMENT,
                               reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
                SQL_SUCCESS)
          << query.message();
    }
    server.forgetRequests();
    ASSERT_EQ(SQLExecDirect(query, sqlText(c.text), SQL_NTS), SQL_SUCCESS) << query.message();
    EXPECT_THAT(server.statements(), Contains(c.sent));
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(query, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(SQLFetch(query), SQL_SUCCESS) << c.text;
  }
}

}  // namespace
}  // namespace zn8::test
