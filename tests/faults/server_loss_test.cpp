// The server lost in the middle of a fetch, an insert or a commit: the call fails with a connection
// SQLSTATE (never success, the end of the data, or a wait without end), the handles can be freed,
// and once the server is back every commit that was reported is there.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "support/derby.h"
#include "support/killable_derby.h"
#include "support/odbc.h"
#include "support/paths.h"
#include "support/scripted_server.h"
#include "zn8xa.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

struct Connection {
  explicit Connection(const std::string& connectionString, bool xa = false) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    if (xa) SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
    connected = driverConnect(dbc, connectionString) == SQL_SUCCESS;
    EXPECT_TRUE(connected) << diagnosticsOf(SQL_HANDLE_DBC, dbc).front().message;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  }

  // The handles of a lost connection are freed as any others are.
  ~Connection() {
    if (stmt != SQL_NULL_HSTMT) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS) << sqlstate();
    }
    SQLDisconnect(dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  }

  SQLRETURN exec(const std::string& text) { return SQLExecDirect(stmt, sqlText(text), SQL_NTS); }
  std::string sqlstate() const {
    const auto all = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    return all.empty() ? "" : all.front().sqlstate + " " + all.front().message;
  }
  std::string connectionSqlstate() const { return sqlstateOf(SQL_HANDLE_DBC, dbc); }

  // Read while the connection is up: a lost one refuses its attributes.
  const zn8XaResourceTable& verbs() {
    if (xaVerbs == nullptr) SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &xaVerbs, 0, nullptr);
    return *static_cast<const zn8XaResourceTable*>(xaVerbs);
  }

  static std::string sqlstateOf(SQLSMALLINT type, SQLHANDLE handle) {
    const auto all = diagnosticsOf(type, handle);
    return all.empty() ? "" : all.front().sqlstate;
  }

  Env env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  SQLPOINTER xaVerbs = nullptr;
};

class ServerLoss : public testing::Test {
 protected:
  static void SetUpTestSuite() { derby = new KillableDerby(); }
  static void TearDownTestSuite() { delete derby; }

  void TearDown() override {
    derby->kill();
    derby->start();
  }

  static KillableDerby* derby;
};

KillableDerby* ServerLoss::derby = nullptr;

TEST_F(ServerLoss, AFetchAfterTheServerDiesFailsOnceItNeedsTheServer) {
  {
    Connection setup(derby->connectionString());
    ASSERT_EQ(setup.exec("CREATE TABLE wide (id INTEGER, filler VARCHAR(400))"), SQL_SUCCESS)
        << setup.sqlstate();
    ASSERT_EQ(setup.exec("INSERT INTO wide VALUES (1, '" + std::string(400, 'x') + "')"),
              SQL_SUCCESS);
    for (int doubling = 0; doubling < 12; ++doubling) {
      ASSERT_EQ(setup.exec("INSERT INTO wide SELECT id + " + std::to_string(1 << doubling) +
                           ", filler FROM wide"),
                SQL_SUCCESS)
          << setup.sqlstate();
    }
  }
  Connection reader(derby->connectionString());
  ASSERT_EQ(reader.exec("SELECT id, filler FROM wide"), SQL_SUCCESS) << reader.sqlstate();
  ASSERT_EQ(SQLFetch(reader.stmt), SQL_SUCCESS);
  derby->kill();

  int rows = 1;
  SQLRETURN rc = SQL_SUCCESS;
  while ((rc = SQLFetch(reader.stmt)) == SQL_SUCCESS) ++rows;
  EXPECT_EQ(rc, SQL_ERROR) << "after " << rows << " of 4096 rows";
  EXPECT_LT(rows, 4096);
  EXPECT_THAT(reader.sqlstate(), testing::MatchesRegex("(08|40003).*"));
  EXPECT_EQ(reader.exec("VALUES 1"), SQL_ERROR);
  EXPECT_THAT(reader.sqlstate(), testing::MatchesRegex("(08|40003).*"));
}

