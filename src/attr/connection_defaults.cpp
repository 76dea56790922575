// Connection attributes of transactions, of the standard ODBC set, and the defaults that the
// connection keeps for its statements.
#include "attr/connection_rows.h"
#include "exec/cancel.h"
#include "exec/transaction.h"

namespace zn8::connattr {

// ---- Transactions (standard ODBC attributes) ----

namespace {

bool supportsLevel(const cliDbc& dbc, int64_t level) {
  return dbc.txnIsolationOptions.has(static_cast<Isolation>(level));
}

}  // namespace

// Strict and lenient callers part ways here: a value that is no level is refused for a strict
// caller and taken as read committed for a lenient one. A real level that the server lacks is
// replaced for both, with 01S02.
SQLRETURN setIsolation(Set set) {
  cliDbc& dbc = set.dbc;
  // A lenient caller in read-only mode gets NoCommit whatever level it asked for. This writes
  // apply directly, so the change isn't reported.
  if (!set.isStrict() && set.options.iAccessMode == SQL_MODE_READ_ONLY &&
      dbc.txnIsolationOptions.has(Isolation::NoCommit)) {
    set.apply = static_cast<int64_t>(Isolation::NoCommit);
  }
  // Exactly one bit may be given: 3, which joins levels 1 and 2, is not a level.
  constexpr auto isLevel = oneOf<1, 2, 4, 8, 32, 64, 128>;
  if (!isLevel(set.apply)) {
    if (set.isStrict()) return set.badValue();
    set.apply = SQL_TXN_READ_COMMITTED;
  } else if (!supportsLevel(dbc, set.apply)) {
    set.replace(dbc.keepsNoLog() ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED);
  }
  set.defaults.fTxnIsolation = static_cast<int32_t>(set.apply);
  // The flag stops setAccessMode from choosing a level of its own. A lenient request that ends as
  // read committed doesn't raise it: a lenient 3 is stored as 2, and a later change of access mode
  // may still move the level.
  if (set.isStrict() || set.apply != SQL_TXN_READ_COMMITTED) set.defaults.fTxnIsolationSet = true;
  return SQL_SUCCESS;
}

// JDBC and Patch2 item 65 keep the level for the statements allocated from now on.
bool handsOnIsolation(const cliDbc& dbc) {
  return dbc.pEnvInfo->sAppType != AppType::Jdbc &&
         !dbc.patchFlags.has(Patch2::IsolationForNewStmts);
}

// An open cursor is an obstacle only where the new level also reaches the statements that exist.
// Where it is kept for later statements, the level may change under open cursors.
SQLRETURN setConnectionIsolation(Set set) {
  if (handsOnIsolation(set.dbc) && set.anyCursorOpen()) return set.refuse(Msg::InvalidAtThisTime);
  return setIsolation(set);
}

namespace {

// The handle is tested before it is read, since a connection without a session has none. Of the
// states of a unit of work, only Updated calls for a commit.
bool needsCommitFirst(const cliDbc& dbc) {
  if (!dbc.pConHandle || !dbc.isConnected()) return false;
  return dbc.pConHandle->unitOfWork == UnitOfWork::Updated;
}

}  // namespace

SQLRETURN setAutoCommit(Set set) {
  cliDbc& dbc = set.dbc;
  constexpr int64_t withoutCommit = 2;
  if (!within<0, withoutCommit>(set.number)) return set.badValue();
  // An enlisted connection stores nothing here: on is accepted as it stands and the other values
  // are refused. autoCommit answers on for it, whatever the options hold.
  if (dbc.fEnlisted) {
    return set.number == SQL_AUTOCOMMIT_ON ? SQL_SUCCESS : set.refuse(Msg::InvalidAtThisTime);
  }
  // An unlogged database has no unit of work to commit: autocommit stays off, and a request for it
  // is answered with the value that stands.
  if (dbc.keepsNoLog()) {
    if (set.number != SQL_AUTOCOMMIT_OFF) set.changed = true;
    return SQL_SUCCESS;
  }
  // Only the value 1 depends on the connect type; 0 and 2 go on to the steps below.
  if (set.number == SQL_AUTOCOMMIT_ON && dbc.pEnvInfo->sConnectType != concurrentTransactions)
    return set.refuse(Msg::InvalidAtThisTime);

  set.options.fAutoCommitNoCommit = set.number == withoutCommit;
  SQLRETURN rc = SQL_SUCCESS;
  // Asking for 1 counts as a switch even if autocommit is on already; 0 or 2 counts only if it is
  // on now. So 0 given while it is off commits nothing, and the open work stays open.
  const bool switching = set.number == SQL_AUTOCOMMIT_ON || set.options.fAutoCommit;
  if (set.attribute == SQL_ATTR_AUTOCOMMIT && switching && needsCommitFirst(dbc)) {
    // What was done under the old setting is committed under it.
    rc = CLI_miscEndTran(dbc, SQL_COMMIT, set.diag);
    if (failed(rc)) return rc;
  }
  set.options.fAutoCommit = set.number != SQL_AUTOCOMMIT_OFF;
  // Not simply SQL_SUCCESS: a warning from the commit has to reach the caller.
  return rc;
}

// The order matters: enlistment overrides both options, and 2 has to be answered before
// fAutoCommit is read, because that field is also true for 2 and can't tell it from 1.
SQLRETURN autoCommit(Get get) {
  if (get.dbc.fEnlisted) return get.value(SQL_AUTOCOMMIT_ON);
  if (get.options.fAutoCommitNoCommit) return get.value(2);
  return get.value(get.options.fAutoCommit);
}

SQLRETURN setAccessMode(Set set) {
  set.options.iAccessMode = static_cast<int32_t>(set.number);
  // A level that was asked for explicitly outranks the one that the access mode would imply.
  if (set.defaults.fTxnIsolationSet) return SQL_SUCCESS;
  int32_t& level = set.defaults.fTxnIsolation;
  if (set.number == SQL_MODE_READ_WRITE) {
    level = SQL_TXN_READ_COMMITTED;
  } else if (!set.dbc.isConnected()) {
    // Before a connect there is no server whose levels could be looked up, so the read-only level
    // is taken without a test.
    level = SQL_TXN_READ_UNCOMMITTED;
  } else if (supportsLevel(set.dbc, static_cast<int64_t>(Isolation::NoCommit))) {
    // For read-only work on a live connection the first supported choice wins: NoCommit, then read
    // uncommitted, and read committed if neither is there.
    level = static_cast<int32_t>(Isolation::NoCommit);
  } else {
    level = supportsLevel(set.dbc, SQL_TXN_READ_UNCOMMITTED) ? SQL_TXN_READ_UNCOMMITTED
                                                             : SQL_TXN_READ_COMMITTED;
  }
  return SQL_SUCCESS;
}

// Kept for the statements allocated later, which time out as if each had been given it.
SQLRETURN setQueryTimeout(Set set) {
  if (cliGlobalCB.iQueryTimeoutInterval == 0) set.replace(0);
  if (set.number != 0 && !CLI_sqlCanInterrupt(set.dbc)) set.replace(0);
  // The thread is started only for a timeout that is still nonzero after the replacements above.
  // If it can't start, the earlier default stays in place.
  if (set.apply != 0 && failed(CLI_utlStartQueryTimeoutThread(set.diag))) return SQL_ERROR;
  if (const int32_t seconds = CLI_optTimeoutSeconds(set.apply); seconds != set.apply) {
    set.replace(seconds);
  }
  set.defaults.iQueryTimeout = static_cast<int32_t>(set.apply);
  return SQL_SUCCESS;
}

SQLRETURN setAsync(Set set) {
  const cliDbc& dbc = set.dbc;
  // A request for asynchronous work is taken as off, with 01S02, in each of these cases. A request
  // for 0 passes without a warning.
  if (set.number == 1 && (!dbc.fAsyncAllowed || dbc.fEnlisted || dbc.fConnectWithXa))
    set.replace(0);
  set.defaults.fAsyncEnable = set.apply != 0;
  return SQL_SUCCESS;
}

// Each statement adjusts the kind of cursor for itself; the defaults keep the request for the
// statements allocated later, and answer for it.
SQLRETURN setCursorAspect(Set set) {
  // The adjustment works on a copy, so that a refused request leaves the defaults as they were,
  // even if the call had already altered some of the related attributes.
  Defaults trial = set.defaults;
  const Msg outcome =
      CLI_optAdjustCursorAttrs(set.dbc, trial, set.attribute, static_cast<int32_t>(set.number));
  if (outcome == Msg::OptionValueChanged) {
    set.changed = true;
  } else if (outcome != Msg::None) {
    return set.refuse(outcome);
  }
  set.defaults = trial;
  return SQL_SUCCESS;
}
SQLRETURN cursorAspect(Get get) {
  return get.value(CLI_optGetCursorAttr(get.dbc, get.defaults, get.attribute));
}

SQLRETURN setLoginTimeout(Set set) {
  set.options.iLoginTimeout = static_cast<int32_t>(set.number);
  set.options.iConnectTimeoutAux = 0;
  // The flag tells a timeout of 0 that was given from one that was never set.
  set.options.stmtOptionFlags.set(ConnOption::LoginTimeoutGiven);
  return SQL_SUCCESS;
}

SQLRETURN setAnsiApp(Set set) {
  cliDbc& dbc = set.dbc;
  // With Unicode disabled the request is accepted but has no effect, and fAnsiAppSet isn't raised
  // either.
  if (dbc.fDisableUnicode) return SQL_SUCCESS;
  dbc.fUnicodeApp = dbc.fUnicodeClient = set.number == 0;
  dbc.fAnsiAppSet = true;
  return SQL_SUCCESS;
}

SQLRETURN setTimestampTruncWarning(Set set) {
  set.dbc.biParms.InputOptions.assign(InputOption::TruncWarning, set.number == 1);
  return SQL_SUCCESS;
}

SQLRETURN timestampTruncWarning(Get get) {
  return get.value(get.dbc.biParms.InputOptions.has(InputOption::TruncWarning));
}

SQLRETURN setTrackCommunication(Set set) {
  set.options.stmtOptionFlags.set({ConnOption::CollectCommCounters, ConnOption::NetworkStatistics});
  set.options.fTrackCommCost = true;
  return SQL_SUCCESS;
}

// Each counter starts again from 0 once it has been read.

// ---- Statement defaults ----

SQLRETURN setHold(Set set) {
  const cliDbc& dbc = set.dbc;
  // Before the connect no server has said that it can't hold cursors.
  const bool refusesHold = dbc.isConnected() && !dbc.can(Capability::CursorHold);
  if (set.number == 1 && (refusesHold || dbc.fConnectWithXa || dbc.fEnlisted)) set.replace(0);
  // Under MultiConnect no cursor is held over a commit: a hold asked for is taken as none.
  if (cliGlobalCB.fMultiConnect) {
    // This has to come before the replacement, which would lose the request. A hold of 1 that
    // passed the test above is remembered as requested, then applied as 0: WithHold is cleared and
    // the caller gets 01S02.
    set.defaults.fRequestedHold = set.apply == 1;
    if (set.apply == 1) set.replace(0);
  }
  set.defaults.stmtDefaultWord.assign(CursorAttr::WithHold, set.apply == 1);
  return SQL_SUCCESS;
}

SQLRETURN setCloseBehavior(Set set) {
  if (set.number == 1 && !set.serverHas(ServerFeature::CloseBehavior)) set.replace(0);
  set.defaults.stmtDefaultWord.assign(CursorAttr::ReleaseLocksOnClose, set.apply == 1);
  return SQL_SUCCESS;
}

SQLRETURN setAtomic(Set set) {
  // A value other than 0 and 1 is an error for a strict caller; for a lenient one it is accepted
  // and nothing is stored.
  if (!flag(set.number)) return set.isStrict() ? set.refuse(Msg::NotCapable) : SQL_SUCCESS;
  if (set.number == 1 && !set.dbc.can(Capability::AtomicArray)) {
    if (set.isStrict()) {
      set.replace(0);
    } else {
      // The lenient caller gets the same fallback as the strict one, but without 01S02.
      set.apply = 0;
    }
  }
  // The option bit has the opposite sense of the attribute: 1 clears NonAtomic, 0 sets it.
  set.defaults.flExecOptions.assign(ExecOption::NonAtomic, set.apply != 1);
  return SQL_SUCCESS;
}

// Two bits hold three states: EarlyClose for on, EarlyCloseOff for off, and neither for leaving it
// to the server. Each path sets at most one and clears the other, which earlyClose relies on.
SQLRETURN setEarlyClose(Set set) {
  Flags<CursorAttr>& word = set.defaults.stmtDefaultWord;
  if (set.number == 1) {
    word.set(CursorAttr::EarlyClose);
    word.clear(CursorAttr::EarlyCloseOff);
    return SQL_SUCCESS;
  }
  // Leaving early close on is a condition of committing at the end of the data. An explicit
  // setCommitOnEof therefore makes any value but 1 fail here, before anything is changed;
  // otherwise the commit is dropped along with early close.
  const bool commitsAtEnd = set.defaults.sCommitOnEof == SQL_TRUE;
  if (commitsAtEnd && set.dbc.connKeywordFlags.has(ConnKeywordFlag::CommitOnEofGiven))
    return set.refuse(Msg::InvalidAtThisTime);
  set.defaults.sCommitOnEof = 0;
  word.clear(CursorAttr::EarlyClose);
  word.assign(CursorAttr::EarlyCloseOff, set.number == 0);
  return SQL_SUCCESS;
}

enum EarlyClose { earlyCloseOff, earlyCloseOn, earlyCloseByServer };
SQLRETURN earlyClose(Get get) {
  const Flags<CursorAttr> word = get.defaults.stmtDefaultWord;
  if (word.has(CursorAttr::EarlyCloseOff)) return get.value(earlyCloseOff);
  return get.value(word.has(CursorAttr::EarlyClose) ? earlyCloseOn : earlyCloseByServer);
}

SQLRETURN setDeferredPrepare(Set set) {
  set.defaults.fDeferredPrepare = set.number == 1;
  // Preparing at once also turns automatic IPD on; going back to deferred prepares leaves it on.
  if (set.number == 0) set.defaults.fEnableAutoIpd = true;
  return SQL_SUCCESS;
}

SQLRETURN setQueryOptimizationLevel(Set set) {
  // Before a connect the level is stored untested. queryOptimizationLevel repeats the test, so a
  // level given early reads as not set once the server turns out to lack the capability.
  if (set.dbc.isConnected() && !set.dbc.can(Capability::QueryOptLevel)) {
    set.defaults.iQueryOptLevel = Defaults::levelNotSet;
    return set.refuse(Msg::NotCapable);
  }
  set.defaults.iQueryOptLevel = set.options.iQueryOptimizationLevel =
      static_cast<int32_t>(set.number);
  if (isTracing()) traceNote("Default QUERY OPTIMIZATION", set.number);
  return SQL_SUCCESS;
}

SQLRETURN queryOptimizationLevel(Get get) {
  if (get.dbc.isConnected() && !get.dbc.can(Capability::QueryOptLevel))
    return get.value(Defaults::levelNotSet);
  return get.value(get.defaults.iQueryOptLevel);
}

SQLRETURN setExtendedParamData(Set set) {
  set.defaults.fExtendedParamData = set.number == 1;
  if (set.number == 1) set.dbc.cliCapability.clear(Capability::StreamPutData);
  return SQL_SUCCESS;
}

SQLRETURN setDescribeCall(Set set) {
  // The caller's -1 is stored as the internal mark for not set, and describeCall turns it back
  // into -1.
  set.options.iDescribeCall =
      set.number == -1 ? Options::describeCallNotSet : static_cast<int32_t>(set.number);
  if (set.number == 1) set.defaults.stopDeferringPrepares();
  return SQL_SUCCESS;
}

SQLRETURN describeCall(Get get) {
  const int32_t value = get.options.iDescribeCall;
  return get.value(value == Options::describeCallNotSet ? -1 : value);
}

SQLRETURN setDescribeBehavior(Set set) {
  // Converted to unsigned, -1 would turn on every bit of the word, so it is kept out before the
  // cast.
  if (set.number == -1) return set.badValue();
  // One value covers input and output, so both are marked as given. describeBehavior returns the
  // whole word, these two marks included.
  set.options.flDescribeBehavior = Flags<DescribeBehavior>::fromBits(
      static_cast<uint32_t>(set.number) | static_cast<uint32_t>(DescribeBehavior::InputLevelGiven) |
      static_cast<uint32_t>(DescribeBehavior::OutputLevelGiven));
  return SQL_SUCCESS;
}

SQLRETURN describeBehavior(Get get) { return get.value(get.options.flDescribeBehavior.bits()); }

// Levels 0 to 3 are kept as none or one of three bits.

SQLRETURN setReopt(Set set) {
  // Any level but none needs both the server's capability and the default package set; otherwise
  // none is applied, with 01S02.
  if (set.number != Defaults::reoptNone &&
      (!set.dbc.can(Capability::Reopt) ||
       set.options.szCurrentPackageSet != Options::defaultPackageSet))
    set.replace(Defaults::reoptNone);
  // One statement of this kind is enough to refuse the change, and that holds for a request for
  // none as well.
  const bool blocked = set.anyStatement([](const cliStmt& stmt) {
    return stmt.stmtOptions.fSqljPackage || stmt.stmtOptions.iStaticMode == StaticMode::Match ||
           stmt.isCursorOpen();
  });
  if (blocked) return set.refuse(Msg::InvalidAtThisTime);
  set.defaults.iReopt = static_cast<int32_t>(set.apply);
  return SQL_SUCCESS;
}

SQLRETURN reopt(Get get) {
  // The conditions are tested again because the package set may have changed since the level was
  // stored. While they fail the answer is none, but the stored level is kept.
  const bool applies = get.dbc.can(Capability::Reopt) &&
                       get.options.szCurrentPackageSet == Options::defaultPackageSet;
  return get.value(applies ? get.defaults.iReopt : Defaults::reoptNone);
}

SQLRETURN setLobCacheSize(Set set) {
  set.options.iLobCacheSize = static_cast<int32_t>(set.number);
  set.defaults.ulLobCacheSize = set.number;
  return SQL_SUCCESS;
}

SQLRETURN maxLobBlockSize(Get get) {
  return get.value(std::max<int64_t>(get.defaults.ulMaxLobBlockSize, 0));
}

SQLRETURN setAccessResolution(Set set) {
  set.options.iConcurrentAccessResolution = static_cast<zn8::AccessResolution>(set.number);
  using enum CursorAttr;
  Flags<CursorAttr>& word = set.defaults.stmtDefaultWord;
  // All three bits go first, so that at most one is set afterwards. A 3 for a server without
  // SkipLockedData leaves none set, though the options still hold the 3.
  word.clear({CurrentlyCommitted, WaitForOutcome, SkipLockedData});
  // Without a session there are no server features to ask about, so only the number in the options
  // records the request.
  if (!set.hasSession()) return SQL_SUCCESS;
  if (set.serverHas(ServerFeature::AccessResolution)) {
    if (set.number == 1) word.set(CurrentlyCommitted);
    if (set.number == 2) word.set(WaitForOutcome);
  }
  if (set.number == 3 && set.serverHas(ServerFeature::SkipLockedData)) word.set(SkipLockedData);
  return SQL_SUCCESS;
}

SQLRETURN setConcentrator(Set set) {
  set.defaults.iStmtConcentrator = static_cast<int32_t>(set.number);
  applyConcentrator(set.defaults.flExecOptions, set.number,
                    set.dbc.isConnected() && set.serverHas(ServerFeature::StatementConcentrator));
  return SQL_SUCCESS;
}

SQLRETURN setInterleavedGetData(Set set) {
  if (set.dbc.serverIs(ServerType::Velmoran)) return set.refuse(Msg::NotCapable);
  const bool on = set.number == 1;
  set.defaults.fAllowInterleavedGetData = set.defaults.fInterleavedGetDataActive = on;
  // The statements that exist are switched at once as well, so they don't differ from those
  // allocated later.
  set.forEachStatement([&](cliStmt& stmt) {
    stmt.stmtOptions.fAllowInterleavedGetData = stmt.stmtOptions.fInterleavedGetDataActive = on;
  });
  return SQL_SUCCESS;
}

SQLRETURN setCommitOnEof(Set set) {
  // The test is true for any statement, so a single allocated one, prepared or not, refuses the
  // change.
  if (set.anyStatement([](const cliStmt&) { return true; }))
    return set.refuse(Msg::InvalidAtThisTime);
  set.defaults.sCommitOnEof = set.number == 1 ? SQL_TRUE : SQL_FALSE;
  // Raised for 0 as well as 1; setEarlyClose refuses only when the commit is also on.
  set.dbc.connKeywordFlags.set(ConnKeywordFlag::CommitOnEofGiven);
  return SQL_SUCCESS;
}

SQLRETURN setClientTimeZone(Set set) {
  if (!set.serverHas(ServerFeature::TimeZones)) return set.refuse(Msg::NotCapable);
  if (set.given.isNull()) return SQL_ERROR;
  // At most 6 bytes pass: +05:30 just fits. A longer text brings a warning and leaves the previous
  // zone in force.
  if (set.text.size() >= longestTimeZone) return warn(set.diag, Msg::OptionValueChanged);
  set.defaults.szClientTimeZone = CLI_optSetTimeZone(set.text);
  if (CLI_utlCheckTimeZone(set.defaults.szClientTimeZone)) return SQL_SUCCESS;
  // Unlike a text that is too long, a zone that fails the check has already overwritten the old
  // one, so the default ends up empty.
  set.defaults.szClientTimeZone.clear();
  return warn(set.diag, Msg::OptionValueChanged);
}

SQLRETURN clientTimeZone(Get get) { return get.text(get.defaults.szClientTimeZone); }

}  // namespace zn8::connattr
