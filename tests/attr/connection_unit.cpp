// What the driver's own callers of the connection-attribute worker rely on.
#include "api/handle_table.h"
#include "attr/connection.h"
#include "diag/diag.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Calls the connection-attribute worker directly, on the connection's own diagnostics, to compare
// how it treats a value that it can't grant. Strict refuses isolation 16 and warns about atomic 1;
// Lenient turns both into plain success.
TEST(ConnectionWorker, TheConnectWorkerHasUnsupportedValuesReplacedSilently) {
  ScriptedServer server;
  Env env;
  Dbc hDbc(env);
  ASSERT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS);
  cliDbc& dbc = *findConnection(valueOf(hDbc));

  const auto set = [&](SQLINTEGER attribute, intptr_t value, Strictness strict) {
    // The diagnostics are emptied before each call, so the later check for no records speaks of
    // the lenient call alone and not of the refusal before it.
    CLI_errClearDiags(dbc.diag);
    return CLI_optSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(value), 0, strict,
                                 dbc.sqlcaConn, dbc.diag);
  };
  EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, 16, Strictness::Strict), SQL_ERROR);
  EXPECT_EQ(set(SQL_ATTR_TXN_ISOLATION, 16, Strictness::Lenient), SQL_SUCCESS);
  EXPECT_TRUE(dbc.diag.records.empty());
  EXPECT_EQ(dbc.options.stmtDefaults.fTxnIsolation, SQL_TXN_READ_COMMITTED);
  EXPECT_FALSE(dbc.options.stmtDefaults.fTxnIsolationSet) << "the default is still the driver's";

  dbc.cliCapability.clear(Capability::AtomicArray);
  EXPECT_EQ(set(SQL_ATTR_PARAMOPT_ATOMIC, 1, Strictness::Strict), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(set(SQL_ATTR_PARAMOPT_ATOMIC, 1, Strictness::Lenient), SQL_SUCCESS);
  // The value 7 is refused outright, and the option stored for the value 1 outlives that refusal.
  EXPECT_EQ(set(SQL_ATTR_PARAMOPT_ATOMIC, 7, Strictness::Strict), SQL_ERROR);
  EXPECT_EQ(hDbc.sqlstate(), "HYC00");
  EXPECT_TRUE(dbc.options.stmtDefaults.flExecOptions.has(ExecOption::NonAtomic));
}

}  // namespace
}  // namespace zn8::test
