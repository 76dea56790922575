// Shared connections under MultiConnect: the connect that rides on a data source's set, the loan
// of a set connection's session to the logical connection whose call runs on it, and the ways out
// of a set (falling back to a connection of its own, and the disconnect).
#include "api/handle_table.h"
#include "config/files.h"
#include "config/keyword.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "conn/upcalls.h"
#include "exec/exec.h"
#include "exec/transaction.h"
#include "platform/text.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {

ConnUpcalls connUpcalls;

namespace {

// Read once per process: whether a set opens its update connection with its query connection.
bool opensBothAtConnect() {
  static const bool both = static_cast<uint8_t>(CLI_iniScanCommonLong("GET2CONNECTIONS", 1)) != 0;
  return both;
}

// A set's connection goes with its set: it is disconnected, its unit of work settled as a
// disconnect under MultiConnect settles it, and its block freed.
void freeSetConnection(cliDbc* physical) noexcept {
  try {
    connUpcalls.freeConnection(*physical);
  } catch (...) {
    // The block is gone from the table whatever the server was told.
  }
}

// A new connection block of `home`'s environment with `home`'s settings and login, connected and
// with its session started. Its diagnostics are copied into `diag`.
SQLRETURN openLike(cliDbc& home, std::string_view password, cliConnSet::Connection& into,
                   cliDiagArea& diag) {
  cliDbc* physical = connUpcalls.newConnection(*home.pEnvInfo, diag);
  if (physical == nullptr) return SQL_ERROR;
  cliConnSet::Connection opened(physical, freeSetConnection);
  physical->fSetMember = true;
  static_cast<DbcConfig&>(*physical) = home;
  physical->options = home.options;
  physical->savedOptions = home.savedOptions;
  physical->cpLocalChar = home.cpLocalChar;
  physical->cpLocalGraphic = home.cpLocalGraphic;
  physical->cpUnicode = home.cpUnicode;
  physical->fUnicodeClient = home.fUnicodeClient;
  physical->cDecimalSeparator = home.cDecimalSeparator;
  physical->databaseName = home.databaseName;
  physical->userId = home.userId;
  physical->password = Secret(password);
  SQLRETURN rc = CLI_conOpenSession(*physical);
  physical->password = Secret();
  // Settings that the connect held back for the first statement go now: the replies belong to
  // this block, and the next request on its session may be another connection's.
  if (!failed(rc) && physical->replyQueue.isWaiting()) CLI_sqlFlushRequests(*physical);
  CLI_errMergeDiags(diag, physical->diag);
  if (failed(rc)) return rc;
  into = std::move(opened);
  return rc;
}

// The settings that a session is opened and set up with, beyond the login: the keywords given,
// the pages the connection converts between, and the attributes set before the connect that
// reach the server. A connection whose own differ from a set's would have its text and its
// registers as another's, so it doesn't ride on the set. In a self-wiping text, as keywords may
// hold passwords.
Secret sessionSettingsOf(const cliDbc& dbc) {
  Vector<const cliKeywordEntry*> given;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    const std::string_view id = entry.row->id();
    const bool isLogin = id == "UID" || id == "PWD" || id == "NEWPWD";
    if (entry.fValueSet && !isLogin) given.push_back(&entry);
  }
  std::ranges::sort(given, {}, [](const cliKeywordEntry* entry) { return entry->row->id(); });
  Secret settings;
  for (const cliKeywordEntry* entry : given) {
    appendValue(settings.append(entry->row->id()).append("="), entry->value.view()).append(";");
  }
  const cliConnectOptions& options = dbc.options;
  for (const int64_t number :
       {int64_t{dbc.cpLocalChar}, int64_t{dbc.cpLocalGraphic}, int64_t{dbc.cpUnicode},
        int64_t{dbc.fUnicodeClient}, int64_t{dbc.cDecimalSeparator},
        int64_t{options.iClientCodepage}, int64_t{options.iOverrideCharacterCodepage},
        int64_t{options.iOverrideCodepage}, int64_t{options.sDateFmt}, int64_t{options.sDateSep},
        int64_t{options.sTimeFmt}, int64_t{options.sTimeSep}, int64_t{options.sDecimalSep},
        int64_t{options.fSysNaming}, int64_t{options.iDecfloatRoundingMode},
        int64_t{options.sReadOnlyConnection}, int64_t{options.fUseTrustedContext},
        int64_t{options.iReceiveTimeout}}) {
    settings.append(concat(number, ';'));
  }
  for (const String* text :
       {&options.pszCurrentSchema, &options.szCurrentPackageSet, &options.pszCurrentPackagePath,
        &options.pszLibraryList, &options.pszInfoProgramName}) {
    settings.append(*text).append(";");
  }
  return settings;
}

