// WarningList turns a server's error into a warning; it never makes a failed prepare a prepared
// statement.
#include <gmock/gmock.h>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

constexpr const char* missingTable = "SELECT a FROM no_such_table_anywhere";

class WarningList : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const std::string deferred = GetParam() ? "1" : "0";
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() +
                                     "WARNINGLIST='42X05';DEFERREDPREPARE=" + deferred + ";"),
              SQL_SUCCESS)
        << dbc.message();
  }

  // The connection still answers.
  void expectConnectionAlive() {
    Stmt other(dbc);
    EXPECT_EQ(SQLExecDirect(other, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS)
        << other.sqlstate() << " " << other.message();
    EXPECT_EQ(SQLFetch(other), SQL_SUCCESS) << other.message();
  }

  Env env;
  Dbc dbc{env};
};

TEST_P(WarningList, APrepareThatFailedLeavesNoStatementToRun) {
  Stmt stmt(dbc);
  const SQLRETURN prepared = SQLPrepare(stmt, sqlText(missingTable), SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(prepared)) << stmt.message();
  if (!GetParam()) {
    EXPECT_EQ(prepared, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(stmt.sqlstate(), "42X05");
  }

  // Prepared at once, the statement is not prepared; prepared with the execute, the error that
  // the list made a warning is all that it reports: no protocol failure, no record of the open.
  const SQLRETURN executed = SQLExecute(stmt);
  const std::vector<Diagnostic> records = stmt.diagnostics();
  ASSERT_EQ(records.size(), 1U) << records.back().message;
  EXPECT_EQ(executed, GetParam() ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
  EXPECT_EQ(records.front().sqlstate, GetParam() ? "42X05" : "HY010") << records.front().message;
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR) << "no cursor is open";
  expectConnectionAlive();
}

INSTANTIATE_TEST_SUITE_P(Prepare, WarningList, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Deferred" : "AtOnce"; });

}  // namespace
}  // namespace zn8::test
