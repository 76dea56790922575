// The birth and death of connections and statements. The blocks' constructors know only their own
// records; what a block starts with comes from the folders that own it, and what a connection
// holds is released before its block goes.
#include "driver/handles.h"

#include "api/handle_table.h"
#include "conn/conn.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "monitor/monitor.h"
#include "trace/trace.h"

namespace zn8 {

cliDbc* CLI_drvNewConnect(cliEnv& env, cliDiagArea& diag) {
  const HandleValue number = freeConnectionNumber();
  if (number == 0) {
    fail(diag, Msg::NoMoreHandles);
    return nullptr;
  }
  auto block = make<cliDbc>(env, number);
  CLI_allocInitConnect(*block);
  cliDbc* dbc = block.get();
  {
    const std::lock_guard listLatch(cliGlobalCB.connListLatch);
    env.dbcList.push_back(dbc);
  }
  const HeldLatch latch = CLI_dstRequestHLatch(number, true);
  setConnection(number, std::move(block));
  return dbc;
}

SQLRETURN CLI_drvFreeConnect(cliDbc& dbc) {
  if (dbc.isConnected() && !cliGlobalCB.fMultiConnect) {
    return fail(dbc.diag, Msg::FunctionSequenceError);
  }
  // The block goes even if the server can't be told.
  if (dbc.connState != ConnState::Allocated) CLI_conDisconnectInt(dbc);
  {
    const std::lock_guard listLatch(cliGlobalCB.connListLatch);
    std::erase(dbc.pEnvInfo->dbcList, &dbc);
  }
  Owned<cliDbc> block = setConnection(dbc.hDbc, nullptr);
  // The listener ends once the call that it runs has; only then do the statements and the block go.
  CLI_asyncStopListener(*block);
  CLI_allocFreeChildren(*block);
  block.reset();
  traceNote("Number of allocations left before we freed the Pool", CLI_memBlockCount());
  return SQL_SUCCESS;
}

void CLI_drvStartStmt(cliStmt& stmt) {
  CLI_execInitStmtOptions(stmt);
  CLI_descrInitStmt(stmt);
  if (CLI_cscIsActive(*stmt.pDbcInfo)) CLI_cscStmtInit(stmt);
}

cliStmt* CLI_drvNewStmt(cliDbc& dbc) {
  auto& slots = dbc.stmtSlots;
  auto slot = std::ranges::find(slots, nullptr, &Owned<cliStmt>::get);
  if (dbc.cachedStmt != 0) {
    traceNote("Re-using Cached Statement Structure", 1);
    slot = slots.begin() + slotOf(std::exchange(dbc.cachedStmt, 0)) - 1;
  } else if (slot == slots.end()) {
    if (slots.size() == maxStatements) {
      fail(dbc.diag, Msg::NoMoreHandles);
      return nullptr;
    }
    slot = slots.emplace(slot);
  }
  const auto number = static_cast<HandleValue>(slot - slots.begin()) + 1;
  auto block = make<cliStmt>(dbc, statementHandle(dbc.hDbc, number));
  CLI_drvStartStmt(*block);
  *slot = std::move(block);
  return slot->get();
}

cliStmt& CLI_drvNewInternalStmt(cliDbc& dbc) {
  auto block = make<cliStmt>(dbc, 0);
  CLI_drvStartStmt(*block);
  cliStmt& stmt = *dbc.internalStmts.emplace_back(std::move(block));
  // The driver's own statements read their values whole, whatever length limit the application
  // gives its statements.
  stmt.stmtOptions.ulMaxLength = 0;
  return stmt;
}

}  // namespace zn8
