// The quick-start example run again and again on the real server, a longer conversation on a
// scripted one, and a LOB round trip and the catalog calls on the real one, with one more of their
// allocations failing each time: every call either succeeds or reports HY001, and nothing is left
// behind.
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>

#include "faults/allocation_walk.h"
#include "faults/paths.h"
#include "platform/os/memory.h"
#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/lob_text.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/xid.h"
#include "zn8xa.h"

namespace quickstart {
#define main run
#include "../../examples/quickstart.c"
#undef main
}  // namespace quickstart

namespace zn8::test {
namespace {

// What a run of the example came to: its status, and its output and diagnostics together.
struct Outcome {
  int status = 0;
  std::string errors;
  bool failed = false;  // the allocation that was to fail came
};

// Runs the example with the allocation numbered `failingAllocation` failing; 0: none.
Outcome runQuickstart(const std::string& connectionString, uint64_t failingAllocation) {
  FILE* const capture = std::tmpfile();
  const int file = fileno(capture);
  fflush(stdout);
  fflush(stderr);
  const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
  dup2(file, STDOUT_FILENO);
  dup2(file, STDERR_FILENO);

  std::string argument = "DRIVER=zn8cli;" + connectionString;
  char name[] = "quickstart";
  char* argv[] = {name, argument.data(), nullptr};
  CLI_memFailAfter(failingAllocation);
  Outcome run{.status = quickstart::run(2, argv)};
  run.failed = !CLI_memFailurePending();
  CLI_memFailAfter(0);

  fflush(stdout);
  fflush(stderr);
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  lseek(file, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;) run.errors.append(buffer, got);
  fclose(capture);
  return run;
}

// The lines in which the example reports a failed call: "SQLExecute(stmt): HY001 (0) message",
// or "rc: ..." for a fetch.
std::vector<std::string> failures(const std::string& output) {
  static const std::regex report(R"(^(SQL\w+\(.*\)|rc): [0-9A-Z]{5} \(.*)");
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, report) || line.starts_with("SQLAllocHandle(SQL_HANDLE_ENV): no")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// A run that fails halfway leaves its table, which would make the next one fail for that.
void dropTable(const std::string& connection) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, connection), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE fruit"), SQL_NTS);
}

TEST(OutOfMemory, EachAllocationOfTheQuickstartFailingInTurnIsReportedAndLeavesNothing) {
  const std::string connection = Derby::shared().connectionString();
  const Outcome clean = runQuickstart(connection, 0);
  ASSERT_EQ(clean.status, 0) << clean.errors;
  ASSERT_EQ(CLI_memBlockCount(), 0U);
  const size_t descriptors = openDescriptors();

  uint64_t ordinal = 1;
  for (;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    dropTable(connection);
    ASSERT_EQ(CLI_memBlockCount(), 0U);
    const Outcome run = runQuickstart(connection, ordinal);
    EXPECT_EQ(CLI_memBlockCount(), 0U) << run.errors;
    ASSERT_EQ(openDescriptors(), descriptors) << run.errors;
    if (run.status != 0) {
      const std::vector<std::string> lines = failures(run.errors);
      ASSERT_FALSE(lines.empty()) << "a failure says why:\n" << run.errors;
      // The example stops at the first call that fails; later records may add what followed. Its
      // first DROP is not checked, and memory that runs out while a reply is read costs the
      // connection, whose position in the replies is then unknown: the CREATE after it says so.
      const std::string& first = lines.front();
      const bool afterDrop = first.starts_with("SQLExecDirect(stmt, (SQLCHAR*)\"CREATE TABLE") &&
                             first.find(": 40003 (") != std::string::npos;
      if (first != "SQLAllocHandle(SQL_HANDLE_ENV): no environment" && !afterDrop) {
        ASSERT_NE(first.find(": HY001 ("), std::string::npos) << run.errors;
      }
    }
    if (!run.failed) {
      EXPECT_EQ(run.status, 0) << "a run that met no failure ends well:\n" << run.errors;
      break;
    }
  }
  EXPECT_GT(ordinal, 100U) << "the example allocates";
}

