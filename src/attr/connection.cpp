// Connection attributes: one row each says when it may be set, to what, where it is kept, whether
// the connection's statements take it too, and how it is read. The set, get and option exports and
// their W twins all read the same rows.
#include "attr/connection.h"

#include <cstring>

#include "api/frame.h"
#include "api/util.h"
#include "attr/statement.h"
#include "config/files.h"
#include "config/keyword.h"
#include "conn/client_info.h"
#include "conn/conn.h"
#include "conn/session.h"
#include "convert/convert.h"
#include "convert/server_features.h"
#include "platform/drda/drda.h"
#include "platform/os/os.h"
#include "request/request.h"

namespace zn8 {
namespace {

using Options = cliConnectOptions;
using Defaults = cliStmtOptions;

// When an attribute may be set; each bit is one of the state rules, tested in this order.
enum class When : uint16_t {
  WhileLost = 0x1,          // allowed on a lost connection that still has its session record
  Connected = 0x2,          // 08003 before a connect
  DuringNeedData = 0x4,     // allowed while a statement waits for data at execution
  BeforeConnect = 0x8,      // HY011 once connected
  BeforeAnyConnect = 0x10,  // HY011 also while another connection of the environment is
  OutsideUnitOfWork = 0x20,
  BeforeAttach = 0x40,   // HY011 once the connection has a session record
  AfterAttach = 0x80,    // 08003 without a session record
  ConnectedOnly = 0x100  // HY011 unless connected
};

enum class Rule : uint8_t {
  Text = 0x1,            // the value is a string in the caller's encoding
  HandOn = 0x2,          // the connection's statements take it as well
  Unprepared = 0x4,      // ...and it is refused while any of them is prepared
  CallerValue = 0x8,     // ...as the caller gave it, not as it was applied
  NotASetOption = 0x10,  // a pointer, which SQLSetConnectOption refuses
  NotAGetOption = 0x20,  // likewise for SQLGetConnectOption
};

constexpr Flags<Rule> notAnOption{Rule::NotASetOption, Rule::NotAGetOption};
constexpr Flags<Rule> handedOnWhileUnprepared{Rule::HandOn, Rule::Unprepared};

constexpr int32_t smallestFetchBuffer = 65536;
constexpr int32_t largestFetchBuffer = 262144;
constexpr int32_t fetchBufferUnit = 32768;
constexpr int32_t largestTimeout = 32767;
constexpr size_t longestPackageSet = 129;
constexpr size_t longestProgramId = 255;
constexpr size_t longestProgramName = 20;
constexpr size_t longestClientInfoName = 255;
constexpr size_t longestTimeZone = 7;
constexpr int64_t sqljPackageLength = 292;
constexpr int32_t largestConnectNode = 999;
constexpr SQLINTEGER attrTimestampTruncAlias = 117;
constexpr SQLINTEGER attrCaptureFlag = 3009;
constexpr SQLINTEGER attrAutoIpd = 10001;
constexpr int16_t concurrentTransactions = 1;  // SQL_ATTR_CONNECTTYPE: each connection its own

struct ConnAccess {
  cliDbc& dbc;
  SQLINTEGER attribute;
  cliDiagArea& diag;
  Options& options = dbc.options;
  Defaults& defaults = dbc.options.stmtDefaults;

  SQLRETURN refuse(Msg why) const { return fail(diag, why); }
  bool hasSession() const { return dbc.pConHandle != nullptr; }
  bool serverHas(ServerFeature feature) const { return zn8::serverHas(dbc, feature); }
  bool inUnitOfWork() const {
    return hasSession() && dbc.pConHandle->unitOfWork != UnitOfWork::None;
  }
  template <class Visit>
  void forEachStatement(Visit visit) const {
    for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
      if (stmt) visit(*stmt);
    }
  }
  template <class Test>
  bool anyStatement(Test test) const {
    bool found = false;
    forEachStatement([&](cliStmt& stmt) { found = found || test(stmt); });
    return found;
  }
  bool anyCursorOpen() const {
    return anyStatement([](const cliStmt& stmt) { return stmt.isCursorOpen(); });
  }
};

struct ConnSetting : ConnAccess {
  Strictness strict;
  sqlca& ca;
  SQLPOINTER pointer;
  AppText given;
  std::string_view text;  // of a Text row, in the application's 8-bit code page
  int64_t number = reinterpret_cast<intptr_t>(pointer);
  mutable int64_t apply = number;  // what is stored, which a row may replace
  mutable bool changed = false;

  bool isStrict() const { return strict == Strictness::Strict; }
  // The value is taken, but as another: 01S02.
  void replace(int64_t value) const {
    apply = value;
    changed = true;
  }
  SQLRETURN badValue() const { return refuse(Msg::InvalidAttributeValue); }
  // A text's length as the caller gave it: SQL_NTS measured, any other negative one refused.
  SQLRETURN checkLength() const { return CLI_utlCheckStrLenArg(given, diag); }
};

struct ConnReading : ConnAccess {
  const OutText& out;
  ValueKind& kind;

