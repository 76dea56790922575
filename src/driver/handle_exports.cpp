// The exported functions that allocate, reset and free handles.
#include "api/alloc.h"
#include "api/frame.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "api/util.h"
#include "conn/internal.h"
#include "descr/descr.h"
#include "driver/driver.h"
#include "driver/handles.h"
#include "exec/exec.h"

namespace zn8 {
namespace {

SQLRETURN allocEnvironment(const ApiFunction& api, EnvStyle style, SQLHENV* phEnv,
                           TraceArguments arguments) {
  CLI_installUpcalls();
  SQLRETURN rc = prepareForEnvironment();
  if (!failed(rc)) rc = onProcess(api, arguments, [&] { return CLI_allocNewEnv(style, phEnv); });
  // What was set up for the process goes again when no environment came of it.
  if (failed(rc) && (phEnv == nullptr || *phEnv == SQL_NULL_HENV)) terminateIfUnused();
  return rc;
}

SQLRETURN allocConnection(const ApiFunction& api, SQLHENV hEnv, SQLHDBC* phDbc,
                          TraceArguments arguments) {
  return onEnvironment({api, {}, Trait::KeepsDiagnostics}, hEnv, arguments,
                       [&](cliEnv& env) -> SQLRETURN {
                         if (env.fInitFailed) return SQL_INVALID_HANDLE;
                         CLI_errClearDiags(env.diag);
                         if (phDbc == nullptr) return fail(env.diag, Msg::InvalidArgument);
                         const cliDbc* dbc = CLI_drvNewConnect(env, env.diag);
                         if (dbc == nullptr) return SQL_ERROR;
                         *phDbc = toHandle(dbc->hDbc);
                         return SQL_SUCCESS;
                       });
}

SQLHANDLE newStatement(cliDbc& dbc) {
  const cliStmt* stmt = CLI_drvNewStmt(dbc);
  return stmt ? toHandle(stmt->hStmt) : SQL_NULL_HSTMT;
}

SQLHANDLE newDescriptor(cliDbc& dbc) {
  const cliDescriptor* desc = CLI_descrAllocDescriptor(dbc, dbc.diag);
  return desc ? desc->hDescr : SQL_NULL_HDESC;
}

SQLRETURN allocChild(const ApiFunction& api, SQLHDBC hDbc, SQLHANDLE (*create)(cliDbc&),
                     SQLHANDLE* phChild, TraceArguments arguments) {
  return onConnection({api, {Check::connected}, Trait::DuringAsync}, hDbc, arguments,
                      [&](cliDbc& dbc) -> SQLRETURN {
                        if (phChild == nullptr) return fail(dbc.diag, Msg::InvalidArgument);
                        *phChild = create(dbc);
                        return *phChild ? SQL_SUCCESS : SQL_ERROR;
                      });
}

// Runs a release, and then writes the report that the MemDebug keyword asks for.
SQLRETURN withMemoryDump(MemDebug kind, const char* title, const cliEnv& env, auto release) {
  const bool wanted = cliGlobalCB.iMemDebug.load().has(kind) && env.sAppType != AppType::AdoNet;
  const SQLRETURN rc = release();
  if (wanted && !failed(rc)) logLiveBlocks(title);
  return rc;
}

SQLRETURN freeEnvironment(const ApiFunction& api, SQLHENV hEnv, const char* dumpTitle,
                          TraceArguments arguments) {
  const SQLRETURN rc = onEnvironment({api}, hEnv, arguments, [&](cliEnv& env) {
    return withMemoryDump(MemDebug::Env, dumpTitle, env,
                          [&] { return CLI_allocFreeEnv(hEnv, env); });
  });
  // Outside the frame, so that the trace still gets the end of this call.
  if (!failed(rc)) terminateIfUnused();
  return rc;
}

SQLRETURN freeConnection(const ApiFunction& api, SQLHDBC hDbc, const char* dumpTitle,
                         TraceArguments arguments) {
  return onConnection({api, {}, Trait::HoldsGlobalLatch}, hDbc, arguments, [&](cliDbc& dbc) {
    return withMemoryDump(MemDebug::Dbc, dumpTitle, *dbc.pEnvInfo,
                          [&] { return CLI_drvFreeConnect(dbc); });
  });
}

SQLRETURN freeStatement(const ApiFunction& api, SQLHSTMT hStmt, SQLUSMALLINT fOption,
                        const char* dumpTitle, TraceArguments arguments) {
  const auto worker = [&](cliStmt& stmt) {
    // A close, the common option, needs no look-up of the option's table.
    if (fOption != SQL_CLOSE) {
      if (const SQLRETURN rc = CLI_utlCheckEnumArg(fOption, EnumArg::FreeStmtOption, stmt.diag);
          failed(rc))
        return rc;
    }
    // Values that wait to be given go with a statement that is freed.
    const StateCheck<cliStmt>* refused = !Check::noOpenChain.holds(stmt)     ? &Check::noOpenChain
                                         : !Check::noLoadRunning.holds(stmt) ? &Check::noLoadRunning
                                         : fOption != SQL_DROP && !Check::noDataNeeded.holds(stmt)
                                             ? &Check::noDataNeeded
                                             : nullptr;
    if (refused) return fail(stmt.diag, refused->otherwise);
    if (fOption != SQL_DROP) return CLI_allocFreeStmt(stmt, FreeStmt(fOption), stmt.diag);
    return withMemoryDump(MemDebug::Stmt, dumpTitle, *stmt.pDbcInfo->pEnvInfo,
                          [&] { return CLI_allocCacheStmt(stmt); });
  };
  // The frame checks nothing of the call, which a cancel doesn't reach: all but a drop, which frees
  // the statement, may take the quiet lane.
  if (fOption == SQL_DROP) return onStatement({api}, hStmt, arguments, worker);
  return onQuietStatement({api}, hStmt, arguments, worker);
}

SQLRETURN freeDescriptor(SQLHDESC hDesc, const char* dumpTitle, TraceArguments arguments) {
  return onDescriptor({Api::FreeHandle}, hDesc, arguments, [&](cliDescriptor& desc) {
    if (!desc.isExplicit()) return fail(desc.diag, Msg::InvalidUseOfImplicitDescriptor);
    return withMemoryDump(MemDebug::Desc, dumpTitle, *desc.pDbc->pEnvInfo, [&] {
      CLI_descrRelease(desc);
      return SQLRETURN{SQL_SUCCESS};
    });
  });
}

void clearOutput(SQLHANDLE* output) {
  if (output != nullptr) *output = SQL_NULL_HANDLE;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* phEnv) {
  clearOutput(phEnv);
  return allocEnvironment(Api::AllocEnv, EnvStyle::Odbc2, phEnv,
                          [&](TraceArgs& t) { t.outHandle("phEnv", phEnv); });
}

SQLRETURN SQL_API SQLAllocConnect(SQLHENV hEnv, SQLHDBC* phDbc) {
  clearOutput(phDbc);
  return allocConnection(Api::AllocConnect, hEnv, phDbc,
                         [&](TraceArgs& t) { t.handle("hEnv", hEnv).outHandle("phDbc", phDbc); });
}

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC hDbc, SQLHSTMT* phStmt) {
  clearOutput(phStmt);
  return allocChild(Api::AllocStmt, hDbc, newStatement, phStmt,
                    [&](TraceArgs& t) { t.handle("hDbc", hDbc).outHandle("phStmt", phStmt); });
}

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT fHandleType, SQLHANDLE hInput, SQLHANDLE* phOutput) {
  const auto arguments = [&](TraceArgs& t) {
    t.symbol("fHandleType", ConstKind::HandleType, fHandleType)
        .handle("hInput", hInput)
        .outHandle("phOutput", phOutput);
  };
  const ApiFunction& api = Api::AllocHandle;
  clearOutput(phOutput);
  switch (fHandleType) {
    case SQL_HANDLE_ENV: return allocEnvironment(api, EnvStyle::Odbc3, phOutput, arguments);
    case SQL_HANDLE_DBC: return allocConnection(api, hInput, phOutput, arguments);
    case SQL_HANDLE_STMT: return allocChild(api, hInput, newStatement, phOutput, arguments);
    case SQL_HANDLE_DESC: return allocChild(api, hInput, newDescriptor, phOutput, arguments);
    default: return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLFreeEnv(SQLHENV hEnv) {
  return freeEnvironment(Api::FreeEnv, hEnv, "CLI MEM DEBUG: SQLFreeEnv Dump.",
                         [&](TraceArgs& t) { t.handle("hEnv", hEnv); });
}

SQLRETURN SQL_API SQLFreeConnect(SQLHDBC hDbc) {
  return freeConnection(Api::FreeConnect, hDbc, "CLI MEM DEBUG: SQLFreeConnect Dump.",
                        [&](TraceArgs& t) { t.handle("hDbc", hDbc); });
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hStmt, SQLUSMALLINT fOption) {
  return freeStatement(
      Api::FreeStmt, hStmt, fOption, "CLI MEM DEBUG: SQLFreeStmt Dump.", [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).symbol("fOption", ConstKind::FreeStmtOption, fOption);
      });
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT fHandleType, SQLHANDLE hHandle) {
  const auto arguments = [&](TraceArgs& t) {
    t.symbol("fHandleType", ConstKind::HandleType, fHandleType).handle("hHandle", hHandle);
  };
  const ApiFunction& api = Api::FreeHandle;
  switch (fHandleType) {
    case SQL_HANDLE_ENV:
      return freeEnvironment(api, hHandle, "CLI MEM DEBUG: SQLHandle Env Dump.", arguments);
    case SQL_HANDLE_DBC:
      return freeConnection(api, hHandle, "CLI MEM DEBUG: SQLHandle Connect Dump.", arguments);
    case SQL_HANDLE_STMT:
      return freeStatement(api, hHandle, SQL_DROP, "CLI MEM DEBUG: SQLHandle Stmt Dump.",
                           arguments);
    case SQL_HANDLE_DESC:
      return freeDescriptor(hHandle, "CLI MEM DEBUG: SQLHandle Descr Dump.", arguments);
    default: return SQL_INVALID_HANDLE;
  }
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT hStmt) {
  return onStatement(
      {Api::CloseCursor,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded},
       Trait::Monitored},
      hStmt, [&](TraceArgs& t) { t.handle("hStmt", hStmt); },
      [](cliStmt& stmt) { return closeCursor(stmt); });
}
