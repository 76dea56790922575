// Statement attributes: one row each says when it may be set, to what, and how it is read, and
// the rules that the rows name.
#include "attr/statement_rows.h"

#include <bit>
#include <cstring>

#include "api/frame.h"
#include "api/util.h"
#include "config/options.h"
#include "conn/session.h"
#include "csm/csm.h"
#include "descr/descr.h"
#include "exec/cancel.h"
#include "exec/exec.h"
#include "platform/drda/drda.h"
#include "platform/os/os.h"
#include "request/request.h"
#include "scan/scan.h"

namespace zn8::stmtattr {
namespace {

// An attribute call looks its id up with findAttribute and works from the row it gets: the row's
// range, its set function and its read function. Set functions take a Set and read functions a
// Get, which carry the statement, its connection, its options and the caller's value or buffer.
// Values go to the statement's options, to a descriptor header or to the host load's block, and
// some setters also change connection state, which other statements share. Where a new value makes
// the section or the prepared text stale, the setter frees the section or has the statement
// prepared again, so a new setter must decide which of these it needs.
constexpr SQLINTEGER attrStatementType = 65494;

// ---- Cursors ----

SQLRETURN setCursorAspect(Set set) {
  // Sensitivity alone passes this check with a cursor open; the type, concurrency and scrollable
  // attributes are refused until the cursor is closed.
  if (set.stmt.isCursorOpen() && set.attribute != SQL_ATTR_CURSOR_SENSITIVITY) {
    return set.refuse(Msg::InvalidCursorState);
  }
  // The outcome has three meanings: None when the value was taken as given, OptionValueChanged
  // when another was taken in its place, and any other message a refusal, which is returned at the
  // end.
  const Msg outcome = CLI_optAdjustCursorAttrs(set.stmt, set.attribute, set.number);
  cliStmt& stmt = set.stmt;
  // The lock that a prepared query FOR UPDATE takes for a forward cursor is the query's own, and
  // stays whatever is set after its prepare, as the scanner gave it.
  const bool kindChanged = outcome == Msg::None || outcome == Msg::OptionValueChanged;
  // The kind now in force is joined with the default word, so a scrollable cursor recorded in
  // either place keeps the lock below from being set.
  const Flags<CursorAttr> asked = cursorKindOf(set.options).word | set.options.stmtDefaultWord;
  if (kindChanged && stmt.fForUpdate && !stmt.isCursorOpen() &&
      !asked.has(CursorAttr::Scrollable)) {
    // The result is dropped on purpose: this adjustment serves the FOR UPDATE query, and the
    // caller is told only the outcome of the attribute it set.
    CLI_optAdjustCursorAttrs(stmt, SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, KindChange::Tentative);
  }
  // A cursor asked for anew: the next open that grants another kind says so again, once it has
  // been said of the last.
  if (kindChanged && stmt.fOptionChangeReported)
    stmt.fOptionChanged = stmt.fOptionChangeReported = false;
  if (outcome == Msg::None) return SQL_SUCCESS;
  return outcome == Msg::OptionValueChanged ? set.changed() : set.refuse(outcome);
}
// Four attributes share this reader and setCursorAspect; the attribute id passed on tells
// CLI_optGetCursorAttr which aspect of the one cursor kind to report.
SQLRETURN cursorAspect(Get get) { return get.value(CLI_optGetCursorAttr(get.stmt, get.attribute)); }

// Unlike prepareAgain, this leaves the statement's description usable.
void deferAnotherPrepare(cliStmt& stmt) {
  // A statement that isn't prepared is left alone, since it has no prepare to repeat.
  // rewriteRowLimit tests for DefPrep as well as Prepared, so a statement marked here still has
  // its row limit kept up to date.
  if (stmt.flState.has(cliStmtState::Prepared)) stmt.flState.set(cliStmtState::DefPrep);
}

// Takes or drops cursor hold for the statement. With MultiConnect off, asking for hold sets
// WithHold and returns success; with it on, the wish is only noted in fRequestedHold, WithHold
// ends up off and the caller gets the value-changed warning.
SQLRETURN setHold(Set set) {
  const bool asked = set.number == SQL_TRUE;
  if (asked && !set.dbc.can(Capability::CursorHold)) return set.refuse(Msg::NotCapable);
  const bool multiConnect = cliGlobalCB.fMultiConnect;
  if (multiConnect) set.options.fRequestedHold = asked;
  const bool hold = asked && !multiConnect;
  // Under MultiConnect no cursor is held over a commit: a hold asked for is taken as none.
  const SQLRETURN taken = asked && !hold ? set.changed() : SQL_SUCCESS;
  // Setting what is already in force must not cost the statement its section and another prepare,
  // but the warning for a hold not granted is still returned.
  if (hold == set.options.stmtDefaultWord.has(CursorAttr::WithHold)) return taken;
  // The section was taken for the former hold setting, so it is given up before the word changes,
  // and the statement is prepared again for the new one.
  CLI_csrFreeSection(set.stmt);
  set.options.stmtDefaultWord.assign(CursorAttr::WithHold, hold);
  deferAnotherPrepare(set.stmt);
  return taken;
}

// Zero is taken on any server, as it asks for nothing; another value needs a server with the
// feature. The reader is stricter and refuses even to report a value without it.
SQLRETURN setCloseBehavior(Set set) {
  if (set.number != 0 && !set.serverHas(ServerFeature::CloseBehavior))
    return set.refuse(Msg::NotCapable);
  set.options.stmtDefaultWord.assign(CursorAttr::ReleaseLocksOnClose, set.number != 0);
  return SQL_SUCCESS;
}
// Reads the flag from the request word, not from stmtDefaultWord, where the setter put it.
SQLRETURN closeBehavior(Get get) {
  if (!get.serverHas(ServerFeature::CloseBehavior)) return get.refuse(Msg::NotCapable);
  return get.value(get.requestWord().has(CursorAttr::ReleaseLocksOnClose));
}

// The enumerators are the attribute's own values 0, 1 and 2, as the row's range {0, 2} admits
// them, so their order must not change.
enum EarlyClose { earlyCloseOff, earlyCloseOn, earlyCloseByServer };

// Three settings are kept in two flags: on sets EarlyClose, off sets EarlyCloseOff, and by-server
// clears both. Both flags are assigned on every successful call, so they are never left set
// together.
SQLRETURN setEarlyClose(Set set) {
  const bool commitsAtEnd = set.options.sCommitOnEof == SQL_TRUE;
  if (set.number != earlyCloseOn) {
    // When commit at end of data was given as a connection keyword, it outranks this attribute:
    // anything but early close on is refused before a flag has changed.
    if (commitsAtEnd && set.dbc.connKeywordFlags.has(ConnKeywordFlag::CommitOnEofGiven)) {
      return set.refuse(Msg::InvalidAtThisTime);
    }
    if (commitsAtEnd || set.number == earlyCloseOff) set.dbc.options.stmtDefaults.sCommitOnEof = 0;
  }
  set.options.stmtDefaultWord.assign(CursorAttr::EarlyClose, set.number == earlyCloseOn);
  set.options.stmtDefaultWord.assign(CursorAttr::EarlyCloseOff, set.number == earlyCloseOff);
  return SQL_SUCCESS;
}
// The inverse of setEarlyClose: the off flag is looked at first, then the on flag, and a word with
// neither reads as 2, the server's choice.
SQLRETURN earlyClose(Get get) {
  if (get.requestWord().has(CursorAttr::EarlyCloseOff)) return get.value(earlyCloseOff);
  return get.value(get.requestWord().has(CursorAttr::EarlyClose) ? earlyCloseOn
                                                                 : earlyCloseByServer);
}

// The values 1 and 2 each have a flag of their own and 0 clears both. An open cursor was opened
// with the former flags, so the change is refused until it is closed.
SQLRETURN setOptLockColumns(Set set) {
  if (set.stmt.isCursorOpen()) return set.refuse(Msg::InvalidAtThisTime);
  set.options.stmtDefaultWord.assign(CursorAttr::OptLockColumns, set.number == 1);
  set.options.stmtDefaultWord.assign(CursorAttr::OptLockColumnsNoFalseNegatives, set.number == 2);
  return SQL_SUCCESS;
}

// Kept in the statement itself rather than in its options, unlike most values set here.
SQLRETURN setCaptureDisabled(Set set) {
  set.stmt.captureDisabled = set.number != 0;
  return SQL_SUCCESS;
}

bool isSensitiveAndScrollable(Flags<CursorAttr> word) {
  return word.has(CursorAttr::Scrollable) && word.has(CursorAttr::Sensitive);
}

// SQL_SENSITIVE needs a cursor that is both scrollable and sensitive at the time of the call, so
// an application has to choose the cursor kind first. The other values are stored whatever the
// kind.
SQLRETURN setFetchSensitivity(Set set) {
  if (set.number == SQL_SENSITIVE && !isSensitiveAndScrollable(set.cursorWord())) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  return store<&Options::iFetchSensitivity>(set);
}

SQLRETURN setUseBookmarks(Set set) {
  // The bookmarks are four-byte row numbers, as the bookmark function hands them out, hence the
  // size noted here.
  set.options.sUseBookmarksAux = sizeof(int32_t);
  // The auxiliary flag is set when the server offers neither form of bookmarks of its own.
  set.options.fUseBookmarksAux =
      !set.dbc.can(Capability::ServerBookmarks) && !set.dbc.can(Capability::ServerBookmarks2);
  return store<&Options::iUseBookmarks>(set);
}
// The stored setting is reported only while the cursor kind is scrollable and static; for another
// kind it reads 0, though the option itself keeps its value and shows again if the kind changes
// back.
SQLRETURN useBookmarks(Get get) {
  const bool usable = get.cursorWord().all({CursorAttr::Scrollable, CursorAttr::Static});
  return get.value(usable ? get.options.iUseBookmarks : 0);
}
// The row that SQLGetData reads: the one SQLSetPos chose, else the rowset's first. Counted from 1.
int64_t currentRowNumber(const cliStmt& stmt) {
  // Zero means that there is no cursor, since real rows count from 1.
  if (stmt.pCCB == nullptr) return 0;
  const int64_t start = std::max<int64_t>(stmt.pCCB->iRowSetStart, 0);
  // Both numbers count from 1, so one is taken off when they are added: a rowset that starts at
  // row 11 with SQLSetPos on its row 3 gives 11 + 2 = 13. With no row chosen, iSetPosRow of 0
  // gives -1, which is raised to 0, and the answer is row 11.
  return start + std::max<int64_t>(stmt.iSetPosRow - 1, 0);
}

// The bookmarks that the driver makes are the rows' numbers, four bytes long, as column 0 gives
// them.
SQLRETURN bookmark(Get get) {
  // The checks run from the setting to the position: bookmarks must be switched on, and then a row
  // must have been fetched from a cursor that still exists.
  if (get.options.iUseBookmarks == SQL_UB_OFF) return fail(get.stmt.diag, Msg::InvalidAtThisTime);
  if (!get.stmt.flState.has(cliStmtState::Fetched) || get.stmt.pCCB == nullptr)
    return fail(get.stmt.diag, Msg::InvalidCursorPosition);
  const auto number = static_cast<uint32_t>(currentRowNumber(get.stmt));
  // A null buffer is allowed: the caller then learns the length of four bytes and no value.
  if (get.out.data() != nullptr) std::memcpy(get.out.data(), &number, sizeof number);
  return get.nothing(sizeof number);
}

// Shares its arithmetic with the bookmark reader, so the row number and the bookmark of a row
// agree; without a cursor it gives 0 instead of an error.
SQLRETURN rowNumber(Get get) { return get.value(currentRowNumber(get.stmt)); }
// Serves two read-only attributes. An open cursor reads as 0, and without one the call is refused.
SQLRETURN cursorBlock(Get get) {
  return get.stmt.isCursorOpen() ? get.value(0) : get.refuse(Msg::InvalidAtThisTime);
}

// ---- Fetching ----

// A prepared text carries the row-limit and optimization clauses of the values it was prepared
// with; when they change, it is prepared again.
SQLRETURN rewriteRowLimit(cliStmt& stmt) {
  // A text that was never prepared gets its clauses when it is prepared, so there is nothing to
  // rewrite yet.
  if (!stmt.flState.any({cliStmtState::Prepared, cliStmtState::DefPrep})) return SQL_SUCCESS;
  bool changed = false;
  const SQLRETURN rc = CLI_scnAddRowLimitClause(*stmt.pDbcInfo, &stmt, stmt.pszSqlStmt,
                                                sqlTextPage(stmt), stmt.sStmtType, changed);
  if (failed(rc)) return rc;
  // Another prepare is asked for only when the clause really changed, so setting the same limit
  // twice costs no exchange with the server.
  if (changed) prepareAgain(stmt);
  return SQL_SUCCESS;
}

// The order matters: the limit is stored first because the rewrite works from the statement's
// stored values. An open cursor learns the new limit last, and not at all if the rewrite failed.
SQLRETURN setMaxRows(Set set) {
  store<&Options::ulMaxRows>(set);
  if (const SQLRETURN rc = rewriteRowLimit(set.stmt); failed(rc)) return rc;
  if (set.stmt.pCCB != nullptr) csmSetMaxRows(*set.stmt.pCCB, set.options.ulMaxRows);
  return SQL_SUCCESS;
}

// The plan of a fetch's bound columns holds the room that the length limit leaves each, so a new
// limit has them planned afresh, from the next fetch on.
SQLRETURN setMaxLength(Set set) {
  // The former value is kept to compare with, so that storing an equal limit doesn't throw away
  // the plan of the bound columns.
  const uint64_t before = set.options.ulMaxLength;
  const SQLRETURN rc = store<&Options::ulMaxLength>(set);
  // The generation lives in the application row descriptor, so a statement without one has no plan
  // to invalidate.
  if (set.options.ulMaxLength != before && set.stmt.pARD) set.stmt.pARD->bindGeneration.bump();
  return rc;
}

// An open cursor that binds nothing out starts binding again when the attribute is switched off.
SQLRETURN setNoBindOut(Set set) {
  // Only switching off reaches the open cursor; switching on is just stored in the options.
  if (set.number == 0 && set.stmt.pCCB != nullptr) csmClearNoBindOut(*set.stmt.pCCB);
  return store<&Options::fZn8NoBindOut>(set);
}

SQLRETURN setOptimizeForNRows(Set set) {
  const SQLRETURN stored = store<&Options::iOptimizeForNRows>(set);
  const SQLRETURN rc = rewriteRowLimit(set.stmt);
  // The worse of the two results is returned, so a warning from storing the value isn't lost when
  // the rewrite succeeds.
  return failed(rc) ? rc : worse(stored, rc);
}

SQLRETURN setBlockForNRows(Set set) {
  // A positive count also reaches a cursor that is already open, provided it isn't scrollable.
  // Zero or a scrollable cursor leaves the open cursor as it is, and the option is stored in every
  // case.
  if (set.number > 0 && set.stmt.pCCB != nullptr && !set.cursorWord().has(CursorAttr::Scrollable)) {
    assign(set.stmt.pCCB->iBlockForNRows, set);
  }
  return store<&Options::iBlockForNRows>(set);
}

// Keyset cursors with locking concurrency fetch single rows, so a rowset ends their use.
template <SQLRETURN (*storeSize)(Set)>
SQLRETURN setRowsetSize(Set set) {
  // One rule for two attributes that keep their sizes in different places: SQL_ATTR_ROW_ARRAY_SIZE
  // in the row descriptor's header and SQL_ROWSET_SIZE in the options. The template argument is
  // the function that stores the size.
  cliDbc& dbc = set.dbc;
  storeSize(set);
  // A size of 1 suits the locking keyset cursors, so nothing more is done. The rest applies only
  // while the connection still has ScrollKeyset2 and the patch that asks for the locking kind.
  if (set.number == 1 || !dbc.can(Capability::ScrollKeyset2) ||
      !dbc.patchFlags.has(Patch2::ConcurrencyLock)) {
    return SQL_SUCCESS;
  }
  const bool locks = set.cursorWord().has(CursorAttr::ConcurrencyLock);
  if (locks && set.stmt.isCursorOpen()) return set.refuse(Msg::InvalidCursorState);
  // First, as only the present rules know the locking kind.
  if (locks) CLI_optAdjustCursorAttrs(set.stmt, SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES);
  // This changes the connection, not only this statement: ScrollKeyset takes the place of
  // ScrollKeyset2, so the test above returns early for later calls on any of its statements.
  dbc.cliCapability.set(Capability::ScrollKeyset);
  dbc.cliCapability.clear(Capability::ScrollKeyset2);
  traceNote("Disabled patch2=73 - CONCURRENCY_LOCK support", int64_t{0});
  return set.changed();
}

// Whether a cache size may be set at all is decided by fLobCacheAllowed; without it the value in
// force stays.
SQLRETURN setLobCacheSize(Set set) {
  return set.options.fLobCacheAllowed ? store<&Options::ulLobCacheSize>(set)
                                      : set.refuse(Msg::InvalidAtThisTime);
}

// Two options take the same value: fInterleavedGetDataActive, and fAllowInterleavedGetData, which
// is the one that the attribute's row reads back.
SQLRETURN setInterleavedGetData(Set set) {
  if (set.dbc.serverIs(ServerType::Velmoran)) return set.refuse(Msg::NotCapable);
  store<&Options::fInterleavedGetDataActive>(set);
  return store<&Options::fAllowInterleavedGetData>(set);
}

// ---- Preparing and executing ----

// A time-out that nothing would enforce is not kept: the statement reads back 0, with 01S02.
SQLRETURN setQueryTimeout(Set set) {
  if (set.number != 0 && !CLI_sqlCanTimeOut(set.dbc)) {
    set.options.iQueryTimeout = 0;
    return set.changed();
  }
  // The thread is started before the value is stored, so if it can't start, the former time-out
  // stays in force. Zero needs no thread.
  if (set.number != 0 && failed(CLI_utlStartQueryTimeoutThread(set.diag))) return SQL_ERROR;
  const int32_t seconds = CLI_optTimeoutSeconds(set.number);
  set.options.iQueryTimeout = seconds;
  // The seconds kept can differ from the number asked for; then the caller is warned that the
  // value was changed, and reads back the one in force.
  return seconds == set.number ? SQL_SUCCESS : set.changed();
}

// Switching off is taken on every connection; switching on needs one that allows asynchronous
// calls.
SQLRETURN setAsync(Set set) {
  if (set.number != 0 && !set.dbc.fAsyncAllowed) return set.refuse(Msg::NotCapable);
  return store<&Options::fAsyncEnable>(set);
}

// A level is a single bit of a mask. 4 has one bit and goes on to the next check, 6 (4 + 2) has
// two and is an invalid value, and 0 has none. A valid level that this connection doesn't offer is
// refused as not capable instead.
SQLRETURN setIsolation(Set set) {
  constexpr int64_t unusedLevel = 0x10;
  if (!std::has_single_bit(static_cast<uint64_t>(set.number)) || set.number == unusedLevel) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  if (!set.dbc.txnIsolationOptions.has(static_cast<Isolation>(set.number)))
    return set.refuse(Msg::NotCapable);
  // Checked before the section is freed, so that setting the level already in force leaves a
  // prepared statement untouched.
  if (set.number == set.options.fTxnIsolation) return SQL_SUCCESS;
  // The section and the prepare belong to the former level, so both are given up before the new
  // one is stored.
  CLI_csrFreeSection(set.stmt);
  prepareAgain(set.stmt);
  return store<&Options::fTxnIsolation>(set);
}

SQLRETURN setAutoIpd(Set set) {
  if (!set.dbc.options.fAutoIpd) return set.refuse(Msg::NotCapable);
  if (set.isLoadRunning()) return set.refuse(Msg::FunctionSequenceError);
  // Filling the parameter descriptor automatically needs the server's description, which comes
  // with a prepare, so prepares can't stay deferred once this is on. Switching it off doesn't
  // bring deferral back.
  if (set.number != 0) set.options.stopDeferringPrepares();
  return store<&Options::fEnableAutoIpd>(set);
}

SQLRETURN setDeferredPrepare(Set set) {
  if (set.isLoadRunning()) return set.refuse(Msg::FunctionSequenceError);
  // Prepares put off so far are dealt with before the option says that none are deferred.
  if (set.number == 0) set.options.stopDeferringPrepares();
  return store<&Options::fDeferredPrepare>(set);
}

SQLRETURN setParamsetSize(Set set) {
  const Flags<CursorAttr> word = set.cursorWord();
  // All three flags must be set for a refusal: a sensitive, scrollable and static cursor takes one
  // set of parameters, while a size of 1 passes with any kind.
  if (set.number > 1 && isSensitiveAndScrollable(word) && word.has(CursorAttr::Static)) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  return CLI_descrSetField(*set.stmt.pAPD, 0, SQL_DESC_ARRAY_SIZE, set.pointer, SQL_IS_INTEGER,
                           set.diag, FieldSetter::StatementAttribute);
}

// The descriptor's field holds the rule for a row's size.
template <auto descriptor>
SQLRETURN setBindType(Set set) {
  // The template argument picks the row or the parameter descriptor, a member of the statement.
  // The pointer is passed on as it came, since the value travels in it.
  return CLI_descrSetField(*(set.stmt.*descriptor), 0, SQL_DESC_BIND_TYPE, set.pointer,
                           SQL_IS_INTEGER, set.diag, FieldSetter::StatementAttribute);
}

SQLRETURN setAtomic(Set set) {
  const bool atomic = set.number == SQL_TRUE;
  Options& options = set.options;
  if (atomic && !set.dbc.can(Capability::AtomicArray)) return set.refuse(Msg::NotCapable);
  if (set.isLoadRunning() || set.dbc.pChainStmt != nullptr)
    return set.refuse(Msg::FunctionSequenceError);
  // atomic and NonAtomic are opposites, so equal truth values mean a change: atomic asked for
  // while NonAtomic is set, or the reverse. Otherwise the setting is in force already. A number
  // that is neither SQL_TRUE nor SQL_FALSE is accepted without effect.
  if ((!atomic && set.number != SQL_FALSE) ||
      atomic != options.flExecOptions.has(ExecOption::NonAtomic)) {
    return SQL_SUCCESS;
  }
  options.flExecOptions.assign(ExecOption::NonAtomic, !atomic);
  // Without the patch, non-atomic arrays and insert buffering exclude each other and the later
  // setting wins: here buffering is switched off, and setInsertBuffering in turn clears NonAtomic.
  const bool endsBuffering = !atomic && options.iInsertBuffering > 0 &&
                             !set.dbc.patchFlags.has(Patch2::NonAtomicBufferInsert);
  if (endsBuffering) options.iInsertBuffering = 0;
  // The prepared form depends on the atomic setting where the server takes several rows in one
  // statement, and on the buffering that may just have ended.
  if (endsBuffering || set.serverHas(ServerFeature::MultiRowInput)) prepareAgain(set.stmt);
  return SQL_SUCCESS;
}

SQLRETURN setInsertBuffering(Set set) {
  // Where the connection has buffering switched off, the call succeeds and stores nothing, so an
  // application that asks for it keeps running.
  if (set.dbc.options.fInsertBufferingOff) return SQL_SUCCESS;
  if (!set.dbc.patchFlags.has(Patch2::NonAtomicBufferInsert))
    set.options.flExecOptions.clear(ExecOption::NonAtomic);
  deferAnotherPrepare(set.stmt);
  return store<&Options::iInsertBuffering>(set);
}

// The statement's own level comes first, then the connection's. On a server without the capability
// it reads as not set, whatever is stored.
SQLRETURN queryOptLevel(Get get) {
  if (!get.dbc.can(Capability::QueryOptLevel)) return get.value(Options::levelNotSet);
  const int32_t own = get.options.iQueryOptLevel;
  return get.value(own != Options::levelNotSet ? own : get.dbc.options.iQueryOptimizationLevel);
}

// A connection that was never told a level learns the server's first. A server that can't say
// leaves it unknown, which costs no more than a SET ahead of the statement's next request.
SQLRETURN setQueryOptLevel(Set set) {
  // Without a connection there is no server to ask, and the call succeeds without storing the
  // level.
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  if (set.dbc.options.iQueryOptimizationLevel == Options::levelNotSet) {
    // Messages of the query go to a diagnostic area of its own, so that a server that can't answer
    // leaves no record on the application's statement. The area still needs the environment of the
    // real one.
    cliDiagArea unreported;
    unreported.pEnv = set.diag.pEnv;
    CLI_csiQueryRegisters(set.dbc, RegisterQuery::QueryOptimization, unreported);
  }
  return store<&Options::iQueryOptLevel>(set);
}

// A server without the register reads as the level not set, and takes only that.
SQLRETURN setQueryOptLevelWhereCapable(Set set) {
  if (set.dbc.can(Capability::QueryOptLevel)) return setQueryOptLevel(set);
  return set.number == Options::levelNotSet ? SQL_SUCCESS : set.refuse(Msg::NotCapable);
}

// Each setting has its own collection of packages, so the statement takes another section, in
// that collection, at its next execution.
SQLRETURN setReopt(Set set) {
  Options& options = set.options;
  // The re-optimizing collections can take the place of the default collection only, so an SQLJ
  // package, static matching or a package set other than NULLID rules them out. Trailing blanks of
  // the package set don't count.
  const bool possible = set.dbc.can(Capability::Reopt) && !options.fSqljPackage &&
                        options.iStaticMode != StaticMode::Match &&
                        trimRight(set.dbc.options.szCurrentPackageSet) == "NULLID";
  const int32_t reopt = possible ? static_cast<int32_t>(set.number) : Options::reoptNone;
  // Stores the new value and compares it with the old in one step, so an unchanged setting keeps
  // its section. Where it isn't possible, asking for 3 stores reoptNone and returns the
  // value-changed warning, while asking for reoptNone succeeds.
  if (std::exchange(options.iReopt, reopt) != reopt) {
    CLI_csrFreeSection(set.stmt);
    set.stmt.pszCollection = CLI_optReoptCollection(set.dbc, reopt);
    prepareAgain(set.stmt);
  }
  return reopt == set.number ? SQL_SUCCESS : set.changed();
}

SQLRETURN setConcentrator(Set set) {
  // The execute options follow the setting only where the server has the feature, but the setting
  // is stored either way, so it reads back as the application gave it.
  applyConcentrator(set.options.flExecOptions, set.number,
                    set.serverHas(ServerFeature::StatementConcentrator));
  return store<&Options::iStmtConcentrator>(set);
}

SQLRETURN setXquery(Set set) {
  if (set.serverHas(ServerFeature::Xml)) return store<&Options::fXqueryStatement>(set);
  return fixedAt<SQL_FALSE>(set);
}

SQLRETURN setExtendedIndicators(Set set) {
  if (!set.serverHas(ServerFeature::ExtendedIndicators)) return set.refuse(Msg::NotCapable);
  // Once the statement is prepared a different value comes too late and is refused as a sequence
  // error; repeating the value in force is still accepted.
  if (set.number != set.options.fExtendedIndicators &&
      set.stmt.flState.has(cliStmtState::Prepared)) {
    return set.refuse(Msg::FunctionSequenceError);
  }
  return store<&Options::fExtendedIndicators>(set);
}

SQLRETURN setExtendedParamData(Set set) {
  // This clears a capability of the connection, so its other statements lose streamed SQLPutData
  // too, and setting the attribute back to 0 doesn't restore it.
  if (set.number != 0) set.dbc.cliCapability.clear(Capability::StreamPutData);
  return store<&Options::fExtendedParamData>(set);
}

// The two interleaving modes exclude each other and the streamed one has priority: while it is on,
// this attribute is held at SQL_FALSE.
SQLRETURN setInterleavedPutData(Set set) {
  return set.options.fInterleavedStreamPutData ? fixedAt<SQL_FALSE>(set)
                                               : store<&Options::fInterleavedPutData>(set);
}
SQLRETURN setInterleavedStreamPutData(Set set) {
  // The plain mode is cleared whatever the number, so switching the streamed mode off leaves both
  // off.
  set.options.fInterleavedPutData = false;
  return store<&Options::fInterleavedStreamPutData>(set);
}

// Meant for one kind of application: others can neither set nor read it, though the refusals for
// setting and reading carry different messages.
SQLRETURN setCommitOnEof(Set set) {
  return set.dbc.pEnvInfo->sAppType == AppType::AdoNet ? store<&Options::sCommitOnEof>(set)
                                                       : set.refuse(Msg::InvalidOption);
}
SQLRETURN commitOnEof(Get get) {
  return get.dbc.pEnvInfo->sAppType == AppType::AdoNet ? stored<&Options::sCommitOnEof>(get)
                                                       : get.refuse(Msg::InvalidAtThisTime);
}

SQLRETURN setProgramId(Set set) {
  constexpr size_t maxLength = 255;
  // A longer identifier is cut and kept, not refused: 255 bytes are stored without a word, and of
  // 256 the first 255 are stored with a truncation warning.
  set.options.pszInfoProgramId = set.text.substr(0, maxLength);
  set.dbc.options.fProgramIdSet = true;
  return set.text.size() > maxLength ? warn(set.stmt.diag, Msg::DataTruncated) : SQL_SUCCESS;
}

SQLRETURN setTimeZone(Set set) {
  constexpr size_t maxLength = 6;
  if (!set.serverHas(ServerFeature::TimeZones)) return set.refuse(Msg::NotCapable);
  // An empty text or one that is too long leaves the zone in force as it is, but a text of fitting
  // length that turns out not to be a zone clears it below.
  if (set.text.empty()) return SQL_SUCCESS;
  if (set.text.size() > maxLength) return set.changed();
  const String zone = CLI_optSetTimeZone(set.text);
  const bool valid = CLI_utlCheckTimeZone(zone);
  set.options.szClientTimeZone = valid ? zone : "";
  return valid ? SQL_SUCCESS : set.changed();
}

template <auto field>
SQLRETURN insertedValue(Get get) {
  // The value belongs to an insert on a server of this type; after any other statement the answer
  // is an empty text rather than an error.
  const StmtType type = get.stmt.sStmtType;
  const bool inserted =
      type == StmtType::Insert || type == StmtType::InsertValues || type == StmtType::InsertOther;
  return inserted && get.dbc.serverIs(ServerType::Velmoran) ? storedText<field>(get) : get.text("");
}

SQLRETURN statementType(Get get) {
  constexpr AppType wantsSubType{6};
  // One application type is given the finer subtype and the others the plain type; the statement's
  // state is the same for both.
  return get.value(get.dbc.pEnvInfo->sAppType == wantsSubType ? get.stmt.sStmtSubType
                                                              : get.stmt.sStmtType);
}

template <DescKind kind>
SQLRETURN setDescriptor(Set set) {
  // The pointer is the descriptor handle itself; CLI_descrSetStmtAppDesc puts it in the row or the
  // parameter role, as the template argument says.
  return CLI_descrSetStmtAppDesc(set.stmt, kind, set.pointer, set.diag);
}

// ---- The host's load utility ----

template <auto field>
SQLRETURN loadNumber(Get get) {
  // The load's values live in the statement's hostLoad block and not in the options, so these rows
  // need readers of their own.
  return get.value(get.stmt.hostLoad.*field);
}
template <auto field>
SQLRETURN loadText(Get get) {
  return get.text(get.stmt.hostLoad.*field);
}

SQLRETURN setLoadStatement(Set set) {
  // The upper limit is the capacity with which readyUtility binds this text as a parameter, so a
  // longer statement must not get past here.
  if (set.text.empty() || set.text.size() > cliHostLoad::longestStatement) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  set.stmt.hostLoad.pszZloadStmt = set.text;
  return SQL_SUCCESS;
}

// A delimiter makes a file of the first type of one whose type is not given.
SQLRETURN setLoadRecordDelimiter(Set set) {
  cliHostLoad& load = set.stmt.hostLoad;
  load.iZloadRecDelim = int32_t(set.number);
  // isLoadable wants a delimiter from 1 to 3 for a file of type 1. Setting delimiter 2 with no
  // type given therefore makes the type 1 and the load can begin, while a type 3 set earlier stays
  // 3.
  if (load.iZloadRecDelim != 0 && load.iZloadFileType == 0) load.iZloadFileType = 1;
  return SQL_SUCCESS;
}

SQLRETURN setLoadFileType(Set set) {
  set.stmt.hostLoad.iZloadFileType = int32_t(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setLoadMessageFile(Set set) {
  // The name is only noted: the file is opened when the messages are collected after the load, and
  // an empty name means that none is written.
  set.stmt.hostLoad.pszZloadMsgFile = set.text;
  return SQL_SUCCESS;
}

SQLRETURN setLoadUtilityId(Set set) {
  if (set.text.empty() || set.text.size() > cliHostLoad::idLength) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  char(&id)[cliHostLoad::idLength + 1] = set.stmt.hostLoad.szZloadUtilityId;
  // Copying from a string view adds no terminator, and readyUtility takes the length with strlen.
  // Clearing the whole array first removes the rest of a longer former id and leaves the final
  // zero in place.
  std::memset(id, 0, sizeof id);
  set.text.copy(id, cliHostLoad::idLength);
  return SQL_SUCCESS;
}

// An id that was never given is made on first sight, and kept.
SQLRETURN loadUtilityId(Get get) {
  char(&id)[cliHostLoad::idLength + 1] = get.stmt.hostLoad.szZloadUtilityId;
  // CLI_optBeginHostLoad makes an id only when there is none, so the one an application reads here
  // before the load is the one that the load runs under.
  if (id[0] == 0) CLI_optMakeZloadUtilityId(id, sqloGetGMTTime());
  return get.text(id);
}

SQLRETURN setLoadRecoverable(Set set) {
  // A load that isn't recoverable needs no copy, so its location is dropped; switching back on
  // doesn't bring it back.
  if (set.number == 0) set.options.pszLoadCopyLocation.clear();
  return store<&Options::fLoadRecoverable>(set);
}
SQLRETURN setLoadStatsMode(Set set) {
  // The row's range from blank to Z only bounds the number; this list decides. C passes both,
  // while F lies within the range and is refused here.
  const bool known =
      std::string_view("TBIDEXYARC ").find(static_cast<char>(set.number)) != std::string_view::npos;
  return known ? store<&Options::cLoadStatsMode>(set) : set.refuse(Msg::InvalidAttributeValue);
}

// The program identifier of an SQLJ package: its collection, name and consistency token, as the
// application's profile holds them. The statement runs in its first section from now on.
SQLRETURN setSqljProgramId(Set set) {
  constexpr SQLLEN programIdSize = 292;
  // The offsets fill the block exactly: a name is a two-byte length and room for 128 bytes, so the
  // collection at 32 ends at 32 + 2 + 128 = 162, where the package begins, and that ends at 162 +
  // 130 = 292, the size required above.
  constexpr size_t tokenAt = 8, collectionAt = 32, packageAt = 162, longestName = 128;
  if (set.pointer == nullptr || set.length != programIdSize) {
    return set.refuse(Msg::InvalidAttributeValue);
  }
  const std::span bytes(static_cast<const char*>(set.pointer), programIdSize);
  const auto name = [&](size_t at) -> std::optional<String> {
    uint16_t length = 0;
    // Copied rather than read through a cast pointer, because the application's block need not be
    // aligned for a 16-bit number. The length is in the machine's byte order.
    std::memcpy(&length, &bytes[at], sizeof length);
    // The limit of 128 keeps the read of a name within its own field, and so within the block.
    if (length == 0 || length > longestName) return std::nullopt;
    return String(&bytes[at + sizeof length], length);
  };
  const std::optional<String> collection = name(collectionAt), package = name(packageAt);
  // Both names are checked before anything of the statement changes, so a refused block leaves its
  // section as it was.
  if (!collection || !package) return set.refuse(Msg::InvalidAttributeValue);
  cliStmt& stmt = set.stmt;
  // The section that the statement holds is released before sectionId is overwritten, while the
  // statement still knows which one it is.
  CLI_csrFreeSection(stmt);
  const String token(&bytes[tokenAt], 8);
  constexpr int16_t firstSection = 1;
  stmt.pProgramId = cliProgramId{*package, token};
  stmt.sectionId = {
      .collection = *collection, .package = *package, .token = token, .number = firstSection};
  stmt.Section = firstSection;
  stmt.fAppSuppliedSection = true;
  // From here on setReopt finds re-optimization impossible for this statement, as it would move it
  // to another collection.
  set.options.fSqljPackage = true;
  prepareAgain(stmt);
  return SQL_SUCCESS;
}

// Rows for attributes that start work instead of storing a value; they have no reader, as there is
// nothing to read back.
constexpr StmtAttribute work(SQLINTEGER id) { return {id, any, startWork, nullptr, Address}; }

// Each row gives the id, the range of values, the set function, the read function and any further
// rules, in that order. findAttribute takes the first row with a matching id, so a second row for
// the same id would never be used. Two ids may share an option, as the two isolation attributes
// do.
constexpr StmtAttribute attributes[] = {
    {SQL_ATTR_APP_ROW_DESC, any, setDescriptor<DescKind::ARD>, storedIn<ard, &Header::hDescr>},
    {SQL_ATTR_APP_PARAM_DESC, any, setDescriptor<DescKind::APD>, storedIn<apd, &Header::hDescr>},
    {SQL_ATTR_IMP_ROW_DESC, any, refused<Msg::InvalidUseOfImplicitDescriptor>,
     storedIn<ird, &Header::hDescr>},
    {SQL_ATTR_IMP_PARAM_DESC, any, refused<Msg::InvalidUseOfImplicitDescriptor>,
     storedIn<ipd, &Header::hDescr>},
    {SQL_ATTR_ROW_ARRAY_SIZE, positive, setRowsetSize<storeIn<ard, &Header::uiArraySize>>,
     storedIn<ard, &Header::uiArraySize>},
    {SQL_ATTR_PARAMSET_SIZE, positive, setParamsetSize, storedIn<apd, &Header::uiArraySize>},
    odbc2Option({SQL_ATTR_ROW_BIND_TYPE, any, setBindType<ard>, storedIn<ard, &Header::iBindType>}),
    header<ard, &Header::pBindOffsetPtr>(SQL_ATTR_ROW_BIND_OFFSET_PTR),
    header<ard, &Header::pArrayStatusPtr>(SQL_ATTR_ROW_OPERATION_PTR),
    header<ird, &Header::pArrayStatusPtr>(SQL_ATTR_ROW_STATUS_PTR),
    header<ird, &Header::pRowsProcessedPtr>(SQL_ATTR_ROWS_FETCHED_PTR),
    {SQL_ATTR_PARAM_BIND_TYPE, any, setBindType<apd>, storedIn<apd, &Header::iBindType>},
    header<apd, &Header::pBindOffsetPtr>(SQL_ATTR_PARAM_BIND_OFFSET_PTR),
    header<apd, &Header::pArrayStatusPtr>(SQL_ATTR_PARAM_OPERATION_PTR),
    header<ipd, &Header::pArrayStatusPtr>(SQL_ATTR_PARAM_STATUS_PTR),
    header<ipd, &Header::pRowsProcessedPtr>(SQL_ATTR_PARAMS_PROCESSED_PTR),

    odbc2Option({SQL_ATTR_CURSOR_TYPE, any, setCursorAspect, cursorAspect}),
    odbc2Option({SQL_ATTR_CONCURRENCY, any, setCursorAspect, cursorAspect}),
    {SQL_ATTR_CURSOR_SCROLLABLE, any, setCursorAspect, cursorAspect},
    {SQL_ATTR_CURSOR_SENSITIVITY, any, setCursorAspect, cursorAspect},
    {SQL_ATTR_CURSOR_HOLD, flag, setHold,
     [](Get get) { return get.value(get.requestWord().has(CursorAttr::WithHold)); }, CursorClosed},
    {SQL_ATTR_CLOSE_BEHAVIOR, flag, setCloseBehavior, closeBehavior},
    {SQL_ATTR_EARLYCLOSE, {0, 2}, setEarlyClose, earlyClose},
    {SQL_ATTR_RETURN_OPTLOCK_COLUMNS, {0, 2}, setOptLockColumns},
    {SQL_ATTR_COMMITONEOF, flag, setCommitOnEof, commitOnEof},
    {SQL_ATTR_KEYSET_SIZE, any, fixedAt<0>, always<0>},
    odbc2Option({SQL_ATTR_SIMULATE_CURSOR, {0, 2}, fixedAt<SQL_SC_UNIQUE>, always<SQL_SC_UNIQUE>}),
    odbc2Option({SQL_ATTR_USE_BOOKMARKS,
                 {0, 2},
                 needing<Capability::ScrollStatic, setUseBookmarks>,
                 needing<Capability::ScrollStatic, useBookmarks, StmtReading>}),
    {SQL_ATTR_FETCH_BOOKMARK_PTR, any,
     needing<Capability::ScrollStatic, store<&Options::pFetchBookmark>>,
     needing<Capability::ScrollStatic, stored<&Options::pFetchBookmark>, StmtReading>,
     pointerRules},
    odbc2Option(readOnly(SQL_GET_BOOKMARK, bookmark)),
    odbc2Option(readOnly(SQL_ATTR_ROW_NUMBER, rowNumber)),
    readOnly(SQL_ATTR_CURSOR_BLOCK_NUM_ROWS, cursorBlock),
    readOnly(SQL_ATTR_CURSOR_BLOCK_EARLY_CLOSE, cursorBlock),
    checked<&Options::iFetchSensitivity, setFetchSensitivity>(SQL_ATTR_FETCH_SENSITIVITY, {0, 2}),
    plain<&Options::iCloseOpen>(SQL_ATTR_CLOSEOPEN, {0, 2}),

    checked<&Options::ulMaxRows, setMaxRows>(SQL_ATTR_MAX_ROWS, any),
    checked<&Options::iRowsetSize, setRowsetSize<store<&Options::iRowsetSize>>>(SQL_ROWSET_SIZE,
                                                                                positive),
    checked<&Options::iBlockForNRows, setBlockForNRows>(SQL_ATTR_BLOCK_FOR_NROWS, any),
    checked<&Options::ulMaxLength, setMaxLength>(SQL_ATTR_MAX_LENGTH, any),
    checked<&Options::iOptimizeForNRows, setOptimizeForNRows>(SQL_ATTR_OPTIMIZE_FOR_NROWS, any),
    odbc2Option(plain<&Options::fRetrieveData>(SQL_ATTR_RETRIEVE_DATA)),
    checked<&Options::fZn8NoBindOut, setNoBindOut>(SQL_ATTR_ZN8_NOBINDOUT, flag, NotAnOption),
    plain<&Options::fReturnUserDefinedTypes>(SQL_ATTR_RETURN_USER_DEFINED_TYPES, flag, NotAnOption),
    plain<&Options::fOptimizeSqlColumns>(SQL_ATTR_OPTIMIZE_SQLCOLUMNS),
    plain<&Options::fRowCountPrefetch>(SQL_ATTR_ROWCOUNT_PREFETCH, flag, CursorClosed),
    whileClosed<&Options::iXmlDeclaration>(SQL_ATTR_XML_DECLARATION, {0, 7}),

    checked<&Options::ulLobCacheSize, storeWhileClosed<&Options::ulLobCacheSize, setLobCacheSize>>(
        SQL_ATTR_LOB_CACHE_SIZE, lobSize),
    {SQL_ATTR_MAX_LOB_BLOCK_SIZE, lobSize, storeWhileClosed<&Options::ulMaxLobBlockSize>,
     [](Get get) { return get.value(std::max<int64_t>(get.options.ulMaxLobBlockSize, 0)); }},
    {SQL_ATTR_BLOCK_LOBS, flag,
     [](Set set) -> SQLRETURN {
       // Any number but 0 is stored as the one constant, so the option holds either that or 0, and
       // the reader turns it back into a truth value.
       set.options.cBlockLobs = set.number != 0 ? Options::lobsBlocked : 0;
       return SQL_SUCCESS;
     },
     [](Get get) { return get.value(get.options.cBlockLobs != 0); }},
    whileClosed<&Options::fStreamGetData>(SQL_ATTR_STREAM_GETDATA),
    whileClosed<&Options::fAppUsesLobLocator>(SQL_ATTR_APP_USES_LOB_LOCATOR),
    checked<&Options::fAllowInterleavedGetData, setInterleavedGetData>(
        SQL_ATTR_ALLOW_INTERLEAVED_GETDATA),
    checked<&Options::fInterleavedPutData, setInterleavedPutData>(SQL_ATTR_INTERLEAVED_PUTDATA),
    checked<&Options::fInterleavedStreamPutData, setInterleavedStreamPutData>(
        SQL_ATTR_INTERLEAVED_STREAM_PUTDATA),
    plain<&Options::sClientLobBuffering>(SQL_ATTR_CLIENT_LOB_BUFFERING),
    plain<&Options::fStreamOutputLobOnCall>(SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL),

    odbc2Option(checked<&Options::iQueryTimeout, setQueryTimeout>(SQL_ATTR_QUERY_TIMEOUT, any)),
    odbc2Option(checked<&Options::fAsyncEnable, setAsync>(SQL_ATTR_ASYNC_ENABLE)),
    checked<&Options::fTxnIsolation, setIsolation>(SQL_ATTR_TXN_ISOLATION, {1, 128}, CursorClosed),
    checked<&Options::fTxnIsolation, setIsolation>(SQL_STMTTXN_ISOLATION, {1, 128}, CursorClosed),
    checked<&Options::fEnableAutoIpd, setAutoIpd>(SQL_ATTR_ENABLE_AUTO_IPD),
    checked<&Options::fDeferredPrepare, setDeferredPrepare>(SQL_ATTR_DEFERRED_PREPARE),
    checked<&Options::iInsertBuffering, setInsertBuffering>(SQL_ATTR_INSERT_BUFFERING, {0, 2}),
    checked<&Options::iStmtConcentrator, setConcentrator>(
        SQL_ATTR_STMT_CONCENTRATOR, {StmtConcentrator::off, StmtConcentrator::withLiterals}),
    checked<&Options::fXqueryStatement, setXquery>(SQL_ATTR_XQUERY_STATEMENT),
    checked<&Options::fExtendedIndicators,
            unlessInForce<&Options::fExtendedIndicators, setExtendedIndicators>>(
        SQL_ATTR_EXTENDED_INDICATORS),
    checked<&Options::fExtendedParamData, setExtendedParamData>(SQL_ATTR_ENABLE_EXTENDED_PARAMDATA),
    {SQL_ATTR_PARAMOPT_ATOMIC, any, setAtomic,
     [](Get get) { return get.value(!get.options.flExecOptions.has(ExecOption::NonAtomic)); }},
    {SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, any, setQueryOptLevelWhereCapable, queryOptLevel},
    {SQL_ATTR_REOPT,
     {Options::reoptNone, 4},
     storeWhileClosed<&Options::iReopt, setReopt>,
     [](Get get) {
       // The capability is tested on reading too, so a statement on a server without it reports
       // reoptNone whatever its option holds.
       return get.value(get.dbc.can(Capability::Reopt) ? get.options.iReopt : Options::reoptNone);
     }},
    {SQL_ATTR_INFO_PROGRAMID, any, setProgramId, storedText<&Options::pszInfoProgramId>, Text},
    {SQL_ATTR_CLIENT_TIME_ZONE, any, setTimeZone,
     [](Get get) {
       return postText(get.diag, get.out.write(get.dbc, get.options.szClientTimeZone, cpUtf8));
     },
     Text},
    odbc2Option(plain<&Options::fNoScan>(SQL_ATTR_NOSCAN)),
    plain<&Options::fNoDescribe>(SQL_NODESCRIBE, flag, CursorClosed),
    plain<&Options::fNoDescribeInput>(SQL_ATTR_NODESCRIBE_INPUT),
    plain<&Options::iStaticMode>(SQL_ATTR_STATICMODE, {0, 2}),
    plain<&Options::fCallRetValAsParm>(SQL_ATTR_CALL_RETVAL_AS_PARM, flag, NotAnOption),
    plain<&Options::fColumnwiseMri>(SQL_ATTR_COLUMNWISE_MRI),
    plain<&Options::fIsReadOnlySql>(SQL_ATTR_ISREADONLYSQL),
    plain<&Options::fFreeMemoryOnStmtClose>(SQL_ATTR_FREE_MEMORY_ON_STMTCLOSE),
    plain<&Options::sRetryOnMerge>(SQL_ATTR_RETRY_ON_MERGE, {0, 6}),
    {SQL_ATTR_PREPARE_BATCH_ONLY, flag, store<&Options::fPrepareBatchOnly>},
    {SQL_ATTR_METADATA_ID, flag, store<&Options::fMetadataId>, stored<&Options::fMetadataId>},
    readOnly(SQL_ATTR_CALL_RETURN,
             [](Get get) {
               // Only a CALL has a return value; for other statements the answer is -1, whatever
               // iCallReturn holds.
               return get.value(get.stmt.sStmtType == StmtType::Call ? get.options.iCallReturn
                                                                     : -1);
             }),
    readOnly(SQL_ATTR_GET_GENERATED_VALUE, insertedValue<&Options::pszGeneratedValue>, Text),
    readOnly(SQL_ATTR_GET_SERIAL_VALUE, insertedValue<&Options::pszSerialValue>, Text),
    readOnly(SQL_ATTR_SQLDD, [](Get get) { return get.value(get.stmt.pDescribeDD.get()); }),
    readOnly(attrStatementType, statementType),

    // The driver has no bulk load: every value is refused, the one in force too, so that no
    // application takes a load for begun or ended.
    {SQL_ATTR_USE_LOAD_API, any, refused<Msg::NotCapable>, stored<&Options::iUseLoadApi>},
    checked<&Options::fLoadRecoverable, setLoadRecoverable>(SQL_ATTR_LOAD_RECOVERABLE),
    checked<&Options::cLoadStatsMode, setLoadStatsMode>(SQL_ATTR_LOAD_STATS_MODE, {' ', 'Z'}),
    loadPath<&Options::pszLoadCopyLocation>(SQL_ATTR_LOAD_COPY_LOCATION),
    loadPath<&Options::pszLoadMessageFile>(SQL_ATTR_LOAD_MESSAGE_FILE),
    loadPath<&Options::pszLoadTempFilesPath>(SQL_ATTR_LOAD_TEMP_FILES_PATH),
    {SQL_ATTR_LOAD_MODIFIED_BY,
     any,
     store<&Options::pszLoadModifiedBy>,
     storedText<&Options::pszLoadModifiedBy>,
     {Text, NotAnOption}},
    plain<&Options::iLoadSaveCount>(SQL_ATTR_LOAD_SAVECOUNT, any),
    plain<&Options::iLoadCpuParallelism>(SQL_ATTR_LOAD_CPU_PARALLELISM, any),
    plain<&Options::iLoadDiskParallelism>(SQL_ATTR_LOAD_DISK_PARALLELISM, any),
    plain<&Options::iLoadDataBufferSize>(SQL_ATTR_LOAD_DATA_BUFFER_SIZE, any),
    plain<&Options::iLoadIndexingMode>(SQL_ATTR_LOAD_INDEXING_MODE, {0, 3}),
    plain<&Options::iLoadInfoVer>(SQL_ATTR_LOAD_INFO_VER, any),
    plain<&Options::sLoadAccessLevel>(SQL_ATTR_LOAD_ACCESS_LEVEL, {0, 2}),
    plain<&Options::iLoadReplaceOption>(SQL_ATTR_LOAD_REPLACE_OPTION, {0, 3}, NotAnOption),
    plain<&Options::pLoadInfo>(SQL_ATTR_LOAD_INFO, any, pointerRules),
    plain<&Options::pLoadRowsRead>(SQL_ATTR_LOAD_ROWS_READ_PTR, any, pointerRules),
    plain<&Options::pLoadRowsSkipped>(SQL_ATTR_LOAD_ROWS_SKIPPED_PTR, any, pointerRules),
    plain<&Options::pLoadRowsCommitted>(SQL_ATTR_LOAD_ROWS_COMMITTED_PTR, any, pointerRules),
    plain<&Options::pLoadRowsLoaded>(SQL_ATTR_LOAD_ROWS_LOADED_PTR, any, pointerRules),
    plain<&Options::pLoadRowsRejected>(SQL_ATTR_LOAD_ROWS_REJECTED_PTR, any, pointerRules),
    plain<&Options::pLoadRowsDeleted>(SQL_ATTR_LOAD_ROWS_DELETED_PTR, any, pointerRules),

    work(SQL_ATTR_CHAINING_BEGIN),
    work(SQL_ATTR_CHAINING_END),
    {CLI_ATTR_SQLJ_PID, any, setSqljProgramId, nullptr, Address},
    {SQL_ATTR_OLEDB_STATSMODE, {1, 2}, store<&Options::sOledbStatsMode>},
    {SQL_ATTR_ZN8ZLOAD_LOADSTMT, any, setLoadStatement, loadText<&cliHostLoad::pszZloadStmt>, Text},
    {SQL_ATTR_ZN8ZLOAD_RECDELIM,
     {0, 3},
     setLoadRecordDelimiter,
     loadNumber<&cliHostLoad::iZloadRecDelim>},
    work(SQL_ATTR_ZN8ZLOAD_BEGIN),
    work(SQL_ATTR_ZN8ZLOAD_END),
    {SQL_ATTR_ZN8ZLOAD_FILETYPE, {1, 3}, setLoadFileType, loadNumber<&cliHostLoad::iZloadFileType>},
    {SQL_ATTR_ZN8ZLOAD_MSGFILE, any, setLoadMessageFile, loadText<&cliHostLoad::pszZloadMsgFile>,
     Text},
    {SQL_ATTR_ZN8ZLOAD_UTILITYID, any, setLoadUtilityId, loadUtilityId, Text},

    {SQL_ATTR_DISABLE_CAPTURE, any, setCaptureDisabled},

    // Known, but without effect.
    {SQL_ATTR_PREFETCH, flag, fixedAt<0>, always<0>},
    {SQL_ATTR_ENABLE_IPD_SETTING, flag, fixedAt<0>, always<0>},
    {SQL_ATTR_MINMEMORY_USAGE, any, ignore, [](Get get) { return get.nothing(); }},
    {1266, any, ignore},
    {1267, any, ignore},
};

}  // namespace

// An id that isn't in the table yields a read-only row without a read function, so callers get a
// valid reference in every case and must check the row's functions before calling them. The row is
// static, so the reference outlives the call.
const StmtAttribute& findAttribute(SQLINTEGER id) {
  static constexpr StmtAttribute unknown = readOnly(0, nullptr);
  const auto* attribute = std::ranges::find(attributes, id, &StmtAttribute::id);
  return attribute == std::end(attributes) ? unknown : *attribute;
}

}  // namespace zn8::stmtattr
