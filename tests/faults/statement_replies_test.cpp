// The replies to a positioned update, a static SELECT INTO, an array insert, a CALL with output
// parameters and one of the server's message procedure, recorded whole and replayed with one
// exchange lost, repeated in its successor's place or swapped with it, and with one object of a
// reply dropped or repeated. Every run gives
// what the whole one gave, or fails with the SQLSTATE of a damaged conversation (or of a lost one,
// where the replies ran out, or of a commit whose outcome is not known) at the first call whose
// answer differs: no call succeeds on a reply that answers another request.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "faults/conversation.h"
#include "faults/recording.h"
#include "support/derby.h"
#include "support/package_identity.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Recording = std::vector<SentExchange>;

// What the calls of a run gave, a line each: the call's name, its return code and, when it did
// not succeed plainly, the SQLSTATE of its first record; and the values that it read.
class Transcript {
 public:
  // Notes the outcome of a call; true when it succeeded.
  bool operator()(const std::string& call, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    std::string line = call + " " + std::to_string(rc);
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
      const std::vector<Diagnostic> records = diagnosticsOf(type, handle);
      line += " " + (records.empty() ? std::string("none") : records.front().sqlstate);
    }
    lines.push_back(line);
    return SQL_SUCCEEDED(rc);
  }
  bool operator()(const std::string& call, SQLRETURN rc, SQLHSTMT stmt) {
    return (*this)(call, rc, SQL_HANDLE_STMT, stmt);
  }
  void note(const std::string& value) { lines.push_back("  " + value); }

  std::vector<std::string> lines;
};

// A statement whose allocation is a call like the others: after a damaged conversation it fails.
class Statement {
 public:
  Statement(SQLHDBC dbc, Transcript& calls) {
    calls("allocate", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_), SQL_HANDLE_DBC, dbc);
  }
  Statement(const Statement&) = delete;
  ~Statement() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  operator SQLHSTMT() const { return stmt_; }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// The calls of one scenario, on a connection that the runner made, its `connected` step noted.
using Calls = std::function<void(SQLHDBC, Transcript&)>;

Transcript converse(const std::string& connectionString, const Calls& calls,
                    const std::function<void()>& connected = {}) {
  Transcript transcript;
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  if (!transcript("connect", driverConnect(dbc, connectionString), SQL_HANDLE_DBC, dbc))
    return transcript;
  if (connected) connected();
  calls(dbc, transcript);
  return transcript;
}

// ---- The ways a recording is spoilt ----

struct Spoilt {
  std::string name;
  Recording recording;
};

// From the exchange `first` on: each exchange lost, so that the next answers its requests; repeated
// in the place of the next; swapped with the next; and each of its objects dropped or repeated.
std::vector<Spoilt> spoilings(const Recording& whole, size_t first) {
  std::vector<Spoilt> all;
  for (size_t at = first; at < whole.size(); ++at) {
    const std::string exchange = "exchange " + std::to_string(at);
    Recording lost = whole;
    lost.erase(lost.begin() + ptrdiff_t(at));
    all.push_back({exchange + " lost", std::move(lost)});
    if (at + 1 < whole.size()) {
      Recording repeated = whole;
      repeated[at + 1] = whole[at];
      all.push_back({exchange + " repeated in the next one's place", std::move(repeated)});
      Recording swapped = whole;
      std::swap(swapped[at], swapped[at + 1]);
      all.push_back({exchange + " swapped with the next", std::move(swapped)});
    }
    for (size_t object = 0; object < whole[at].size(); ++object) {
      std::ostringstream name;
      name << exchange << ", object " << object << " (0x" << std::hex
           << uint16_t(whole[at][object].codePoint) << " of request "
           << whole[at][object].correlator << ")";
      Recording dropped = whole;
      dropped[at].erase(dropped[at].begin() + ptrdiff_t(object));
      all.push_back({name.str() + " dropped", std::move(dropped)});
      Recording repeated = whole;
      repeated[at].insert(repeated[at].begin() + ptrdiff_t(object), whole[at][object]);
      all.push_back({name.str() + " repeated", std::move(repeated)});
    }
  }
  return all;
}