// Beyond the example: parameters, descriptions, pieces of long values, row counts and a commit, on
// a scripted server.
Story richConversation(const std::string& connectionString) {
  Story story;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  const auto note = [&](const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    return story.note(name, rc, type, handle);
  };
  [&] {
    if (!openNoted(story, env, dbc, stmt, connectionString)) return;
    SQLINTEGER above = 1, id = 0;
    SQLCHAR piece[8], column[32];
    SQLLEN length = 0, rows = 0;
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!note("prepare",
              SQLPrepare(stmt, sqlText("SELECT id, note FROM staff WHERE id > ?"), SQL_NTS),
              SQL_HANDLE_STMT, stmt) ||
        !note("bind",
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &above, 0,
                               nullptr),
              SQL_HANDLE_STMT, stmt) ||
        !note("execute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt) ||
        !note("describe",
              SQLDescribeCol(stmt, 2, column, sizeof column, &nameLength, &sqlType, &size, &digits,
                             &nullable),
              SQL_HANDLE_STMT, stmt) ||
        !note("bind column", SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_HANDLE_STMT,
              stmt)) {
      return;
    }
    for (SQLRETURN rc; (rc = SQLFetch(stmt)) != SQL_NO_DATA;) {
      if (!note("fetch", rc, SQL_HANDLE_STMT, stmt)) return;
      story.seen += std::to_string(id) + ":";
      while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        if (!note("get data", rc, SQL_HANDLE_STMT, stmt)) return;
        story.seen += reinterpret_cast<const char*>(piece);
        if (rc == SQL_SUCCESS) break;
      }
      story.seen += "\n";
    }
    if (!note("row count", SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt) ||
        !note("close", SQLCloseCursor(stmt), SQL_HANDLE_STMT, stmt) ||
        !note("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
      return;
    }
  }();
  noteTheEnd(story, env, dbc, stmt);
  return story;
}

TEST(OutOfMemory, EachAllocationOfALongerConversationFailingInTurnIsReported) {
  ScriptedServer server;
  ResultSet staff{.columns = {{"ID", WireType::Integer}, {"NOTE", WireType::Varchar, 200}},
                  .blockSize = 120};
  for (int64_t id = 1; id <= 12; ++id) staff.rows.push_back({id, std::string(20 + id * 9, 'n')});
  server.on("FROM staff", {.query = staff, .parameters = {{"ABOVE", WireType::Integer}}});
  failEachAllocationInTurn([&](uint64_t) { return richConversation(server.connectionString()); });
}

// The forward-only query of the cut replies read to its end across small query blocks, once
// through bound columns and once with SQLGetData alone.
void fetchLoops(Story& story, SQLHSTMT stmt) {
  NotedSession session{story, stmt};
  if (!fetchEveryRow(session, true) || !session.ok("close", SQLCloseCursor(stmt)) ||
      !session.ok("unbind", SQLFreeStmt(stmt, SQL_UNBIND)) || !fetchEveryRow(session, false)) {
    return;
  }
  session.ok("close", SQLCloseCursor(stmt));
}

TEST(OutOfMemory, EachAllocationOfFetchLoopsAcrossQueryBlocksFailingInTurnIsReported) {
  ScriptedServer server;
  staffInSmallBlocks()(server);
  failEachAllocationInTurn(
      [&](uint64_t) { return onScripted(server.connectionString(), fetchLoops); });
}

// The paths of the cut replies whose rows are read where they lie in the query's blocks:
// SQLColumns of a wide table, whose answer spans several blocks, and rowsets of 1,000 bound
// INTEGERs, the next block read ahead.
void blockPaths(Story& story, SQLHSTMT stmt) {
  NotedSession session{story, stmt};
  if (!readEveryColumn(session) || !session.ok("close", SQLCloseCursor(stmt)) ||
      !fetchEveryRowset(session) || !session.ok("close", SQLCloseCursor(stmt))) {
    return;
  }
  session.ok("unbind", SQLFreeStmt(stmt, SQL_UNBIND));
}

