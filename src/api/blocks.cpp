// The allocation of connection and statement blocks: the numbers that their handles carry, and
// their places in the handle table and on their owners.
#include "api/alloc.h"
#include "api/handle_table.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {

cliDbc* CLI_allocNewConnect(cliEnv& env, cliDiagArea& diag) {
  const HandleValue number = freeConnectionNumber();
  if (number == 0) {
    fail(diag, Msg::NoMoreHandles);
    return nullptr;
  }
  auto block = make<cliDbc>(env, number);
  cliDbc* dbc = block.get();
  {
    const std::lock_guard listLatch(cliGlobalCB.connListLatch);
    env.dbcList.push_back(dbc);
  }
  const HeldLatch latch = CLI_dstRequestHLatch(number, true);
  setConnection(number, std::move(block));
  return dbc;
}

cliStmt* CLI_allocNewStmt(cliDbc& dbc) {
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
  *slot = make<cliStmt>(dbc, statementHandle(dbc.hDbc, number));
  return slot->get();
}

cliStmt& CLI_allocInternalStmt(cliDbc& dbc) {
  cliStmt& stmt = *dbc.internalStmts.emplace_back(make<cliStmt>(dbc, 0));
  // The driver's own statements read their values whole, whatever length limit the application
  // gives its statements.
  stmt.stmtOptions.ulMaxLength = 0;
  return stmt;
}

}  // namespace zn8