// A run whose replies were spoilt either reads as the whole run did, or parts from it at a call
// that fails for a damaged conversation, for a lost one when the replies ran out, or, at a
// commit, for a connection that failed in its transaction, whose outcome is not known.
void expectRightOrDamaged(const Transcript& whole, const Transcript& run) {
  const auto [wholeAt, runAt] = std::ranges::mismatch(whole.lines, run.lines);
  if (wholeAt == whole.lines.end() && runAt == run.lines.end()) return;
  ASSERT_NE(runAt, run.lines.end()) << "the run stopped early, after " << run.lines.back();
  EXPECT_THAT(*runAt, testing::MatchesRegex(".* -1 (40003|08S01)|commit -1 08007"))
      << "in place of: " << (wholeAt == whole.lines.end() ? "nothing" : *wholeAt);
}

// Replays every spoilt recording of `whole` on a scripted server; `first` is the exchange after
// the connect's own. `connectionString` names any server: its port is replaced.
void replaySpoilt(const Recording& recording, const Transcript& whole, const Calls& calls,
                  const std::string& connectionString, uint16_t port) {
  // The recording replayed as it is reads as the run that made it, and tells where the calls
  // after the connect begin.
  size_t first = 0;
  {
    ScriptedServer server;
    server.replay(recording);
    const Transcript again = converse(onPort(connectionString, port, server.port()), calls, [&] {
      for (const ReceivedRequest& request : server.requests())
        first = std::max(first, request.exchange + 1);
    });
    ASSERT_EQ(again.lines, whole.lines);
  }
  ASSERT_GT(first, 0U);
  // A replay answers whatever it is asked: a request whose reply was taken away may wait for one
  // that never comes.
  const std::string waitsNoLonger = "ReceiveTimeout=2;";
  for (Spoilt& spoilt : spoilings(recording, first)) {
    SCOPED_TRACE(spoilt.name);
    ScriptedServer server;
    server.replay(std::move(spoilt.recording));
    expectRightOrDamaged(
        whole, converse(onPort(connectionString, port, server.port()) + waitsNoLonger, calls));
  }
}

void expectLines(const Transcript& whole, const std::vector<std::string>& lines) {
  EXPECT_THAT(whole.lines, testing::IsSupersetOf(lines));
}

// ---- On Derby: a positioned update that the server refuses, then one that it takes ----

constexpr SQLULEN rowsetSize = 3;