TEST(OutOfMemory, EachAllocationOfTheBlockPathsFailingInTurnIsReported) {
  ScriptedServer server;
  wideTableColumns()(server);
  numbersInBlocks()(server);
  failEachAllocationInTurn([&](uint64_t) {
    return onScripted(server.connectionString() + "CursorHold=0;", blockPaths);
  });
}

// Freeing a statement whose cursor is open sends the close; when that runs out of memory, the
// handle stays valid, as a free that fails must leave it, and says why.
TEST(OutOfMemory, AStatementWhoseFreeRanOutOfMemoryStaysToSayWhyAndBeFreedAgain) {
  ScriptedServer server;
  ResultSet many{.columns = {{"ID", WireType::Integer}}, .blockSize = 40};
  for (int64_t id = 1; id <= 50; ++id) many.rows.push_back({id});
  server.on("FROM many", {.query = many});
  uint64_t ordinal = 1;
  for (bool failed = true; failed && !HasFailure(); ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    {
      Env env;
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
      Dbc dbc(env);
      ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
      SQLHSTMT stmt = SQL_NULL_HSTMT;
      ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id FROM many"), SQL_NTS), SQL_SUCCESS);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      CLI_memFailAfter(ordinal);
      const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      failed = !CLI_memFailurePending();
      CLI_memFailAfter(0);
      if (rc != SQL_SUCCESS) {
        ASSERT_EQ(rc, SQL_ERROR);
        const auto diagnostics = diagnosticsOf(SQL_HANDLE_STMT, stmt);
        ASSERT_FALSE(diagnostics.empty()) << "the reason is on the statement";
        EXPECT_EQ(diagnostics.front().sqlstate, "HY001");
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
      }
    }
    ASSERT_EQ(CLI_memBlockCount(), 0U);
  }
  EXPECT_GT(ordinal, 2U) << "the free allocates";
}

// A connection to the real server, made with no failure armed.
void connectUnarmed(SQLHENV& env, SQLHDBC& dbc, const std::string& keywords, bool xa = false) {
  CLI_memFailAfter(0);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  if (xa) SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString() + keywords), SQL_SUCCESS);
}

// On the real server, a conversation runs on a connection made before the failure is armed, so
// that the turns go to the calls that it tries. `setUp` runs there first, unarmed.
template <class Work>
Story onDerby(uint64_t ordinal, const char* setUp, const Work& work,
              const std::string& keywords = "") {
  Story story;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  connectUnarmed(env, dbc, keywords);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  if (setUp) {
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(setUp), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << setUp;
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  CLI_memFailAfter(ordinal);
  work(story, stmt);
  noteTheEnd(story, env, dbc, stmt);
  return story;
}

void runOnce(const std::string& sql) {
  const Story story = onDerby(0, sql.c_str(), [](Story&, SQLHSTMT) {});
  for (const Step& step : story.steps) ASSERT_TRUE(SQL_SUCCEEDED(step.rc)) << story.told();
}

// The values of the LOB round trip: long enough to cross blocks, with characters of one to four
// bytes in UTF-8 and a pair of units in UTF-16.
const std::u32string& lobText() {
  static const std::u32string text = lobTextOf(20000);
  return text;
}

std::string lobBytes() {
  std::string bytes(40000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 256) & 0xFF);
  return bytes;
}

constexpr size_t lobPiece = 7000;

// The bytes of a piece of text that was cut: it ends at its terminator, which may come short of
// the buffer's end where a character did not fit.
size_t textBefore(const char* buffer, size_t size, size_t unit) {
  size_t at = 0;
  while (at + unit <= size &&
         std::any_of(buffer + at, buffer + at + unit, [](char c) { return c; }))
    at += unit;
  return at;
}

