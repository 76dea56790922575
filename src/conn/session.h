// The statements that the driver sends on its own account, and the other ways to connect.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <string_view>

#include "platform/flags.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliStmt;

// ---- Session settings ----

SQLRETURN CLI_csiSetLibraryList(cliDbc& dbc, cliDiagArea& diag, std::string_view command,
                                std::string_view libraries);
// The identity value after a chain of buffered inserts: of the driver's static package on the
// open-systems servers, whose conditions about the inserts are posted on `diag` and whose row
// count becomes the statement's; a query elsewhere.
SQLRETURN CLI_csiGetIdentityValStatic(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_csiGetIdentityVal(cliDbc& dbc, cliDiagArea& diag);
// Sends the five date, time and decimal formats of the connection's options.
SQLRETURN CLI_csiSetDateTimeFormat(cliDbc& dbc, cliDiagArea& diag);
// Reads registers back into the connection: those of the mask that the server has.
enum class RegisterQuery : uint32_t { QueryOptimization = 0x1, ImplicitXmlParse = 0x2 };
SQLRETURN CLI_csiQueryRegisters(cliDbc& dbc, Flags<RegisterQuery> registers, cliDiagArea& diag);

// ---- Other ways to connect ----

// Under MultiConnect: lets `dbc` ride on the connection that its data source already has.
SQLRETURN CLI_conGetSecondConnection(cliDbc& dbc, cliDiagArea& diag);
// Gathers the alternate servers and the reroute settings for the connect that follows.
void CLI_conGatherAlternates(cliDbc& dbc);
// To an instance, not a database: a local application library's own operation, which no request
// carries to a server, so the connect is refused and names the keyword.
SQLRETURN CLI_conAttach(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_xaOpen(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_xaClose(cliDbc& dbc, cliDiagArea& diag);
// The physical connect of a connection that has a coordinator's enlistment word: an ordinary
// connect, except for the deferred connect of an enlistment, which makes the session again on the
// connection's own handle.
SQLRETURN CLI_xaConnectDTC(cliDbc& dbc, sqlca& ca, cliDiagArea& diag);
// Enlists the connection in the transaction object, a zn8DtcTransaction, or ends its enlistment
// for null. A connection in local-transaction mode rolls its local work back first; when that
// fails it is not enlisted. A connection whose session was lost is connected again first.
SQLRETURN CLI_xaEnlistInDTC(cliDbc& dbc, void* transaction, cliDiagArea& diag);
// What a distributed transaction cannot live with is switched off until it ends.
void CLI_xaSuspendLocalWork(cliDbc& dbc);

// ---- Administration ----

SQLRETURN CLI_conCreateDbInt(cliDbc& dbc, std::string_view name, std::string_view codeSet,
                             std::string_view mode);
SQLRETURN CLI_conDropDbInt(cliDbc& dbc, std::string_view name);
// The territory that a database of a language is created with, by the language's three-letter
// abbreviation; en_US for one that the driver doesn't know.
std::string_view CLI_conGetTerritory(std::string_view language);
// The three-letter abbreviation of a POSIX locale's language (ll_CC.charset@modifier); empty for
// one that the driver doesn't know.
std::string_view CLI_conLocaleLanguage(std::string_view locale);

}  // namespace zn8
