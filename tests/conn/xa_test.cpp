// XA connections on Derby: branches prepared, committed and rolled back through the resource
// table, checked against the server's own table of transactions, and recovered after the client
// or the server died between prepare and commit.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "support/derby.h"
#include "support/killable_derby.h"
#include "support/odbc.h"
#include "zn8xa.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

XID xidOf(const std::string& gtrid, const std::string& bqual) {
  XID xid{};
  xid.formatID = 4711;
  xid.gtrid_length = static_cast<long>(gtrid.size());
  xid.bqual_length = static_cast<long>(bqual.size());
  std::memcpy(xid.data, gtrid.data(), gtrid.size());
  std::memcpy(xid.data + gtrid.size(), bqual.data(), bqual.size());
  return xid;
}

std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

// A connection for setting up and for asking the server what it holds, or, with `xa`, one of a
// transaction manager.
struct Connection {
  explicit Connection(const std::string& connectionString, bool xa = false) {
    EXPECT_TRUE(
        SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0)));
    if (xa) {
      EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0), SQL_SUCCESS);
    }
    connected = SQL_SUCCEEDED(driverConnect(dbc, connectionString));
    EXPECT_TRUE(connected) << dbc.message();
  }

  SQLRETURN exec(const std::string& text) {
    Stmt stmt(dbc);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << text << ": " << stmt.message();
    return rc;
  }

  std::vector<std::string> column(const std::string& query) {
    Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
    std::vector<std::string> values;
    char value[512];
    SQLLEN length = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
      values.emplace_back(length == SQL_NULL_DATA ? "" : value);
    }
    return values;
  }

  // The server's own account: each global transaction that it holds, with its state.
  std::vector<std::string> globalTransactions() {
    return column(
        "SELECT CAST(GLOBAL_XID AS VARCHAR(300)) || ' ' || STATUS FROM "
        "SYSCS_DIAG.TRANSACTION_TABLE WHERE GLOBAL_XID IS NOT NULL");
  }

  std::vector<std::string> ids(const std::string& table) {
    return column("SELECT TRIM(CAST(id AS CHAR(10))) FROM " + table + " ORDER BY id");
  }

  // Read once, while the connection is up: a lost one refuses its attributes. Null where the
  // connect failed.
  const zn8XaResourceTable* verbs() {
    if (table == nullptr && connected) {
      EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr), SQL_SUCCESS)
          << dbc.message();
    }
    return static_cast<const zn8XaResourceTable*>(table);
  }
  // A verb of a connection without the table fails the test, and answers with no code of XA's.
  template <class Verb>
  int call(Verb verb) {
    const zn8XaResourceTable* const resource = verbs();
    if (resource == nullptr) {
      ADD_FAILURE() << "no XA resource table: " << dbc.message();
      return noTable;
    }
    return verb(*resource);
  }
  int start(XID& xid) {
    return call([&](auto& v) { return v.start(dbc, &xid, TMNOFLAGS); });
  }
  int end(XID& xid, long flags = TMSUCCESS) {
    return call([&](auto& v) { return v.end(dbc, &xid, flags); });
  }
  int prepare(XID& xid) {
    return call([&](auto& v) { return v.prepare(dbc, &xid); });
  }
  int commit(XID& xid, long flags = TMNOFLAGS) {
    return call([&](auto& v) { return v.commit(dbc, &xid, flags); });
  }
  int rollback(XID& xid) {
    return call([&](auto& v) { return v.rollback(dbc, &xid); });
  }
  // The global parts of the branches that the server holds prepared.
  std::vector<std::string> recover() {
    XID found[16];
    const int count =
        call([&](auto& v) { return v.recover(dbc, found, 16, TMSTARTRSCAN | TMENDRSCAN); });
    EXPECT_GE(count, 0) << dbc.message();
    std::vector<std::string> gtrids;
    for (int i = 0; i < count; ++i) {
      gtrids.emplace_back(found[i].data, static_cast<size_t>(found[i].gtrid_length));
    }
    return gtrids;
  }

  Env env;
  Dbc dbc{env};
  bool connected = false;
  SQLPOINTER table = nullptr;
  static constexpr int noTable = std::numeric_limits<int>::min();
};

Derby& derby() { return Derby::shared(); }

// The server names a branch by format, global part and branch part, in hexadecimal.
std::string serverName(const std::string& gtrid, const std::string& bqual) {
  return "(4711," + hex(gtrid) + "," + hex(bqual) + ")";
}

