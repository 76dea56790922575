// Enlistment in a coordinator's transaction, with a stand-in for the coordinator.
#include <gmock/gmock.h>
#include <zn8xa.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::ElementsAre;

// Records what the driver asks of it, and answers with `answer`.
struct StandIn {
  zn8DtcTransaction transaction{enlist, leave};
  int answer = 0;
  std::vector<std::string> calls;

  static StandIn& of(zn8DtcTransaction* transaction) {
    return *reinterpret_cast<StandIn*>(transaction);
  }
  static int enlist(zn8DtcTransaction* transaction, SQLHDBC) {
    of(transaction).calls.push_back("enlist");
    return of(transaction).answer;
  }
  static int leave(zn8DtcTransaction* transaction, SQLHDBC) {
    of(transaction).calls.push_back("leave");
    return 0;
  }
};

class Dtc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
  SQLRETURN enlist(StandIn* standIn) {
    return SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, standIn ? &standIn->transaction : nullptr,
                             0);
  }
  // Whether the connection commits its own work, as autocommit does.
  bool commitsLocally() {
    server.forgetRequests();
    Stmt stmt(dbc);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("UPDATE t SET a = 1"), SQL_NTS)));
    const auto sent = server.commands();
    return std::ranges::count(sent, CodePoint::RDBCMM) != 0;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(Dtc, WhileEnlistedTheCoordinatorEndsTheWork) {
  StandIn coordinator;
  ASSERT_EQ(enlist(&coordinator), SQL_SUCCESS) << dbc.message();
  EXPECT_FALSE(commitsLocally());
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY010");

  ASSERT_EQ(enlist(nullptr), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist", "leave"));
  EXPECT_TRUE(commitsLocally());
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
}

TEST_F(Dtc, ARefusedEnlistmentLeavesTheConnectionAsItWas) {
  StandIn coordinator{.answer = 5};
  EXPECT_EQ(enlist(&coordinator), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -998);
  EXPECT_TRUE(commitsLocally());
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
}

// In local-transaction mode the local work is rolled back before the enlistment; when it can't
// be, the connection is not enlisted and the rollback's error is reported.
TEST_F(Dtc, AFailedRollbackOfLocalWorkIsReportedAndNothingIsEnlisted) {
  StandIn first;
  ASSERT_EQ(enlist(&first), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC_DOTNET, SQLPOINTER(0), 0), SQL_SUCCESS);
  ASSERT_EQ(enlist(nullptr), SQL_SUCCESS);

  server.failNext(CodePoint::RDBRLLBCK, {-911, "40001", {"2"}});
  StandIn second;
  EXPECT_EQ(enlist(&second), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "40001") << dbc.message();
  EXPECT_TRUE(second.calls.empty());
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
}

// A connection told before its connect that it will take part in a coordinator's transactions
// is made as any other, starts in local-transaction mode, and enlists.
TEST_F(Dtc, AConnectionMarkedForTheCoordinatorBeforeItsConnectConnectsAndEnlists) {
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC_DOTNET, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  EXPECT_TRUE(commitsLocally());

  server.forgetRequests();
  StandIn coordinator;
  ASSERT_EQ(enlist(&coordinator), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist"));
  EXPECT_FALSE(commitsLocally());
}

}  // namespace
}  // namespace zn8::test
