// The session settings that are sent after the connect: again after a reroute, and those of the
// driver configuration file, which wait until the connect is over.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/handle_table.h"
#include "config/files.h"
#include "conn/conn.h"
#include "conn/session.h"
#include "diag/diag.h"
#include "request/internal.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives a connection against a scripted server and checks which statements the driver sends, and
// in what order. Each test sets up the server's identity and answers, connects through the
// fixture, and then triggers the sending either by calling an internal function on the
// connection's own block or through the ODBC exports. The connect's own requests are forgotten
// first, so sent() shows what came after it. The second fixture adds a configuration file in a
// temporary directory, whose registers and variables have to wait until the connect is over.
class Settings : public ::testing::Test {
 protected:
  cliDbc& block() { return *findConnection(valueOf(dbc)); }

  // Leaves out the SET CLIENT statements, so that the tests can compare the whole list exactly.
  // The trailing space in the prefix matters: a text such as SET CLIENT_ACCTNG would still be
  // listed.
  std::vector<std::string> sent() const {
    std::vector<std::string> texts;
    for (const std::string& text : server.statements()) {
      if (!text.starts_with("SET CLIENT ")) texts.push_back(text);
    }
    return texts;
  }

  // Returns void because ASSERT_EQ leaves the function on failure. The keywords are appended to
  // the server's connection string, so each must end with its own semicolon.
  void connect(const std::string& keywords = {}) {
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + keywords), SQL_SUCCESS)
        << dbc.message();
    server.forgetRequests();
  }

  // Members are destroyed in reverse order, so the connection and the environment go while the
  // server still exists.
  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc dbc{env};
};

TEST_F(Settings, AfterARerouteTheApplicationsRegistersAreSentAgainAndTheirFailureReported) {
  connect("CurrentPackagePath=PK1;DecimalFloatRoundingMode=4;");
  cliDbc& dbc = block();
  // The list alone triggers nothing: without fReapplyPending the call succeeds and sends no
  // statement.
  dbc.flReapply = {ReapplyRegister::PackagePath, ReapplyRegister::RoundingMode};
  EXPECT_EQ(CLI_csiReapplyRegisters(dbc, dbc.diag), SQL_SUCCESS);
  EXPECT_THAT(sent(), IsEmpty());  // no reroute yet

  dbc.fReapplyPending = true;
  EXPECT_EQ(CLI_csiReapplyRegisters(dbc, dbc.diag), SQL_SUCCESS);
  // The values come from the connect's keywords: rounding mode 4 goes out as ROUND_FLOOR, and PK1
  // goes out as given, without quotes.
  EXPECT_THAT(sent(), ElementsAre("SET CURRENT PACKAGE PATH = PK1",
                                  "SET CURRENT DECFLOAT ROUNDING MODE = ROUND_FLOOR"));

  server.forgetRequests();
  // Nothing sets fReapplyPending again here, yet the next call is expected to send: a successful
  // call leaves the registers due.
  server.on("PACKAGE PATH", {.status = {-805, "51002"}});
  EXPECT_EQ(CLI_csiReapplyRegisters(dbc, dbc.diag), SQL_ERROR);
  ASSERT_FALSE(dbc.diag.records.empty());
  EXPECT_EQ(nativeErrorOf(dbc.diag.records[0]), -805);
  // The first failure ends the sending, so the rounding mode does not follow.
  EXPECT_THAT(sent(), ElementsAre("SET CURRENT PACKAGE PATH = PK1"));
}

