// What the requests ask of the workers above them: the driver's own statements, the captures that a
// prepare looks in and that record what ran, the binding of the driver's own parameters, the values
// that SQLGetData keeps for a cursor, and the monitor's events.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <string_view>

#include "blocks/handles.h"
#include "blocks/internal_parameter.h"

namespace zn8 {

// When a statement is recorded: after its prepare, or after its execution.
enum class CaptureStage { Prepare = 1, Execute = 5 };

// What the requests ask of the workers above them. driver/upcalls.cpp fills it in before the
// first environment is made, so every entry is set whenever a handle exists.
struct RequestUpcalls {
  // Whether a capture file was read for StaticMode=MATCH (CLI_capHasStaticData).
  bool (*hasStaticData)(const cliDbc& dbc);
  // Gives the statement its captured static section, if there is one (CLI_capResolveStaticStmt).
  void (*resolveStaticSection)(cliStmt& stmt);
  // Looks the statement up in the client optimization's captured data (CLI_coChooseExecution).
  SQLRETURN (*chooseExecution)(cliStmt& stmt, bool& found, cliDiagArea& diag);
  // Writes a line of the client optimization's log, when it has one (CLI_coLog).
  void (*logOptimization)(const cliDbc& dbc, int level, std::string_view first,
                          std::string_view second);
  // Whether client optimization made markers of the literals (CLI_coSubstitutedLiterals).
  bool (*substitutedLiterals)(const cliStmt& stmt);
  // Records the statement for the client optimization's capture (CLI_coCaptureStatement).
  void (*captureForOptimization)(cliStmt& stmt, CaptureStage stage);
  // Records the statement in the list of StaticMode=CAPTURE (CLI_capCaptureStatement).
  void (*captureStatic)(cliStmt& stmt, CaptureStage stage);
  // Lets go of the statement's record in the static capture data (CLI_capUnlinkStatement).
  void (*unlinkCapture)(cliStmt& stmt) noexcept;

  // Makes a statement of the driver's own, for the session's statements and the release of
  // locators (CLI_drvNewInternalStmt).
  cliStmt& (*newInternalStatement)(cliDbc& dbc);
  // Closes, resets or releases a statement that a request completes or ends
  // (CLI_allocFreeStmt).
  SQLRETURN (*freeStatement)(cliStmt& stmt, FreeStmt option, cliDiagArea& diag);
  // Builds the parameters' descriptors that a request sends, from the application's bindings
  // alone (CLI_ddBuildParamDD) or beside the server's description (CLI_ddBuildDescribedParamDD).
  SQLRETURN (*buildParameterDescriptors)(cliStmt& stmt, cliDiagArea& diag);
  SQLRETURN (*buildDescribedParameterDescriptors)(cliStmt& stmt, cliDiagArea& diag);

  // Binds a parameter of one of the driver's own statements (CLI_execBindParameter).
  SQLRETURN (*bindParameter)(cliStmt& stmt, SQLUSMALLINT iPar, InternalParameter, cliDiagArea&);

  // Lets go of the values that SQLGetData read from the closed cursor (CLI_getdataRelease).
  void (*releaseGetData)(cliStmt& stmt) noexcept;

  // Whether a monitor watches the connection, so that events are raised (CLI_cscIsActive).
  bool (*monitorActive)(const cliDbc& dbc);
  // Gives the monitor what the server measured for a reply (CLI_cscNoteReply).
  void (*noteReply)(cliStmt& stmt);
  // A cursor was closed by the call that `apiFunction` numbers (CLI_cscStmtCloseCursor).
  void (*cursorClosed)(cliStmt& stmt, int32_t apiFunction);
  // The end of a unit of work completes all its statements (CLI_cscStmtCompleteAll).
  void (*unitOfWorkCompleted)(cliDbc& dbc, bool rolledBack);
  // The unit of work ended with a statement's request (CLI_cscNoteTxnEnd).
  void (*unitOfWorkEnded)(cliDbc& dbc);
};
extern RequestUpcalls requestUpcalls;

}  // namespace zn8
