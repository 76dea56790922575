// What the bind-out callbacks and SQLGetData share: where a value goes, and the one routine that
// converts a value of the reply into it. Private to this folder.
#pragma once

#include "callback/frame.h"
#include "convert/byte_order.h"

namespace zn8 {

struct CCB;

// Where one value is to be delivered. Null data: nothing is bound, and only the length is wanted.
struct OutputBinding {
  CType cType = CType::None;
  ByteSpan data;
  SQLLEN* octetLength = nullptr;
  SQLLEN* indicator = nullptr;  // may be the same as `octetLength`
  uint8_t precision = 0;
  int8_t scale = 0;
};

// A bookmark that the driver makes is the row's number: in eight bytes for a 64-bit C type, in four
// for any other.
inline void storeBookmark(uint8_t* to, size_t size, int64_t row) {
  if (size == sizeof(uint64_t))
    storeNumber(to, uint64_t(row));
  else
    storeNumber(to, uint32_t(row));
}

// The C type that a server type is delivered in when the application names none.
CType defaultCTypeOf(const cliDbc& dbc, SqlddType type);

// The application's buffer as the converters see it: a fixed C type has its own size.
ByteSpan targetOf(CType cType, void* data, SQLLEN bufferLength);

// What became of one value.
struct OutputOutcome {
  Zrc rc = Zrc::Ok;
  int64_t iValueLength = 0;
  size_t iTargetBytesWritten = 0;
  bool lengthKnown = true;  // false for a LOB value that follows the rows
  bool substituted = false;
  uint8_t cutBlanks = 0;  // as OutputValue tells them
};

// What converting a column's values into one C type needs that is the same for every row, so that
// a rowset looks it up once for each column and not for each value.
struct ColumnPlan {
  CType cType = CType::None;  // the C type that it is for
  const CLIENT_CONV_ENTRY* cell = nullptr;
  OutputConverter converter = nullptr;
  WireLayout layout;
};
ColumnPlan planColumn(const BindOut& call, CType cType);
// The plan of the call's column into `cType`, kept on the cursor from one call to the next.
const ColumnPlan& CLI_boKeptPlan(BindOut& call, CCB& ccb, CType cType);

// Converts the current value of the call, which is not null and whose indicator has been read,
// into `binding`. `call.reader.hasFailed()` tells a lost reply from a failed value; a failed value
// has been consumed all the same.
OutputOutcome CLI_boConvertValue(BindOut& call, const OutputBinding& binding, bool registerLobs);
// A LOB value, or one of a type that the reply cannot hold, for the planned conversion below.
OutputOutcome CLI_boConvertRareValue(BindOut& call, const OutputBinding& binding, bool registerLobs,
                                     OutputValue& value, WireLayout layout);
// Under a DBMONEY setting a number shown as text takes the setting's separator.
void useMoneySeparator(const cliDbc& dbc, CLIENT_CONV_CODE conv, ByteSpan written);

// The converters' view of the current value of the call, going into `binding`.
inline OutputValue outputValueOf(BindOut& call, const OutputBinding& binding,
                                 const CLIENT_CONV_ENTRY& cell) {
  return {call.dbc.boParms, call.entry(),      cell, binding.data,        binding.precision,
          binding.scale,    call.dd.byteOrder, 0,    call.pointerScratch, &call.converters};
}

// The same with the plan of the current column for `binding.cType`. It runs for every fetched
// value, so it stands here, in line with the loops that call it.
[[gnu::always_inline]] inline OutputOutcome CLI_boConvertValue(BindOut& call,
                                                               const OutputBinding& binding,
                                                               bool registerLobs,
                                                               const ColumnPlan& plan) {
  const CLIENT_CONV_ENTRY& cell = *plan.cell;
  OutputValue value = outputValueOf(call, binding, cell);
  const WireLayout layout = plan.layout;
  if (layout.kind == WireLayout::Unknown || layout.kind == WireLayout::Lob) [[unlikely]]
    return CLI_boConvertRareValue(call, binding, registerLobs, value, layout);

  OutputOutcome outcome;
  outcome.rc = zn8::CLI_boConvertValue(call.reader, layout, plan.converter, value);
  if (failed(outcome.rc) && !isWarning(outcome.rc)) [[unlikely]]
    call.failedConversion = {&cell, value.target, value.iTargetBytesWritten, value.source.data()};
  if (call.dbc.moneyFormat && value.target.data() && (!failed(outcome.rc) || isWarning(outcome.rc)))
    useMoneySeparator(call.dbc, cell.conv, value.target.first(value.iTargetBytesWritten));
  outcome.iValueLength = value.iValueLength;
  outcome.iTargetBytesWritten = value.iTargetBytesWritten;
  outcome.substituted = value.substituted;
  outcome.cutBlanks = value.cutBlanks;
  call.iSourceBytesConsumed = value.iSourceBytesConsumed;
  return outcome;
}

// Settles a value of the current column that was converted into `target`, of which it wrote
// `written` bytes, under the statement's length limit (CLI_boLengthLimit()): a value that the limit
// cut is no truncation where the target held all that the limit lets go, and then it ends at the
// last whole character, without the blanks that a cut leaves, and its length is what it holds;
// where the application's buffer cut it shorter, the truncation stands and its length is the
// limit, as it is where nothing receives the value but its length.
// `cutBlanks` are the blanks at the end of what was written that stand for no character.
void CLI_boSettleLengthLimit(const BindOut& call, CType cType, ByteSpan target, size_t written,
                             size_t cutBlanks, Zrc& rc, int64_t& length);

// Passes over the current value, which is not null, without registering anything.
Zrc CLI_boPassOverValue(BindOut& call);

// The binding of `record` in `descriptor` for a row or parameter set (from 0) and an element of an
// SQL ARRAY. Without a typed record, or past the record's cardinality, nothing is bound and the
// value keeps the default C type of its server type. `cardinality` receives the row's count
// pointer whenever a record is given.
OutputBinding CLI_boBindingOf(const BindOut& call, const cliDescriptor& descriptor,
                              const cliAppDescRecord* record, size_t row, size_t element,
                              SQLLEN** cardinality = nullptr);

// Delivers a NULL into `binding`: SQL_NULL_DATA through its indicator, 22002 without one, and 07006
// where the types do not convert.
void CLI_boStoreNull(BindOut& call, const OutputBinding& binding);

// Converts a LOB value that has arrived whole, without its null indicator, into `binding`, which
// may name files. A value in a spill file goes to a file in pieces, and is read back whole for a
// conversion in memory.
OutputOutcome CLI_boConvertLob(BindOut& call, const OutputBinding& binding, const LobRange& value);
// Writes such a value into the file that the file reference `binding` names for the current row,
// created, replaced or appended to as the row's option says. A file that cannot be used is
// reported (-452, 428A1) with the value's number and the reason.
OutputOutcome CLI_boLobIntoFile(BindOut& call, const OutputBinding& binding, const LobRange& value);

// Sets a variable for a scope, and puts its value back at the end.
template <class T>
class ScopedSetting {
 public:
  ScopedSetting(T& variable, T value) : variable_(variable), saved_(variable) { variable = value; }
  ScopedSetting(const ScopedSetting&) = delete;
  ~ScopedSetting() { variable_ = saved_; }

 private:
  T& variable_;
  T saved_;
};

// Writes the trace line of an SQL ARRAY whose element count is empty, null or above `bound`.
void traceArrayCount(const BindOut& call, int32_t parameter, int64_t count, int64_t bound);

// Gives the call the statement's copies of SQL_C_PTR values; a fetch or an execute starts them
// afresh.
void usePointerScratch(BindOut& call, bool afresh);

// Stores a length or an indicator, at any alignment. It runs for most fetched values.
inline void storeLength(SQLLEN* to, int64_t length) {
  if (to) storeNumber(reinterpret_cast<uint8_t*>(to), SQLLEN(length));
}

}  // namespace zn8
