// Under MultiConnect another connection's work may drop a statement at the server: it is prepared
// again, and the repeated request's outcome is the one that counts.
#include <gmock/gmock.h>

#include "blocks/process.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

// The mode is the process's; it is switched on once the connection stands.
class MultiConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    cliGlobalCB.fMultiConnect = true;
  }
  void TearDown() override { cliGlobalCB.fMultiConnect = false; }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(MultiConnect, AnExecuteOrOpenOfADroppedStatementIsRepeatedOnce) {
  struct Case {
    const char* sql;
    CodePoint refused;
    int32_t sqlcode;
  };
  for (const Case& c : {Case{"UPDATE t SET a = 1", CodePoint::EXCSQLSTT, -518},
                        Case{"UPDATE t SET a = 2", CodePoint::EXCSQLSTT, -519},
                        Case{"SELECT id FROM staff", CodePoint::OPNQRY, -514},
                        Case{"SELECT id FROM staff", CodePoint::OPNQRY, -517}}) {
    Stmt stmt(dbc);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(c.sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    server.forgetRequests();
    server.failNext(c.refused, {c.sqlcode, "51000"});
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << c.sqlcode << ": " << stmt.message();
    EXPECT_THAT(stmt.diagnostics(), ::testing::IsEmpty()) << c.sqlcode;
    EXPECT_EQ(server.requests(CodePoint::PRPSQLSTT).size(), 1u) << c.sqlcode;
    EXPECT_EQ(server.requests(c.refused).size(), 2u) << c.sqlcode;
  }
}

}  // namespace
}  // namespace zn8::test
