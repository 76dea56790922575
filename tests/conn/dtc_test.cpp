// Enlistment in a coordinator's transaction, with a stand-in for the coordinator that drives the
// connection through its XA verbs, as a coordinator does, checked against what Derby holds.
#include <gmock/gmock.h>
#include <unistd.h>
#include <zn8xa.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/xid.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using drda::CodePoint;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the driver asks of it, and answers with `answer`. What it does when the driver
// calls it is up to the test: a coordinator starts its branch there.
struct StandIn {
  zn8DtcTransaction transaction{enlist, leave};
  int answer = 0;
  std::vector<std::string> calls;
  std::function<void(SQLHDBC)> onEnlist = [](SQLHDBC) {};
  std::function<void(SQLHDBC)> onLeave = [](SQLHDBC) {};

  static StandIn& of(zn8DtcTransaction* transaction) {
    return *reinterpret_cast<StandIn*>(transaction);
  }
  static int enlist(zn8DtcTransaction* transaction, SQLHDBC dbc) {
    of(transaction).calls.push_back("enlist");
    of(transaction).onEnlist(dbc);
    return of(transaction).answer;
  }
  static int leave(zn8DtcTransaction* transaction, SQLHDBC dbc) {
    of(transaction).calls.push_back("leave");
    of(transaction).onLeave(dbc);
    return 0;
  }
};

SQLRETURN enlist(SQLHDBC dbc, StandIn* standIn) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC, standIn ? &standIn->transaction : nullptr,
                           0);
}

// ---- On the scripted server, which fails what Derby can't be made to ----

class Dtc : public ::testing::Test {
 protected:
  void SetUp() override {
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
  SQLRETURN enlist(StandIn* standIn) { return zn8::test::enlist(dbc, standIn); }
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
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_ENLIST_IN_DTC_DOTNET, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  EXPECT_TRUE(commitsLocally());

  server.forgetRequests();
  StandIn coordinator;
  ASSERT_EQ(enlist(&coordinator), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(coordinator.calls, ElementsAre("enlist"));
  EXPECT_FALSE(commitsLocally());
}

// ---- On Derby ----

XID xidOf(const std::string& gtrid) { return branchXid(4714, gtrid); }

// An enlistment on Derby over an XA connection, and a second connection that watches the table.
class DtcOnDerby : public ::testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(watcher, Derby::shared().connectionString()), SQL_SUCCESS);
    run(watcher, "CREATE TABLE dtc_rows (id INTEGER)");
    run(watcher, "DELETE FROM dtc_rows");
    connect(true);
  }
  void connect(bool xa) {
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(uintptr_t(xa ? 1 : 0)), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    SQLPOINTER table = nullptr;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr), SQL_SUCCESS);
    verbs = static_cast<const zn8XaResourceTable*>(table);
  }
  static SQLRETURN run(SQLHDBC on, const std::string& sql) {
    Stmt stmt(on);
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }
  // The rows that the server holds committed.
  std::string committedRows() {
    Stmt stmt(watcher);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT COUNT(*) FROM dtc_rows"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    char value[16] = {};
    SQLFetch(stmt);
    SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, nullptr);
    return value;
  }
  // A coordinator starts its branch on the connection while the driver enlists it.
  void startsItsBranch(StandIn& coordinator, XID& xid) {
    coordinator.onEnlist = [this, &xid](SQLHDBC on) {
      started = verbs->start(on, &xid, TMNOFLAGS);
    };
  }

  Env env;
  Dbc watcher{env};
  Dbc dbc{env};
  const zn8XaResourceTable* verbs = nullptr;
  int started = -99;
};

