// The execute request: a prepared statement with its parameter values, one set or an array of them.
#include <algorithm>

#include "request/statement.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view executeModule = "SQLCLIEX";

// A procedure's result sets read their LOB values as a query's cursor would.
Flags<CursorAttr> callResultSetAttributes(const cliStmt& stmt) {
  const bool progressive = stmt.stmtOptions.fLobCacheAllowed &&
                           stmt.pDbcInfo->pConHandle->server.has(ServerFeature::Lobs);
  return progressive ? Flags<CursorAttr>(CursorAttr::ProgressiveLobs) : Flags<CursorAttr>();
}

// Markers of a CALL that the execute returns values for.
int32_t outputCandidates(const cliStmt& stmt) {
  int32_t markers = std::max(stmt.iNumParams, stmt.iNumProcParams);
  if (stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm) --markers;
  return markers;
}

size_t rowsToSend(const cliStmt& stmt) {
  const cliDescriptor& apd = *stmt.pAPD;
  const size_t rows = apd.uiArraySize;
  if (!apd.pArrayStatusPtr) return rows;
  return size_t(
      std::count(apd.pArrayStatusPtr, apd.pArrayStatusPtr + rows, SQLUSMALLINT{SQL_PARAM_PROCEED}));
}

// An insert, update or delete, whose reply has no values to give.
bool changesRows(const cliStmt& stmt) {
  switch (stmt.sStmtType) {
    case StmtType::Insert:
    case StmtType::InsertValues:
    case StmtType::UpdateSearched:
    case StmtType::UpdatePositioned:
    case StmtType::DeleteSearched:
    case StmtType::DeletePositioned: return true;
    default: return false;
  }
}

bool sendsArray(const cliStmt& stmt) {
  return stmt.pAPD->uiArraySize > 1 && stmt.pInputDD && !runsAsCall(stmt);
}

bool endsUnitOfWorkOfItsOwn(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  return stmt.fAppStmt && dbc.options.fAutoCommit && !dbc.fCompoundOpen && !dbc.pChainStmt;
}

// Another statement's cursor that a commit would close, or one whose rows a new unit of work
// would go on reading.
bool anotherCursorOpen(const cliStmt& stmt) {
  const auto open = [&](const auto& each) {
    return each && &*each != &stmt && each->isCursorOpen();
  };
  const cliDbc& dbc = *stmt.pDbcInfo;
  return std::ranges::any_of(dbc.stmtSlots, open) || std::ranges::any_of(dbc.internalStmts, open);
}

// A server that holds the result sets of its catalog procedures over a commit, as Derby does, and
// sends their rows with the call, takes the commit of autocommit in the call's own exchange, and
// the rows stay. Where reads keep their locks to the end of the unit of work, the call's rows are
// all read in one unit of work as before, and the commit waits for the close.
bool catalogCallEndsUnitOfWork(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const int32_t level = stmt.stmtOptions.fTxnIsolation;
  return stmt.fOwnCall && stmt.sStmtType == StmtType::Call && endsUnitOfWorkOfItsOwn(stmt) &&
         dbc.pConHandle && drdaCatalogResultSetsHeld(*dbc.pConHandle).value_or(false) &&
         !dbc.fXaConHandle && !dbc.fEnlisted && !dbc.flPatch1.has(Patch1::NoCommitOnClose) &&
         level != SQL_TXN_REPEATABLE_READ && level != SQL_TXN_SERIALIZABLE &&
         !anotherCursorOpen(stmt);
}

// A catalog call's commit leaves its result set open whatever the statement's cursor hold.
class ResultSetKept {
 public:
  explicit ResultSetKept(cliStmt& stmt) : stmt_(stmt), saved_(stmt.fCloseAtTxnEnd) {
    if (catalogCallEndsUnitOfWork(stmt)) stmt.fCloseAtTxnEnd = false;
  }
  ResultSetKept(const ResultSetKept&) = delete;
  ResultSetKept& operator=(const ResultSetKept&) = delete;
  ~ResultSetKept() { stmt_.fCloseAtTxnEnd = saved_; }

 private:
  cliStmt& stmt_;
  bool saved_;
};

bool endsUnitOfWork(const cliStmt& stmt) {
  return (endsUnitOfWorkOfItsOwn(stmt) && stmt.sStmtType != StmtType::Call) ||
         catalogCallEndsUnitOfWork(stmt);
}