// A column read with SQLGetData in pieces of `lobPiece` bytes; nothing when a call fails.
std::optional<std::string> readInPieces(Story& story, SQLHSTMT stmt, SQLUSMALLINT column,
                                        SQLSMALLINT type) {
  std::string value;
  char buffer[lobPiece + 2];
  SQLLEN length = 0;
  for (SQLRETURN rc;
       (rc = SQLGetData(stmt, column, type, buffer, sizeof buffer, &length)) != SQL_NO_DATA;) {
    if (!story.note("get data", rc, SQL_HANDLE_STMT, stmt)) return std::nullopt;
    if (rc == SQL_SUCCESS) {
      value.append(buffer, size_t(length));
      break;
    }
    value.append(buffer, type == SQL_C_BINARY
                             ? sizeof buffer
                             : textBefore(buffer, sizeof buffer, type == SQL_C_WCHAR ? 2 : 1));
  }
  return value;
}

// A LOB row inserted from the application's buffers, another given at execution in pieces, and
// both read back in pieces: the first row's text in the application's code page, the second's in
// UTF-16.
void lobRoundTrip(Story& story, SQLHSTMT stmt) {
  static const std::string text = utf8Of(lobText()), bytes = lobBytes();
  const auto note = [&](const char* name, SQLRETURN rc) {
    return story.note(name, rc, SQL_HANDLE_STMT, stmt);
  };
  constexpr SQLULEN lobSize = 1000000;
  SQLINTEGER id = 1;
  SQLLEN textLength = SQLLEN(text.size()), bytesLength = SQLLEN(bytes.size());
  const auto bindValues = [&](SQLPOINTER textValue, SQLPOINTER bytesValue) {
    return note("bind", SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, lobSize, 0,
                                         textValue, 0, &textLength)) &&
           note("bind", SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, lobSize,
                                         0, bytesValue, 0, &bytesLength));
  };
  if (!note("prepare",
            SQLPrepare(stmt, sqlText("INSERT INTO lobs (id, c, b) VALUES (?, ?, ?)"), SQL_NTS)) ||
      !note("bind", SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id,
                                     0, nullptr)) ||
      !bindValues(const_cast<char*>(text.data()), const_cast<char*>(bytes.data())) ||
      !note("insert", SQLExecute(stmt))) {
    return;
  }

  id = 2;
  textLength = bytesLength = SQL_LEN_DATA_AT_EXEC(0);
  if (!bindValues(SQLPOINTER(2), SQLPOINTER(3))) return;
  SQLRETURN rc = SQLExecute(stmt);
  if (rc != SQL_NEED_DATA) {
    note("insert at execution", rc);
    return;
  }
  for (SQLPOINTER token = nullptr; (rc = SQLParamData(stmt, &token)) == SQL_NEED_DATA;) {
    const std::string& value = token == SQLPOINTER(2) ? text : bytes;
    for (size_t at = 0; at < value.size(); at += lobPiece) {
      const SQLLEN size = SQLLEN(std::min(lobPiece, value.size() - at));
      if (!note("put data", SQLPutData(stmt, const_cast<char*>(value.data() + at), size))) return;
    }
  }
  if (!note("param data", rc)) return;

  if (!note("reset", SQLFreeStmt(stmt, SQL_RESET_PARAMS)) ||
      !note("query",
            SQLExecDirect(stmt, sqlText("SELECT id, c, b FROM lobs ORDER BY id"), SQL_NTS))) {
    return;
  }
  static const std::string wideText = utf16leOf(lobText());
  for (const SQLSMALLINT textType : {SQL_C_CHAR, SQL_C_WCHAR}) {
    if (!note("fetch", SQLFetch(stmt))) return;
    const auto textBack = readInPieces(story, stmt, 2, textType);
    if (!textBack) return;
    const auto bytesBack = readInPieces(story, stmt, 3, SQL_C_BINARY);
    if (!bytesBack) return;
    story.seen += *textBack == (textType == SQL_C_CHAR ? text : wideText) ? "same " : "differs ";
    story.seen += *bytesBack == bytes ? "same\n" : "differs\n";
  }
  rc = SQLFetch(stmt);
  if (rc == SQL_NO_DATA || note("fetch", rc)) story.seen += rc == SQL_NO_DATA ? "end\n" : "more\n";
}

