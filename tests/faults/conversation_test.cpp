// Conversations with the server's replies cut short at every byte: whatever the call that loses its
// reply, it fails cleanly with a connection SQLSTATE, and never ends early in success or with the
// end of the data.
#include <gmock/gmock.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include "faults/conversation.h"
#include "faults/paths.h"
#include "support/app_code_page.h"
#include "support/derby.h"
#include "zn8xa.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

TEST(CutReplies, EveryCutOfTheConversationEndsInAConnectionError) {
  ScriptedServer server;
  server.on("FROM staff", {.query = staff(), .parameters = {{"ABOVE", WireType::Integer}}});

  size_t whole = 0;
  {
    Relay relay(server.port());
    const Outcome outcome = converse(throughRelay(server, relay));
    ASSERT_EQ(outcome.stoppedAt, "") << outcome.sqlstate;
    ASSERT_EQ(outcome.rows, rowCount);
    whole = relay.passed();
  }
  ASSERT_GT(whole, 500U) << "the replies span several exchanges";

  for (size_t cut = 0; cut < whole; ++cut) {
    SCOPED_TRACE("replies cut after " + std::to_string(cut) + " of " + std::to_string(whole) +
                 " bytes");
    const auto start = std::chrono::steady_clock::now();
    Relay relay(server.port(), cut);
    const Outcome outcome = converse(throughRelay(server, relay));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no call waits for what is cut";
    ASSERT_NE(outcome.stoppedAt, "") << "a conversation without all its replies cannot succeed";
    EXPECT_EQ(outcome.rc, SQL_ERROR) << outcome.stoppedAt;
    EXPECT_THAT(outcome.sqlstate, testing::MatchesRegex("08...|40003")) << outcome.stoppedAt;
    EXPECT_FALSE(outcome.endOfData && outcome.rows < rowCount)
        << "the rows end early after " << outcome.rows;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(server.awaitAllClosed());
}

// A connection through a relay that passes every reply whole until the cut is armed, and the
// first of its calls that failed.
struct CutSession {
  CutSession(const std::string& connectionString, uint16_t serverPort, bool xa)
      : relay(serverPort) {
    if (xa) SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
    connected =
        driverConnect(dbc, throughRelay(connectionString, serverPort, relay)) == SQL_SUCCESS;
    EXPECT_TRUE(connected) << dbc.message();
    if (connected) {
      EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
  }

  // A cut connection knows itself dead, and its handles are freed as any others are.
  ~CutSession() {
    if (disconnected) return;
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    EXPECT_EQ(dead, failedAt.empty() ? SQL_CD_FALSE : SQL_CD_TRUE) << failedAt;
    if (stmt != SQL_NULL_HSTMT) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS) << sqlstate();
    }
  }

  std::string sqlstate() const {
    const auto all = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    return all.empty() ? "" : all.front().sqlstate;
  }

  // Records the first call that did not end in `expected`, or in success when that is expected.
  bool ok(const char* call, SQLRETURN rc, SQLRETURN expected = SQL_SUCCESS) {
    if (rc == expected || (expected == SQL_SUCCESS && SQL_SUCCEEDED(rc))) return true;
    return fail(call, rc, sqlstate());
  }
  bool fail(const char* call, int rc, const std::string& sqlstate) {
    if (failedAt.empty()) failedAt = call, result = rc, state = sqlstate;
    return false;
  }

  const zn8XaResourceTable& verbs() {
    SQLPOINTER table = nullptr;
    EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr), SQL_SUCCESS);
    return *static_cast<const zn8XaResourceTable*>(table);
  }

  Relay relay;
  Env env;
  bool odbc3 =
      SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0));
  Dbc dbc{env};
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  bool disconnected = false;  // the path let the connection go itself
  std::string failedAt;       // empty: every call succeeded
  int result = SQL_SUCCESS;
  std::string state;
};

