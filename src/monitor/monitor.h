// Events for a monitoring library, and the settings that it pushes down.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "api/secret.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;

// Whether a monitor watches the connection. The statement events are raised only if so.
bool CLI_cscIsActive(const cliDbc& dbc);
void CLI_cscStmtInit(cliStmt& stmt);
void CLI_cscStmtStart(cliStmt& stmt, int16_t apiFunction);
void CLI_cscStmtComplete(cliStmt& stmt, bool completed);
// Hands the errors of a statement that failed to a monitor that works with connection properties;
// gives the monitor's answer, 0 when nothing was sent.
int CLI_cscSendAppErrors(cliStmt& stmt);
// Rows that a fetch handed to the application.
void CLI_cscAddFetchedRows(cliStmt& stmt, int64_t rows);

// Gives the monitor what the server measured for a reply.
void CLI_cscNoteReply(cliStmt& stmt);
// The end of a unit of work completes all its statements.
void CLI_cscStmtCompleteAll(cliDbc& dbc, bool rolledBack);
// The unit of work ended with a statement's request.
void CLI_cscNoteTxnEnd(cliDbc& dbc);

// The start and the end of a commit or rollback.
void CLI_cscTxnStart(cliDbc& dbc);
void CLI_cscTxnComplete(cliDbc& dbc) noexcept;

// Gives `keywords` the keyword=value pairs that the monitor wants a connect to use.
SQLRETURN CLI_cscPreConnect(cliDbc& dbc, std::string_view dataSource, Secret& keywords);

// Reports how a connect ended, and the pushed-down keywords that the driver doesn't know.
void CLI_cscConnectCompleted(cliDbc& dbc, SQLRETURN rc, std::string_view dataSource,
                             std::string_view unknownKeywords);

// The database, host and port that a connection reached, in UTF-8, as the monitor names them.
struct ConnectTarget {
  String database;  // at most 255 bytes, without trailing blanks
  String host;      // at most 255 bytes
  String port;      // at most 14 bytes
};
// -1, with `target` left alone, while the connection has no link to a server yet. With
// `resolveLocalHost`, a loopback host is given as the machine's own name.
int32_t CLI_cscGetConnectTarget(const cliDbc& dbc, ConnectTarget& target, bool resolveLocalHost);

// In the monitor's pushdown mode, right after the connect: sets the special registers that the
// monitor keeps for the database, and reports what could not be applied, the unknown pushed-down
// keywords (separated by ";") among them.
void CLI_cscPushDownSettings(cliDbc& dbc, std::string_view unknownKeywords);
// In the pushdown mode, at a transaction start: applies the client information that the monitor
// gives the connection.
void CLI_cscPushDownClientInfo(cliDbc& dbc);

// Gives the monitor back the connection's id, and forgets what monitoring kept for it.
void CLI_cscDisconnect(cliDbc& dbc);

}  // namespace zn8