TEST_F(Settings, RegistersAreReadBackIntoTheConnection) {
  server.claimToBe(ServerIdentity::open());
  // One row answers both registers, its columns in the order in which the call below names them.
  server.on("FROM SYSJVQ.SYSDUMMY1",
            {.query = {.columns = {{"1", WireType::Integer}, {"2", WireType::Varchar, 40}},
                       .rows = {{int64_t{5}, std::string("STRIP WHITESPACE")}}}});
  connect();
  cliDbc& dbc = block();
  EXPECT_EQ(CLI_csiQueryRegisters(
                dbc, {RegisterQuery::QueryOptimization, RegisterQuery::ImplicitXmlParse}, dbc.diag),
            SQL_SUCCESS);
  EXPECT_THAT(sent(), ElementsAre("SELECT CURRENT QUERY OPTIMIZATION, CURRENT IMPLICIT XMLPARSE "
                                  "OPTION FROM SYSJVQ.SYSDUMMY1"));
  // The one answer fills two fields, the level in use and the level known of the server.
  EXPECT_EQ(dbc.options.iQueryOptimizationLevel, 5);
  EXPECT_EQ(dbc.options.iServerQueryOptLevel, 5);
  EXPECT_EQ(dbc.options.pszImplicitXmlParseOption, "STRIP WHITESPACE");

  server.forgetRequests();
  // Only this field changes and the other stays at 5, so the 3 found below shows which of them is
  // sent.
  dbc.options.iServerQueryOptLevel = 3;
  EXPECT_EQ(CLI_csiSetQueryOptimization(dbc, dbc.diag), SQL_SUCCESS);
  const auto requests = server.requests();
  // The level travels as a parameter, not in the text, so the request is found by having
  // parameters.
  const auto sentLevel = std::ranges::find_if(
      requests, [](const ReceivedRequest& request) { return !request.parameters.empty(); });
  ASSERT_NE(sentLevel, requests.end());
  EXPECT_EQ(sentLevel->sql, "SET CURRENT QUERY OPTIMIZATION = ?");
  EXPECT_EQ(sentLevel->parameters[0].integer(), 3);
}

// Through the exports: a statement's level makes the connection learn the server's, and the
// XML parse option that nobody gave is asked for once.
TEST_F(Settings, WhatTheConnectionDoesNotKnowIsAskedOfTheServer) {
  server.claimToBe(ServerIdentity::open());
  // This fragment matches only a SELECT that ends with the optimization level, so each register
  // has to be asked for on its own.
  server.on("OPTIMIZATION FROM SYSJVQ.SYSDUMMY1",
            {.query = {.columns = {{"1", WireType::Integer}}, .rows = {{int64_t{5}}}}});
  server.on("XMLPARSE OPTION FROM SYSJVQ.SYSDUMMY1",
            {.query = {.columns = {{"1", WireType::Varchar, 40}},
                       .rows = {{std::string("STRIP WHITESPACE")}}}});
  connect();
  const Stmt first(dbc), second(dbc);
  ASSERT_EQ(SQLSetStmtAttr(first, SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, SQLPOINTER(3), 0), SQL_SUCCESS)
      << first.message();
  // Starts at a value that the server never gives, so a call that writes nothing cannot pass.
  SQLLEN level = -1;
  SQLGetStmtAttr(second, SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, &level, 0, nullptr);
  EXPECT_EQ(level, 5) << "the server's level, for a statement without its own";
  SQLGetStmtAttr(first, SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, &level, 0, nullptr);
  EXPECT_EQ(level, 3);

  // The second round must be answered from what the first one learned: the list below holds the
  // SELECT once.
  for (int i = 0; i < 2; ++i) {
    char option[40] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_IMPLICIT_XMLPARSE_OPTION, option,
                                sizeof option, &length),
              SQL_SUCCESS)
        << dbc.message();
    EXPECT_STREQ(option, "STRIP WHITESPACE");
  }
  EXPECT_THAT(sent(), ElementsAre("SELECT CURRENT QUERY OPTIMIZATION FROM SYSJVQ.SYSDUMMY1",
                                  "SELECT CURRENT IMPLICIT XMLPARSE OPTION FROM SYSJVQ.SYSDUMMY1"));
}

TEST_F(Settings, ARollbackWithoutASavepointIsARealOneAndSetsIt) {
  server.claimToBe(ServerIdentity::open());
  connect();
  cliDbc& dbc = block();
  ASSERT_FALSE(dbc.fSavepointSet);
  EXPECT_EQ(CLI_csiRestartSavepoint(dbc, Savepoint::RollBackTo, dbc.diag), SQL_SUCCESS);
  // With no savepoint to go back to, the whole unit of work is rolled back, and a new savepoint is
  // set after it.
  EXPECT_THAT(server.commands(), Contains(drda::CodePoint::RDBRLLBCK));
  EXPECT_THAT(sent(), ElementsAre("SAVEPOINT ZN8CLI_SAVEPOINT ON ROLLBACK RETAIN CURSORS"));
  EXPECT_TRUE(dbc.fSavepointSet);

  // A cancelled compound statement makes the rollback to it an error, once.
  dbc.fReportCancel = true;
  EXPECT_EQ(CLI_csiRestartSavepoint(dbc, Savepoint::RollBackTo, dbc.diag), SQL_ERROR);
  ASSERT_FALSE(dbc.diag.records.empty());
  EXPECT_EQ(nativeErrorOf(dbc.diag.records[dbc.diag.records.size() - 1]), -952);
  // The call that reports the cancel also clears the flag, so the error comes once.
  EXPECT_FALSE(dbc.fReportCancel);
}

