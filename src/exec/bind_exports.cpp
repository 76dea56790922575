// The functions that bind parameters, and those that ask about or size them.
#include "api/frame.h"
#include "descr/descr.h"
#include "exec/bind.h"

namespace zn8 {
namespace {

// Older names of the LOB types.
constexpr SQLSMALLINT oldBlob = 30;
constexpr SQLSMALLINT oldClob = 40;

// Passes when no statement on the connection owns a chain or when this statement is the owner. A
// chain of another statement gives the sequence error.
const StateCheck<cliStmt> noChainOfAnother{[](const cliStmt& stmt) {
                                             const cliStmt* owner = stmt.pDbcInfo->pChainStmt;
                                             return !owner || owner == &stmt;
                                           },
                                           Msg::FunctionSequenceError};

// A result set built by the client counts as a statement although its text may be empty. Either
// way, a statement still in the Allocated state is refused.
const StateCheck<cliStmt> hasStatement{
    [](const cliStmt& stmt) {
      const bool hasText = !stmt.pszSqlStmt.empty() || stmt.sStmtType == StmtType::ClientResultSet;
      return hasText && stmt.flState != cliStmtState::Allocated;
    },
    Msg::FunctionSequenceError};

// Shared by SQLBindParameter, SQLSetParam and SQLBindParam. The parameter comes by value, so the
// type changes below touch only this copy, and the trace lambdas of the callers read the types as
// the application passed them.
SQLRETURN bindForApplication(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter parameter) {
  // The older codes are replaced before the worker sees the type: an fSQLType of 40, for instance,
  // reaches CLI_execBindParameter as SQL_CLOB.
  if (parameter.sqlType == oldBlob) parameter.sqlType = SQL_BLOB;
  if (parameter.sqlType == oldClob) parameter.sqlType = SQL_CLOB;

  // Only the first refusal is kept. The C type is tested before the direction, so
  // SQL_C_DECIMAL_JVQ with an unknown direction reports the sequence error and not the parameter
  // type.
  std::optional<Msg> refusal;
  if (parameter.cType == SQL_C_DECIMAL_JVQ) {
    refusal = Msg::FunctionSequenceError;  // it needs a precision, which only a descriptor can give
  } else if (parameter.direction != SQL_PARAM_INPUT && parameter.direction != SQL_PARAM_OUTPUT &&
             parameter.direction != SQL_PARAM_INPUT_OUTPUT) {
    refusal = Msg::InvalidParameterType;
  }
  if (!refusal) return CLI_execBindParameter(stmt, iPar, parameter, stmt.diag);
  // The record names the parameter but no row, since a bind concerns no single row. The worker has
  // not been called at this point, so an earlier binding of the same parameter stays as it was.
  CLI_errPostMsg(*refusal, stmt.diag, unknownRow, iPar);
  return SQL_ERROR;
}

// Adds the arguments that the binding calls have in common and returns the same trace, so that the
// caller can append what is its own, such as cbValueMax.
TraceArgs& traceTypes(TraceArgs& t, const InternalParameter& parameter) {
  return t.symbol("fCType", ConstKind::CType, parameter.cType)
      .symbol("fSQLType", ConstKind::SqlType, parameter.sqlType)
      .integer("cbColDef", static_cast<int64_t>(parameter.size))
      .integer("ibScale", parameter.scale)
      .pointer("rgbValue", parameter.value);
}

// The older binding calls: an input parameter whose buffer is as long as its column.
SQLRETURN setParam(const ApiFunction& api, SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fCType,
                   SQLSMALLINT fSQLType, SQLULEN cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                   SQLLEN* pcbValue) {
  // These calls have no argument for the direction or the buffer length. With a cbColDef of 20 the
  // value buffer is taken to be 20 long, and the fixed input direction means that
  // bindForApplication can refuse only the C type.
  const InternalParameter parameter{
      SQL_PARAM_INPUT, fCType, fSQLType, cbColDef, ibScale, rgbValue, static_cast<SQLLEN>(cbColDef),
      pcbValue};
  // Both lambdas capture by reference and use the local parameter record, so they may run only
  // while this call is active.
  return onStatement(
      {api}, hStmt,
      [&](TraceArgs& t) {
        traceTypes(t.handle("hStmt", hStmt).integer("iPar", iPar), parameter)
            .pointer("pcbValue", parameter.indicator);
      },
      [&](cliStmt& stmt) { return bindForApplication(stmt, iPar, parameter); });
}

// Sets the two halves of a parameter array: its size in the APD and the address of the
// processed-rows count in the IPD.
SQLRETURN setParameterArray(cliStmt& stmt, SQLULEN rows, SQLULEN* rowsProcessed) {
  // The count is unsigned, so this refuses exactly 0.
  if (rows < 1) return fail(stmt.diag, Msg::RowOutOfRange);
  // Record number 0 addresses the descriptor's header. The size travels as the pointer's value and
  // not as an address: 50 rows become a pointer whose value is 50.
  const SQLRETURN rc =
      CLI_descrSetField(*stmt.pAPD, 0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows),
                        SQL_IS_INTEGER, stmt.diag);
  // Stored only once the size was accepted, so a failed call leaves the earlier address in force.
  // A null address replaces the earlier one too.
  if (!failed(rc)) stmt.pIPDExternal->pRowsProcessedPtr = rowsProcessed;
  return rc;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fParamType,
                                   SQLSMALLINT fCType, SQLSMALLINT fSQLType, SQLULEN cbColDef,
                                   SQLSMALLINT ibScale, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                   SQLLEN* pcbValue) {
  const InternalParameter parameter{fParamType, fCType,   fSQLType,   cbColDef,
                                    ibScale,    rgbValue, cbValueMax, pcbValue};
  // The owner of an open chain may still bind its parameters; another statement on the same
  // connection may not.
  return onStatement(
      {Api::BindParameter, {noChainOfAnother}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).integer("iPar", iPar);
        traceTypes(t.symbol("fParamType", ConstKind::ParamType, fParamType), parameter)
            .integer("cbValueMax", cbValueMax)
            .pointer("pcbValue", pcbValue);
      },
      [&](cliStmt& stmt) { return bindForApplication(stmt, iPar, parameter); });
}

