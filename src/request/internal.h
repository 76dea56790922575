// What the request layer's files share.
#pragma once

#include "diag/diag.h"
#include "platform/sqlcode.h"
#include "request/request.h"

namespace zn8 {

namespace Sqlcode {
inline constexpr int32_t success = 0;
inline constexpr int32_t valueReplaced = 434;
inline constexpr int32_t tooManyResultSets = 464;
inline constexpr int32_t resultSetsReturned = 466;
inline constexpr int32_t cursorNotOpen = -501;
inline constexpr int32_t cursorNotPrepared = -514;
inline constexpr int32_t statementNotPrepared = -518;
inline constexpr int32_t statementNotPreparedElsewhere = -519;
inline constexpr int32_t cursorNotDeclared = -517;
inline constexpr int32_t implicitPrepareFailed = -727;
inline constexpr int32_t commitFailed = -903;
}  // namespace Sqlcode

// One reply, and what was waiting for it.
struct Reply {
  zn8UCinterface& uci;
  cliDbc& dbc;
  cliStmt* stmt;
  cliReplyKind kind;
  sqlca& ca;
  bool toPost = false;   // the SQLCA has something to report
  bool counted = false;  // among the successes of the open chain

  bool is(Flags<cliReplyKind> kinds) const { return kinds.has(kind); }
  bool hasSqlca() const { return uci.replyInfo.has(ReplyInfo::HasSqlca); }
};

inline cliDiagArea& requestDiag(cliDbc& dbc) {
  return dbc.pRequestDiag ? *dbc.pRequestDiag : dbc.diag;
}

// The text that goes to the server for the statement: a replacement's, the application's own
// where the statement runs dynamically in place of a bound one, or else the prepared text.
void setSentText(zn8UCinterface& uci, const cliStmt& stmt, bool runDynamically);

// A CALL, or an anonymous block where the server runs those as calls.
inline bool runsAsCall(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::Call || (stmt.sStmtType == StmtType::AnonymousBlock &&
                                              stmt.pDbcInfo->can(Capability::AnonBlockAsCall));
}

// Whether the server described a parameter of the statement as one that returns a value: then a
// CALL's reply that succeeds without output values is another request's.
bool describesOutputParameters(const cliStmt& stmt);

// Of the open cursor, or else of the one that the statement asks for.
inline bool isScrollable(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  if (stmt.isCursorOpen()) return options.flOpenCursorAttrs.has(CursorAttr::Scrollable);
  return options.ulCursorKindApplied != CursorKind::ForwardOnly &&
         options.ulCursorKindApplied != CursorKind::ForwardOnlyLock;
}

// Posts an SQLCA, or else its warning flags, and notes the outcome in the reply status.
void postSqlca(cliDbc& dbc, sqlca& ca, ServerErrorContext context);
void postReply(Reply& reply);

// Reads the row counts and the other figures of a successful reply's SQLCA.
void takeFigures(Reply& reply);
// Takes a new cursor and new descriptions, and follows the statement's effect on the session.
void updateStatement(Reply& reply);
// The unit of work after a reply of the statement: past its boundary but for a prepare's or a
// describe's, and read-only while only queries ran in it.
void followTransactionState(const Reply& reply);
void reportParameterStatus(const Reply& reply, Zrc rc);

// Follows a SET of one of the registers that the connection keeps track of.
void trackSpecialRegister(const Reply& reply);

// The types that a cursor's first fetch asks for in place of the described `rows`: LOB columns as
// locators, XML columns as streamed data; null when it asks for none. Counts the locator columns.
std::shared_ptr<dataDescriptor> CLI_sqlChooseOutputOverrides(cliStmt& stmt,
                                                             const dataDescriptor& rows);
// Whether a cursor opened with `attributes` may have LOB columns fetched as locators, so that its
// open is to bring no rows that would come in the described types.
bool CLI_sqlMayFetchLocators(const cliStmt& stmt, Flags<CursorAttr> attributes);

// ---- The kept row of a static SELECT INTO ----

// Before the execute: lets go of the rows of the statement's last execution.
void CLI_sqlReleaseKeptRow(cliStmt& stmt);
// The bind-out of every execute reply: it keeps what a statement that keeps its reply row consumes.
Zrc CLI_sqlKeepExecuteOutput(zn8UCinterface& uci);
// And of every LOB value that follows it: those of a kept row are kept with the row.
Zrc CLI_sqlKeepExecuteOutputLob(zn8UCinterface& uci, LobBytes&& value);
// After the execute: opens the kept row, or, where a bound section found none, a result set without
// rows, and gives what the execute then comes to.
SQLRETURN CLI_sqlOpenKeptRow(cliStmt& stmt, SQLRETURN rc);

// ---- The statements of the session ----

// The package of the naming switch, which the server binds: its sections 1 and 2.
inline constexpr std::string_view namingPackageCollection = "ZN8LIC";
inline constexpr std::string_view namingPackageName = "SYSNAME";
inline constexpr std::string_view namingPackageToken = "ZN8NAME1";

// The consistency token with which the package of the driver's own statements is bound.
inline constexpr std::string_view staticPackageToken = "ZN8STAT1";

// The special registers and global variables of the driver configuration file.
SQLRETURN CLI_csiApplySpecialRegisters(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiApplyGlobalVariables(cliDbc& dbc, cliDiagArea& diag);

// Each sends one setting of the connection's options, or the value given, at once.
SQLRETURN CLI_csiSetLockTimeout(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetFunctionPath(cliDbc& dbc, std::string_view path, cliDiagArea& diag);
// Sends the level in effect, `options.iServerQueryOptLevel`.
SQLRETURN CLI_csiSetQueryOptimization(cliDbc& dbc, cliDiagArea& diag);

// Lets go of the internal savepoint.
SQLRETURN CLI_csiReleaseSavepoint(cliDbc& dbc, cliDiagArea& diag);

}  // namespace zn8
