// The seamless failover gate against a server that reports -30108 itself: a reroute is repeated
// once, a second one within the call ends it with -20542, one that a member's routing asked for is
// not repeated, and a loss inside a unit of work reaches the application.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/odbc.h"
#include "support/ports.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

class Failover : public ::testing::Test {
 protected:
  void connect(const std::string& extra = "") {
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + "AltHostName=127.0.0.1;AltPort=" +
                                     std::to_string(alternate.port()) + ";" + extra),
              SQL_SUCCESS)
        << dbc.message();
  }

  ScriptedServer server;
  ScriptedServer alternate;
  Env env;
  Dbc dbc{env};
};

TEST_F(Failover, AServersRerouteIsRepeatedOnceAndOnlyWhenNothingIsLost) {
  const Status routed{-30108, "08506", {"127.0.0.1", "1", "3"}};
  const Status lost{-30108, "08506", {"127.0.0.1", "1", "1"}};
  struct Case {
    const char* name;
    std::vector<Status> answers;  // to the executes in turn
    const char* sqlstate;         // of the call; empty: it succeeds
    size_t executes;
  };
  const Case cases[] = {
      {"repeated", {lost}, "", 2},
      {"twice in one call", {lost, lost}, "54068", 2},
      {"asked by the routing", {routed}, "08506", 1},
  };
  connect();
  for (const Case& c : cases) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
    server.forgetRequests();
    for (const Status& answer : c.answers) server.failNext(CodePoint::EXCSQLSTT, answer);
    const SQLRETURN rc = SQLExecute(stmt);
    EXPECT_EQ(rc, *c.sqlstate ? SQL_ERROR : SQL_SUCCESS) << c.name;
    EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << c.name << ": " << stmt.message();
    EXPECT_EQ(server.requests(CodePoint::EXCSQLSTT).size(), c.executes) << c.name;
  }
}

TEST_F(Failover, InsideAUnitOfWorkTheRerouteReachesTheApplication) {
  connect("AUTOCOMMIT=0;");
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  server.forgetRequests();
  server.failNext(CodePoint::EXCSQLIMM, {-30108, "08506", {"127.0.0.1", "1", "1"}});
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 2"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "08506") << stmt.message();
  EXPECT_EQ(server.requests(CodePoint::EXCSQLIMM).size(), 1u);
}

// The new session gets the settings of a connect before a statement runs there. The statement that
// met the loss had gone out with its commit, so the server may have done it: it is not repeated,
// neither under autocommit nor as the commit of a unit of work.
TEST_F(Failover, AClosedConnectionMovesToTheAlternateWithItsSettings) {
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "autocommit" : "commit");
    Env ownEnv;
    Dbc own(ownEnv);
    ASSERT_EQ(
        driverConnect(own, server.connectionString() +
                               "AltHostName=127.0.0.1;AltPort=" + std::to_string(alternate.port()) +
                               ";CurrentSchema=PAYROLL;AUTOCOMMIT=" + (autocommit ? "1;" : "0;")),
        SQL_SUCCESS)
        << own.message();
    Stmt stmt(own);
    alternate.forgetRequests();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
    SQLRETURN lost = SQL_SUCCESS;
    std::string said;
    if (autocommit) {
      server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
      lost = SQLExecDirect(stmt, sqlText("UPDATE t SET a = 2"), SQL_NTS);
      said = stmt.sqlstate();
    } else {
      server.breakNext(CodePoint::RDBCMM, Fault::Close);
      lost = SQLEndTran(SQL_HANDLE_DBC, own, SQL_COMMIT);
      said = own.sqlstate();
    }
    EXPECT_EQ(lost, SQL_ERROR);
    EXPECT_EQ(said, autocommit ? "40003" : "08007");
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 3"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    const std::vector<std::string> received = alternate.statements();
    const auto schema = std::ranges::find_if(
        received, [](const std::string& text) { return text.find("CURRENT SCHEMA") != text.npos; });
    const auto update = std::ranges::find(received, "UPDATE t SET a = 3");
    ASSERT_NE(update, received.end()) << ::testing::PrintToString(received);
    EXPECT_LT(schema, update) << ::testing::PrintToString(received);
    EXPECT_THAT(received, ::testing::Not(::testing::Contains("UPDATE t SET a = 2")));
    EXPECT_THAT(received, ::testing::Not(::testing::Contains("UPDATE t SET a = 1")));
  }
}

// The alternates that the server names at the connect take a lost connection, by their
// priority, though the connection names none of its own.
TEST_F(Failover, TheServersOwnListOfAlternatesTakesALostConnection) {
  const ClosedPort nowhere;
  ASSERT_NE(nowhere.port(), 0);
  server.listAlternates({{"127.0.0.1", alternate.port(), 1}, {"127.0.0.1", nowhere.port(), 9}});
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 2"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 3"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(alternate.statements(), ::testing::Contains("UPDATE t SET a = 3"));
}

class ConfiguredFailover : public Failover {
 protected:
  void configure(const std::string& alternatePort, const std::string& parameters) {
    std::ofstream(file) << "<configuration><database name=\"SAMPLE\" host=\"127.0.0.1\" port=\""
                        << server.port() << "\"><acr>" << parameters
                        << "<alternateServer name=\"second\" host=\"127.0.0.1\" port=\""
                        << alternatePort << "\"/></acr></database></configuration>";
    setenv("ZN8_CLI_CFG_PATH", file.c_str(), 1);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
  ~ConfiguredFailover() override {
    unsetenv("ZN8_CLI_CFG_PATH");
    std::filesystem::remove(file);
  }

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8failover" + std::to_string(getpid()) + ".cfg");
};

// Nothing listens at the alternate, and the lost server refuses the first new logon, so the
// connection is made again in the second pass, a retry interval later.
TEST_F(ConfiguredFailover, EachPassThroughTheServersWaitsTheRetryInterval) {
  const ClosedPort nowhere;
  ASSERT_NE(nowhere.port(), 0);
  configure(std::to_string(nowhere.port()),
            "<parameter name=\"maxAcrRetries\" value=\"2\"/>"
            "<parameter name=\"acrRetryInterval\" value=\"1\"/>");
  Stmt stmt(dbc);
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  server.failNext(CodePoint::ACCRDB, {-30061, "08004"});
  const auto start = std::chrono::steady_clock::now();
  // Moved, and not repeated: it had gone out with its commit.
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "40003") << stmt.message();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(server.requests(CodePoint::ACCRDB).size(), 3u);
}

TEST_F(ConfiguredFailover, AsACommunicationErrorTheRerouteClosesTheConnection) {
  configure(std::to_string(alternate.port()),
            "<parameter name=\"enableSeamlessAcr\" value=\"false\"/>"
            "<parameter name=\"acrAsCommunicationError\" value=\"true\"/>");
  Stmt stmt(dbc);
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "08001") << stmt.message();
  EXPECT_THAT(stmt.message(), ::testing::HasSubstr("10054"));
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 2"), SQL_NTS), SQL_ERROR);
  EXPECT_THAT(alternate.statements(), ::testing::Not(::testing::Contains("UPDATE t SET a = 2")));
}

// Reroute switched off in the settings leaves the server's list unused too.
TEST_F(ConfiguredFailover, SwitchedOffTheRerouteIgnoresTheServersList) {
  server.listAlternates({{"127.0.0.1", alternate.port(), 1}});
  configure(std::to_string(alternate.port()), "<parameter name=\"enableAcr\" value=\"false\"/>");
  Stmt stmt(dbc);
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_THAT(alternate.statements(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zn8::test
