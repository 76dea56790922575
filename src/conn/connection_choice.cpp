// Under MultiConnect, the connection of a shared set that a statement runs on: queries on the
// query connection, SETs of special registers there too (and recorded, for every connection that
// the logical connection later uses), and the rest on the update connection that one logical
// connection at a time holds. One that finds it held leaves the set.
#include <array>

#include "conn/conn.h"
#include "exec/exec.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::array specialRegisterSets{StmtType::SetCurrentQueryOpt, StmtType::SetSchema,
                                         StmtType::SetSqlid};

bool isOneOf(StmtType type, std::span<const StmtType> types) {
  return std::ranges::find(types, type) != types.end();
}

// The statement moves to `physical` (null: its home's own session). A cursor that is still open
// is closed where it was opened.
SQLRETURN runOn(cliStmt& stmt, cliDbc* physical, cliDiagArea& diag) {
  cliDbc& home = *stmt.pDbcInfo;
  SQLRETURN rc = SQL_SUCCESS;
  if (stmt.pRunDbc != physical && stmt.isCursorOpen()) {
    const SessionLoan loan(home, stmt.pRunDbc);
    rc = CLI_allocFreeStmt(stmt, FreeStmt::Close, diag);
    if (failed(rc)) return rc;
  }
  stmt.pRunDbc = physical;
  CLI_conLendSession(home, physical);
  return rc;
}

void traceChoice(const cliDbc& home, std::string_view outcome) {
  if (!isTracing()) return;
  traceItems([&](TraceArgs& t) {
    t.text("CLI_execGetNewConnection", AppText::narrow(outcome.data(), SQLINTEGER(outcome.size())))
        .integer("hDbc", home.hDbc);
  });
}

// Recorded while the logical connection is in the set, and run at once on the update connection
// too when it holds it, so that its changes see the register that its queries see.
SQLRETURN runSpecialRegisterSet(cliStmt& stmt, cliConnSet& set, cliDiagArea& diag) {
  cliDbc& home = *stmt.pDbcInfo;
  home.pReplayStmts.emplace_back(stmt.pszSqlStmt);
  if (cliDbc* update = set.updateFor(home.hDbc)) {
    const SessionLoan loan(home, update);
    const std::span<const String> last(&home.pReplayStmts.back(), 1);
    if (const SQLRETURN rc = CLI_conReplaySets(home, last, diag); failed(rc)) return rc;
  }
  return runOn(stmt, &set.query(), diag);
}

SQLRETURN runOnUpdateConnection(cliStmt& stmt, cliConnSet& set, cliDiagArea& diag) {
  cliDbc& home = *stmt.pDbcInfo;
  const bool heldBefore = set.updateFor(home.hDbc) != nullptr;
  bool opened = false;
  UpdateClaim claim = UpdateClaim::Leave;
  SQLRETURN rc = set.claimUpdate(
      home.hDbc,
      [&](cliConnSet::Connection& into) {
        opened = true;
        return CLI_conOpenUpdateConnection(home, into, diag);
      },
      claim);
  if (failed(rc)) return rc;
  if (claim == UpdateClaim::Held) {
    traceChoice(home, "hDbcSavepoint");
    cliDbc* update = set.updateFor(home.hDbc);
    // An update connection that was open already gets the new holder's SETs when it takes it.
    if (!heldBefore && !opened) {
      const SessionLoan loan(home, update);
      if (rc = worse(rc, CLI_conReplaySets(home, home.pReplayStmts, diag)); failed(rc)) return rc;
    }
    return worse(rc, runOn(stmt, update, diag));
  }
  traceChoice(home, "leaves the shared connections");
  if (const SQLRETURN closed = runOn(stmt, nullptr, diag); failed(closed)) return closed;
  return worse(rc, CLI_conLeaveConnectionSet(home, diag));
}

}  // namespace

SQLRETURN CLI_execGetNewConnection(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& home = *stmt.pDbcInfo;
  if (!home.pConnSet) return SQL_SUCCESS;
  // Once it has left the set, what it prepares runs on its own connection.
  if (!home.pConnSetActive) return runOn(stmt, nullptr, diag);
  cliConnSet& set = *home.pConnSet;
  if (isSharedQuery(stmt.sStmtSubType)) return runOn(stmt, &set.query(), diag);
  if (isOneOf(stmt.sStmtSubType, specialRegisterSets))
    return runSpecialRegisterSet(stmt, set, diag);
  return runOnUpdateConnection(stmt, set, diag);
}

}  // namespace zn8
