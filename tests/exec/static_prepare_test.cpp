// SQLJPrepare: statements of a package bound beforehand run in the package's own sections.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/package_identity.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StaticPrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    server.bindPackage("APPPACKAGE_OF_19_CH");
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + "DEFERREDPREPARE=0;"), SQL_SUCCESS)
        << dbc.message();
    server.forgetRequests();
  }

  SQLRETURN jprepare(const Stmt& stmt, std::u16string text, SQLSMALLINT type, void* identity,
                     SQLINTEGER section = 3) {
    return SQLJPrepare(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, type, 0, section,
                       identity);
  }

  ScriptedServer server;
  // The 8-bit statements' text beyond ASCII is UTF-8, as the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc dbc{env};
};

// A query is ready without a word to the server, and its execution opens the package's section.
TEST_F(StaticPrepare, AQueryRunsInThePackagesSectionWithoutAPrepare) {
  // A bound section has no text for the server to go by: every statement is this query.
  server.on("", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{5}}}});
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(dbc);
  ASSERT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, identity.data()), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  const auto opens = server.requests(CodePoint::OPNQRY);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].collection, "APPCOLL");
  EXPECT_EQ(opens[0].package, "APPPACKAGE_OF_19_CH");
  EXPECT_EQ(opens[0].section, 3);
  SQLINTEGER a = 0;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLGetData(stmt, 1, SQL_C_LONG, &a, 0, nullptr);
  EXPECT_EQ(a, 5);
}

// The trace shows the caller's record of its package field by field.
TEST_F(StaticPrepare, TheTraceShowsThePackageIdentity) {
  const auto file =
      std::filesystem::temp_directory_path() / ("zn8jprepare" + std::to_string(getpid()) + ".trc");
  const auto trace = [](const std::string& keywords) {
    return SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(keywords), SQL_NTS);
  };
  ASSERT_EQ(trace("TRACE=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" +
                  file.string()),
            SQL_SUCCESS);
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  const uint16_t recordLength = 300;
  std::memcpy(identity.data(), &recordLength, sizeof recordLength);
  Stmt stmt(dbc);
  EXPECT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, identity.data()), SQL_SUCCESS);
  EXPECT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, nullptr), SQL_SUCCESS);
  ASSERT_EQ(trace("TRACE=0"), SQL_SUCCESS);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  const std::regex shown(
      "pPid->length=300.*pPid->planname_len=19.*pPid->planname=\"APPPACKAGE_OF_19_CH\".*"
      "pPid->sqluser_len=7.*pPid->sqluser=\"APPCOLL\"");
  EXPECT_TRUE(std::regex_search(text.str(), shown)) << text.str();
  EXPECT_THAT(text.str(), HasSubstr("pPid=<NULL pointer>"));
}

// A CALL is prepared at the server; when its text can't be taken, the statement is not marked
// prepared. The UTF-16 text leaves the connection's 8-bit calls as they were.
TEST_F(StaticPrepare, AFailedPrepareLeavesTheStatementAsItWas) {
  Stmt stmt(dbc);
  std::u16string text = u"CALL p()";
  EXPECT_EQ(SQLJPrepare(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), -5, SQL_CLI_STMT_CALL, 0, 1,
                        nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY009");
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");

  Stmt narrow(dbc);
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(narrow, sqlText("UPDATE t SET b = 'é'"), SQL_NTS)))
      << narrow.message();
  EXPECT_THAT(server.statements(), Contains("UPDATE t SET b = 'é'"));
}

// Without a package there is no section to run in: the prepare says so, unless the statement
// keeps the package of an earlier call.
TEST_F(StaticPrepare, AStatementWithoutAPackageIsRefusedAtThePrepare) {
  server.on("", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{5}}}});
  for (const SQLSMALLINT type : {SQL_CLI_STMT_SELECT, SQL_CLI_STMT_CALL}) {
    SCOPED_TRACE(type);
    Stmt stmt(dbc);
    EXPECT_EQ(jprepare(stmt, u"SELECT a FROM t", type, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY009");
    EXPECT_THAT(stmt.message(), HasSubstr("package"));
    EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY010");
  }
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());

  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt kept(dbc);
  ASSERT_EQ(jprepare(kept, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, identity.data()), SQL_SUCCESS);
  ASSERT_EQ(jprepare(kept, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, nullptr), SQL_SUCCESS)
      << kept.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(kept))) << kept.message();
  const auto opens = server.requests(CodePoint::OPNQRY);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].package, "APPPACKAGE_OF_19_CH");
}

// A bound statement is the package's to prepare: a positioned one keeps the name of the package's
// cursor that it was bound with, and a CALL runs its section, never the procedure by its name.
TEST_F(StaticPrepare, TheDriverLeavesABoundStatementAsItsPackageHasIt) {
  struct Case {
    const char16_t* text;
    SQLSMALLINT type;
    const char* sent;  // the text that the server prepares, if any
  };
  const Case cases[] = {
      {u"UPDATE t SET a = 1 WHERE CURRENT OF C1", SQL_CLI_STMT_UPDATE_POSITIONED,
       "UPDATE t SET a = 1 WHERE CURRENT OF C1"},
      {u"DELETE FROM t WHERE CURRENT OF C1", SQL_CLI_STMT_DELETE_POSITIONED,
       "DELETE FROM t WHERE CURRENT OF C1"},
      {u"CALL p()", SQL_CLI_STMT_CALL, nullptr},
  };
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    server.forgetRequests();
    Stmt stmt(dbc);
    ASSERT_EQ(jprepare(stmt, c.text, c.type, identity.data()), SQL_SUCCESS) << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    const auto executes = server.requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), 1u);
    EXPECT_EQ(executes[0].package, "APPPACKAGE_OF_19_CH");
    EXPECT_EQ(executes[0].section, 3);
    EXPECT_EQ(executes[0].procedure, "");
    // Prepared once, with the first execution, though the connection prepares at once.
    const auto prepares = server.requests(CodePoint::PRPSQLSTT);
    ASSERT_EQ(prepares.size(), c.sent == nullptr ? 0u : 1u);
    for (const auto& prepare : prepares) {
      EXPECT_EQ(prepare.sql, c.sent);
      EXPECT_EQ(prepare.package, "APPPACKAGE_OF_19_CH");
    }
  }
}

