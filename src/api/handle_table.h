// The tables that turn handles into blocks, and the latches that guard them.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "blocks/handles.h"
#include "platform/function_ref.h"

namespace zn8 {

inline constexpr HandleValue maxConnections = 16384;
// Implicit descriptors keep their kind in the two bits above a statement's slot.
inline constexpr HandleValue maxStatements = 16383;

// The number of the connection that a handle belongs to; 0 when it can't be a handle of that type.
inline HandleValue connectionNumber(SQLSMALLINT handleType, SQLHANDLE handle) {
  uintptr_t number = reinterpret_cast<uintptr_t>(handle);
  if (handleType == SQL_HANDLE_DESC) number &= ~implicitDescriptorBit;
  if (handleType != SQL_HANDLE_DBC) number >>= connectionShift;
  return number <= maxConnections ? static_cast<HandleValue>(number) : 0;
}

// A cache line each, so that threads on neighbouring connections don't slow one another.
struct alignas(64) ConnectionSlot {
  Latch latch;
  Latch secondLatch;
  cliDbc* dbc = nullptr;  // owned; changed under `latch`, `secondLatch` and the process-wide latch
  // The statement of `dbc` that the general lane last granted the fast lane to, with its handle,
  // so that the fast lane finds it by one compare (laneStatementOf); null for none. Changed under
  // the connection's latch, and emptied before the statement goes.
  SQLHSTMT laneHandle = nullptr;
  cliStmt* laneStmt = nullptr;
};
// The connections' slots, which every call reaches first; through the functions below.
extern std::array<ConnectionSlot, maxConnections> cliConnTable;
// How many threads lend a latch to a callback (LatchLentToCallback), counted in the word of call
// conditions: while none does, a call needn't look at its thread's own.
inline constexpr uint64_t latchLent = uint64_t{1} << 16;
inline constexpr uint64_t latchesLentBits = callConditionBits & ~(latchLent - 1);
inline bool lendsLatch() {
  return (callConditions.load(std::memory_order_relaxed) & latchesLentBits) != 0;
}
// Sets the word's bits of the process's latching settings, after any change of them.
void settleLatchingConditions();

// Either holds nothing where the process's settings need no latch.
using HeldLatch = std::unique_lock<Latch>;
HeldLatch CLI_dstRequestGlobalLatch();
// The latch of a connection, its statements and its descriptors. Without per-connection latching
// that is the process-wide latch, which a caller that holds it must say.
// A thread that lent the latch to a callback gets nothing to hold: it holds the latch already.
HeldLatch latchOnceLent(HandleValue connection, bool holdsGlobalLatch);
// Whether a call latches its connection at all.
inline bool latchesConnections() { return cliGlobalCB.cThreadMode != ThreadMode::None; }
// The connection's own latch, where a call simply takes it: per-connection latching, while no
// thread lends a latch. Null otherwise, where latchOnceLent decides.
inline Latch* ownLatchOf(HandleValue connection) {
  if (lendsLatch() || !cliGlobalCB.fPerConnectionLatching) return nullptr;
  return &cliConnTable[connection - 1].latch;
}
inline HeldLatch CLI_dstRequestHLatch(HandleValue connection, bool holdsGlobalLatch) {
  if (connection == 0 || !latchesConnections()) return {};
  if (Latch* latch = ownLatchOf(connection)) return HeldLatch(*latch);
  return latchOnceLent(connection, holdsGlobalLatch);
}
// For the frame's fast lane, which runs only while the call conditions are plain (no latch lent,
// none of the process-wide latch, no fork check): the slot of a statement's connection, whose own
// latch guards it; null for a handle that can't be a statement's.
inline ConnectionSlot* statementSlot(SQLHSTMT hStmt) {
  const uintptr_t index = (reinterpret_cast<uintptr_t>(hStmt) >> connectionShift) - 1;
  return index < maxConnections ? &cliConnTable[index] : nullptr;
}

// The connection's second latch, a leaf that a running call does not hold. It guards the
// connection's running call, and the slot's block, which is not freed while it is held. Taken
// even where the process needs no latches, as the service threads use it.
HeldLatch CLI_dstRequestHLatch2(HandleValue connection);
// The connection's latch if it is free; the result owns nothing when another thread holds it.
HeldLatch CLI_dstTryHLatch(HandleValue connection);
// A call that holds a connection's latch while the application runs a callback lends it to the
// calls that the callback makes on the same thread, which find it held; other threads still wait.
struct LentLatch {
  HandleValue connection = 0;
  Latch* latch = nullptr;
};
class LatchLentToCallback {
 public:
  explicit LatchLentToCallback(HandleValue connection);
  ~LatchLentToCallback();
  LatchLentToCallback(const LatchLentToCallback&) = delete;
  LatchLentToCallback& operator=(const LatchLentToCallback&) = delete;

