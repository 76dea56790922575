// Capturing statements to a file, and running the captured ones statically.
#pragma once

#include <zn8cli.h>

#include <string_view>

namespace zn8 {

struct cliDbc;
struct cliStmt;

// The keywords StaticCapFile, StaticPackage and StaticLogFile.
struct StaticFiles {
  std::string_view captureFile;
  std::string_view package;
  std::string_view logFile;
};

// Start StaticMode=CAPTURE and MATCH. After a failure the connection runs its statements as usual.
SQLRETURN CLI_capReadCaptureFile(cliDbc& dbc, const StaticFiles& files);
SQLRETURN CLI_capReadMatchFile(cliDbc& dbc, const StaticFiles& files);

SQLRETURN CLI_capWriteCaptureFile(cliDbc& dbc);

// Starts client optimization as the connection's options ask.
SQLRETURN CLI_coInitConnection(cliDbc& dbc);

// Forget a statement that goes, and all that is left with the last environment.
void CLI_coReleaseStmtEntry(cliStmt& stmt) noexcept;
void CLI_coTerminate();

}  // namespace zn8
