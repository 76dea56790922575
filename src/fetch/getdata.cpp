// SQLGetData's general worker: the rules of the call in their order, then one column of the current
// row in any C type, handed out in pieces. A value is converted once, on the first call; later
// calls copy the rest from the saved copy. What the export takes from the noted row before it comes
// here is in getdata_noted_row.cpp.
#include <algorithm>
#include <cstring>
#include <limits>

#include "callback/output.h"
#include "convert/convert.h"
#include "csm/csm.h"
#include "fetch/getdata_long.h"
#include "fetch/internal.h"
#include "fetch/pending.h"
#include "fetch/positioned.h"
#include "platform/nls/nls.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr int64_t smallestLob = 32767;  // assumed when a LOB's length is not known
// Room for any fixed-size value, where the application gives no buffer for it.
constexpr size_t fixedTargetMinimum = [] {
  int32_t largest = 0;
  for (size_t type = 0; type < cTypeCount; ++type)
    largest = std::max(largest, fixedSizeOf(CType(type)));
  return size_t(largest);
}();
// Converted text is at most four times as long as its source.
constexpr int64_t mostGrowth = 4;
constexpr Flags<TypeFlag> lobOrLocator{TypeFlag::Lob, TypeFlag::Locator};
constexpr Flags<TypeFlag> longValue{TypeFlag::Lob, TypeFlag::Xml, TypeFlag::BinaryXml};
constexpr Flags<TypeFlag> readOnce{TypeFlag::Lob, TypeFlag::Locator, TypeFlag::Xml,
                                   TypeFlag::BinaryXml};

SQLRETURN refuse(cliStmt& stmt, Msg message, SQLUSMALLINT column) {
  return fail(stmt.diag, message, aboutGetDataColumn(column));
}

// One call, with what its checks found out.
struct GetDataCall {
  cliStmt& stmt;
  SQLUSMALLINT column;
  const GetDataTarget& target;
  SqlddType type = SQLDD_NONE;  // without its nullable bit
  Flags<TypeFlag> typeFlags;    // of `type`
  Flags<CursorAttr> cursor;     // the cursor's attributes
  CType cType = CType::None;
  SQLLEN room = 0;        // the effective buffer length
  SQLLEN capacity = 0;    // the buffer length given, or what a length limit leaves of it
  SQLLEN terminator = 0;  // bytes of a terminator
  cliGetDataState* state = nullptr;
  SQLLEN length = 0;       // what the length/indicator receives
  SQLLEN handedOut = -1;   // what a streamed piece holds, where its whole characters leave it short
  int64_t limitLeft = -1;  // what SQL_ATTR_MAX_LENGTH leaves of the value; -1: no limit
  bool notedRow = false;   // the value may come from what the fetch noted of the row

  cliDbc& dbc() const { return *stmt.pDbcInfo; }
  const SQLDD_TYPE_DESC& typeRow() const { return typeDesc(dbc(), type); }
  bool hasRoom() const { return target.value && room > 0 && room >= terminator; }
  // What one piece holds: whole 16-bit units of UTF-16 and double-byte text.
  int64_t pieceRoom() const {
    const int64_t bytes = room - terminator;
    const bool twoByteUnits = cType == CType::WChar || cType == CType::DbChar;
    return twoByteUnits ? bytes & ~int64_t{1} : bytes;
  }
};

// ---- the state of the statement ----

// The driver's own reads have no frame to run the export's state checks: the worker runs them.
std::optional<Msg> frameStateRefusal(const cliStmt& stmt) {
  for (const StateCheck<cliStmt>& check : getDataStateChecks) {
    if (!check.holds(stmt)) return check.otherwise;
  }
  return std::nullopt;
}

// A rowset of more than one row has no current row on a forward cursor until SQLSetPos chooses
// one. A fetch on the fast lane may change which fetch came last, so this is asked on every call.
std::optional<Msg> rowsetRefusal(const cliStmt& stmt, Flags<CursorAttr> cursor) {
  if (!cursor.has(CursorAttr::Scrollable) && stmt.iSetPosRow == 0) {
    const bool scrolledRowset =
        stmt.pARD->uiArraySize > 1 && stmt.sLastFetch == FetchKind::FetchScroll;
    const bool extendedRowset =
        stmt.stmtOptions.iRowsetSize > 1 && stmt.sLastFetch == FetchKind::ExtendedFetch;
    if (scrolledRowset || extendedRowset) return Msg::InvalidCursorPosition;
  }
  return std::nullopt;
}

std::optional<Msg> positionRefusal(const cliStmt& stmt, SQLUSMALLINT column) {
  if (!stmt.isCursorOpen() || !stmt.pResultDD) return Msg::FunctionSequenceError;
  if (column == 0 && !hasBookmarkColumn(stmt)) return Msg::InvalidDescriptorIndex;
  const bool onRow = stmt.flState.has(cliStmtState::Fetched);
  if (!onRow || stmt.sLastFetch == FetchKind::BulkOperations) return Msg::InvalidCursorState;
  if (column > stmt.pResultDD->size()) return Msg::InvalidColumnNumber;
  return std::nullopt;
}

// SQL_ARD_TYPE: the C type of the column's binding.
std::optional<Msg> takeBoundType(const cliStmt& stmt, SQLUSMALLINT column, SQLSMALLINT& cType) {
  const cliDescriptor& ard = *stmt.pARD;
  if (ard.sCount < column || size_t(column) >= ard.app.size()) return Msg::InvalidDescriptorIndex;
  cType = sqlCTypeOf(ard.app[column].CType);
  if (cType == 0) return Msg::InvalidDescriptorIndex;
  return std::nullopt;
}

// ---- the column's type and the C type ----

bool boundAsLocator(const cliStmt& stmt, SQLUSMALLINT column) {
  const cliDescriptor& ard = *stmt.pARD;
  return column != 0 && column <= ard.sCount && size_t(column) < ard.app.size() &&
         ard.app[column].pBuffer && isLocator(ard.app[column].CType);
}

