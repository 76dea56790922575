// Requests to the server, and what their replies do to a connection and its statements.
#pragma once

#include "api/handles.h"
#include "platform/drda/drda.h"

namespace zn8 {

// The module that the SQLCAs raised while preparing and executing name.
inline constexpr std::string_view prepareModule = "SQLCLIPR";

// The frame of every request. Making it readies the interface, which the connection must have; its
// end leaves the connection ready for the next request.
class Request {
 public:
  Request(cliDbc& dbc, cliDiagArea& diag, cliStmt* stmt = nullptr);
  Request(const Request&) = delete;
  ~Request();

  zn8UCinterface& uci() const { return *dbc_.pConHandle; }

  // Announces a reply, before the call of the protocol layer that causes it.
  void expect(cliReplyKind kind);
  // Lets a commit ride with the next call of the protocol layer.
  void endUnitOfWork();
  // Makes that call send the queue, unless one of these reasons holds it back.
  void endChainUnless(Flags<ChainReason> reasons);

  // Sends what is still queued, unless a chain is open, and gives the result. `rc` is what the
  // protocol layer returned; a failure that no reply has explained is posted in the name of
  // `module`, as an operation of `kind`.
  SQLRETURN finish(Zrc rc, std::string_view module, StmtType kind);

 private:
  void withdrawEntries() noexcept;
  void complete() noexcept;

  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliStmt* stmt_;
  cliDiagArea* outerDiag_;
  cliStmt* outerStmt_;
  size_t firstEntry_;  // of its own in the reply queue
  bool completed_ = false;
};

// Work that the client does alone, from what a statement holds (a value converted from a row in
// hand): nothing is queued or sent, so it needs no request. What the work notes as if of a reply,
// in the reply status and the connection's SQLCA, is let go at its end, as a request lets it go.
class ClientWork {
 public:
  explicit ClientWork(cliDbc& dbc);
  ClientWork(const ClientWork&) = delete;
  ~ClientWork();

  zn8UCinterface& uci() const { return *dbc_.pConHandle; }

