// SQLGetDataInternal: SQLGetData for the product's other drivers, which give no buffer. The value
// is converted whole into the record that SQLGetData keeps for the column, and the caller receives
// that record's buffer, valid until the next SQLGetData on the statement.
#include "fetch/internal.h"

namespace zn8 {
namespace {

// The record that holds `column`, in the single form or the interleaved one.
cliGetDataState* stateHolding(cliStmt& stmt, SQLUSMALLINT column) {
  if (stmt.pGetDataState && stmt.pGetDataState->column == column) return stmt.pGetDataState.get();
  for (const auto& state : stmt.getDataStates)
    if (state->column == column) return state.get();
  return nullptr;
}

SQLRETURN getWholeValue(cliStmt& stmt, SQLUSMALLINT column, SQLSMALLINT cType, void** value,
                        SQLLEN* length) {
  // Every call hands out the value from its start.
  if (cliGetDataState* held = stateHolding(stmt, column)) held->column = cliGetDataState::free;
  SQLRETURN rc = CLI_getdataGetData(
      stmt, column,
      {.cType = cType, .value = nullptr, .capacity = 0, .length = length, .wholeIntoKept = true},
      false);
  // The whole value is in the record, so nothing was cut.
  auto& records = stmt.diag.records;
  if (rc == SQL_SUCCESS_WITH_INFO && !records.empty() &&
      records[records.size() - 1].iMsgNo == Msg::DataTruncated) {
    CLI_errDeleteRecord(stmt.diag, records.size() - 1);
    if (records.empty()) rc = SQL_SUCCESS;
  }
  cliGetDataState* held = SQL_SUCCEEDED(rc) ? stateHolding(stmt, column) : nullptr;
  if (value) *value = held ? held->savedCopy.data() : nullptr;
  return rc;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLGetDataInternal(SQLHSTMT hStmt, SQLUSMALLINT iCol, SQLSMALLINT fCType,
                                     SQLPOINTER* prgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
  return onStatement(
      {Api::GetDataInternal}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iCol", iCol)
            .symbol("fCType", ConstKind::CType, fCType)
            .pointer("prgbValue", prgbValue)
            .integer("cbValueMax", cbValueMax)
            .pointer("pcbValue", pcbValue);
        if (t.phase() == TraceArgs::Phase::Success) t.outInteger("pcbValue", pcbValue);
      },
      [&](cliStmt& stmt) { return getWholeValue(stmt, iCol, fCType, prgbValue, pcbValue); });
}
}
