// The transport pool that a monitor's settings switch on for a database: what the server sees of
// the transports, and what the pool's metrics say of them.
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "faults/relay.h"
#include "monitor/monitored.h"
#include "support/killable_derby.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// The counters of a metric string, by name.
std::map<std::string, std::string> countsOf(const std::string& text) {
  std::map<std::string, std::string> counts;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t equals = item.find('=');
    counts[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return counts;
}

// The pool's metric string for the connection's target: the group's (record 1) or its members'.
std::string metrics(SQLHDBC dbc, SQLSMALLINT record) {
  char text[2048] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLGetDiagField(SQL_HANDLE_DBC, dbc, record, SQL_DIAG_TORVEX_STATISTICS,
                                       text, sizeof text, &length);
  EXPECT_EQ(rc, SQL_SUCCESS);
  return text;
}

// The connections go to the shared Derby through a relay, which counts the transports. Pools last
// as long as an environment does: the fixture keeps one.
class Pooled : public Monitored {
 protected:
  Pooled() : relay(uint16_t(std::stoi(Derby::shared().port()))) {
    recorder.global().propertiesMode = 1;
    recorder.global().monitorLevel = 6;
  }

  std::string through(uint16_t port, const std::string& user = Derby::user,
                      const std::string& database = Derby::shared().database()) const {
    return "DATABASE=" + database + ";HOSTNAME=127.0.0.1;PORT=" + std::to_string(port) +
           ";PROTOCOL=TCPIP;UID=" + user + ";PWD=" + Derby::password + ";";
  }

  // The monitor's settings for the target: the first connect brings them, and its transport joins
  // the pool when it ends.
  void poolWith(const std::string& settings) {
    recorder.pool(settings);
    const Session first("", through(relay.port()));
    ASSERT_TRUE(SQL_SUCCEEDED(first.rc)) << first.dbc.message();
  }

  // Waits until the relay has as many open connections, for at most the time given.
  bool waitForOpen(size_t count, std::chrono::milliseconds atMost) const {
    for (auto end = std::chrono::steady_clock::now() + atMost;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
      if (relay.open() == count) return true;
    }
    return relay.open() == count;
  }

  Env kept;
  Relay relay;
};

// Connects and disconnects in a row go over one transport, each signed on afresh: the server
// gives every connect a session of its own, as the user that it names.
TEST_F(Pooled, ConnectsInARowShareOneTransportEachSignedOnAfresh) {
  recorder.pool("maxTransports=4;enableWlb=true");
  struct Case {
    std::string user;
    std::string currentUser;
  };
  for (const Case& c : {Case{"app", "APP"}, Case{"app", "APP"}, Case{"other", "OTHER"}}) {
    SCOPED_TRACE(c.user);
    Session session("", through(relay.port(), c.user));
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    const Stmt stmt(session.dbc);
    EXPECT_EQ(firstValue(stmt, "VALUES CURRENT_USER"), c.currentUser);
    // What the session before set is gone with it.
    EXPECT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), c.currentUser);
    run(stmt, "SET SCHEMA SYS");
  }
  EXPECT_EQ(relay.accepted(), 1U);
  EXPECT_EQ(relay.open(), 1U);

  // The settings in force reach the monitor with the connection's properties.
  EXPECT_THAT(eventLine(recorder.take(), "connupdate"),
              HasSubstr(" pool=maxTransportIdleTime=60;maxTransportWaitTime=-1;maxTransports=4;"
                        "maxRefreshInterval=10;"));
  Session reader("", through(relay.port()));
  auto group = countsOf(metrics(reader.dbc, 1));
  EXPECT_EQ(group["dbname"], "TEST");
  EXPECT_EQ(group["port"], std::to_string(relay.port()));
  for (const auto& [name, value] : std::map<std::string, std::string>{
           // The first connect came before its target pooled, and its transport joined at its end.
           {"createdTransportCount", "1"},
           {"groupIpRequestCount", "1"},    // its TCP connect
           {"lwReuseTransportCount", "1"},  // app after app
           {"hwReuseTransportCount", "2"},  // other after app, and the reader after other
           {"transportPoolRequestsTotal", "3"},
           {"successfulTransportPoolRequestCount", "3"},
           {"currentTransportsInPoolTotal", "0"},
           {"transportsInPoolHWM", "1"},
           {"blockedTransportPoolRequestCount", "0"},
           {"agedOutTransportCount", "0"},
       }) {
    EXPECT_EQ(group[name], value) << name;
  }
  const std::string members = metrics(reader.dbc, 2);
  EXPECT_THAT(members, StartsWith("memberIPAddr=127.0.0.1,port=" + std::to_string(relay.port()) +
                                  ",inUseTransportCount=1,freeTransportCount=0,"
                                  "totalTransportCountHWM=1,inUseTransportCountHWM=1,"));

  // The same counters go to the diagnostic log, at its level of information.
  constexpr SQLINTEGER information = 4, warnings = 3;
  ASSERT_EQ(SQLSetEnvAttr(kept, SQL_ATTR_DIAGLEVEL, SQLPOINTER(information), 0), SQL_SUCCESS);
  {
    const Stmt stmt(reader.dbc);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_TRANSPORT_POOL_METRICS, nullptr, 0,
                              nullptr),
              SQL_SUCCESS);
  }
  ASSERT_EQ(SQLSetEnvAttr(kept, SQL_ATTR_DIAGLEVEL, SQLPOINTER(warnings), 0), SQL_SUCCESS);
  EXPECT_THAT(log(), HasSubstr(":" + std::to_string(relay.port()) +
                               ": 1 groups, 1 members; dbname=TEST,groupIPAddr="));
  EXPECT_THAT(log(), HasSubstr(" [" + members + "]"));

  // And to the report of a connection whose server answers with an SQLCODE that it lists.
  const auto dump = LogFolder::path / "zn8dumpdata";
  std::filesystem::remove(dump);
  {
    Session listing("Zn8DumpSQLCodes=20001;", through(relay.port()));
    const Stmt stmt(listing.dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM NO_SUCH_TABLE"), SQL_NTS), SQL_ERROR)
        << listing.dbc.message();
  }
  std::ifstream file(dump);
  const std::string report{std::istreambuf_iterator<char>(file), {}};
  EXPECT_THAT(report, HasSubstr("\nTransport Pool:\ndbname=TEST,groupIPAddr="));
  EXPECT_THAT(report, HasSubstr(",transportPoolRequestsTotal=4,")) << report;
}