// The server dies at a moment of its own while inserts and commits follow each other.
TEST_F(ServerLoss, EveryReportedCommitSurvivesTheServerDyingInTheMiddleOfTheWork) {
  {
    Connection setup(derby->connectionString());
    ASSERT_EQ(setup.exec("CREATE TABLE journal (id INTEGER NOT NULL, note VARCHAR(100))"),
              SQL_SUCCESS);
  }
  // Counted from the first reported commit, so that each round has some however slow the server.
  for (const auto delay : {0ms, 300ms, 700ms}) {
    SCOPED_TRACE(std::to_string(delay.count()) + " ms");
    const int firstId = int(delay.count() + 1) * 100000;
    std::set<int> reported;
    std::atomic<bool> committed = false;
    int attempted = -1;
    std::string failedWith;
    {
      Connection writer(derby->connectionString() + "AUTOCOMMIT=0;");
      ASSERT_TRUE(writer.connected);
      std::jthread killer([&](std::stop_token stop) {
        while (!committed && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(delay);
        derby->kill();
      });
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      for (int id = firstId;; ++id) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loss went unnoticed";
        attempted = id;
        const std::string values = std::to_string(id) + ", '" + std::string(80, 'n') + "'";
        if (writer.exec("INSERT INTO journal VALUES (" + values + ")") != SQL_SUCCESS) {
          failedWith = "insert " + writer.sqlstate();
          break;
        }
        if (SQLEndTran(SQL_HANDLE_DBC, writer.dbc, SQL_COMMIT) != SQL_SUCCESS) {
          failedWith = "commit " + writer.connectionSqlstate();
          break;
        }
        reported.insert(id);
        committed = true;
      }
      EXPECT_THAT(failedWith, testing::MatchesRegex("(insert|commit) (08...|40003).*"));
      EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer.dbc, SQL_COMMIT), SQL_ERROR) << "and after it";
      EXPECT_THAT(writer.connectionSqlstate(), testing::MatchesRegex("(08|40003).*"));
    }
    ASSERT_FALSE(reported.empty());

    derby->start();
    Connection check(derby->connectionString());
    ASSERT_EQ(check.exec("SELECT id FROM journal WHERE id >= " + std::to_string(firstId) +
                         " AND id < " + std::to_string(firstId + 100000)),
              SQL_SUCCESS)
        << check.sqlstate();
    SQLINTEGER id = 0;
    SQLBindCol(check.stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
    std::set<int> present;
    while (SQLFetch(check.stmt) == SQL_SUCCESS) present.insert(id);
    for (const int done : reported) EXPECT_TRUE(present.contains(done)) << done;
    // Only the commit whose reply was lost may have taken effect without being reported.
    present.erase(attempted);
    EXPECT_EQ(present, reported);
  }
}

// Rows of units of work: each unit's rows go in together and are committed together.
constexpr const char* unitInsert = "INSERT INTO units VALUES (?, ?, ?)";

// Writes the rows of `unit`, each with `body` (empty: NULL), one execute each or as one chain.
bool insertUnit(Connection& app, int unit, int rows, const std::string& body, bool chained,
                std::string& failedWith) {
  const auto failed = [&](const char* call) {
    failedWith = std::string(call) + " " + app.sqlstate();
    return false;
  };
  SQLINTEGER unitKey = unit, row = 0;
  SQLLEN bodyLength = body.empty() ? SQL_NULL_DATA : SQLLEN(body.size());
  SQLBindParameter(app.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &unitKey, 0,
                   nullptr);
  SQLBindParameter(app.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row, 0, nullptr);
  SQLBindParameter(app.stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 1000000, 0,
                   const_cast<char*>(body.data()), 0, &bodyLength);
  if (SQLPrepare(app.stmt, sqlText(unitInsert), SQL_NTS) != SQL_SUCCESS) return failed("prepare");
  if (chained && SQLSetStmtAttr(app.stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0) != SQL_SUCCESS)
    return failed("begin");
  for (row = 0; row < rows; ++row) {
    if (SQLExecute(app.stmt) != SQL_SUCCESS) return failed("insert");
  }
  if (chained && SQLSetStmtAttr(app.stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0) != SQL_SUCCESS)
    return failed("chain");
  return true;
}

