// The function tables through which a folder reaches up to those above it.
//
// A lower folder declares what it asks of the folders above in its own upcalls.h; this file fills
// every such table in, once, before the first environment is made, so that an entry is set whenever
// a handle exists. Reading the tables here shows at one glance everything that reaches upwards.
#include <mutex>

#include "api/handle_table.h"
#include "api/upcalls.h"
#include "attr/statement.h"
#include "capture/capture.h"
#include "capture/upcalls.h"
#include "catalog/proc_describe.h"
#include "config/upcalls.h"
#include "conn/conn.h"
#include "conn/internal.h"
#include "conn/prompt.h"
#include "conn/session.h"
#include "conn/upcalls.h"
#include "descr/descr.h"
#include "descr/upcalls.h"
#include "diag/upcalls.h"
#include "driver/driver.h"
#include "driver/handles.h"
#include "exec/async.h"
#include "exec/bind.h"
#include "exec/cancel.h"
#include "exec/exec.h"
#include "exec/internal_call.h"
#include "exec/procedure_cache.h"
#include "exec/upcalls.h"
#include "fetch/fetch.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "monitor/upcalls.h"
#include "repository/repository.h"
#include "repository/upcalls.h"
#include "request/request.h"
#include "request/upcalls.h"

namespace zn8 {
namespace {

// The frame and the process start and end (api/upcalls.h).
void installFrameUpcalls() {
  ApiUpcalls& frame = apiUpcalls;
  frame.lendSession = CLI_conLendSession;
  frame.findDescriptor = CLI_descrGetDescriptor;
  frame.fetchCall = CLI_retrFetchCall;
  frame.postToListener = CLI_asyncPostRequest;
  frame.pollListener = CLI_asyncPoll;
  frame.oweToListenerCall = CLI_asyncOweMsg;
  frame.beginReroutableCall = CLI_execBeginReroutableCall;
  frame.repeatAfterReroute = CLI_execSeamlessFailoverCheck;
  frame.reportUnrepeatedReroute = CLI_execReportUnrepeatedReroute;
  frame.completeCancel = CLI_miscCancelStmt;
  frame.isMonitored = CLI_cscIsActive;
  frame.statementStarted = CLI_cscStmtStart;
  frame.statementCompleted = CLI_cscStmtComplete;
  frame.sendApplicationErrors = CLI_cscSendAppErrors;
  frame.takeClientInfo = CLI_cscCopyClientInfo;
  frame.freeConnection = CLI_drvFreeConnect;
  frame.loadMonitor = CLI_cscLoadLibrary;
  frame.unloadMonitor = CLI_cscUnloadLibrary;
  frame.endCapture = CLI_coTerminate;
  frame.stopQueryTimeoutThread = CLI_utlStopQueryTimeoutThread;
}

// The connection-string readers (config/upcalls.h).
void installConfigUpcalls() {
  configUpcalls.canPrompt = canPrompt;
  configUpcalls.showDialog = CLI_conPromptDialog;
  configUpcalls.monitorKeywords = CLI_cscPreConnect;
  configUpcalls.startQueryTimeoutThread = CLI_utlStartQueryTimeoutThread;
  configUpcalls.traceOpenConnections = traceOpenConnections;
}

// The diagnostics that show the state of the workers (diag/upcalls.h).
void installDiagUpcalls() {
  diagUpcalls.adjustCursorAttrs = [](cliStmt& stmt, SQLINTEGER attribute, int64_t value) {
    return CLI_optAdjustCursorAttrs(stmt, attribute, value);
  };
  diagUpcalls.monitorGlobalRecord = []() -> const cscGlobalRecord* {
    const MonitorLibrary* library = monitorLibrary();
    return library ? library->global : nullptr;
  };
  // The server that the connection reaches, which is its alternate's once a reroute moved it.
  diagUpcalls.connectTarget = [](const cliDbc& dbc) -> std::optional<DiagConnectTarget> {
    ConnectTarget server;
    if (CLI_cscGetConnectTarget(dbc, server, false) != 0) return std::nullopt;
    if (const std::optional<AlternateServer> reached = drdaCurrentServer(*dbc.pConHandle)) {
      server.host = String(reached->host);
      server.port = String(reached->service);
    }
    return DiagConnectTarget{std::move(server.database), std::move(server.host),
                             std::move(server.port)};
  };
  diagUpcalls.dumpCursorManager = CLI_sqlDumpCursorManager;
  diagUpcalls.queryRowCount = CLI_sqlQueryRowCount;
  diagUpcalls.reportConnection = CLI_sqlConnInfoReport;
  diagUpcalls.callInternal = CLI_execCallInternal;
  diagUpcalls.conversionReport = CLI_miscConvTableReport;
  diagUpcalls.dumpProcCache = CLI_stpDumpProcCache;
}

// The requests that complete statements and report their events (request/upcalls.h).
void installRequestUpcalls() {
  requestUpcalls.newInternalStatement = CLI_drvNewInternalStmt;
  requestUpcalls.freeStatement = CLI_allocFreeStmt;
  requestUpcalls.buildParameterDescriptors = CLI_ddBuildParamDD;
  requestUpcalls.buildDescribedParameterDescriptors = CLI_ddBuildDescribedParamDD;
  requestUpcalls.hasStaticData = CLI_capHasStaticData;
  requestUpcalls.resolveStaticSection = CLI_capResolveStaticStmt;
  requestUpcalls.chooseExecution = CLI_coChooseExecution;
  requestUpcalls.logOptimization = CLI_coLog;
  requestUpcalls.substitutedLiterals = CLI_coSubstitutedLiterals;
  requestUpcalls.captureForOptimization = CLI_coCaptureStatement;
  requestUpcalls.captureStatic = CLI_capCaptureStatement;
  requestUpcalls.unlinkCapture = CLI_capUnlinkStatement;
  requestUpcalls.bindParameter = CLI_execBindParameter;
  requestUpcalls.releaseGetData = CLI_getdataRelease;
  requestUpcalls.monitorActive = CLI_cscIsActive;
  requestUpcalls.noteReply = CLI_cscNoteReply;
  requestUpcalls.cursorClosed = CLI_cscStmtCloseCursor;
  requestUpcalls.unitOfWorkCompleted = CLI_cscStmtCompleteAll;
  requestUpcalls.unitOfWorkEnded = CLI_cscNoteTxnEnd;
}

// The statements that run another's work (exec/upcalls.h).
void installExecUpcalls() {
  execUpcalls.newStatement = CLI_drvNewStmt;
  execUpcalls.newInternalStatement = CLI_drvNewInternalStmt;
  execUpcalls.restartSession = CLI_conRestartSession;
  execUpcalls.identityValue = CLI_csiGetIdentityVal;
  execUpcalls.identityValueStatic = CLI_csiGetIdentityValStatic;
  execUpcalls.chooseConnection = CLI_execGetNewConnection;
  execUpcalls.describeCallParameters = CLI_stpDescribeCallParams;
  execUpcalls.setStatementAttribute = CLI_optSetStmtAttr;
  execUpcalls.applyStatementAttributes = CLI_optApplyStmtAttrList;
}

// The repository connection of client optimization (capture/upcalls.h), and the handles of its
// client (repository/upcalls.h).
void installCaptureUpcalls() {
  captureUpcalls.openRepository = openRepository;
  repositoryUpcalls.allocHandle = SQLAllocHandle;
  repositoryUpcalls.freeHandle = SQLFreeHandle;
}

// The blocks of a shared set's connections (conn/upcalls.h).
void installConnUpcalls() {
  connUpcalls.newConnection = CLI_drvNewConnect;
  connUpcalls.freeConnection = CLI_drvFreeConnect;
}

// The chain that an array size set on a parameter descriptor begins or ends (descr/upcalls.h).
void installDescrUpcalls() {
  descrUpcalls.beginChain = CLI_execBeginChain;
  descrUpcalls.endChain = CLI_execEndChain;
}

// The monitor's own statements (monitor/upcalls.h).
void installMonitorUpcalls() {
  monitorUpcalls.newInternalStatement = CLI_drvNewInternalStmt;
  monitorUpcalls.prepare = [](cliStmt& stmt, std::string_view text, cliDiagArea& diag) {
    return CLI_execPrepare(stmt, text, diag);
  };
  monitorUpcalls.execute = CLI_execExecute;
  monitorUpcalls.freeStatement = CLI_allocFreeStmt;
  monitorUpcalls.callInternal = CLI_execCallInternal;
}

}  // namespace

void CLI_installUpcalls() {
  static std::once_flag once;
  std::call_once(once, [] {
    installFrameUpcalls();
    installConfigUpcalls();
    installDiagUpcalls();
    installRequestUpcalls();
    installConnUpcalls();
    installCaptureUpcalls();
    installExecUpcalls();
    installDescrUpcalls();
    installMonitorUpcalls();
  });
}

}  // namespace zn8