// The logical connection learns the server from the set's query connection as its own connect
// would have learned it from its own session: from its own settings, not from the opener's.
void ride(cliDbc& home, std::shared_ptr<cliConnSet> set) {
  cliDbc& query = set->query();
  home.sqlcaConn = home.sqlca2 = query.sqlca2;  // the connect's, as the server gave it
  // Kept for the connection of its own that it opens if it has to leave the set.
  home.keptPassword = Secret(home.password.view());
  home.pConnSet = std::move(set);
  home.pConnSetActive = home.pConnSet.get();
  home.connState = ConnState::Connected;
  home.pEnvInfo->fConnectTypeLocked = true;
  if (!home.fConnectWithXa) home.fXaConHandle = false;  // as a connect of its own finds
  {
    const SessionLoan loan(home, &query);
    CLI_conLearnServer(home);
  }
  home.schemaAtConnect = home.currentSchema;
  home.fSchemaGivenAtConnect = home.fCurrentSchemaGiven;
  CLI_conConfigureConversions(home);
  CLI_conFitStatementDefaults(home);
}

void attach(zn8UCinterface& session, cliDbc& owner) {
  session.owner = &owner;
  session.pSqlca = &owner.sqlcaConn;
}

// The session moves under both connections' second latches, which a cancel or the query time-out
// takes to reach the session of a running call.
void borrow(cliDbc& home, cliDbc& physical) {
  Owned<zn8UCinterface> session;
  {
    const HeldLatch second = CLI_dstRequestHLatch2(physical.hDbc);
    session = std::move(physical.pConHandle);
  }
  if (session) attach(*session, home);
  const HeldLatch second = CLI_dstRequestHLatch2(home.hDbc);
  home.pOwnSession = std::move(home.pConHandle);
  home.pConHandle = std::move(session);
  std::swap(home.fSavepointSet, physical.fSavepointSet);
  home.pLentFrom = &physical;
}

void giveBack(cliDbc& home) {
  cliDbc& physical = *home.pLentFrom;
  // What is still held back for a later request goes now, while its replies are expected here.
  // The session goes back even if that fails.
  try {
    if (home.pConHandle && home.replyQueue.isWaiting()) CLI_sqlFlushRequests(home);
  } catch (...) {
    home.replyQueue.reset();
  }
  Owned<zn8UCinterface> session;
  {
    const HeldLatch second = CLI_dstRequestHLatch2(home.hDbc);
    session = std::move(home.pConHandle);
    home.pConHandle = std::move(home.pOwnSession);
    home.pLentFrom = nullptr;
  }
  std::swap(home.fSavepointSet, physical.fSavepointSet);
  if (session) attach(*session, physical);
  if (!session) physical.connState = ConnState::Lost;
  const HeldLatch second = CLI_dstRequestHLatch2(physical.hDbc);
  physical.pConHandle = std::move(session);
}

}  // namespace

SQLRETURN CLI_conCloseSharedCursors(cliDbc& home, cliDiagArea& diag) {
  SQLRETURN rc = SQL_SUCCESS;
  for (const Owned<cliStmt>& stmt : home.stmtSlots) {
    if (!stmt || !stmt->isCursorOpen()) continue;
    const SessionLoan loan(home, stmt->pRunDbc);
    rc = worse(rc, CLI_allocFreeStmt(*stmt, FreeStmt::Close, diag));
  }
  return rc;
}

namespace {

// Statements that are to run on the logical connection's own session from now on; those prepared
// elsewhere are prepared again by their next execute.
void bringHome(cliDbc& home, bool queriesToo) {
  for (const Owned<cliStmt>& stmt : home.stmtSlots) {
    if (!stmt || !stmt->pRunDbc || stmt->isCursorOpen()) continue;
    if (!queriesToo && isSharedQuery(stmt->sStmtSubType)) continue;
    if (stmt->flState.has(cliStmtState::Prepared)) {
      stmt->flState.clear(cliStmtState::Prepared);
      stmt->flState.set(cliStmtState::DefPrep);
    }
    stmt->pRunDbc = nullptr;
  }
}

}  // namespace

bool CLI_conSharesConnections() noexcept { return true; }