 private:
  cliDbc& dbc_;
};

// Makes the connection the owner of its interface and gives it the driver's callbacks.
void CLI_sqlInstallInterface(cliDbc& dbc);

// Holds requests back from now on, until one is made with no reason left to wait.
void CLI_sqlOpenChain(cliDbc& dbc, ChainReason reason);
// Ends a chain by sending what is queued. The outcome is in `flReplyStatus`.
void CLI_sqlFlushRequests(cliDbc& dbc);
void CLI_sqlFreePendingStmts(cliDbc& dbc) noexcept;

// What the replies so far amount to.
SQLRETURN replyResult(const cliDbc& dbc);

SQLRETURN CLI_sqlCommit(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_sqlRollback(cliDbc& dbc, cliDiagArea& diag);

// ---- The requests of statements ----
//
// Each takes the statement and the diagnostics area that receives the records of the call (the
// statement's own from the exports; internal callers pass theirs), and gives an ODBC return code
// derived from the reply status bits after the flush.

// Prepares the scanned text of `stmt` in its package section; may describe it too.
SQLRETURN CLI_sqlPrepare(cliStmt& stmt, cliDiagArea& diag);

// Builds `stmt.pInputDD` from the parameter descriptors, unless it is still valid.
SQLRETURN CLI_sqlBuildInputDD(cliStmt& stmt, cliDiagArea& diag);

// Executes a prepared statement that returns no cursor, with its parameters.
SQLRETURN CLI_sqlExecute(cliStmt& stmt, cliDiagArea& diag);

// Runs a CALL of the driver's package by the procedure's name, with its output values and
// result sets; what follows the procedure is left to its caller.
SQLRETURN CLI_sqlExecuteCall(cliStmt& stmt, cliDiagArea& diag);

// Executes a statement without parameters that has no section of its own.
SQLRETURN CLI_sqlExecuteImmediate(cliStmt& stmt, cliDiagArea& diag);

// Sends the SET statement in `stmt.pszSqlStmt`. `startChain` holds it for the next request;
// `expectReply` queues a completion for it.
SQLRETURN CLI_sqlExecuteSet(cliStmt& stmt, bool startChain, cliDiagArea& diag, bool expectReply);

// Opens the cursor of a prepared query, with its parameters.
SQLRETURN CLI_sqlOpenQuery(cliStmt& stmt, cliDiagArea& diag);

// Inside the application's chain: queues an execution as a chained execute, which is sent with the
// others once the chain holds as many as about 32 KiB of parameter data make, or as many as
// ArrayInputChain asks for.
SQLRETURN CLI_sqlExecuteChained(cliStmt& stmt, cliDiagArea& diag);
// Sends what the chain has collected, with a commit under autocommit, and gives what the replies
// came to. Each execution's records carry its place in the chain as their row number.
SQLRETURN CLI_sqlEndChain(cliDbc& dbc, cliDiagArea& diag);
// The same, with a commit when `commit` asks for one.
SQLRETURN CLI_sqlSendChain(cliDbc& dbc, bool commit, cliDiagArea& diag);

// The bytes that one parameter set adds to a request at most: a null indicator and each value at
// its longest, a LOB by the header that stands for it.
uint64_t CLI_sqlRowRequestSize(const dataDescriptor& dd);

// BEGIN COMPOUND and END COMPOUND: the members between them travel as one block.
SQLRETURN CLI_sqlBeginCompound(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_sqlEndCompound(cliStmt& stmt, cliDiagArea& diag);
// Counts a member of the open compound block; false when the block has all that STOP AFTER lets
// it hold.
bool CLI_sqlCountCompoundMember(cliDbc& dbc);

// Asks the server for `stmt.pDescribeDD`, at the connection's describe level.
SQLRETURN CLI_sqlDescribe(cliStmt& stmt, cliDiagArea& diag);

// Moves the statement's cursor to the rowset that `fetch` names, `rows` rows long, and binds it.
// `rowsFetched` and `rowStatus` (one entry a row) may be null.
SQLRETURN CLI_sqlFetch(cliStmt& stmt, FetchRequest fetch, int64_t rows, int64_t* rowsFetched,
                       uint16_t* rowStatus, sqlca& ca, cliDiagArea& diag);

// The number of rows of a scrollable cursor's result set, asked of the server.
SQLRETURN CLI_sqlQueryRowCount(cliStmt& stmt, cliDiagArea& diag, int64_t& count);

// The cursor manager's state dump for the statement's cursor, or for the connection when the
// statement has none (csm.h); some dump types read rows from the server.
SQLRETURN CLI_sqlDumpCursorManager(cliStmt& stmt, cliDiagArea& diag, int32_t dumpType, char* text,
                                   uint64_t& space);

// Closes and releases the statement's cursor, and commits if autocommit asks for it.
SQLRETURN CLI_sqlCloseQuery(cliStmt& stmt, cliDiagArea& diag);

// Frees the LOB locators that the statement's last fetch left.
SQLRETURN CLI_sqlFreeLocators(cliStmt& stmt, cliDiagArea& diag);

// Turns one reply into diagnostics, status bits and statement state.
Zrc CLI_sqlCompleteCallback(zn8UCinterface& uci, Zrc rc);
// The same for an execute with an array of parameter sets.
Zrc CLI_sqlCompleteArrayInputCallback(zn8UCinterface& uci, std::span<const sqlca> rows,
                                      bool wholeArray, Zrc rc);

// Makes cursors and prepared statements follow the server at the end of a unit of work.
struct TransactionEnd {
  bool rollback = false;
  bool processCursors = true;
  bool forceReset = false;  // no statement stays prepared
  bool afterReroute = false;
};
SQLRETURN CLI_utlEndTransaction(cliDbc& dbc, TransactionEnd end, cliDiagArea& diag);

// The server is gone: leaves the connection unconnected, and says so unless `diag` does already.
// The interface stays, without a session, until the disconnect. Always SQL_ERROR.
SQLRETURN CLI_sqlTerminateReply(cliDbc& dbc, cliDiagArea& diag);

// Logs the state of the connection when the SQLCODE is one that Zn8DumpSQLCodes lists.
void CLI_sqlConnInfoReport(cliDbc& dbc, const sqlca& ca);

// Sends the server a request that does nothing, and gives the time its reply took.
SQLRETURN CLI_sqlPingServer(cliDbc& dbc, int32_t& elapsed, cliDiagArea& diag);

// ---- The statements of the session ----
//
// What the driver sends on its own account: the special registers that keywords and attributes
// set, the internal savepoint, and the sections of its static package.

// Whether the server has a unit of work open for the connection.
inline bool isInUnitOfWork(const cliDbc& dbc) {
  return dbc.pConHandle && dbc.pConHandle->unitOfWork != UnitOfWork::None;
}

// A value as an SQL string literal: enclosed in single quotes, inner ones doubled.
String sqlLiteral(std::string_view value);

// A name as a delimited identifier: enclosed in double quotes, inner ones doubled.
String sqlDelimited(std::string_view value);

// A plain or delimited identifier stays as it is; anything else becomes a delimited identifier.
String sqlIdentifier(std::string_view value);

// A register value made of identifiers, numbers, literals, commas and periods stays as it is (so
// lists, WAIT or CURRENT PATH still work); anything else is enclosed as one delimited identifier.
String sqlRegisterValue(std::string_view value);

// One input parameter of a static section, sent as character data.
struct SectionParameter {
  SQLSMALLINT sqlType;
  SQLULEN size;
  SQLSMALLINT scale;
  std::string_view value;
};

enum class SendAs : uint8_t { Immediate, Set, SetInChain };

// Allocates an internal statement, notes whether a unit of work was open, and at its end leaves it
// as it was and releases the statement: later, while requests are held back for the one that
// follows, else at once.
class SessionStatement {
 public:
  explicit SessionStatement(cliDbc& dbc);
  SessionStatement(const SessionStatement&) = delete;
  ~SessionStatement();

  cliStmt& stmt() { return stmt_; }

  SQLRETURN runText(String text, SendAs how, cliDiagArea& diag);
  // Runs a section of the driver's static package, with its input parameter, if any.
  SQLRETURN runSection(uint16_t section, const SectionParameter* parameter, cliDiagArea& diag,
                       StmtType kind = StmtType::Undefined);
  // Runs a section of a package that the server has bound; `text` only shows in the trace.
  SQLRETURN runBoundSection(const cliSectionId& section, String text, cliDiagArea& diag);
  // Runs a section of the static package that selects one text, of at most `longest` bytes, into
  // `value`. Only a successful run changes it.
  SQLRETURN selectText(uint16_t section, size_t longest, String& value, cliDiagArea& diag);

 private:
  SQLRETURN execute(const SectionParameter* parameter, cliDiagArea& diag, StmtType kind);

  cliDbc& dbc_;
  bool outsideUnitOfWork_;
  cliStmt& stmt_;
};

// Sends the special registers that keywords and attributes have set, in their order. A setting
// that may fail without harm, or that only warns, leaves SQL_SUCCESS_WITH_INFO and the rest is
// sent.
SQLRETURN CLI_csiSendSessionSettings(cliDbc& dbc, cliDiagArea& diag);
// After a reroute: sends again the package path and rounding mode that the application had set.
SQLRETURN CLI_csiReapplyRegisters(cliDbc& dbc, cliDiagArea& diag);
// The special registers and global variables of the driver configuration file; once.
SQLRETURN CLI_csiApplyCfgRegisters(cliDbc& dbc, cliDiagArea& diag);
// SQL_ATTR_QUERY_VARGOLD sets a trap of a local application library that this driver has no
// counterpart of, and no request carries it to a server: on a live connection the setting is
// refused, and a connect made with it set says that it can't be honoured.
SQLRETURN CLI_csiSetQueryTrap(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiReportQueryTrap(cliDbc& dbc, cliDiagArea& diag);

// Each sends one setting of the connection's options, or the value given, at once.
SQLRETURN CLI_csiSetExplain(cliDbc& dbc, int32_t mode, cliDiagArea& diag);
SQLRETURN CLI_csiSetPackagePath(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetTransformGroup(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetImplicitXmlParseOption(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetDecfloatRoundingMode(cliDbc& dbc, int32_t mode, cliDiagArea& diag);
SQLRETURN CLI_csiSetSessionTimeZone(cliDbc& dbc, cliDiagArea& diag);
SQLRETURN CLI_csiSetSysNaming(cliDbc& dbc, bool on, cliDiagArea& diag);
SQLRETURN CLI_csiSetSSA(cliDbc& dbc, bool on, cliDiagArea& diag);

enum class Savepoint : bool { RollBackTo, Set };
// Sets the internal savepoint, or rolls back to it (with a real rollback when there is none).
SQLRETURN CLI_csiRestartSavepoint(cliDbc& dbc, Savepoint mode, cliDiagArea& diag);

// Makes the statement run `section` of the package of the driver's own statements.
void CLI_sqlSetStaticSection(cliStmt& stmt, uint16_t section);

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_COMPLETE(zn8::zn8UCinterface* uci, int32_t rc);
extern "C" int32_t CLIO_CALLBACK_COMPLETEARRAY(zn8::zn8UCinterface* uci, const sqlca* rows,
                                               int64_t rowCount, int64_t wholeArray, int32_t rc);