CType defaultCType(const GetDataCall& call) {
  const cliDbc& dbc = call.dbc();
  CType index = call.typeRow().defaultCType;
  if (index == CType::ClobLocator) index = CType::Char;
  if (index == CType::DbclobLocator) index = CType::DbChar;
  if (index == CType::BlobLocator) index = CType::Binary;
  const bool timeAsText = dbc.describeMapWord.has(DescribeMap::TimeAsChar) &&
                          !dbc.cDefaultMapWord.any(CDefaultMap::Time);
  if (call.type == SQLDD_TIME && timeAsText) index = CType::Char;
  return index;
}

// Locators that cannot stand for the column's kind of LOB.
bool isWrongLocator(CType cType, SqlddType type) {
  switch (cType) {
    case CType::BlobLocator: return type == SQLDD_LOBBYTES;
    case CType::ClobLocator: return type == SQLDD_LOBCSBCS || type == SQLDD_LOBCDBCS;
    case CType::DbclobLocator: return type == SQLDD_LOBCMIXED;
    default: return false;
  }
}

SQLLEN terminatorOf(const cliDbc& dbc, CType cType) {
  if (!dbc.options.fOutputNts) return 0;
  switch (cType) {
    case CType::Char: return 1;
    case CType::WChar:
    case CType::DbChar: return 2;
    default: return 0;
  }
}

// A LOB column that the fetch asked for as a locator has the locator's type in the cursor's rows.
SqlddType columnType(const cliStmt& stmt, SQLUSMALLINT column) {
  const SqlddType described = baseType((*stmt.pResultDD)[column - 1].type);
  if (stmt.pLocatorList.iLocatorColumns == 0 || !stmt.pCCB) return described;
  const dataDescriptor* rows = csmCurrentRowDescription(*stmt.pCCB);
  return rows && column <= rows->size() ? baseType((*rows)[column - 1].type) : described;
}

// The C type that the column is read in, and what follows from its type and that C type.
std::optional<Msg> resolveCType(GetDataCall& call, SQLSMALLINT cType) {
  const cliStmt& stmt = call.stmt;
  call.type = call.column == 0 ? SQLDD_INT4_LE : columnType(stmt, call.column);
  if (cType == SQL_C_DECIMAL_JVQ) return Msg::InvalidConversion;
  call.cType = cTypeIndex(cType);
  if (isWrongLocator(call.cType, call.type)) return Msg::InvalidConversion;
  // A locator comes only with the row: a value that came in its place has none.
  call.typeFlags = call.typeRow().flags;
  if (isLocator(call.cType) && !call.typeFlags.has(TypeFlag::Locator))
    return Msg::InvalidConversion;
  // A column that the application bound as a locator came as that locator: its value is read
  // through the locator's own functions.
  if (!isLocator(call.cType) && call.typeFlags.has(TypeFlag::Locator) &&
      boundAsLocator(stmt, call.column))
    return Msg::ColumnBoundAsLocator;
  if (call.cType == CType::Default) call.cType = defaultCType(call);
  if (call.cType == CType::None) return Msg::InvalidCType;
  call.terminator = terminatorOf(call.dbc(), call.cType);
  return std::nullopt;
}

// A choice stands for its result while nothing it read may change under it: the default C type,
// which connection settings steer, and a column that may come as a locator are decided each time.
bool keepsChoices(const cliStmt& stmt, SQLSMALLINT cType) {
  return cType != SQL_C_DEFAULT && stmt.pLocatorList.iLocatorColumns == 0;
}

bool takeKeptChoice(GetDataCall& call, SQLSMALLINT cType) {
  const cliStmt& stmt = call.stmt;
  const auto& choices = stmt.getDataChoices;
  if (call.column >= choices.size() || !keepsChoices(stmt, cType)) return false;
  const cliGetDataChoice& kept = choices[call.column];
  if (kept.result != stmt.pResultDD.get() || kept.asked != cType ||
      kept.outputNts != bool(call.dbc().options.fOutputNts))
    return false;
  call.cType = kept.cType;
  call.type = kept.type;
  call.typeFlags = kept.typeFlags;
  call.terminator = kept.terminator;
  return true;
}

void keepChoice(const GetDataCall& call, SQLSMALLINT cType) {
  cliStmt& stmt = call.stmt;
  if (!keepsChoices(stmt, cType)) return;
  auto& choices = stmt.getDataChoices;
  if (choices.size() <= call.column) choices.resize(stmt.pResultDD->size() + 1);
  choices[call.column] = {.result = stmt.pResultDD.get(),
                          .asked = cType,
                          .outputNts = bool(call.dbc().options.fOutputNts),
                          .terminator = uint8_t(call.terminator),
                          .cType = call.cType,
                          .type = call.type,
                          .typeFlags = call.typeFlags};
}

// The types are decided once for a column and a C type; the buffer, each call.
std::optional<Msg> resolveTypes(GetDataCall& call, SQLSMALLINT cType) {
  if (!takeKeptChoice(call, cType)) {
    if (auto refusal = resolveCType(call, cType)) return refusal;
    keepChoice(call, cType);
  }
  if (call.typeFlags.has(TypeFlag::Binary) && !call.target.length) return Msg::IndicatorRequired;
  const SQLLEN capacity = call.capacity = call.target.capacity;
  call.room = !call.target.value || (capacity < 0 && capacity != SQL_NTS) ? 0 : capacity;
  return std::nullopt;
}

// ---- the state record ----

size_t countLobColumns(const cliStmt& stmt) {
  return size_t(std::ranges::count_if(stmt.pResultDD->entries, [&](const DDEntry& entry) {
    return typeDesc(*stmt.pDbcInfo, entry.type).flags.any(lobOrLocator);
  }));
}

void dropAllStates(cliStmt& stmt) {
  stmt.getDataStates.clear();
  stmt.pGetDataState.reset();
}

