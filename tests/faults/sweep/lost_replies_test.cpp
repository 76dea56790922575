// Every request of each scenario with its reply lost in turn, whole or cut in half, on a connection
// whose alternate is the same Derby reached directly. Each call's answer is one of three kinds:
// success, and its work done once; 40003 or 08007, and its work done at most once; an error that
// says nothing was done, and nothing of its unit done. The table, read on a fresh connection after
// each run, shows which.
#include <gmock/gmock.h>

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "faults/conversation.h"
#include "support/derby.h"
#include "support/lossy_relay.h"
#include "support/odbc.h"
#include "support/paths.h"

namespace zn8::test {
namespace {

// Answers that leave the outcome of the unit of work open.
constexpr std::string_view outcomeUnknown[] = {"40003", "08007"};
// Answers that say nothing of the unit of work was done.
constexpr std::string_view nothingDone[] = {"08506", "40001"};

bool among(std::span<const std::string_view> states, std::string_view state) {
  return std::ranges::find(states, state) != states.end();
}

// What a call does to the table, whose measure is the sum of its column N: each row goes in with
// N = 1, and an update of the counter adds 1.
struct Effect {
  int adds = 0;
  bool endsUnit = false;  // its success commits the unit of work
  bool discards = false;  // its success rolls the unit back
};

// One run of a scenario: the calls' answers, and what the table may hold after them.
class Play {
 public:
  Play(SQLHDBC dbc, std::string table, bool autocommit)
      : dbc(dbc), table(std::move(table)), autocommit(autocommit) {}

  // What a statement that changes `rows` does: under autocommit it commits them.
  Effect changes(int rows) const { return {rows, autocommit}; }
  static Effect commits() { return {0, true}; }
  static Effect rollsBack() { return {0, false, true}; }
  static Effect none() { return {}; }
  std::string insert() const { return "INSERT INTO " + table + " VALUES (?, 1)"; }

  // Takes the answer of a call; false where the application stops here, as after a failure.
  bool answer(const char* call, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, Effect effect) {
    said += std::string(call) + ": " + std::to_string(rc);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) {
      said += "\n";
      pending += effect.adds;
      if (effect.endsUnit) committed += std::exchange(pending, 0);
      if (effect.discards) pending = 0;
      return true;
    }
    const std::vector<Diagnostic> records = diagnosticsOf(type, handle);
    const std::string state = records.empty() ? "" : records.front().sqlstate;
    said += " " + state + " " + (records.empty() ? "" : records.front().message) + "\n";
    if (among(outcomeUnknown, state)) {
      unknown = pending + effect.adds;
    } else if (!among(nothingDone, state)) {
      fault("an answer of no kind");
    }
    pending = 0;
    stopped = true;
    return false;
  }

  // What the run shows wrong besides the table: an answer of no kind, or a call that succeeded
  // without doing what it says.
  void fault(const std::string& what) { faults += what + "\n"; }

  SQLHDBC dbc;
  const std::string table;
  const bool autocommit;
  int committed = 0;  // certainly stored
  int pending = 0;    // in the open unit of work
  int unknown = 0;    // that the call of unknown outcome may have stored besides
  bool stopped = false;
  std::string said;
  std::string faults;
};

// A fresh statement on the play's connection, freed with it.
struct Statement : Stmt {
  explicit Statement(Play& play) : Stmt(play.dbc) {}
};

void insertDirectly(Play& play) {
  Statement stmt(play);
  play.answer("SQLExecDirect",
              SQLExecDirect(stmt, sqlText("INSERT INTO " + play.table + " VALUES (1, 1)"), SQL_NTS),
              SQL_HANDLE_STMT, stmt, play.changes(1));
}

void insertPreparedTwice(Play& play) {
  Statement stmt(play);
  SQLINTEGER id = 1;
  if (!play.answer("SQLPrepare", SQLPrepare(stmt, sqlText(play.insert()), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, Play::none()))
    return;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  for (int round = 0; round < 2; ++round, ++id) {
    if (!play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, play.changes(1)))
      return;
  }
}

void updateCounter(Play& play) {
  Statement stmt(play);
  const std::string update = "UPDATE " + play.table + " SET N = N + 1 WHERE ID = 0";
  if (!play.answer("SQLPrepare", SQLPrepare(stmt, sqlText(update), SQL_NTS), SQL_HANDLE_STMT, stmt,
                   Play::none()))
    return;
  play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, play.changes(1));
}