void changeRowsThroughTheCursor(const std::string& table, SQLHDBC dbc, Transcript& calls) {
  Statement stmt(dbc, calls);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowsetSize), 0);
  SQLINTEGER id[rowsetSize] = {}, qty[rowsetSize] = {};
  SQLCHAR name[rowsetSize][41] = {};
  SQLLEN idLength[rowsetSize] = {}, nameLength[rowsetSize] = {}, qtyLength[rowsetSize] = {};
  const std::string query = "SELECT id, name, qty FROM " + table + " FOR UPDATE";
  if (!calls("open", SQLExecDirect(stmt, sqlText(query), SQL_NTS), stmt)) return;
  SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
  SQLBindCol(stmt, 3, SQL_C_SLONG, qty, 0, qtyLength);
  if (!calls("fetch", SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), stmt)) return;
  // Longer than the column takes: the server refuses it.
  std::strcpy(reinterpret_cast<char*>(name[0]), "a name that is far too long");
  nameLength[0] = SQL_NTS;
  calls("update of a name too long", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), stmt);
  std::strcpy(reinterpret_cast<char*>(name[0]), "one");
  qty[1] = 222;
  calls("update of a quantity", SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), stmt);
  // Refused again: the text of the server's message is asked for by a statement of the driver's
  // that is prepared by now, so that its output values answer the next request alone.
  std::strcpy(reinterpret_cast<char*>(name[2]), "another name far too long");
  nameLength[2] = SQL_NTS;
  calls("update of another name too long", SQLSetPos(stmt, 3, SQL_UPDATE, SQL_LOCK_NO_CHANGE),
        stmt);
  calls("close", SQLCloseCursor(stmt), stmt);
  calls("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);

  // On a forward-only cursor, whose rows come with its open: two blocks of rows alike would not
  // tell which request they answer.
  Statement reader(dbc, calls);
  const std::string all = "SELECT id, name, qty FROM " + table + " ORDER BY id";
  if (!calls("read back", SQLExecDirect(reader, sqlText(all), SQL_NTS), reader)) return;
  SQLBindCol(reader, 1, SQL_C_SLONG, id, 0, idLength);
  SQLBindCol(reader, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
  SQLBindCol(reader, 3, SQL_C_SLONG, qty, 0, qtyLength);
  while (calls("fetch", SQLFetch(reader), reader))
    calls.note(std::to_string(id[0]) + " " + reinterpret_cast<char*>(name[0]) + " " +
               std::to_string(qty[0]));
}

TEST(SpoiltStatementReplies, APositionedUpdateTakesNoOtherRequestsReply) {
  Derby& derby = Derby::shared();
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  const std::string table =
      createOwnTable("SPOILT_UPDATE", "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INT",
                     "(1, 'one', 10), (2, 'two', 20), (3, 'three', 30)");
  const Calls calls = [&](SQLHDBC dbc, Transcript& t) {
    changeRowsThroughTheCursor(table, dbc, t);
  };
  const std::string keywords = "AUTOCOMMIT=0;";
  Transcript whole;
  std::vector<std::string> replies;
  {
    Relay relay(derbyPort);
    whole = converse(throughRelay(derby.connectionString(), derbyPort, relay) + keywords, calls);
    replies = relay.firstReplies();
  }
  expectLines(whole, {"update of a name too long -1 22001", "update of a quantity 0",
                      "update of another name too long -1 22001", "  1 one 10", "  2 two 222",
                      "  3 three 30"});
  ASSERT_FALSE(testing::Test::HasFailure()) << testing::PrintToString(whole.lines);
  replaySpoilt(exchangesOf(replies), whole, calls, derby.connectionString() + keywords, derbyPort);
}

// ---- On Derby: the message procedure's two output values, then a commit ----

// Where the server keeps its message and catalog procedures, as it says itself.
std::string systemSchema() {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  if (driverConnect(dbc, Derby::shared().connectionString()) != SQL_SUCCESS) return "";
  Stmt probe(dbc);
  const char* query =
      "SELECT s.schemaname FROM sys.sysaliases a JOIN sys.sysschemas s ON a.schemaid = "
      "s.schemaid WHERE a.alias = 'SQLCAMESSAGE' AND s.schemaname LIKE 'SYS%'";
  char name[129] = "";
  if (SQLExecDirect(probe, sqlText(query), SQL_NTS) != SQL_SUCCESS ||
      SQLFetch(probe) != SQL_SUCCESS) {
    return "";
  }
  SQLGetData(probe, 1, SQL_C_CHAR, name, sizeof name, nullptr);
  return name;
}

void askForAMessage(const std::string& schema, SQLHDBC dbc, Transcript& calls) {
  Statement stmt(dbc, calls);
  SQLINTEGER returnCode = -1;
  char message[2401] = "unset";
  SQLLEN messageLength = -7, returnLength = -7;
  const std::string call = "CALL " + schema +
                           ".SQLCAMESSAGE(-20001, 0, 'NOSUCHTABLE', 'CSS10140', 0, 0, 0, 0, 0, "
                           "0, '', '42X05', '', 'en_US', ?, ?)";
  if (!calls("prepare", SQLPrepare(stmt, sqlText(call), SQL_NTS), stmt)) return;
  SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 2400, 0, message,
                   sizeof message, &messageLength);
  SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &returnCode, 0,
                   &returnLength);
  if (calls("call", SQLExecute(stmt), stmt)) {
    calls.note(std::string(messageLength > 0 ? "a message" : "no message") + ", return code " +
               (returnLength == 4 ? std::to_string(returnCode) : "unwritten"));
  }
  calls("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
}