// A bound section outlives the unit of work, though the server forgets its prepared statements
// at a commit: the statement runs again in it as it is, with no prepare of its own.
TEST_F(StaticPrepare, ABoundQueryRunsAgainAfterACommitWithoutAPrepare) {
  server.on("", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{5}}}});
  Dbc forgetful(env);
  ASSERT_EQ(driverConnect(forgetful, server.connectionString() + "KEEPDYNAMIC=0;"), SQL_SUCCESS)
      << forgetful.message();
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(forgetful);
  ASSERT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, identity.data()), SQL_SUCCESS)
      << stmt.message();
  server.forgetRequests();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, forgetful, SQL_COMMIT), SQL_SUCCESS)
        << forgetful.message();
  }
  EXPECT_THAT(server.requests(CodePoint::PRPSQLSTT), IsEmpty());
  const auto opens = server.requests(CodePoint::OPNQRY);
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[1].package, "APPPACKAGE_OF_19_CH");
  EXPECT_EQ(opens[1].section, 3);
}

// A statement prepared again from the application's text is the driver's again: it runs in a
// section of the driver's own packages, never in the bound package's.
TEST_F(StaticPrepare, APrepareOfTheApplicationsTextLeavesTheBoundPackage) {
  server.on("", {.query = {.columns = {{"A", WireType::Integer}}, .rows = {{5}}}});
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(dbc);
  ASSERT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT, identity.data()), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT a FROM u"), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
  const auto prepares = server.requests(CodePoint::PRPSQLSTT);
  ASSERT_EQ(prepares.size(), 1u);
  EXPECT_EQ(prepares[0].sql, "SELECT a FROM u");
  EXPECT_NE(prepares[0].package, "APPPACKAGE_OF_19_CH");
  EXPECT_NE(prepares[0].collection, "APPCOLL");
}

// A static SELECT INTO gives its row as a result set of one row, read as any other; once its cursor
// is closed the statement runs again and gives it anew.
TEST_F(StaticPrepare, ASelectIntoGivesItsRowAsAResultSet) {
  server.on("", {.parameters = {{"A", WireType::Integer}, {"B", WireType::Varchar, 10}},
                 .outputValues = {int64_t{7}, std::string("seven")}});
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(dbc);
  ASSERT_EQ(jprepare(stmt, u"SELECT a, b FROM t", SQL_CLI_STMT_SELECT_INTO, identity.data()),
            SQL_SUCCESS)
      << stmt.message();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(columns, 2);
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(type, SQL_INTEGER);
    SQLLEN described = 0;
    EXPECT_EQ(SQLColAttribute(stmt, 2, SQL_DESC_TYPE, nullptr, 0, nullptr, &described), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(described, SQL_VARCHAR);
    SQLINTEGER a = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_LONG, &a, 0, nullptr), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char b[16] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, b, sizeof b, &length), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(a, 7);
    EXPECT_STREQ(b, "seven");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
  }
  const auto executes = server.requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 2u);
  EXPECT_EQ(executes[1].section, 3);
}

// A bound section that finds no row gives a result set without rows, not the end of the data.
TEST_F(StaticPrepare, ASelectIntoThatFindsNoRowGivesAnEmptyResultSet) {
  server.on("", {.status = {100, "02000"}});
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(dbc);
  ASSERT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT_INTO, identity.data()),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << stmt.message();
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
}

// A warning in the reply is the execute's: the execute reports it, and the fetch of the row doesn't
// report it again.
TEST_F(StaticPrepare, TheWarningOfASelectIntoComesOnTheExecute) {
  server.on("", {.status = {466, "0100C"},
                 .parameters = {{"A", WireType::Integer}},
                 .outputValues = {int64_t{7}}});
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  Stmt stmt(dbc);
  ASSERT_EQ(jprepare(stmt, u"SELECT a FROM t", SQL_CLI_STMT_SELECT_INTO, identity.data()),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "0100C");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  SQLINTEGER a = 0;
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_LONG, &a, 0, nullptr), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(a, 7);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

// A LOB value of the row reads as any other, whether it came in the row or followed it.
TEST_F(StaticPrepare, TheLobValueOfASelectIntoRowIsRead) {
  auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
  for (const bool follows : {false, true}) {
    SCOPED_TRACE(follows ? "following the row" : "in the row");
    server.on("", {.parameters = {{"A", WireType::Clob, 100}, {"B", WireType::Integer}},
                   .outputValues = {std::string("hello"), int64_t{3}},
                   .lobOutputsFollow = follows});
    Stmt stmt(dbc);
    ASSERT_EQ(jprepare(stmt, u"SELECT a, b FROM t", SQL_CLI_STMT_SELECT_INTO, identity.data()),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char a[16] = {};
    SQLLEN length = 0;
    SQLINTEGER b = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, a, sizeof a, &length), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_LONG, &b, 0, nullptr), SQL_SUCCESS) << stmt.message();
    EXPECT_STREQ(a, "hello");
    EXPECT_EQ(b, 3);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  }
}

}  // namespace
}  // namespace zn8::test