// A prepared insert, then an array of three: under autocommit off the driver's own savepoint
// guards the array inside the application's unit.
void insertArray(Play& play) {
  Statement stmt(play);
  SQLINTEGER ids[3] = {1, 2, 3};
  if (!play.answer("SQLPrepare", SQLPrepare(stmt, sqlText(play.insert()), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, Play::none()))
    return;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  if (!play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, play.changes(1))) return;
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0);
  play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, play.changes(3));
}

// Reads the measure back: what it fetches is what the play holds so far.
void queryAndFetch(Play& play) {
  Statement stmt(play);
  const std::string query = "SELECT SUM(N) FROM " + play.table;
  if (!play.answer("SQLExecDirect", SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, Play::none()))
    return;
  SQLINTEGER sum = -1;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &sum, 0, nullptr);
  if (!play.answer("SQLFetch", SQLFetch(stmt), SQL_HANDLE_STMT, stmt, Play::none())) return;
  if (sum != play.committed + play.pending) play.fault("the fetch read " + std::to_string(sum));
  play.answer("SQLCloseCursor", SQLCloseCursor(stmt), SQL_HANDLE_STMT, stmt, Play::none());
}

// Three executes between the chain's begin and its end travel together at the end.
void chainOfThree(Play& play) {
  Statement stmt(play);
  SQLINTEGER id = 1;
  if (!play.answer("SQLPrepare", SQLPrepare(stmt, sqlText(play.insert()), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, Play::none()))
    return;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
  if (!play.answer("chain's begin", SQLSetStmtAttr(stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0),
                   SQL_HANDLE_STMT, stmt, Play::none()))
    return;
  for (; id <= 3; ++id) {
    if (!play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, Play::none())) return;
  }
  play.answer("chain's end", SQLSetStmtAttr(stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0),
              SQL_HANDLE_STMT, stmt, {3, play.autocommit});
}

// Where the server keeps its message and catalog procedures, as it says itself.
std::string systemSchema(Play& play) {
  Statement probe(play);
  const char* query =
      "SELECT s.schemaname FROM sys.sysaliases a JOIN sys.sysschemas s ON a.schemaid = "
      "s.schemaid WHERE a.alias = 'SQLCAMESSAGE' AND s.schemaname LIKE 'SYS%'";
  if (!play.answer("SQLExecDirect", SQLExecDirect(probe, sqlText(query), SQL_NTS), SQL_HANDLE_STMT,
                   probe, Play::none()))
    return "";
  char name[129] = "";
  if (!play.answer("SQLFetch", SQLFetch(probe), SQL_HANDLE_STMT, probe, Play::none())) return "";
  SQLGetData(probe, 1, SQL_C_CHAR, name, sizeof name, nullptr);
  return name;
}