TEST_F(DtcOnDerby, WorkUnderAnEnlistmentIsCommittedOnlyByTheCoordinator) {
  struct Outcome {
    const char* name;
    bool commits;
    const char* rows;
  };
  for (const Outcome& outcome : {Outcome{"rolled back", false, "0"}, {"committed", true, "1"}}) {
    SCOPED_TRACE(outcome.name);
    StandIn coordinator;
    XID xid = xidOf(std::string("dtc-") + outcome.name + std::to_string(getpid()));
    startsItsBranch(coordinator, xid);
    ASSERT_EQ(enlist(dbc, &coordinator), SQL_SUCCESS) << dbc.message();
    ASSERT_EQ(started, XA_OK) << "the branch starts inside the enlistment's callback";
    ASSERT_EQ(run(dbc, "INSERT INTO dtc_rows VALUES (1)"), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HY010");

    EXPECT_EQ(verbs->end(dbc, &xid, TMSUCCESS), XA_OK) << dbc.message();
    EXPECT_EQ(outcome.commits ? verbs->commit(dbc, &xid, TMONEPHASE) : verbs->rollback(dbc, &xid),
              XA_OK)
        << dbc.message();
    ASSERT_EQ(enlist(dbc, nullptr), SQL_SUCCESS) << dbc.message();
    EXPECT_THAT(coordinator.calls, ElementsAre("enlist", "leave"));
    EXPECT_EQ(committedRows(), outcome.rows);
  }
  // Out of the enlistment the connection commits its own work again, and its disconnect has
  // nothing left to commit.
  SQLULEN autocommit = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(autocommit, SQL_AUTOCOMMIT_ON);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(committedRows(), "1");
}

// Work that the coordinator never took into a branch is rolled back when the enlistment ends,
// never committed by the autocommit that comes back, with the next statement, or by the
// disconnect.
TEST_F(DtcOnDerby, WorkThatNoBranchTookIsRolledBackWhenTheEnlistmentEnds) {
  StandIn coordinator;
  ASSERT_EQ(enlist(dbc, &coordinator), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(run(dbc, "INSERT INTO dtc_rows VALUES (2)"), SQL_SUCCESS);
  ASSERT_EQ(enlist(dbc, nullptr), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(run(dbc, "INSERT INTO dtc_rows VALUES (4)"), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(committedRows(), "1");
}

// The coordinator could not drive an ordinary connection: the enlistment fails at once, says
// why, asks nothing of the coordinator, and the connection goes on committing its own work.
TEST_F(DtcOnDerby, AnOrdinaryConnectionIsRefusedAtTheEnlistAndKeepsItsLocalWork) {
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  connect(false);
  StandIn coordinator;
  EXPECT_EQ(enlist(dbc, &coordinator), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_THAT(dbc.message(), ::testing::HasSubstr("SQL_ATTR_CONNECT_WITH_XA"));
  EXPECT_THAT(coordinator.calls, IsEmpty());
  ASSERT_EQ(run(dbc, "INSERT INTO dtc_rows VALUES (3)"), SQL_SUCCESS);
  EXPECT_EQ(committedRows(), "1");
}

// While the coordinator's callback runs, its XA verbs on the connection run on the enlisting
// call's latch, an ODBC function on the half-enlisted connection is refused as during an
// asynchronous call, and a call of another thread waits for the enlistment to end.
TEST_F(DtcOnDerby, ACallbackThatCallsBackFinishesAndOtherThreadsWait) {
  StandIn coordinator;
  XID xid = xidOf("dtc-callback" + std::to_string(getpid()));
  std::atomic<bool> otherDone = false;
  std::thread other;
  SQLRETURN functionInCallback = SQL_SUCCESS;
  std::string stateInCallback;
  coordinator.onEnlist = [&](SQLHDBC on) {
    started = verbs->start(on, &xid, TMNOFLAGS);
    SQLULEN autocommit = 0;
    functionInCallback = SQLGetConnectAttr(on, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);
    const auto records = diagnosticsOf(SQL_HANDLE_DBC, on);
    if (!records.empty()) stateInCallback = records.front().sqlstate;
    other = std::thread([&, on] {
      XID found[4];
      verbs->recover(on, found, 4, TMSTARTRSCAN | TMENDRSCAN);
      otherDone = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(otherDone) << "another thread entered the connection inside the callback";
  };
  coordinator.onLeave = [&](SQLHDBC on) { verbs->end(on, &xid, TMSUCCESS); };

  std::promise<SQLRETURN> enlisted;
  std::thread caller([&] { enlisted.set_value(enlist(dbc, &coordinator)); });
  std::future<SQLRETURN> result = enlisted.get_future();
  if (result.wait_for(30s) != std::future_status::ready) {
    std::fputs("the enlistment never returned from its callback\n", stderr);
    std::_Exit(1);
  }
  caller.join();
  other.join();
  EXPECT_EQ(result.get(), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(started, XA_OK);
  EXPECT_TRUE(otherDone);
  EXPECT_EQ(functionInCallback, SQL_ERROR);
  EXPECT_EQ(stateInCallback, "HY010");

  ASSERT_EQ(enlist(dbc, nullptr), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(verbs->rollback(dbc, &xid), XA_OK) << dbc.message();
}

}  // namespace
}  // namespace zn8::test