SQLRETURN CLI_conGetSecondConnection(cliDbc& dbc, cliDiagArea& diag) {
  std::shared_ptr<cliConnSet> set;
  const std::string_view password = dbc.password.view();
  const Secret settings = sessionSettingsOf(dbc);
  const SQLRETURN rc = dbc.pEnvInfo->connSets.join(
      dbc.databaseName, dbc.userId, password, settings.view(), opensBothAtConnect(),
      [&](cliConnSet::Connection& into) { return openLike(dbc, password, into, diag); }, set);
  if (failed(rc) || !set) return rc;
  if (isTracing()) traceNote("Rides on the shared connections of", dbc.databaseName);
  ride(dbc, std::move(set));
  return rc;
}

void CLI_conLendSession(cliDbc& home, cliDbc* physical) {
  if (home.pLentFrom == physical) return;
  if (home.pLentFrom) giveBack(home);
  if (physical) borrow(home, *physical);
}

SessionLoan::SessionLoan(cliDbc& home, cliDbc* physical) : home_(home), before_(home.pLentFrom) {
  CLI_conLendSession(home, physical);
}

SessionLoan::~SessionLoan() {
  // A disconnect in between has left the set, and has nothing to go back to.
  CLI_conLendSession(home_, home_.pConnSet ? before_ : nullptr);
}

SQLRETURN CLI_conOpenUpdateConnection(cliDbc& home, cliConnSet::Connection& into,
                                      cliDiagArea& diag) {
  SQLRETURN rc = openLike(home, home.keptPassword.view(), into, diag);
  if (failed(rc)) return rc;
  const SessionLoan loan(home, into.get());
  rc = worse(rc, CLI_conReplaySets(home, home.pReplayStmts, diag));
  if (failed(rc)) into.reset();
  return rc;
}

SQLRETURN CLI_conReplaySets(cliDbc& home, std::span<const String> texts, cliDiagArea& diag) {
  for (const String& text : texts) {
    SessionStatement statement(home);
    if (const SQLRETURN rc = statement.runText(text, SendAs::Immediate, diag); failed(rc)) {
      return rc;
    }
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_conLeaveConnectionSet(cliDbc& home, cliDiagArea& diag) {
  if (isTracing()) traceNote("Leaves the shared connections of", home.databaseName);
  home.pConnSetActive = nullptr;
  bringHome(home, false);
  CLI_conLendSession(home, nullptr);
  home.connState = ConnState::Allocated;
  home.password = Secret(home.keptPassword.view());
  SQLRETURN rc = CLI_sqlConnect(home, home.sqlcaConn, diag);
  home.password = Secret();
  if (failed(rc)) {
    home.connState = ConnState::Lost;
    return rc;
  }
  home.connState = ConnState::Connected;
  CLI_conConfigureConversions(home);
  rc = worse(rc, CLI_conStartSession(home));
  if (&diag != &home.diag) CLI_errMergeDiags(diag, home.diag);
  if (failed(rc)) return rc;
  rc = worse(rc, CLI_conReplaySets(home, home.pReplayStmts, diag));
  home.pReplayStmts.clear();
  return rc;
}

SQLRETURN CLI_conQuitConnectionSet(cliDbc& home) {
  if (!home.pConnSet) return SQL_SUCCESS;
  cliConnSet& set = *home.pConnSet;
  SQLRETURN rc = CLI_conCloseSharedCursors(home, home.diag);
  // Its changes are kept, as a disconnect under MultiConnect keeps them.
  if (cliDbc* update = set.updateFor(home.hDbc)) {
    const SessionLoan loan(home, update);
    if (isInUnitOfWork(home)) rc = worse(rc, CLI_miscEndTran(home, SQL_COMMIT, home.diag));
  }
  set.release(home.hDbc);
  bringHome(home, true);
  CLI_conLendSession(home, nullptr);
  home.pConnSet.reset();
  home.pConnSetActive = nullptr;
  return failed(rc) ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN CLI_conEndSharedWork(cliDbc& home, SQLSMALLINT fType, cliDiagArea& diag) {
  if (!home.pConnSet) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  if (cliDbc* update = home.pConnSet->updateFor(home.hDbc)) {
    const SessionLoan loan(home, update);
    if (rc = CLI_miscEndTran(home, fType, diag); failed(rc)) return rc;
  }
  // The query connection serves every connection of the set, and the end of its unit of work
  // would end their cursors there too: it ends only when a query changed something there.
  const SessionLoan loan(home, &home.pConnSet->query());
  if (!home.pConHandle || home.pConHandle->unitOfWork != UnitOfWork::Updated) return rc;
  return worse(rc, CLI_miscEndTran(home, fType, diag));
}

}  // namespace zn8