// A connect that a pooled transport takes is checked again by the server: a wrong password gets no
// session, and the transport that it was tried on is not pooled again.
TEST_F(Pooled, ASignOnOnAPooledTransportIsCheckedAgain) {
  const Derby guarded({.authentication = true});
  Relay toGuarded(uint16_t(std::stoi(guarded.port())));
  recorder.pool("maxTransports=2");
  const std::string good = through(toGuarded.port(), Derby::user, guarded.database());
  {
    const Session first("", good);
    ASSERT_TRUE(SQL_SUCCEEDED(first.rc)) << first.dbc.message();
  }
  std::string wrong = good;
  wrong.replace(wrong.find(Derby::password), std::string(Derby::password).size(), "wrong");
  {
    const Session refused("", wrong);
    EXPECT_EQ(refused.rc, SQL_ERROR);
    EXPECT_EQ(refused.dbc.sqlstate(), "08001");
  }
  const Session again("", good);
  ASSERT_TRUE(SQL_SUCCEEDED(again.rc)) << again.dbc.message();
  EXPECT_EQ(toGuarded.accepted(), 2U);
  auto group = countsOf(metrics(again.dbc, 1));
  EXPECT_EQ(group["rlsconvDeniedCount"], "1");
  EXPECT_EQ(group["createdTransportCount"], "2");
}

