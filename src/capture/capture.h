// Capturing statements to a file, and running the captured ones statically.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "platform/os/memory.h"
#include "request/upcalls.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// The keywords StaticCapFile, StaticPackage and StaticLogFile.
struct StaticFiles {
  std::string_view captureFile;
  std::string_view package;
  std::string_view logFile;
  std::string_view dataSource;  // for the log
  std::string_view userName;    // the default owner and qualifier
};

// Start StaticMode=CAPTURE and MATCH. A failure posts nothing: the connect warns of it once, and
// the connection runs its statements as usual.
SQLRETURN CLI_capReadCaptureFile(cliDbc& dbc, const StaticFiles& files);
SQLRETURN CLI_capReadMatchFile(cliDbc& dbc, const StaticFiles& files);

SQLRETURN CLI_capWriteCaptureFile(cliDbc& dbc);

// Starts client optimization as the connection's options ask.
SQLRETURN CLI_coInitConnection(cliDbc& dbc);

// ---- Choosing static or dynamic execution at a prepare ----

// Whether a capture file was read for StaticMode=MATCH.
bool CLI_capHasStaticData(const cliDbc& dbc);
// Gives the statement its captured static section, if the capture file has it.
void CLI_capResolveStaticStmt(cliStmt& stmt);
// Looks the statement up in the client optimization's captured data; it may get a static section.
SQLRETURN CLI_coChooseExecution(cliStmt& stmt, bool& found, cliDiagArea& diag);
// Writes a line of the client optimization's log, when it has one.
void CLI_coLog(const cliDbc& dbc, int level, std::string_view first, std::string_view second);

// ---- Literal substitution ----

// Whether client optimization turned literals of the statement into markers.
bool CLI_coSubstitutedLiterals(const cliStmt& stmt);
// Whether each such literal fits the parameter that the server described in its place; true when
// there is no description to check against.
bool CLI_coCheckLiteralParams(const cliStmt& stmt);
// The log line of a statement that goes back to the application's own text.
void CLI_coLogRetry(const cliStmt& stmt, std::string_view substituted, std::string_view original);

// ---- Recording what ran ----

// Records the statement, with the descriptions that it has, for the client optimization's capture.
void CLI_coCaptureStatement(cliStmt& stmt, CaptureStage stage);
// Records the statement in the list of StaticMode=CAPTURE. After a prepare it replaces the
// statement's earlier record; after an execution that record stays.
void CLI_capCaptureStatement(cliStmt& stmt, CaptureStage stage);

// The name under which the package of the statement's captured section declares its cursor;
// none for a cursor of a dynamic section.
std::optional<String> CLI_capDeclaredCursorName(const cliStmt& stmt);

// Lets go of the statement's record in the static capture data: before the statement gets a new
// text, and when it goes. Callers test `stmt.linked()` first.
void CLI_capUnlinkStatement(cliStmt& stmt) noexcept;

// Forget a statement that goes, and all that is left with the last environment.
void CLI_coReleaseStmtEntry(cliStmt& stmt) noexcept;
void CLI_coTerminate();

}  // namespace zn8
