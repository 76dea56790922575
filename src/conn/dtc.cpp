// Enlistment in a transaction of a distributed transaction coordinator (SQL_ATTR_ENLIST_IN_DTC).
// The transaction object is the coordinator's zn8DtcTransaction (include/zn8xa.h): the driver
// asks it to take the connection in, and to let it go when the enlistment ends. The coordinator
// drives the connection's work through its XA verbs, so only an XA connection can be enlisted.
// While enlisted the connection has no local unit of work: autocommit, cursor hold and
// asynchronous execution are off, and are restored afterwards; work that no branch took is rolled
// back when the enlistment ends, since only the coordinator commits. A connection whose session
// was lost is connected again for the enlistment (the deferred connect).
#include <zn8xa.h>

#include "api/handle_table.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view dtcModule = "SQLCLIXA";
constexpr int32_t coordinatorRefused = -998;  // reason, subcode

bool isGlobal(const cliDbc& dbc) { return dbc.fXaAutoCommitSuspended; }

void restoreLocalWork(cliDbc& dbc) {
  const Flags<DtcState> saved = dbc.flDtcState;
  if (saved.has(DtcState::AutoCommitSaved)) dbc.options.fAutoCommit = true;
  if (saved.has(DtcState::AsyncSaved)) dbc.fAsyncAllowed = true;
  if (saved.has(DtcState::CursorHoldSaved))
    dbc.options.stmtDefaults.stmtDefaultWord.set(CursorAttr::WithHold);
  if (saved.has(DtcState::LocalMode)) dbc.fDtcLocalMode = true;
  dbc.flDtcState.clear();
  dbc.fEnlisted = false;
}

SQLRETURN refused(cliDbc& dbc, int32_t code, cliDiagArea& diag) {
  const String reason = concat(code);
  sqlzSqlcodeToSqlca(dbc.sqlcaConn, dtcModule, coordinatorRefused, {reason, "0"});
  CLI_errPostSqlca(dbc.sqlcaConn, diag);
  return SQL_ERROR;
}

// The coordinator takes the connection in; a refusal leaves the connection as it was.
SQLRETURN join(cliDbc& dbc, zn8DtcTransaction& transaction, cliDiagArea& diag) {
  const Flags<DtcState> before = dbc.flDtcState;
  const bool wasEnlisted = dbc.fEnlisted;
  if (!wasEnlisted) CLI_xaSuspendLocalWork(dbc);
  const auto handle = reinterpret_cast<SQLHDBC>(static_cast<uintptr_t>(dbc.hDbc));
  const int code = [&] {
    const LatchLentToCallback lent(dbc.hDbc);
    return transaction.enlist(&transaction, handle);
  }();
  if (code != 0) {
    if (!wasEnlisted) restoreLocalWork(dbc);
    dbc.flDtcState = before;
    return refused(dbc, code, diag);
  }
  dbc.pDtcTransaction = &transaction;
  return SQL_SUCCESS;
}

// Work done while enlisted that no branch took is not the connection's to commit: it goes before
// autocommit comes back. A branch still active stays the coordinator's.
SQLRETURN leave(cliDbc& dbc, cliDiagArea& diag) {
  if (!dbc.fXaBranchActive && dbc.pConHandle && isInUnitOfWork(dbc)) {
    if (const SQLRETURN rc = CLI_sqlRollback(dbc, diag); failed(rc)) return rc;
  }
  zn8DtcTransaction* transaction = std::exchange(dbc.pDtcTransaction, nullptr);
  restoreLocalWork(dbc);
  if (!transaction) return SQL_SUCCESS;
  const auto handle = reinterpret_cast<SQLHDBC>(static_cast<uintptr_t>(dbc.hDbc));
  const int code = [&] {
    const LatchLentToCallback lent(dbc.hDbc);
    return transaction->leave(transaction, handle);
  }();
  return code == 0 ? SQLRETURN{SQL_SUCCESS} : refused(dbc, code, diag);
}