 private:
  LentLatch previous_;
};
// Whether this thread runs a callback for a call on the connection, which is half done: a call
// back into the connection's functions is refused (HY010), as one during an asynchronous call is.
bool CLI_dstRunsInCallbackOf(HandleValue connection);
// The block in a slot, for a holder of the second latch.
cliDbc* CLI_dstConnectionInSlot(HandleValue connection);
// The highest connection number that has been used, for threads that visit every connection.
HandleValue CLI_dstConnectionCount();

// These return null for a handle that names nothing. The caller holds the handle's latch.
cliDbc* ofThisProcess(cliDbc& dbc);  // under CheckForFork
inline cliDbc* findConnection(HandleValue connection) {
  cliDbc* dbc = connection == 0 ? nullptr : cliConnTable[connection - 1].dbc;
  if (dbc == nullptr || !cliGlobalCB.fCheckForFork) return dbc;
  return ofThisProcess(*dbc);
}
inline cliStmt* CLI_dstLookupStmt(cliDbc& dbc, HandleValue statement) {
  const HandleValue index = slotOf(statement) - 1;
  return index < dbc.stmtSlots.size() ? dbc.stmtSlots[index].get() : nullptr;
}

// The statement kept in its connection's slot for the fast lane (ConnectionSlot::laneStmt), which
// a grant of the lane keeps there. The caller holds the connection's latch.
inline void keepLaneStatement(cliStmt& stmt) {
  if (stmt.isInternal()) return;
  ConnectionSlot& slot = cliConnTable[connectionOf(stmt.hStmt) - 1];
  slot.laneHandle = toHandle(stmt.hStmt);
  slot.laneStmt = &stmt;
}
// Before a statement goes: the slot keeps it no longer. The caller holds the connection's latch.
inline void forgetLaneStatement(const cliStmt& stmt) {
  if (stmt.isInternal()) return;
  ConnectionSlot& slot = cliConnTable[connectionOf(stmt.hStmt) - 1];
  if (slot.laneStmt != &stmt) return;
  slot.laneHandle = nullptr;
  slot.laneStmt = nullptr;
}
// The statement that `hStmt` names, for the fast lane under the slot's latch: null where there is
// none. The one that the slot keeps is found by its handle alone; any other is looked up.
[[gnu::always_inline]] inline cliStmt* laneStatementOf(const ConnectionSlot& slot, SQLHSTMT hStmt) {
  if (slot.laneHandle == hStmt) [[likely]] {
    cliStmt* kept = slot.laneStmt;
    if (kept == nullptr) __builtin_unreachable();  // kept with its handle, which no null has
    return kept;
  }
  return slot.dbc ? CLI_dstLookupStmt(*slot.dbc, valueOf(hStmt)) : nullptr;
}

// The rest is called under the process-wide latch.

// The lowest number that no connection has; 0 when the table is full.
HandleValue freeConnectionNumber();
// Fills or empties a slot, whose latch the caller holds too, and hands back the block that it held:
// its release waits for threads that take the slot's second latch, so it goes without it.
Owned<cliDbc> setConnection(HandleValue connection, Owned<cliDbc> dbc);

// Several handles may name one environment, which goes with the last of them.
HandleValue addEnvironment(std::shared_ptr<cliEnv> env);
std::shared_ptr<cliEnv> shareEnvironment(const cliEnv& env);
void CLI_dstSetEnvSlot(HandleValue hEnv, std::shared_ptr<cliEnv> env);

// The environment of a handle, or null. The caller holds the process-wide latch.
cliEnv* findEnvironment(SQLHENV hEnv);

// Runs `visit` on each connection of `env`, holding that connection's latch. The caller holds the
// process-wide latch.
void forEachConnection(cliEnv& env, FunctionRef<void(cliDbc&)> visit);
// Runs `visit` on each environment. The caller holds the process-wide latch.
void forEachEnvironment(FunctionRef<void(cliEnv&)> visit);
// Shows a trace just switched on what the connected connections of the table are doing: their
// traffic, when it shows traffic, then their statements. The caller holds the process-wide latch,
// so no connection comes or goes.
void traceOpenConnections(bool showsTraffic);

}  // namespace zn8