TEST(SpoiltStatementReplies, ACallOfTheMessageProcedureTakesNoOtherRequestsReply) {
  Derby& derby = Derby::shared();
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  const std::string schema = systemSchema();
  ASSERT_FALSE(schema.empty());
  const Calls calls = [&](SQLHDBC dbc, Transcript& t) { askForAMessage(schema, dbc, t); };
  // The prepare goes with the execute, or ahead of it.
  for (const std::string keywords : {"AUTOCOMMIT=0;", "AUTOCOMMIT=0;DEFERREDPREPARE=0;"}) {
    SCOPED_TRACE(keywords);
    Transcript whole;
    std::vector<std::string> replies;
    {
      Relay relay(derbyPort);
      whole = converse(throughRelay(derby.connectionString(), derbyPort, relay) + keywords, calls);
      replies = relay.firstReplies();
    }
    expectLines(whole, {"call 0", "  a message, return code 0", "commit 0"});
    ASSERT_FALSE(testing::Test::HasFailure()) << testing::PrintToString(whole.lines);
    replaySpoilt(exchangesOf(replies), whole, calls, derby.connectionString() + keywords,
                 derbyPort);
  }
}

// ---- On the scripted server ----

// Records `calls` on `server` and replays each spoilt recording.
void recordAndSpoil(ScriptedServer& server, const std::string& keywords, const Calls& calls,
                    const std::vector<std::string>& expected) {
  server.record();
  const Transcript whole = converse(server.connectionString() + keywords, calls);
  expectLines(whole, expected);
  ASSERT_FALSE(testing::Test::HasFailure()) << testing::PrintToString(whole.lines);
  replaySpoilt(server.recorded(0), whole, calls, server.connectionString() + keywords,
               server.port());
}

// A change between the two: its reply is an SQLCA alone.
void changeTheTable(SQLHDBC dbc, Transcript& calls) {
  Statement stmt(dbc, calls);
  calls("change", SQLExecDirect(stmt, sqlText("UPDATE other SET a = 1"), SQL_NTS), stmt);
}

TEST(SpoiltStatementReplies, AStaticSelectIntoTakesNoOtherRequestsReply) {
  ScriptedServer server;
  server.bindPackage("APPPACKAGE_OF_19_CH");
  server.on("", {.parameters = {{"A", WireType::Integer}, {"B", WireType::Varchar, 10}},
                 .outputValues = {int64_t{7}, std::string("seven")}});
  server.on("UPDATE other", {.status = {0, "00000", {}, 2}});
  const Calls calls = [](SQLHDBC dbc, Transcript& calls) {
    auto identity = packageIdentity("APPCOLL", "APPPACKAGE_OF_19_CH", "TOKEN_08");
    Statement stmt(dbc, calls);
    std::u16string text = u"SELECT a, b FROM t";
    if (!calls("prepare",
               SQLJPrepare(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS,
                           SQL_CLI_STMT_SELECT_INTO, 0, 3, identity.data()),
               stmt)) {
      return;
    }
    for (int run = 1; run <= 2; ++run) {
      if (calls("select into", SQLExecute(stmt), stmt)) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        calls.note(std::to_string(columns) + " columns");
        SQLINTEGER a = 0;
        SQLCHAR b[11] = {};
        while (calls("fetch", SQLFetch(stmt), stmt)) {
          calls("get a", SQLGetData(stmt, 1, SQL_C_SLONG, &a, 0, nullptr), stmt);
          calls("get b", SQLGetData(stmt, 2, SQL_C_CHAR, b, sizeof b, nullptr), stmt);
          calls.note(std::to_string(a) + " " + reinterpret_cast<char*>(b));
        }
        calls("close", SQLCloseCursor(stmt), stmt);
      }
      changeTheTable(dbc, calls);
    }
    calls("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
  };
  recordAndSpoil(server, "AUTOCOMMIT=0;DEFERREDPREPARE=0;", calls,
                 {"select into 0", "  2 columns", "  7 seven", "change 0", "commit 0"});
}

