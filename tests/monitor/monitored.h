// A session under the recording monitor: the fixture of the monitoring tests.
#pragma once

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <zn8monitor.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

// The recorder, opened a second time so that the test can talk to it.
class Recorder {
 public:
  Recorder() : module_(dlopen(TEST_MONITOR, RTLD_NOW | RTLD_LOCAL)) {
    answer_ = reinterpret_cast<void (*)(const char*, int)>(dlsym(module_, "recorderAnswer"));
    take_ = reinterpret_cast<std::string* (*)()>(dlsym(module_, "recorderTake"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(module_, "recorderReset"));
    pool_ = reinterpret_cast<void (*)(const char*)>(dlsym(module_, "recorderPool"));
    reset_();
  }
  Recorder(const Recorder&) = delete;
  ~Recorder() { dlclose(module_); }

  void answer(const char* call, int value) const { answer_(call, value); }
  // The transport pool's settings that it keeps for every database, "name=value;...".
  void pool(const std::string& settings) const { pool_(settings.c_str()); }
  // Forgets the answers and the events.
  void reset() const { reset_(); }
  // The library's global record, which it exports.
  cscGlobalRecord& global() const {
    return *static_cast<cscGlobalRecord*>(dlsym(module_, "cscGlobalInfo"));
  }
  std::string take() const {
    const std::unique_ptr<std::string> events(take_());
    return *events;
  }

 private:
  void* module_;
  void (*answer_)(const char*, int);
  std::string* (*take_)();
  void (*reset_)();
  void (*pool_)(const char*);
};

// The diagnostic log's folder is chosen once per process, before the first environment.
class LogFolder : public testing::Environment {
 public:
  void SetUp() override {
    std::string name = std::filesystem::temp_directory_path() / "monitor-log-XXXXXX";
    path = mkdtemp(name.data());
    setenv("ZN8_DIAGPATH", path.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(path); }
  static inline std::filesystem::path path;
};

// The configuration file names the monitoring library for the test's environments.
class Monitored : public testing::Test {
 protected:
  Monitored() {
    std::string name = std::filesystem::temp_directory_path() / "monitor-XXXXXX";
    directory_ = mkdtemp(name.data());
    configure(TEST_MONITOR);
    setenv("ZN8_CLI_INI_PATH", directory_.c_str(), 1);
  }
  ~Monitored() override {
    setenv("ZN8_CLI_CFG_PATH", "/nonexistent", 1);
    setenv("ZN8_CLI_INI_PATH", "/nonexistent", 1);
    std::filesystem::remove_all(directory_);
  }

  // `sections` go into the file beside its global parameters.
  void configure(const std::string& library, const std::string& sections = "") {
    const auto path = directory_ / "zn8kalvent.cfg";
    std::ofstream(path) << "<configuration>" << sections
                        << "<global><parameter name=\"connectionSupervisorLibrary\""
                           " value=\""
                        << library << "\"/></global></configuration>";
    setenv("ZN8_CLI_CFG_PATH", path.c_str(), 1);
  }
  void writeIni(const std::string& contents) {
    std::ofstream(directory_ / "zn8cli.ini") << contents;
  }
  std::string log() const {
    std::ifstream file(LogFolder::path / "zn8diag.log");
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Connects a new environment's connection, which loads the library.
  struct Session {
    Env env;
    Dbc dbc{env};
    SQLRETURN rc;
    explicit Session(const std::string& keywords = "",
                     const std::string& server = Derby::shared().connectionString())
        : env(), dbc(env), rc(driverConnect(dbc, server + keywords)) {}
  };

  static void run(SQLHSTMT stmt, const std::string& sql) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)))
        << diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0).message;
  }

  // The first value of a query's first row, as text.
  static std::string firstValue(SQLHSTMT stmt, const std::string& sql) {
    run(stmt, sql);
    SQLCHAR value[64] = {};
    SQLLEN length = 0;
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
    SQLCloseCursor(stmt);
    return reinterpret_cast<char*>(value);
  }

  std::filesystem::path directory_;
  Recorder recorder;
};

// The first line of an event, without its name; empty when there is none.
inline std::string eventLine(const std::string& events, const std::string& event) {
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(event + ' ')) return line.substr(event.size() + 1);
  }
  return {};
}

// The lines whose first word is one of the events, without their details.
inline std::string kinds(const std::string& events) {
  std::string result;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) result += line.substr(0, line.find(' ')) + ' ';
  return result;
}

}  // namespace zn8::test
