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
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The caller's record of its package, as SQLJPrepare reads it.
std::vector<unsigned char> packageIdentity(const std::string& collection,
                                           const std::string& package, const std::string& token) {
  std::vector<unsigned char> identity(300, 0);
  const auto put = [&](size_t at, const std::string& name) {
    const auto length = static_cast<uint16_t>(name.size());
    std::memcpy(&identity[at], &length, sizeof length);
    std::memcpy(&identity[at + 2], name.data(), name.size());
  };
  std::memcpy(&identity[8], token.data(), 8);
  put(32, collection);
  put(162, package);
  return identity;
}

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

}  // namespace
}  // namespace zn8::test
