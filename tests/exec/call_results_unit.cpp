// The cursors of a procedure's result sets take what the CALL asked for them, as an open's does.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "csm/ccb.h"
#include "exec/exec.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

TEST(CallResults, AResultSetReadsItsLobsAsTheStatementAsks) {
  ScriptedServer server;
  ResultSet numbers{.columns = {{"N", WireType::Integer}}, .rows = {{1}}};
  server.on("CALL one", {.status = {466, "0100C"}, .resultSets = {numbers, numbers}});
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  cliDbc* connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  ASSERT_TRUE(connection);

  // DynamicDataFormat: LOB values come in pieces as they are read, or whole with the rows.
  for (const bool progressive : {true, false}) {
    Stmt stmt(dbc);
    cliStmt& own = *CLI_dstLookupStmt(*connection, valueOf(stmt));
    own.stmtOptions.fLobCacheAllowed = progressive;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL one()"), SQL_NTS)))
        << stmt.message();
    for (int set = 0; set < 2; ++set) {
      ASSERT_TRUE(own.pCCB);
      EXPECT_EQ(own.pCCB->bfAttributes.has(CursorAttr::ProgressiveLobs), progressive) << set;
      EXPECT_EQ(own.stmtOptions.fLobCacheAllowed, progressive) << set;
      if (set == 0) {
        ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
      }
    }
  }
}

}  // namespace
}  // namespace zn8::test