// A prepared CALL whose two output parameters come back with its reply, and only with its own.
void callWithOutputs(Play& play) {
  const std::string schema = systemSchema(play);
  if (schema.empty()) return;
  Statement stmt(play);
  SQLINTEGER returnCode = -1;
  char message[2401] = "";
  SQLLEN messageLength = -7, returnLength = -7;
  const std::string call = "CALL " + schema +
                           ".SQLCAMESSAGE(-20001, 0, 'NOSUCHTABLE', 'CSS10140', 0, 0, 0, 0, 0, "
                           "0, '', '42X05', '', 'en_US', ?, ?)";
  if (!play.answer("SQLPrepare", SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_HANDLE_STMT, stmt,
                   Play::none()))
    return;
  SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0, message,
                   sizeof message, &messageLength);
  SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returnCode, 0,
                   &returnLength);
  if (!play.answer("SQLExecute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt, Play::none())) return;
  if (messageLength <= 0 || returnLength != 4) play.fault("the outputs were not written");
}

// The procedures of the tests' jar, installed once in the process; false where it wasn't built.
bool installProcedures() {
  static const bool installed = [] {
    const std::string procedures = buildPath("tests/test_procedures.jar");
    if (!std::ifstream(procedures).good()) return false;
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    if (driverConnect(dbc, Derby::shared().connectionString()) != SQL_SUCCESS) return false;
    const std::string jar = "APP.SWEEP" + std::to_string(::getpid());
    for (const std::string& sql :
         {"CALL SQLJ.INSTALL_JAR('" + procedures + "', '" + jar + "', 0)",
          "CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.database.classpath', '" + jar + "')",
          std::string("CREATE PROCEDURE STORE_AND_TWO(IN T VARCHAR(128)) LANGUAGE JAVA PARAMETER "
                      "STYLE JAVA MODIFIES SQL DATA DYNAMIC RESULT SETS 2 EXTERNAL NAME "
                      "'ResultSets.storeAndTwo'")}) {
      Stmt stmt(dbc);
      if (SQLExecDirect(stmt, sqlText(sql), SQL_NTS) != SQL_SUCCESS) {
        ADD_FAILURE() << sql << ": " << stmt.message();
        return false;
      }
    }
    return true;
  }();
  return installed;
}

// A CALL that stores a row and leaves two result sets: under autocommit its unit ends when the
// last set closes, which SQLCloseCursor's request does, or SQLMoreResults' past the last set.
void callWithResultSets(Play& play, bool closedByMoreResults) {
  Statement stmt(play);
  const std::string call = "CALL STORE_AND_TWO('" + play.table + "')";
  if (!play.answer("SQLExecDirect", SQLExecDirect(stmt, sqlText(call), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, {1, false}))
    return;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
  }
  if (!play.answer("SQLMoreResults", SQLMoreResults(stmt), SQL_HANDLE_STMT, stmt, Play::none()))
    return;
  if (!play.answer("SQLFetch", SQLFetch(stmt), SQL_HANDLE_STMT, stmt, Play::none())) return;
  if (closedByMoreResults) {
    play.answer("SQLMoreResults", SQLMoreResults(stmt), SQL_HANDLE_STMT, stmt,
                {0, play.autocommit});
  } else {
    play.answer("SQLCloseCursor", SQLCloseCursor(stmt), SQL_HANDLE_STMT, stmt,
                {0, play.autocommit});
  }
}

void callClosedByCloseCursor(Play& play) { callWithResultSets(play, false); }
void callClosedByMoreResults(Play& play) { callWithResultSets(play, true); }

// The counter row changed through a scrollable cursor that locks it: under autocommit the change
// is committed with it, and the cursor stays open.
void updateThroughSetPos(Play& play) {
  Statement stmt(play);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
  const std::string query = "SELECT ID, N FROM " + play.table + " WHERE ID = 0";
  if (!play.answer("SQLExecDirect", SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_HANDLE_STMT,
                   stmt, Play::none()))
    return;
  SQLINTEGER id = -1, n = -1;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_SLONG, &n, 0, nullptr);
  if (!play.answer("SQLFetch", SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_HANDLE_STMT, stmt,
                   Play::none()))
    return;
  ++n;
  if (!play.answer("SQLSetPos", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_HANDLE_STMT,
                   stmt, play.changes(1)))
    return;
  play.answer("SQLCloseCursor", SQLCloseCursor(stmt), SQL_HANDLE_STMT, stmt, Play::none());
}

void catalogCall(Play& play) {
  Statement stmt(play);
  if (!play.answer(
          "SQLTables",
          SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText(play.table), SQL_NTS, nullptr, 0),
          SQL_HANDLE_STMT, stmt, Play::none()))
    return;
  if (!play.answer("SQLFetch", SQLFetch(stmt), SQL_HANDLE_STMT, stmt, Play::none())) return;
  char name[129] = "";
  SQLGetData(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr);
  if (name != play.table) play.fault(std::string("the catalog named ") + name);
}

// Under autocommit off the catalog call comes inside the insert's unit of work.
void insertThenCatalogCall(Play& play) {
  insertDirectly(play);
  if (!play.stopped) catalogCall(play);
}

// Two rows rolled back, then one committed.
void rollBackThenInsert(Play& play) {
  insertDirectly(play);
  if (play.stopped) return;
  insertDirectly(play);
  if (play.stopped) return;
  if (!play.answer("SQLEndTran", SQLEndTran(SQL_HANDLE_DBC, play.dbc, SQL_ROLLBACK), SQL_HANDLE_DBC,
                   play.dbc, Play::rollsBack()))
    return;
  insertDirectly(play);
}

struct Scenario {
  const char* name;
  void (*play)(Play&);
  bool counter = false;  // the table starts with the counter's row (0, 0)
  bool needsProcedures = false;
  const char* keywords = "";  // of the connection
  bool warned = false;        // a seamless failover is reported (01000, CLI0212W)
};

const Scenario scenarios[] = {
    {"direct insert", insertDirectly},
    {"prepared insert run twice", insertPreparedTwice},
    {"prepared update of a counter", updateCounter, true},
    {"array insert after a single row", insertArray},
    {"array insert after a single row, a failover reported", insertArray, false, false, "", true},
    {"query and its fetch", queryAndFetch, true},
    {"chain of three executions", chainOfThree},
    {"chain of three executions, its rows buffered", chainOfThree, false, false,
     "ColumnwiseMRI=ON;"},
    {"CALL with outputs", callWithOutputs},
    {"CALL with result sets, closed by SQLCloseCursor", callClosedByCloseCursor, false, true},
    {"CALL with result sets, read to their end", callClosedByMoreResults, false, true},
    {"positioned update through SQLSetPos", updateThroughSetPos, true},
    {"catalog call", catalogCall},
    {"insert, then a catalog call", insertThenCatalogCall},
    {"rollback, then an insert", rollBackThenInsert},
};