void noteChainOutcome(cliDbc& dbc, SQLRETURN rc) {
  if (!dbc.pChainStmt) return;
  if (SQL_SUCCEEDED(rc)) {
    if (dbc.iChainOutcome == ChainOutcome::Failed ||
        (dbc.iChainOutcome == ChainOutcome::Succeeded && rc == SQL_SUCCESS_WITH_INFO)) {
      dbc.iChainOutcome = ChainOutcome::Mixed;
    }
  } else if (rc == SQL_ERROR) {
    dbc.iChainOutcome = dbc.iChainRowCount < 1 ? ChainOutcome::Failed : ChainOutcome::Mixed;
  }
}

// Fills one execute's request: its parameter values and what its reply brings.
void setUpExecute(cliStmt& stmt, Request& request, Flags<RequestFlag> extra) {
  zn8UCinterface& uci = request.uci();
  uci.inputDD = stmt.iNumParams > 0 ? stmt.pInputDD.get() : nullptr;
  uci.request.set(extra);
  if (stmt.sStmtType == StmtType::SelectInto) uci.request.set(RequestFlag::OutputExpected);
  // An application's SELECT INTO has its row to give; the driver's own statements of the session
  // are answered as each server answers them.
  if (stmt.sStmtType == StmtType::SelectInto && stmt.fAppStmt)
    uci.request.set(RequestFlag::OutputNeeded);
  if (stmt.dataAtExec.pSender) uci.request.set(RequestFlag::GivenAsItComes);
  if (changesRows(stmt)) uci.request.set(RequestFlag::NoOutput);
  if (runsAsCall(stmt)) {
    uci.request.set(RequestFlag::Call);
    uci.resultSetAttributes = callResultSetAttributes(stmt);
    if (outputCandidates(stmt) > 0) uci.request.set(RequestFlag::OutputExpected);
    if (outputCandidates(stmt) > 0 && describesOutputParameters(stmt))
      uci.request.set(RequestFlag::OutputNeeded);
    // The driver's own calls are of the server's catalog procedures, which only read.
    if (stmt.fOwnCall) uci.request.set(RequestFlag::ChangesNothing);
  }
  stmt.iParamSetCounter = 1;
  request.expect(cliReplyKind::Execute);
  if (endsUnitOfWork(stmt)) request.endUnitOfWork();
  stmt.flState.set(cliStmtState::Executed);
  request.endChainUnless({ChainReason::Application, ChainReason::Compound,
                          ChainReason::SessionSettings, ChainReason::FreeLocators});

  // The completion of the reply lowers the count to the sets that were sent.
  if (stmt.iNumParams > 0 && stmt.pIPDExternal->pRowsProcessedPtr) {
    *stmt.pIPDExternal->pRowsProcessedPtr = stmt.pAPD->uiArraySize;
  }
}

// Sends the array's sets, atomically where the application wants it and the server can;
// `nonAtomicInstead` tells that it wanted it and the server could not.
Zrc sendArray(cliStmt& stmt, zn8UCinterface& uci, size_t rows, bool& nonAtomicInstead) {
  const bool wanted = !stmt.stmtOptions.flExecOptions.has(ExecOption::NonAtomic);
  bool atomic = wanted && stmt.pDbcInfo->can(Capability::AtomicArray);
  // Where the server takes several rows at once, only an array that goes in one execute, as its
  // prepare announced, can be atomic.
  if (uci.server.has(ServerFeature::MultiRowInput)) {
    atomic = stmt.fPreparedMultiRow && wanted;
    if (stmt.fPreparedMultiRow) uci.request.set(RequestFlag::MultiRow);
    uci.request.assign(RequestFlag::ParameterWise, stmt.fPreparedMultiRow && stmt.fParamWiseInput);
  }
  nonAtomicInstead = wanted && !atomic;
  return drdaExecuteArray(uci, rows, atomic);
}

