// What the connection-string readers ask of the workers above them. driver/upcalls.cpp fills it in
// before the first environment is made, so every entry is set whenever a handle exists.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/secret.h"
#include "config/config.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;

struct ConfigUpcalls {
  // Whether the connect dialog can be shown at all (canPrompt).
  bool (*canPrompt)();
  // Shows the connect dialog; SQL_NO_DATA when the user cancels (CLI_conPromptDialog).
  SQLRETURN (*showDialog)(cliDbc& dbc, const PromptRequest& request, PromptAnswer& answer);
  // Gives the keyword=value pairs that the monitor wants the connect to use (CLI_cscPreConnect).
  SQLRETURN (*monitorKeywords)(cliDbc& dbc, std::string_view dataSource, Secret& keywords);
  // Starts the query time-out watchdog, once in the process (CLI_utlStartQueryTimeoutThread).
  SQLRETURN (*startQueryTimeoutThread)(cliDiagArea& diag);
  // Shows a trace that the refresh thread switched on what the open connections are doing
  // (traceOpenConnections).
  void (*traceOpenConnections)(bool showsTraffic);
};

extern ConfigUpcalls configUpcalls;

}  // namespace zn8
