// The identifiers of SQLGetDiagField that show the state of other parts of the driver.
#include <cstdio>
#include <cstring>

#include "diag/internal.h"

namespace zn8 {
namespace {

constexpr SQLRETURN itemAnswered = 0;
constexpr SQLRETURN itemRefused = -1;

// The words of a statement's state, in the order in which they are written.
struct StateName {
  cliStmtState flag;
  const char* text;
};
constexpr StateName stateNames[] = {
    {cliStmtState::Allocated, " ALLOCATED"},
    {cliStmtState::Prepared, " | PREPARED"},
    {cliStmtState::DefPrep, " | DEFPREP"},
    {cliStmtState::Executed, " | EXECUTED"},
    {cliStmtState::ExecDirect, " | EXECDIRECT"},
    {cliStmtState::Fetched, " | FETCHED"},
    {cliStmtState::ExtendedPrepare, " | EXTENDEDPREPARE"},
    {cliStmtState::BufInsOnly, " | BUF_INS_ONLY"},
    {cliStmtState::BufInsQualified, " | BUF_INS_QUALIFIED"},
    {cliStmtState::StmtMatched, " | STMT_MATCHED"},
};

template <class T>
SQLRETURN store(const FieldRequest& request, T value) {
  std::memcpy(request.out.data(), &value, sizeof value);
  return itemAnswered;
}

// Whether an asynchronous call runs on the connection, for the statement when one is given.
bool asyncCallOf(const cliDbc& dbc, const cliStmt* stmt) {
  return dbc.isAsyncCallRunning() && (stmt == nullptr || dbc.pAsyncStmt == stmt);
}

// The application's length pointer carries the text: "00000" clears the override.
SQLRETURN overrideSqlstate(const DiagTarget& target, const FieldRequest& request) {
  constexpr size_t sqlstateLength = 5;
  const auto* text = reinterpret_cast<const char*>(request.lengthArgument);
  if (text == nullptr) return SQL_SUCCESS;
  const std::string_view sqlstate(text, strnlen(text, sqlstateLength));
  String& kept = target.stmt->pDbcInfo->overrideSqlstate;
  kept = sqlstate == "00000" ? String() : String(sqlstate);
  return SQL_SUCCESS;
}

}  // namespace

int CLI_diagWriteStmtState(const cliStmt& stmt, FILE* stream) {
  String text = "      Internal State :";
  bool any = false;
  for (const StateName& name : stateNames) {
    if (!stmt.flState.has(name.flag)) continue;
    text += name.text;
    any = true;
  }
  if (!any) text += " None";
  text += '\n';
  return std::fputs(text.c_str(), stream);
}

SQLRETURN CLI_diagInternalItem(const DiagTarget& target, const FieldRequest& request) {
  cliDiagArea& area = target.area;
  cliDbc* dbc = area.pDbc;
  const cliStmt* stmt = target.stmt;
  switch (request.record) {
    case 1: {
      if (stmt == nullptr) return itemRefused;
      auto* stream = static_cast<FILE*>(request.out.data());
      return CLI_diagWriteStmtState(*stmt, stream) < 0 ? itemRefused : itemAnswered;
    }
    case 2: return itemAnswered;
    // The driver keeps one pool for the process: its live blocks stand for every connection's.
    case 3: return store(request, CLI_memBlockCount());
    case 4: return itemRefused;  // the pool keeps no second statistic
    case 5:
      if (dbc == nullptr || !asyncCallOf(*dbc, stmt)) return itemAnswered;
      return store(request, uint32_t{dbc->asyncFlags.has(AsyncState::Parked) ? 0U : 2U});
    case 6:
      if (dbc == nullptr || !dbc->isAsyncCallRunning()) return itemAnswered;
      return store(request, uint32_t{2});
    case 7: {
      if (area.pEnv == nullptr) return itemRefused;
      std::memcpy(&area.pEnv->iInternalSetting, request.out.data(), sizeof(uint32_t));
      return itemAnswered;
    }
    case SQL_ATTR_CURRENT_SCHEMA:
      if (dbc == nullptr) return itemAnswered;
      // Cut to the buffer, with a warning, as any text of SQLGetDiagField.
      return request.out.write(codePagesOf(area), dbc->currentSchema, cpUtf8, nullptr);
    case SQL_ATTR_QUERY_OPTIMIZATION_LEVEL:
      if (dbc == nullptr) return itemAnswered;
      return store(request, int32_t{dbc->options.iQueryOptimizationLevel});
    default: return SQL_NO_DATA;
  }
}

SQLRETURN CLI_diagDriverState(const DiagTarget& target, const FieldRequest& request) {
  switch (request.identifier) {
    case SQL_DIAG_INTERNAL_DIAGNOSTICS:
      if (request.out.data() == nullptr) return SQL_ERROR;
      return CLI_diagInternalItem(target, request);
    case SQL_DIAG_OVERRIDE_SQLSTATE: return overrideSqlstate(target, request);
    default: return CLI_diagPendingState(target, request);
  }
}

SQLRETURN CLI_diagLoadResult(const cliStmt& stmt, const FieldRequest& request) {
  const cliHostLoad& load = stmt.hostLoad;
  if (load.iZloadState != LoadState::Ended) return SQL_NO_DATA;
  if (request.identifier == SQL_DIAG_ZLOAD_RETCODE) {
    if (request.out.data() != nullptr) store(request, load.iZloadUtilityRc);
    return SQL_SUCCESS;
  }
  return request.out.write(codePagesOf(stmt.diag), load.pszZloadMessages,
                           stmt.pDbcInfo->cpLocalChar, nullptr);
}

}  // namespace zn8