// A path through the driver beyond the plain conversation above: the calls of `before` get
// all their replies, and those of `during` are cut at every byte of theirs.
struct CutPath {
  const char* name;
  std::function<void(ScriptedServer&)> script;  // none: on Derby
  std::string keywords;
  std::function<void(CutSession&)> before;
  std::function<void(CutSession&)> during;
  int failure = SQL_ERROR;            // what the call that loses its reply returns
  bool xa = false;                    // on an XA connection
  const AppCodePage* page = nullptr;  // the application's code page, where it is not UTF-8
};

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Above the size from which the server keeps a LOB, and of several pieces.
const std::string lobValue = bytesOf(underSanitizer ? 1600 : 3000);

ResultSet documents(size_t referencesFrom) {
  return {.columns = {{"ID", WireType::Integer}, {"BODY", WireType::Blob}},
          .rows = {{1, lobValue}},
          .referencesFrom = referencesFrom};
}

// Reads column 2 as binary in pieces of 500 bytes, to its end.
void readInPieces(CutSession& s) {
  char piece[500];
  SQLLEN length = 0;
  for (SQLRETURN rc;
       (rc = SQLGetData(s.stmt, 2, SQL_C_BINARY, piece, sizeof piece, &length)) != SQL_NO_DATA;) {
    if (!s.ok("get data", rc)) return;
  }
}

XID branch(int number) {
  const std::string gtrid = "cut-" + std::to_string(number);
  XID xid{};
  xid.formatID = 4712;
  xid.gtrid_length = long(gtrid.size());
  xid.bqual_length = 1;
  std::memcpy(xid.data, gtrid.data(), gtrid.size());
  xid.data[gtrid.size()] = 'b';
  return xid;
}

// Each run prepares a branch of its own, so that one that a cut leaves in doubt meets no other.
int branchesMade = 0;

// Starts the run's branch, inserts `id` in it and ends it.
XID branchWithInsert(CutSession& s, SQLINTEGER id) {
  XID xid = branch(branchesMade);
  const zn8XaResourceTable& verbs = s.verbs();
  EXPECT_EQ(verbs.start(s.dbc, &xid, TMNOFLAGS), XA_OK) << s.dbc.message();
  const std::string insert = "INSERT INTO cut_xa VALUES (" + std::to_string(id) + ")";
  EXPECT_EQ(SQLExecDirect(s.stmt, sqlText(insert), SQL_NTS), SQL_SUCCESS) << s.sqlstate();
  EXPECT_EQ(verbs.end(s.dbc, &xid, TMSUCCESS), XA_OK);
  return xid;
}

// Each run's rows carry a key of their own, so that what one run stored is told from another's.
SQLINTEGER runsMade = 0;

// The first column of each row that `query` finds on the real server, read as UTF-16 on a
// connection of its own: what the server holds, whatever the connection under test was told.
// Nothing when the query fails.
std::optional<std::vector<std::u16string>> storedOnDerby(const std::string& query) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc reader(env);
  if (driverConnect(reader, Derby::shared().connectionString()) != SQL_SUCCESS) return {};
  Stmt stmt(reader);
  if (SQLExecDirect(stmt, sqlText(query), SQL_NTS) != SQL_SUCCESS) return {};
  std::vector<std::u16string> values;
  for (SQLRETURN rc; (rc = SQLFetch(stmt)) != SQL_NO_DATA;) {
    if (rc != SQL_SUCCESS) return {};
    std::u16string value(2000, u'\0');
    SQLLEN length = 0;
    if (SQLGetData(stmt, 1, SQL_C_WCHAR, value.data(), SQLLEN(value.size() * 2), &length) !=
        SQL_SUCCESS) {
      return {};
    }
    value.resize(length == SQL_NULL_DATA ? 0 : size_t(length) / 2);
    values.push_back(std::move(value));
  }
  return values;
}

// A change that a call reported done is there for every other connection to read.
void expectStored(const std::string& query, const std::u16string& value) {
  const auto stored = storedOnDerby(query);
  ASSERT_TRUE(stored.has_value()) << query;
  EXPECT_THAT(*stored, testing::ElementsAre(value)) << "reported done, but not stored: " << query;
}

std::u16string numberText(SQLINTEGER number) { return utf16Of(std::to_string(number)); }

// Text with characters outside ASCII, as UTF-8, long enough to be given in several pieces.
const std::string accentedText = [] {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "caf\u00e9 cr\u00e8me ";
  return text;
}();