TEST(Xa, TwoConnectionsPrepareAndCommitOneGlobalTransaction) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_two (id INTEGER)");
  Connection first(derby().connectionString(), true);
  Connection second(derby().connectionString(), true);
  ASSERT_TRUE(first.connected && second.connected);
  XID one = xidOf("global-two", "b1");
  XID two = xidOf("global-two", "b2");

  ASSERT_EQ(first.start(one), XA_OK) << first.dbc.message();
  ASSERT_EQ(second.start(two), XA_OK) << second.dbc.message();
  first.exec("INSERT INTO xa_two VALUES (1)");
  second.exec("INSERT INTO xa_two VALUES (2)");
  EXPECT_EQ(first.end(one), XA_OK);
  EXPECT_EQ(second.end(two), XA_OK);

  EXPECT_EQ(first.prepare(one), XA_OK) << first.dbc.message();
  EXPECT_EQ(second.prepare(two), XA_OK) << second.dbc.message();
  const auto held = setup.globalTransactions();
  EXPECT_THAT(held, Contains(serverName("global-two", "b1") + " PREPARED"));
  EXPECT_THAT(held, Contains(serverName("global-two", "b2") + " PREPARED"));
  EXPECT_THAT(first.recover(), Contains("global-two"));

  EXPECT_EQ(first.commit(one), XA_OK) << first.dbc.message();
  EXPECT_EQ(second.commit(two), XA_OK) << second.dbc.message();
  EXPECT_THAT(setup.globalTransactions(), IsEmpty());
  EXPECT_EQ(setup.ids("xa_two"), (std::vector<std::string>{"1", "2"}));

  // After its end the connection commits on its own again.
  first.exec("INSERT INTO xa_two VALUES (3)");
  EXPECT_EQ(setup.ids("xa_two").size(), 3U);
}

TEST(Xa, RollbackUndoesAPreparedBranchAndOnePhaseCommitNeedsNoPrepare) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_undo (id INTEGER)");
  Connection xa(derby().connectionString(), true);
  XID undone = xidOf("global-undo", "b1");
  ASSERT_EQ(xa.start(undone), XA_OK);
  xa.exec("INSERT INTO xa_undo VALUES (1)");
  EXPECT_EQ(xa.end(undone), XA_OK);
  EXPECT_EQ(xa.prepare(undone), XA_OK);
  EXPECT_EQ(xa.rollback(undone), XA_OK) << xa.dbc.message();
  EXPECT_THAT(setup.globalTransactions(), IsEmpty());
  EXPECT_THAT(setup.ids("xa_undo"), IsEmpty());

  XID single = xidOf("global-once", "b1");
  ASSERT_EQ(xa.start(single), XA_OK);
  xa.exec("INSERT INTO xa_undo VALUES (2)");
  EXPECT_EQ(xa.end(single), XA_OK);
  EXPECT_EQ(xa.commit(single, TMONEPHASE), XA_OK) << xa.dbc.message();
  EXPECT_EQ(setup.ids("xa_undo"), std::vector<std::string>{"2"});

  // A branch that the server does not know: its code, and the server's reason on the connection.
  XID unknown = xidOf("global-none", "b1");
  EXPECT_EQ(xa.commit(unknown), XAER_NOTA);
  EXPECT_LT(xa.prepare(unknown), 0);
  EXPECT_THAT(xa.dbc.diagnostics(), Not(IsEmpty()));
}

TEST(Xa, ABranchPreparedByAClientThatDiedIsRecoveredAndCommitted) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_orphan (id INTEGER)");
  const pid_t child = fork();
  if (child == 0) {
    Connection xa(derby().connectionString(), true);
    XID xid = xidOf("global-orphan", "b1");
    const bool prepared = xa.start(xid) == XA_OK &&
                          SQL_SUCCEEDED(xa.exec("INSERT INTO xa_orphan VALUES (7)")) &&
                          xa.end(xid) == XA_OK && xa.prepare(xid) == XA_OK;
    _exit(prepared ? 0 : 1);  // before the commit, without a disconnect
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_THAT(setup.globalTransactions(),
              Contains(serverName("global-orphan", "b1") + " PREPARED"));
  Connection manager(derby().connectionString(), true);
  ASSERT_THAT(manager.recover(), Contains("global-orphan"));
  XID xid = xidOf("global-orphan", "b1");
  EXPECT_EQ(manager.commit(xid), XA_OK) << manager.dbc.message();
  EXPECT_THAT(manager.recover(), Not(Contains("global-orphan")));
  EXPECT_EQ(setup.ids("xa_orphan"), std::vector<std::string>{"7"});
}

