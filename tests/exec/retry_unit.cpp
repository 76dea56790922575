// At the diagnostic log's most detailed level, a repeated execution says what it repeats and why.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log/log.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;

// Runs one INSERT that the scripted server refuses once with -302, so that the driver describes
// the parameter and executes it again, with the diagnostic log sent to a directory of this test's
// own. The log file is then searched for the repeated text and for the first error. The process id
// in the directory's name keeps parallel runs apart.
TEST(RetryLog, TheRepeatedTextAndTheFirstErrorAreLogged) {
  const std::filesystem::path directory =
      std::filesystem::path(testing::TempDir()) / ("retrylog" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  ScriptedServer server;
  server.on("INTO t", {.parameters = {{"P1", WireType::Integer}}});
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  // Level and path are set by free functions, not on the connection, so the old values are saved
  // here and put back right after the execute, before anything is checked.
  const int32_t level = getDiagLevel();
  const String path = sqltGetDiagPath();
  setDiagPath(directory.string());
  setDiagLevel(int32_t(LogLevel::Info));

  Stmt stmt(dbc);
  char text[] = "42";
  SQLLEN length = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text,
                             sizeof text, &length),
            SQL_SUCCESS);
  server.failNext(drda::CodePoint::EXCSQLSTT, {-302, "22001"});
  const SQLRETURN rc = SQLExecDirect(stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS);
  setDiagLevel(level);
  setDiagPath(path);
  EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();

  std::ostringstream log;
  log << std::ifstream(directory / "zn8diag.log").rdbuf();
  EXPECT_THAT(log.str(), HasSubstr("Retrying the following sql: INSERT INTO t VALUES (?)"));
  EXPECT_THAT(log.str(), HasSubstr("Since original execute got the error: "));
  EXPECT_THAT(log.str(), HasSubstr("SQL0302N"));
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace zn8::test
