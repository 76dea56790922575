// The fetch request, which hands a fetch to the cursor manager, and the row count of a cursor.
#include <algorithm>

#include "csm/csm.h"
#include "request/internal.h"
#include "request/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view fetchModule = "SQLCLIFE";
constexpr char toleratedErrorWarning = 'E';  // in sqlwarn[5]: the server closed at the end
constexpr int32_t sensitiveFetches = 2;

Flags<FetchFlag> fetchFlagsOf(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  Flags<FetchFlag> flags;
  if (options.iFetchSensitivity == sensitiveFetches) {
    flags.set(FetchFlag::Sensitive);
  } else if (options.iFetchSensitivity != 0) {
    flags.set(FetchFlag::Insensitive);
  }
  if (!options.fRetrieveData) flags.set(FetchFlag::PositionOnly);
  return flags;
}

// The LOB values of a rowset are noted as the rows are bound, so the list takes them without
// growing in the middle of a bind-out, however large the rowset has become since the open.
void prepareLobList(cliStmt& stmt, const CCB& ccb, int64_t rows) {
  const int64_t lobColumns = ccb.pResultDD ? ccb.pResultDD->lobCount : 0;
  if (lobColumns == 0) return;
  const auto wanted = static_cast<size_t>(lobColumns * std::max<int64_t>(rows, 1));
  if (stmt.dataInfoList.entries.capacity() < wanted) stmt.dataInfoList.entries.reserve(wanted);
}

// The rows that the fetch did not fill have no row.
void markMissingRows(uint16_t* rowStatus, int64_t fetched, int64_t rows) {
  if (!rowStatus) return;
  for (int64_t row = std::max<int64_t>(fetched, 0); row < rows; ++row) {
    rowStatus[row] = SQL_ROW_NOROW;
  }
}

// Outside a request: the reply status bits would make the connection's next request fail.
SQLRETURN noOpenCursor(cliDiagArea& diag) {
  CLI_errPostMsg(Msg::InvalidCursorState, diag);
  return SQL_ERROR;
}

void noteOutcome(cliStmt& stmt, SQLRETURN result, int64_t fetched, int64_t* rowsFetched,
                 const sqlca& ca) {
  if (SQL_SUCCEEDED(result)) {
    stmt.flState.set(cliStmtState::Fetched);
    stmt.flCursor.clear(CursorFlag::EndOfData);
    if (rowsFetched) *rowsFetched = fetched;
  } else if (result == SQL_NO_DATA) {
    stmt.flCursor.set(CursorFlag::EndOfData);
    if (ca.sqlwarn[5] == toleratedErrorWarning) stmt.flCursor.set(CursorFlag::ToleratedError);
    if (rowsFetched) *rowsFetched = 0;
  }
}

struct ScopedSection {
  ScopedSection(zn8UCinterface& uci, const cliSectionId& section) : uci_(uci) {
    uci.section = &section;
  }
  ScopedSection(const ScopedSection&) = delete;
  ~ScopedSection() { uci_.section = nullptr; }
  zn8UCinterface& uci_;
};

// Under CommitOnEOF the server committed with a CALL's last rows; once no result set is left, the
// statement is closed for the application, which may still close it itself.
SQLRETURN closeFinishedCall(cliStmt& stmt, zn8UCinterface& uci, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool committed = stmt.sStmtType == StmtType::Call &&
                         stmt.stmtOptions.sCommitOnEof == SQL_TRUE && stmt.fAppStmt &&
                         dbc.options.fAutoCommit && !dbc.pChainStmt && stmt.isCursorOpen() &&
                         !stmt.stmtOptions.flOpenCursorAttrs.has(CursorAttr::Scrollable) &&
                         dbc.pEnvInfo->sAppType != AppType::OleDb;
  if (!committed) return SQL_NO_DATA;
  const ScopedSection section(uci, stmt.sectionId);
  if (csmCountProcedureResultSets(uci) > 0) return SQL_NO_DATA;
  const SQLRETURN rc = requestUpcalls.freeStatement(stmt, FreeStmt::Close, diag);
  if (failed(rc)) return SQL_ERROR;
  stmt.flState.set(cliStmtState::ClosedByDriver);
  return SQL_NO_DATA;
}

// A CALL's output values that were kept for SQLGetData are let go of by the fetch of its result
// sets, which warns of those that were never read.
SQLRETURN releaseKeptOutputs(cliStmt& stmt, SQLRETURN result, cliDiagArea& diag) {
  if (stmt.sStmtType != StmtType::Call || stmt.pStreamOutList.empty()) return result;
  const bool unread = std::ranges::any_of(
      stmt.pStreamOutList, [](const cliKeptOutput& kept) { return kept.state != KeptState::Read; });
  if (stmt.stmtOptions.fStreamOutputLobOnCall && unread) {
    CLI_errPostMsg(Msg::UnreadOutputLobs, diag);
    if (result == SQL_SUCCESS) result = SQL_SUCCESS_WITH_INFO;
  }
  stmt.pStreamOutList.clear();
  return result;
}

}  // namespace

void CLI_sqlChooseOverrides(cliStmt& stmt, CCB& ccb) {
  if (ccb.bfState2.has(CursorState2::OverridesChosen) || !ccb.pResultDD) return;
  ccb.stateChanged();
  ccb.bfState2.set(CursorState2::OverridesChosen);
  // Only LOB columns are fetched otherwise than they are described: a query opened again and again
  // without any asks nothing more.
  if (ccb.pResultDD->lobCount == 0) {
    stmt.pLocatorList.iLocatorColumns = 0;
    return;
  }
  std::shared_ptr<dataDescriptor> overrides = CLI_sqlChooseOutputOverrides(stmt, *ccb.pResultDD);
  if (!overrides) return;
  CLI_utlTraceSqldd("pOverrideDD", overrides.get(), /*force=*/isTracing());
  // Rows that came with the open keep their types, and so does every later one.
  if (!csmSetOverrideDescriptor(ccb, std::move(overrides))) stmt.pLocatorList.iLocatorColumns = 0;
}

