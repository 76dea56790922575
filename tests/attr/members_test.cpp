// The members of a clustered server as the connection attributes see them: the named alternate
// servers of the configuration file, the one the connection is on, and the one it moves to first.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

std::string stateOf(const Dbc& dbc) {
  const auto all = dbc.diagnostics();
  return all.empty() ? "" : all.front().sqlstate + " " + all.front().message;
}

std::string readText(const Dbc& dbc, SQLINTEGER attribute) {
  char text[300] = {};
  SQLINTEGER length = 0;
  const SQLRETURN rc = SQLGetConnectAttr(dbc, attribute, text, sizeof text, &length);
  return SQL_SUCCEEDED(rc) ? std::string(text) : "error " + stateOf(dbc);
}

SQLRETURN setPrimary(const Dbc& dbc, const std::string& name) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, sqlText(name), SQL_NTS);
}

class Members : public testing::Test {
 protected:
  // The first member is written as a host name, which the connection reached as an address.
  Members() {
    std::ofstream(file) << "<configuration><database name=\"SAMPLE\" host=\"127.0.0.1\" port=\""
                        << server.port() << "\"><acr>"
                        << "<alternateServer name=\"first\" host=\"localhost\" port=\""
                        << server.port() << "\"/>"
                        << "<alternateServer name=\"second\" host=\"127.0.0.1\" port=\""
                        << alternate.port() << "\"/></acr></database></configuration>";
    setenv("ZN8_CLI_CFG_PATH", file.c_str(), 1);
  }
  ~Members() override {
    unsetenv("ZN8_CLI_CFG_PATH");
    std::filesystem::remove(file);
  }

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8members" + std::to_string(getpid()) + ".cfg");
  ScriptedServer server;
  ScriptedServer alternate;
  Env env;
  Dbc dbc{env};
};

TEST_F(Members, TheLatestMemberFollowsTheConnectionAndThePrimaryIsTriedFirst) {
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << stateOf(dbc);
  EXPECT_EQ(readText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY), "first");
  const std::string onFirst = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER), onFirst);
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER_NAME), "first");

  struct Case {
    const char* name;
    SQLRETURN rc;
    const char* says;
  };
  for (const Case& c : {Case{"first", SQL_SUCCESS_WITH_INFO, "already the primary"},
                        Case{"nosuch", SQL_ERROR, "not in the connection's list"},
                        Case{"FIRST", SQL_ERROR, "not in the connection's list"},
                        Case{"second", SQL_SUCCESS_WITH_INFO, "not moved to it yet"}}) {
    EXPECT_EQ(setPrimary(dbc, c.name), c.rc) << c.name;
    EXPECT_THAT(stateOf(dbc), testing::HasSubstr(c.says)) << c.name;
  }

  EXPECT_EQ(readText(dbc, SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY), "second");
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  Stmt stmt(dbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER),
            "127.0.0.1:" + std::to_string(alternate.port()));
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER_NAME), "second");
  EXPECT_EQ(setPrimary(dbc, "second"), SQL_SUCCESS_WITH_INFO);
}

TEST_F(Members, WithoutAListOfMembersOnlyTheAddressIsKnown) {
  unsetenv("ZN8_CLI_CFG_PATH");
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << stateOf(dbc);
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER),
            "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_THAT(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER_NAME), testing::HasSubstr("no client"));
  EXPECT_EQ(setPrimary(dbc, "first"), SQL_ERROR);
  EXPECT_THAT(stateOf(dbc), testing::HasSubstr("not enabled"));
}

}  // namespace
}  // namespace zn8::test
