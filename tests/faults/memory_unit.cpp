// The quick-start example run again and again on the real server, with one more of its allocations
// failing each time: every call either succeeds or reports HY001, and nothing is left behind.
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/os/memory.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace quickstart {
#define main run
#include "../../examples/quickstart.c"
#undef main
}  // namespace quickstart

namespace zn8::test {
namespace {

// Runs the example with its output and diagnostics in a file; returns its status and its errors.
struct Outcome {
  int status = 0;
  std::string errors;
  bool failed = false;  // the allocation that was to fail came
};

Outcome runQuickstart(const std::string& connectionString, uint64_t failingAllocation) {
  char path[] = "/tmp/zn8-quickstart-XXXXXX";
  const int file = mkstemp(path);
  unlink(path);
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
  close(file);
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

}  // namespace
}  // namespace zn8::test