TEST(Xa, AServerKilledBeforeTheCommitNeverReportsItCommitted) {
  KillableDerby server;
  {
    Connection setup(server.connectionString());
    ASSERT_TRUE(setup.connected) << server.log();
    setup.exec("CREATE TABLE xa_killed (id INTEGER)");
  }
  Connection xa(server.connectionString(), true);
  ASSERT_TRUE(xa.connected) << server.log();
  ASSERT_NE(xa.verbs(), nullptr);
  XID xid = xidOf("global-killed", "b1");
  ASSERT_EQ(xa.start(xid), XA_OK);
  xa.exec("INSERT INTO xa_killed VALUES (9)");
  ASSERT_EQ(xa.end(xid), XA_OK);
  ASSERT_EQ(xa.prepare(xid), XA_OK);
  server.kill();

  EXPECT_EQ(xa.commit(xid), XAER_RMFAIL);
  const auto diagnostics = xa.dbc.diagnostics();
  EXPECT_TRUE(std::ranges::any_of(diagnostics, [](const Diagnostic& d) {
    return d.sqlstate == "08007";
  })) << xa.dbc.message();
  EXPECT_EQ(xa.commit(xid), XAER_RMFAIL);  // the connection stays lost

  server.start();
  Connection setup(server.connectionString());
  ASSERT_TRUE(setup.connected) << server.log();
  EXPECT_THAT(setup.globalTransactions(),
              Contains(serverName("global-killed", "b1") + " PREPARED"));
  Connection manager(server.connectionString(), true);
  ASSERT_TRUE(manager.connected) << server.log();
  ASSERT_THAT(manager.recover(), Contains("global-killed"));
  EXPECT_EQ(manager.commit(xid), XA_OK) << manager.dbc.message();
  EXPECT_EQ(setup.ids("xa_killed"), std::vector<std::string>{"9"});
}

// A statement of a connection that the resource manager lost has no link to ask for the client's
// server-cluster text: the read fails, writes nothing, and adds no record.
TEST(Xa, AStatementOfALostConnectionHasNoClusterText) {
  KillableDerby server;
  Connection xa(server.connectionString(), true);
  ASSERT_TRUE(xa.connected) << server.log();
  ASSERT_NE(xa.verbs(), nullptr);
  Stmt kept(xa.dbc);
  server.kill();
  XID xid = xidOf("global-lost", "b1");
  ASSERT_EQ(xa.start(xid), XAER_RMFAIL);

  char text[16] = "untouched";
  SQLSMALLINT length = -1;
  EXPECT_EQ(
      SQLGetDiagField(SQL_HANDLE_STMT, kept, 1, SQL_DIAG_CLIENT_TORVEX, text, sizeof text, &length),
      SQL_ERROR);
  EXPECT_STREQ(text, "untouched");
  SQLINTEGER records = -1;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, kept, 0, SQL_DIAG_NUMBER, &records, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(records, 0);
}

// A disconnect would leave an active branch holding its locks where no manager finds it, so it is
// refused as a disconnect inside a transaction is; a prepared branch is the manager's to settle,
// and the disconnect leaves it for the manager's recovery.
TEST(Xa, ADisconnectLeavesAPreparedBranchButNotAnActiveOne) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_left (id INTEGER)");
  auto xa = std::make_unique<Connection>(derby().connectionString(), true);
  XID xid = xidOf("global-left", "b1");
  ASSERT_EQ(xa->start(xid), XA_OK) << xa->dbc.message();
  xa->exec("INSERT INTO xa_left VALUES (5)");
  EXPECT_EQ(SQLDisconnect(xa->dbc), SQL_ERROR);
  EXPECT_EQ(xa->dbc.sqlstate(), "25000") << xa->dbc.message();
  EXPECT_EQ(xa->column("VALUES 1"), std::vector<std::string>{"1"}) << "still connected";

  ASSERT_EQ(xa->end(xid), XA_OK) << xa->dbc.message();
  ASSERT_EQ(xa->prepare(xid), XA_OK) << xa->dbc.message();
  EXPECT_EQ(SQLDisconnect(xa->dbc), SQL_SUCCESS) << xa->dbc.message();
  xa.reset();

  EXPECT_THAT(setup.globalTransactions(), Contains(serverName("global-left", "b1") + " PREPARED"));
  Connection manager(derby().connectionString(), true);
  ASSERT_THAT(manager.recover(), Contains("global-left"));
  EXPECT_EQ(manager.commit(xid), XA_OK) << manager.dbc.message();
  EXPECT_EQ(setup.ids("xa_left"), std::vector<std::string>{"5"});
}