TEST(OutOfMemory, EachAllocationOfALobRoundTripFailingInTurnIsReported) {
  runOnce("CREATE TABLE lobs (id INTEGER, c CLOB(1M), b BLOB(1M))");
  failEachAllocationInTurn(
      [](uint64_t ordinal) { return onDerby(ordinal, "DELETE FROM lobs", lobRoundTrip); });
}

// Every row of the catalog call's result, each column read as text.
bool readAll(Story& story, SQLHSTMT stmt, const char* name, SQLRETURN called) {
  if (!story.note(name, called, SQL_HANDLE_STMT, stmt)) return false;
  SQLSMALLINT columns = 0;
  if (!story.note("columns", SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt)) return false;
  for (SQLRETURN rc; (rc = SQLFetch(stmt)) != SQL_NO_DATA;) {
    if (!story.note("fetch", rc, SQL_HANDLE_STMT, stmt)) return false;
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char value[256] = "";
      SQLLEN length = 0;
      if (!story.note("get data",
                      SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length),
                      SQL_HANDLE_STMT, stmt)) {
        return false;
      }
      story.seen += length == SQL_NULL_DATA ? std::string("-") : value;
      story.seen += column == columns ? "\n" : " ";
    }
  }
  return story.note("close", SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt);
}

void catalogCalls(Story& story, SQLHSTMT stmt) {
  const auto arg = [](const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
  };
  // One call takes its names in UTF-16, as a wide application gives them.
  const auto wide = [](const char16_t* text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
  };
  readAll(story, stmt, "tables",
          SQLTables(stmt, nullptr, 0, arg("MEMCAT"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0)) &&
      readAll(story, stmt, "columns",
              SQLColumnsW(stmt, nullptr, 0, wide(u"MEMCAT"), SQL_NTS, wide(u"PARENT"), SQL_NTS,
                          nullptr, 0)) &&
      readAll(story, stmt, "primary keys",
              SQLPrimaryKeys(stmt, nullptr, 0, arg("MEMCAT"), SQL_NTS, arg("PARENT"), SQL_NTS)) &&
      readAll(story, stmt, "statistics",
              SQLStatistics(stmt, nullptr, 0, arg("MEMCAT"), SQL_NTS, arg("PARENT"), SQL_NTS,
                            SQL_INDEX_ALL, SQL_QUICK));
}

TEST(OutOfMemory, EachAllocationOfTheCatalogCallsFailingInTurnIsReported) {
  runOnce("CREATE TABLE memcat.parent (id INTEGER PRIMARY KEY, name VARCHAR(20))");
  runOnce("CREATE INDEX memcat.parent_names ON memcat.parent (name)");
  failEachAllocationInTurn(
      [](uint64_t ordinal) { return onDerby(ordinal, nullptr, catalogCalls); });
}

// A CLOB of accented text and a NULL CLOB given at execution, read back.
void lobsAtExecution(Story& story, SQLHSTMT stmt) {
  const auto note = [&](const char* name, SQLRETURN rc) {
    return story.note(name, rc, SQL_HANDLE_STMT, stmt);
  };
  static const std::string utf8 = std::string(300, 'x') + " caf\u00e9 cr\u00e8me";
  static const std::string text = *textIn(latin1, utf8);
  SQLINTEGER id = 0;
  SQLLEN atExecution = SQL_DATA_AT_EXEC;
  if (!note("prepare", SQLPrepare(stmt, sqlText("INSERT INTO memchg VALUES (?, ?)"), SQL_NTS)) ||
      !note("bind", SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id,
                                     0, nullptr)) ||
      !note("bind", SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 100000, 0,
                                     SQLPOINTER(2), 0, &atExecution))) {
    return;
  }
  for (const bool isNull : {false, true}) {
    ++id;
    SQLPOINTER token = nullptr;
    SQLRETURN rc = SQLExecute(stmt);
    if (rc != SQL_NEED_DATA) {
      note("insert at execution", rc);
      return;
    }
    if ((rc = SQLParamData(stmt, &token)) != SQL_NEED_DATA) {
      note("offer", rc);
      return;
    }
    for (size_t at = 0; !isNull && at < text.size(); at += 100) {
      const SQLLEN size = SQLLEN(std::min<size_t>(100, text.size() - at));
      if (!note("put data", SQLPutData(stmt, const_cast<char*>(text.data() + at), size))) return;
    }
    if ((isNull && !note("put null", SQLPutData(stmt, nullptr, SQL_NULL_DATA))) ||
        !note("last offer", SQLParamData(stmt, &token))) {
      return;
    }
  }
  if (!note("reset", SQLFreeStmt(stmt, SQL_RESET_PARAMS)) ||
      !note("query", SQLExecDirect(stmt, sqlText("SELECT c FROM memchg ORDER BY id"), SQL_NTS))) {
    return;
  }
  static const std::u16string wideText = utf16Of(utf8);
  for (int row = 0; row < 2; ++row) {
    if (!note("fetch", SQLFetch(stmt))) return;
    char16_t value[500];
    SQLLEN length = 0;
    if (!note("get data", SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &length))) return;
    story.seen +=
        length == SQL_NULL_DATA ? "null\n"
        : std::u16string(value, std::min(size_t(length) / 2, std::size(value))) == wideText
            ? "same\n"
            : "differs\n";
  }
  note("close", SQLCloseCursor(stmt));
}