// One record for the other columns, then one for each LOB or locator column.
cliGetDataState* interleavedState(GetDataCall& call, size_t lobColumns) {
  cliStmt& stmt = call.stmt;
  auto& states = stmt.getDataStates;
  const bool isLob = call.column != 0 && call.typeFlags.any(lobOrLocator);
  if (states.size() != lobColumns + 1) {
    dropAllStates(stmt);
    for (size_t i = 0; i <= lobColumns; ++i) states.push_back(make<cliGetDataState>());
    return states[isLob ? 1 : 0].get();
  }
  if (!isLob) return states[0].get();
  // Reading a LOB starts the other columns afresh.
  states[0]->forgetRow();
  for (size_t i = 1; i < states.size(); ++i) {
    const int64_t column = states[i]->column;
    if (column == cliGetDataState::free || column == call.column) return states[i].get();
  }
  return states[1].get();
}

cliGetDataState* chooseState(GetDataCall& call) {
  cliStmt& stmt = call.stmt;
  if (stmt.stmtOptions.fAllowInterleavedGetData) {
    size_t lobColumns = 0;
    if (stmt.pLobColumnsCountedFor != stmt.pResultDD.get()) {
      lobColumns = countLobColumns(stmt);
      stmt.pLobColumnsCountedFor = stmt.pResultDD.get();
    } else if (!stmt.getDataStates.empty()) {
      lobColumns = stmt.getDataStates.size() - 1;
    }
    if (lobColumns != 0) return interleavedState(call, lobColumns);
  }
  if (!stmt.pGetDataState) {
    stmt.getDataStates.clear();
    stmt.pGetDataState = make<cliGetDataState>();
  }
  return stmt.pGetDataState.get();
}

// ---- a new value, or the next piece ----

int64_t rowsetStartOf(const cliStmt& stmt) { return stmt.pCCB ? stmt.pCCB->iRowSetStart : -1; }

// The row of the rowset that SQLGetData reads, from 1: the one SQLSetPos chose, else the first.
int64_t rowInRowset(const cliStmt& stmt) { return stmt.iSetPosRow != 0 ? stmt.iSetPosRow : 1; }

// A row deleted through the cursor, or found deleted by a fetch, has no values left to read.
std::optional<Msg> deletedRowRefusal(const cliStmt& stmt) {
  const CCB* ccb = stmt.pCCB;
  const auto index = size_t(rowInRowset(stmt) - 1);
  if (ccb && index < ccb->pPositionArray.size() &&
      ccb->pPositionArray[index].bfFlags.has(RowFlag::Hole))
    return Msg::InvalidCursorPosition;
  return std::nullopt;
}

// What the cursor knows of the column's LOB or XML value in that row; null for other columns.
const DataInfo* lobEntryOf(const GetDataCall& call) {
  const cliStmt& stmt = call.stmt;
  if (call.column == 0 || !stmt.pCCB) return nullptr;
  return csmFindDataInfo(*stmt.pCCB, rowInRowset(stmt), call.column);
}

enum class Step { NewValue, NextPiece, NoData, Convert };

std::optional<Msg> chooseStep(GetDataCall& call, Step& step) {
  cliStmt& stmt = call.stmt;
  cliGetDataState& state = *call.state;
  // A record that belongs to another rowset knows nothing of this row.
  if (state.ccb != stmt.pCCB || state.rowsetStart != rowsetStartOf(stmt)) state.forgetRow();

  if (state.column != call.column) {
    state.restart(call.cType);
    step = Step::NewValue;
    return std::nullopt;
  }
  if (state.cType == call.cType) {
    if (state.flags.has(GetDataFlag::AllReturned)) {
      step = Step::NoData;
    } else {
      step = state.flags.has(GetDataFlag::FromSavedCopy) ? Step::NextPiece : Step::Convert;
    }
    return std::nullopt;
  }
  const bool started = state.flags.has(GetDataFlag::FromSavedCopy) ? state.returned > 0
                       : state.flags.has(GetDataFlag::Streamed)    ? state.pieces.handedOut > 0
                                                                   : false;
  if (started) return Msg::InvalidConversion;
  state.restart(call.cType);
  step = Step::NewValue;
  return std::nullopt;
}

// ---- converting and handing out ----

// The client's work on the row, begun only when the row itself is read: a value taken from what
// the fetch noted needs none.
class RowWork {
 public:
  explicit RowWork(cliDbc& dbc) : dbc_(&dbc) {}
  explicit RowWork(zn8UCinterface& uci) : uci_(&uci) {}

  zn8UCinterface& uci() {
    if (!uci_) uci_ = &work_.emplace(*dbc_).uci();
    return *uci_;
  }

 private:
  cliDbc* dbc_ = nullptr;
  zn8UCinterface* uci_ = nullptr;
  std::optional<ClientWork> work_;
};

void noteValue(GetDataCall& call) {
  cliGetDataState& state = *call.state;
  state.row = rowInRowset(call.stmt);
  state.column = call.column;
  state.cType = call.cType;
  state.ccb = call.stmt.pCCB;
  state.rowsetStart = rowsetStartOf(call.stmt);
}

// A failed conversion leaves nothing that a later call could continue.
SQLRETURN forgetFailure(GetDataCall& call, SQLRETURN rc, size_t recordsBefore) {
  cliGetDataState& state = *call.state;
  state.flags.clear();
  state.column = cliGetDataState::free;
  const auto& records = call.stmt.diag.records;
  bool unsupported = false;
  for (size_t i = recordsBefore; i < records.size(); ++i)
    unsupported |= records[i].iMsgNo == Msg::InvalidConversion;
  if (call.target.length && !unsupported) *call.target.length = call.length;
  return rc;
}

// The row's own reading, with the client's work that it sets up, stays out of the common path.
[[gnu::noinline]] SQLRETURN convertFromRow(GetDataCall& call, RowWork& work, ByteSpan target) {
  return CLI_getdataConvertColumn(work.uci(), call.stmt, target, call.cType, call.column,
                                  &call.length);
}

