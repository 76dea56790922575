// What the diagnostics ask of the workers above them. driver/upcalls.cpp fills it in before the
// first environment is made, so every entry is set whenever a handle exists.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/internal_parameter.h"
#include "blocks/messages.h"
#include "platform/os/memory.h"

struct cscGlobalRecord;

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// The database, host and port that a connection reached, in UTF-8.
struct DiagConnectTarget {
  String database;
  String host;
  String port;
};

struct DiagUpcalls {
  // Moves the statement to the cursor kind closest to an attribute (CLI_optAdjustCursorAttrs).
  Msg (*adjustCursorAttrs)(cliStmt& stmt, SQLINTEGER attribute, int64_t value);
  // The loaded monitoring library's global record; null while none is loaded (monitorLibrary).
  const cscGlobalRecord* (*monitorGlobalRecord)();
  // The connection's target; none while it has no link to a server (CLI_cscGetConnectTarget).
  std::optional<DiagConnectTarget> (*connectTarget)(const cliDbc& dbc);
  // The cursor manager's dump or test action for the statement (CLI_sqlDumpCursorManager).
  SQLRETURN (*dumpCursorManager)(cliStmt&, cliDiagArea&, int32_t type, char* text, uint64_t& space);
  // The row count of a scrollable cursor's result set, asked of the server (CLI_sqlQueryRowCount).
  SQLRETURN (*queryRowCount)(cliStmt& stmt, cliDiagArea& diag, int64_t& count);
  // Logs the connection's state for an SQLCODE that Zn8DumpSQLCodes lists (CLI_sqlConnInfoReport).
  void (*reportConnection)(cliDbc& dbc, const sqlca& ca);
  // Runs a CALL on an internal statement, whose records go to `diag` (CLI_execCallInternal).
  using InternalCall = SQLRETURN(cliDbc& dbc, std::string_view text,
                                 std::span<const InternalParameter> parameters, cliDiagArea& diag);
  InternalCall* callInternal;
  // The connection's conversion report, in a buffer from malloc (CLI_miscConvTableReport).
  int (*conversionReport)(const cliDbc& dbc, char*& text, size_t& length);
  // Carries out a command of the procedure cache and gives its report, in whole lines that fit in
  // `room` bytes with a terminator (CLI_stpDumpProcCache).
  String (*dumpProcCache)(cliStmt& stmt, int32_t command, size_t room);
};
extern DiagUpcalls diagUpcalls;

}  // namespace zn8