// A row of a keyset-driven cursor updated and refreshed through SQLSetPos.
void updateAndRefresh(Story& story, SQLHSTMT stmt) {
  const auto note = [&](const char* name, SQLRETURN rc) {
    return story.note(name, rc, SQL_HANDLE_STMT, stmt);
  };
  SQLINTEGER key = 0, quantity = 0;
  SQLLEN keyLength = 0, quantityLength = 0;
  if (!note("cursor type",
            SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0)) ||
      !note("concurrency",
            SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0)) ||
      !note("bind column", SQLBindCol(stmt, 1, SQL_C_SLONG, &key, 0, &keyLength)) ||
      !note("bind column", SQLBindCol(stmt, 2, SQL_C_SLONG, &quantity, 0, &quantityLength)) ||
      !note("open",
            SQLExecDirect(stmt, sqlText("SELECT id, qty FROM mempos FOR UPDATE"), SQL_NTS)) ||
      !note("fetch", SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0))) {
    return;
  }
  quantity = 7;
  if (!note("update", SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE))) return;
  quantity = 0;
  if (!note("refresh", SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE))) return;
  story.seen += "refreshed " + std::to_string(quantity) + "\n";
  if (!note("update and close", SQLCloseCursor(stmt))) return;
  note("unbind", SQLFreeStmt(stmt, SQL_UNBIND));
}

// The paths that changed most lately, as an ISO-8859-1 application: LOBs given at execution,
// streamed and gathered, and SQLSetPos.
// Whether each of the calls named `call` in the story, in their order, reported success.
std::vector<bool> reportedDone(const Story& story, const std::string& call) {
  std::vector<bool> done;
  for (const Step& step : story.steps) {
    if (step.name == call) done.push_back(SQL_SUCCEEDED(step.rc));
  }
  return done;
}

// Runs `work` on the real server as onDerby does; then, with the failure disarmed, each change
// that a call reported done is read back on a connection of its own: `storedBy(number)` counts
// what the `number`th call named `call` stored.
template <class Work, class Count>
Story readBackOnDerby(uint64_t ordinal, const char* setUp, const Work& work,
                      const std::string& keywords, const std::string& call, const Count& storedBy) {
  Story story = onDerby(ordinal, setUp, work, keywords);
  story.failureMet = !CLI_memFailurePending();
  CLI_memFailAfter(0);
  const std::vector<bool> done = reportedDone(story, call);
  for (size_t number = 0; number < done.size(); ++number) {
    if (!done[number]) continue;
    EXPECT_EQ(countOn(Derby::shared().connectionString(), storedBy(number)), 1)
        << call << " " << number + 1 << " reported done, but not stored:\n"
        << story.told();
  }
  return story;
}