SQLRETURN SQL_API SQLSetParam(SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fCType,
                              SQLSMALLINT fSQLType, SQLULEN cbColDef, SQLSMALLINT ibScale,
                              SQLPOINTER rgbValue, SQLLEN* pcbValue) {
  // Differs from SQLBindParam only in the function identity that is handed to setParam.
  return setParam(Api::SetParam, hStmt, iPar, fCType, fSQLType, cbColDef, ibScale, rgbValue,
                  pcbValue);
}

SQLRETURN SQL_API SQLBindParam(SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fCType,
                               SQLSMALLINT fSQLType, SQLULEN cbColDef, SQLSMALLINT ibScale,
                               SQLPOINTER rgbValue, SQLLEN* pcbValue) {
  return setParam(Api::BindParam, hStmt, iPar, fCType, fSQLType, cbColDef, ibScale, rgbValue,
                  pcbValue);
}

SQLRETURN SQL_API SQLBindFileToParam(SQLHSTMT hStmt, SQLUSMALLINT iPar, SQLSMALLINT fSQLType,
                                     SQLCHAR* pszFileRefName, SQLSMALLINT* pcbFileRefNameLength,
                                     SQLUINTEGER* piFileRefOptions, SQLSMALLINT cbFileNameMax,
                                     SQLLEN* piIndicatorValue) {
  // Gathers the application's addresses without reading through them, so the file name, its length
  // and its options need not be filled in yet when this function is called.
  const cliFileRef file{pszFileRefName, pcbFileRefNameLength, piFileRefOptions, cbFileNameMax};
  return onStatement(
      {Api::BindFileToParam}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("iPar", iPar)
            .symbol("fSQLType", ConstKind::SqlType, fSQLType)
            .pointer("pszFileRefName", pszFileRefName)
            .pointer("pcbFileRefNameLength", pcbFileRefNameLength)
            .pointer("piFileRefOptions", piFileRefOptions)
            .integer("cbFileNameMax", cbFileNameMax)
            .pointer("piIndicatorValue", piIndicatorValue);
      },
      [&](cliStmt& stmt) {
        return CLI_execBindFileToParam(stmt, iPar, fSQLType, file, piIndicatorValue, stmt.diag);
      });
}

SQLRETURN SQL_API SQLParamOptions(SQLHSTMT hStmt, SQLULEN cRow, SQLULEN* piRow) {
  return onStatement(
      {Api::ParamOptions, {Check::sessionAlive, noChainOfAnother, Check::noDataNeeded}}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .integer("cRow", static_cast<int64_t>(cRow))
            .pointer("piRow", piRow);
      },
      [&](cliStmt& stmt) { return setParameterArray(stmt, cRow, piRow); });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT hStmt, SQLSMALLINT* pcPar) {
  return onStatement(
      {Api::NumParams,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded,
        Check::noOpenCompound, hasStatement}},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt).outInteger("pcPar", pcPar); },
      [&](cliStmt& stmt) -> SQLRETURN {
        // A result set built by the client has no parameter markers, so the answer is 0 whatever
        // iNumParams holds.
        const bool builtHere = stmt.sStmtType == StmtType::ClientResultSet;
        // A null pcPar is accepted: nothing is written and the call still succeeds.
        if (pcPar) *pcPar = builtHere ? 0 : static_cast<SQLSMALLINT>(stmt.iNumParams);
        return SQL_SUCCESS;
      });
}
}
