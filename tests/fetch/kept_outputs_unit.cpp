// The output values that a CALL kept for SQLGetData are let go of by the fetch of its result sets,
// which warns of those that were never read.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

TEST(KeptOutputs, TheFirstFetchOfTheResultSetsWarnsOfUnreadOnesAndLetsGo) {
  ScriptedServer server;
  ResultSet numbers{.columns = {{"N", WireType::Integer}}, .rows = {{int64_t{1}}, {int64_t{2}}}};
  server.on("CALL keeps", {.status = {466, "0100C"}, .resultSets = {numbers}});
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())));
  cliDbc* connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  ASSERT_TRUE(connection);
  Stmt stmt(dbc);
  cliStmt& internal = *CLI_dstLookupStmt(*connection, valueOf(stmt));
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL, SQLPOINTER(1), 0), SQL_SUCCESS)
      << stmt.message();

  for (const KeptState state : {KeptState::Read, KeptState::Waiting}) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL keeps()"), SQL_NTS)))
        << stmt.message();
    internal.pStreamOutList.push_back({.iCol = 0, .state = state});
    const SQLRETURN rc = SQLFetch(stmt);
    if (state == KeptState::Read) {
      EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
      EXPECT_EQ(stmt.sqlstate(), "01000");  // a warning's
    }
    EXPECT_TRUE(internal.pStreamOutList.empty());
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << "the next fetch has nothing to warn of";
  }
}

}  // namespace
}  // namespace zn8::test
