// Ending a connection, and returning its block to the state of a new one.
#include "capture/capture.h"
#include "capture/xml.h"
#include "capture/xml_conn.h"
#include "conn/internal.h"
#include "convert/convert.h"
#include "exec/transaction.h"
#include "monitor/monitor.h"

namespace zn8 {
namespace {

bool hasUncommittedChanges(const cliDbc& dbc) {
  return dbc.pConHandle && dbc.pConHandle->unitOfWork == UnitOfWork::Updated &&
         dbc.connState != ConnState::Lost && dbc.can(Capability::Transactions);
}

// An error leaves the connection as it is.
SQLRETURN settleUnitOfWork(cliDbc& dbc) {
  if (!hasUncommittedChanges(dbc)) return SQL_SUCCESS;
  if (!dbc.options.fAutoCommit) {
    return cliGlobalCB.fMultiConnect ? SQL_SUCCESS : fail(dbc.diag, Msg::InvalidTransactionState);
  }
  if (dbc.fEnlisted) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_miscEndTran(dbc, SQL_COMMIT, dbc.diag);
  const bool gone = !dbc.pConHandle || dbc.connState == ConnState::Lost;
  return failed(rc) && gone ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN endSession(cliDbc& dbc) {
  if (!dbc.isConnected()) {
    if (dbc.fConnectWithXa || dbc.fEnlisted) CLI_sqlDisconnect(dbc, dbc.sqlcaConn, dbc.diag);
    return warn(dbc.diag, Msg::DisconnectError);
  }
  const SQLRETURN rc = CLI_sqlDisconnect(dbc, dbc.sqlcaConn, dbc.diag);
  return failed(rc) ? warn(dbc.diag, Msg::DisconnectError) : rc;
}

template <class Part>
void renew(Part& part) {
  part = Part();
}

}  // namespace

SQLRETURN CLI_conDisconnectInt(cliDbc& dbc) {
  SQLRETURN rc = CLI_conQuitConnectionSet(dbc);
  rc = worse(rc, settleUnitOfWork(dbc));
  if (failed(rc)) return rc;
  rc = worse(rc, endSession(dbc));
  CLI_allocFreeChildren(dbc);
  if (CLI_conResetConnBlock(dbc, dbc.diag) != SQL_SUCCESS) rc = SQL_SUCCESS_WITH_INFO;
  return rc;
}

SQLRETURN CLI_conResetConnBlock(cliDbc& dbc, cliDiagArea& diag) {
  SQLRETURN rc = CLI_sqlPostConnSqlca(dbc, dbc.sqlcaConn, diag);
  if (dbc.pCoInfo) rc = worse(rc, CLI_coSaveCaptureFile(dbc));
  uncount(dbc);
  CLI_cscDisconnect(dbc);
  dbc.connState = ConnState::Allocated;
  dbc.pConHandle.reset();
  dbc.snapshotOptions.reset();
  dbc.sqlca2 = emptySqlca();
  dbc.fUnicodeApp = dbc.fUnicodeClient = false;
  renew<DbcConfig>(dbc);
  renew<DbcServer>(dbc);
  renew<DbcSession>(dbc);
  // ZN8BIDI counts for the connections allocated after it is set, so the block keeps its choice.
  Owned<BidiScratch> bidi = std::move(dbc.bidiScratch);
  renew<DbcConversion>(dbc);
  dbc.bidiScratch = std::move(bidi);
  dbc.boParms.pBidiScratch = dbc.bidiScratch.get();
  // Read-only detection belongs to the connection, not to its session: the next connect checks it.
  const int32_t detection = dbc.options.iReadOnlyDetection;
  CLI_allocRenewConnect(dbc);
  dbc.options.iReadOnlyDetection = dbc.savedOptions.iReadOnlyDetection = detection;
  return rc;
}

SQLRETURN CLI_sqlPostConnSqlca(cliDbc& dbc, sqlca& ca, cliDiagArea& diag) {
  // Capture mode rewrites its file, match mode reports to its log; both let the capture data go.
  if (!dbc.pCapCtl) return SQL_SUCCESS;
  // A capture file that could not be written is a warning of its own (01002).
  const SQLRETURN rc = CLI_capWriteCaptureFile(dbc);
  if (rc == SQL_SUCCESS_WITH_INFO) return rc;
  if (rc == SQL_SUCCESS || ca.sqlcode == 0) return SQL_SUCCESS;
  return CLI_errPostServerError(ca, diag);
}

}  // namespace zn8