SQLRETURN CLI_sqlFetch(cliStmt& stmt, FetchRequest fetch, int64_t rows, int64_t* rowsFetched,
                       uint16_t* rowStatus, sqlca& ca, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  if (!stmt.isCursorOpen() || !stmt.pCCB) {
    if (rowsFetched) *rowsFetched = 0;
    return noOpenCursor(diag);
  }

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pSqlca = &ca;
  request.expect(cliReplyKind::Fetch);

  CCB& ccb = *stmt.pCCB;
  uci.pCsrMgrCB = &ccb;
  uci.rowLimit = rows;
  fetch.flags.set(fetchFlagsOf(stmt));
  stmt.iLocatorsToFree = 0;
  stmt.pLocatorList.entries.clear();
  CLI_sqlChooseOverrides(stmt, ccb);
  prepareLobList(stmt, ccb, rows);

  dbc.boParms.rowStatus = rowStatus;  // where the bind-out writes each row's status
  const Zrc rc = csmFetch(uci, fetch);
  dbc.boParms.rowStatus = nullptr;
  const int64_t fetched = failed(rc) && !isWarning(rc) ? 0 : uci.rowLimit;
  if (rc == Zrc::NoMemory) {
    diag.records.clear();
    fail(diag, Msg::OutOfMemory);
    dbc.flReplyStatus.set(ReplyStatus::Error);
  }
  SQLRETURN result = request.finish(rc, fetchModule, stmt.sStmtType);
  if (SQL_SUCCEEDED(result) && !stmt.isCursorOpen()) {
    result = noOpenCursor(diag);
  } else if ((SQL_SUCCEEDED(result) || result == SQL_NO_DATA) &&
             fetch.type != FetchType::RefreshRow) {
    // A refreshed row leaves the statuses of the rowset's other rows as they were.
    markMissingRows(rowStatus, fetched, rows);
  }
  noteOutcome(stmt, result, fetched, rowsFetched, ca);
  if (result == SQL_NO_DATA) result = closeFinishedCall(stmt, uci, diag);
  return releaseKeptOutputs(stmt, result, diag);
}

SQLRETURN CLI_sqlPositionInRowset(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  if (row < 0 || !stmt.pCCB) return fail(diag, Msg::InvalidCursorPosition);
  Request request(*stmt.pDbcInfo, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = stmt.pCCB;
  request.expect(cliReplyKind::Fetch);
  const Zrc rc = csmPositionInRowset(uci, row, Refetch::IfSensitive);
  if (rc == Zrc::InvalidCursorRequest) {
    request.finish(Zrc::Ok, fetchModule, stmt.sStmtType);
    return fail(diag, Msg::InvalidCursorPosition);
  }
  return request.finish(rc, fetchModule, stmt.sStmtType);
}

SQLRETURN CLI_sqlPlaceForChange(cliStmt& stmt, cliDiagArea& diag) {
  const CCB* ccb = stmt.pCCB;
  // Before the first row and after the last the server answers for itself.
  if (!ccb || !stmt.isCursorOpen() || ccb->iRowSetSize < 1) return SQL_SUCCESS;
  const int64_t row = ccb->iCurrentRow;
  if (ccb->isScrollable()) {
    if (const SQLRETURN rc = CLI_sqlPositionInRowset(stmt, row, diag); failed(rc)) return rc;
  }
  ccb = stmt.pCCB;
  if (!ccb || csmServerOnRowsetRow(*ccb, row)) return SQL_SUCCESS;
  // A static cursor is read-only: the server refuses the change itself.
  if (ccb->isScrollable() && !ccb->bfAttributes.any(CursorAttr::Sensitive)) return SQL_SUCCESS;
  return fail(diag, Msg::InvalidCursorState);
}

SQLRETURN CLI_sqlQueryRowCount(cliStmt& stmt, cliDiagArea&, int64_t& count) {
  cliDbc& dbc = *stmt.pDbcInfo;
  count = StmtExecution::unknownCount;
  if (!dbc.pConHandle || !stmt.pCCB) return SQL_SUCCESS;

  Request request(dbc, stmt.diag, &stmt);
  zn8UCinterface& uci = request.uci();
  request.expect(cliReplyKind::Fetch);
  uci.pCsrMgrCB = stmt.pCCB;
  const Zrc rc = csmGetResultSetSize(uci);
  if (!failed(rc) && stmt.pCCB) count = std::max<int64_t>(stmt.pCCB->iResultSetSize, -1);
  // Only the replies decide the outcome: a size that could not be learned is unknown.
  const SQLRETURN result = request.finish(Zrc::Ok, fetchModule, stmt.sStmtType);
  if (failed(rc)) count = StmtExecution::unknownCount;
  return result;
}

SQLRETURN CLI_sqlDumpCursorManager(cliStmt& stmt, cliDiagArea& diag, int32_t dumpType, char* text,
                                   uint64_t& space) {
  Request request(*stmt.pDbcInfo, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  request.expect(cliReplyKind::Fetch);
  if (stmt.pCCB) {
    static_cast<void>(csmDumpState(uci, dumpType, text, space));
  } else {
    static_cast<void>(csmDumpStateNoCursor(uci, dumpType, text, space));
  }
  return request.finish(Zrc::Ok, fetchModule, stmt.sStmtType);
}

}  // namespace zn8