// A connect that names its user without proving it gets a session only where the same connect
// on a new transport would: never on a transport that the pool kept, whoever used it last, nor on
// a new one. The server checks it as it checks one with the pool off, and refuses it.
TEST_F(Pooled, AConnectWithoutAPasswordGetsASessionOnlyWhereANewTransportWould) {
  const Derby guarded({.authentication = true});
  Relay toGuarded(uint16_t(std::stoi(guarded.port())));
  const std::string port = std::to_string(toGuarded.port());
  const std::string target =
      "DATABASE=" + guarded.database() + ";HOSTNAME=127.0.0.1;PORT=" + port + ";PROTOCOL=TCPIP;";
  writeIni("[guarded]\nDatabase=" + guarded.database() + "\nHostname=127.0.0.1\nPort=" + port +
           "\nProtocol=TCPIP\n");
  const auto keywords = [&](const std::string& given) {
    return [&, given](SQLHDBC dbc) { return driverConnect(dbc, target + given); };
  };
  const auto dataSource = [](const char* user, const char* password, SQLSMALLINT length) {
    return [=](SQLHDBC dbc) {
      return SQLConnect(dbc, sqlText("guarded"), SQL_NTS, sqlText(user), SQL_NTS, sqlText(password),
                        length);
    };
  };
  const struct {
    std::string name;
    std::function<SQLRETURN(SQLHDBC)> connect;
  } refused[] = {
      {"UID=app", keywords("UID=app;")},
      {"UID=app;PWD=", keywords("UID=app;PWD=;")},
      {"UID=bob", keywords("UID=bob;")},
      {"SQLConnect app with an empty password", dataSource("app", "", 0)},
      {"SQLConnect bob with an empty password", dataSource("bob", "", SQL_NTS)},
      {"a wrong password", keywords("UID=app;PWD=wrong;")},
      {"another user's name", keywords("UID=bob;PWD=secret;")},
      {"APP in capitals", keywords("UID=APP;PWD=secret;")},
  };
  // Where the pool stands before each connect: what the last session that got in left.
  const struct {
    std::string name;
    bool pooled;
    const char* user;  // whose session went idle, or holds the only transport
    const char* password;
    bool held;
  } situations[] = {
      {"pool off", false, "app", "secret", false},
      {"app's transport idle", true, "app", "secret", false},
      {"bob's transport idle", true, "bob", "pw2", false},
      {"no transport idle", true, "app", "secret", true},
  };
  for (const auto& situation : situations) {
    if (situation.pooled) recorder.pool("maxTransports=4");
    for (const auto& attempt : refused) {
      SCOPED_TRACE(situation.name + ", " + attempt.name);
      auto last = std::make_unique<Session>(
          "", target + "UID=" + situation.user + ";PWD=" + situation.password + ";");
      ASSERT_TRUE(SQL_SUCCEEDED(last->rc)) << last->dbc.message();
      if (!situation.held) last.reset();
      const Dbc dbc(kept);
      EXPECT_EQ(attempt.connect(dbc), SQL_ERROR);
      EXPECT_EQ(dbc.sqlstate(), "08001") << dbc.message();
    }
  }
  // The pool goes on serving the connects that prove their user, each as the user it names.
  const struct {
    std::string keywords, currentUser;
  } admitted[] = {{"UID=bob;PWD=pw2;", "BOB"}, {"UID=app;PWD=secret;", "APP"}};
  for (const auto& [given, currentUser] : admitted) {
    const Session session("", target + given);
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    const Stmt stmt(session.dbc);
    EXPECT_EQ(firstValue(stmt, "VALUES CURRENT_USER"), currentUser);
  }
}

// A connect without a password takes a transport of its own even where the pool is at its limit
// and holds an idle one, which then gives its place up: it neither waits nor fails for want of one.
TEST_F(Pooled, AConnectWithoutAPasswordAtTheLimitTakesTheIdleTransportsPlace) {
  poolWith("maxTransports=1;maxTransportWaitTime=0");
  const std::string withoutPassword = "DATABASE=" + Derby::shared().database() +
                                      ";HOSTNAME=127.0.0.1;PORT=" + std::to_string(relay.port()) +
                                      ";PROTOCOL=TCPIP;UID=" + Derby::user + ";";
  const Session session("", withoutPassword);
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  EXPECT_EQ(relay.accepted(), 2U);
  EXPECT_TRUE(waitForOpen(1, 3s));
  auto group = countsOf(metrics(session.dbc, 1));
  EXPECT_EQ(group["transportRemovedFromPoolCount"], "1");
  EXPECT_EQ(group["blockedTransportPoolRequestCount"], "0");
  EXPECT_EQ(group["lwReuseTransportCount"], "0");
}