class LostReplies : public testing::Test {
 protected:
  void SetUp() override {
    if (Derby::shared().host() != "127.0.0.1") GTEST_SKIP() << "the relay reaches loopback only";
  }

  static std::string direct() { return Derby::shared().connectionString(); }
  std::string throughRelay() const {
    const std::string port = Derby::shared().port();
    return onPort(direct(), uint16_t(std::stoi(port)), relay.port()) +
           "AltHostName=127.0.0.1;AltPort=" + port + ";";
  }

  static std::string freshTable(const Scenario& scenario) {
    static int made = 0;
    const std::string table = "SWEEP" + std::to_string(++made);
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc setup(env);
    EXPECT_EQ(driverConnect(setup, direct()), SQL_SUCCESS) << setup.message();
    Stmt stmt(setup);
    std::string sql = "CREATE TABLE " + table + " (ID INTEGER, N INTEGER)";
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    if (scenario.counter) {
      sql = "INSERT INTO " + table + " VALUES (0, 0)";
      EXPECT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    }
    return table;
  }

  // One run: the scenario, then under autocommit off its commit; the requests that it made.
  // `lost` arms the relay for the request of the run that it names (0: none).
  int run(const Scenario& scenario, bool autocommit, int lost, LossyRelay::Loss loss) {
    const std::string table = freshTable(scenario);
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    SQLSetConnectAttr(dbc, SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING,
                      SQLPOINTER(uintptr_t(scenario.warned)), 0);
    EXPECT_EQ(driverConnect(
                  dbc, throughRelay() + scenario.keywords + (autocommit ? "" : "AUTOCOMMIT=0;")),
              SQL_SUCCESS)
        << dbc.message();
    Play play(dbc, table, autocommit);
    const int before = relay.requests();
    const int lostBefore = relay.repliesLost();
    if (lost > 0) relay.loseReply(lost, loss);
    scenario.play(play);
    if (!autocommit && !play.stopped) {
      play.answer("SQLEndTran", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc,
                  Play::commits());
    }
    const int requests = relay.requests() - before;
    relay.loseReply(0);
    if (!autocommit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);

    const int stored = countOn(direct(), "SELECT COALESCE(SUM(N), 0) FROM " + table);
    const bool held =
        stored == play.committed || (play.unknown > 0 && stored == play.committed + play.unknown);
    EXPECT_TRUE(held && play.faults.empty())
        << play.faults << "the table holds " << stored << ", where " << play.committed
        << " is certain and " << play.unknown << " may be added, after\n"
        << play.said;
    EXPECT_TRUE(lost > 0 || !play.stopped) << "the run without a loss failed:\n" << play.said;
    ++runs;
    if (relay.repliesLost() > lostBefore) ++losses;
    return requests;
  }

  LossyRelay relay{uint16_t(std::stoi(Derby::shared().port())), std::chrono::seconds(1800)};
  int runs = 0;
  int losses = 0;  // runs in which a reply was lost
};

TEST_F(LostReplies, EveryAnswerSaysWhatTheTableHolds) {
  for (const Scenario& scenario : scenarios) {
    if (scenario.needsProcedures && !installProcedures()) {
      ADD_FAILURE() << "the procedures' jar was not built: no Java compiler";
      continue;
    }
    for (const bool autocommit : {true, false}) {
      SCOPED_TRACE(std::string(scenario.name) + (autocommit ? "" : ", autocommit off"));
      const int requests = run(scenario, autocommit, 0, LossyRelay::Loss::Whole);
      for (int lost = 1; lost <= requests; ++lost) {
        for (const auto loss : {LossyRelay::Loss::Whole, LossyRelay::Loss::FirstHalf}) {
          SCOPED_TRACE(testing::Message()
                       << "reply " << lost << " of " << requests << " lost"
                       << (loss == LossyRelay::Loss::Whole ? "" : " after its first half"));
          run(scenario, autocommit, lost, loss);
        }
      }
    }
  }
  std::cout << runs << " runs, " << losses << " of them with a reply lost\n";
}

}  // namespace
}  // namespace zn8::test
