// Logical connections under MultiConnect, and the server's own table of sessions that shows how
// many connections they share. The one latch and MultiConnect are settings of the process, so each
// program that uses this has its own settings.
#pragma once

#include <gmock/gmock.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

// Read before the process's first environment: `common` is added to the [COMMON] section.
class MultiConnectSettings : public ::testing::Environment {
 public:
  explicit MultiConnectSettings(std::string common = {}) : common_(std::move(common)) {}
  void SetUp() override {
    std::string name = std::filesystem::temp_directory_path() / "shared-XXXXXX";
    directory_ = mkdtemp(name.data());
    std::ofstream(directory_ / "zn8cli.ini") << "[COMMON]\nDISABLEMULTITHREAD=1\nMULTICONNECT=3\n"
                                             << common_;
    setenv("ZN8_CLI_INI_PATH", directory_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

 private:
  std::string common_;
  std::filesystem::path directory_;
};

class SharedConnections : public ::testing::Test {
 protected:
  static std::string login(const std::string& user, const std::string& password) {
    const std::regex credentials("UID=[^;]*;PWD=[^;]*;");
    return std::regex_replace(Derby::shared().connectionString(), credentials,
                              "UID=" + user + ";PWD=" + password + ";");
  }
  static std::string shared() { return login(Derby::user, Derby::password); }

  struct Connection {
    explicit Connection(SQLHENV env, const std::string& connectionString) : dbc(env) {
      rc = driverConnect(dbc, connectionString);
    }
    SQLRETURN exec(const std::string& text) {
      Stmt stmt(dbc);
      const SQLRETURN result = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
      EXPECT_TRUE(SQL_SUCCEEDED(result)) << text << ": " << stmt.message();
      return result;
    }
    std::string scalar(const std::string& query) {
      Stmt stmt(dbc);
      EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(query), SQL_NTS))) << stmt.message();
      EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << query << ": " << stmt.message();
      char value[256] = {};
      SQLLEN length = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
      return value;
    }
    Dbc dbc;
    SQLRETURN rc = SQL_ERROR;
  };

  struct Environment {
    Environment() {
      EXPECT_TRUE(
          SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0)));
    }
    std::unique_ptr<Connection> connect(const std::string& connectionString = shared()) {
      auto connection = std::make_unique<Connection>(env, connectionString);
      EXPECT_TRUE(SQL_SUCCEEDED(connection->rc)) << connection->dbc.message();
      return connection;
    }
    Env env;
  };

  // The sessions that the server holds for the shared login, counted by a connection of another
  // login in an environment of its own. A session that just ended may take a moment to go.
  int sessions(int expected = -1) {
    int count = -1;
    for (int attempt = 0; attempt < 50; ++attempt) {
      count = std::stoi(watcher->scalar(
          "SELECT COUNT(*) FROM SYSCS_DIAG.TRANSACTION_TABLE WHERE TYPE = 'UserTransaction' AND "
          "UPPER(USERNAME) = 'APP'"));
      if (count == expected || expected < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return count;
  }

  void SetUp() override {
    watching = std::make_unique<Environment>();
    watcher = watching->connect(login("watcher", "any"));
    ASSERT_EQ(sessions(0), 0);
    watcher->exec("CREATE TABLE app.shared_rows (id INT, who VARCHAR(20))");
  }
  void TearDown() override {
    watcher->exec("DROP TABLE app.shared_rows");
    watcher.reset();
    watching.reset();
  }

  std::unique_ptr<Environment> watching;
  std::unique_ptr<Connection> watcher;
};

}  // namespace zn8::test
