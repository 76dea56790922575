// Requests to the server, and what their replies do to a connection and its statements.
#pragma once

#include "blocks/handles.h"
#include "platform/drda/drda.h"

namespace zn8 {

struct ScannedLiteral;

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
  void forgetFetchEntries() noexcept;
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
// The application's commit or rollback. With nothing sent since the unit of work ended and nothing
// waiting to go, the server has nothing to end: nothing is sent, and the client ends its own part.
SQLRETURN CLI_sqlEndWork(cliDbc& dbc, bool rollback, cliDiagArea& diag);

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
// result sets; what follows the procedure is left to its caller, and so is the second scan of a
// CALL whose literal arguments the first scan has yet to record (CLI_stpCallByName).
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

// Whether the scan counts a statement's markers; where it doesn't (the default under MultiConnect),
// the bound parameters or the server's description give their number.
inline bool CLI_sqlCountsMarkers(const cliDbc& dbc) {
  return !dbc.patchFlags.has(Patch2::TrustBoundCount);
}

// The first fetch since the open decides which LOB and XML columns come in other types; once for
// a cursor.
void CLI_sqlChooseOverrides(cliStmt& stmt, CCB& ccb);
// Moves the statement's cursor to the rowset that `fetch` names, `rows` rows long, and binds it.
// `rowsFetched` and `rowStatus` (one entry a row) may be null.
SQLRETURN CLI_sqlFetch(cliStmt& stmt, FetchRequest fetch, int64_t rows, int64_t* rowsFetched,
                       uint16_t* rowStatus, sqlca& ca, cliDiagArea& diag);

// Makes row `row` of the rowset (from 0) the cursor's current row; the server of a sensitive
// scrollable cursor is moved onto it. HY109 for a row outside the rowset.
SQLRETURN CLI_sqlPositionInRowset(cliStmt& stmt, int64_t row, cliDiagArea& diag);
// Before a positioned change that names the statement's cursor: the server's cursor is put on the
// row on which the application stands, where it can be; 24000 where it stands on another.
SQLRETURN CLI_sqlPlaceForChange(cliStmt& stmt, cliDiagArea& diag);

// The number of rows of a scrollable cursor's result set, asked of the server.
SQLRETURN CLI_sqlQueryRowCount(cliStmt& stmt, cliDiagArea& diag, int64_t& count);

// The cursor manager's state dump for the statement's cursor, or for the connection when the
// statement has none (csm.h); some dump types read rows from the server.
SQLRETURN CLI_sqlDumpCursorManager(cliStmt& stmt, cliDiagArea& diag, int32_t dumpType, char* text,
                                   uint64_t& space);

// Closes and releases the statement's cursor, and commits if autocommit asks for it.
SQLRETURN CLI_sqlCloseQuery(cliStmt& stmt, cliDiagArea& diag);

// Lets go of what the reads and changes of a cursor noted when the server or the end of the unit
// of work closed it, which the statement's next close or open meets: none of it is the next
// cursor's.
void CLI_sqlForgetEndedCursor(cliStmt& stmt) noexcept;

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
// Why no static package can hold the statement (a scrollable cursor, a SELECT INTO, XQuery), or
// nothing where one can.
std::string_view CLI_sqlStaticPackageRefusal(const cliStmt& stmt);

// Gives the connection what a SET statement of a special register assigned; called once the
// statement has run successfully.
void CLI_sqlApplyScannedRegisters(cliStmt& stmt);

// ---- CALL ----

// How the procedure name of a CALL is read from its text.
struct ProcNameRules {
  bool fold = true;         // unquoted parts are upper-cased, in `codePage`
  bool hasMarkers = false;  // the statement has parameter markers
  bool onlyReturnMarker = false;
  CodePage codePage = cpUtf8;
};

// The name between CALL and its argument list, without its quotes; nullopt when the text names
// no procedure or its quotes don't pair.
std::optional<String> CLI_stpParseProcName(std::string_view text, const ProcNameRules& rules);

// Takes the statement's procedure name from its text; 37000 when there is none. `copy` asks for the
// name as the server resolves it, unquoted parts upper-cased.
SQLRETURN CLI_stpExtractProcName(cliStmt& stmt, bool copy, cliDiagArea& diag);

// The parameters of the statement's CALL, less a return-value marker unless that counts as one.
int32_t CLI_stpProcParamCount(const cliStmt& stmt);

// ---- Literals that travel as parameter values ----

// Whether the argument list of the CALL in `call` holds anything but markers and comments; an
// escape clause's list is its own business.
bool CLI_sqlHasLiteralArguments(std::string_view call);

// A CALL by name sends its arguments as parameter values only, so a literal of the list travels
// as the value of a parameter of its own; so does every literal that the scan turned into a
// marker of another statement. While the request runs, the statement's parameter descriptors are
// a working pair that holds every marker of the text as sent, in text order: the application's
// bindings in the places of its markers, and the literals that the scan recorded in theirs. The
// application's pair, its marker count and its description come back when the scope ends, so
// that the application numbers, binds and describes only its own markers.
class ParamMapping {
 public:
  explicit ParamMapping(cliStmt& stmt) : stmt_(stmt) {}
  ~ParamMapping() { restore(); }
  ParamMapping(const ParamMapping&) = delete;
  ParamMapping& operator=(const ParamMapping&) = delete;

  // Puts the working pair in place when the CALL has literal arguments; HYC00 when it has some
  // that the scan could not record, or that cannot travel in this request. Nothing is sent.
  SQLRETURN take(cliDiagArea& diag);

  // CLI_execMapParamDescriptors: puts the working pair in place when the scan substituted
  // literals of a statement other than a CALL. Every parameter set of an array gets the
  // literals; HYC00 for what the pair can't carry (file references, a chain that would send the
  // values after the scope ends, a literal longer than the row of a row-wise array).
  SQLRETURN takeLiterals(cliDiagArea& diag);