TEST(OutOfMemory, EachAllocationOfTheChangedPathsFailingInTurnIsReported) {
  runOnce("CREATE TABLE memchg (id INTEGER, c CLOB(1M))");
  runOnce("CREATE TABLE mempos (id INTEGER PRIMARY KEY, qty INTEGER)");
  runOnce("INSERT INTO mempos VALUES (1, 0)");
  const AsApplicationOf application(latin1);
  if (!application.active()) GTEST_SKIP() << "no ISO-8859-1 locale can be built here";
  for (const std::string keywords : {"StreamPutData=1;", ""}) {
    SCOPED_TRACE("LOBs given at execution with \"" + keywords + "\"");
    failEachAllocationInTurn(
        [&](uint64_t ordinal) {
          // The rows are numbered from 1 in their order, the first of text and the second NULL.
          return readBackOnDerby(
              ordinal, "DELETE FROM memchg", lobsAtExecution, keywords, "last offer",
              [](size_t number) {
                return "SELECT COUNT(*) FROM memchg WHERE id = " + std::to_string(number + 1) +
                       " AND c IS " + (number == 0 ? "NOT NULL" : "NULL");
              });
        },
        50);
  }
  // The update is stored once the cursor that made it is closed.
  failEachAllocationInTurn(
      [](uint64_t ordinal) {
        return readBackOnDerby(
            ordinal, "UPDATE mempos SET qty = 0", updateAndRefresh, "", "update and close",
            [](size_t) { return std::string("SELECT COUNT(*) FROM mempos WHERE qty = 7"); });
      },
      20);
}

// An insert of 25 rows in one execute, and the rows read back.
void arrayInsert(Story& story, SQLHSTMT stmt) {
  const auto note = [&](const char* name, SQLRETURN rc) {
    return story.note(name, rc, SQL_HANDLE_STMT, stmt);
  };
  constexpr SQLULEN rows = 25;
  SQLINTEGER ids[rows];
  SQLUSMALLINT statuses[rows];
  for (SQLULEN i = 0; i < rows; ++i) ids[i] = SQLINTEGER(i + 1);
  SQLINTEGER count = 0;
  if (!note("rows", SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(rows), 0)) ||
      !note("statuses", SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0)) ||
      !note("bind", SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids,
                                     0, nullptr)) ||
      !note("insert", SQLExecDirect(stmt, sqlText("INSERT INTO memarray VALUES (?)"), SQL_NTS)) ||
      !note("one row", SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1), 0)) ||
      !note("reset", SQLFreeStmt(stmt, SQL_RESET_PARAMS)) ||
      !note("count", SQLExecDirect(stmt, sqlText("SELECT COUNT(*) FROM memarray"), SQL_NTS)) ||
      !note("fetch", SQLFetch(stmt)) ||
      !note("get data", SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr))) {
    return;
  }
  story.seen += std::to_string(count) + " rows\n";
  note("close", SQLCloseCursor(stmt));
}

TEST(OutOfMemory, EachAllocationOfAnArrayInsertFailingInTurnIsReported) {
  runOnce("CREATE TABLE memarray (id INTEGER)");
  failEachAllocationInTurn(
      [](uint64_t ordinal) { return onDerby(ordinal, "DELETE FROM memarray", arrayInsert); }, 20);
}