// `maxTransports` bounds the transports open at once. A connect beyond it waits
// `maxTransportWaitTime` for one to be given back, and fails when none is.
TEST_F(Pooled, AConnectBeyondTheLimitWaitsForATransport) {
  poolWith("maxTransports=2;maxTransportWaitTime=1");
  auto first = std::make_unique<Session>("", through(relay.port()));
  const Session second("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(first->rc) && SQL_SUCCEEDED(second.rc));

  const auto start = std::chrono::steady_clock::now();
  const Session third("", through(relay.port()));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(third.rc, SQL_ERROR);
  EXPECT_EQ(third.dbc.sqlstate(), "08001");
  EXPECT_EQ(third.dbc.nativeError(), -1040);
  EXPECT_THAT(third.dbc.message(), HasSubstr("gave no transport within 1 seconds: 2 are open"));
  EXPECT_GE(waited, 1s);
  EXPECT_EQ(relay.accepted(), 2U);

  // One given back meanwhile goes to the connect that waits for it, under the longer wait that
  // the connect that takes the first one's place pushes down.
  first.reset();
  recorder.pool("maxTransports=2;maxTransportWaitTime=30");
  auto pusher = std::make_unique<Session>("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(pusher->rc));
  auto waiting = std::async(std::launch::async, [&] {
    const Session fourth("", through(relay.port()));
    return fourth.rc;
  });
  while (countsOf(metrics(second.dbc, 1))["blockedTransportPoolRequestCount"] != "2") {
    std::this_thread::sleep_for(20ms);
  }
  pusher.reset();
  EXPECT_TRUE(SQL_SUCCEEDED(waiting.get()));
  EXPECT_EQ(relay.accepted(), 2U);
  auto group = countsOf(metrics(second.dbc, 1));
  EXPECT_EQ(group["failedBlockedTransportPoolRequestCount"], "1");
  EXPECT_GE(std::stoi(group["transportWaitTimeHWM"]), 1000);
}

// Connects that wait at once are each counted with their wait: the shortest wait is that of the
// one served first, not nothing.
TEST_F(Pooled, ConnectsThatWaitAtOnceCountTheirWaits) {
  poolWith("maxTransports=1;maxTransportWaitTime=30");
  auto holder = std::make_unique<Session>("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(holder->rc));
  std::vector<std::future<SQLRETURN>> waiting;
  for (int i = 0; i < 2; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] {
      const Session served("", through(relay.port()));
      return served.rc;
    }));
  }
  for (auto end = std::chrono::steady_clock::now() + 10s;
       countsOf(metrics(holder->dbc, 1))["blockedTransportPoolRequestCount"] != "2";
       std::this_thread::sleep_for(20ms)) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the two connects never waited";
  }
  std::this_thread::sleep_for(300ms);
  holder.reset();
  for (auto& served : waiting) EXPECT_TRUE(SQL_SUCCEEDED(served.get()));
  const Session reader("", through(relay.port()));
  auto group = countsOf(metrics(reader.dbc, 1));
  EXPECT_EQ(group["blockedTransportPoolRequestCount"], "2");
  EXPECT_EQ(group["failedBlockedTransportPoolRequestCount"], "0");
  const int lowest = std::stoi(group["transportWaitTimeLWM"]);
  EXPECT_GE(lowest, 300);
  EXPECT_GE(std::stoi(group["transportWaitTimeHWM"]), lowest);
  EXPECT_EQ(std::stoi(group["transportWaitTimeTotal"]),
            lowest + std::stoi(group["transportWaitTimeHWM"]));
  EXPECT_EQ(relay.accepted(), 1U);
}

// An idle transport is closed once it has been idle for `maxTransportIdleTime`.
TEST_F(Pooled, AnIdleTransportIsClosedAfterItsIdleTime) {
  recorder.pool("maxTransportIdleTime=1;maxRefreshInterval=1");
  const Session watching("", through(relay.port()));
  { const Session idle("", through(relay.port())); }
  EXPECT_EQ(relay.open(), 2U);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(relay.open(), 2U);
  EXPECT_TRUE(waitForOpen(1, 3s));
  auto group = countsOf(metrics(watching.dbc, 1));
  EXPECT_EQ(group["agedOutTransportCount"], "1");
  EXPECT_EQ(group["currentTransportsInPoolTotal"], "0");
}

