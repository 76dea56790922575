// SQLCreateDb and SQLDropDb on Derby: each goes on a connection of its own to the server, and the
// application's connection stays as it was.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using ::testing::HasSubstr;

SQLCHAR* text(const std::string& value) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value.c_str()));
}

class DerbyDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
  }

  // The shared server's connection string, naming another database.
  static std::string naming(const std::string& database) {
    return std::regex_replace(Derby::shared().connectionString(), std::regex("DATABASE=[^;]*;"),
                              "DATABASE=" + database + ";");
  }
  static std::string unique(const std::string& stem) {
    return stem + std::to_string(::getpid() % 100000);
  }

  SQLRETURN create(const std::string& name, const char* codeSet = nullptr) {
    return SQLCreateDb(dbc, text(name), SQL_NTS, codeSet ? text(codeSet) : nullptr,
                       codeSet ? SQL_NTS : 0, nullptr, 0);
  }
  SQLRETURN drop(const std::string& name) { return SQLDropDb(dbc, text(name), SQL_NTS); }

  // The application's connection still runs its statements on its own database.
  void stillOnItsOwnDatabase() {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, text("VALUES CURRENT SCHEMA"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  }

  Env env;
  Dbc dbc{env};
};

TEST_F(DerbyDatabases, ADatabaseCreatedIsThereToConnectTo) {
  SQLUSMALLINT claimed = SQL_FALSE;
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLCREATEDB, &claimed), SQL_SUCCESS);
  EXPECT_EQ(claimed, SQL_TRUE);

  // The database takes the territory of the process's locale.
  const std::string name = unique("memory:zn8new");
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  setenv("LC_ALL", "sv_SE.UTF-8", 1);
  const SQLRETURN created = create(name, "UTF-8");
  if (before) {
    setenv("LC_ALL", kept.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  ASSERT_EQ(created, SQL_SUCCESS) << dbc.message();
  stillOnItsOwnDatabase();
  {
    Dbc other(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(other, naming(name)))) << other.message();
    Stmt stmt(other);
    ASSERT_EQ(SQLExecDirect(stmt, text("CREATE TABLE made (n INT)"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO made VALUES (7)"), SQL_NTS), SQL_SUCCESS);
  }
  {
    Dbc reader(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(reader, naming(name)))) << reader.message();
    Stmt stmt(reader);
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT n FROM made"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER n = 0;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
    EXPECT_EQ(n, 7);
  }
  // A second creation finds it there.
  EXPECT_EQ(create(name), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -1005);
  EXPECT_THAT(dbc.message(), HasSubstr(name));

  // Dropped, it is gone: a connect to it finds no database.
  EXPECT_EQ(drop(name), SQL_SUCCESS) << dbc.message();
  stillOnItsOwnDatabase();
  Dbc late(env);
  EXPECT_EQ(driverConnect(late, naming(name)), SQL_ERROR);
}

TEST_F(DerbyDatabases, WhatDerbyCannotDoIsRefusedWithItsReason) {
  // Derby drops only a database that it keeps in memory.
  const std::string onDisk = unique("zn8disk");
  ASSERT_EQ(create(onDisk), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(drop(onDisk), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "XBM0I") << dbc.message();
  Dbc still(env);
  EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(still, naming(onDisk)))) << still.message();

  const struct {
    std::string name;
    const char* codeSet;
    SQLINTEGER native;
    const char* says;
  } cases[] = {
      {unique("memory:zn8cs"), "ISO8859-1", -30073, "UTF-8"},  // it keeps every database in Unicode
      {"memory:zn8x;shutdown=true", nullptr, -1001, "shutdown"},  // no attributes of one's own
      {"", nullptr, -1001, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(create(c.name, c.codeSet), SQL_ERROR);
    EXPECT_EQ(dbc.nativeError(), c.native);
    EXPECT_THAT(dbc.message(), HasSubstr(c.says));
  }
  // None of them was made.
  Dbc none(env);
  EXPECT_EQ(driverConnect(none, naming(cases[0].name)), SQL_ERROR);
  stillOnItsOwnDatabase();
}

}  // namespace
}  // namespace zn8::test
