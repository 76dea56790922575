// What the exports that read diagnostics read: a record and its SQLSTATE, and the latest SQLCA.
// Both let the application see the end of the data as SQLCODE +100 first.
#include "diag/internal.h"

namespace zn8 {
namespace {

// Reads the records of a diagnostic area back for the application. CLI_miscGetDiagRec and
// CLI_miscGetSQLCA call postEndOfData before they look at the list, because it may add the record
// that they are to find. One picks a record by its number from the front, the other searches from
// the back for the latest condition. The read position iNextRec lives in the area and moves here
// only when a read with nextRecord finds a record.
void writeSqlstate(const cliDiagArea& area, std::string_view sqlstate, const OutText& out) {
  AppCodePages pages = codePagesOf(area);
  pages.terminate = true;
  if (out.data() != nullptr) out.write(pages, sqlstate, cpUtf8);
}

sqlca latestSqlca(const DiagTarget& target) {
  const cliDiagArea& area = target.area;
  // The index is tested before it is lowered, so three records are visited as 2, 1, 0 and an empty
  // list not at all.
  for (size_t index = area.records.size(); index-- > 0;) {
    if (const auto& condition = area.records[index].condition) return condition->ca;
  }
  return target.stmt == nullptr && area.pDbc != nullptr ? area.pDbc->sqlcaConn : emptySqlca();
}

void addStatementResults(sqlca& ca, const cliStmt& stmt) {
  // An error keeps the sqlerrd values that came with it.
  if (ca.sqlcode < 0) return;
  if (ca.sqlcode == 0 && stmt.sStmtType == StmtType::Call)
    ca.sqlerrd[0] = stmt.stmtOptions.iCallReturn;
  const bool isQuery = stmt.sStmtType == StmtType::Select;
  ca.sqlerrd[2] = static_cast<int32_t>(isQuery ? stmt.iResultSetSize : stmt.iRowCount);
}

}  // namespace

SQLRETURN CLI_miscGetDiagRec(const DiagTarget& target, SQLSMALLINT number,
                             const RecordOutput& out) {
  cliDiagArea& area = target.area;
  postEndOfData(target, "SQLGetDiR");
  // Record 1 is index 0. A negative number turns into a huge unsigned index and so ends in
  // SQL_NO_DATA below.
  const size_t index = number == nextRecord ? area.iNextRec : number - 1;
  if (index >= area.records.size()) {
    writeSqlstate(area, "00000", out.sqlstate);
    out.text.setLength(0);
    return SQL_NO_DATA;
  }
  // The position moves before the text is written, so a record whose text is cut still counts as
  // read.
  if (number == nextRecord) ++area.iNextRec;

  cliDiagRecord& record = area.records[index];
  if (isTracing()) {
    traceNote("iRowNumber", record.iRowNumber);
    traceNote("iColumnNumber", record.iColumnNumber);
  }
  if (out.nativeError != nullptr) *out.nativeError = nativeErrorOf(record);
  writeSqlstate(area, CLI_errGetSqlstate(area, record), out.sqlstate);
  return writeMessageText(area, record, out.text);
}

SQLRETURN CLI_miscGetSQLCA(const DiagTarget& target, sqlca* out) {
  if (target.isRunningAsynchronously()) return SQL_ERROR;  // the listener owns the area
  // A statement whose own call is running was turned away above; this catches the other handles of
  // the same connection.
  if (isConnectionBusy(target)) return fail(target.area, Msg::FunctionSequenceError);
  if (out == nullptr) return SQL_ERROR;

  postEndOfData(target, "SQLGetCA");
  *out = latestSqlca(target);
  if (target.stmt != nullptr) addStatementResults(*out, *target.stmt);
  if (isTracing()) CLI_utlTraceSqlca(*out);
  return SQL_SUCCESS;
}

void postEndOfData(const DiagTarget& target, std::string_view module) {
  constexpr int32_t errorsTolerated = 20383;
  const cliStmt* stmt = target.stmt;
  if (stmt == nullptr || target.isRunningAsynchronously()) return;
  // The record posted below makes the list non-empty, so a later read doesn't add a second one.
  if (!target.area.records.empty() || target.area.sReturnCode != SQL_NO_DATA) return;

  const bool tolerated = stmt->flCursor.has(CursorFlag::ToleratedError);
  const bool reported = tolerated && stmt->pDbcInfo->fReportToleratedError;
  sqlca ca = CLI_errInitSqlca(module, reported ? errorsTolerated : Sqlcode::noData);
  // The warning flags are set for tolerated errors even when the SQLCODE stays +100.
  if (tolerated) {
    ca.sqlwarn[0] = warningFlag;
    ca.sqlwarn[sqlwarnToleratedError] = toleratedErrorMark;
  }
  CLI_errPostSqlca(ca, target.area, stmt->fRowStatement ? 1 : unknownRow);
}

}  // namespace zn8