XID unitBranch(int unit) {
  const std::string gtrid = "killed-" + std::to_string(unit);
  XID xid{};
  xid.formatID = 4713;
  xid.gtrid_length = long(gtrid.size());
  xid.bqual_length = 1;
  std::memcpy(xid.data, gtrid.data(), gtrid.size());
  xid.data[gtrid.size()] = 'b';
  return xid;
}

// The units of work of a round, and the rows and LOB bytes that each of them left.
std::map<int, std::pair<int, int64_t>> unitsIn(Connection& check, int first, int last) {
  EXPECT_EQ(
      check.exec("SELECT unit, COUNT(*), COALESCE(SUM(LENGTH(body)), 0) FROM units WHERE "
                 "unit >= " +
                 std::to_string(first) + " AND unit <= " + std::to_string(last) + " GROUP BY unit"),
      SQL_SUCCESS)
      << check.sqlstate();
  SQLINTEGER unit = 0, rows = 0;
  SQLBIGINT bytes = 0;
  SQLBindCol(check.stmt, 1, SQL_C_SLONG, &unit, 0, nullptr);
  SQLBindCol(check.stmt, 2, SQL_C_SLONG, &rows, 0, nullptr);
  SQLBindCol(check.stmt, 3, SQL_C_SBIGINT, &bytes, 0, nullptr);
  std::map<int, std::pair<int, int64_t>> units;
  // A sum over NULLs warns that it passed them over.
  while (SQL_SUCCEEDED(SQLFetch(check.stmt))) units[unit] = {rows, bytes};
  SQLFreeStmt(check.stmt, SQL_CLOSE);
  SQLFreeStmt(check.stmt, SQL_UNBIND);
  return units;
}

