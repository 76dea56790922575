// Tables of a test's own on the shared server, named for the process, so that test programs that
// run at the same time keep apart.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

// A name that begins with `prefix` and that no other name of this process gives, nor one of another
// test program, whose process number differs.
inline std::string ownName(const std::string& prefix) {
  static std::atomic<int> names = 0;
  return prefix + std::to_string(::getpid()) + "_" + std::to_string(names++);
}

// Creates a table of `columns` whose name begins with `prefix`, fills it with `rows` (the text
// after VALUES) unless that is empty, and returns its name.
inline std::string createOwnTable(const std::string& prefix, const std::string& columns,
                                  const std::string& rows = {}) {
  const std::string name = ownName(prefix);
  Env env;
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE " + name + " (" + columns + ")"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  if (!rows.empty()) {
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + name + " VALUES " + rows), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
  }
  return name;
}

}  // namespace zn8::test
