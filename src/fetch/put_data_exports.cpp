// SQLParamData and SQLPutData: values that the application gives once the execution has begun.
// Neither has a UTF-16 form; the pieces of a wide value are bytes like any others.
#include "api/frame.h"
#include "exec/data_at_exec.h"
#include "fetch/fetch.h"
#include "request/request.h"

namespace zn8 {
namespace {

// While a compound statement is open only a query may go on, unless its cursor is a scrollable
// one whose changes it would see, which a compound statement can't serve.
bool exemptFromCompound(const cliStmt& stmt) {
  if (stmt.sStmtType != StmtType::Select) return false;
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> word =
      stmt.isCursorOpen() ? options.flOpenCursorAttrs : cursorKindOf(options).word;
  return !(word.has(CursorAttr::Scrollable) && word.has(CursorAttr::Static) &&
           word.any(CursorAttr::Sensitive));
}

const StateCheck<cliStmt> noCompoundOpen{
    [](const cliStmt& stmt) { return !stmt.pDbcInfo->fCompoundOpen || exemptFromCompound(stmt); },
    Msg::FunctionSequenceError};

constexpr Flags<Trait> continuesStatement{Trait::Asynchronous, Trait::Monitored};

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLParamData(SQLHSTMT hStmt, SQLPOINTER* prgbValue) {
  const auto worker = [=](cliStmt& stmt) {
    const cliStmtOptions& options = stmt.stmtOptions;
    if (!prgbValue && (options.fInterleavedPutData || options.fInterleavedStreamPutData)) {
      return fail(stmt.diag, Msg::InvalidArgument);
    }
    // A row that SQLSetPos or SQLBulkOperations changes takes its values in the driver's own
    // statement, which then goes on with the rows after it.
    if (CLI_scrolHasPendingData(stmt)) return CLI_scrolParamData(stmt, prgbValue, stmt.diag);
    return CLI_execParamData(stmt, prgbValue, stmt.diag);
  };
  return onStatement(
      {Api::ParamData,
       {Check::sessionAlive, noCompoundOpen},
       continuesStatement | Trait::Reroutes | Trait::ReportsRowCount},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("prgbValue", prgbValue);
        if (t.phase() == TraceArgs::Phase::Success && prgbValue) t.pointer("prgbValue", *prgbValue);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT hStmt, SQLPOINTER rgbValue, SQLLEN cbValue) {
  // The application keeps the value until the call has ended, as it does for any asynchronous
  // call's buffers.
  const auto worker = [=](cliStmt& stmt) {
    if (CLI_scrolHasPendingData(stmt)) return CLI_scrolPutData(stmt, rgbValue, cbValue, stmt.diag);
    return CLI_execPutData(stmt, rgbValue, cbValue, stmt.diag);
  };
  return onStatement(
      {Api::PutData, {Check::sessionAlive, noCompoundOpen}, continuesStatement}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("rgbValue", rgbValue).integer("cbValue", cbValue);
      },
      KeptStatementWorker{worker, [&] { return KeptWorker(worker); }});
}

}  // extern "C"