// The server dies while a LOB goes in, while a chain of inserts is flushed, or between the
// prepare and the commit of an XA branch: after the restart each unit whose commit was reported
// is there whole, and of the others only the unit in flight may be, and then whole too.
TEST_F(ServerLoss, EveryReportedUnitOfWorkSurvivesWholeAndNoOtherDoes) {
  {
    Connection setup(derby->connectionString());
    ASSERT_EQ(setup.exec("CREATE TABLE units (unit INTEGER NOT NULL, row INTEGER NOT NULL, "
                         "body BLOB(1M))"),
              SQL_SUCCESS)
        << setup.sqlstate();
  }
  const std::string lob(256 * 1024, 'L');
  // The unit of an XA round that the server dies in, between its prepare and its commit.
  constexpr int xaUnitKilled = 3;
  struct Work {
    const char* name;
    bool xa;
    int rows;                 // of a unit
    const std::string& body;  // of each row
    bool chained;
  };
  const std::string none;
  const Work works[] = {
      {"a LOB insert", false, 1, lob, false},
      {"a chained insert", false, 20, none, true},
      {"an XA branch", true, 2, none, false},
  };
  int round = 0;
  for (const Work& work : works) {
    for (const auto delay : work.xa ? std::vector{0ms} : std::vector{0ms, 300ms}) {
      SCOPED_TRACE(std::string(work.name) + ", " + std::to_string(delay.count()) + " ms");
      const int firstUnit = ++round * 100000;
      std::set<int> reported;
      int attempted = -1;
      std::string failedWith;
      {
        Connection app(derby->connectionString() + (work.xa ? "" : "AUTOCOMMIT=0;"), work.xa);
        ASSERT_TRUE(app.connected);
        if (work.xa) app.verbs();
        std::atomic<bool> committed = false;
        std::jthread killer([&](std::stop_token stop) {
          if (work.xa) return;
          while (!committed && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
          std::this_thread::sleep_for(delay);
          derby->kill();
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (int unit = firstUnit;; ++unit) {
          ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loss went unnoticed";
          attempted = unit;
          XID xid = unitBranch(unit);
          if (work.xa && app.verbs().start(app.dbc, &xid, TMNOFLAGS) != XA_OK) {
            failedWith = "start " + app.connectionSqlstate();
            break;
          }
          if (!insertUnit(app, unit, work.rows, work.body, work.chained, failedWith)) break;
          if (work.xa) {
            if (app.verbs().end(app.dbc, &xid, TMSUCCESS) != XA_OK ||
                app.verbs().prepare(app.dbc, &xid) != XA_OK) {
              failedWith = "prepare " + app.connectionSqlstate();
              break;
            }
            if (unit == firstUnit + xaUnitKilled) derby->kill();
            if (app.verbs().commit(app.dbc, &xid, TMNOFLAGS) != XA_OK) {
              failedWith = "commit " + app.connectionSqlstate();
              break;
            }
          } else if (SQLEndTran(SQL_HANDLE_DBC, app.dbc, SQL_COMMIT) != SQL_SUCCESS) {
            failedWith = "commit " + app.connectionSqlstate();
            break;
          }
          reported.insert(unit);
          committed = true;
        }
        EXPECT_THAT(failedWith, testing::MatchesRegex("[a-z]+ (08...|40003).*"));
        if (work.xa) {
          EXPECT_EQ(failedWith.substr(0, 7), "commit ") << "killed after the prepare";
        }
      }
      ASSERT_FALSE(reported.empty());

      derby->start();
      if (work.xa) {
        // The branch in doubt is the one in flight, and the transaction manager settles it.
        Connection manager(derby->connectionString(), true);
        XID found[8];
        ASSERT_EQ(manager.verbs().recover(manager.dbc, found, 8, TMSTARTRSCAN | TMENDRSCAN), 1);
        EXPECT_EQ(std::string(found[0].data, size_t(found[0].gtrid_length)),
                  "killed-" + std::to_string(attempted));
        EXPECT_EQ(manager.verbs().rollback(manager.dbc, &found[0]), XA_OK);
      }
      Connection check(derby->connectionString());
      auto present = unitsIn(check, firstUnit, attempted);
      const std::pair<int, int64_t> whole = {work.rows, int64_t(work.body.size()) * work.rows};
      for (const int done : reported) EXPECT_EQ(present[done], whole) << done;
      if (present.contains(attempted)) {
        EXPECT_EQ(present[attempted], whole) << "in flight";
      }
      present.erase(attempted);
      EXPECT_EQ(present.size(), reported.size());
    }
  }
}

// Where the moment matters, a scripted server closes the connection in place of one reply.
TEST(ScriptedLoss, ALostReplyToAFetchAnInsertOrACommitIsAConnectionError) {
  ResultSet rows{.columns = {{"N", WireType::Integer}}, .blockSize = 40};
  for (int64_t n = 0; n < 100; ++n) rows.rows.push_back({n});
  const struct {
    const char* what;
    drda::CodePoint command;
  } cases[] = {{"fetch", drda::CNTQRY}, {"insert", drda::EXCSQLIMM}, {"commit", drda::RDBCMM}};
  for (const auto& lost : cases) {
    SCOPED_TRACE(lost.what);
    ScriptedServer server;
    server.on("FROM t", {.query = rows});
    Connection app(server.connectionString() + "AUTOCOMMIT=0;");
    ASSERT_TRUE(app.connected);
    std::string sqlstate;
    SQLRETURN rc = SQL_SUCCESS;
    if (lost.command == drda::CNTQRY) {
      ASSERT_EQ(app.exec("SELECT n FROM t"), SQL_SUCCESS);
      server.breakNext(lost.command, Fault::Close);
      int fetched = 0;
      while ((rc = SQLFetch(app.stmt)) == SQL_SUCCESS) ++fetched;
      EXPECT_LT(fetched, 100);
      sqlstate = app.sqlstate();
    } else if (lost.command == drda::EXCSQLIMM) {
      server.breakNext(lost.command, Fault::Close);
      rc = app.exec("INSERT INTO t VALUES (1)");
      sqlstate = app.sqlstate();
    } else {
      ASSERT_EQ(app.exec("INSERT INTO t VALUES (1)"), SQL_SUCCESS);
      server.breakNext(lost.command, Fault::Close);
      rc = SQLEndTran(SQL_HANDLE_DBC, app.dbc, SQL_COMMIT);
      sqlstate = app.connectionSqlstate();
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_THAT(sqlstate, testing::MatchesRegex("(08|40003).*"));
    EXPECT_EQ(app.exec("VALUES 1"), SQL_ERROR) << "the connection is gone";
    EXPECT_THAT(app.sqlstate(), testing::MatchesRegex("(08|40003).*"));
  }
}

}  // namespace
}  // namespace zn8::test
