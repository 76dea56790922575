// A test on the shared Derby with a table of its own of five rows, for tests that change rows
// through a cursor and read the table back on another connection.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/derby_connection.h"
#include "support/odbc.h"

namespace zn8::test {

// A connection, a statement on it, and a fresh table named from `prefix`, (id INTEGER NOT NULL,
// name VARCHAR(20)), holding the ids 1 to 5 with their names, "one" to "five".
class DerbyFiveRows : public testing::Test {
 protected:
  explicit DerbyFiveRows(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override;

  // Runs `sql` on the statement, its cursor closed first.
  SQLRETURN run(const std::string& sql);

  Env env;
  DerbyConnection dbc{env};
  Stmt stmt{dbc};
  std::string table;

 private:
  std::string prefix_;
};

}  // namespace zn8::test