SQLRETURN send(cliStmt& stmt, cliDiagArea& diag, Flags<RequestFlag> extra) {
  if (stmt.sStmtType != StmtType::SetCurrentQueryOpt) {
    if (const SQLRETURN rc = CLI_sqlBringOptimizationUpToDate(stmt, diag); failed(rc)) return rc;
  }
  if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) return rc;

  Request request(*stmt.pDbcInfo, diag, &stmt);
  setUpExecute(stmt, request, extra);
  const ResultSetKept kept(stmt);
  Zrc rc = Zrc::Ok;
  bool nonAtomicInstead = false;
  if (!sendsArray(stmt)) {
    rc = drdaExecute(request.uci());
  } else if (const size_t rows = rowsToSend(stmt); rows == 0) {
    stmt.iRowCount = 0;
    return request.finish(Zrc::Ok, executeModule, stmt.sStmtType);
  } else {
    rc = sendArray(stmt, request.uci(), rows, nonAtomicInstead);
  }
  SQLRETURN result = request.finish(rc, executeModule, stmt.sStmtType);
  if (!failed(result)) recordInCaptures(stmt, CaptureStage::Execute);
  if (rc == Zrc::Ok && nonAtomicInstead && SQL_SUCCEEDED(result)) {
    result = worse(result, warn(diag, Msg::OptionValueChanged));
  }
  return result;
}

constexpr int32_t droppedStatement[] = {Sqlcode::statementNotPrepared,
                                        Sqlcode::statementNotPreparedElsewhere};

// Every LOB value of the parameter sets gets a slot, in which the streaming of its data follows it.
void reserveLobInputSlots(cliStmt& stmt) {
  const dataDescriptor* dd = stmt.pInputDD.get();
  if (!dd || dd->lobCount == 0) return;
  size_t perSet = dd->lobCount;
  if (dd->arrayCount > 0) {
    perSet = 0;
    for (const DDEntry& entry : dd->entries) {
      if (wireLayout(entry).kind == WireLayout::Lob)
        perSet += std::max<uint32_t>(entry.cardinality, 1);
    }
  }
  cliLobInputSlots& slots = stmt.pDbcInfo->pLobInputSlots;
  const size_t needed = perSet * std::max<SQLULEN>(stmt.pAPD->uiArraySize, 1);
  if (slots.slots.size() < needed) slots.slots.resize(needed);
  slots.used = slots.streamed = 0;
}

}  // namespace

SQLRETURN CLI_sqlBuildInputDD(cliStmt& stmt, cliDiagArea& diag) {
  // The bind-in looks at the bindings afresh for the request about to be built, but for a single
  // row's plan of data descriptor entries that stay; it checks the bindings' generations itself.
  const bool builds = !stmt.flDescState.any(inputDDValid) || !stmt.pInputDD;
  if (builds || stmt.pAPD->uiArraySize > 1) stmt.plainInputs.clear();
  if (stmt.pAPD->sCount < stmt.iNumParams) return fail(diag, Msg::WrongParameterCount);
  if (stmt.iNumParams == 0 && stmt.iNumProcParams == 0) {
    stmt.plainInputs.clear();
    stmt.pInputDD.reset();
    return SQL_SUCCESS;
  }
  SQLRETURN rc = SQL_SUCCESS;
  if (builds) {
    const bool described = stmt.stmtOptions.fEnableAutoIpd && stmt.pDescribedInputDD;
    rc = described ? requestUpcalls.buildDescribedParameterDescriptors(stmt, diag)
                   : requestUpcalls.buildParameterDescriptors(stmt, diag);
    if (failed(rc)) return rc;
  }
  reserveLobInputSlots(stmt);
  return rc;
}

SQLRETURN CLI_sqlExecute(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (!CLI_sqlCountCompoundMember(dbc)) return fail(diag, Msg::FunctionSequenceError);
  CLI_sqlReleaseKeptRow(stmt);
  SQLRETURN rc = CLI_sqlRepeatIfDropped(stmt, diag, droppedStatement,
                                        [&](cliDiagArea& area) { return send(stmt, area, {}); });
  rc = CLI_sqlOpenKeptRow(stmt, rc);
  noteChainOutcome(dbc, rc);
  return noDataAsWarning(stmt, rc);
}

// Sets of an array that matched no row warn where another set changed rows; an array that changed
// none has no data, as one set has.
SQLRETURN noDataAsWarning(const cliStmt& stmt, SQLRETURN rc) {
  const bool warns = (stmt.pAPD->uiArraySize > 1 && stmt.iRowCount != 0) ||
                     stmt.pDbcInfo->flPatch1.has(Patch1::NoDataIsWarning);
  return rc == SQL_NO_DATA && warns ? SQL_SUCCESS_WITH_INFO : rc;
}

}  // namespace zn8