// Every branch that the server holds open with its locks, whether it is associated, suspended or
// ended, keeps the connection from disconnecting until its manager settles it: otherwise the locks
// would stay at the server where no manager finds them.
TEST(Xa, ADisconnectIsRefusedWhileABranchHoldsLocksUntilTheManagerSettlesIt) {
  struct Case {
    const char* state;
    std::function<void(Connection&, XID&)> reach;
    std::function<int(Connection&, XID&)> settle;
  };
  const auto endAndRollBack = [](Connection& xa, XID& xid) {
    EXPECT_EQ(xa.end(xid), XA_OK) << xa.dbc.message();
    return xa.rollback(xid);
  };
  // A manager may settle a branch through another connection of the same server.
  const auto commitElsewhere = [](Connection&, XID& xid) {
    Connection manager(derby().connectionString(), true);
    return manager.commit(xid, TMONEPHASE);
  };
  const Case cases[] = {
      {"associated", [](Connection&, XID&) {}, endAndRollBack},
      {"suspended", [](Connection& xa, XID& xid) { EXPECT_EQ(xa.end(xid, TMSUSPEND), XA_OK); },
       endAndRollBack},
      {"ended", [](Connection& xa, XID& xid) { EXPECT_EQ(xa.end(xid), XA_OK); }, commitElsewhere},
      {"ended rollback-only", [](Connection& xa, XID& xid) { xa.end(xid, TMFAIL); },
       [](Connection& xa, XID& xid) { return xa.rollback(xid); }},
  };
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_held (id INTEGER)");
  setup.exec("INSERT INTO xa_held VALUES (0)");
  // Waits for a lock end after a second on this program's server.
  setup.exec("CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.locks.waitTimeout', '1')");
  int branch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Connection xa(derby().connectionString(), true);
    XID xid = xidOf("global-held", "b" + std::to_string(++branch));
    ASSERT_EQ(xa.start(xid), XA_OK) << xa.dbc.message();
    xa.exec("UPDATE xa_held SET id = id + 1");
    c.reach(xa, xid);

    ASSERT_EQ(SQLDisconnect(xa.dbc), SQL_ERROR);
    EXPECT_EQ(xa.dbc.sqlstate(), "25000") << xa.dbc.message();
    EXPECT_EQ(xa.column("VALUES 1"), std::vector<std::string>{"1"}) << "still connected";
    Stmt waiter(setup.dbc);
    EXPECT_EQ(SQLExecDirect(waiter, sqlText("UPDATE xa_held SET id = id"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(waiter.sqlstate(), "40XL1") << "the branch holds its lock";

    EXPECT_EQ(c.settle(xa, xid), XA_OK) << xa.dbc.message();
    EXPECT_EQ(SQLDisconnect(xa.dbc), SQL_SUCCESS) << xa.dbc.message();
    EXPECT_EQ(setup.exec("UPDATE xa_held SET id = id"), SQL_SUCCESS) << "no lock is left";
  }
  setup.exec("CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.locks.waitTimeout', NULL)");
  EXPECT_THAT(setup.globalTransactions(), IsEmpty());
  EXPECT_EQ(setup.ids("xa_held"), std::vector<std::string>{"1"}) << "the ended branch committed";
}

// Each verb reports its own outcome alone. An end with TMFAIL is answered as XA says, with the
// code that marks the branch rollback-only and no error, and leaves the rollback to the manager;
// a recover with flags that XA doesn't define is an invalid argument.
TEST(Xa, EachVerbReportsItsOwnOutcomeAndAFailedEndLeavesTheRollbackToTheManager) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_failed (id INTEGER)");
  Connection xa(derby().connectionString(), true);
  XID unknown = xidOf("global-unknown", "b1");
  EXPECT_LT(xa.prepare(unknown), 0);
  EXPECT_THAT(xa.dbc.diagnostics(), Not(IsEmpty()));
  XID found[4];
  EXPECT_EQ(xa.call([&](auto& v) { return v.recover(xa.dbc, found, 4, 0x12345); }), XAER_INVAL);
  const size_t afterRecover = xa.dbc.diagnostics().size();
  EXPECT_LE(afterRecover, 1U) << xa.dbc.message();

  XID xid = xidOf("global-failed", "b1");
  ASSERT_EQ(xa.start(xid), XA_OK) << xa.dbc.message();
  EXPECT_THAT(xa.dbc.diagnostics(), IsEmpty());
  xa.exec("INSERT INTO xa_failed VALUES (3)");
  const int ended = xa.end(xid, TMFAIL);
  EXPECT_TRUE(ended == XA_OK || (ended >= XA_RBBASE && ended <= XA_RBEND)) << ended;
  EXPECT_THAT(xa.dbc.diagnostics(), IsEmpty());
  EXPECT_EQ(xa.rollback(xid), XA_OK) << xa.dbc.message();
  EXPECT_THAT(setup.globalTransactions(), IsEmpty());
  EXPECT_THAT(setup.ids("xa_failed"), IsEmpty());
}

// Each refusal says why in words of its own: an unknown branch, flags that XA lacks, a verb out
// of its order, and the server's own reason for a local commit inside a branch.
TEST(Xa, EachRefusalSaysWhyInItsOwnWords) {
  Connection setup(derby().connectionString());
  setup.exec("CREATE TABLE xa_words (id INTEGER)");
  Connection xa(derby().connectionString(), true);
  ASSERT_TRUE(xa.connected);
  XID unknown = xidOf("global-words-unknown", "b1");
  XID active = xidOf("global-words", "b1");
  XID found[4];
  const struct {
    const char* name;
    std::function<int()> verb;
    int code;
    const char* sqlstate;
    const char* words;  // a part of the message
  } cases[] = {
      {"the prepare of a branch the server lacks", [&] { return xa.prepare(unknown); }, XAER_NOTA,
       "", "unknown"},
      {"a recover with flags that XA lacks",
       [&] { return xa.call([&](auto& v) { return v.recover(xa.dbc, found, 4, 0x12345); }); },
       XAER_INVAL, "", "0x12345"},
      {"the prepare of a branch that has not ended",
       [&] {
         EXPECT_EQ(xa.start(active), XA_OK) << xa.dbc.message();
         return xa.prepare(active);
       },
       XAER_PROTO, "", "out of sequence"},
      {"a local commit inside the branch",
       [&] {
         xa.exec("INSERT INTO xa_words VALUES (1)");
         return SQLEndTran(SQL_HANDLE_DBC, xa.dbc, SQL_COMMIT) == SQL_ERROR ? XA_OK : XAER_PROTO;
       },
       XA_OK, "XJ057", "[Apache Derby] Cannot commit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.verb(), c.code);
    const std::vector<Diagnostic> records = xa.dbc.diagnostics();
    ASSERT_THAT(records, Not(IsEmpty()));
    if (*c.sqlstate) {
      EXPECT_EQ(records.front().sqlstate, c.sqlstate);
    }
    EXPECT_THAT(records.front().message, HasSubstr(c.words)) << records.front().sqlstate;
  }
  EXPECT_EQ(xa.end(active), XA_OK);
  EXPECT_EQ(xa.rollback(active), XA_OK);
}

TEST(Xa, VerbsRefuseWhatIsNoXaConnectionAndTheOpenRefusesOptionsInCredentials) {
  Connection plain(derby().connectionString());
  XID xid = xidOf("global-plain", "b1");
  ASSERT_NE(plain.verbs(), nullptr) << plain.dbc.message();
  const zn8XaResourceTable& verbs = *plain.verbs();
  EXPECT_EQ(verbs.start(plain.dbc, &xid, TMNOFLAGS), XAER_INVAL);
  EXPECT_EQ(verbs.start(SQL_NULL_HDBC, &xid, TMNOFLAGS), XAER_INVAL);
  EXPECT_THAT(plain.dbc.diagnostics(), IsEmpty());

  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  // A password with a comma would add an option of its own to the open string.
  const std::string withComma = "DATABASE=" + derby().database() + ";HOSTNAME=" + derby().host() +
                                ";PORT=" + derby().port() +
                                ";PROTOCOL=TCPIP;UID=app;PWD={se,TPM=X};";
  EXPECT_EQ(driverConnect(dbc, withComma), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY009");
}

}  // namespace
}  // namespace zn8::test