TEST_F(Settings, SsaTravelsWithTheNextRequest) {
  connect();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_SET_SSA, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS)
      << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET c = 1"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(sent(), ElementsAre("SET SSA ON", "UPDATE t SET c = 1"));
}

class ConfiguredRegisters : public Settings {
 protected:
  // A server without SET SQLID, so that no function path joins the settings of a later send.
  ConfiguredRegisters() {
    server.claimToBe(ServerIdentity::open());
    std::string name = std::filesystem::temp_directory_path() / "registers-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer.
    directory = mkdtemp(name.data());
    // The variable names the file itself, which does not exist until a test calls write().
    setenv("ZN8_CLI_CFG_PATH", (directory / "zn8kalvent.cfg").c_str(), 1);
  }
  ~ConfiguredRegisters() override {
    // The environment belongs to the process, so the variable would otherwise reach the tests that
    // run later.
    unsetenv("ZN8_CLI_CFG_PATH");
    std::filesystem::remove_all(directory);
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // return.
  void write(const std::string& groups) {
    std::ofstream(directory / "zn8kalvent.cfg")
        << "<configuration><database name='SAMPLE' host='127.0.0.1' port='" << server.port() << "'>"
        << groups << "</database></configuration>";
  }

  std::filesystem::path directory;
};

TEST_F(ConfiguredRegisters, AreSentOnceAfterTheConnectWithAccountingLeftOut) {
  write(
      "<specialregisters><parameter name='CURRENT DEGREE' value=\"'ANY'\"/>"
      "<parameter name='CLIENT_ACCTNG' value='X'/></specialregisters>"
      "<sessionglobalvariables><parameter name='APP.MODE' value='1'/></sessionglobalvariables>");
  connect();
  EXPECT_THAT(sent(), IsEmpty());  // nothing of the file during the connect

  cliDbc& dbc = block();
  EXPECT_EQ(CLI_csiSendSessionSettings(dbc, dbc.diag), SQL_SUCCESS_WITH_INFO);
  // Values are sent as the file spells them: 'ANY' keeps its inner quotes and 1 has none. Of three
  // parameters two are sent.
  EXPECT_THAT(sent(), ElementsAre("SET CURRENT DEGREE = 'ANY'", "SET APP.MODE = 1"));
  ASSERT_FALSE(dbc.diag.records.empty());
  EXPECT_EQ(nativeErrorOf(dbc.diag.records[dbc.diag.records.size() - 1]), 799);

  server.forgetRequests();
  EXPECT_EQ(CLI_csiSendSessionSettings(dbc, dbc.diag), SQL_SUCCESS);
  EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(ConfiguredRegisters, AMissingFileSendsNothing) {
  connect();
  cliDbc& dbc = block();
  EXPECT_EQ(CLI_csiSendSessionSettings(dbc, dbc.diag), SQL_SUCCESS);
  // A missing file counts as applied too.
  EXPECT_TRUE(dbc.connKeywordFlags.has(ConnKeywordFlag::ConfigRegistersApplied));
  EXPECT_THAT(sent(), IsEmpty());
}

// The connect leaves them to the first prepare, which sends them before its statement.
TEST_F(ConfiguredRegisters, TheFirstPrepareSendsThemBeforeItsStatement) {
  write("<specialregisters><parameter name='CURRENT DEGREE' value=\"'ANY'\"/></specialregisters>");
  connect();
  const Stmt stmt(dbc);
  // Two statements, to show that the register goes before the first and is not repeated before the
  // second.
  for (const char* sql : {"DELETE FROM t", "UPDATE t SET c = 1"}) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << stmt.message();
  }
  EXPECT_THAT(sent(),
              ElementsAre("SET CURRENT DEGREE = 'ANY'", "DELETE FROM t", "UPDATE t SET c = 1"));
}

}  // namespace
}  // namespace zn8::test
