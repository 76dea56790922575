// Events for a monitoring library, and the settings that it pushes down.
#pragma once

#include <zn8cli.h>

#include <array>
#include <atomic>
#include <string_view>

#include "blocks/secret.h"
#include "config/options.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;
struct MonitorLibrary;

// Null while no library is loaded: the one test that each event costs then.
inline constinit std::atomic<const MonitorLibrary*> loadedMonitor = nullptr;

// Whether the loaded library watches the connection.
bool CLI_cscLibraryWatches(const cliDbc& dbc);
// Whether a monitor watches the connection. The statement events are raised only if so.
inline bool CLI_cscIsActive(const cliDbc& dbc) {
  return loadedMonitor.load(std::memory_order_acquire) && CLI_cscLibraryWatches(dbc);
}
void CLI_cscStmtInit(cliStmt& stmt);
void CLI_cscStmtStart(cliStmt& stmt, int16_t apiFunction);
void CLI_cscStmtComplete(cliStmt& stmt, bool completed);
// Hands the errors of a statement that failed to a monitor that works with connection properties;
// gives the monitor's answer, 0 when nothing was sent.
int CLI_cscSendAppErrors(cliStmt& stmt);
// After a call of WLM_SET_CLIENT_INFO succeeded: the values that it set become the client
// information that the monitor is told of.
void CLI_cscCopyClientInfo(cliStmt& stmt);
// The application set client information through a connection attribute, which is then the
// value in force.
void CLI_cscNoteClientInfoSet(cliDbc& dbc, ClientInfo item);
// The client information in force for the user (0), workstation, application or accounting
// string (3). The connection has a monitoring record.
std::string_view CLI_cscClientInfo(const cliDbc& dbc, size_t kind);
// Client optimization runs the statement statically in a captured section: the monitor learns
// the section, the package's name and its consistency token with the byte that follows it.
struct CapturedToken {
  std::array<uint8_t, 8> bytes;
  uint8_t flag;
};
void CLI_cscSetStaticStmtInfo(cliStmt& stmt, uint32_t section, std::string_view package,
                              const CapturedToken* token);
// Rows that a fetch handed to the application.
void CLI_cscAddFetchedRows(cliStmt& stmt, int64_t rows);

// Gives the monitor what the server measured for a reply.
void CLI_cscNoteReply(cliStmt& stmt);
// A cursor was closed, by the call that `apiFunction` numbers: the statement is complete, and a
// new execution that closed the cursor of the last one starts as a statement of its own.
void CLI_cscStmtCloseCursor(cliStmt& stmt, int32_t apiFunction);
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
  static constexpr size_t longestName = 255;  // bytes of a database or host name
  static constexpr size_t longestPort = 14;

  String database;  // without trailing blanks
  String host;
  String port;
};
// -1, with `target` left alone, while the connection has no link to a server yet. With
// `resolveLocalHost`, a loopback host is given as the machine's own name.
int32_t CLI_cscGetConnectTarget(const cliDbc& dbc, ConnectTarget& target, bool resolveLocalHost);

// The connection's keywords in braces, sorted by name without regard to case, passwords masked,
// in UTF-8.
String CLI_cscGetConnStrText(const cliDbc& dbc);
// The monitor properties that the database keeps for the monitor; empty when it has none or the
// call fails, which is logged.
String CLI_cscGetMonitorPropsFromServer(cliDbc& dbc);
// Right after the connect, with the monitor in its pushdown mode or not: tells the monitor how
// the connection looks and takes its monitoring state (and, without the pushdown mode, its id).
// False, with monitoring off for the connection, when the monitor failed.
bool CLI_cscUpdateConnProperties(cliDbc& dbc, const ConnectTarget& target, int32_t port);
bool CLI_cscGetConnectionToken(cliDbc& dbc, const ConnectTarget& target, int32_t port,
                               std::string_view dataSource);

// In the monitor's pushdown mode, right after the connect: hands the transport pool the settings
// that the monitor keeps for the database (0 when it keeps none, else the pool's answer, which the
// connect doesn't look at), and sets its special registers, reporting the SET statements that
// failed.
int CLI_cscPushDownTransportPool(cliDbc& dbc, const ConnectTarget& target);
void CLI_cscPushDownSpecialRegisters(cliDbc& dbc);
// Reports the keywords that the monitor pushed down at the pre-connect and the driver does not
// know, each ended by ";".
void CLI_cscReportRejectedKeywords(cliDbc& dbc, std::string_view keywords);
// In the pushdown mode, at a transaction start: applies the client information that the monitor
// gives the connection, and tells whether it applied any.
bool CLI_cscPushDownClientInfo(cliDbc& dbc);

// Gives the monitor back the connection's id, and forgets what monitoring kept for it.
void CLI_cscDisconnect(cliDbc& dbc);

}  // namespace zn8
