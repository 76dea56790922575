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

// Sends the special registers that keywords and attributes have set, in their order. A setting
// that may fail without harm, or that only warns, leaves SQL_SUCCESS_WITH_INFO and the rest is
// sent.
SQLRETURN CLI_csiSendSessionSettings(cliDbc& dbc, cliDiagArea& diag);
// After a reroute: sends again the package path and rounding mode that the application had set.
SQLRETURN CLI_csiReapplyRegisters(cliDbc& dbc, cliDiagArea& diag);
// The special registers and global variables of the driver configuration file; once.
SQLRETURN CLI_csiApplyCfgRegisters(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiApplySpecialRegisters(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiApplyGlobalVariables(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetLibraryList(cliDbc& dbc, cliDiagArea& diag, std::string_view command,
                                std::string_view libraries);
// The identity value after a chain of buffered inserts: of the driver's static package on the
// open-systems servers, whose conditions about the inserts are posted on `diag` and whose row
// count becomes the statement's; a query elsewhere.
SQLRETURN CLI_csiGetIdentityValStatic(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_csiGetIdentityVal(cliDbc& dbc, cliDiagArea& diag);
// Sends the five date, time and decimal formats of the connection's options.
SQLRETURN CLI_csiSetDateTimeFormat(cliDbc& dbc, cliDiagArea& diag);
// SQL_ATTR_QUERY_VARGOLD sets a trap of a local application library that this driver has no
// counterpart of, and no request carries it to a server: on a live connection the setting is
// refused, and a connect made with it set says that it can't be honoured.
SQLRETURN CLI_csiSetQueryTrap(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiReportQueryTrap(cliDbc& dbc, cliDiagArea& diag);

// Each sends one setting of the connection's options, or the value given, at once.
SQLRETURN CLI_csiSetExplain(cliDbc& dbc, int32_t mode, cliDiagArea& diag);
SQLRETURN CLI_csiSetPackagePath(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetLockTimeout(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetTransformGroup(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetFunctionPath(cliDbc& dbc, std::string_view path, cliDiagArea& diag);
SQLRETURN CLI_csiSetImplicitXmlParseOption(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetDecfloatRoundingMode(cliDbc& dbc, int32_t mode, cliDiagArea& diag);
SQLRETURN CLI_csiSetSessionTimeZone(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetSysNaming(cliDbc& dbc, bool on, cliDiagArea& diag);
SQLRETURN CLI_csiSetSSA(cliDbc& dbc, bool on, cliDiagArea& diag);

// Reads registers back into the connection: those of the mask that the server has.
enum class RegisterQuery : uint32_t { QueryOptimization = 0x1, ImplicitXmlParse = 0x2 };
SQLRETURN CLI_csiQueryRegisters(cliDbc& dbc, Flags<RegisterQuery> registers, cliDiagArea& diag);
// Sends the level in effect, `options.iServerQueryOptLevel`.
SQLRETURN CLI_csiSetQueryOptimization(cliDbc& dbc, cliDiagArea& diag);

enum class Savepoint : bool { RollBackTo, Set };
// Sets the internal savepoint, or rolls back to it (with a real rollback when there is none).
SQLRETURN CLI_csiRestartSavepoint(cliDbc& dbc, Savepoint mode, cliDiagArea& diag);
SQLRETURN CLI_csiReleaseSavepoint(cliDbc& dbc, cliDiagArea& diag);

// ---- The driver's static package ----

// The package of the naming switch, which the server binds: its sections 1 and 2.
inline constexpr std::string_view namingPackageCollection = "ZN8LIC";
inline constexpr std::string_view namingPackageName = "SYSNAME";
inline constexpr std::string_view namingPackageToken = "ZN8NAME1";

// The consistency token with which the package of the driver's own statements is bound.
inline constexpr std::string_view staticPackageToken = "ZN8STAT1";
// Makes the statement run `section` of that package.
void CLI_sqlSetStaticSection(cliStmt& stmt, uint16_t section);

// ---- Streamed input ----

// Ends a statement's open streamed sequence of values given at execution, so that a forced
// rollback can follow.
SQLRETURN CLI_csiEndTranStatements(cliStmt& stmt, cliDbc& dbc);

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

}  // namespace zn8
