// The walk of a plain rowset's rows that lie whole in the reply's window: the window's place and
// end held in the walk's own registers and given back to the reader only before a value that goes
// by the general path, or at the walk's end.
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
    CLI_boSettleLengthLimit(call_, plan.cType, value.target, value.iTargetBytesWritten, rc,
                            value.iValueLength);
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

void RowsetWalk::prepare(std::span<const PlainColumn> plainColumns,
                         std::span<const SteppedBinding> bindings) {
  columns_.clear();
  try {
    columns_.resize(plainColumns.size());
  } catch (const std::bad_alloc&) {
    columns_.clear();
    return;
  }
  using Step = WalkStep;
  for (size_t column = 0; column < plainColumns.size(); ++column) {
    const PlainColumn& plain = plainColumns[column];
    const SteppedBinding& stepped = bindings[column];
    if (!plain.readsWhole) return columns_.clear();
    Column& walk = columns_[column];
    walk.lead = plain.nullable ? 1 : 0;
    walk.varying = plain.varying;
    walk.unit = plain.plan.layout.bytes;
    walk.need = plain.varying ? 2 : walk.unit;
    walk.column = uint32_t(column);
    walk.page = call_.dd[column].ccsid;
    walk.plain = &plain;
    walk.stepped = &stepped;
    walk.value = viewOf(column);
    walk.copy = plain.copy;
    walk.dataStep = stepped.dataStep;
    walk.octetLengthStep = stepped.octetLengthStep;
    walk.indicatorStep = plain.indicatorApart ? stepped.indicatorStep : 0;
    const bool same = plain.copy == NumberCopy::Same;
    switch (plain.take) {
      case PlainColumn::Take::Nothing:
      case PlainColumn::Take::IndicatorOnly: walk.step = Step::Pass; break;
      case PlainColumn::Take::Copy:
        switch (plain.bytes) {
          case 2: walk.step = same ? Step::Number : Step::Swap2; break;
          case 4: walk.step = same ? Step::Same4 : Step::Swap4; break;
          case 8: walk.step = same ? Step::Same8 : Step::Swap8; break;
          default: walk.step = Step::Number;
        }
        break;
      case PlainColumn::Take::Convert:
        walk.step = moneyFormat_           ? Step::Convert
                    : plain.copiesText     ? Step::Text
                    : plain.readsTimestamp ? Step::Timestamp
                                           : Step::Convert;
        break;
    }
  }
}

// Each walked column's places in the application's buffers for `row`.
void RowsetWalk::placeWalk(int64_t row) {
  for (Column& walk : columns_) {
    const OutputBinding& first = walk.stepped->first;
    walk.data = stepAlong(first.data.data(), walk.dataStep, row);
    walk.octetLength = stepAlong(first.octetLength, walk.octetLengthStep, row);
    walk.indicator =
        walk.plain->indicatorApart ? stepAlong(first.indicator, walk.indicatorStep, row) : nullptr;
  }
}

namespace {

// A value that the walk's step stores as it stands or swapped, with its length; false for one
// that its step converts.
[[gnu::always_inline]] inline bool storedInPlace(WalkStep step, const uint8_t* value, size_t bytes,
                                                 uint8_t* data, SQLLEN* octetLength,
                                                 NumberCopy copy) {
  using Step = WalkStep;
  switch (step) {
    case Step::Pass: return true;
    case Step::Swap4:
      storeNumber(data, loadNumber<uint32_t>(value, ByteOrder::BigEndian));
      storeLength(octetLength, 4);
      return true;
    case Step::Swap8:
      storeNumber(data, loadNumber<uint64_t>(value, ByteOrder::BigEndian));
      storeLength(octetLength, 8);
      return true;
    case Step::Same4:
      std::memcpy(data, value, 4);
      storeLength(octetLength, 4);
      return true;
    case Step::Same8:
      std::memcpy(data, value, 8);
      storeLength(octetLength, 8);
      return true;
    case Step::Swap2:
      storeNumber(data, loadNumber<uint16_t>(value, ByteOrder::BigEndian));
      storeLength(octetLength, 2);
      return true;
    case Step::Number:
      copyNumberBytes({value, bytes}, data, copy);
      storeLength(octetLength, int64_t(bytes));
      return true;
    case Step::Text:
    case Step::Timestamp:
    case Step::Convert: return false;
  }
  return false;
}

}  // namespace

