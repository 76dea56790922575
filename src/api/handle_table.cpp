// The handle tables, their slots and latches, and the resolving of a handle to its block.
#include "api/handle_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "api/frame.h"
#include "trace/trace.h"

namespace zn8 {

// Static, so that even a stale handle finds a latch to take. Unused slots cost no memory.
constinit std::array<ConnectionSlot, maxConnections> cliConnTable;

namespace {

constinit std::atomic<HandleValue> connectionsUsed = 0;

// The latch that this thread holds while the application runs a callback of the driver's.
constinit thread_local LentLatch lentLatch;

Latch& latchOf(HandleValue connection) {
  return cliGlobalCB.fPerConnectionLatching ? cliConnTable[connection - 1].latch
                                            : cliGlobalCB.globalLatch;
}

// Never destroyed: at exit another thread may still be inside a call.
Vector<std::shared_ptr<cliEnv>>& environments() {
  static Lasting<Vector<std::shared_ptr<cliEnv>>> slots;
  return *slots;
}

}  // namespace

HeldLatch CLI_dstRequestGlobalLatch() {
  if (cliGlobalCB.cThreadMode == ThreadMode::None) return {};
  if (lendsLatch() && lentLatch.latch == &cliGlobalCB.globalLatch) return {};
  return HeldLatch(cliGlobalCB.globalLatch);
}

HeldLatch latchOnceLent(HandleValue connection, bool holdsGlobalLatch) {
  // This thread holds it already, for a callback that calls back.
  if (lendsLatch() && lentLatch.latch != nullptr && &latchOf(connection) == lentLatch.latch) {
    return {};
  }
  if (cliGlobalCB.fPerConnectionLatching) return HeldLatch(cliConnTable[connection - 1].latch);
  return holdsGlobalLatch ? HeldLatch() : HeldLatch(cliGlobalCB.globalLatch);
}

void settleLatchingConditions() {
  const ProcessControlBlock& process = cliGlobalCB;
  setCallCondition(CallCondition::ProcessLatched,
                   !process.fPerConnectionLatching && process.cThreadMode != ThreadMode::None);
  setCallCondition(CallCondition::ForkChecked, process.fCheckForFork);
}

HeldLatch CLI_dstRequestHLatch2(HandleValue connection) {
  if (connection == 0) return {};
  return HeldLatch(cliConnTable[connection - 1].secondLatch);
}

HeldLatch CLI_dstTryHLatch(HandleValue connection) {
  if (connection == 0 || cliGlobalCB.cThreadMode == ThreadMode::None) return {};
  return HeldLatch(latchOf(connection), std::try_to_lock);
}

// The calls that the callback makes take the general lane, which refuses them.
LatchLentToCallback::LatchLentToCallback(HandleValue connection) : previous_(lentLatch) {
  callConditions.fetch_add(latchLent, std::memory_order_relaxed);
  if (cliDbc* dbc = findConnection(connection)) withdrawFastLane(*dbc);
  const bool latched = connection != 0 && cliGlobalCB.cThreadMode != ThreadMode::None;
  lentLatch = {connection, latched ? &latchOf(connection) : nullptr};
}

LatchLentToCallback::~LatchLentToCallback() {
  lentLatch = previous_;
  callConditions.fetch_sub(latchLent, std::memory_order_relaxed);
}

bool CLI_dstRunsInCallbackOf(HandleValue connection) {
  return connection != 0 && lendsLatch() && connection == lentLatch.connection;
}

cliDbc* CLI_dstConnectionInSlot(HandleValue connection) {
  return connection == 0 ? nullptr : cliConnTable[connection - 1].dbc;
}

HandleValue CLI_dstConnectionCount() { return connectionsUsed.load(std::memory_order_acquire); }

// A forked child must not talk on its parent's socket.
cliDbc* ofThisProcess(cliDbc& dbc) {
  if (!dbc.isConnected()) dbc.ownerProcess = processId();
  return dbc.ownerProcess == processId() ? &dbc : nullptr;
}

HandleValue freeConnectionNumber() {
  const auto slot = std::ranges::find(cliConnTable, nullptr, &ConnectionSlot::dbc);
  return slot == cliConnTable.end() ? 0 : static_cast<HandleValue>(slot - cliConnTable.begin()) + 1;
}

Owned<cliDbc> setConnection(HandleValue connection, Owned<cliDbc> dbc) {
  ConnectionSlot& slot = cliConnTable[connection - 1];
  Owned<cliDbc> previous;
  {
    const HeldLatch second(slot.secondLatch);
    previous.reset(std::exchange(slot.dbc, dbc.release()));
    // Its statements have gone, or the slot is another connection's.
    slot.laneHandle = nullptr;
    slot.laneStmt = nullptr;
  }
  HandleValue used = connectionsUsed.load();
  while (used < connection && !connectionsUsed.compare_exchange_weak(used, connection)) {
  }
  return previous;
}

void forEachConnection(cliEnv& env, FunctionRef<void(cliDbc&)> visit) {
  for (cliDbc* dbc : Vector<cliDbc*>(env.dbcList)) {  // a copy, as `visit` may free the connection
    const HeldLatch latch = CLI_dstRequestHLatch(dbc->hDbc, true);
    visit(*dbc);
  }
}

void forEachEnvironment(FunctionRef<void(cliEnv&)> visit) {
  // The shared block of ODBC 2 environments stands in several slots, and is visited once.
  Vector<cliEnv*> seen;
  for (const std::shared_ptr<cliEnv>& env : Vector<std::shared_ptr<cliEnv>>(environments())) {
    if (!env || std::ranges::count(seen, env.get()) != 0) continue;
    seen.push_back(env.get());
    visit(*env);
  }
}

cliEnv* findEnvironment(SQLHENV hEnv) {
  const uintptr_t index = reinterpret_cast<uintptr_t>(hEnv) - 1;
  return index < environments().size() ? environments()[index].get() : nullptr;
}

HandleValue addEnvironment(std::shared_ptr<cliEnv> env) {
  auto& slots = environments();
  auto slot = std::ranges::find(slots, nullptr, &std::shared_ptr<cliEnv>::get);
  if (slot == slots.end()) slot = slots.emplace(slot);
  *slot = std::move(env);
  return static_cast<HandleValue>(slot - slots.begin()) + 1;
}

std::shared_ptr<cliEnv> shareEnvironment(const cliEnv& env) {
  return *std::ranges::find(environments(), &env, &std::shared_ptr<cliEnv>::get);
}

void CLI_dstSetEnvSlot(HandleValue hEnv, std::shared_ptr<cliEnv> env) {
  auto& slots = environments();
  slots[hEnv - 1] = std::move(env);
  if (std::ranges::none_of(slots, &std::shared_ptr<cliEnv>::get)) std::exchange(slots, {});
}

namespace {

// Each connected connection of the table, under its latch.
void forEachConnectedSlot(FunctionRef<void(cliDbc&)> visit) {
  for (HandleValue number = 1; number <= maxConnections; ++number) {
    cliDbc* dbc = findConnection(number);
    if (dbc == nullptr) continue;
    const HeldLatch latch = CLI_dstRequestHLatch(number, /*holdsGlobalLatch=*/true);
    if (dbc->isConnected()) visit(*dbc);
  }
}

}  // namespace

void traceOpenConnections(bool showsTraffic) {
  if (showsTraffic) forEachConnectedSlot([](cliDbc& dbc) { CLI_utlTraceEnableComm(dbc); });
  forEachConnectedSlot([](cliDbc& dbc) { CLI_utlTraceConnStmts(dbc); });
}

}  // namespace zn8
