// What the files of this folder share.
#pragma once

#include "api/handles.h"
#include "conn/conn.h"
#include "diag/diag.h"
#include "platform/drda/drda.h"

namespace zn8 {

// Trims a name and takes off its double quotes; nothing when the closing one is missing.
std::optional<std::string_view> unquotedName(std::string_view name);

// Fills in the tables through which the folders below the workers reach them (upcalls.cpp).
void CLI_installUpcalls();

// Gives up the place that the connection has among the open ones of its environment.
void uncount(cliDbc& dbc);

// Applies the Patch1 and Patch2 keywords, which adjust what identification has set.
void applyPatches(cliDbc& dbc);

// The environment of a Velmoran server, as KEY=value; pairs. With `applyToClient` the connection
// takes those that concern the client.
String velmoranEnvironment(cliDbc* dbc, bool applyToClient);
// The keywords of the settings given for a Velmoran server that only the server reads, which has
// no way to receive them, as the keyword table names them.
Vector<std::string_view> velmoranSettingsForServerOnly(const cliDbc& dbc);

// The workers of SQLConnect and SQLBrowseConnect. Their texts are in the application's code page.
SQLRETURN CLI_conConnectInt(cliDbc& dbc, const Credentials& given);
SQLRETURN CLI_conBrowseConnectInt(cliDbc& dbc, std::string_view connStrIn, OutText& connStrOut);

// The workers of SQLEndTran and SQLTransact.
SQLRETURN endTransaction(cliDbc& dbc, SQLSMALLINT fType);
SQLRETURN endTransaction(cliEnv& env, SQLSMALLINT fType);

// Whether a request of one of the connection's statements waits for data-at-execution values.
bool isWaitingForData(const cliDbc& dbc);

// Whether a chain of executions or a bulk load is open.
bool isInBatch(const cliDbc& dbc);

// Makes the connection's protocol handle and connects it `how`; then identifies the server.
using PhysicalConnect = FunctionRef<Zrc(zn8UCinterface&, const ConnectParameters&, sqlca&)>;
SQLRETURN CLI_conConnectHandle(cliDbc& dbc, sqlca& ca, cliDiagArea& diag, PhysicalConnect how);
// Makes the session again on the connection's own handle, with the login that it was made with;
// the session's settings are still to be sent. A failure leaves the connection lost.
SQLRETURN CLI_conReconnectHandle(cliDbc& dbc, sqlca& ca, cliDiagArea& diag);
// The session's registers go back to the keywords', and the internal savepoint is to be set
// again: the server has begun the session anew.
void CLI_conForgetOldSession(cliDbc& dbc);
// What the protocol layer reroutes with: none when the settings switch reroute off.
const RerouteSettings* CLI_conRerouteSettings(const cliDbc& dbc);

// Connects the block's own session and starts it: the connect worker's path for a connection
// that shares nothing, and that of each connection of a shared set.
SQLRETURN CLI_conOpenSession(cliDbc& dbc);

}  // namespace zn8