  bool active() const { return active_; }

 private:
  // How the literals' values are laid out for the parameter sets.
  struct Layout {
    size_t sets = 1;
    bool rowWise = false;
    size_t stride = 0;  // the application's row size, row-wise
    SQLLEN base = 0;    // the application's bind offset, row-wise
    size_t literalsPlaced = 0;
  };

  SQLRETURN build(int32_t arguments, size_t sets, cliDiagArea& diag);
  void startPair(size_t count, size_t sets);
  Layout layoutOf(size_t sets);
  void placeLiteral(size_t argument, const ScannedLiteral& literal, Layout& layout);
  void install(int32_t arguments);
  void restore() noexcept;

  cliStmt& stmt_;
  bool active_ = false;
  // The working pair, made only for a request that maps its parameters.
  struct Pair {
    cliDescriptor apd;
    cliDescriptor ipd;
  };
  std::optional<Pair> pair_;
  Vector<SQLLEN> lengths_;  // of the literals, one for each parameter set
  Vector<uint8_t> rows_;    // the literals' rows where the sets are bound row-wise
  cliDescriptor* savedAPD_ = nullptr;
  cliDescriptor* savedIPD_ = nullptr;
  int32_t savedMarkers_ = 0;
  SharedDD savedDescription_;
};

// The description of the statement's markers alone, taken from `arguments`, the description of
// every argument of its CALL; null when the statement has no literal arguments.
SharedDD CLI_stpCompactCallParamDD(const cliStmt& stmt, const dataDescriptor& arguments);

// Whether the scan turned literals of the statement, other than a CALL's arguments, into
// markers whose values it keeps.
bool CLI_sqlHasSubstitutedLiterals(const cliStmt& stmt);

// A description of every marker of a statement with substituted literals is kept beside the
// statement's, which then describes the application's markers alone, by their own numbering.
void CLI_sqlKeepMarkerDescription(cliStmt& stmt);

// ---- Cursors ----

// A kind of cursor, in ODBC's terms and as the bits that a request asks for.
struct cliCursorKindEntry {
  int16_t type;
  int16_t concurrency;
  int16_t sensitivity;
  int16_t scrollable;
  Flags<CursorAttr> word;
};

// What a cursor with these bits is, in ODBC's terms. A cursor that sees only the changes made
// through it has no sensitivity that ODBC names.
constexpr cliCursorKindEntry describeCursor(Flags<CursorAttr> word) {
  const bool scrolls = word.has(CursorAttr::Scrollable);
  cliCursorKindEntry kind{SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_UNSPECIFIED, scrolls,
                          word};
  if (scrolls && word.has(CursorAttr::Dynamic)) {
    kind.type = SQL_CURSOR_DYNAMIC;
  } else if (scrolls && word.has(CursorAttr::Static)) {
    kind.type = word.any(CursorAttr::Sensitive) ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC;
  }
  if (word.has(CursorAttr::ConcurrencyLock)) kind.concurrency = SQL_CONCUR_LOCK;
  if (word.has(CursorAttr::ConcurrencyValues)) kind.concurrency = SQL_CONCUR_VALUES;
  if (kind.type == SQL_CURSOR_STATIC) kind.sensitivity = SQL_INSENSITIVE;
  if (word.has(CursorAttr::SensitiveToAllChanges)) kind.sensitivity = SQL_SENSITIVE;
  return kind;
}

// The kind of cursor that the statement's options ask for.
const cliCursorKindEntry& cursorKindOf(const cliStmtOptions& options);
// What the statement asks of its cursor: the open cursor's attributes while it is open.
Flags<CursorAttr> requestedCursorAttributes(const cliStmt& stmt);
// A kind of cursor as this connection's server gives it.
const cliCursorKindEntry& cursorKindEntry(const cliDbc& dbc, CursorKind kind);
// Whether a cursor that opened with `opened` is of another type, concurrency or scrollability than
// the application's attributes ask for, without the lock that a query FOR UPDATE takes for itself:
// an option value changed.
bool opensAnotherCursor(const cliStmt& stmt, Flags<CursorAttr> opened);

// The attributes of a cursor that a reply opened, from those that the statement asked for and
// those that the reply carries. `keysetsMayLock`: the connection keeps locking keyset cursors.
Flags<CursorAttr> CLI_scrolSetCursorAttrs(Flags<CursorAttr> requested, Flags<CursorAttr> reply,
                                          bool keysetsMayLock);

// ---- Package sections and cursor names ----

// Gives the statement a section of one of the driver's dynamic packages, kept across prepares, and
// a generated cursor name unless it has one. A positioned UPDATE or DELETE takes its section in the
// package of the cursor that `pCursorSectionId` names. HY014 when every section is in use.
SQLRETURN CLI_csrAllocSection(cliStmt& stmt, cliDiagArea& diag);
SQLRETURN CLI_csrAllocCursorSection(cliStmt& stmt, cliDiagArea& diag);

// Gives the statement's package section back to its connection, and drops a generated cursor name.
// Giving back twice gives nothing.
void CLI_csrFreeSection(cliStmt& stmt) noexcept;

// The shared section of execute immediate and SET statements; it takes no slot.
SQLRETURN CLI_csrMakePackageName(cliStmt& stmt, cliDiagArea& diag);

}  // namespace zn8

extern "C" int32_t CLIO_CALLBACK_COMPLETE(zn8::zn8UCinterface* uci, int32_t rc);
extern "C" int32_t CLIO_CALLBACK_COMPLETEARRAY(zn8::zn8UCinterface* uci, const sqlca* rows,
                                               int64_t rowCount, int64_t wholeArray, int32_t rc);