// From what the fetch noted of the row where it can, else from the row itself.
[[gnu::always_inline]] inline SQLRETURN convertInto(GetDataCall& call, RowWork& work,
                                                    ByteSpan target) {
  if (call.notedRow && CLI_boConvertNotedValue(call.dbc(), *call.stmt.pCCB, call.column, call.cType,
                                               target, &call.length))
    return SQL_SUCCESS;
  return convertFromRow(call, work, target);
}

SQLRETURN keepCopy(GetDataCall& call, ByteView value) {
  cliGetDataState& state = *call.state;
  state.savedCopy.assign(value.begin(), value.end());
  state.savedCopy.resize(value.size() + size_t(call.terminator), 0);
  return SQL_SUCCESS;
}

SQLRETURN truncated(GetDataCall& call) {
  CLI_errPostMsg(Msg::DataTruncated, call.stmt.diag, unknownRow, call.column);
  return SQL_SUCCESS_WITH_INFO;
}

// The whole value into the connection's scratch buffer, grown until it fits.
SQLRETURN convertWhole(GetDataCall& call, RowWork& work, int64_t expected, ByteView& value) {
  Bytes& scratch = call.dbc().getDataScratch;
  const size_t recordsBefore = call.stmt.diag.records.size();
  size_t needed = size_t(mostGrowth * expected + widestTerminator);
  for (;;) {
    if (scratch.size() < needed) scratch.assign(needed, 0);
    const SQLRETURN rc = convertInto(call, work, scratch);
    if (!SQL_SUCCEEDED(rc)) return rc;
    const size_t whole =
        size_t(std::max<SQLLEN>(call.length, 0)) + size_t(call.terminator) + widestTerminator;
    if (call.length == SQL_NULL_DATA || whole <= scratch.size()) {
      value = ByteView(scratch).first(size_t(std::max<SQLLEN>(call.length, 0)));
      return rc;
    }
    // The value is longer than the column promised: convert it again with room for all.
    auto& diag = call.stmt.diag;
    while (diag.records.size() > recordsBefore) CLI_errDeleteRecord(diag, diag.records.size() - 1);
    needed = whole;
  }
}

// How long a variable-length value is likely to be, so that its conversion is seldom repeated.
int64_t expectedLength(GetDataCall& call, RowWork& work) {
  cliStmt& stmt = call.stmt;
  const DataInfo* entry = lobEntryOf(call);
  int64_t expected = entry && entry->bytesLeft > 0 ? entry->bytesLeft : smallestLob;
  // A value that followed the rows is here whole, so its length is known.
  if (entry && entry->uiMode == LobMode::FollowsRows) {
    zn8UCinterface& uci = work.uci();
    CCB* const current = std::exchange(uci.pCsrMgrCB, stmt.pCCB);
    if (int64_t arrived = 0;
        !failed(csmGetInlineLobLength(uci, rowInRowset(stmt), call.column, arrived)))
      expected = std::max<int64_t>(arrived, 1);
    uci.pCsrMgrCB = current;
  }
  return expected;
}

// Whether the value may come from what the fetch noted of the row: on the first row of a rowset
// of a forward-only cursor that changes nothing, with no trace, time-out or asynchronous call to
// serve, which the row's own reading serves.
[[gnu::always_inline]] inline bool readsNotedRow(const GetDataCall& call) {
  const cliStmt& stmt = call.stmt;
  const cliStmtOptions& options = stmt.stmtOptions;
  return stmt.pCCB && call.column != 0 && rowInRowset(stmt) == 1 && !isTracing() &&
         options.iQueryTimeout == 0 && !options.fAsyncEnable &&
         stmt.pLocatorList.iLocatorColumns == 0 &&
         !call.cursor.any({CursorAttr::Scrollable, CursorAttr::Updatable, CursorAttr::Deletable});
}

// A fixed-size value goes straight to the application, or to the saved copy when it gave no buffer.
[[gnu::always_inline]] inline SQLRETURN convertFixed(GetDataCall& call, RowWork& work) {
  cliGetDataState& state = *call.state;
  const int32_t size = fixedSizeOf(call.cType);
  ByteSpan target;
  if (call.target.value) {
    target = {static_cast<uint8_t*>(call.target.value), size_t(size != 0 ? size : call.room)};
  } else {
    if (state.savedCopy.size() < fixedTargetMinimum) state.savedCopy.resize(fixedTargetMinimum);
    target = state.savedCopy;
  }
  return convertInto(call, work, target);
}

SQLRETURN returnNull(GetDataCall& call, SQLRETURN rc) {
  cliGetDataState& state = *call.state;
  if (!call.target.length) {
    // The column stays the record's, so that a call with an indicator still reports the NULL.
    state.flags.clear();
    return refuse(call.stmt, Msg::IndicatorRequired, call.column);
  }
  state.flags.clear(GetDataFlag::FromSavedCopy);
  state.flags.set(GetDataFlag::AllReturned);
  return rc;
}

// The bytes of `text` that end at a whole character of the C type: narrow text with no part of a
// character of the application's page, wide text with no half of a surrogate pair.
size_t wholeCharactersOf(const GetDataCall& call, ByteView text) {
  if (call.cType == CType::Char) return sqlnlsFixDangling(text, call.dbc().boParms.AppCodepage);
  if (call.cType != CType::WChar) return text.size();
  constexpr char16_t firstHigh = 0xD800, firstLow = 0xDC00;
  size_t whole = text.size() & ~size_t{1};
  char16_t last = 0;
  if (whole >= sizeof last) std::memcpy(&last, text.data() + whole - sizeof last, sizeof last);
  if (last >= firstHigh && last < firstLow) whole -= sizeof last;
  return whole;
}

