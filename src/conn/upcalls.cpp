// The function tables through which the folders below the workers reach up to them.
//
// A lower folder declares what it asks of the workers in its own upcalls.h; this file fills every
// such table in, once, before the first environment is made, so that an entry is set whenever a
// handle exists. Reading the tables here shows at one glance everything that reaches upwards.
#include <mutex>

#include "capture/capture.h"
#include "conn/internal.h"
#include "exec/bind.h"
#include "fetch/fetch.h"
#include "monitor/monitor.h"
#include "request/upcalls.h"

namespace zn8 {
namespace {

// The frame and the process start and end (api/upcalls.h).
void installFrameUpcalls() {}

// The connection-string readers (config/upcalls.h).
void installConfigUpcalls() {}

// The diagnostics that show the state of the workers (diag/upcalls.h).
void installDiagUpcalls() {}

// The requests that complete statements and report their events (request/upcalls.h).
void installRequestUpcalls() {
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

}  // namespace

void CLI_installUpcalls() {
  static std::once_flag once;
  std::call_once(once, [] {
    installFrameUpcalls();
    installConfigUpcalls();
    installDiagUpcalls();
    installRequestUpcalls();
  });
}

}  // namespace zn8
