// The walk of a plain rowset's rows that lie whole in the reply's window: the window's place and
// end held in the walk's own registers and given back to the reader only before a value that goes
// by the general path, or at the walk's end, and each value taken by the case of its column's kind.
#include "callback/bind_out_walk.h"

#include <cstring>
#include <new>

#include "platform/sqlca.h"

namespace zn8 {

void postSubstitution(BindOut& call) {
  const sqlca ca = substitutionSqlca();
  cliDiagRecord* record = CLI_errPostSqlca(ca, call.stmt.diag, call.iRow + 1,
                                           int32_t(call.iCol) + 1, Ordering::AsPosted);
  if (record) record->iBytesProcessed = int32_t(call.iSourceBytesConsumed);
  call.dbc.flReplyStatus.set(ReplyStatus::Warning);
  call.RowFlags.set(RowFlag::WithInfo);
}

Zrc PlainValues::settle(OutputValue& value, const ColumnPlan& plan, Zrc rc, SQLLEN* octetLength) {
  const bool delivered = !failed(rc) || isWarning(rc);
  if (!delivered)
    call_.failedConversion = {&value.cell, value.target, value.iTargetBytesWritten,
                              value.source.data()};
  if (moneyFormat_ && value.target.data() && delivered)
    useMoneySeparator(call_.dbc, value.cell.conv, value.target.first(value.iTargetBytesWritten));
  call_.iSourceBytesConsumed = value.iSourceBytesConsumed;
  if (call_.reader.hasFailed()) return rc;
  if (rc == Zrc::Truncated)
    CLI_boSettleLengthLimit(call_, plan.cType, value.target, value.iTargetBytesWritten,
                            value.cutBlanks, rc, value.iValueLength);
  if (delivered) storeLength(octetLength, value.iValueLength);
  if (failed(rc)) CLI_boPostConvDiag(call_, rc);
  if (value.substituted) postSubstitution(call_);
  return Zrc::Ok;
}

void PlainValues::prepareViews(std::span<const PlainColumn> plainColumns,
                               std::span<const SteppedBinding> bindings) {
  try {
    views_.reserve(plainColumns.size());
    for (size_t column = 0; column < plainColumns.size(); ++column)
      views_.push_back(
          plainValueOf(call_, column, plainColumns[column].plan, bindings[column].first));
  } catch (const std::bad_alloc&) {
    views_.clear();
  }
}

namespace {

// The step of a plain column's value in the walk.
WalkStep walkStepOf(const PlainColumn& plain, bool moneyFormat) {
  using enum WalkStep;
  const bool same = plain.copy == NumberCopy::Same;
  switch (plain.take) {
    case PlainColumn::Take::Nothing:
    case PlainColumn::Take::IndicatorOnly: return Pass;
    case PlainColumn::Take::Copy:
      switch (plain.bytes) {
        case 2: return same ? Number : Swap2;
        case 4: return same ? Same4 : Swap4;
        case 8: return same ? Same8 : Swap8;
        default: return Number;
      }
    case PlainColumn::Take::Convert:
      return moneyFormat            ? Convert
             : plain.copiesText     ? Text
             : plain.readsTimestamp ? Timestamp
                                    : Convert;
  }
  return Convert;
}

// The steps that store a number have a number of a fixed length to store.
constexpr bool storesNumber(WalkStep step) {
  using enum WalkStep;
  return step == Same4 || step == Same8 || step == Swap2 || step == Swap4 || step == Swap8 ||
         step == Number;
}

// The bytes of a value that its step knows, or 0 for those that the column knows.
constexpr size_t bytesOf(WalkStep step) {
  using enum WalkStep;
  return step == Swap2                    ? 2
         : step == Same4 || step == Swap4 ? 4
         : step == Same8 || step == Swap8 ? 8
                                          : 0;
}

}  // namespace

void RowsetWalk::prepare(std::span<const PlainColumn> plainColumns,
                         std::span<const SteppedBinding> bindings) {
  columns_.clear();
  try {
    columns_.resize(plainColumns.size() + 1);
  } catch (const std::bad_alloc&) {
    columns_.clear();
    return;
  }
  for (size_t column = 0; column < plainColumns.size(); ++column) {
    const PlainColumn& plain = plainColumns[column];
    const SteppedBinding& stepped = bindings[column];
    const WalkStep step = walkStepOf(plain, moneyFormat_);
    // A number of a fixed length has no count.
    if (!plain.readsWhole || (storesNumber(step) && plain.varying)) return columns_.clear();
    Column& walk = columns_[column];
    walk.kind = kindOf(step, plain.indicatorApart, plain.nullable, plain.varying);
    walk.copy = plain.copy;
    walk.page = call_.dd[column].ccsid;
    walk.unit = plain.plan.layout.bytes;
    walk.dataStep = stepped.dataStep;
    walk.octetLengthStep = stepped.octetLengthStep;
    walk.indicatorStep = plain.indicatorApart ? stepped.indicatorStep : 0;
    walk.size = stepped.first.data.size();
    // Under a money format every conversion is settled: it takes the frame of the conversion.
    walk.value = moneyFormat_ ? nullptr : viewOf(column);
    walk.converter = plain.plan.converter;
    walk.step = step;
    walk.column = uint32_t(column);
    walk.plain = &plain;
    walk.stepped = &stepped;
  }
  columns_.back().kind = kindOf(WalkStep::RowEnd, false, false, false);
}

// Each walked column's places in the application's buffers for `row`.
void RowsetWalk::placeWalk(int64_t row) {
  for (Column& walk : std::span(columns_).first(columns_.size() - 1)) {
    const OutputBinding& first = walk.stepped->first;
    walk.data = stepAlong(first.data.data(), walk.dataStep, row);
    walk.octetLength = first.octetLength ? stepAlong(first.octetLength, walk.octetLengthStep, row)
                                         : &unboundLength_;
    walk.indicator =
        walk.plain->indicatorApart ? stepAlong(first.indicator, walk.indicatorStep, row) : nullptr;
  }
}

// A value's length where the walk stores it, which is never null.
[[gnu::always_inline]] inline void putLength(SQLLEN* octetLength, int64_t length) {
  storeNumber(reinterpret_cast<uint8_t*>(octetLength), SQLLEN(length));
}

// A value that its step converts, by the column's converter through the frame of a conversion,
// where the step's own way refused it or the column has no view: the row's number and note set
// for what the conversion reports.
RowsetWalk::Outcome RowsetWalk::convertSlowly(const Column& walk, ReadValue read, Target target,
                                              const uint8_t* at, int64_t row,
                                              csmRowsetEntry* entry) {
  call_.iRow = row;
  call_.iCol = walk.column;
  call_.pRowEntry = entry;
  if (target.octetLength == &unboundLength_) target.octetLength = nullptr;
  const Zrc rc = convert(walk.plain->plan, *walk.stepped, target, &read, walk.value);
  return afterSlowly(walk, rc, at, row);
}

// A value that the column's converter converted with a condition, a substituted character or a
// money format, settled as the general path's conversion settles it.
RowsetWalk::Outcome RowsetWalk::settleSlowly(const Column& walk, OutputValue& value, Zrc converted,
                                             Target target, const uint8_t* at, int64_t row,
                                             csmRowsetEntry* entry) {
  call_.iRow = row;
  call_.iCol = walk.column;
  call_.pRowEntry = entry;
  if (target.octetLength == &unboundLength_) target.octetLength = nullptr;
  const Zrc rc = settle(value, walk.plain->plan, converted, target.octetLength);
  return afterSlowly(walk, rc, at, row);
}

// A value that failed leaves the rest of its row unbound, which the general path knows.
RowsetWalk::Outcome RowsetWalk::afterSlowly(const Column& walk, Zrc rc, const uint8_t* at,
                                            int64_t row) {
  if (!failed(rc) && !call_.RowFlags.has(RowFlag::Unbound)) return {Walked::Stored, rc};
  call_.reader.passTo(at);
  call_.uci.rowLimit = row;
  if (!failed(rc)) rc = general_.walkedRowRest(row, walk.column + 1);
  return {Walked::Leaves, rc};
}

// A value whose place, length and null indicator the walk has read, stored by its step into the
// application's buffers: as it stands, swapped, or converted.
template <WalkStep Step>
[[gnu::always_inline]] inline RowsetWalk::Walked RowsetWalk::store(
    const Column& walk, const uint8_t* value, size_t bytes, uint8_t* data, SQLLEN* octetLength,
    const uint8_t* at, int64_t row, csmRowsetEntry* entry, Zrc& rc) {
  using enum WalkStep;
  Outcome outcome{Walked::Stored, Zrc::Ok};
  if constexpr (Step == Pass) {
    return Walked::Stored;
  } else if constexpr (Step == Same4 || Step == Same8) {
    std::memcpy(data, value, bytesOf(Step));
    putLength(octetLength, bytesOf(Step));
    return Walked::Stored;
  } else if constexpr (Step == Swap2) {
    storeNumber(data, loadNumber<uint16_t>(value, ByteOrder::BigEndian));
    putLength(octetLength, 2);
    return Walked::Stored;
  } else if constexpr (Step == Swap4) {
    storeNumber(data, loadNumber<uint32_t>(value, ByteOrder::BigEndian));
    putLength(octetLength, 4);
    return Walked::Stored;
  } else if constexpr (Step == Swap8) {
    storeNumber(data, loadNumber<uint64_t>(value, ByteOrder::BigEndian));
    putLength(octetLength, 8);
    return Walked::Stored;
  } else if constexpr (Step == Number) {
    copyNumberBytes({value, bytes}, data, walk.copy);
    putLength(octetLength, int64_t(bytes));
    return Walked::Stored;
  } else if constexpr (Step == Text) {
    if (copyTextAsItStands(parms_, walk.page, {value, bytes}, {data, walk.size})) [[likely]] {
      putLength(octetLength, int64_t(bytes));
      return Walked::Stored;
    }
    outcome = convertSlowly(walk, {{value, bytes}}, {data, octetLength}, at, row, entry);
  } else if constexpr (Step == Timestamp) {
    if (timestampInHand({value, bytes}, data)) [[likely]] {
      putLength(octetLength, int64_t{sizeof(SQL_TIMESTAMP_STRUCT)});
      return Walked::Stored;
    }
    outcome = convertSlowly(walk, {{value, bytes}}, {data, octetLength}, at, row, entry);
  } else {
    OutputValue* const view = walk.value;
    if (!view) [[unlikely]] {
      outcome = convertSlowly(walk, {{value, bytes}}, {data, octetLength}, at, row, entry);
    } else {
      view->target = {data, walk.size};
      view->source = {value, bytes};
      view->iTargetBytesWritten = 0;
      view->iValueLength = 0;
      view->iSourceBytesConsumed = 0;
      view->substituted = false;
      const Zrc converted = walk.converter(*view);
      if (converted == Zrc::Ok && !view->substituted) [[likely]] {
        putLength(octetLength, view->iValueLength);
        return Walked::Stored;
      }
      outcome = settleSlowly(walk, *view, converted, {data, octetLength}, at, row, entry);
    }
  }
  rc = outcome.rc;
  return outcome.walked;
}

// One value of a walked row at `at`, which moves past it where it is stored. The value's step,
// indicator apart, null indicator and count are known to its case, so that each case tests only
// what its values may hold.
template <uint8_t Kind>
[[gnu::always_inline]] inline RowsetWalk::Walked RowsetWalk::walkAs(Column& walk,
                                                                    const uint8_t*& at,
                                                                    const uint8_t* end, int64_t row,
                                                                    csmRowsetEntry* entry,
                                                                    Zrc& rc) {
  constexpr auto step = WalkStep(Kind / Steps);
  constexpr bool apart = Kind & Apart, nullable = Kind & Nullable, varying = Kind & Varying;
  if constexpr (step == WalkStep::RowEnd) return Walked::RowEnd;
  // A number of a fixed length has no count, and no column has such a kind.
  if constexpr (varying && storesNumber(step)) return Walked::General;
  // What the value's step needs is read before the step stores into the application's buffers,
  // which may lie anywhere.
  constexpr size_t known = bytesOf(step);
  size_t bytes = known ? known : walk.unit;
  uint8_t* const data = walk.data;
  SQLLEN* const octetLength = walk.octetLength;
  const uint8_t* value = at + (nullable ? 1 : 0);
  // The window holds the value's indicator and its count or data; the place may stand beyond
  // the window's end by the indicator's byte.
  const auto past = [end](const uint8_t* from, size_t size) {
    return uintptr_t(from) + size > uintptr_t(end);
  };
  if (past(value, varying ? 2 : bytes)) [[unlikely]]
    return Walked::General;
  if (nullable && int8_t(at[0]) < 0) [[unlikely]]
    return Walked::General;
  if constexpr (varying) {
    const auto units = loadNumber<int16_t>(value, ByteOrder::BigEndian);
    if (units < 0) [[unlikely]]
      return Walked::General;
    bytes *= size_t(units);
    value += 2;
    if (past(value, bytes)) [[unlikely]]
      return Walked::General;
  }
  at = value + bytes;
  walk.data = Column::on(data, walk.dataStep);
  walk.octetLength = Column::on(octetLength, walk.octetLengthStep);
  if constexpr (apart) {
    putLength(walk.indicator, 0);
    walk.indicator = Column::on(walk.indicator, walk.indicatorStep);
  }
  return store<step>(walk, value, bytes, data, octetLength, at, row, entry, rc);
}

// One value of a walked row, by its column's case: one case for each kind, in one table of cases.
template <uint8_t... Kinds>
[[gnu::always_inline]] inline RowsetWalk::Walked RowsetWalk::walkValue(
    std::integer_sequence<uint8_t, Kinds...>, uint8_t kind, Column& walk, const uint8_t*& at,
    const uint8_t* end, int64_t row, csmRowsetEntry* entry, Zrc& rc) {
  Walked walked = Walked::General;
  // Every column has one of the kinds.
  if (!((kind == Kinds && (walked = walkAs<Kinds>(walk, at, end, row, entry, rc), true)) || ...))
    __builtin_unreachable();
  return walked;
}

// The value by the general path, from where it begins: the walk goes on after it where it lies in
// the same window (`buffer`, ending at `end`).
RowsetWalk::Resumed RowsetWalk::walkByGeneralPath(Column& walk, const uint8_t* at,
                                                  const uint8_t* end, uint32_t buffer, int64_t row,
                                                  csmRowsetEntry* entry) {
  ValueReader& reader = call_.reader;
  const size_t column = walk.column;
  reader.passTo(at);
  call_.uci.rowLimit = row;
  call_.iRow = row;
  call_.iCol = column;
  call_.pRowEntry = entry;
  Zrc rc = general_.walkedValue(row, column);
  walk.stepRow();
  const ByteView left = reader.unread();
  if (failed(rc) || reader.bufferNumber() != buffer || left.data() + left.size() != end ||
      call_.RowFlags.has(RowFlag::Unbound)) [[unlikely]] {
    if (!failed(rc)) rc = general_.walkedRowRest(row, column + 1);
    return {nullptr, rc};
  }
  return {left.data(), rc};
}

// Each row's and value's place and end kept at hand. A value that isn't whole in the window, or
// is null, goes by the general path and the walk goes on after it in the same window; a row whose
// rest the general path binds ends the walk.
Zrc RowsetWalk::walkRows(int64_t& from) {
  // Without steps there is no walk; with them, the row's end is the last.
  if (columns_.empty()) return Zrc::Ok;
  ValueReader& reader = call_.reader;
  const ByteView rest = reader.unread();
  const uint8_t* at = rest.data();
  const uint8_t* const end = at + rest.size();
  const uint32_t buffer = reader.bufferNumber();
  const int64_t rows = call_.iNumRows;
  Column* const columns = columns_.data();
  int64_t row = from;
  placeWalk(row);
  csmRowsetEntry* entry = ccb_.pPositionArray.data() + row;
  SQLUSMALLINT* const statuses = statuses_;
  Zrc rc = Zrc::Ok;
  bool leaves = false;  // the general path has bound the rest of the row, or failed
  // The flags of a row are cleared after a row that has any.
  call_.RowFlags.clear();
  for (; row < rows; ++row, ++entry) {
    // A row without an SQLCA of its own and with data.
    if (end - at < 2 || int8_t(at[0]) >= 0 || int8_t(at[1]) < 0) break;
    // The row's number and note are the frame's only for what reports on the row, set before it.
    *entry = {at, buffer, 0, {}};
    at += 2;
    for (Column* walk = columns;; ++walk) {
      const Walked walked = walkValue(std::make_integer_sequence<uint8_t, kinds>{}, walk->kind,
                                      *walk, at, end, row, entry, rc);
      if (walked == Walked::Stored) [[likely]]
        continue;
      if (walked == Walked::RowEnd) break;
      if (walked == Walked::General) {
        const Resumed resumed = walkByGeneralPath(*walk, at, end, buffer, row, entry);
        rc = resumed.rc;
        if (resumed.at) {
          at = resumed.at;
          continue;
        }
      }
      leaves = true;
      break;
    }
    // Only a row that leaves the walk may have failed.
    if (leaves && failed(rc)) break;
    if (call_.RowFlags.none()) [[likely]] {
      if (statuses)
        storeNumber(reinterpret_cast<uint8_t*>(statuses + row), SQLUSMALLINT{SQL_ROW_SUCCESS});
    } else {
      general_.walkedRowStatus(row);
      call_.RowFlags.clear();
    }
    if (leaves) {
      ++row;
      break;
    }
  }
  if (!leaves) reader.passTo(at);
  call_.uci.rowLimit = row;
  from = row;
  return rc;
}

}  // namespace zn8
