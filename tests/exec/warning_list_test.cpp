// WarningList turns a server's error into a warning; it never makes a failed prepare a prepared
// statement.
#include <gmock/gmock.h>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

constexpr const char* missingTable = "SELECT a FROM no_such_table_anywhere";

struct Case {
  const char* name;
  bool deferred;     // DeferredPrepare
  bool direct;       // SQLExecDirect, else SQLPrepare and SQLExecute
  SQLRETURN result;  // of the execution
  const char* sqlstate;
};

// Prepared at once and executed apart, the statement is not prepared. Otherwise the error that
// the list made a warning is all that the execution reports: no protocol failure, and no record of
// what was chained to the prepare.
const Case cases[] = {
    {"PreparedAtOnce", false, false, SQL_ERROR, "HY010"},
    {"PreparedWithTheExecute", true, false, SQL_SUCCESS_WITH_INFO, "42X05"},
    {"RunDirectlyPreparedAtOnce", false, true, SQL_SUCCESS_WITH_INFO, "42X05"},
    {"RunDirectlyPreparedWithTheExecute", true, true, SQL_SUCCESS_WITH_INFO, "42X05"},
};

class WarningList : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const std::string deferred = GetParam().deferred ? "1" : "0";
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

TEST_P(WarningList, AFailedPrepareLeavesNothingToRun) {
  const Case& c = GetParam();
  Stmt stmt(dbc);
  SQLRETURN executed = SQL_SUCCESS;
  if (c.direct) {
    executed = SQLExecDirect(stmt, sqlText(missingTable), SQL_NTS);
  } else {
    const SQLRETURN prepared = SQLPrepare(stmt, sqlText(missingTable), SQL_NTS);
    EXPECT_EQ(prepared, c.deferred ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << stmt.message();
    if (!c.deferred) {
      EXPECT_EQ(stmt.sqlstate(), "42X05");
    }
    executed = SQLExecute(stmt);
  }
  const std::vector<Diagnostic> records = stmt.diagnostics();
  ASSERT_EQ(records.size(), 1U) << records.back().message;
  EXPECT_EQ(executed, c.result);
  EXPECT_EQ(records.front().sqlstate, c.sqlstate) << records.front().message;
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR) << "no cursor is open";
  expectConnectionAlive();
}

INSTANTIATE_TEST_SUITE_P(Prepare, WarningList, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zn8::test