  // A caller that declares a 32-bit buffer gets 32 bits; anybody else the 64 that ODBC 2 allows.
  SQLRETURN value(int64_t answer, SQLLEN reported = sizeof(int32_t)) const {
    const SQLLEN declared = out.capacity();
    const bool narrow =
        reported == sizeof(int32_t) &&
        (declared == sizeof(int32_t) || declared == SQL_IS_INTEGER || declared == SQL_IS_UINTEGER);
    if (out.data() != nullptr) {
      if (narrow) {
        const auto small = static_cast<int32_t>(answer);
        std::memcpy(out.data(), &small, sizeof small);
      } else {
        std::memcpy(out.data(), &answer, sizeof answer);
      }
    }
    kind = ValueKind::Integer;
    out.setLength(reported);
    return SQL_SUCCESS;
  }
  SQLRETURN text(std::string_view answer) const {
    kind = ValueKind::String;
    return out.write(dbc, answer, dbc.cpLocalChar, &diag);
  }
  // A text that was never set reports SQL_NULL_DATA and writes nothing.
  SQLRETURN textOrNull(std::string_view answer) const {
    if (!answer.empty()) return text(answer);
    out.setLength(SQL_NULL_DATA);
    return SQL_SUCCESS;
  }
};

using Set = const ConnSetting&;
using Get = const ConnReading&;

// ---- Accepted values ----

bool anyValue(int64_t) { return true; }
template <int64_t lowest, int64_t highest = INT64_MAX>
bool within(int64_t value) {
  return value >= lowest && value <= highest;
}
template <int64_t... values>
bool oneOf(int64_t value) {
  return ((value == values) || ...);
}
constexpr auto flag = within<0, 1>;

// ---- Plain fields ----

template <class T>
SQLRETURN assign(T& field, Set set) {
  if constexpr (std::is_same_v<T, String>) {
    field = set.text;
  } else if constexpr (std::is_pointer_v<T>) {
    field = static_cast<T>(set.pointer);
  } else {
    field = static_cast<T>(set.apply);
  }
  return SQL_SUCCESS;
}

SQLRETURN ignore(Set) { return SQL_SUCCESS; }
template <Msg why>
SQLRETURN refused(Set set) {
  return set.refuse(why);
}
template <Msg why>
SQLRETURN unreadable(Get get) {
  return get.refuse(why);
}
template <auto field>
SQLRETURN store(Set set) {
  return assign(set.options.*field, set);
}
template <auto field>
SQLRETURN storeDefault(Set set) {
  return assign(set.defaults.*field, set);
}
// Written to the saved options as well, so that a reset keeps it.
template <auto field>
SQLRETURN storeBoth(Set set) {
  assign(set.dbc.savedOptions.*field, set);
  return assign(set.options.*field, set);
}
template <auto field>
SQLRETURN storeInConnection(Set set) {
  return assign(set.dbc.*field, set);
}
template <ConnOption bit>
SQLRETURN storeOptionBit(Set set) {
  set.options.stmtOptionFlags.assign(bit, set.apply == 1);
  return SQL_SUCCESS;
}

template <auto field>
SQLRETURN stored(Get get) {
  return get.value(static_cast<int64_t>(get.options.*field));
}
template <auto field>
SQLRETURN storedDefault(Get get) {
  return get.value(static_cast<int64_t>(get.defaults.*field));
}
template <auto field>
SQLRETURN storedDefaultWide(Get get) {
  return get.value(static_cast<int64_t>(get.defaults.*field), sizeof(int64_t));
}
template <auto field>
SQLRETURN defaultPointer(Get get) {
  return get.value(reinterpret_cast<intptr_t>(get.defaults.*field), sizeof(void*));
}
template <auto field>
SQLRETURN storedInConnection(Get get) {
  return get.value(static_cast<int64_t>(get.dbc.*field));
}
template <auto field>
SQLRETURN storedText(Get get) {
  return get.text(get.options.*field);
}
template <ConnOption bit>
SQLRETURN optionBit(Get get) {
  return get.value(get.options.stmtOptionFlags.has(bit));
}
template <int64_t answer>
SQLRETURN always(Get get) {
  return get.value(answer);
}
template <int64_t only>
SQLRETURN fixedAt(Set set) {
  if (set.number != only) set.replace(only);
  return SQL_SUCCESS;
}

template <Capability capability, auto then, class Access = ConnSetting>
SQLRETURN needing(const Access& access) {
  return access.dbc.can(capability) ? then(access) : access.refuse(Msg::NotCapable);
}
template <auto then, class Access = ConnSetting>
SQLRETURN whileNoCursorOpen(const Access& access) {
  return access.anyCursorOpen() ? access.refuse(Msg::InvalidAtThisTime) : then(access);
}

// ---- Transactions (standard ODBC attributes) ----

bool supportsLevel(const cliDbc& dbc, int64_t level) {
  return dbc.txnIsolationOptions.has(static_cast<Isolation>(level));
}

SQLRETURN setIsolation(Set set) {
  cliDbc& dbc = set.dbc;
  if (!set.isStrict() && set.options.iAccessMode == SQL_MODE_READ_ONLY &&
      dbc.txnIsolationOptions.has(Isolation::NoCommit)) {
    set.apply = static_cast<int64_t>(Isolation::NoCommit);
  }
  constexpr auto isLevel = oneOf<1, 2, 4, 8, 32, 64, 128>;
  if (!isLevel(set.apply)) {
    if (set.isStrict()) return set.badValue();
    set.apply = SQL_TXN_READ_COMMITTED;
  } else if (!supportsLevel(dbc, set.apply)) {
    const bool unlogged = dbc.serverIs(ServerType::Velmoran) && !dbc.can(Capability::Transactions);
    set.replace(unlogged ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED);
  }
  set.defaults.fTxnIsolation = static_cast<int32_t>(set.apply);
  if (set.isStrict() || set.apply != SQL_TXN_READ_COMMITTED) set.defaults.fTxnIsolationSet = true;
  return SQL_SUCCESS;
}

// JDBC and Patch2 item 65 keep the level for the statements allocated from now on.
bool handsOnIsolation(const cliDbc& dbc) {
  return dbc.pEnvInfo->sAppType != AppType::Jdbc &&
         !dbc.patchFlags.has(Patch2::IsolationForNewStmts);
}

SQLRETURN setConnectionIsolation(Set set) {
  if (handsOnIsolation(set.dbc) && set.anyCursorOpen()) return set.refuse(Msg::InvalidAtThisTime);
  return setIsolation(set);
}

bool needsCommitFirst(const cliDbc& dbc) {
  if (!dbc.pConHandle || !dbc.isConnected()) return false;
  return dbc.pConHandle->unitOfWork == UnitOfWork::Updated;
}

SQLRETURN setAutoCommit(Set set) {
  cliDbc& dbc = set.dbc;
  constexpr int64_t withoutCommit = 2;
  if (!within<0, withoutCommit>(set.number)) return set.badValue();
  if (dbc.fEnlisted) {
    return set.number == SQL_AUTOCOMMIT_ON ? SQL_SUCCESS : set.refuse(Msg::InvalidAtThisTime);
  }
  if (dbc.serverIs(ServerType::Velmoran) && !dbc.can(Capability::Transactions))
    return set.refuse(Msg::InvalidAtThisTime);
  if (set.number == SQL_AUTOCOMMIT_ON && dbc.pEnvInfo->sConnectType != concurrentTransactions)
    return set.refuse(Msg::InvalidAtThisTime);

  set.options.fAutoCommitNoCommit = set.number == withoutCommit;
  SQLRETURN rc = SQL_SUCCESS;
  const bool switching = set.number == SQL_AUTOCOMMIT_ON || set.options.fAutoCommit;
  if (set.attribute == SQL_ATTR_AUTOCOMMIT && switching && needsCommitFirst(dbc)) {
    // What was done under the old setting is committed under it.
    rc = CLI_miscEndTran(dbc, SQL_COMMIT, set.diag);
    if (failed(rc)) return rc;
  }
  set.options.fAutoCommit = set.number != SQL_AUTOCOMMIT_OFF;
  return rc;
}

SQLRETURN autoCommit(Get get) {
  if (get.dbc.fEnlisted) return get.value(SQL_AUTOCOMMIT_ON);
  if (get.options.fAutoCommitNoCommit) return get.value(2);
  return get.value(get.options.fAutoCommit);
}

SQLRETURN setAccessMode(Set set) {
  set.options.iAccessMode = static_cast<int32_t>(set.number);
  if (set.defaults.fTxnIsolationSet) return SQL_SUCCESS;
  int32_t& level = set.defaults.fTxnIsolation;
  if (set.number == SQL_MODE_READ_WRITE) {
    level = SQL_TXN_READ_COMMITTED;
  } else if (!set.dbc.isConnected()) {
    level = SQL_TXN_READ_UNCOMMITTED;
  } else if (supportsLevel(set.dbc, static_cast<int64_t>(Isolation::NoCommit))) {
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
  if (set.apply != 0 && failed(CLI_utlStartQueryTimeoutThread(set.diag))) return SQL_ERROR;
  set.defaults.iQueryTimeout = static_cast<int32_t>(set.apply);
  return SQL_SUCCESS;
}

SQLRETURN setAsync(Set set) {
  const cliDbc& dbc = set.dbc;
  if (set.number == 1 && (!dbc.fAsyncAllowed || dbc.fEnlisted || dbc.fConnectWithXa))
    set.replace(0);
  set.defaults.fAsyncEnable = set.apply != 0;
  return SQL_SUCCESS;
}

// Each statement adjusts the kind of cursor for itself; the defaults keep the request for the
// statements allocated later, and answer for it.
SQLRETURN setCursorAspect(Set set) {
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
  set.options.stmtOptionFlags.set(ConnOption::LoginTimeoutGiven);
  return SQL_SUCCESS;
}

SQLRETURN setAnsiApp(Set set) {
  cliDbc& dbc = set.dbc;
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
template <size_t which>
SQLRETURN communicationCounter(Get get) {
  if (!get.hasSession()) return get.value(0);
  const NetworkStatistics& totals = get.dbc.pConHandle->statistics;
  const uint64_t now[] = {totals.bytesSent, totals.bytesReceived, totals.exchanges,
                          totals.exchanges};
  uint64_t& seen = get.options.commCountersRead[which];
  const uint64_t since = now[which] - std::min(seen, now[which]);
  seen = now[which];
  return get.value(static_cast<int32_t>(since));
}

// ---- Statement defaults ----

SQLRETURN setHold(Set set) {
  const cliDbc& dbc = set.dbc;
  if (set.number == 1 && (!dbc.can(Capability::CursorHold) || dbc.fConnectWithXa || dbc.fEnlisted))
    set.replace(0);
  if (cliGlobalCB.fMultiConnect) {
    set.defaults.fRequestedHold = set.apply == 1;
    set.apply = 0;
  }
  set.defaults.stmtDefaultWord.assign(CursorAttr::WithHold, set.apply == 1);
  return SQL_SUCCESS;
}

template <CursorAttr bit>
SQLRETURN defaultWordHas(Get get) {
  return get.value(get.defaults.stmtDefaultWord.has(bit));
}

SQLRETURN setCloseBehavior(Set set) {
  if (set.number == 1 && !set.serverHas(ServerFeature::CloseBehavior)) set.replace(0);
  set.defaults.stmtDefaultWord.assign(CursorAttr::ReleaseLocksOnClose, set.apply == 1);
  return SQL_SUCCESS;
}

SQLRETURN setAtomic(Set set) {
  if (!flag(set.number)) return set.isStrict() ? set.refuse(Msg::NotCapable) : SQL_SUCCESS;
  if (set.number == 1 && !set.dbc.can(Capability::AtomicArray)) {
    if (set.isStrict()) {
      set.replace(0);
    } else {
      set.apply = 0;
    }
  }
  set.defaults.flExecOptions.assign(ExecOption::NonAtomic, set.apply != 1);
  return SQL_SUCCESS;
}

SQLRETURN setEarlyClose(Set set) {
  Flags<CursorAttr>& word = set.defaults.stmtDefaultWord;
  if (set.number == 1) {
    word.set(CursorAttr::EarlyClose);
    word.clear(CursorAttr::EarlyCloseOff);
    return SQL_SUCCESS;
  }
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
  if (set.number == 0) set.defaults.fEnableAutoIpd = true;
  return SQL_SUCCESS;
}

SQLRETURN setQueryOptimizationLevel(Set set) {
  if (set.dbc.isConnected() && !set.dbc.can(Capability::QueryOptLevel)) {
    set.defaults.iQueryOptLevel = Defaults::levelNotSet;
    return set.refuse(Msg::NotCapable);
  }
  set.defaults.iQueryOptLevel = set.options.iQueryOptimizationLevel =
      static_cast<int32_t>(set.number);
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
  if (set.number == -1) return set.badValue();
  set.options.flDescribeBehavior = Flags<DescribeBehavior>::fromBits(
      static_cast<uint32_t>(set.number) | static_cast<uint32_t>(DescribeBehavior::InputLevelGiven) |
      static_cast<uint32_t>(DescribeBehavior::OutputLevelGiven));
  return SQL_SUCCESS;
}

SQLRETURN describeBehavior(Get get) { return get.value(get.options.flDescribeBehavior.bits()); }

// Levels 0 to 3 are kept as none or one of three bits.
constexpr uint32_t levelBits[] = {0, 1, 2, 4};

template <uint32_t group, int shift, DescribeBehavior given>
SQLRETURN setDescribeLevel(Set set) {
  Flags<DescribeBehavior>& word = set.options.flDescribeBehavior;
  const uint32_t bits = (word.bits() & ~group) | (levelBits[set.number] << shift);
  word = Flags<DescribeBehavior>::fromBits(bits | static_cast<uint32_t>(given));
  if (given == DescribeBehavior::OutputLevelGiven) set.options.flDescribeOutput = word;
  return SQL_SUCCESS;
}

template <int shift>
SQLRETURN describeLevel(Get get) {
  const uint32_t bits = (get.options.flDescribeBehavior.bits() >> shift) & 0xF;
  const auto* level = std::ranges::find(levelBits, bits);
  if (level == std::end(levelBits)) return SQL_SUCCESS;
  return get.value(level - std::begin(levelBits));
}

SQLRETURN setReopt(Set set) {
  if (set.number != Defaults::reoptNone &&
      (!set.dbc.can(Capability::Reopt) ||
       set.options.szCurrentPackageSet != Options::defaultPackageSet))
    set.replace(Defaults::reoptNone);
  const bool blocked = set.anyStatement([](const cliStmt& stmt) {
    return stmt.stmtOptions.fSqljPackage || stmt.stmtOptions.iStaticMode == StaticMode::Match ||
           stmt.isCursorOpen();
  });
  if (blocked) return set.refuse(Msg::InvalidAtThisTime);
  set.defaults.iReopt = static_cast<int32_t>(set.apply);
  return SQL_SUCCESS;
}

SQLRETURN reopt(Get get) {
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
  word.clear({CurrentlyCommitted, WaitForOutcome, SkipLockedData});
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
  Flags<ExecOption>& options = set.defaults.flExecOptions;
  options.clear({ExecOption::ConcentratorOff, ExecOption::ConcentratorWithLiterals});
  if (set.dbc.isConnected() && set.serverHas(ServerFeature::StatementConcentrator))
    options.set(set.number == 1 ? ExecOption::ConcentratorOff
                                : ExecOption::ConcentratorWithLiterals);
  return SQL_SUCCESS;
}

SQLRETURN setInterleavedGetData(Set set) {
  if (set.dbc.serverIs(ServerType::Velmoran)) return set.refuse(Msg::NotCapable);
  const bool on = set.number == 1;
  set.defaults.fAllowInterleavedGetData = set.defaults.fInterleavedGetDataActive = on;
  set.forEachStatement([&](cliStmt& stmt) {
    stmt.stmtOptions.fAllowInterleavedGetData = stmt.stmtOptions.fInterleavedGetDataActive = on;
  });
  return SQL_SUCCESS;
}

SQLRETURN setCommitOnEof(Set set) {
  if (set.anyStatement([](const cliStmt&) { return true; }))
    return set.refuse(Msg::InvalidAtThisTime);
  set.defaults.sCommitOnEof = set.number == 1 ? SQL_TRUE : SQL_FALSE;
  set.dbc.connKeywordFlags.set(ConnKeywordFlag::CommitOnEofGiven);
  return SQL_SUCCESS;
}

SQLRETURN setClientTimeZone(Set set) {
  if (!set.serverHas(ServerFeature::TimeZones)) return set.refuse(Msg::NotCapable);
  if (set.given.isNull()) return SQL_ERROR;
  if (set.text.size() >= longestTimeZone) return warn(set.diag, Msg::OptionValueChanged);
  set.defaults.szClientTimeZone = CLI_optSetTimeZone(set.text);
  if (CLI_utlCheckTimeZone(set.defaults.szClientTimeZone)) return SQL_SUCCESS;
  set.defaults.szClientTimeZone.clear();
  return warn(set.diag, Msg::OptionValueChanged);
}

SQLRETURN clientTimeZone(Get get) { return get.text(get.defaults.szClientTimeZone); }

// ---- Session settings, sent at once when connected ----

SQLRETURN setCurrentSchema(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;  // before the old value goes
  set.options.pszCurrentSchema = set.text;
  return SQL_SUCCESS;
}

SQLRETURN setCliSchema(Set set) {
  constexpr size_t longestSchema = 128;
  if (failed(set.checkLength())) return SQL_ERROR;
  set.options.pszCliSchema = String(set.text.substr(0, longestSchema));
  return SQL_SUCCESS;
}

SQLRETURN setExplain(Set set) {
  if (!set.dbc.isConnected() || !set.serverHas(ServerFeature::Explain))
    return set.refuse(Msg::NotCapable);
  if (set.dbc.serverIs(ServerType::Host) && (set.number == 1 || set.number == 3))
    return set.refuse(Msg::NotCapable);
  if (set.number > 3 || set.number < 0) return set.badValue();
  if (set.number != set.options.iZn8Explain) {
    if (const SQLRETURN rc = CLI_csiSetExplain(set.dbc, static_cast<int32_t>(set.number), set.diag);
        failed(rc))
      return rc;
  }
  set.options.iZn8Explain = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setMaxConn(Set set) {
  cliEnv& env = *set.dbc.pEnvInfo;
  if (!env.fConnectTypeLocked) env.iMaxConn = static_cast<uint32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setEnvironmentWord(Set set) {
  cliEnv& env = *set.dbc.pEnvInfo;
  (set.attribute == SQL_ATTR_CONNECTTYPE ? env.sConnectType : env.sSyncPoint) =
      static_cast<int16_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setPackageSet(Set set) {
  if (set.defaults.iReopt != Defaults::reoptNone) return set.refuse(Msg::InvalidAtThisTime);
  const bool blocked = set.anyStatement([](const cliStmt& stmt) {
    return stmt.stmtOptions.fSqljPackage || stmt.stmtOptions.iReopt != Defaults::reoptNone ||
           stmt.isCursorOpen();
  });
  if (blocked) return set.refuse(Msg::InvalidAtThisTime);
  if (failed(set.checkLength())) return SQL_ERROR;
  if (set.text.size() > longestPackageSet) return set.refuse(Msg::InvalidLength);
  set.options.szCurrentPackageSet = set.text;
  // The statements' sections now belong to another collection: they are prepared again.
  set.forEachStatement([&](cliStmt& stmt) {
    stmt.pszCollection = set.text;
    if (stmt.flState.has(cliStmtState::Prepared)) stmt.flState.set(cliStmtState::DefPrep);
  });
  return SQL_SUCCESS;
}

// A literal of its own, so that a quote in a name can't end it early.
String quotedLiteral(std::string_view text) {
  String literal;
  literal.reserve(2 * text.size() + 2);
  literal += '\'';
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  literal += '\'';
  return literal;
}

SQLRETURN setPackagePath(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  set.options.pszCurrentPackagePath = quotedLiteral(set.text);
  set.dbc.flReapply.set(ReapplyRegister::PackagePath);
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  return CLI_csiSetPackagePath(set.dbc, set.diag);
}

// A transform group is an SQL identifier; anything else would become part of the SQL around it.
bool isIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto rest = [&](char c) {
    return letter(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inside = text.substr(1, text.size() - 2);
    return !inside.empty() && inside.find('"') == std::string_view::npos;
  }
  return letter(text.front()) && std::ranges::all_of(text.substr(1), rest);
}

SQLRETURN setTransformGroup(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  if (!set.given.isNull() && set.given.length() != 0 && !isIdentifier(set.text))
    return set.badValue();
  set.options.pszTransformGroup = set.given.length() == 0 ? std::string_view() : set.text;
  if (!set.dbc.isConnected() || set.options.pszTransformGroup.empty()) return SQL_SUCCESS;
  return CLI_csiSetTransformGroup(set.dbc, set.diag);
}

SQLRETURN setImplicitXmlParse(Set set) {
  if (set.dbc.isConnected() && !set.dbc.can(Capability::SetXmlParse))
    return set.refuse(Msg::NotCapable);
  if (failed(set.checkLength())) return SQL_ERROR;
  String old = std::exchange(set.options.pszImplicitXmlParseOption,
                             set.given.length() == 0 ? std::string_view() : set.text);
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_csiSetImplicitXmlParseOption(set.dbc, set.diag);
  if (failed(rc)) set.options.pszImplicitXmlParseOption.clear();
  return rc;
}

SQLRETURN setRoundingMode(Set set) {
  const bool sends =
      set.serverHas(ServerFeature::Decfloat) &&
      (set.number != set.options.iDecfloatRoundingMode || set.dbc.serverIs(ServerType::OpenV95));
  if (sends) {
    const SQLRETURN rc =
        CLI_csiSetDecfloatRoundingMode(set.dbc, static_cast<int32_t>(set.number), set.diag);
    if (failed(rc)) return rc;
  }
  set.options.iDecfloatRoundingMode = static_cast<int32_t>(set.number);
  set.options.fDecfloatRoundingModeSet = true;
  set.dbc.flReapply.set(ReapplyRegister::RoundingMode);
  return SQL_SUCCESS;
}

SQLRETURN roundingMode(Get get) {
  if (!get.serverHas(ServerFeature::Decfloat)) return get.refuse(Msg::NotCapable);
  return get.value(get.options.iDecfloatRoundingMode);
}

SQLRETURN setForceRollback(Set set) {
  if (set.number == 1 && !set.dbc.serverIs(ServerType::Host)) return set.refuse(Msg::NotCapable);
  set.options.iForceRollback = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setSessionTimeZone(Set set) {
  if (!set.serverHas(ServerFeature::TimeZones)) return set.refuse(Msg::NotCapable);
  if (set.given.isNull()) return SQL_ERROR;
  set.dbc.sessionTimeZone = CLI_optSetTimeZone(set.text.substr(0, longestTimeZone));
  return set.hasSession() ? CLI_csiSetSessionTimeZone(set.dbc, set.diag) : SQL_SUCCESS;
}

SQLRETURN setSqlcodeMap(Set set) {
  cliDbc& dbc = set.dbc;
  if (!dbc.serverAddress) dbc.serverAddress.emplace();
  dbc.serverAddress->fSqlcodeMap = set.number == 1 ? SqlcodeMap::NoMap : SqlcodeMap::Map;
  dbc.fSqlcodeMapGiven = true;
  return SQL_SUCCESS;
}

SQLRETURN sqlcodeMap(Get get) {
  const auto& address = get.dbc.serverAddress;
  return get.value(address ? static_cast<int64_t>(address->fSqlcodeMap)
                           : static_cast<int64_t>(SqlcodeMap::Map));
}

SQLRETURN setSysNaming(Set set) {
  const bool on = set.number == 1;
  if (set.dbc.connState != ConnState::Allocated && on != set.options.fSysNaming) {
    if (const SQLRETURN rc = CLI_csiSetSysNaming(set.dbc, on, set.diag); failed(rc)) return rc;
  }
  return storeBoth<&Options::fSysNaming>(set);
}

SQLRETURN setSsa(Set set) {
  const SQLRETURN rc = CLI_csiSetSSA(set.dbc, set.number == 1, set.diag);
  if (!failed(rc)) set.options.stmtOptionFlags.assign(ConnOption::Ssa, set.number == 1);
  return rc;
}

SQLRETURN setQueryVargold(Set set) {
  set.options.iQueryVargold = static_cast<int32_t>(set.number);
  return set.dbc.isConnected() ? CLI_csiSetQueryTrap(set.dbc, set.diag) : SQL_SUCCESS;
}

SQLRETURN setConnectNode(Set set) {
  const auto node = static_cast<uint32_t>(set.number);
  if (node > largestConnectNode && node != DbcConfig::catalogNode) return set.badValue();
  set.dbc.connectNode = node;
  set.dbc.fConnectNodeGiven = true;
  return SQL_SUCCESS;
}

SQLRETURN setEnlistDotNet(Set set) {
  set.options.iEnlistInDtcDotNet = static_cast<uint32_t>(set.number);
  if (set.number == 0 && set.dbc.flDtcState.any()) {
    set.dbc.fDtcLocalMode = true;
    set.defaults.stmtDefaultWord.set(CursorAttr::WithHold);
  }
  return SQL_SUCCESS;
}

SQLRETURN setEnlist(Set set) {
  const cliDbc& dbc = set.dbc;
  if (set.number == 0 && !dbc.fEnlisted) return SQL_SUCCESS;
  const bool possible = dbc.pEnvInfo->sConnectType == concurrentTransactions &&
                        (set.options.fAutoCommit || dbc.fEnlisted) &&
                        cliGlobalCB.fPerConnectionLatching && !dbc.fXaConHandle;
  if (!possible) return set.refuse(Msg::InvalidAtThisTime);
  return CLI_xaEnlistInDTC(set.dbc, set.pointer, set.diag);
}

// Each format has a field in force and a saved one; a separator counts only with a free format.
template <auto field>
SQLRETURN setFormat(Set set) {
  Options& options = set.options;
  if (set.number == options.*field) return SQL_SUCCESS;
  constexpr int16_t firstFreeDateFormat = 5;
  constexpr int16_t freeTimeFormat = 9;
  if constexpr (field == &Options::sDateSep) {
    if (options.sDateFmt == 0) return set.refuse(Msg::DateSeparatorWithoutFormat);
    if (options.sDateFmt >= firstFreeDateFormat) storeBoth<field>(set);
  } else if constexpr (field == &Options::sTimeSep) {
    if (options.sTimeFmt == 0) return set.refuse(Msg::TimeSeparatorWithoutFormat);
    if (options.sTimeFmt == freeTimeFormat) storeBoth<field>(set);
  } else {
    storeBoth<field>(set);
  }
  if (!set.dbc.isConnected()) return SQL_SUCCESS;
  const SQLRETURN rc = CLI_csiSetDateTimeFormat(set.dbc, set.diag);
  if (failed(rc)) {
    for (Options* copy : {&set.dbc.options, &set.dbc.savedOptions}) {
      copy->sDateFmt = copy->sDateSep = copy->sTimeFmt = copy->sTimeSep = copy->sDecimalSep = 0;
    }
  }
  return rc;
}

SQLRETURN setReadOnlyConnection(Set set) {
  if (set.number == set.options.sReadOnlyConnection) return SQL_SUCCESS;
  return storeBoth<&Options::sReadOnlyConnection>(set);
}

SQLRETURN setReadOnlyDetection(Set set) {
  const cliDbc& dbc = set.dbc;
  const int32_t level = set.defaults.fTxnIsolation;
  const bool possible = dbc.serverIs(ServerType::Host) && level != SQL_TXN_SERIALIZABLE &&
                        level != SQL_TXN_REPEATABLE_READ;
  if (set.number == 1 && !possible) {
    constexpr int32_t notSupported = -30072;
    set.dbc.sqlcaConn = CLI_errInitSqlca("SQLJRCON", notSupported);
    setTokens(set.dbc.sqlcaConn, "detectReadOnlyTxn");
    CLI_errPostSqlca(set.dbc.sqlcaConn, set.diag);
    return SQL_ERROR;
  }
  if (set.inUnitOfWork()) return set.refuse(Msg::InvalidAtThisTime);
  set.options.iReadOnlyDetection = set.number == 1 ? 1 : 2;
  return SQL_SUCCESS;
}

SQLRETURN setReset(Set set) {
  cliDbc& dbc = set.dbc;
  if (dbc.pEnvInfo->fOdbc380) {
    if (set.number != SQL_RESET_CONNECTION_YES) return set.badValue();
    if (dbc.options.fSysNaming) {
      if (const SQLRETURN rc = CLI_csiSetSysNaming(dbc, false, set.diag); failed(rc)) return rc;
      dbc.options.fSysNaming = dbc.savedOptions.fSysNaming = false;
    }
    dbc.options = dbc.savedOptions;
    return SQL_SUCCESS;
  }
  if (!dbc.patchFlags2.has(Patch2Extra::ResetReplacesLiterals)) return set.refuse(Msg::NotCapable);
  if (!flag(set.number)) return set.badValue();
  if (set.number == 1) {
    dbc.patchFlags.set(Patch2::SubstituteLiterals);
  } else {
    dbc.patchFlags.clear(Patch2::SubstituteLiterals);
  }
  return SQL_SUCCESS;
}

SQLRETURN reset(Get get) {
  if (get.dbc.pEnvInfo->fOdbc380 || !get.dbc.patchFlags2.has(Patch2Extra::ResetReplacesLiterals))
    return get.refuse(Msg::InvalidOption);
  return get.value(get.dbc.patchFlags.has(Patch2::SubstituteLiterals));
}

// ---- Client information, messages, transport and security ----

template <ClientInfo item>
SQLRETURN setClientInfo(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  CLI_utlSetClientInfo(set.dbc, item, set.text);
  set.options.flClientInfoSet.set(item);
  if (item == ClientInfo::WrkstnName) set.options.fWrkstnNameDefaulted = false;
  return SQL_SUCCESS;
}

template <ClientInfo item, auto field>
SQLRETURN clientInfo(Get get) {
  String& value = get.options.*field;
  if (value.empty()) value = CLI_utlGetClientInfo(get.dbc, item);
  return get.text(value);
}

SQLRETURN setProgramId(Set set) {
  SQLRETURN rc = SQL_SUCCESS;
  std::string_view text = set.text;
  if (text.size() > longestProgramId) {
    text = text.substr(0, longestProgramId);
    rc = warn(set.diag, Msg::DataTruncated);
  }
  set.options.pszInfoProgramId = text;
  set.options.fProgramIdSet = true;
  return rc;
}

SQLRETURN setProgramName(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;  // never a copy of a negative size
  SQLRETURN rc = SQL_SUCCESS;
  std::string_view text = set.text;
  if (text.size() > longestProgramName) {
    text = text.substr(0, longestProgramName);
    rc = warn(set.diag, Msg::DataTruncated);
  }
  set.options.pszInfoProgramName = text;
  return rc;
}

SQLRETURN setArmCorrelator(Set set) {
  constexpr SQLLEN longest = 255;
  const SQLLEN length = set.given.length();
  if (length < 1 || length > longest) return set.refuse(Msg::IndicatorRequired);
  const auto* bytes = static_cast<const uint8_t*>(set.pointer);
  set.options.pArmCorrelator.assign(bytes, bytes + length);  // sized for this value
  return SQL_SUCCESS;
}

SQLRETURN armCorrelator(Get get) {
  const Bytes& correlator = get.options.pArmCorrelator;
  get.kind = ValueKind::String;
  if (correlator.empty()) {
    get.out.setLength(SQL_NULL_DATA);
    return SQL_SUCCESS;
  }
  const auto size = static_cast<SQLLEN>(correlator.size());
  if (get.out.data() != nullptr) {
    if (get.out.capacityInBytes() < size) return get.refuse(Msg::IndicatorRequired);
    std::memcpy(get.out.data(), correlator.data(), correlator.size());
  }
  get.out.setLength(size);
  return SQL_SUCCESS;
}

SQLRETURN setMessageProcedure(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  if (set.given.isNull() || set.given.length() == 0) {
    set.options.pszServerMsgTxtSp = Options::hostMessageProcedure;
    return SQL_SUCCESS;
  }
  set.options.pszServerMsgTxtSp = set.text;
  set.options.fUseServerMsgSp = true;
  return SQL_SUCCESS;
}

SQLRETURN setReceiveTimeout(Set set) {
  set.options.iReceiveTimeout = static_cast<int32_t>(set.number);
  if (set.hasSession()) set.dbc.pConHandle->receiveTimeout = std::chrono::seconds(set.number);
  return SQL_SUCCESS;
}

template <auto field>
SQLRETURN setPingValue(Set set) {
  if (set.pointer == nullptr) return set.refuse(Msg::InvalidArgument);
  int32_t value = 0;
  std::memcpy(&value, set.pointer, sizeof value);
  if (!within<1, largestTimeout>(value)) return set.badValue();
  set.options.*field = value;
  return SQL_SUCCESS;
}

SQLRETURN setFetchBufferSize(Set set) {
  if (!within<smallestFetchBuffer, largestFetchBuffer>(set.number)) set.replace(0);
  const auto size = static_cast<uint32_t>(set.apply);
  const uint32_t rounded = (size + fetchBufferUnit - 1) / fetchBufferUnit * fetchBufferUnit;
  if (rounded != size) set.replace(rounded);
  set.dbc.fetchBufferSize = rounded;
  return SQL_SUCCESS;
}

SQLRETURN fetchBufferSize(Get get) {
  const uint32_t size = get.dbc.fetchBufferSize;
  return get.value(size != 0 ? size : smallestFetchBuffer);
}

SQLRETURN setNetworkStatistics(Set set) {
  Options& options = set.options;
  if ((set.number == 1 && options.fNetworkStatisticsExtended) ||
      (set.number == 2 && options.fNetworkStatistics && !options.fNetworkStatisticsExtended))
    return set.refuse(Msg::InvalidAtThisTime);
  if (set.number != 0) {
    options.stmtOptionFlags.set({ConnOption::CollectCommCounters, ConnOption::NetworkStatistics});
    options.fNetworkStatistics = true;
    options.fNetworkStatisticsExtended = set.number == 2;
    return SQL_SUCCESS;
  }
  options.fNetworkStatistics = options.fNetworkStatisticsExtended = false;
  options.stmtOptionFlags.clear(ConnOption::NetworkStatistics);
  if (!isTracing() && !set.dbc.isAsyncCallRunning())
    options.stmtOptionFlags.clear(ConnOption::CollectCommCounters);
  return SQL_SUCCESS;
}

SQLRETURN networkStatistics(Get get) {
  if (get.options.fNetworkStatisticsExtended) return get.value(2);
  return get.value(get.options.fNetworkStatistics);
}

// No member routing is built: the connection has only the server that it connected to.
SQLRETURN setPrimaryAffinity(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  if (set.given.isNull()) return SQL_SUCCESS;
  CLI_errPostMsg(Msg::AffinityNotEnabled, set.dbc.diag);
  return SQL_ERROR;
}

SQLRETURN setUseTrustedContext(Set set) {
  set.options.fUseTrustedContext = set.number == 1;
  return SQL_SUCCESS;
}

// No connection becomes trusted until trusted contexts are built, so a switch of user is refused.
SQLRETURN setTrustedContext(Set set) {
  if (set.inUnitOfWork()) return set.refuse(Msg::UserSwitchInTransaction);
  return set.refuse(Msg::NotTrustedConnection);
}

SQLRETURN trustedUser(Get get) {
  if (!get.hasSession()) return get.refuse(Msg::ConnectionClosed);
  return get.refuse(Msg::NotTrustedConnection);
}

SQLRETURN setUserRegistry(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  // The session record holds at most this much; a longer name set while connected can't reach it.
  if (set.dbc.isConnected() && set.text.size() > longestClientInfoName)
    return set.refuse(Msg::InvalidLength);
  set.options.pszUserRegistryName = set.text;
  return SQL_SUCCESS;
}

SQLRETURN userRegistry(Get get) {
  if (!get.options.pszUserRegistryName.empty()) return get.text(get.options.pszUserRegistryName);
  const auto& inEnvironment = get.dbc.pEnvInfo->pszUserRegistryName;
  if (inEnvironment && !inEnvironment->empty()) return get.text(*inEnvironment);
  get.out.setLength(SQL_NULL_DATA);
  return SQL_SUCCESS;
}

SQLRETURN setClientCodePage(Set set) {
  if (set.number <= 0 || sqlnlsGetEquivalentCP(static_cast<uint16_t>(set.number)) == 0)
    return set.badValue();
  set.options.iClientCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

bool hasStatements(Set set) {
  return set.anyStatement([](const cliStmt&) { return true; });
}

SQLRETURN setOverrideCharacterCodePage(Set set) {
  if (!set.dbc.can(Capability::OverrideCharacterCodePage)) return set.refuse(Msg::NotCapable);
  if (static_cast<int32_t>(set.number) < 0) return set.badValue();
  if (hasStatements(set)) return set.refuse(Msg::InvalidAtThisTime);
  if (set.options.iOverrideCodepage == 1) {
    set.options.iOverrideCharacterCodepage = 0;
    return set.refuse(Msg::InvalidAtThisTime);
  }
  set.options.iOverrideCharacterCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN setOverrideCodePage(Set set) {
  if (!set.dbc.can(Capability::OverrideCodePage)) return set.refuse(Msg::NotCapable);
  if (!flag(set.number)) return set.badValue();
  if (hasStatements(set)) return set.refuse(Msg::InvalidAtThisTime);
  if (set.options.iOverrideCharacterCodepage > 0) {
    set.options.iOverrideCodepage = 0;
    return set.refuse(Msg::InvalidAtThisTime);
  }
  set.options.iOverrideCodepage = static_cast<int32_t>(set.number);
  return SQL_SUCCESS;
}

SQLRETURN rebuildTypes(cliDbc& dbc) {
  if (dbc.pConHandle) CLI_typSetTypeTables(dbc);
  return SQL_SUCCESS;
}

SQLRETURN setLongDataCompat(Set set) {
  if ((set.number == 1) == set.options.fLongDataCompat) return SQL_SUCCESS;
  set.options.fLongDataCompat = set.number == 1;
  return rebuildTypes(set.dbc);
}

SQLRETURN setMapGraphic(Set set) {
  using enum DescribeMap;
  Flags<DescribeMap>& word = set.dbc.describeMapWord;
  // A keyword chose already: a request for another mapping is noted, and changes nothing.
  if (word.has(GraphicGiven)) {
    const bool otherMapping = set.number == 0 || (set.number == -1 && !set.dbc.fUnicodeApp);
    if (otherMapping || word.has(GraphicAsChar)) set.changed = true;
    return SQL_SUCCESS;
  }
  const Flags<DescribeMap> before = word;
  if (set.number == 0) {
    word.clear(Graphic);
    word.set(GraphicNative);
  } else if (set.number == 1 || (set.number == -1 && set.dbc.fUnicodeApp)) {
    word.clear(Graphic);
    word.set(GraphicAsWChar);
  } else if (set.number == -1) {
    word.clear(Graphic);
    word.set(GraphicNative);
  }
  return word == before ? SQL_SUCCESS : rebuildTypes(set.dbc);
}

SQLRETURN mapGraphic(Get get) {
  using enum DescribeMap;
  const Flags<DescribeMap> word = get.dbc.describeMapWord;
  if (word.has(GraphicGiven)) return get.value(-1);
  if (word.has(GraphicAsWChar) && !get.dbc.fUnicodeApp) return get.value(1);
  if (word.has(GraphicNative) && get.dbc.fUnicodeApp) return get.value(0);
  return get.value(-1);
}

SQLRETURN setMapChar(Set set) {
  Flags<DescribeMap>& word = set.dbc.describeMapWord;
  const Flags<DescribeMap> before = word;
  word.clear(DescribeMap::Char);
  if (set.number == 1) word.set(DescribeMap::CharAsWChar);
  return word == before ? SQL_SUCCESS : rebuildTypes(set.dbc);
}

SQLRETURN mapChar(Get get) {
  return get.value(get.dbc.describeMapWord.has(DescribeMap::CharAsWChar));
}

SQLRETURN setPreserveLocale(Set set) {
  if (set.number == 1) cliGlobalCB.fPreserveLocale = 1;
  return SQL_SUCCESS;
}

SQLRETURN setKeepDynamic(Set set) {
  if (set.number == 1) {
    set.dbc.cliCapability.set(Capability::PreparedSurvivesCommit);
  } else {
    set.dbc.cliCapability.clear(
        {Capability::PreparedSurvivesCommit, Capability::PreparedSurvivesRollback});
  }
  return SQL_SUCCESS;
}

SQLRETURN keepDynamic(Get get) {
  return get.value(!get.hasSession() || get.dbc.can(Capability::PreparedSurvivesCommit));
}

SQLRETURN setReplaceLiterals(Set set) {
  cliDbc& dbc = set.dbc;
  if (set.number == 0) {
    dbc.patchFlags.clear(Patch2::SubstituteLiterals);
    return SQL_SUCCESS;
  }
  dbc.patchFlags.set(Patch2::SubstituteLiterals);
  dbc.patchFlags.clear({Patch2::NoScan, Patch2::SubstituteInsertValues});
  set.defaults.stopDeferringPrepares();
  Flags<DescribeBehavior>& word = set.options.flDescribeBehavior;
  word.clear(DescribeBehavior::InputLevel);
  word.set(DescribeBehavior::InputLevel1);
  return SQL_SUCCESS;
}

SQLRETURN replaceLiterals(Get get) {
  return get.value(get.dbc.patchFlags.has(Patch2::SubstituteLiterals));
}

SQLRETURN setNonAtomicBufferInsert(Set set) {
  if (set.number == 1) set.dbc.patchFlags.set(Patch2::NonAtomicBufferInsert);
  return SQL_SUCCESS;
}

SQLRETURN setInterleavedStreamPutData(Set set) {
  if (set.number == 1 && set.hasSession()) return set.refuse(Msg::ConnectionInUse);
  if (set.number == 0 && !set.hasSession()) return set.refuse(Msg::ConnectionClosed);
  set.options.fInterleavedStreamPutData = set.number == 1;
  return SQL_SUCCESS;
}

SQLRETURN setSqljPackage(Set set) {
  if (set.pointer == nullptr || set.given.length() != sqljPackageLength) return set.badValue();
  return SQL_SUCCESS;
}

// ---- Read only ----

SQLRETURN ansiApp(Get get) { return get.value(!get.dbc.fUnicodeApp); }

SQLRETURN environmentWord(Get get) {
  const cliEnv& env = *get.dbc.pEnvInfo;
  if (get.attribute == SQL_ATTR_CONNECTTYPE) return get.value(env.sConnectType);
  if (get.attribute == SQL_ATTR_SYNC_POINT) return get.value(env.sSyncPoint);
  return get.value(env.iMaxConn);
}

SQLRETURN connectNode(Get get) { return get.value(get.dbc.connectNode); }

SQLRETURN connectWithXa(Get get) {
  if (!get.dbc.fConnectWithXa && get.out.data() == nullptr) return SQL_SUCCESS;
  return get.value(get.dbc.fConnectWithXa);
}

SQLRETURN currentCatalog(Get get) { return get.text(get.dbc.databaseName); }

SQLRETURN serverProduct(Get get) {
  if (!get.hasSession()) return get.text({});
  return get.text(std::string_view(get.dbc.pConHandle->server.productId).substr(0, 8));
}

// The session record of this protocol layer names no application; there is nothing to report.
SQLRETURN applicationId(Get get) { return get.text({}); }

SQLRETURN pingDatabase(Get get) {
  int32_t elapsed = 0;
  if (const SQLRETURN rc = CLI_sqlPingServer(get.dbc, elapsed, get.diag); failed(rc)) return rc;
  return get.value(elapsed);
}

// Unless the application or a keyword gave one, the server's own option is asked for.
SQLRETURN currentImplicitXmlParse(Get get) {
  if (get.dbc.isConnected() && !get.dbc.can(Capability::SetXmlParse))
    return get.refuse(Msg::NotCapable);
  if (get.dbc.isConnected() && get.options.pszImplicitXmlParseOption.empty()) {
    const SQLRETURN rc = CLI_csiQueryRegisters(get.dbc, RegisterQuery::ImplicitXmlParse, get.diag);
    if (failed(rc)) return rc;
  }
  return get.text(get.options.pszImplicitXmlParseOption);
}

SQLRETURN encryptionAlgorithm(Get get) {
  return get.value(static_cast<int64_t>(get.dbc.clientEncAlg));
}

SQLRETURN readOnlyDetection(Get get) { return get.value(get.options.iReadOnlyDetection == 1); }

// Each keyword in force counts, and the longest "name=value" sizes the buffer; passwords don't.
// So do the parameters of the configuration file that are no keywords.
SQLRETURN countConfigKeywords(Get get) {
  int32_t count = 0;
  size_t longest = 0;
  const auto add = [&](std::string_view name, std::string_view value) {
    ++count;
    longest = std::max(longest, name.size() + 1 + value.size());
  };
  for (const cliKeywordEntry& entry : get.dbc.keywordList) {
    if (entry.fValueSet && !entry.row->traits.has(KeywordTrait::Password))
      add(entry.row->keyword(), entry.value.view());
  }
  const String path = CLI_utlGetCfgFilePath();
  if (!path.empty() && ossPathExists(path)) {
    const std::optional<rccConfig> config = CLI_rccGetConfig();
    if (!config) return get.refuse(Msg::UnexpectedFailure);
    for (const rccParamEntry& element : config->ldapParameters.elements)
      add(element.name, element.value);
    if (const std::optional<rccList> own = CLI_rccGetConnParams(get.dbc)) {
      for (std::string_view name : {"WLB", "ACR", "SPECIALREGISTERS", "SESSIONGLOBALVARIABLES"}) {
        if (const rccGroup* group = own->getGroup(name)) {
          for (const rccParamEntry& element : group->elements) add(element.name, element.value);
        }
      }
    }
  }
  get.options.iConfigKeywordCount = count;
  get.options.iConfigKeywordMaxLen = static_cast<int32_t>(longest + 1);
  return SQL_SUCCESS;
}

SQLRETURN configKeywords(Get get) {
  const Options& options = get.options;
  if (options.iConfigKeywordCount == 0 && options.iConfigKeywordMaxLen == 0) {
    if (const SQLRETURN rc = countConfigKeywords(get); failed(rc)) return rc;
  }
  return get.value(get.attribute == SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE
                       ? options.iConfigKeywordCount
                       : options.iConfigKeywordMaxLen);
}

SQLRETURN programText(Get get) {
  const String& text = get.attribute == SQL_ATTR_INFO_PROGRAMID ? get.options.pszInfoProgramId
                                                                : get.options.pszInfoProgramName;
  if (!text.empty()) return get.text(text);
  get.out.setLength(SQL_NULL_DATA);
  return SQL_SUCCESS;
}

// ---- The table ----

struct ConnAttribute {
  SQLINTEGER id;
  Flags<When> when;
  bool (*accepts)(int64_t);
  SQLRETURN (*set)(Set);            // null: it can't be set
  SQLRETURN (*get)(Get) = nullptr;  // null: it can't be read
  Flags<Rule> rules = {};
};

using enum When;
using enum Rule;

template <auto field>
constexpr ConnAttribute option(SQLINTEGER id, bool (*accepts)(int64_t) = flag,
                               Flags<When> when = {}) {
  return {id, when, accepts, store<field>, stored<field>};
}
template <auto field>
constexpr ConnAttribute setOnly(SQLINTEGER id, bool (*accepts)(int64_t) = flag) {
  return {id, {}, accepts, store<field>};
}
template <auto field>
constexpr ConnAttribute readableDefault(SQLINTEGER id, bool (*accepts)(int64_t) = flag,
                                        Flags<When> when = {}, Flags<Rule> rules = HandOn) {
  return {id, when, accepts, storeDefault<field>, storedDefault<field>, rules};
}
template <auto field>
constexpr ConnAttribute whileNoCursor(SQLINTEGER id, bool (*accepts)(int64_t) = flag,
                                      Flags<When> when = {}) {
  return {id, when, accepts, whileNoCursorOpen<storeDefault<field>>, storedDefault<field>, HandOn};
}
template <ConnOption bit>
constexpr ConnAttribute optionFlag(SQLINTEGER id) {
  return {id, {}, flag, storeOptionBit<bit>, optionBit<bit>};
}
constexpr ConnAttribute refusedAlways(SQLINTEGER id) {
  return {id, {}, anyValue, refused<Msg::NotCapable>, unreadable<Msg::NotCapable>};
}

using Conn = cliDbc;

// clang-format off
constexpr ConnAttribute attributes[] = {
    // Transactions and the standard ODBC attributes
    {SQL_ATTR_AUTOCOMMIT, {}, anyValue, setAutoCommit, autoCommit},
    {SQL_ATTR_AUTOCOMMIT_NOCOMMIT, {}, anyValue, setAutoCommit, autoCommit},
    {SQL_ATTR_TXN_ISOLATION, {}, anyValue, setConnectionIsolation,
     storedDefault<&Defaults::fTxnIsolation>, HandOn},
    {SQL_STMTTXN_ISOLATION, Connected, anyValue, setConnectionIsolation,
     storedDefault<&Defaults::fTxnIsolation>, handedOnWhileUnprepared},
    {SQL_ATTR_ACCESS_MODE, {}, flag, setAccessMode, stored<&Options::iAccessMode>},
    {SQL_ATTR_LOGIN_TIMEOUT, BeforeConnect, within<0, largestTimeout>, setLoginTimeout,
     stored<&Options::iLoginTimeout>},
    {SQL_ATTR_QUERY_TIMEOUT, {}, anyValue, setQueryTimeout, storedDefault<&Defaults::iQueryTimeout>},
    readableDefault<&Defaults::ulMaxRows>(SQL_ATTR_MAX_ROWS, anyValue),
    readableDefault<&Defaults::fNoScan>(SQL_ATTR_NOSCAN),
    readableDefault<&Defaults::ulMaxLength>(SQL_ATTR_MAX_LENGTH, anyValue),
    {SQL_ATTR_ASYNC_ENABLE, {}, flag, setAsync, storedDefault<&Defaults::fAsyncEnable>, HandOn},
    {SQL_ATTR_CURSOR_TYPE, {Connected, OutsideUnitOfWork}, anyValue, setCursorAspect,
     cursorAspect, handedOnWhileUnprepared},
    {SQL_ATTR_CONCURRENCY, {Connected, OutsideUnitOfWork}, anyValue, setCursorAspect,
     cursorAspect, handedOnWhileUnprepared},
    {SQL_ATTR_KEYSET_SIZE, {}, anyValue, fixedAt<0>, always<0>, HandOn},
    {SQL_ROWSET_SIZE, {}, within<1>, storeDefault<&Defaults::iRowsetSize>,
     storedDefault<&Defaults::iRowsetSize>, HandOn},
    {SQL_ATTR_ROW_ARRAY_SIZE, {}, anyValue, ignore, nullptr, HandOn},
    {SQL_ATTR_SIMULATE_CURSOR, {}, oneOf<0, 1, 2>, fixedAt<SQL_SC_UNIQUE>,
     always<SQL_SC_UNIQUE>},
    readableDefault<&Defaults::fRetrieveData>(SQL_ATTR_RETRIEVE_DATA),
    {SQL_ATTR_USE_BOOKMARKS, OutsideUnitOfWork, within<0, 2>,
     needing<Capability::ScrollStatic, storeDefault<&Defaults::iUseBookmarks>>,
     needing<Capability::ScrollStatic, storedDefault<&Defaults::iUseBookmarks>, ConnReading>,
     handedOnWhileUnprepared},
    {SQL_ATTR_FETCH_BOOKMARK_PTR, {}, anyValue,
     needing<Capability::ScrollStatic, storeDefault<&Defaults::pFetchBookmark>>,
     needing<Capability::ScrollStatic, defaultPointer<&Defaults::pFetchBookmark>, ConnReading>,
     Flags<Rule>{HandOn, CallerValue} | notAnOption},
    {SQL_ATTR_QUIET_MODE, {}, anyValue, store<&Options::hQuietModeWnd>,
     stored<&Options::hQuietModeWnd>},
    {SQL_ATTR_ANSI_APP, {}, anyValue, setAnsiApp, ansiApp},
    {SQL_ATTR_RESET_CONNECTION, {}, anyValue, setReset, reset},
    {attrTimestampTruncAlias, {}, flag, setTimestampTruncWarning, timestampTruncWarning},
    {SQL_ATTR_REPORT_TIMESTAMP_TRUNC_AS_WARN, {}, flag, setTimestampTruncWarning,
     timestampTruncWarning},
    setOnly<&Options::fRetryOnError>(SQL_ATTR_RETRYONERROR),
    refusedAlways(SQL_ATTR_TRACE),
    refusedAlways(SQL_ATTR_TRACEFILE),
    refusedAlways(SQL_ATTR_TRANSLATE_LIB),
    refusedAlways(SQL_ATTR_TRANSLATE_OPTION),
    {SQL_ATTR_CURRENT_CATALOG, {}, anyValue, refused<Msg::NotCapable>, currentCatalog, Text},
    refusedAlways(SQL_ATTR_ODBC_CURSORS),
    refusedAlways(SQL_ATTR_PACKET_SIZE),
    refusedAlways(SQL_ATTR_CONNECTION_TIMEOUT),
    refusedAlways(SQL_ATTR_METADATA_ID),
    {attrAutoIpd, {}, anyValue, refused<Msg::GeneralError>, stored<&Options::fAutoIpd>},
    {SQL_ATTR_BYTES_SEND, {}, anyValue, ignore, communicationCounter<0>},
    {SQL_ATTR_BYTES_RECEIVE, {}, anyValue, ignore, communicationCounter<1>},
    {SQL_ATTR_COUNT_SENDS, {}, anyValue, ignore, communicationCounter<2>},
    {SQL_ATTR_COUNT_RECEIVES, {}, anyValue, ignore, communicationCounter<3>},
    {SQL_ATTR_TRACK_COMMUNICATION_COST, {}, anyValue, setTrackCommunication,
     stored<&Options::fTrackCommCost>},
    {SQL_ATTR_CONNECTION_DEAD, {}, anyValue, nullptr,
     [](Get get) { return get.value(!get.dbc.isConnected()); }},

    // Kept as defaults of the connection's statements
    {SQL_ATTR_CURSOR_HOLD, OutsideUnitOfWork, flag, setHold, defaultWordHas<CursorAttr::WithHold>,
     handedOnWhileUnprepared},
    readableDefault<&Defaults::fNoDescribe>(SQL_NODESCRIBE),
    {SQL_ATTR_CLOSE_BEHAVIOR, {Connected, OutsideUnitOfWork}, flag, setCloseBehavior,
     defaultWordHas<CursorAttr::ReleaseLocksOnClose>, handedOnWhileUnprepared},
    {SQL_ATTR_PARAMOPT_ATOMIC, Connected, anyValue, setAtomic,
     [](Get get) { return get.value(!get.defaults.flExecOptions.has(ExecOption::NonAtomic)); },
     HandOn},
    {SQL_ATTR_MINMEMORY_USAGE, {}, anyValue, ignore, [](Get) { return SQLRETURN{SQL_SUCCESS}; }},
    readableDefault<&Defaults::fNoDescribeInput>(SQL_ATTR_NODESCRIBE_INPUT),
    readableDefault<&Defaults::iCloseOpen>(SQL_ATTR_CLOSEOPEN, within<0, 2>, Connected),
    {SQL_ATTR_EARLYCLOSE, {}, within<0, 2>, setEarlyClose, earlyClose, HandOn},
    {SQL_ATTR_DEFERRED_PREPARE, {}, flag, setDeferredPrepare,
     storedDefault<&Defaults::fDeferredPrepare>, HandOn},
    {SQL_ATTR_PREFETCH, {}, flag, fixedAt<0>, always<0>},
    {SQL_ATTR_ENABLE_IPD_SETTING, {}, flag, fixedAt<0>, always<0>},
    {SQL_ATTR_QUERY_OPTIMIZATION_LEVEL, {}, anyValue, setQueryOptimizationLevel,
     queryOptimizationLevel, HandOn},
    readableDefault<&Defaults::iOptimizeForNRows>(SQL_ATTR_OPTIMIZE_FOR_NROWS, anyValue),
    readableDefault<&Defaults::iBlockForNRows>(SQL_ATTR_BLOCK_FOR_NROWS, anyValue),
    readableDefault<&Defaults::iStaticMode>(SQL_ATTR_STATICMODE, within<0, 2>),
    {SQL_ATTR_CALL_RETVAL_AS_PARM, {}, flag, storeDefault<&Defaults::fCallRetValAsParm>,
     storedDefaultWide<&Defaults::fCallRetValAsParm>, Flags<Rule>{HandOn} | notAnOption},
    {SQL_ATTR_RETURN_USER_DEFINED_TYPES, {}, flag, storeDefault<&Defaults::fReturnUserDefinedTypes>,
     storedDefaultWide<&Defaults::fReturnUserDefinedTypes>, Flags<Rule>{HandOn} | notAnOption},
    {SQL_ATTR_ZN8_NOBINDOUT, {}, flag, storeDefault<&Defaults::fZn8NoBindOut>,
     storedDefaultWide<&Defaults::fZn8NoBindOut>, Flags<Rule>{HandOn} | notAnOption},
    {SQL_ATTR_ENABLE_EXTENDED_PARAMDATA, {}, flag, setExtendedParamData,
     storedDefault<&Defaults::fExtendedParamData>, HandOn},
    {SQL_ATTR_DESCRIBE_CALL, {}, oneOf<0, 1, -1>, setDescribeCall, describeCall},
    {SQL_ATTR_DESCRIBE_BEHAVIOR, {}, anyValue, setDescribeBehavior, describeBehavior},
    {SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, {}, within<0, 3>,
     setDescribeLevel<0xF, 0, DescribeBehavior::InputLevelGiven>, describeLevel<0>},
    {SQL_ATTR_DESCRIBE_OUTPUT_LEVEL, {}, within<0, 3>,
     setDescribeLevel<0xF0, 4, DescribeBehavior::OutputLevelGiven>, describeLevel<4>},
    readableDefault<&Defaults::sClientLobBuffering>(SQL_ATTR_CLIENT_LOB_BUFFERING, flag,
                                                     OutsideUnitOfWork),
    {SQL_ATTR_REOPT, Connected, anyValue, setReopt, reopt, HandOn},
    whileNoCursor<&Defaults::iXmlDeclaration>(SQL_ATTR_XML_DECLARATION, within<0, 7>),
    {SQL_ATTR_LOB_CACHE_SIZE, Connected, within<0, INT32_MAX>, whileNoCursorOpen<setLobCacheSize>,
     storedDefault<&Defaults::ulLobCacheSize>, HandOn},
    whileNoCursor<&Defaults::fStreamGetData>(SQL_ATTR_STREAM_GETDATA, flag, Connected),
    whileNoCursor<&Defaults::fAppUsesLobLocator>(SQL_ATTR_APP_USES_LOB_LOCATOR),
    {SQL_ATTR_MAX_LOB_BLOCK_SIZE, {}, within<0, INT32_MAX>,
     whileNoCursorOpen<storeDefault<&Defaults::ulMaxLobBlockSize>>, maxLobBlockSize, HandOn},
    {SQL_ATTR_CONCURRENT_ACCESS_RESOLUTION, {}, within<0, 3>, setAccessResolution,
     [](Get get) { return get.value(static_cast<int64_t>(get.options.iConcurrentAccessResolution)); }},
    {SQL_ATTR_STMT_CONCENTRATOR, {}, oneOf<1, 2>, setConcentrator,
     storedDefault<&Defaults::iStmtConcentrator>, HandOn},
    {SQL_ATTR_ALLOW_INTERLEAVED_GETDATA, {}, flag, setInterleavedGetData,
     storedDefault<&Defaults::fAllowInterleavedGetData>},
    {SQL_ATTR_EXTENDED_INDICATORS, ConnectedOnly, flag,
     [](Set set) {
       if (!set.serverHas(ServerFeature::ExtendedIndicators)) return set.refuse(Msg::NotCapable);
       return storeDefault<&Defaults::fExtendedIndicators>(set);
     },
     storedDefault<&Defaults::fExtendedIndicators>, handedOnWhileUnprepared},
    {SQL_ATTR_COMMITONEOF, {}, flag, setCommitOnEof, storedDefault<&Defaults::sCommitOnEof>},
    readableDefault<&Defaults::fColumnwiseMri>(SQL_ATTR_COLUMNWISE_MRI, flag, {},
                                                handedOnWhileUnprepared),
    readableDefault<&Defaults::fFreeMemoryOnStmtClose>(SQL_ATTR_FREE_MEMORY_ON_STMTCLOSE, flag, {},
                                                        {}),
    readableDefault<&Defaults::fStreamOutputLobOnCall>(SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL, flag, {},
                                                        {}),
    {SQL_ATTR_RETRY_ON_MERGE, {}, within<0, 6>,
     [](Set set) {
       set.dbc.savedOptions.stmtDefaults.sRetryOnMerge = static_cast<int16_t>(set.number);
       return storeDefault<&Defaults::sRetryOnMerge>(set);
     },
     storedDefault<&Defaults::sRetryOnMerge>},
    {SQL_ATTR_CLIENT_TIME_ZONE, {}, anyValue, setClientTimeZone, clientTimeZone,
     {Text, HandOn, CallerValue}},

    // Session and server settings
    {SQL_ATTR_ENLIST_IN_DTC, WhileLost, anyValue, setEnlist,
     [](Get get) { return get.value(static_cast<uint32_t>(get.options.ulEnlistInDtc)); }},
    {SQL_ATTR_CURRENT_SCHEMA, {}, anyValue, setCurrentSchema, storedText<&Options::pszCurrentSchema>,
     Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_CONNECTTYPE, {BeforeConnect, BeforeAnyConnect}, within<1, 2>, setEnvironmentWord,
     environmentWord},
    {SQL_ATTR_SYNC_POINT, {BeforeConnect, BeforeAnyConnect}, within<1, 2>, setEnvironmentWord,
     environmentWord},
    {SQL_ATTR_ZN8EXPLAIN, Connected, anyValue, setExplain, stored<&Options::iZn8Explain>},
    {SQL_ZN8ESTIMATE, Connected, anyValue, ignore, always<0>},
    {SQL_ATTR_MAXCONN, {}, within<0>, setMaxConn, environmentWord},
    {SQL_ATTR_CONN_CONTEXT, {}, anyValue,
     [](Set set) {
       if (set.hasSession()) return set.refuse(Msg::FunctionSequenceError);
       set.options.connContext = static_cast<uint64_t>(set.number);
       return SQLRETURN{SQL_SUCCESS};
     },
     [](Get get) { return get.value(static_cast<int64_t>(get.options.connContext), 8); },
     notAnOption},
    setOnly<&Options::fInheritNullConnect>(SQL_ATTR_INHERIT_NULL_CONNECT),
    {SQL_ATTR_CURRENT_PACKAGE_SET, {}, anyValue, setPackageSet,
     storedText<&Options::szCurrentPackageSet>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_CLISCHEMA, {}, anyValue, setCliSchema, storedText<&Options::pszCliSchema>,
     Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_CONNECT_NODE, {}, anyValue, setConnectNode, connectNode},
    {SQL_ATTR_CONNECT_WITH_XA, BeforeConnect, flag, storeInConnection<&Conn::fConnectWithXa>,
     connectWithXa},
    {SQL_ATTR_GET_XA_RESOURCE, {}, anyValue, nullptr, unreadable<Msg::NotCapable>, notAnOption},
    {SQL_ATTR_QUERY_VARGOLD, {}, within<1, 3>, setQueryVargold, stored<&Options::iQueryVargold>},
    {SQL_ATTR_TRANSFORM_GROUP, {}, anyValue, setTransformGroup,
     storedText<&Options::pszTransformGroup>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_CURRENT_PACKAGE_PATH, {}, anyValue, setPackagePath,
     storedText<&Options::pszCurrentPackagePath>, {Text, NotAGetOption}},
    {SQL_ATTR_ENLIST_IN_DTC_DOTNET, {}, anyValue, setEnlistDotNet},
    {SQL_ATTR_SET_SSA, {}, flag, setSsa, optionBit<ConnOption::Ssa>},
    {SQL_ATTR_HANDLE_XA_ASSOCIATED, BeforeAttach, flag, storeInConnection<&Conn::fXaConHandle>,
     storedInConnection<&Conn::fXaConHandle>},
    {SQL_ATTR_CURRENT_IMPLICIT_XMLPARSE_OPTION, {}, anyValue, setImplicitXmlParse,
     currentImplicitXmlParse, Flags<Rule>{Text} | notAnOption},
    // Each of the seven modes that the server has a name for.
    {SQL_ATTR_DECFLOAT_ROUNDING_MODE, {}, within<0, 6>, setRoundingMode, roundingMode},
    {SQL_ATTR_FORCE_ROLLBACK, {}, flag, setForceRollback, stored<&Options::iForceRollback>},
    {SQL_ATTR_SESSION_TIME_ZONE, {}, anyValue, setSessionTimeZone, nullptr, Text},
    {SQL_ATTR_SQLCODEMAP, BeforeAttach, within<1, 2>, setSqlcodeMap, sqlcodeMap},
    {SQL_ATTR_DBC_SYS_NAMING, {}, flag, setSysNaming, stored<&Options::fSysNaming>},
    {SQL_ATTR_DATE_FMT, {}, oneOf<1, 2, 3, 4, 5, 6, 7, 8, 10>, setFormat<&Options::sDateFmt>,
     stored<&Options::sDateFmt>},
    {SQL_ATTR_DATE_SEP, {}, oneOf<1, 2, 3, 4, 5, 7>, setFormat<&Options::sDateSep>,
     stored<&Options::sDateSep>},
    {SQL_ATTR_TIME_FMT, {}, oneOf<1, 2, 3, 4, 9>, setFormat<&Options::sTimeFmt>,
     stored<&Options::sTimeFmt>},
    {SQL_ATTR_TIME_SEP, {}, within<3, 7>, setFormat<&Options::sTimeSep>, stored<&Options::sTimeSep>},
    {SQL_ATTR_DECIMAL_SEP, {}, oneOf<3, 4, 7>, setFormat<&Options::sDecimalSep>,
     stored<&Options::sDecimalSep>},
    {SQL_ATTR_READ_ONLY_CONNECTION, BeforeConnect, flag, setReadOnlyConnection,
     stored<&Options::sReadOnlyConnection>},
    {SQL_ATTR_DETECT_READ_ONLY_TXN, Connected, flag, setReadOnlyDetection, readOnlyDetection},

    // Client information and messages
    {SQL_ATTR_INFO_USERID, DuringNeedData, anyValue, setClientInfo<ClientInfo::UserId>,
     clientInfo<ClientInfo::UserId, &Options::pszInfoUserid>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_INFO_WRKSTNNAME, DuringNeedData, anyValue, setClientInfo<ClientInfo::WrkstnName>,
     clientInfo<ClientInfo::WrkstnName, &Options::pszInfoWrkstnName>,
     Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_INFO_APPLNAME, DuringNeedData, anyValue, setClientInfo<ClientInfo::ApplName>,
     clientInfo<ClientInfo::ApplName, &Options::pszInfoApplName>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_INFO_ACCTSTR, {}, anyValue, setClientInfo<ClientInfo::AcctStr>,
     clientInfo<ClientInfo::AcctStr, &Options::pszInfoAcctStr>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_INFO_CRRTKN, DuringNeedData, anyValue, setClientInfo<ClientInfo::CorrelationToken>,
     clientInfo<ClientInfo::CorrelationToken, &Options::pszInfoCrrtkn>,
     Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_CLIENT_DEBUGINFO, {}, anyValue, setClientInfo<ClientInfo::DebugInfo>,
     storedText<&Options::pszClientDebugInfo>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_INFO_PROGRAMID, DuringNeedData, anyValue, setProgramId, programText, Text},
    {SQL_ATTR_INFO_PROGRAMNAME, {}, anyValue, setProgramName, programText, Text},
    {SQL_ATTR_ARM_CORRELATOR, OutsideUnitOfWork, anyValue, setArmCorrelator, armCorrelator},
    {SQL_ATTR_SERVER_MSGTXT_SP, {}, anyValue, setMessageProcedure,
     storedText<&Options::pszServerMsgTxtSp>, Flags<Rule>{Text} | notAnOption},
    {SQL_ATTR_SERVER_MSGTXT_MASK, {}, anyValue, store<&Options::iServerMsgTxtMask>,
     stored<&Options::iServerMsgTxtMask>},
    {SQL_ATTR_ZN8_MESSAGE_PREFIX, {}, flag, storeOptionBit<ConnOption::MessagePrefix>},

    // Transport and availability
    {SQL_ATTR_RECEIVE_TIMEOUT, {}, within<0, largestTimeout>, setReceiveTimeout,
     stored<&Options::iReceiveTimeout>},
    {SQL_ATTR_PING_REQUEST_PACKET_SIZE, {}, anyValue, setPingValue<&Options::iPingRequestPacketSize>,
     stored<&Options::iPingRequestPacketSize>},
    {SQL_ATTR_PING_NTIMES, {}, anyValue, setPingValue<&Options::iPingNTimes>,
     stored<&Options::iPingNTimes>},
    {SQL_ATTR_FET_BUF_SIZE, BeforeConnect, anyValue, setFetchBufferSize, fetchBufferSize},
    {SQL_ATTR_NETWORK_STATISTICS, {}, within<0, 2>, setNetworkStatistics, networkStatistics},
    {SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY, Connected, anyValue, setPrimaryAffinity,
     unreadable<Msg::AffinityNotEnabled>, Flags<Rule>{Text} | notAnOption},
    option<&Options::fIgnoreServerList>(SQL_ATTR_IGNORE_SERVER_LIST, flag, BeforeConnect),
    option<&Options::iDisableTorvex>(SQL_ATTR_DISABLE_TORVEX),
    option<&Options::fReportSeamlessFailoverWarning>(SQL_ATTR_REPORT_SEAMLESSFAILOVER_WARNING),
    {SQL_ATTR_PING_DB, Connected, anyValue, nullptr, pingDatabase},
    {SQL_ATTR_GATEWAY_CONNECTED, Connected, anyValue, nullptr, always<0>},
    {SQL_ATTR_ZN8_SQLERRP, Connected, anyValue, nullptr, serverProduct, notAnOption},
    {SQL_ATTR_ZN8_APPLICATION_ID, {}, anyValue, nullptr, applicationId},
    {SQL_ATTR_ZN8_APPLICATION_HANDLE, {}, anyValue, nullptr, applicationId},
    {SQL_ATTR_GET_LATEST_MEMBER, Connected, anyValue, nullptr, serverProduct},
    {SQL_ATTR_GET_LATEST_MEMBER_NAME, Connected, anyValue, nullptr,
     [](Get get) { return get.text(get.dbc.serverAddress ? get.dbc.serverAddress->szHostName
                                                         : std::string_view()); },
     NotAGetOption},

    // Security
    {SQL_ATTR_USE_TRUSTED_CONTEXT, {}, flag, setUseTrustedContext,
     stored<&Options::fUseTrustedContext>},
    {SQL_ATTR_TRUSTED_CONTEXT_USERID, AfterAttach, anyValue, setTrustedContext, trustedUser, Text},
    {SQL_ATTR_TRUSTED_CONTEXT_PASSWORD, AfterAttach, anyValue, setTrustedContext,
     unreadable<Msg::InvalidOption>, Text},
    {SQL_ATTR_USER_REGISTRY_NAME, {}, anyValue, setUserRegistry, userRegistry, Text},
    {SQL_ATTR_CLIENT_ENCALG, {}, oneOf<1, 2>, storeInConnection<&Conn::clientEncAlg>,
     encryptionAlgorithm},

    // Code pages and the mapping of types
    {SQL_ATTR_CLIENT_CODEPAGE, BeforeConnect, anyValue, setClientCodePage,
     stored<&Options::iClientCodepage>},
    {SQL_ATTR_OVERRIDE_CHARACTER_CODEPAGE, ConnectedOnly, anyValue, setOverrideCharacterCodePage,
     stored<&Options::iOverrideCharacterCodepage>},
    {SQL_ATTR_OVERRIDE_CODEPAGE, ConnectedOnly, anyValue, setOverrideCodePage,
     stored<&Options::iOverrideCodepage>},
    option<&Options::fWcharType>(SQL_ATTR_WCHARTYPE, flag, OutsideUnitOfWork),
    {SQL_ATTR_LONGDATA_COMPAT, {}, flag, setLongDataCompat, stored<&Options::fLongDataCompat>},
    {SQL_ATTR_MAPGRAPHIC, {}, anyValue, setMapGraphic, mapGraphic},
    {SQL_ATTR_MAPCHAR, {}, flag, setMapChar, mapChar},
    {SQL_ATTR_GRAPHIC_UNICODESERVER, {}, flag, storeInConnection<&Conn::fGraphicUnicodeServer>},
    {SQL_ATTR_PRESERVE_LOCALE, {}, flag, setPreserveLocale},

    // Other switches
    optionFlag<ConnOption::FreeLocatorsOnFetch>(SQL_ATTR_FREE_LOCATORS_ON_FETCH),
    {SQL_ATTR_APPEND_FOR_FETCH_ONLY, {}, flag,
     [](Set set) {
       set.options.stmtOptionFlags.assign(ConnOption::AppendForFetchOnly, set.number == 1);
       set.options.stmtOptionFlags.set(ConnOption::AppendForFetchOnlyGiven);
       return SQLRETURN{SQL_SUCCESS};
     },
     optionBit<ConnOption::AppendForFetchOnly>},
    optionFlag<ConnOption::OnlyBigPackages>(SQL_ATTR_ONLY_USE_BIG_PACKAGES),
    {SQL_ATTR_KEEP_DYNAMIC, {}, flag, setKeepDynamic, keepDynamic},
    {SQL_ATTR_REPLACE_QUOTED_LITERALS, {}, flag, setReplaceLiterals, replaceLiterals},
    {SQL_ATTR_NONATMOIC_BUFFER_INSERT, {}, flag, setNonAtomicBufferInsert, always<1>},
    {SQL_ATTR_LOAD_LOBFILE_FETCH, {}, anyValue, store<&Options::pLobFileFetch>},
    {SQL_ATTR_INTERLEAVED_STREAM_PUTDATA, {}, flag, setInterleavedStreamPutData},
    option<&Options::fAttr3009>(attrCaptureFlag),
    setOnly<&Options::fRetryParmBindOnError>(SQL_ATTR_RETRY_PARAMETER_BINDING),
    option<&Options::iParcBatch>(SQL_ATTR_PARC_BATCH),
    option<&Options::iCacheUsrLibl>(SQL_ATTR_CACHE_USRLIBL, within<0, 2>),
    option<&Options::fReturnCharAsWcharOledb>(SQL_ATTR_RETURN_CHAR_AS_WCHAR_OLEDB),
    option<&Options::fSqlColumnsSortByOrdinalOledb>(SQL_ATTR_SQLCOLUMNS_SORT_BY_ORDINAL_OLEDB),
    option<&Options::fReportIsLongForLongTypesOledb>(SQL_ATTR_REPORT_ISLONG_FOR_LONGTYPES_OLEDB),
    {CLI_ATTR_SQLJ_PID, {}, anyValue, setSqljPackage},
    {SQL_ATTR_EXTENDEDBIND, {}, flag, ignore, [](Get) { return SQLRETURN{SQL_SUCCESS}; }},
    {SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE, Connected, anyValue, nullptr, configKeywords},
    {SQL_ATTR_CONFIG_KEYWORDS_MAXLEN, Connected, anyValue, nullptr, configKeywords},
};
// clang-format on

const ConnAttribute& findAttribute(SQLINTEGER id) {
  static constexpr ConnAttribute unknown{0, {}, anyValue, nullptr};
  const auto* attribute = std::ranges::find(attributes, id, &ConnAttribute::id);
  return attribute == std::end(attributes) ? unknown : *attribute;
}

// ---- The worker ----

bool waitsForData(const cliDbc& dbc) {
  if (dbc.can(Capability::StreamPutData)) return dbc.fNeedData;
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    if (stmt && stmt->fNeedData) return true;
  }
  return false;
}

// Set while any connection of the environment is connected; the frame holds this one's latch.
bool anyConnectionOfEnvironment(const cliEnv& env) { return env.fConnectTypeLocked; }

// The first state rule that the attribute breaks, or Msg::None.
Msg brokenStateRule(cliDbc& dbc, const ConnAttribute& attribute) {
  const Flags<When> when = attribute.when;
  if (dbc.connState == ConnState::Lost && !(when.has(WhileLost) && dbc.pConHandle))
    return Msg::CommunicationLinkFailure;
  if (dbc.connState == ConnState::Allocated && when.has(Connected)) return Msg::ConnectionClosed;
  if (attribute.id == SQL_ATTR_CONN_CONTEXT && dbc.pConHandle) return Msg::FunctionSequenceError;
  if (!when.has(DuringNeedData) && waitsForData(dbc)) return Msg::FunctionSequenceError;
  if (when.has(BeforeConnect) && (dbc.isConnected() || (when.has(BeforeAnyConnect) &&
                                                        anyConnectionOfEnvironment(*dbc.pEnvInfo))))
    return Msg::InvalidAtThisTime;
  const bool inUnitOfWork = dbc.pConHandle && dbc.pConHandle->unitOfWork != UnitOfWork::None;
  if (when.has(OutsideUnitOfWork) && inUnitOfWork) return Msg::InvalidAtThisTime;
  if (when.has(BeforeAttach) && dbc.pConHandle) return Msg::InvalidAtThisTime;
  if (when.has(AfterAttach) && !dbc.pConHandle) return Msg::ConnectionClosed;
  if (when.has(ConnectedOnly) && !dbc.isConnected()) return Msg::InvalidAtThisTime;
  return Msg::None;
}

bool anyStatementPrepared(const cliDbc& dbc) {
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    if (stmt && stmt->flState.any({cliStmtState::Prepared, cliStmtState::Executed})) return true;
  }
  return false;
}

// The connection's statements take the attribute too; the first that refuses ends the walk.
SQLRETURN handOn(const ConnAttribute& attribute, const ConnSetting& set) {
  if (attribute.rules.has(Unprepared) && anyStatementPrepared(set.dbc))
    return set.refuse(Msg::InvalidAtThisTime);
  const bool asGiven = attribute.rules.has(CallerValue);
  String text(set.text);
  SQLPOINTER value = attribute.rules.has(Text) ? text.data()
                     : asGiven                 ? set.pointer
                                               : reinterpret_cast<SQLPOINTER>(set.apply);
  SQLRETURN rc = SQL_SUCCESS;
  for (const Owned<cliStmt>& stmt : set.dbc.stmtSlots) {
    if (!stmt) continue;
    const SQLRETURN own = CLI_optSetStmtAttr(*stmt, attribute.id, value,
                                             attribute.rules.has(Text) ? SQL_NTS : 0, set.diag);
    if (failed(own)) return own;
    rc = worse(rc, own);
  }
  return rc;
}

bool handsOn(const ConnAttribute& attribute, const cliDbc& dbc) {
  if (!attribute.rules.has(HandOn)) return false;
  const bool isIsolation =
      attribute.id == SQL_ATTR_TXN_ISOLATION || attribute.id == SQL_STMTTXN_ISOLATION;
  return !isIsolation || handsOnIsolation(dbc);
}

SQLRETURN setAttribute(cliDbc& dbc, SQLINTEGER id, ConnAttrValue value, Strictness strict,
                       sqlca& ca, cliDiagArea& diag) {
  const ConnAttribute& attribute = findAttribute(id);
  if (const Msg broken = brokenStateRule(dbc, attribute); broken != Msg::None)
    return fail(diag, broken);
  if (attribute.set == nullptr) return fail(diag, Msg::InvalidOption);

  // A negative length is never a size to copy.
  String text;
  if (attribute.rules.has(Text) && value.text.hasBadLength()) return fail(diag, Msg::InvalidLength);
  if (attribute.rules.has(Text) && failed(value.text.read(dbc, dbc.cpLocalChar, text, diag)))
    return SQL_ERROR;
  const ConnSetting setting{{dbc, id, diag}, strict, ca, value.pointer, value.text, text};
  if (!attribute.accepts(setting.number)) return setting.badValue();

  // A refused level is put back for the statements that would not take it.
  const int32_t oldLevel = dbc.options.stmtDefaults.fTxnIsolation;
  SQLRETURN rc = attribute.set(setting);
  if (failed(rc)) return rc;
  if (setting.changed) rc = worse(rc, warn(diag, Msg::OptionValueChanged));
  if (handsOn(attribute, dbc)) {
    const SQLRETURN own = handOn(attribute, setting);
    if (failed(own) && id == SQL_STMTTXN_ISOLATION)
      dbc.options.stmtDefaults.fTxnIsolation = oldLevel;
    rc = failed(own) ? own : worse(rc, own);
  }
  return rc;
}

// These have no answer before a connect.
constexpr SQLINTEGER readNeedsConnection[] = {SQL_ATTR_CONFIG_KEYWORDS_MAXLEN,
                                              SQL_ATTR_CONFIG_KEYWORDS_ARRAY_SIZE,
                                              SQL_ATTR_GET_LATEST_MEMBER_NAME,
                                              SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY,
                                              SQL_ATTR_GET_LATEST_MEMBER,
                                              SQL_ATTR_DECFLOAT_ROUNDING_MODE,
                                              SQL_ATTR_GATEWAY_CONNECTED,
                                              SQL_ATTR_STREAM_GETDATA,
                                              SQL_ATTR_LOB_CACHE_SIZE,
                                              SQL_ATTR_REOPT,
                                              SQL_ZN8ESTIMATE,
                                              SQL_ATTR_ZN8_SQLERRP,
                                              SQL_ATTR_PING_DB,
                                              SQL_ATTR_CONNECTION_DEAD,
                                              SQL_ATTR_ZN8EXPLAIN};

SQLRETURN getAttribute(cliDbc& dbc, SQLINTEGER id, const OutText& out, ValueKind& kind,
                       cliDiagArea& diag) {
  const ConnAttribute& attribute = findAttribute(id);
  if (id == SQL_ATTR_CONNECTION_DEAD && out.data() != nullptr &&
      dbc.connState != ConnState::Allocated) {
    const int32_t dead = dbc.isConnected() ? SQL_CD_FALSE : SQL_CD_TRUE;
    std::memcpy(out.data(), &dead, sizeof dead);
    return SQL_SUCCESS;
  }
  if (dbc.connState == ConnState::Lost) {
    if (id != SQL_ATTR_PING_DB) return fail(dbc.diag, Msg::CommunicationLinkFailure);
    if (out.data() != nullptr) std::memset(out.data(), 0, sizeof(int32_t));
    return SQL_SUCCESS;
  }
  if (dbc.connState == ConnState::Allocated && std::ranges::count(readNeedsConnection, id) != 0)
    return fail(dbc.diag, Msg::ConnectionClosed);
  if (attribute.get == nullptr) return fail(diag, Msg::InvalidOption);
  return attribute.get({{dbc, id, diag}, out, kind});
}

// ---- The exports ----

// SQL_IS_INTEGER and its kind name a size; SQL_IS_POINTER a text that runs to its NUL.
SQLINTEGER mappedLength(SQLINTEGER length) {
  switch (length) {
    case SQL_IS_SMALLINT:
    case SQL_IS_USMALLINT: return sizeof(SQLSMALLINT);
    case SQL_IS_INTEGER:
    case SQL_IS_UINTEGER: return sizeof(SQLINTEGER);
    case SQL_IS_POINTER: return SQL_NTS;
    default: return length;
  }
}

enum class Form : bool { Attribute, Option };

bool refusedAsOption(const cliDbc& dbc, const ConnAttribute& attribute, Rule which) {
  return dbc.fSqlOptionPtrError && attribute.rules.has(which);
}

SQLRETURN refuseAsOption(cliDbc& dbc, std::string_view function) {
  if (isTracing()) {
    traceBlock("", [&](TraceArgs& t) {
      t.text("64-bit Enforcement Message",
             concat("Attributes that require pointers cannot be specified for ", function, "()"));
    });
  }
  return fail(dbc.diag, Msg::InvalidOption);
}

SQLRETURN setConnectAttr(const ApiFunction& api, Form form, SQLHDBC hDbc, SQLINTEGER id,
                         SQLPOINTER value, AppText text) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).symbol("fOption", ConstKind::Attribute, id);
    if (form == Form::Option) {
      t.integer("vParam", reinterpret_cast<intptr_t>(value));
    } else {
      t.pointer("pvParam", value).integer("iStrLen", text.length());
    }
  };
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) {
    if (form == Form::Option && refusedAsOption(dbc, findAttribute(id), Rule::NotASetOption))
      return refuseAsOption(dbc, api.name);
    if (text.isWide() && text.hasBadLength()) return fail(dbc.diag, Msg::InvalidLength);
    return setAttribute(dbc, id, {value, text}, Strictness::Strict, dbc.sqlcaConn, dbc.diag);
  });
}

// The ODBC 2 reader checks the states that the worker would let through.
Msg optionStateFault(const cliDbc& dbc, SQLINTEGER id) {
  if (dbc.connState != ConnState::Allocated) return Msg::None;
  constexpr SQLINTEGER needConnection[] = {
      SQL_ATTR_TXN_ISOLATION,     SQL_ATTR_CONNECTION_DEAD, SQL_ATTR_ZN8EXPLAIN, SQL_ZN8ESTIMATE,
      SQL_ATTR_GATEWAY_CONNECTED, SQL_ATTR_PING_DB,         SQL_ATTR_REOPT};
  return std::ranges::count(needConnection, id) != 0 ? Msg::ConnectionClosed : Msg::None;
}

SQLRETURN getConnectAttr(const ApiFunction& api, Form form, SQLHDBC hDbc, SQLINTEGER id,
                         const OutText& out) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).symbol("fOption", ConstKind::Attribute, id);
    if (findAttribute(id).rules.has(Rule::Text)) {
      t.pointer("pvParam", out.data());  // a text that isn't set writes nothing
    } else {
      t.outInteger("pvParam", static_cast<SQLINTEGER*>(out.data()));
    }
    if (form == Form::Attribute)
      t.integer("cbParamMax", out.capacity()).outInteger("pcbParam", out.lengthPtr());
  };
  return onConnection({api}, hDbc, arguments, [&](cliDbc& dbc) {
    out.setLength(0);
    if (form == Form::Option) {
      if (const Msg fault = optionStateFault(dbc, id); fault != Msg::None)
        return fail(dbc.diag, fault);
      if (refusedAsOption(dbc, findAttribute(id), Rule::NotAGetOption))
        return refuseAsOption(dbc, api.name);
    }
    ValueKind kind = ValueKind::Integer;
    return getAttribute(dbc, id, out, kind, dbc.diag);
  });
}

}  // namespace

SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, ConnAttrValue value,
                                Strictness strict, sqlca& ca, cliDiagArea& diag) {
  return setAttribute(dbc, attribute, value, strict, ca, diag);
}

SQLRETURN CLI_optSetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length, Strictness strict, sqlca& ca,
                                cliDiagArea& diag) {
  return setAttribute(dbc, attribute, {value, AppText::narrow(value, mappedLength(length))}, strict,
                      ca, diag);
}

SQLRETURN CLI_optGetConnectAttr(cliDbc& dbc, SQLINTEGER attribute, const OutText& out,
                                ValueKind& kind, cliDiagArea& diag) {
  return getAttribute(dbc, attribute, out, kind, diag);
}

}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                    SQLINTEGER length) {
  return setConnectAttr(Api::SetConnectAttr, Form::Attribute, hDbc, id, value,
                        AppText::narrow(value, mappedLength(length)));
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                     SQLINTEGER length) {
  return setConnectAttr(Api::SetConnectAttrW, Form::Attribute, hDbc, id, value,
                        AppText::wideBytes(value, mappedLength(length)));
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hDbc, SQLUSMALLINT option, SQLULEN value) {
  const auto pointer = reinterpret_cast<SQLPOINTER>(value);
  return setConnectAttr(Api::SetConnectOption, Form::Option, hDbc, static_cast<SQLSMALLINT>(option),
                        pointer, AppText::narrow(pointer, SQL_NTS));
}

SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC hDbc, SQLUSMALLINT option, SQLULEN value) {
  const auto pointer = reinterpret_cast<SQLPOINTER>(value);
  return setConnectAttr(Api::SetConnectOptionW, Form::Option, hDbc,
                        static_cast<SQLSMALLINT>(option), pointer, AppText::wide(pointer, SQL_NTS));
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                    SQLINTEGER capacity, SQLINTEGER* length) {
  return getConnectAttr(Api::GetConnectAttr, Form::Attribute, hDbc, id,
                        OutText::narrow(value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hDbc, SQLINTEGER id, SQLPOINTER value,
                                     SQLINTEGER capacity, SQLINTEGER* length) {
  return getConnectAttr(Api::GetConnectAttrW, Form::Attribute, hDbc, id,
                        OutText::wideBytes(value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hDbc, SQLUSMALLINT option, SQLPOINTER value) {
  constexpr SQLINTEGER unbounded = 0x7FFFFFFF;
  return getConnectAttr(Api::GetConnectOption, Form::Option, hDbc, option,
                        OutText::narrow(value, unbounded, {}));
}

SQLRETURN SQL_API SQLGetConnectOptionW(SQLHDBC hDbc, SQLUSMALLINT option, SQLPOINTER value) {
  constexpr SQLINTEGER optionBuffer = 256;
  return getConnectAttr(Api::GetConnectOptionW, Form::Option, hDbc, option,
                        OutText::wideBytes(value, optionBuffer, {}));
}