// As much of the converted value as fits; the rest is kept for the next call.
SQLRETURN returnFirstPiece(GetDataCall& call, ByteView value, SQLRETURN rc) {
  cliGetDataState& state = *call.state;
  const auto whole = int64_t(value.size());
  if (!call.hasRoom()) {
    keepCopy(call, value);
    state.totalLength = whole;
    return truncated(call);
  }
  const int64_t room = call.pieceRoom();
  const int64_t copied = std::min(room, whole);
  auto* out = static_cast<uint8_t*>(call.target.value);
  std::memcpy(out, value.data(), size_t(copied));
  std::memset(out + copied, 0, size_t(call.terminator));
  if (whole <= room) {
    state.flags.clear(GetDataFlag::FromSavedCopy);
    state.flags.set(GetDataFlag::AllReturned);
    state.returned += whole;
    return rc;
  }
  state.offset = room;
  state.returned += room;
  state.totalLength = whole;
  keepCopy(call, value);
  return truncated(call);
}

// Only character and binary data come in pieces. The text of a number, date or time is handed out
// as a bound column gets it: the converter, given the application's buffer, refuses a value that
// would lose digits (22003) and cuts only what it may (a timestamp's fraction, with 01004).
bool becomesTextWhole(const GetDataCall& call) {
  const Flags<TypeFlag> flags = call.typeFlags;
  constexpr Flags<TypeFlag> numberOrDate{TypeFlag::Number, TypeFlag::DateTime};
  constexpr Flags<TypeFlag> comesInPieces{TypeFlag::Character, TypeFlag::Graphic,
                                          TypeFlag::Binary,    TypeFlag::Lob,
                                          TypeFlag::Xml,       TypeFlag::Locator};
  const bool text = call.cType == CType::Char || call.cType == CType::WChar;
  return text && flags.any(numberOrDate) && !flags.any(comesInPieces);
}

// The text of a date or time asked as bytes is handed out whole or not at all, on the first call
// as on one after its length was asked, and so is that of a number, date or time asked as text
// after its length was: such a cut is refused with 22003.
bool cutsWholeOnlyValue(const GetDataCall& call, int64_t length) {
  const bool dateOrTime =
      call.type == SQLDD_DATE || call.type == SQLDD_TIME || call.type == SQLDD_TIMESTAMP;
  const bool wholeOnly = (call.cType == CType::Binary && dateOrTime) || becomesTextWhole(call);
  return wholeOnly && call.target.value && length > call.pieceRoom();
}

// Straight into the application's buffer, as for a bound column; nothing is left for a next call.
SQLRETURN convertTextWhole(GetDataCall& call, RowWork& work) {
  const size_t recordsBefore = call.stmt.diag.records.size();
  const SQLRETURN rc =
      convertInto(call, work, {static_cast<uint8_t*>(call.target.value), size_t(call.room)});
  if (!SQL_SUCCEEDED(rc)) return forgetFailure(call, rc, recordsBefore);
  noteValue(call);
  if (call.length == SQL_NULL_DATA) return returnNull(call, rc);
  call.state->flags.set(GetDataFlag::AllReturned);
  return rc;
}

SQLRETURN refuseCut(GetDataCall& call, size_t recordsBefore) {
  CLI_errPostMsg(Zrc::OutOfRange, call.stmt.diag, unknownRow, call.column);
  return forgetFailure(call, SQL_ERROR, recordsBefore);
}

// A value that the fetch noted goes straight into the application's buffer when it fits there
// whole: one copy, and nothing kept for a next call. Blanks that fill or pad the buffer would
// differ from the saved copy's, so those settings take the saved copy.
bool convertsStraight(GetDataCall& call) {
  constexpr Flags<OutputOption> fillsBuffer{OutputOption::FillWithBlanks,
                                            OutputOption::PadFixedLength};
  if (!call.hasRoom() || !call.notedRow || call.dbc().boParms.OutputOptions.any(fillsBuffer))
    return false;
  const ByteSpan target{static_cast<uint8_t*>(call.target.value), size_t(call.room)};
  if (!CLI_boConvertNotedValue(call.dbc(), *call.stmt.pCCB, call.column, call.cType, target,
                               &call.length))
    return false;
  noteValue(call);
  cliGetDataState& state = *call.state;
  state.flags.clear(GetDataFlag::FromSavedCopy);
  state.flags.set(GetDataFlag::AllReturned);
  if (call.length != SQL_NULL_DATA) state.returned += call.length;
  return true;
}

// A fixed-size value is handed out whole.
[[gnu::always_inline]] inline SQLRETURN fixedPiece(GetDataCall& call, RowWork& work) {
  const size_t recordsBefore = call.stmt.diag.records.size();
  const SQLRETURN rc = convertFixed(call, work);
  if (!SQL_SUCCEEDED(rc)) return forgetFailure(call, rc, recordsBefore);
  noteValue(call);
  if (call.length == SQL_NULL_DATA) return returnNull(call, rc);
  return rc;
}

// A value of variable length goes in pieces, from a saved copy where it doesn't fit whole.
[[gnu::noinline]] SQLRETURN variablePiece(GetDataCall& call, RowWork& work) {
  if (becomesTextWhole(call) && call.hasRoom()) return convertTextWhole(call, work);
  if (convertsStraight(call))
    return call.length == SQL_NULL_DATA ? returnNull(call, SQL_SUCCESS) : SQL_SUCCESS;

  const size_t recordsBefore = call.stmt.diag.records.size();
  call.state->flags.set(GetDataFlag::FromSavedCopy);
  ByteView value;
  const SQLRETURN rc = convertWhole(call, work, expectedLength(call, work), value);
  if (!SQL_SUCCEEDED(rc)) return forgetFailure(call, rc, recordsBefore);
  noteValue(call);

  if (call.length == SQL_NULL_DATA) return returnNull(call, rc);
  if (cutsWholeOnlyValue(call, int64_t(value.size()))) return refuseCut(call, recordsBefore);
  return returnFirstPiece(call, value, rc);
}

// A fixed-size value, the common case, is converted where the call stands.
[[gnu::always_inline]] inline SQLRETURN firstPiece(GetDataCall& call, RowWork& work) {
  call.notedRow = readsNotedRow(call);
  if (!hasVariableLength(call.cType)) return fixedPiece(call, work);
  return variablePiece(call, work);
}

