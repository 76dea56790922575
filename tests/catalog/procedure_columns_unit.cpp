// The driver's own query of a procedure's parameters, with a module name, which no export passes.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "catalog/catalog.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// The module goes in the options; one that would start another option is refused unsent.
TEST(ProcedureColumnsQuery, AModuleNameCannotAddOptions) {
  ScriptedServer server;
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
  Stmt hStmt(hDbc);
  cliDbc& dbc = *findConnection(valueOf(hDbc));
  cliStmt& stmt = *CLI_dstLookupStmt(dbc, valueOf(hStmt));
  const struct {
    const char* module;
    SQLRETURN rc;
    const char* options;
  } cases[] = {
      {"M1", SQL_SUCCESS, "MODULENAME=M1;"},
      {"M1;DATATYPE='JDBC'", SQL_ERROR, nullptr},
      {"M=1", SQL_ERROR, nullptr},
      {"\"M\"", SQL_ERROR, nullptr},
  };
  for (const auto& c : cases) {
    server.forgetRequests();
    cliDiagArea diag;
    const ProcedureColumnsQuery query{.schema = "S", .procedure = "P", .module = c.module};
    EXPECT_EQ(CLI_sys3QueryExtProcedureColumns(stmt, query, diag), c.rc) << c.module;
    const auto calls = server.requests(drda::CodePoint::EXCSQLSTT);
    if (!c.options) {
      EXPECT_TRUE(calls.empty()) << c.module;
      ASSERT_FALSE(diag.records.empty());
      EXPECT_EQ(diag.records[0].iMsgNo, Msg::InvalidArgument);
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].parameters.size(), 5u);
    EXPECT_THAT(calls[0].parameters[4].bytes.value_or(""), ::testing::EndsWith(c.options));
    SQLFreeStmt(hStmt, SQL_CLOSE);
  }
}

}  // namespace
}  // namespace zn8::test
