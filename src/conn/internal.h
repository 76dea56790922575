// What the files of this folder share.
#pragma once

#include "blocks/handles.h"
#include "conn/conn.h"
#include "diag/diag.h"
#include "platform/drda/drda.h"

namespace zn8 {

struct ConnectArguments;
class KeywordProcessing;

// Trims a name and takes off its double quotes; nothing when the closing one is missing.
std::optional<std::string_view> unquotedName(std::string_view name);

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

// Merges the arguments with the ini file and the configuration file, applies every keyword, and
// connects with CLI_conDoConnect. Checks the state (08002) and the completion mode (HY110) itself,
// posts on the connection's area, and after a failure leaves no half-made connection behind.
SQLRETURN CLI_conProcessKeywords(cliDbc& dbc, const ConnectArguments& arguments);

// Whether a connect failed because the server wants a new password.
bool passwordHasExpired(const sqlca& ca);

// The stages of a connect that follow the server's answer (after_connect.cpp): the keyword
// settings that wait for the server, then the options that the connection keeps.
SQLRETURN applyAfterConnect(KeywordProcessing& processing);
void saveConnectedOptions(KeywordProcessing& processing);

// What the connection's connect gives the protocol layer: its server, login and settings. The
// texts are the connection's.
ConnectParameters CLI_conConnectParameters(const cliDbc& dbc);

// Makes the connection's protocol handle and connects it `how`; then identifies the server.
using PhysicalConnect = FunctionRef<Zrc(zn8UCinterface&, const ConnectParameters&, sqlca&)>;
SQLRETURN CLI_conConnectHandle(cliDbc& dbc, sqlca& ca, cliDiagArea& diag, PhysicalConnect how);
// Learns, from the connect reply in the connection's SQLCA and from the session it holds, what its
// own connect would: the page it converts from, who the server is, and what follows from that.
void CLI_conLearnServer(cliDbc& dbc);
// Fits the statement defaults chosen before the connect to what the server turned out to offer;
// 01S02 where one had to change.
SQLRETURN CLI_conFitStatementDefaults(cliDbc& dbc);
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

// The conversion report as an HTML text in a buffer from malloc, which the caller frees; -1, with
// no text, before a connect has built the conversion matrix. `length` is cut to 16 bits, so
// readers go by the terminator.
int CLI_miscConvTableReport(const cliDbc& dbc, char*& text, size_t& length);

}  // namespace zn8