// A transport whose server has gone is never handed out: the connect after the server's restart
// opens a new one.
TEST_F(Pooled, ATransportWhoseServerWasKilledIsNeverHandedOut) {
  KillableDerby server;
  recorder.pool("maxTransports=3");
  {
    const Session before("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(before.rc));
  }
  server.kill();
  server.start();
  const Session after("", server.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(after.rc)) << after.dbc.message();
  const Stmt stmt(after.dbc);
  EXPECT_EQ(firstValue(stmt, "VALUES 1"), "1");
  auto group = countsOf(metrics(after.dbc, 1));
  EXPECT_EQ(group["createdTransportCount"], "2");
  EXPECT_EQ(group["transportRemovedFromPoolCount"], "1");
  EXPECT_EQ(group["lwReuseTransportCount"], "0");
}

// The pool looks at its idle transports every `maxRefreshInterval`: one whose server has gone is
// closed then, with no connect asking for it.
TEST_F(Pooled, AnIdleTransportWhoseServerWentIsClosedAtTheNextRefresh) {
  KillableDerby server;
  recorder.pool("maxRefreshInterval=1;maxTransportIdleTime=-1");
  const Session watching("", server.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(watching.rc)) << watching.dbc.message();
  { const Session idle("", server.connectionString()); }
  EXPECT_EQ(countsOf(metrics(watching.dbc, 1))["currentTransportsInPoolTotal"], "1");
  server.kill();
  auto group = countsOf(metrics(watching.dbc, 1));
  for (auto end = std::chrono::steady_clock::now() + 5s;
       group["transportRemovedFromPoolCount"] == "0" && std::chrono::steady_clock::now() < end;
       group = countsOf(metrics(watching.dbc, 1))) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(group["transportRemovedFromPoolCount"], "1");
  EXPECT_EQ(group["currentTransportsInPoolTotal"], "0");
  EXPECT_EQ(group["agedOutTransportCount"], "0");
}

// A connection that a lost server moved to its alternate gives its transport back to the pool of
// the server that it reaches: a later connect to the lost server finds nothing of it there and
// fails as that server is gone, and the metrics of the moved connection are the alternate's.
TEST_F(Pooled, AReroutedTransportIsPooledUnderTheServerItReaches) {
  KillableDerby primary;
  KillableDerby alternate(primary.database());
  recorder.pool("maxTransports=4");
  // Each server's pool has its settings and an idle transport.
  for (const KillableDerby* server : {&primary, &alternate}) {
    const Session first("", server->connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(first.rc)) << first.dbc.message();
  }
  const std::string alternatePort = std::to_string(alternate.port());
  {
    const Session moved(
        "", primary.connectionString() + "AltHostName=127.0.0.1;AltPort=" + alternatePort + ";");
    ASSERT_TRUE(SQL_SUCCEEDED(moved.rc)) << moved.dbc.message();
    const Stmt stmt(moved.dbc);
    EXPECT_EQ(firstValue(stmt, "VALUES 1"), "1");
    primary.kill();
    if (SQLExecDirect(stmt, sqlText("VALUES 2"), SQL_NTS) == SQL_ERROR) {
      EXPECT_EQ(diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0).sqlstate, "08506");
    }
    SQLCloseCursor(stmt);
    EXPECT_EQ(firstValue(stmt, "VALUES 3"), "3");
    EXPECT_EQ(countsOf(metrics(moved.dbc, 1))["port"], alternatePort);
  }
  const Session lost("", primary.connectionString());
  EXPECT_EQ(lost.rc, SQL_ERROR);
  EXPECT_EQ(lost.dbc.sqlstate(), "08001") << lost.dbc.message();

  const Session reader("", alternate.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(reader.rc)) << reader.dbc.message();
  auto group = countsOf(metrics(reader.dbc, 1));
  EXPECT_EQ(group["createdTransportCount"], "1");
  EXPECT_EQ(group["lwReuseTransportCount"], "2");  // the moved connection's, and the reader's
  EXPECT_EQ(group["currentTransportsInPoolTotal"], "0");
}

