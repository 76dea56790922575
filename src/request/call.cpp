// The CALL request: a procedure of the driver's own package, run by its name with its parameters.
#include <utility>

#include "exec/call.h"
#include "exec/call_arguments.h"
#include "request/statement.h"

namespace zn8 {
namespace {

constexpr std::string_view callModule = "SQLCLIEX";

// Settings that wait for the first request travel in the CALL's exchange, unless an open chain of
// the application's or a compound block holds the CALL back as well.
SQLRETURN sendSettingsFirst(cliDbc& dbc, cliDiagArea& diag) {
  if (!std::exchange(dbc.fSettingsPending, false)) return CLI_csiReapplyRegisters(dbc, diag);
  Flags<ChainReason>& reasons = dbc.replyQueue.flChainReasons;
  const bool heldByOthers = reasons.any({ChainReason::Application, ChainReason::Compound});
  if (!dbc.pConHandle->request.has(RequestFlag::Chain)) {
    dbc.replyQueue.reset();
    dbc.pConHandle->request.set(RequestFlag::Chain);
  }
  if (!heldByOthers) reasons.set(ChainReason::SessionSettings);
  const SQLRETURN rc = CLI_csiSendSessionSettings(dbc, diag);
  reasons.clear(ChainReason::SessionSettings);
  return rc;
}

// A CALL that the procedure answers with values needs them read from the reply.
bool returnsValues(const cliStmt& stmt) {
  int32_t markers = std::max(stmt.iNumParams, stmt.iNumProcParams);
  if (stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm) --markers;
  return markers > 0;
}

}  // namespace

SQLRETURN CLI_sqlExecuteCall(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  stmt.pResultDD.reset();
  // Literal arguments travel as parameter values of their own while the request runs.
  ParamMapping arguments(stmt);
  if (const SQLRETURN rc = CLI_stpSetupCallRequest(stmt, diag); failed(rc)) return rc;
  if (const SQLRETURN rc = arguments.take(diag); failed(rc)) return rc;
  if (const SQLRETURN rc = sendSettingsFirst(dbc, diag); failed(rc)) return rc;
  if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) return rc;

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.procedureName = stmt.pszProcName;
  uci.inputDD = stmt.iNumParams > 0 ? stmt.pInputDD.get() : nullptr;
  const int32_t block = stmt.stmtOptions.iBlockForNRows;
  uci.rowLimit = block > 0 ? block : uci.rowLimit;
  uci.request.set(RequestFlag::Call);
  if (returnsValues(stmt)) uci.request.set(RequestFlag::OutputExpected);
  stmt.iParamSetCounter = 1;
  // The unit of work of a CALL ends after the procedure, when it is known whether it left result
  // sets open.
  request.expect(cliReplyKind::Execute);
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::SessionSettings});
  stmt.flState.set({cliStmtState::Prepared, cliStmtState::Executed});
  stmt.flState.clear(cliStmtState::DefPrep);

  const Zrc rc = drdaExecute(uci);
  if (stmt.iNumParams > 0 && stmt.pIPDExternal->pRowsProcessedPtr) {
    *stmt.pIPDExternal->pRowsProcessedPtr = 1;
  }
  return noDataAsWarning(stmt, request.finish(rc, callModule, StmtType::Call));
}

}  // namespace zn8