// Binds the key and a CLOB given at execution, for `INSERT INTO cut_lobs VALUES (?, ?)`.
void bindLobAtExecution(CutSession& s) {
  static SQLINTEGER key = 0;
  static SQLLEN atExecution = SQL_DATA_AT_EXEC;
  key = ++runsMade;
  SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
  SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 100000, 0, SQLPOINTER(2), 0,
                   &atExecution);
}

// Executes `insert` and gives its value at execution in pieces of `piece` bytes (none: a NULL);
// true when the execution reported success.
bool insertAtExecution(CutSession& s, const std::string& insert,
                       const std::optional<std::string>& value, size_t piece) {
  SQLPOINTER token = nullptr;
  if (!s.ok("execute", SQLExecDirect(s.stmt, sqlText(insert), SQL_NTS), SQL_NEED_DATA) ||
      !s.ok("offer", SQLParamData(s.stmt, &token), SQL_NEED_DATA)) {
    return false;
  }
  if (!value && !s.ok("put data", SQLPutData(s.stmt, nullptr, SQL_NULL_DATA))) return false;
  for (size_t at = 0; value && at < value->size(); at += piece) {
    const SQLLEN size = SQLLEN(std::min(piece, value->size() - at));
    if (!s.ok("put data", SQLPutData(s.stmt, const_cast<char*>(value->data() + at), size)))
      return false;
  }
  return s.ok("last offer", SQLParamData(s.stmt, &token));
}

// The CLOB given at execution, read back through another connection where the execution
// reported success.
void insertLobAtExecution(CutSession& s, const std::optional<std::string>& value, size_t piece,
                          const std::u16string& stored) {
  if (!insertAtExecution(s, "INSERT INTO cut_lobs VALUES (?, ?)", value, piece)) return;
  expectStored("SELECT COALESCE(body, 'null') FROM cut_lobs WHERE id = " + std::to_string(runsMade),
               stored);
}

constexpr SQLULEN arrayRows = underSanitizer ? 12 : 25;

// An insert of many rows in one execute; where it reports success, every row is stored.
void insertAnArray(CutSession& s) {
  static SQLINTEGER runs[arrayRows], numbers[arrayRows];
  static SQLUSMALLINT statuses[arrayRows];
  static SQLULEN processed = 0;
  const SQLINTEGER run = ++runsMade;
  for (SQLULEN i = 0; i < arrayRows; ++i) runs[i] = run, numbers[i] = SQLINTEGER(i + 1);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(arrayRows), 0);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0);
  SQLSetStmtAttr(s.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, runs, 0, nullptr);
  SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, numbers, 0, nullptr);
  if (!s.ok("insert",
            SQLExecDirect(s.stmt, sqlText("INSERT INTO cut_array VALUES (?, ?)"), SQL_NTS))) {
    return;
  }
  expectStored("SELECT COUNT(*) FROM cut_array WHERE run = " + std::to_string(run),
               numberText(SQLINTEGER(arrayRows)));
}

