// SQLSetPos: positions the cursor on a row of the rowset, reads rows again, and changes or adds
// rows through the cursor with statements that the driver generates.
#include <algorithm>

#include "fetch/positioned.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view readOnlyModule = "SQLCLISP";
constexpr int32_t notUpdatable = -510;
constexpr SQLUSMALLINT lastOperation = SQL_ADD;

// The rules that need the call's arguments, in their order. A forward-only cursor is positioned
// on a row of its rowset, for SQLGetData to read, and nothing else.
std::optional<Msg> refusal(const cliStmt& stmt, SQLULEN row, SQLUSMALLINT operation) {
  if (operation != SQL_POSITION && !cursorAttributes(stmt).has(CursorAttr::Scrollable))
    return Msg::InvalidCursorPosition;
  const bool adds = operation == SQL_ADD;
  const FetchKind fetched = stmt.sLastFetch;
  if ((fetched == FetchKind::None || fetched == FetchKind::BulkOperations) && !adds)
    return Msg::InvalidCursorState;
  const int64_t rows = rowsetRowCount(stmt);
  if (stmt.flCursor.has(CursorFlag::EndOfData) && rows == 0 && !adds)
    return Msg::InvalidCursorState;
  // Beyond the rowset there are no buffers to read a row from, nor a row to change; a row is
  // added from an element of the bound arrays.
  if (!adds && row > SQLULEN(rows)) return Msg::RowOutOfRange;
  if (adds && row > std::max<SQLULEN>(stmt.pARD->uiArraySize, 1)) return Msg::RowOutOfRange;
  return std::nullopt;
}

std::optional<SQLRETURN> refuseOperation(cliStmt& stmt, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  if (operation > lastOperation) return fail(stmt.diag, Msg::InvalidOption);
  if ((operation == SQL_UPDATE || operation == SQL_DELETE) && !changesRows(stmt)) {
    cliDbc& dbc = *stmt.pDbcInfo;
    dbc.sqlcaConn = CLI_errInitSqlca(readOnlyModule, notUpdatable);
    CLI_errPostSqlca(dbc.sqlcaConn, stmt.diag);
    return SQL_ERROR;
  }
  if (operation == SQL_ADD && refusesForConcurrency(stmt))
    return fail(stmt.diag, Msg::InvalidOption);
  if (operation == SQL_ADD && !changesRows(stmt)) return fail(stmt.diag, Msg::NotCapable);
  if (lock == SQL_LOCK_EXCLUSIVE || lock == SQL_LOCK_UNLOCK)
    return fail(stmt.diag, Msg::NotCapable);
  if (lock != SQL_LOCK_NO_CHANGE) return fail(stmt.diag, Msg::InvalidOption);
  return std::nullopt;
}

SQLRETURN deliver(cliStmt& stmt, const FetchRequest& request, int64_t rows) {
  return CLI_sqlFetch(stmt, request, rows, nullptr, stmt.pIRD->pArrayStatusPtr,
                      stmt.pDbcInfo->sqlcaConn, stmt.diag);
}

// Every row of the rowset but those that the row-operation array tells the refresh to ignore,
// whose buffers and statuses stay as the application left them.
SQLRETURN deliverRowsetRows(cliStmt& stmt, int64_t rows) {
  bool every = true;
  for (int64_t r = 1; r <= rows && every; ++r) every = isProceeding(stmt, r);
  if (every) return deliver(stmt, {FetchType::RefreshAll}, rows);
  SQLRETURN rc = SQL_SUCCESS;
  for (int64_t r = 1; r <= rows && !failed(rc); ++r) {
    if (isProceeding(stmt, r)) rc = worse(rc, deliver(stmt, {FetchType::RefreshRow, r - 1}, rows));
  }
  return rc;
}

// A refresh reads the rowset from the server again, then delivers the row, or every row, from the
// cursor's buffers; the rows that fail say so in their statuses, not in records of their own.
SQLRETURN refresh(cliStmt& stmt, int64_t row) {
  const int64_t rows = rowsetRowCount(stmt);
  const SQLRETURN read = CLI_scrolReadRowsetAgain(stmt, stmt.diag);
  if (failed(read)) return read;
  stmt.positioned.changedValues.clear();
  const SQLRETURN rc = worse(read, row > 0 ? deliver(stmt, {FetchType::RefreshRow, row - 1}, rows)
                                           : deliverRowsetRows(stmt, rows));
  if (row > 0) stmt.iSetPosRow = row;
  if (SQL_SUCCEEDED(rc)) {
    if (SQLULEN* processed = stmt.pIRD->pRowsProcessedPtr) *processed = SQLULEN(row > 0 ? 1 : rows);
  } else if (rc == SQL_ERROR) {
    cliDiagRecords& records = stmt.diag.records;
    for (size_t i = records.size(); i-- > 0;) {
      if (records[i].iMsgNo == Msg::ErrorInRow) records.erase(i);
    }
  }
  return rc;
}

SQLRETURN operate(cliStmt& stmt, int64_t row, SQLUSMALLINT operation) {
  switch (operation) {
    case SQL_POSITION: return CLI_scrolPositionRow(stmt, row, stmt.diag);
    case SQL_REFRESH: return refresh(stmt, row);
    case SQL_UPDATE: return CLI_scrolUpdateRow(stmt, row, stmt.diag);
    case SQL_DELETE: return CLI_scrolDeleteRow(stmt, row, stmt.diag);
    default: return CLI_scrolInsertRows(stmt, row, stmt.diag);
  }
}

// The worker of SQLSetPos, also for the asynchronous listener.
SQLRETURN CLI_qrySetPos(cliStmt& stmt, SQLULEN row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  if (const std::optional<Msg> refused = refusal(stmt, row, operation))
    return fail(stmt.diag, *refused);
  stmt.positioned.rowErrorCount = 0;
  stmt.positioned.operatedOn = true;
  if (const std::optional<SQLRETURN> refused = refuseOperation(stmt, operation, lock))
    return *refused;

  // The rowset stays the one that the application's fetch chose.
  const FetchKind fetched = stmt.sLastFetch;
  if (fetched != FetchKind::ExtendedFetch) stmt.sLastFetch = FetchKind::Fetch;
  const SQLRETURN rc = operate(stmt, int64_t(row), operation);
  if (stmt.isCursorOpen()) stmt.sLastFetch = fetched;

  if (SQL_SUCCEEDED(rc)) {
    CLI_getdataResetForFetch(stmt);
  } else if (!stmt.isCursorOpen()) {
    CLI_scrolReleaseContext(stmt);
  }
  return rc;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLSetPos(SQLHSTMT hStmt, SQLSETPOSIROW iRow, SQLUSMALLINT fOption,
                            SQLUSMALLINT fLock) {
  const auto worker = [=](cliStmt& stmt) { return CLI_qrySetPos(stmt, iRow, fOption, fLock); };
  return onStatement(
      {Api::SetPos,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
        Check::noOpenCompound, Check::executedOrOpen, Check::cursorOpen},
       {Trait::Asynchronous}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iRow", int64_t(iRow))
            .symbol("fOption", ConstKind::SetPosOperation, fOption)
            .symbol("fLock", ConstKind::LockType, fLock);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}
}