// One value of a walked row at `at`, which moves past it where it is stored.
[[gnu::always_inline]] inline RowsetWalk::Walked RowsetWalk::walkValue(
    Column& walk, const uint8_t*& at, const uint8_t* end, int64_t row, csmRowsetEntry* entry,
    Zrc& rc) {
  using Step = WalkStep;
  // What the value's step needs is read before the step stores into the application's buffers,
  // which may lie anywhere.
  const Step step = walk.step;
  const size_t lead = walk.lead;
  size_t bytes = walk.unit;
  uint8_t* const data = walk.data;
  SQLLEN* const octetLength = walk.octetLength;
  SQLLEN* const indicator = walk.indicator;
  const uint8_t* value = at + lead;
  // The window holds the value's indicator and its count or data; the place may stand beyond
  // the window's end by the indicator's byte, and the distance is signed.
  if (end - value < ptrdiff_t(walk.need)) [[unlikely]]
    return Walked::General;
  if (lead && int8_t(at[0]) < 0) [[unlikely]]
    return Walked::General;
  if (walk.varying) {
    const auto units = loadNumber<int16_t>(value, ByteOrder::BigEndian);
    if (units < 0) [[unlikely]]
      return Walked::General;
    bytes *= size_t(units);
    value += 2;
    if (end - value < ptrdiff_t(bytes)) [[unlikely]]
      return Walked::General;
  }
  at = value + bytes;
  walk.data = Column::on(data, walk.dataStep);
  walk.octetLength = Column::on(octetLength, walk.octetLengthStep);
  if (indicator) {
    storeLength(indicator, 0);
    walk.indicator = Column::on(indicator, walk.indicatorStep);
  }
  if (storedInPlace(step, value, bytes, data, octetLength, walk.copy)) return Walked::Stored;
  const size_t column = walk.column;
  call_.iRow = row;
  call_.iCol = column;
  call_.pRowEntry = entry;
  const ReadValue read{{value, bytes}};
  const Target target{data, octetLength};
  const PlainColumn& plain = *walk.plain;
  const SteppedBinding& stepped = *walk.stepped;
  if (step == Step::Text)
    rc = copyText(plain, stepped, target, &read, walk.page);
  else if (step == Step::Timestamp)
    rc = readTimestamp(plain, stepped, target, &read);
  else
    rc = convert(plain.plan, stepped, target, &read, walk.value);
  // A value that failed leaves the rest of its row unbound, which the general path knows.
  if (failed(rc) || call_.RowFlags.has(RowFlag::Unbound)) [[unlikely]] {
    call_.reader.passTo(at);
    call_.uci.rowLimit = row;
    if (!failed(rc)) rc = general_.walkedRowRest(row, column + 1);
    return Walked::Leaves;
  }
  return Walked::Stored;
}

// The value by the general path, from where it begins: true where the walk goes on after it,
// where it lies in the same window (`buffer`, ending at `end`), with `at` past it; false where
// the general path has bound the rest of the row, or failed.
inline bool RowsetWalk::walkByGeneralPath(Column& walk, const uint8_t*& at, const uint8_t* end,
                                          uint32_t buffer, int64_t row, csmRowsetEntry* entry,
                                          Zrc& rc) {
  ValueReader& reader = call_.reader;
  const size_t column = walk.column;
  reader.passTo(at);
  call_.uci.rowLimit = row;
  call_.iRow = row;
  call_.iCol = column;
  call_.pRowEntry = entry;
  rc = general_.walkedValue(row, column);
  walk.stepRow();
  const ByteView left = reader.unread();
  if (failed(rc) || reader.bufferNumber() != buffer || left.data() + left.size() != end ||
      call_.RowFlags.has(RowFlag::Unbound)) [[unlikely]] {
    if (!failed(rc)) rc = general_.walkedRowRest(row, column + 1);
    return false;
  }
  at = left.data();
  return true;
}

// Each row's and value's place and end kept at hand. A value that isn't whole in the window, or
// is null, goes by the general path and the walk goes on after it in the same window; a row whose
// rest the general path binds ends the walk.
Zrc RowsetWalk::walkRows(int64_t& from) {
  // Without steps there is no walk (and the loop below knows that a row has a value).
  if (columns_.empty()) return Zrc::Ok;
  ValueReader& reader = call_.reader;
  const ByteView rest = reader.unread();
  const uint8_t* at = rest.data();
  const uint8_t* const end = at + rest.size();
  const uint32_t buffer = reader.bufferNumber();
  const int64_t rows = call_.iNumRows;
  Column* const columns = columns_.data();
  Column* const columnsEnd = columns + columns_.size();
  int64_t row = from;
  placeWalk(row);
  csmRowsetEntry* entry = ccb_.pPositionArray.data() + row;
  SQLUSMALLINT* const statuses = statuses_;
  Zrc rc = Zrc::Ok;
  bool leaves = false;  // the general path has bound the rest of the row, or failed
  for (; row < rows; ++row, ++entry) {
    // A row without an SQLCA of its own and with data.
    if (end - at < 2 || int8_t(at[0]) >= 0 || int8_t(at[1]) < 0) break;
    *entry = {at, buffer, 0, {}};
    // The row's number and note are the frame's only for what reports on the row, set before it.
    call_.RowFlags.clear();
    at += 2;
    for (Column* walk = columns; walk != columnsEnd; ++walk) {
      const Walked walked = walkValue(*walk, at, end, row, entry, rc);
      if (walked == Walked::Stored) [[likely]]
        continue;
      if (walked == Walked::General && walkByGeneralPath(*walk, at, end, buffer, row, entry, rc))
        continue;
      leaves = true;
      break;
    }
    if (failed(rc)) break;
    if (call_.RowFlags.none()) [[likely]] {
      if (statuses)
        storeNumber(reinterpret_cast<uint8_t*>(statuses + row), SQLUSMALLINT{SQL_ROW_SUCCESS});
    } else {
      general_.walkedRowStatus(row);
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