// Rolls back by its name, through another connection, a branch that a failure left open, as a
// transaction manager would: while the server still holds the branch for the session of a lost
// connection, which it lets go only once it has seen that connection close, the rollback is
// refused as out of turn, and is asked again. The final answer says that nothing of the branch is
// left.
void rollBackWhenLetGo(const zn8XaResourceTable& verbs, SQLHDBC manager, XID& xid) {
  int code = XAER_PROTO;
  for (int ask = 0; ask < 3000 && (code == XAER_PROTO || code == XA_RETRY); ++ask) {
    if (ask > 0) usleep(10000);
    code = verbs.rollback(manager, &xid);
  }
  EXPECT_TRUE(code == XA_OK || code == XAER_NOTA || (code >= XA_RBBASE && code <= XA_RBEND))
      << "the branch left open was not rolled back: " << code;
}

// A branch of an XA connection from its start to its commit, and the disconnect after it.
Story xaBranch(uint64_t ordinal) {
  Story story;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  connectUnarmed(env, dbc, "", true);
  SQLPOINTER table = nullptr;
  SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr);
  const auto& verbs = *static_cast<const zn8XaResourceTable*>(table);
  XID xid = branchXid(4714, "memory-" + std::to_string(ordinal));
  // Each run's row is its own, to be read back where its commit reported success.
  const std::string key = std::to_string(ordinal);
  const std::string insert = "INSERT INTO memxa VALUES (" + key + ")";
  CLI_memFailAfter(ordinal);
  const auto verb = [&](const char* name, int code) {
    return story.note(name, code == XA_OK ? SQL_SUCCESS : SQL_ERROR, SQL_HANDLE_DBC, dbc);
  };
  [&] {
    if (!verb("start", verbs.start(dbc, &xid, TMNOFLAGS)) ||
        !story.note("stmt", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc) ||
        !story.note("insert", SQLExecDirect(stmt, sqlText(insert), SQL_NTS), SQL_HANDLE_STMT,
                    stmt) ||
        !verb("end", verbs.end(dbc, &xid, TMSUCCESS)) ||
        !verb("prepare", verbs.prepare(dbc, &xid))) {
      return;
    }
    verb("commit", verbs.commit(dbc, &xid, TMNOFLAGS));
  }();
  // What the failure left open is settled by its manager, as a transaction manager would: on the
  // connection, and at the server for a branch prepared there whose answer was lost, or one that
  // the connection lost while it was active, whose locks would keep the next run from its rows.
  if (!CLI_memFailurePending() && !SQL_SUCCEEDED(story.steps.back().rc)) {
    verbs.end(dbc, &xid, TMFAIL);
    verbs.rollback(dbc, &xid);
    SQLHENV managerEnv = SQL_NULL_HENV;
    SQLHDBC manager = SQL_NULL_HDBC;
    connectUnarmed(managerEnv, manager, "", true);
    XID found[16];
    const int count = verbs.recover(manager, found, 16, TMSTARTRSCAN | TMENDRSCAN);
    for (int i = 0; i < count; ++i) verbs.rollback(manager, &found[i]);
    rollBackWhenLetGo(verbs, manager, xid);
    SQLDisconnect(manager);
    SQLFreeHandle(SQL_HANDLE_DBC, manager);
    SQLFreeHandle(SQL_HANDLE_ENV, managerEnv);
  }
  noteTheEnd(story, env, dbc, stmt);
  story.failureMet = !CLI_memFailurePending();
  CLI_memFailAfter(0);
  const auto commit = std::find_if(story.steps.begin(), story.steps.end(),
                                   [](const Step& step) { return step.name == "commit"; });
  if (commit != story.steps.end() && SQL_SUCCEEDED(commit->rc)) {
    EXPECT_EQ(
        countOn(Derby::shared().connectionString(), "SELECT COUNT(*) FROM memxa WHERE id = " + key),
        1)
        << "reported committed, but not stored:\n"
        << story.told();
  }
  return story;
}

TEST(OutOfMemory, EachAllocationOfAnXaBranchAndItsDisconnectFailingInTurnIsReported) {
  runOnce("CREATE TABLE memxa (id INTEGER)");
  failEachAllocationInTurn(xaBranch, 40);
}

}  // namespace
}  // namespace zn8::test
