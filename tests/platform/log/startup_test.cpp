// The diagnostic log at the start of a process: a start-up that goes well is information only.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/odbc.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The driver reads its start-up settings once a process, so each case is a process of its own.
std::string startUpLog(const std::string& ini) {
  const fs::path directory = fs::temp_directory_path() / ("zn8startup" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  std::ofstream(directory / "zn8cli.ini") << "[COMMON]\n" << ini;
  const pid_t child = fork();
  if (child == 0) {
    setenv("ZN8_CLI_INI_PATH", directory.c_str(), 1);
    setenv("ZN8_DIAGPATH", directory.c_str(), 1);
    SQLHENV env = SQL_NULL_HENV;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) _exit(1);
    _exit(SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ostringstream text;
  text << std::ifstream(directory / "zn8diag.log").rdbuf();
  fs::remove_all(directory);
  return text.str();
}

TEST(StartUp, AStartUpThatGoesWellLogsNothingAboveInformation) {
  // At the default level nothing is written at all; at the level of information the settings
  // that were taken are.
  EXPECT_EQ(startUpLog(""), "");
  const std::string informed = startUpLog("DIAGLEVEL=4\n");
  EXPECT_THAT(informed, HasSubstr("Info startup: Effective value of zn8trcStartupSize"));
  for (const char* level : {"Severe", "Error", "Warning"}) {
    EXPECT_THAT(informed, Not(HasSubstr(level)));
  }
}

}  // namespace
}  // namespace zn8::test