TEST(SpoiltStatementReplies, AnArrayInsertTakesNoOtherRequestsReply) {
  ScriptedServer server(ServerIdentity::derby());
  server.on("INSERT INTO parts",
            {.status = {0, "00000", {}, 1}, .parameters = {{"ID", WireType::Integer}}});
  server.on("UPDATE other", {.status = {0, "00000", {}, 2}});
  const Calls calls = [](SQLHDBC dbc, Transcript& calls) {
    constexpr SQLULEN sets = 4;
    Statement stmt(dbc, calls);
    SQLINTEGER ids[sets] = {1, 2, 3, 4};
    SQLUSMALLINT statuses[sets] = {};
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(sets), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    if (!calls("prepare", SQLPrepare(stmt, sqlText("INSERT INTO parts VALUES (?)"), SQL_NTS),
               stmt)) {
      return;
    }
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
    for (int run = 1; run <= 2; ++run) {
      if (calls("insert", SQLExecute(stmt), stmt)) {
        SQLLEN count = 0;
        SQLRowCount(stmt, &count);
        std::string line =
            std::to_string(processed) + " sets, " + std::to_string(count) + " rows, statuses";
        for (const SQLUSMALLINT status : statuses) line += " " + std::to_string(status);
        calls.note(line);
      }
      changeTheTable(dbc, calls);
    }
    calls("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
  };
  recordAndSpoil(server, "AUTOCOMMIT=0;", calls,
                 {"insert 0", "  4 sets, 4 rows, statuses 0 0 0 0", "change 0", "commit 0"});
}

TEST(SpoiltStatementReplies, ACallWithOutputParametersTakesNoOtherRequestsReply) {
  ScriptedServer server;
  server.on("CALL order_total",
            {.parameters = {{"ORDER", WireType::Integer, 0, 0, true, SQL_PARAM_INPUT},
                            {"TOTAL", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT},
                            {"NOTE", WireType::Varchar, 20, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {null, int64_t{1234}, std::string("paid")}});
  server.on("UPDATE other", {.status = {0, "00000", {}, 2}});
  const Calls calls = [](SQLHDBC dbc, Transcript& calls) {
    Statement stmt(dbc, calls);
    if (!calls("prepare", SQLPrepare(stmt, sqlText("CALL order_total(?, ?, ?)"), SQL_NTS), stmt))
      return;
    // As the server describes them: the last two return values.
    SQLSMALLINT type = 0;
    if (calls("describe", SQLDescribeParam(stmt, 2, &type, nullptr, nullptr, nullptr), stmt))
      calls.note("type " + std::to_string(type));
    SQLINTEGER order = 17, total = 0;
    SQLCHAR note[21] = {};
    SQLLEN totalLength = 0, noteLength = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &order, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &total, 0,
                     &totalLength);
    SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, note, sizeof note,
                     &noteLength);
    for (int run = 1; run <= 2; ++run) {
      total = -1;
      std::strcpy(reinterpret_cast<char*>(note), "unset");
      if (calls("call", SQLExecute(stmt), stmt)) {
        calls.note(std::to_string(total) + " " + std::to_string(totalLength) + " " +
                   reinterpret_cast<char*>(note) + " " + std::to_string(noteLength));
      }
      changeTheTable(dbc, calls);
    }
    calls("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc);
  };
  recordAndSpoil(server, "AUTOCOMMIT=0;", calls,
                 {"describe 0", "  type 4", "call 0", "  1234 4 paid 4", "change 0", "commit 0"});
}

}  // namespace
}  // namespace zn8::test