const CutPath cutPaths[] = {
    {"values given at execution, streamed",
     [](ScriptedServer& server) {
       server.on("INSERT", {.status = {.rowCount = 1},
                            .parameters = {{"ID", WireType::Integer}, {"BODY", WireType::Blob}}});
     },
     "StreamPutData=1;",
     [](CutSession& s) {
       static SQLINTEGER key = 1;
       static SQLLEN atExecution = SQL_DATA_AT_EXEC;
       SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                        nullptr);
       SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100000, 0,
                        SQLPOINTER(0), 0, &atExecution);
     },
     [](CutSession& s) { insertAtExecution(s, "INSERT INTO docs VALUES (?, ?)", lobValue, 1000); }},
    {"a LOB parameter",
     [](ScriptedServer& server) { server.on("INSERT", {.status = {.rowCount = 1}}); }, "",
     [](CutSession& s) {
       static SQLINTEGER key = 1;
       static SQLLEN length = SQLLEN(lobValue.size());
       SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                        nullptr);
       SQLBindParameter(s.stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100000, 0,
                        const_cast<char*>(lobValue.data()), 0, &length);
     },
     [](CutSession& s) {
       s.ok("execute", SQLExecDirect(s.stmt, sqlText("INSERT INTO docs VALUES (?, ?)"), SQL_NTS));
     }},
    {"a LOB read in pieces",
     [](ScriptedServer& server) { server.on("FROM docs", {.query = documents(0)}); }, "",
     [](CutSession&) {},
     [](CutSession& s) {
       if (s.ok("open", SQLExecDirect(s.stmt, sqlText("SELECT id, body FROM docs"), SQL_NTS)) &&
           s.ok("fetch", SQLFetch(s.stmt))) {
         readInPieces(s);
       }
     }},
    {"a LOB read through a locator, a piece at a time",
     [](ScriptedServer& server) { server.on("FROM docs", {.query = documents(0)}); },
     "DynamicDataFormat=0;",
     [](CutSession& s) {
       EXPECT_EQ(SQLExecDirect(s.stmt, sqlText("SELECT id, body FROM docs"), SQL_NTS), SQL_SUCCESS);
       EXPECT_EQ(SQLFetch(s.stmt), SQL_SUCCESS);
     },
     readInPieces},
    {"a LOB that the server keeps, read a piece at a time",
     [](ScriptedServer& server) { server.on("FROM docs", {.query = documents(1000)}); }, "",
     [](CutSession& s) {
       SQLSetStmtAttr(s.stmt, SQL_ATTR_STREAM_GETDATA, SQLPOINTER(SQLULEN(SQL_TRUE)), 0);
       EXPECT_EQ(SQLExecDirect(s.stmt, sqlText("SELECT id, body FROM docs"), SQL_NTS), SQL_SUCCESS);
       EXPECT_EQ(SQLFetch(s.stmt), SQL_SUCCESS);
     },
     readInPieces},
    {"a chain of executes",
     [](ScriptedServer& server) { server.on("INSERT", {.status = {.rowCount = 1}}); }, "",
     [](CutSession& s) {
       static SQLINTEGER key = 0;
       SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                        nullptr);
     },
     [](CutSession& s) {
       if (!s.ok("prepare", SQLPrepare(s.stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS)) ||
           !s.ok("begin", SQLSetStmtAttr(s.stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0))) {
         return;
       }
       for (int row = 0; row < 5; ++row) {
         if (!s.ok("execute", SQLExecute(s.stmt))) return;
       }
       s.ok("end", SQLSetStmtAttr(s.stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0));
     }},
    {"a scrolling fetch",
     [](ScriptedServer& server) {
       ResultSet rows = staff();
       rows.scrolling = Scrolling::Insensitive;
       server.claimToBe(ServerIdentity::derby());
       server.on("FROM staff", {.query = rows});
     },
     "CursorHold=0;",
     [](CutSession& s) {
       SQLSetStmtAttr(s.stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
       SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
     },
     [](CutSession& s) {
       if (!s.ok("open", SQLExecDirect(s.stmt, sqlText("SELECT id, name FROM staff"), SQL_NTS)))
         return;
       const std::pair<SQLSMALLINT, SQLLEN> moves[] = {
           {SQL_FETCH_NEXT, 0},      {SQL_FETCH_LAST, 0},  {SQL_FETCH_ABSOLUTE, 10},
           {SQL_FETCH_PRIOR, 0},     {SQL_FETCH_FIRST, 0}, {SQL_FETCH_RELATIVE, 20},
           {SQL_FETCH_ABSOLUTE, -5},
       };
       for (const auto& [orientation, offset] : moves) {
         if (!s.ok("scroll", SQLFetchScroll(s.stmt, orientation, offset))) return;
       }
     }},
    {"an XA commit",
     {},
     "",
     [](CutSession& s) {
       XID xid = branchWithInsert(s, 0);
       EXPECT_EQ(s.verbs().prepare(s.dbc, &xid), XA_OK) << s.dbc.message();
     },
     [](CutSession& s) {
       XID xid = branch(branchesMade++);
       const int rc = s.verbs().commit(s.dbc, &xid, TMNOFLAGS);
       if (rc != XA_OK) s.fail("commit", rc, s.dbc.sqlstate());
     },
     XAER_RMFAIL,
     true},
    {"a LOB given at execution by an ISO-8859-1 application",
     {},
     "",
     bindLobAtExecution,
     [](CutSession& s) {
       insertLobAtExecution(s, textIn(latin1, accentedText), 7, utf16Of(accentedText));
     },
     SQL_ERROR,
     false,
     &latin1},
    {"a NULL CLOB given at execution, streamed",
     {},
     "StreamPutData=1;",
     bindLobAtExecution,
     [](CutSession& s) { insertLobAtExecution(s, std::nullopt, 0, u"null"); }},
    {"an update and a refresh through SQLSetPos",
     {},
     "",
     [](CutSession& s) {
       SQLSetStmtAttr(s.stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
       SQLSetStmtAttr(s.stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
     },
     [](CutSession& s) {
       static SQLINTEGER id = 0, quantity = 0;
       static SQLLEN idLength = 0, quantityLength = 0;
       SQLBindCol(s.stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
       SQLBindCol(s.stmt, 2, SQL_C_SLONG, &quantity, 0, &quantityLength);
       if (!s.ok("open", SQLExecDirect(s.stmt, sqlText("SELECT id, qty FROM cut_pos FOR UPDATE"),
                                       SQL_NTS)) ||
           !s.ok("fetch", SQLFetchScroll(s.stmt, SQL_FETCH_NEXT, 0))) {
         return;
       }
       const SQLINTEGER written = quantity = ++runsMade;
       if (!s.ok("update", SQLSetPos(s.stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE))) return;
       quantity = -1;
       const bool refreshed =
           s.ok("refresh", SQLSetPos(s.stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE));
       if (refreshed) {
         EXPECT_EQ(quantity, written) << "the refresh reads the row again";
       }
       if (!refreshed || !s.ok("close", SQLCloseCursor(s.stmt))) return;
       expectStored("SELECT qty FROM cut_pos WHERE id = 1", numberText(written));
     }},
    {"an XA branch settled and its connection let go",
     {},
     "",
     [](CutSession& s) { branchWithInsert(s, ++runsMade); },
     [](CutSession& s) {
       XID xid = branch(branchesMade++);
       const zn8XaResourceTable& verbs = s.verbs();
       int rc = verbs.prepare(s.dbc, &xid);
       if (rc != XA_OK) {
         s.fail("prepare", rc, s.dbc.sqlstate());
       } else if ((rc = verbs.commit(s.dbc, &xid, TMNOFLAGS)) != XA_OK) {
         s.fail("commit", rc, s.dbc.sqlstate());
       } else {
         expectStored("SELECT id FROM cut_xa WHERE id = " + std::to_string(runsMade),
                      numberText(runsMade));
       }
       // A branch that the lost connection held is the server's to settle, not the disconnect's.
       EXPECT_TRUE(SQL_SUCCEEDED(SQLDisconnect(s.dbc))) << s.dbc.sqlstate() << s.dbc.message();
       s.disconnected = true;
     },
     XAER_RMFAIL,
     true},
    {"a forward-only fetch loop across query blocks", staffInSmallBlocks(), "", [](CutSession&) {},
     [](CutSession& s) { fetchEveryRow(s, true); }},
    {"SQLGetData of every row across query blocks", staffInSmallBlocks(), "", [](CutSession&) {},
     [](CutSession& s) { fetchEveryRow(s, false); }},
    {"SQLColumns of a wide table, its answer across blocks", wideTableColumns(), "",
     [](CutSession&) {}, [](CutSession& s) { readEveryColumn(s); }},
    {"bound rowsets of 1,000 rows across blocks, read ahead", numbersInBlocks(), "CursorHold=0;",
     [](CutSession&) {}, [](CutSession& s) { fetchEveryRowset(s); }},
    {"an array insert of many rows", {}, "", [](CutSession&) {}, insertAnArray},
};

// Where the replies of a path of `whole` bytes are cut: after every byte; under the thread
// sanitizer, after each of the first and the last bytes, where the first reply's header and the
// last call's end lie, and after every so many bytes between, so that no path takes more than a
// few hundred runs.
std::vector<size_t> cutsOf(size_t whole) {
  constexpr size_t everyByteAtEachEnd = 64, runsBetween = 128;
  const bool spread = underThreadSanitizer && whole > 2 * everyByteAtEachEnd + runsBetween;
  const size_t step = spread ? (whole - 2 * everyByteAtEachEnd) / runsBetween : 1;
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < whole;) {
    cuts.push_back(cut);
    const bool atAnEnd = cut < everyByteAtEachEnd || cut + everyByteAtEachEnd >= whole;
    cut += atAnEnd ? 1 : step;
    if (spread && !atAnEnd && cut + everyByteAtEachEnd > whole) cut = whole - everyByteAtEachEnd;
  }
  return cuts;
}

// A branch whose commit lost its reply stays prepared at the server, holding its locks, until a
// transaction manager settles it.
void settleBranches(const std::string& connectionString) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc manager(env);
  SQLSetConnectAttr(manager, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  ASSERT_EQ(driverConnect(manager, connectionString), SQL_SUCCESS) << manager.message();
  SQLPOINTER table = nullptr;
  SQLGetConnectAttr(manager, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr);
  const auto& verbs = *static_cast<const zn8XaResourceTable*>(table);
  XID found[64];
  const int count = verbs.recover(manager, found, 64, TMSTARTRSCAN | TMENDRSCAN);
  for (int i = 0; i < count; ++i) verbs.rollback(manager, &found[i]);
}

TEST(CutReplies, EveryCutOfEachPathEndsInAConnectionErrorAndWhatWasReportedDoneIsStored) {
  {
    Env env;
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt create(setup);
    for (const char* setUp :
         {"CREATE TABLE cut_xa (id INTEGER)", "CREATE TABLE cut_lobs (id INTEGER, body CLOB(1M))",
          "CREATE TABLE cut_pos (id INTEGER PRIMARY KEY, qty INTEGER)",
          "INSERT INTO cut_pos VALUES (1, 0)", "CREATE TABLE cut_array (run INTEGER, n INTEGER)",
          // A row that a lost connection left locked is waited for briefly.
          "CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY("
          "'derby.locks.waitTimeout', '2')"}) {
      ASSERT_EQ(SQLExecDirect(create, sqlText(setUp), SQL_NTS), SQL_SUCCESS) << create.message();
    }
  }
  for (const CutPath& path : cutPaths) {
    SCOPED_TRACE(path.name);
    std::optional<ScriptedServer> scripted;
    std::string connectionString = Derby::shared().connectionString();
    uint16_t port = uint16_t(std::stoi(Derby::shared().port()));
    if (path.script) {
      path.script(scripted.emplace());
      connectionString = scripted->connectionString();
      port = scripted->port();
    }
    const bool xa = path.xa;
    std::optional<AsApplicationOf> application;
    if (path.page && !application.emplace(*path.page).active()) continue;
    // Runs the path with the replies of `during` cut after `cut` bytes; gives the bytes of them
    // that the driver read, and no reply to a block asked for ahead that it never wanted.
    const auto run = [&](size_t cut) -> size_t {
      CutSession session(connectionString + path.keywords, port, xa);
      if (!session.connected) return 0;
      path.before(session);
      const size_t ahead = session.relay.received();
      session.relay.cutAfter(cut);
      path.during(session);
      if (cut == Relay::never) {
        EXPECT_EQ(session.failedAt, "") << session.state;
      } else {
        EXPECT_NE(session.failedAt, "") << "a call without all its replies cannot succeed";
        EXPECT_EQ(session.result, path.failure) << session.failedAt;
        EXPECT_THAT(session.state, testing::MatchesRegex("08...|40003")) << session.failedAt;
      }
      return session.relay.received() - ahead;
    };

    const size_t whole = run(Relay::never);
    ASSERT_GT(whole, 0U);
    RecordProperty(std::string("cuts of ") + path.name, std::to_string(whole));
    for (const size_t cut : cutsOf(whole)) {
      SCOPED_TRACE("replies cut after " + std::to_string(cut) + " of " + std::to_string(whole) +
                   " bytes");
      const auto start = std::chrono::steady_clock::now();
      run(cut);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no call waits for what is cut";
      if (xa) settleBranches(connectionString);
      if (HasFailure()) return;
    }
    if (scripted) {
      EXPECT_TRUE(scripted->awaitAllClosed());
    }
  }
}

}  // namespace
}  // namespace zn8::test
