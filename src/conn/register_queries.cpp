// Statements that read the session's registers back.
#include "conn/session.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "platform/log/log.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// What went wrong in reading the option back goes to the product trace, not to the application.
SQLRETURN traceXmlParseFailure(std::string_view text) {
  if (isProbing()) recordProbe("error", "CLI_csiQueryRegisters", text);
  return SQL_ERROR;
}

// Reads the XMLPARSE option's column whole, however long it is.
SQLRETURN readXmlParseOption(cliStmt& stmt, SQLUSMALLINT column, String& text) {
  SQLLEN length = 0;
  const SQLRETURN measured =
      CLI_getdataGetData(stmt, column, {.cType = SQL_C_CHAR, .length = &length}, false);
  if (measured != SQL_SUCCESS_WITH_INFO) {
    return traceXmlParseFailure(
        "Unexpected return from SQLGetData() fetching length of CurrentImplicitXMLParseOption");
  }
  if (length < 1) {
    return traceXmlParseFailure(
        "Unexpected length from SQLGetData() for CurrentImplicitXMLParseOption");
  }
  String value(size_t(length) + 1, '\0');
  const SQLRETURN rc = CLI_getdataGetData(
      stmt, column,
      {.cType = SQL_C_CHAR, .value = value.data(), .capacity = length + 1, .length = &length},
      false);
  if (failed(rc)) {
    return traceXmlParseFailure(
        "Unexpected return from SQLGetData() while updating CurrentImplicitXMLParseOption");
  }
  value.resize(size_t(length));
  text = std::move(value);
  return SQL_SUCCESS;
}

SQLRETURN queryRegisters(cliStmt& stmt, std::string_view text, bool level, bool xmlParse,
                         cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  stmt.sStmtType = StmtType::Select;
  SQLRETURN rc = CLI_execExecDirect(stmt, text, diag);
  if (!failed(rc)) rc = CLI_retrFetchBlock(stmt, diag);
  if (failed(rc) || rc == SQL_NO_DATA) return rc;
  SQLUSMALLINT column = 1;
  if (level) {
    int32_t read = 0;
    rc = CLI_getdataGetData(stmt, column++, {.cType = SQL_C_SLONG, .value = &read}, false);
    if (failed(rc)) return rc;
    dbc.options.iQueryOptimizationLevel = dbc.options.iServerQueryOptLevel = read;
  }
  // A value that cannot be read leaves the one that the connection has.
  if (xmlParse &&
      !failed(readXmlParseOption(stmt, column, dbc.options.pszImplicitXmlParseOption))) {
    traceNote("CURRENT IMPLICIT XMLPARSE OPTION special register",
              dbc.options.pszImplicitXmlParseOption);
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN CLI_csiQueryRegisters(cliDbc& dbc, Flags<RegisterQuery> registers, cliDiagArea& diag) {
  const bool level =
      registers.has(RegisterQuery::QueryOptimization) && dbc.can(Capability::QueryOptLevel);
  const bool xmlParse =
      registers.has(RegisterQuery::ImplicitXmlParse) && dbc.can(Capability::SetXmlParse);
  if (!level && !xmlParse) return SQL_SUCCESS;
  String text = "SELECT ";
  if (level) text += "CURRENT QUERY OPTIMIZATION";
  if (level && xmlParse) text += ", ";
  if (xmlParse) text += "CURRENT IMPLICIT XMLPARSE OPTION";
  text += " FROM SYSJVQ.SYSDUMMY1";

  SessionStatement statement(dbc);
  const SQLRETURN rc = queryRegisters(statement.stmt(), text, level, xmlParse, diag);
  return worse(rc, CLI_allocFreeStmt(statement.stmt(), FreeStmt::Close, diag));
}

}  // namespace zn8
