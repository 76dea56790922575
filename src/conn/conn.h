// Connecting, ending units of work, and disconnecting.
#pragma once

#include <zn8cli.h>

#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/config.h"
#include "blocks/connection_set.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliEnv;
struct cliStmt;
class OutText;

// SQLReloadConfig: the reroute sections of the configuration file, applied to the open
// connections. The text is the message of a refusal, or what the reload reports.
struct ReloadOutcome {
  SQLRETURN rc;
  String message;
};
ReloadOutcome CLI_execReloadConfig(uint32_t property);
// Held by a reload, and tried by a change of the primary member, so that one runs at a time.
std::mutex& CLI_conReloadLatch();

// What keyword processing settled on; a value that was not given is empty.
struct Credentials {
  std::string_view dataSource;
  std::string_view userId;
  std::string_view password;
  std::string_view newPassword;
};

// Connects and prepares the session; posts on the connection's area. After a failure the caller
// runs CLI_conDisconnectInt if `dbc.pConHandle` is set.
SQLRETURN CLI_conDoConnect(cliDbc& dbc, const Credentials& credentials);
// Whether connections to one data source can share one connection to the server (MultiConnect).
bool CLI_conSharesConnections() noexcept;

// ---- Shared connections (MultiConnect) ----
//
// A logical connection that rides on a set has no session of its own: for each call it borrows
// the session of the set's connection that the call runs on, which then talks to the server in
// its name. Calls are serialised by the process-wide latch, which MultiConnect requires.

// Gives `home` the session of the set's connection `physical` (null: its own) until the next
// switch, giving back the one that it had.
void CLI_conLendSession(cliDbc& home, cliDbc* physical);

// A switch for the length of a scope; what was lent before comes back at its end.
class SessionLoan {
 public:
  SessionLoan(cliDbc& home, cliDbc* physical);
  SessionLoan(const SessionLoan&) = delete;
  ~SessionLoan();

 private:
  cliDbc& home_;
  cliDbc* before_;
};

// Opens the update connection of `home`'s set, with its login, and replays its SETs there.
SQLRETURN CLI_conOpenUpdateConnection(cliDbc& home, cliConnSet::Connection& into,
                                      cliDiagArea& diag);
// Runs SETs of special registers that `home` recorded, on the session that it has now.
SQLRETURN CLI_conReplaySets(cliDbc& home, std::span<const String> texts, cliDiagArea& diag);
// Another logical connection holds the update connection: `home` leaves the set for good and
// connects on its own with the settings of a connect and its recorded SETs.
SQLRETURN CLI_conLeaveConnectionSet(cliDbc& home, cliDiagArea& diag);
// Ends every open cursor of a logical connection that rides, on the connection that it is open on.
// A reset of the connection (SQL_ATTR_RESET_CONNECTION) does only this, as the sessions are shared.
SQLRETURN CLI_conCloseSharedCursors(cliDbc& home, cliDiagArea& diag);
// The disconnect of a logical connection that rides: its cursors are closed, its changes on the
// update connection committed, and the update connection freed for the others.
SQLRETURN CLI_conQuitConnectionSet(cliDbc& home);
// Under MultiConnect: moves the statement to the connection of its home's shared set that it is
// to run on, and gives the home that connection's session for the rest of the call.
SQLRETURN CLI_execGetNewConnection(cliStmt& stmt, cliDiagArea& diag);
// SQLEndTran of a logical connection of a set: the unit of work of the update connection when it
// holds it, and that of the query connection only when a query changed something there, so that
// the cursors that other connections of the set have open on it stay open.
SQLRETURN CLI_conEndSharedWork(cliDbc& home, SQLSMALLINT fType, cliDiagArea& diag);

// What follows a physical connect: the session settings, formats, enlistment and the internal
// savepoint; posts on the connection's area.
SQLRETURN CLI_conStartSession(cliDbc& dbc);
// After a reroute: the new session gets what a connect sends; its diagnostics are the connection's.
void CLI_conRestartSession(cliDbc& dbc);

// SQL_ATTR_RESET_CONNECTION: replaces the server's session by a fresh one, which the connect's
// settings start. A failure leaves the connection lost, so that a pool lets it go.
SQLRETURN CLI_conResetSession(cliDbc& dbc, cliDiagArea& diag);

// Ends the connection, resets its block and frees its statements and descriptors.
SQLRETURN CLI_conDisconnectInt(cliDbc& dbc);

// Gives a new block the settings that follow from its environment.
void CLI_allocInitConnect(cliDbc& dbc);
// The same for a disconnected block, whose settings start again from a new block's; the order of
// bidirectional text stays as the allocation chose it.
void CLI_allocRenewConnect(cliDbc& dbc);
// Drops every statement and explicit descriptor of a connection, without talking to the server.
void CLI_allocFreeChildren(cliDbc& dbc);

// Make and end the physical connection alone.
SQLRETURN CLI_sqlConnect(cliDbc& dbc, sqlca& ca, cliDiagArea& diag);
SQLRETURN CLI_sqlDisconnect(cliDbc& dbc, sqlca& ca, cliDiagArea& diag);

// Gives the converters of both directions the connection's code pages and decimal separator.
void CLI_conConfigureConversions(cliDbc& dbc);
// Gives them the connection's decimal separator, a text's decimal comma marked in each.
void CLI_conUseDecimalSeparator(cliDbc& dbc);

// Returns the block to the state of a new one.
SQLRETURN CLI_conResetConnBlock(cliDbc& dbc, cliDiagArea& diag);

// Writes the connection's capture file, and posts the SQLCA if that fails.
SQLRETURN CLI_sqlPostConnSqlca(cliDbc& dbc, sqlca& ca, cliDiagArea& diag);

// Writes the report of the connection's code-page conversions that DumpConvTable asks for.
SQLRETURN writeConversionReport(cliDbc& dbc, std::string_view path);

// Tells the server's family and level from the connect's SQLCA, and sets all that follows.
void CLI_csiInitServerInfo(cliDbc& dbc);

// Whether the connect ended at an alternate server, its own being out of reach; asking clears
// the notice.
bool takeRerouteNotice(cliDbc& dbc);
// Whether the connection detects read-only transactions (SQL_ATTR_DETECT_READ_ONLY_TXN).
bool detectsReadOnlyTransactions(const cliDbc& dbc);

// ---- Trusted connections ----

// Switches the user of a trusted connection, or without `user` goes back to the one that made the
// connection; the switch is made ahead of the next request. The connection's statements and
// explicit descriptors go, and it takes the options of its connect again.
SQLRETURN CLI_conSwitchTrustedUser(cliDbc& dbc, std::optional<std::string_view> user);
// The password of the user that the switch still to be made names: HY010 without one.
SQLRETURN CLI_conSetTrustedPassword(cliDbc& dbc, std::string_view password, cliDiagArea& diag);
SQLRETURN CLI_conResetAfterUserSwitch(cliDbc& dbc);

}  // namespace zn8