// A transport that failed is closed, not pooled: the next connect opens another.
TEST_F(Pooled, ATransportThatFailedIsNotPooled) {
  recorder.pool("maxTransports=3");
  {
    const Session lost("", through(relay.port()));
    ASSERT_TRUE(SQL_SUCCEEDED(lost.rc));
    relay.cutAfter(0);
    const Stmt stmt(lost.dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_ERROR);
  }
  relay.cutAfter(Relay::never);
  const Session next("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(next.rc)) << next.dbc.message();
  EXPECT_EQ(relay.accepted(), 2U);
}

// An SQL error is the statement's, not the transport's: the disconnect after it pools the
// transport, and the next connect gets on over it. What each session committed is in the table.
TEST_F(Pooled, AnSqlErrorLeavesItsTransportPooled) {
  poolWith("maxTransports=4");
  {
    const Session setup("", through(relay.port()));
    const Stmt stmt(setup.dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE pooledkept"), SQL_NTS);
    run(stmt, "CREATE TABLE pooledkept (n INTEGER)");
  }
  const struct {
    const char* name;
    bool autocommit;
    bool prepared;
    const char* sql;
  } cases[] = {
      {"a table that isn't there", true, false, "SELECT * FROM no_such_table"},
      {"a schema that exists", true, false, "CREATE SCHEMA APP"},
      {"prepared", true, true, "SELECT * FROM no_such_table"},
      {"autocommit off, then a commit", false, false, "SELECT * FROM no_such_table"},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const Session session("", through(relay.port()));
      ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
      if (!c.autocommit) {
        ASSERT_EQ(SQLSetConnectAttr(session.dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
                  SQL_SUCCESS);
      }
      const Stmt stmt(session.dbc);
      run(stmt, "INSERT INTO pooledkept VALUES (" + std::to_string(++row) + ")");
      SQLRETURN rc = c.prepared ? SQLPrepare(stmt, sqlText(c.sql), SQL_NTS)
                                : SQLExecDirect(stmt, sqlText(c.sql), SQL_NTS);
      if (c.prepared && rc == SQL_SUCCESS) rc = SQLExecute(stmt);
      EXPECT_EQ(rc, SQL_ERROR);
      if (!c.autocommit) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, session.dbc, SQL_COMMIT), SQL_SUCCESS);
      }
      // With the statement still there, as an application leaves it.
      EXPECT_EQ(SQLDisconnect(session.dbc), SQL_SUCCESS);
    }
    EXPECT_EQ(relay.accepted(), 1U);
  }
  const Session next("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(next.rc)) << next.dbc.message();
  EXPECT_EQ(relay.accepted(), 1U);
  EXPECT_EQ(countsOf(metrics(next.dbc, 1))["transportRemovedFromPoolCount"], "0");

  const Session direct;
  const Stmt stmt(direct.dbc);
  run(stmt, "SELECT n FROM pooledkept ORDER BY n");
  std::string rows;
  for (SQLINTEGER n = 0; SQLFetch(stmt) == SQL_SUCCESS;) {
    SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
    rows += std::to_string(n) + ' ';
  }
  EXPECT_EQ(rows, "1 2 3 4 ");
}

// A transport whose reply ran out of time is closed too, though nothing has come on it yet: the
// server still owes it the reply, and the next connect opens another and gets on at once.
TEST_F(Pooled, ATransportWhoseReplyRanOutOfTimeIsNotPooled) {
  poolWith("maxTransports=4");
  const Session holder("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(holder.rc)) << holder.dbc.message();
  {
    const Stmt stmt(holder.dbc);
    SQLExecDirect(stmt, sqlText("DROP TABLE pooledlock"), SQL_NTS);
    run(stmt, "CREATE TABLE pooledlock (n INTEGER)");
    ASSERT_EQ(SQLSetConnectAttr(holder.dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
              SQL_SUCCESS);
    run(stmt, "LOCK TABLE pooledlock IN EXCLUSIVE MODE");
  }
  {
    const Session waiting("ReceiveTimeout=1;", through(relay.port()));
    ASSERT_TRUE(SQL_SUCCEEDED(waiting.rc)) << waiting.dbc.message();
    const Stmt stmt(waiting.dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM pooledlock"), SQL_NTS), SQL_ERROR);
  }
  const size_t opened = relay.accepted();
  const auto start = std::chrono::steady_clock::now();
  const Session next("", through(relay.port()));
  ASSERT_TRUE(SQL_SUCCEEDED(next.rc)) << next.dbc.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(relay.accepted(), opened + 1);
  const Stmt stmt(next.dbc);
  EXPECT_EQ(firstValue(stmt, "VALUES 1"), "1");
  SQLEndTran(SQL_HANDLE_DBC, holder.dbc, SQL_ROLLBACK);
}

// Many threads connect, query and disconnect at once with the pool on: every call succeeds and
// the server never sees more transports than the pool allows.
TEST_F(Pooled, ManyThreadsConnectQueryAndDisconnectAtOnce) {
  poolWith("maxTransports=3;maxTransportWaitTime=60");
  constexpr int threads = 8, rounds = 15;
  std::atomic<int> failures = 0;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        const Dbc dbc(kept);
        if (!SQL_SUCCEEDED(driverConnect(dbc, through(relay.port())))) {
          ++failures;
          continue;
        }
        const Stmt stmt(dbc);
        const std::string sql = "VALUES " + std::to_string(t * rounds + round);
        SQLINTEGER value = -1;
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)) ||
            SQLFetch(stmt) != SQL_SUCCESS ||
            SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, nullptr) != SQL_SUCCESS ||
            value != t * rounds + round) {
          ++failures;
        }
        SQLCloseCursor(stmt);
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(relay.accepted(), 3U);
}

}  // namespace
}  // namespace zn8::test