SQLRETURN nextPiece(GetDataCall& call) {
  cliGetDataState& state = *call.state;
  const int64_t rest = state.totalLength - state.offset;
  call.length = rest;
  if (cutsWholeOnlyValue(call, rest)) return refuseCut(call, call.stmt.diag.records.size());
  if (call.hasRoom()) {
    const int64_t room = call.pieceRoom();
    const int64_t copied = std::min(room, rest);
    auto* out = static_cast<uint8_t*>(call.target.value);
    std::memcpy(out, state.savedCopy.data() + state.offset, size_t(copied));
    std::memset(out + copied, 0, size_t(call.terminator));
    if (room < rest) {
      state.offset += room;
      return truncated(call);
    }
  } else if (rest > 0) {
    return truncated(call);
  }
  state.flags.clear(GetDataFlag::FromSavedCopy);
  state.flags.set(GetDataFlag::AllReturned);
  return SQL_SUCCESS;
}

// ---- where the value comes from ----

SQLRETURN readLongValue(GetDataCall& call) {
  const Zrc zrc =
      CLI_getdataGetLongData(call.stmt, call.column, call.cType, call.type, call.target.value,
                             call.capacity, &call.length, call.stmt.diag);
  if (zrc == Zrc::Ok) return SQL_SUCCESS;
  return isWarning(zrc) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

LongRead longReadOf(GetDataCall& call, zn8UCinterface& uci);

// The value behind a locator is read in pieces as they are asked for, where its conversion allows;
// otherwise it is read whole, once, and handed out from the saved copy.
SQLRETURN readThroughLocator(GetDataCall& call, zn8UCinterface& uci, Step step) {
  cliGetDataState& state = *call.state;
  const size_t recordsBefore = call.stmt.diag.records.size();
  const bool started = state.flags.has(GetDataFlag::Streamed) && step != Step::NewValue;
  if (!started) state.flags.clear(GetDataFlag::Streamed);
  if (started || step != Step::NextPiece) {
    LongRead read = longReadOf(call, uci);
    if (const std::optional<SQLRETURN> rc = CLI_getdataReadLocatorPiece(read, call.type, started)) {
      call.length = read.length;
      call.handedOut = read.written;
      if (started) return *rc;
      if (!SQL_SUCCEEDED(*rc)) return forgetFailure(call, *rc, recordsBefore);
      noteValue(call);
      if (call.length == SQL_NULL_DATA) return returnNull(call, *rc);
      return *rc;
    }
  }
  if (step == Step::NextPiece) return nextPiece(call);
  Bytes& whole = call.dbc().getDataScratch;
  SQLLEN length = 0;
  if (failed(CLI_getdataReadThroughLocator(call.stmt, call.column, call.cType, call.type, whole,
                                           length, call.stmt.diag)))
    return forgetFailure(call, SQL_ERROR, recordsBefore);
  noteValue(call);
  call.length = length;
  if (length == SQL_NULL_DATA) return returnNull(call, SQL_SUCCESS);
  state.flags.set(GetDataFlag::FromSavedCopy);
  return returnFirstPiece(call, ByteView(whole).first(size_t(length)), SQL_SUCCESS);
}

LongRead longReadOf(GetDataCall& call, zn8UCinterface& uci) {
  LongRead read{call.stmt,
                uci,
                *call.state,
                call.column,
                call.cType,
                call.target.value,
                call.room,
                call.terminator,
                call.target.wholeIntoKept};
  read.limitLeft = call.limitLeft;
  return read;
}

// A LOB or XML value that the cursor holds goes out in pieces from its bytes, where its conversion
// allows; nothing comes back for one that is converted whole.
std::optional<SQLRETURN> streamLongValue(GetDataCall& call, zn8UCinterface& uci, Step step) {
  cliGetDataState& state = *call.state;
  LongRead read = longReadOf(call, uci);
  const size_t recordsBefore = call.stmt.diag.records.size();
  if (state.flags.has(GetDataFlag::Streamed) && step != Step::NewValue) {
    const SQLRETURN rc = CLI_getdataNextLongPiece(read);
    call.length = read.length;
    call.handedOut = read.written;
    return rc;
  }
  state.flags.clear(GetDataFlag::Streamed);
  const std::optional<SQLRETURN> rc = CLI_getdataStartLongValue(read);
  if (!rc) return rc;
  call.length = read.length;
  call.handedOut = read.written;
  if (!SQL_SUCCEEDED(*rc)) return forgetFailure(call, *rc, recordsBefore);
  noteValue(call);
  if (call.length == SQL_NULL_DATA) return returnNull(call, *rc);
  return rc;
}

// A value that the server keeps is read in pieces as they are asked for when SQLGetData streams;
// otherwise it is read whole first, and is then handed out as a value that followed the rows.
std::optional<SQLRETURN> readReference(GetDataCall& call, zn8UCinterface& uci, Step step,
                                       DataInfo& entry) {
  cliStmt& stmt = call.stmt;
  if (isLocator(call.cType)) return refuse(stmt, Msg::InvalidConversion, call.column);
  cliGetDataState& state = *call.state;
  if (stmt.stmtOptions.fStreamGetData && hasVariableLength(call.cType)) {
    LongRead read = longReadOf(call, uci);
    const bool started = state.flags.has(GetDataFlag::Streamed) && step != Step::NewValue;
    const size_t recordsBefore = stmt.diag.records.size();
    if (!started) state.flags.clear(GetDataFlag::Streamed);
    const std::optional<SQLRETURN> rc = CLI_getdataReadLobChunk(read, entry, started);
    if (rc) {
      call.length = read.length;
      call.handedOut = read.written;
      if (started) return rc;
      if (!SQL_SUCCEEDED(*rc)) return forgetFailure(call, *rc, recordsBefore);
      noteValue(call);
      return rc;
    }
  }
  if (const Zrc rc = csmRequestLobChunk(uci, entry); failed(rc)) {
    if (!stmt.pDbcInfo->flReplyStatus.has(ReplyStatus::Error))
      CLI_errPostMsg(rc, stmt.diag, unknownRow, call.column);
    return SQL_ERROR;
  }
  return std::nullopt;
}

// A value that is neither long nor read once lies in the row in hand, and is converted from it.
bool isInRowValue(const GetDataCall& call) {
  return call.column == 0 || !call.typeFlags.any(longValue | readOnce);
}

SQLRETURN route(GetDataCall& call, zn8UCinterface& uci, Step step) {
  cliStmt& stmt = call.stmt;
  const Flags<TypeFlag> flags = call.typeFlags;
  const bool isLong = call.column != 0 && flags.any(longValue);
  const DataInfo* entry = isLong ? lobEntryOf(call) : nullptr;
  if (isLong && !entry) return refuse(stmt, Msg::UnexpectedFailure, call.column);
  if (entry && entry->uiMode == LobMode::Reference) {
    DataInfo& held = *csmFindDataInfo(*stmt.pCCB, entry->row, entry->column);
    if (auto rc = readReference(call, uci, step, held)) return *rc;
  }
  // A value that followed the rows is on the client whole, as one in the row is.
  const bool inRow =
      !flags.any(readOnce) ||
      (entry && (entry->uiMode == LobMode::Inline || entry->uiMode == LobMode::FollowsRows));
  if (inRow && isLong && hasVariableLength(call.cType)) {
    if (auto rc = streamLongValue(call, uci, step)) return *rc;
  }
  if (inRow) {
    if (step == Step::NextPiece) return nextPiece(call);
    RowWork work(uci);
    return firstPiece(call, work);
  }
  if (flags.has(TypeFlag::Locator) && !isLocator(call.cType) && hasVariableLength(call.cType))
    return readThroughLocator(call, uci, step);
  return readLongValue(call);
}

[[gnu::always_inline]] inline SQLRETURN readValue(GetDataCall& call, Step step) {
  cliStmt& stmt = call.stmt;
  if (isInRowValue(call)) {
    RowWork work(*stmt.pDbcInfo);
    return step == Step::NextPiece ? nextPiece(call) : firstPiece(call, work);
  }
  Request request(*stmt.pDbcInfo, stmt.diag, &stmt);
  return route(call, request.uci(), step);
}

// The truncation that the call posted, if it posted one.
std::optional<size_t> postedTruncation(const cliStmt& stmt, size_t recordsBefore) {
  const auto& records = stmt.diag.records;
  for (size_t i = records.size(); i > recordsBefore; --i)
    if (records[i - 1].iMsgNo == Msg::DataTruncated) return i - 1;
  return std::nullopt;
}

// The piece of a text that the limit cut ends at a whole character, as a bound column's does: a
// narrow one with no part of a character, a wide one with no half of a surrogate pair.
void endAtWholeCharacter(GetDataCall& call, size_t written) {
  auto* text = static_cast<uint8_t*>(call.target.value);
  if (call.cType == CType::Char && call.terminator != 0)
    written = strnlen(reinterpret_cast<const char*>(text), written);
  const size_t whole = wholeCharactersOf(call, {text, written});
  std::memset(text + whole, 0, size_t(call.terminator));
  call.length = int64_t(whole);
}

// Where the first piece kept the whole text for the pieces after it, the limit falls at the last
// whole character within it, so that the pieces join to what one call would give.
int64_t wholeTextWithin(const GetDataCall& call, int64_t limit) {
  const cliGetDataState& state = *call.state;
  const bool text = call.cType == CType::Char || call.cType == CType::WChar;
  const bool keptWhole = state.flags.has(GetDataFlag::FromSavedCopy) &&
                         !state.flags.has(GetDataFlag::Streamed) &&
                         state.totalLength + call.terminator == int64_t(state.savedCopy.size());
  if (!text || !keptWhole || call.typeFlags.has(TypeFlag::Binary) || state.totalLength <= limit)
    return limit;
  return int64_t(wholeCharactersOf(call, ByteView(state.savedCopy).first(size_t(limit))));
}

// Under SQL_ATTR_MAX_LENGTH a value is handed out as though it ended at the limit: no piece gets
// more room than the limit leaves, and the piece that reaches the limit ends the value, with no
// truncation reported. Each piece tells the length that is left of the limit, where the value
// goes on beyond it, as a value's whole length would be told.
[[gnu::noinline]] SQLRETURN readUnderLimit(GetDataCall& call, Step step, uint64_t limit) {
  cliStmt& stmt = call.stmt;
  cliGetDataState& state = *call.state;
  if (step == Step::NewValue)
    state.limitLeft = int64_t(std::min<uint64_t>(limit, std::numeric_limits<int64_t>::max()));
  int64_t left = state.limitLeft;
  const int64_t givenRoom = call.hasRoom() ? call.pieceRoom() : 0;
  // A limit near the largest length leaves no room for a terminator's bytes beyond it.
  const bool narrowed = call.target.value && call.room - call.terminator > left;
  if (narrowed) call.room = call.capacity = left + call.terminator;

  const size_t recordsBefore = stmt.diag.records.size();
  call.limitLeft = left;
  SQLRETURN rc = readValue(call, step);
  if (!SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA || call.length == SQL_NULL_DATA) return rc;
  if (step == Step::NewValue) {
    left = wholeTextWithin(call, left);
    state.limitLeft = left;
  }
  const std::optional<size_t> truncation = postedTruncation(stmt, recordsBefore);
  const bool beyondLimit =
      call.length > left || (call.length == SQL_NO_TOTAL && narrowed && truncation);
  // A piece of whole characters may hold less than its room.
  const int64_t handedOut = call.handedOut >= 0 ? call.handedOut : givenRoom;
  if (!beyondLimit) {
    if (truncation) state.limitLeft -= handedOut;
    return rc;
  }
  call.length = left;
  if (givenRoom < left) {
    // The application's buffer cut the value before the limit did.
    state.limitLeft -= handedOut;
    return rc;
  }
  if (truncation) CLI_errDeleteRecord(stmt.diag, *truncation);
  if ((call.cType == CType::Char || call.cType == CType::WChar) && call.target.value)
    endAtWholeCharacter(call, size_t(left));
  state.limitLeft = 0;
  state.flags.clear({GetDataFlag::FromSavedCopy, GetDataFlag::Streamed});
  state.flags.set(GetDataFlag::AllReturned);
  return stmt.diag.records.size() == recordsBefore ? SQL_SUCCESS : rc;
}

// ---- what later calls take from the noted row ----

// A text of a column in the row that goes whole into the application's buffer as the noted row
// gives it: one that no length limit cuts, into a buffer that no blanks fill, of a column that
// holds no bytes (whose text is their hexadecimal digits).
bool takesNotedText(const GetDataCall& call) {
  constexpr Flags<OutputOption> fillsBuffer{OutputOption::FillWithBlanks,
                                            OutputOption::PadFixedLength};
  return (call.cType == CType::Char || call.cType == CType::WChar) &&
         !call.dbc().boParms.OutputOptions.any(fillsBuffer) &&
         !CLI_boLengthLimit(call.stmt, call.type, call.cType);
}

// A fixed-size value or a text of a column in the row, read through the column's one record:
// later calls for it in this C type, while the conditions stand, take it from the noted row.
void keepNotedRead(const GetDataCall& call, SQLSMALLINT cType) {
  cliStmt& stmt = call.stmt;
  const GetDataConditions& held = stmt.getDataConditions;
  if (!held.readsNoted || call.column == 0 || call.column >= stmt.getDataChoices.size() ||
      call.state != stmt.pGetDataState.get() || !keepsChoices(stmt, cType))
    return;
  if (!isInRowValue(call) || call.typeFlags.has(TypeFlag::Binary)) return;
  if (hasVariableLength(call.cType) ? !takesNotedText(call) : fixedSizeOf(call.cType) == 0) return;
  cliGetDataChoice& kept = stmt.getDataChoices[call.column];
  if (kept.result == stmt.pResultDD.get() && kept.asked == cType) kept.notedAt = held.epoch;
}

// `checked` where the export's frame has run the state checks.
[[gnu::noinline]] SQLRETURN getData(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& given,
                                    bool checked) {
  GetDataCall call{stmt, column, given};
  call.cursor = cursorAttributes(stmt);
  SQLSMALLINT cType = given.cType;
  if (!checked) {
    if (auto refusal = frameStateRefusal(stmt)) return refuse(stmt, *refusal, column);
  }
  if (auto refusal = rowsetRefusal(stmt, call.cursor)) return refuse(stmt, *refusal, column);
  if (CLI_getdataHasStreamedOutput(stmt)) return CLI_getdataReadStreamedOutput(stmt, column, given);
  if (auto refusal = positionRefusal(stmt, column)) return refuse(stmt, *refusal, column);
  if (auto refusal = deletedRowRefusal(stmt)) return refuse(stmt, *refusal, column);
  if (cType == SQL_ARD_TYPE) {
    if (auto refusal = takeBoundType(stmt, column, cType)) return refuse(stmt, *refusal, column);
  }
  if (auto refusal = resolveTypes(call, cType)) return refuse(stmt, *refusal, column);

  call.state = chooseState(call);
  if (checked) keepNotedRead(call, cType);
  Step step = Step::Convert;
  if (auto refusal = chooseStep(call, step)) return refuse(stmt, *refusal, column);
  if (step == Step::NoData) return SQL_NO_DATA;

  // The length limit is the application's: the driver's own reads of the row, such as the values
  // that find and check a row to change, take the values whole.
  const std::optional<uint64_t> limit =
      checked ? CLI_boLengthLimit(stmt, call.type, call.cType) : std::nullopt;
  const SQLRETURN rc = limit ? readUnderLimit(call, step, *limit) : readValue(call, step);
  if (SQL_SUCCEEDED(rc) && given.length) *given.length = call.length;
  return rc;
}

}  // namespace

