// What the connection attribute rows are made of: the state rules, the accepted values, the plain
// fields, and the setters and readers that the table names.
#pragma once

#include "attr/connection.h"

#include <cstring>

#include "api/frame.h"
#include "api/util.h"
#include "attr/statement.h"
#include "config/files.h"
#include "config/keyword.h"
#include "config/options.h"
#include "conn/conn.h"
#include "conn/session.h"
#include "convert/convert.h"
#include "convert/server_features.h"
#include "monitor/monitor.h"
#include "platform/drda/drda.h"
#include "platform/os/os.h"
#include "request/client_info.h"
#include "request/request.h"

namespace zn8::connattr {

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
constexpr size_t longestClientInfo = 255;  // each value of client information, and a registry name
constexpr size_t longestName = 128;        // of a schema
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
  IntegerWidth width;  // of the attribute's type, through the form that reads it

  // The buffer is as wide as the attribute's type, whatever length the caller gives.
  SQLRETURN value(int64_t answer) const {
    writeInteger(out.data(), answer, width);
    kind = ValueKind::Integer;
    out.setLength(static_cast<SQLLEN>(width));
    return SQL_SUCCESS;
  }
  SQLRETURN text(std::string_view answer) const {
    kind = ValueKind::String;
    return postText(diag, out.write(dbc, answer, dbc.cpLocalChar));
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

inline bool anyValue(int64_t) { return true; }
template <int64_t lowest, int64_t highest = INT64_MAX>
bool within(int64_t value) {
  return value >= lowest && value <= highest;
}
template <int64_t... values>
bool oneOf(int64_t value) {
  return ((value == values) || ...);
}
constexpr auto flag = within<0, 1>;
// 1 and 0 as the ODBC switches that are neither on nor off spell them, and -1 for "as the
// application's encoding says".
constexpr auto switchOrDefault = oneOf<0, 1, -1>;
// A 32-bit attribute's value, written signed or unsigned: a wider one would be kept as another.
constexpr auto any32 = within<INT32_MIN, UINT32_MAX>;
// An enlistment word is made of the bits that the coordinator's path reads.
inline bool enlistmentWord(int64_t value) {
  constexpr auto known =
      Flags<DtcState>{DtcState::LocalMode, DtcState::DeferredConnect, DtcState::AutoCommitSaved,
                      DtcState::CursorHoldSaved, DtcState::AsyncSaved}
          .bits();
  return value >= 0 && (uint64_t(value) & ~uint64_t{known}) == 0;
}

// ---- Plain fields ----

template <class T>
SQLRETURN assign(T& field, Set set) {
  if constexpr (std::is_same_v<T, String>) {
    field = set.text;
  } else if constexpr (std::is_pointer_v<T>) {
    field = static_cast<T>(set.pointer);
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < 8) {
    // A value beyond a narrower field keeps the nearest value that the field holds: 01S02.
    if (const int64_t nearest = CLI_optNearest<T>(set.apply); nearest != set.apply) {
      set.replace(nearest);
    }
    field = static_cast<T>(set.apply);
  } else {
    field = static_cast<T>(set.apply);
  }
  return SQL_SUCCESS;
}

inline SQLRETURN ignore(Set) { return SQL_SUCCESS; }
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
SQLRETURN defaultPointer(Get get) {
  return get.value(reinterpret_cast<intptr_t>(get.defaults.*field));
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

// The describe levels 0-3 as the bits of the describe behaviour.
constexpr uint32_t levelBits[] = {0, 1, 2, 4};

// ---- Transactions, the standard attributes and the statement defaults ----

SQLRETURN setIsolation(Set set);
bool handsOnIsolation(const cliDbc& dbc);
SQLRETURN setConnectionIsolation(Set set);
SQLRETURN setAutoCommit(Set set);
SQLRETURN autoCommit(Get get);
SQLRETURN setAccessMode(Set set);
SQLRETURN setQueryTimeout(Set set);
SQLRETURN setLobFileFetch(Set set);
SQLRETURN setAsync(Set set);
SQLRETURN setCursorAspect(Set set);
SQLRETURN cursorAspect(Get get);
SQLRETURN setLoginTimeout(Set set);
SQLRETURN setAnsiApp(Set set);
SQLRETURN setTimestampTruncWarning(Set set);
SQLRETURN timestampTruncWarning(Get get);
SQLRETURN setTrackCommunication(Set set);
SQLRETURN setHold(Set set);
SQLRETURN setCloseBehavior(Set set);
SQLRETURN setAtomic(Set set);
SQLRETURN setEarlyClose(Set set);
SQLRETURN earlyClose(Get get);
SQLRETURN setDeferredPrepare(Set set);
SQLRETURN setQueryOptimizationLevel(Set set);
SQLRETURN queryOptimizationLevel(Get get);
SQLRETURN setExtendedParamData(Set set);
SQLRETURN setDescribeCall(Set set);
SQLRETURN describeCall(Get get);
SQLRETURN setDescribeBehavior(Set set);
SQLRETURN describeBehavior(Get get);
SQLRETURN setReopt(Set set);
SQLRETURN reopt(Get get);
SQLRETURN setLobCacheSize(Set set);
SQLRETURN maxLobBlockSize(Get get);
SQLRETURN setAccessResolution(Set set);
SQLRETURN setConcentrator(Set set);
SQLRETURN setInterleavedGetData(Set set);
SQLRETURN setCommitOnEof(Set set);
SQLRETURN setClientTimeZone(Set set);
SQLRETURN clientTimeZone(Get get);

// ---- Session settings, sent at once when connected ----

SQLRETURN setCurrentSchema(Set set);
SQLRETURN setCliSchema(Set set);
SQLRETURN setExplain(Set set);
SQLRETURN setMaxConn(Set set);
SQLRETURN setEnvironmentWord(Set set);
SQLRETURN setPackageSet(Set set);
SQLRETURN setPackagePath(Set set);
SQLRETURN setTransformGroup(Set set);
SQLRETURN setImplicitXmlParse(Set set);
SQLRETURN setRoundingMode(Set set);
SQLRETURN roundingMode(Get get);
SQLRETURN setForceRollback(Set set);
SQLRETURN setSessionTimeZone(Set set);
SQLRETURN setSqlcodeMap(Set set);
SQLRETURN sqlcodeMap(Get get);
SQLRETURN setSysNaming(Set set);
SQLRETURN setSsa(Set set);
SQLRETURN setQueryVargold(Set set);
SQLRETURN setConnectNode(Set set);
SQLRETURN setEnlistDotNet(Set set);
SQLRETURN setEnlist(Set set);
SQLRETURN setReadOnlyConnection(Set set);
SQLRETURN setReadOnlyDetection(Set set);
SQLRETURN setReset(Set set);
SQLRETURN reset(Get get);

// ---- Client information, messages, transport, security, and what is only read ----

SQLRETURN setProgramId(Set set);
SQLRETURN setProgramName(Set set);
SQLRETURN setArmCorrelator(Set set);
SQLRETURN armCorrelator(Get get);
SQLRETURN setMessageProcedure(Set set);
SQLRETURN setReceiveTimeout(Set set);
SQLRETURN setFetchBufferSize(Set set);
SQLRETURN fetchBufferSize(Get get);
SQLRETURN setNetworkStatistics(Set set);
SQLRETURN networkStatistics(Get get);
SQLRETURN setPrimaryAffinity(Set set);
SQLRETURN setUseTrustedContext(Set set);
SQLRETURN setTrustedContext(Set set);
SQLRETURN trustedUser(Get get);
SQLRETURN useTrustedContext(Get get);
SQLRETURN setUserRegistry(Set set);
SQLRETURN userRegistry(Get get);
SQLRETURN setClientCodePage(Set set);
SQLRETURN setOverrideCharacterCodePage(Set set);
SQLRETURN setOverrideCodePage(Set set);
SQLRETURN setLongDataCompat(Set set);
SQLRETURN setMapGraphic(Set set);
SQLRETURN mapGraphic(Get get);
SQLRETURN setMapChar(Set set);
SQLRETURN mapChar(Get get);
SQLRETURN setKeepDynamic(Set set);
SQLRETURN keepDynamic(Get get);
SQLRETURN setReplaceLiterals(Set set);
SQLRETURN replaceLiterals(Get get);
SQLRETURN setNonAtomicBufferInsert(Set set);
SQLRETURN setInterleavedStreamPutData(Set set);
SQLRETURN setSqljPackage(Set set);
SQLRETURN ansiApp(Get get);
SQLRETURN environmentWord(Get get);
SQLRETURN connectNode(Get get);
SQLRETURN connectWithXa(Get get);
SQLRETURN xaResource(Get get);
SQLRETURN currentCatalog(Get get);
SQLRETURN serverProduct(Get get);
SQLRETURN applicationId(Get get);
SQLRETURN pingDatabase(Get get);
SQLRETURN currentImplicitXmlParse(Get get);
SQLRETURN encryptionAlgorithm(Get get);
SQLRETURN readOnlyDetection(Get get);
SQLRETURN countConfigKeywords(Get get);
SQLRETURN configKeywords(Get get);
SQLRETURN programText(Get get);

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

template <CursorAttr bit>
SQLRETURN defaultWordHas(Get get) {
  return get.value(get.defaults.stmtDefaultWord.has(bit));
}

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

template <ClientInfo item>
SQLRETURN setClientInfo(Set set) {
  if (failed(set.checkLength())) return SQL_ERROR;
  CLI_utlSetClientInfo(set.dbc, item, set.text);
  set.options.flClientInfoSet.set(item);
  CLI_cscNoteClientInfoSet(set.dbc, item);
  if (item == ClientInfo::WrkstnName) set.options.fWrkstnNameDefaulted = false;
  return SQL_SUCCESS;
}

template <ClientInfo item, auto field>
SQLRETURN clientInfo(Get get) {
  String& value = get.options.*field;
  if (value.empty()) value = CLI_utlGetClientInfo(get.dbc, item);
  return get.text(value);
}

// ---- The rows ----

// The type of an integer value, which says how much of the caller's buffer it fills.
enum class Width : uint8_t {
  Integer,     // SQLINTEGER or SQLUINTEGER
  Length,      // SQLLEN, SQLULEN, a pointer or a handle
  StmtLength,  // a statement attribute's SQLULEN, which ODBC 2's option form reads as SQLUINTEGER
};

struct ConnAttribute {
  SQLINTEGER id;
  Flags<When> when;
  bool (*accepts)(int64_t);
  SQLRETURN (*set)(Set);            // null: it can't be set
  SQLRETURN (*get)(Get) = nullptr;  // null: it can't be read
  Flags<Rule> rules = {};
  Width width = Width::Integer;
  size_t longestText = 0;  // of a Text row, in bytes of the application's page; 0: any length

  IntegerWidth widthThrough(bool optionForm) const {
    const bool wide = width == Width::Length || (width == Width::StmtLength && !optionForm);
    return wide ? IntegerWidth::Length : IntegerWidth::Integer;
  }
};

using enum When;
using enum Rule;

// A row whose value is an SQLLEN, an SQLULEN or a pointer.
constexpr ConnAttribute lengthValued(ConnAttribute row, Width width = Width::Length) {
  row.width = width;
  return row;
}
// A statement attribute kept as the statements' default, whose value is an SQLULEN.
constexpr ConnAttribute stmtLength(ConnAttribute row) {
  return lengthValued(row, Width::StmtLength);
}
// A text that the server keeps in a field of this many bytes: a longer one is refused.
constexpr ConnAttribute textUpTo(size_t longest, ConnAttribute row) {
  row.longestText = longest;
  return row;
}

// A value of client information, which the server keeps in a field of its own.
template <ClientInfo item, auto field>
constexpr ConnAttribute clientInfoRow(SQLINTEGER id, Flags<When> when = {}) {
  return textUpTo(longestClientInfo, {id, when, anyValue, setClientInfo<item>,
                                      clientInfo<item, field>, Flags<Rule>{Text} | notAnOption});
}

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

const ConnAttribute& findAttribute(SQLINTEGER id);

}  // namespace zn8::connattr
