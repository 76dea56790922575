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
    writeConfig(member("second", alternate));
    setenv("ZN8_CLI_CFG_PATH", file.c_str(), 1);
  }
  // The database has the member "first" and those given, and the parameters given.
  void writeConfig(const std::string& members, const std::string& parameters = "") const {
    std::ofstream(file) << "<configuration><database name=\"SAMPLE\" host=\"127.0.0.1\" port=\""
                        << server.port() << "\">" << parameters << "<acr>"
                        << "<alternateServer name=\"first\" host=\"localhost\" port=\""
                        << server.port() << "\"/>" << members
                        << "</acr></database></configuration>";
  }
  static std::string member(const std::string& name, const ScriptedServer& at) {
    return "<alternateServer name=\"" + name + "\" host=\"127.0.0.1\" port=\"" +
           std::to_string(at.port()) + "\"/>";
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
  // It went out with its commit, and may have been done: the connection moves, but it is not
  // repeated.
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "40003") << stmt.message();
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

std::pair<SQLRETURN, std::string> reload(SQLUINTEGER property = KVT_ACR_AFFINITY,
                                         SQLSMALLINT capacity = 300) {
  std::string text(300, '#');
  SQLSMALLINT length = -1;
  const SQLRETURN rc = SQLReloadConfig(property, sqlText(text), capacity, &length);
  return {rc, text.substr(0, std::min<size_t>(text.find('\0'), size_t(length)))};
}

// A reload changes the members of the open connections, and only that: a change elsewhere in the
// file, or a file that can't be read, leaves every setting as it was.
TEST_F(Members, AReloadGivesOpenConnectionsTheNewMembersAndRefusesOtherChanges) {
  ScriptedServer third;
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << stateOf(dbc);
  EXPECT_EQ(setPrimary(dbc, "third"), SQL_ERROR);

  writeConfig(member("second", alternate) + member("third", third));
  EXPECT_EQ(reload(), std::pair(SQLRETURN{SQL_SUCCESS}, std::string()));
  EXPECT_EQ(setPrimary(dbc, "third"), SQL_SUCCESS_WITH_INFO) << stateOf(dbc);

  writeConfig(member("second", alternate), "<parameter name=\"CurrentSchema\" value=\"S\"/>");
  const auto [otherRc, otherText] = reload();
  EXPECT_EQ(otherRc, SQL_ERROR);
  EXPECT_THAT(otherText, testing::StartsWith("CLI0226E "));
  std::ofstream(file) << "<configuration><database name=";
  const auto [brokenRc, brokenText] = reload();
  EXPECT_EQ(brokenRc, SQL_ERROR);
  EXPECT_THAT(brokenText, testing::StartsWith("CLI0225E "));
  // A file that is gone can't be read either: no other section changed in it.
  std::filesystem::remove(file);
  const auto [goneRc, goneText] = reload();
  EXPECT_EQ(goneRc, SQL_ERROR);
  EXPECT_THAT(goneText, testing::StartsWith("CLI0225E "));

  // The connection still has the member of the reload that was taken, and moves to it.
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  Stmt stmt(dbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "40003") << stmt.message();
  EXPECT_EQ(readText(dbc, SQL_ATTR_GET_LATEST_MEMBER_NAME), "third");
}

// Without a configuration file there is nothing to reload, connections or not.
TEST(ReloadConfig, WithoutAFileNothingIsReloaded) {
  const Env env;
  const std::filesystem::path none =
      std::filesystem::temp_directory_path() / ("zn8none" + std::to_string(getpid()) + ".cfg");
  setenv("ZN8_CLI_CFG_PATH", none.c_str(), 1);
  const auto [rc, text] = reload();
  unsetenv("ZN8_CLI_CFG_PATH");
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_THAT(text, testing::StartsWith("CLI0225E "));
}

TEST(ReloadConfig, TheMessageIsCutToTheBufferAndItsWholeLengthReported) {
  const Env env;  // the driver is initialized
  const auto [rc, text] = reload(2);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_THAT(text, testing::StartsWith("CLI0224E  The SQLReloadConfig function call failed"));

  char small[20];
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLReloadConfig(2, reinterpret_cast<SQLCHAR*>(small), sizeof small, &length),
            SQL_ERROR);
  EXPECT_EQ(std::string(small), text.substr(0, 19));
  EXPECT_EQ(length, SQLSMALLINT(text.size()));
  length = 5;
  EXPECT_EQ(SQLReloadConfig(2, reinterpret_cast<SQLCHAR*>(small), 0, &length), SQL_ERROR);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(SQLReloadConfig(2, reinterpret_cast<SQLCHAR*>(small), sizeof small, nullptr),
            SQL_ERROR);

  // The UTF-16 text is cut to whole units, ends in a NUL, and its length counts bytes.
  char16_t wide[10];
  EXPECT_EQ(SQLReloadConfigW(2, reinterpret_cast<SQLWCHAR*>(wide), 15, &length), SQL_ERROR);
  EXPECT_EQ(std::u16string(wide), u"CLI022");
  EXPECT_EQ(length, SQLSMALLINT(2 * text.size()));
}

}  // namespace
}  // namespace zn8::test