// The coordinator's verbs refuse any other connection.
SQLRETURN refuseNonXa(cliDiagArea& diag) {
  if (cliDiagRecord* record = CLI_errPostMsg(Msg::NotCapable, diag)) {
    record->keyword = "SQL_ATTR_CONNECT_WITH_XA";
  }
  return SQL_ERROR;
}

// A connection whose session is gone is connected again for the enlistment: the connect worker
// runs with no arguments, makes the session again on the connection's own handle with its own
// login, and seeing the deferred connect leaves the connection out of local work. When the
// coordinator then refuses it, the connection goes back to local work, connected.
SQLRETURN connectAndJoin(cliDbc& dbc, zn8DtcTransaction& transaction, cliDiagArea& diag) {
  if (dbc.fEnlisted || dbc.flDtcState.any() || !dbc.pConHandle) {
    return fail(diag, Msg::ConnectionClosed);
  }
  dbc.flDtcState = DtcState::DeferredConnect;
  const SQLRETURN connected = CLI_conDoConnect(dbc, {});
  if (&diag != &dbc.diag) CLI_errMergeDiags(diag, dbc.diag);
  if (failed(connected) || !dbc.fEnlisted) {
    restoreLocalWork(dbc);
    return failed(connected) ? connected : fail(diag, Msg::UnexpectedFailure);
  }
  const SQLRETURN joined = join(dbc, transaction, diag);
  if (failed(joined)) restoreLocalWork(dbc);
  return failed(joined) ? joined : worse(connected, joined);
}

}  // namespace

SQLRETURN CLI_xaConnectDTC(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  if (dbc.flDtcState.has(DtcState::DeferredConnect)) {
    if (!dbc.pConHandle) return fail(diag, Msg::UnableToConnect);
    return CLI_conReconnectHandle(dbc, ca, diag);
  }
  // The word that SQL_ATTR_ENLIST_IN_DTC_DOTNET set ahead of the connect: the coordinator drives
  // the connection through its XA verbs, so the connection itself is an ordinary one.
  const SQLRETURN rc = CLI_conConnectHandle(dbc, ca, diag, sqleUCappConnect);
  if (failed(rc)) dbc.pConHandle.reset();
  return rc;
}

void CLI_xaSuspendLocalWork(cliDbc& dbc) {
  Flags<CursorAttr>& cursor = dbc.options.stmtDefaults.stmtDefaultWord;
  dbc.flDtcState.assign(DtcState::AutoCommitSaved, std::exchange(dbc.options.fAutoCommit, false));
  dbc.flDtcState.assign(DtcState::AsyncSaved, std::exchange(dbc.fAsyncAllowed, false));
  dbc.flDtcState.assign(DtcState::CursorHoldSaved, cursor.has(CursorAttr::WithHold));
  cursor.clear(CursorAttr::WithHold);
  dbc.fEnlisted = true;
}

SQLRETURN CLI_xaEnlistInDTC(cliDbc& dbc, void* transaction, cliDiagArea& diag) {
  auto* given = static_cast<zn8DtcTransaction*>(transaction);
  if (!given)
    return dbc.fEnlisted || dbc.flDtcState.any() ? leave(dbc, diag) : SQLRETURN{SQL_SUCCESS};
  if (!given->enlist || !given->leave) return fail(diag, Msg::InvalidArgument);
  if (!dbc.fConnectWithXa) return refuseNonXa(diag);
  if (!dbc.isConnected() || !dbc.pConHandle) return connectAndJoin(dbc, *given, diag);
  // The local unit of work ends first. When it can't be rolled back the connection stays out
  // of the transaction, as it was, and the caller hears why.
  if (dbc.fDtcLocalMode && !isGlobal(dbc)) {
    if (const SQLRETURN rc = CLI_sqlRollback(dbc, diag); failed(rc)) return rc;
    dbc.fDtcLocalMode = false;
  }
  return join(dbc, *given, diag);
}

}  // namespace zn8