SQLRETURN CLI_getdataGeneral(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& target) {
  return getData(stmt, column, target, true);
}

// Until the fetch of its result sets, a streaming CALL's kept outputs are what SQLGetData reads.
bool CLI_getdataHasStreamedOutput(const cliStmt& stmt) {
  return stmt.stmtOptions.fStreamOutputLobOnCall && stmt.sStmtType == StmtType::Call &&
         !stmt.pStreamOutList.empty();
}

SQLRETURN CLI_getdataGetData(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& target,
                             bool truncationIsSuccess) {
  const SQLRETURN rc = getData(stmt, column, target, false);
  const CType cType = cTypeIndex(target.cType);
  const bool characters = cType == CType::Char || cType == CType::WChar || cType == CType::DbChar ||
                          cType == CType::Default;
  auto& records = stmt.diag.records;
  if (!truncationIsSuccess || rc != SQL_SUCCESS_WITH_INFO || !characters || records.empty() ||
      records[records.size() - 1].iMsgNo != Msg::DataTruncated) {
    return rc;
  }
  CLI_errDeleteRecord(stmt.diag, records.size() - 1);
  return SQL_SUCCESS;
}

// A close calls this only where leavesReadingState() finds something to let go of: what is let go
// of here is named there too.
void CLI_getdataRelease(cliStmt& stmt) noexcept {
  CLI_scrolReleaseContext(stmt);
  // Most cursors change no row through themselves and are read without SQLGetData.
  if (!stmt.changedRows.empty()) stmt.changedRows.clear();
  if (stmt.pGetDataState || !stmt.getDataStates.empty()) dropAllStates(stmt);
  stmt.pLobColumnsCountedFor = nullptr;
  stmt.getDataChoices.clear();
}

}  // namespace zn8
