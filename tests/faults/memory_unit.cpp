// The quick-start example run again and again on the real server, and a longer conversation on a
// scripted one, with one more of their allocations failing each time: every call either succeeds
// or reports HY001, and nothing is left behind.
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/os/memory.h"
#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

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

size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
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
// a scripted server. The first call that fails says HY001, and those after it at most that the
// connection went with it.
struct Step {
  std::string name;
  SQLRETURN rc = SQL_SUCCESS;
  std::string sqlstate;
};

std::vector<Step> richConversation(const std::string& connectionString) {
  std::vector<Step> steps;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  const auto note = [&](const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    const auto all = handle ? diagnosticsOf(type, handle) : std::vector<Diagnostic>{};
    steps.push_back({name, rc, all.empty() ? "" : all.front().sqlstate});
    return SQL_SUCCEEDED(rc);
  };
  [&] {
    if (!note("env", SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env) ||
        !note("version", SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env) ||
        !note("dbc", SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env) ||
        !note("connect", driverConnect(dbc, connectionString + "AUTOCOMMIT=0;"), SQL_HANDLE_DBC,
              dbc) ||
        !note("stmt", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc)) {
      return;
    }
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
      while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        if (!note("get data", rc, SQL_HANDLE_STMT, stmt)) return;
        if (rc == SQL_SUCCESS) break;
      }
    }
    if (!note("row count", SQLRowCount(stmt, &rows), SQL_HANDLE_STMT, stmt) ||
        !note("close", SQLCloseCursor(stmt), SQL_HANDLE_STMT, stmt) ||
        !note("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
      return;
    }
  }();
  // Whether the connection is known to be gone once the call that failed has returned.
  if (dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    steps.push_back({"dead", SQL_SUCCESS, dead == SQL_CD_TRUE ? "yes" : "no"});
  }
  if (stmt) note("free stmt", SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_DBC, dbc);
  if (dbc) {
    note("disconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
    note("free dbc", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_ENV, env);
  }
  if (env) note("free env", SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  return steps;
}

TEST(OutOfMemory, EachAllocationOfALongerConversationFailingInTurnIsReported) {
  ScriptedServer server;
  ResultSet staff{.columns = {{"ID", WireType::Integer}, {"NOTE", WireType::Varchar, 200}},
                  .blockSize = 120};
  for (int64_t id = 1; id <= 12; ++id) staff.rows.push_back({id, std::string(20 + id * 9, 'n')});
  server.on("FROM staff", {.query = staff, .parameters = {{"ABOVE", WireType::Integer}}});

  uint64_t ordinal = 1;
  for (;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    CLI_memFailAfter(ordinal);
    const std::vector<Step> steps = richConversation(server.connectionString());
    const bool failed = !CLI_memFailurePending();
    CLI_memFailAfter(0);
    ASSERT_EQ(CLI_memBlockCount(), 0U);

    std::string story;
    for (const Step& step : steps)
      story += step.name + " " + std::to_string(step.rc) + " " + step.sqlstate + "\n";
    const auto firstFailure = std::find_if(steps.begin(), steps.end(), [](const Step& step) {
      return !SQL_SUCCEEDED(step.rc) && step.rc != SQL_NO_DATA;
    });
    if (!failed) {
      ASSERT_EQ(firstFailure, steps.end()) << story;
      break;
    }
    if (firstFailure == steps.end()) continue;  // the failure was absorbed
    if (firstFailure->name == "env") continue;  // no handle to hold the reason
    ASSERT_EQ(firstFailure->sqlstate, "HY001") << story;
    // A failure that cost the connection says so as it returns, not at the next call.
    const auto dead = std::find_if(steps.begin(), steps.end(),
                                   [](const Step& step) { return step.name == "dead"; });
    const bool knownDead = dead != steps.end() && dead->sqlstate == "yes";
    for (auto later = firstFailure + 1; later != steps.end(); ++later) {
      if (SQL_SUCCEEDED(later->rc)) continue;
      EXPECT_THAT(later->sqlstate, testing::MatchesRegex("HY001|08...|40003")) << story;
      if (later->sqlstate == "40003" || later->sqlstate == "08S01") {
        EXPECT_TRUE(knownDead) << "lost late:\n" << story;
      }
    }
    // The handles are freed whatever came before; no block is left, as checked above. A
    // statement whose close had to go to a connection that was lost says so as it goes.
    for (const Step& step : steps) {
      if (step.name == "free dbc" || step.name == "free env") {
        EXPECT_EQ(step.rc, SQL_SUCCESS) << story;
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(ordinal, 100U);
}

}  // namespace
}  // namespace zn8::test
