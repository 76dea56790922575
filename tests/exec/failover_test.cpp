// The seamless failover gate against a server that reports -30108 itself: a reroute is repeated
// once, a second one within the call ends it with -20542, one that a member's routing asked for is
// not repeated, and a loss inside a unit of work reaches the application.
#include <gmock/gmock.h>

#include "support/odbc.h"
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

TEST_F(Failover, AClosedConnectionMovesToTheAlternate) {
  connect();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  server.breakNext(CodePoint::EXCSQLIMM, Fault::Close);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 2"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(alternate.statements(), ::testing::Contains("UPDATE t SET a = 2"));
}

}  // namespace
}  // namespace zn8::test
