// What the frame and the process start and end ask of the workers above them. driver/upcalls.cpp
// fills it in before the first environment is made, so every entry is set whenever a handle exists.
#pragma once

#include <zn8cli.h>

#include <cstdint>

#include "api/frame.h"
#include "blocks/functions.h"
#include "blocks/handles.h"

namespace zn8 {

struct ApiUpcalls {
  // Gives a logical connection on a shared set the session of the set's connection that the call
  // runs on, or its own back with null (CLI_conLendSession).
  void (*lendSession)(cliDbc& home, cliDbc* physical);
  // The descriptor of the connection that a handle names, or null (CLI_descrGetDescriptor).
  cliDescriptor* (*findDescriptor)(cliDbc& dbc, SQLHDESC handle);

  // Hands the first call of an asynchronous function to the listener (CLI_asyncPostRequest).
  SQLRETURN (*postToListener)(cliStmt&, const ApiFunction&, KeptWorker, cliDiagArea&);
  // Polls the call that runs on the listener (CLI_asyncPoll).
  SQLRETURN (*pollListener)(cliStmt& stmt);
  // Leaves a record for the end of the call that runs on the listener, whose area is the
  // listener's meanwhile (CLI_asyncOweMsg).
  void (*oweToListenerCall)(cliDbc& dbc, Msg message) noexcept;

  // Notes what decides, after the call, whether it is repeated (CLI_execBeginReroutableCall).
  void (*beginReroutableCall)(cliDbc& dbc);
  // Whether the call just made is repeated on a rerouted connection
  // (CLI_execSeamlessFailoverCheck).
  bool (*repeatAfterReroute)(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts);
  // What a call that is never repeated says of a reroute that it met
  // (CLI_execReportUnrepeatedReroute).
  void (*reportUnrepeatedReroute)(cliDbc& dbc, cliDiagArea& diag);
  // Completes a cancel that reached the call while it ran (CLI_miscCancelStmt).
  SQLRETURN (*completeCancel)(cliStmt& stmt, cliDiagArea* diag) noexcept;

  // Whether a monitor watches the connection (CLI_cscIsActive).
  bool (*isMonitored)(const cliDbc& dbc);
  // Reports that a statement call began (CLI_cscStmtStart).
  void (*statementStarted)(cliStmt& stmt, int16_t apiFunction);
  // Reports that a statement call ended, and whether the statement is complete
  // (CLI_cscStmtComplete).
  void (*statementCompleted)(cliStmt& stmt, bool completed);
  // Hands the errors of a failed execution to the monitor (CLI_cscSendAppErrors).
  int (*sendApplicationErrors)(cliStmt& stmt);
  // Takes the client information that a successful execution set (CLI_cscCopyClientInfo).
  void (*takeClientInfo)(cliStmt& stmt);

  // Releases a connection that its environment's release takes with it (CLI_drvFreeConnect).
  SQLRETURN (*freeConnection)(cliDbc& dbc);

  // The description of SQLFetch's call (CLI_retrFetchCall), whose fast lane a call that opens a
  // cursor grants (Trait::OpensCursor).
  const Call<cliStmt>& (*fetchCall)();

  // Loads the monitoring library that the configuration names, if any (CLI_cscLoadLibrary).
  void (*loadMonitor)();
  // Unloads it (CLI_cscUnloadLibrary).
  void (*unloadMonitor)();
  // Forgets what client optimization keeps for the process, with the last environment
  // (CLI_coTerminate).
  void (*endCapture)();
  // Stops the query time-out watchdog and waits for its end (CLI_utlStopQueryTimeoutThread).
  void (*stopQueryTimeoutThread)();
};

extern ApiUpcalls apiUpcalls;

}  // namespace zn8
