// SQLGetData's conversions of the current row's columns, kept with the cursor's bind-out plan, and
// the values of a rowset's first row as the fetch's walk noted them, which SQLGetData converts
// without walking the row again.
#include "callback/bind_out_plan.h"

namespace zn8 {

namespace {

// Whether the values that the fetch noted are those of the current row, read under `rows`.
bool notesCurrentRow(const BindOutPlan& kept, const CCB& ccb) {
  return kept.notedValid && kept.notedRowsetStart == ccb.iRowSetStart && ccb.iCurrentRow == 0 &&
         kept.notedDD == csmCurrentRowDescription(ccb) && kept.getDataDD == kept.notedDD;
}

// Anything but a clean conversion goes the general way, which reports it.
[[gnu::noinline]] NotedTake convertNoted(cliDbc& dbc, BindOutPlan& kept, size_t index,
                                         ByteSpan target, SQLLEN* length) {
  if (!kept.converters) kept.converters = make<ConverterCache>();
  const dataDescriptor& rows = *kept.notedDD;
  const ColumnPlan& plan = kept.getDataPlans[index];
  OutputValue value{dbc.boParms, rows[index],    *plan.cell, target,  0,
                    0,           rows.byteOrder, 0,          nullptr, kept.converters.get()};
  value.source = kept.noted[index].bytes;
  if (plan.converter(value) != Zrc::Ok || value.substituted) return NotedTake::NotTaken;
  storeLength(length, value.iValueLength);
  return NotedTake::Value;
}

// Whether the caller has already found the noted row current in this fetch (`Current`), so that
// the take need not look again.
enum class NotedRow : uint8_t { Unchecked, Current };

// What a take is for: a fixed-size C type, which leaves out what only a text takes, so that its
// call saves no more registers than it needs; a text, whose conversion is never a number's copy or
// a timestamp's structure (each is a converter of its own), which it then doesn't look for; or any.
enum class TakenAs : uint8_t { Fixed, Text, Any };

// The noted value of `column` (from 1) by the kept conversion, when the row noted is the current
// one and that conversion is planned for `cType` and takes noted values.
template <TakenAs taken, NotedRow row>
[[gnu::always_inline]] inline NotedTake takeNoted(cliDbc& dbc, BindOutPlan& kept, const CCB& ccb,
                                                  int32_t column, CType cType, ByteSpan target,
                                                  SQLLEN* length) {
  const auto index = size_t(column - 1);
  if constexpr (row == NotedRow::Unchecked) {
    if (!notesCurrentRow(kept, ccb)) return NotedTake::NotTaken;
  }
  if (index >= kept.noted.size() || index >= kept.getDataUses.size()) return NotedTake::NotTaken;
  const NotedUse use = kept.getDataUses[index];
  if (use.cType != cType) return NotedTake::NotTaken;
  const NotedValue& noted = kept.noted[index];
  if (noted.kind != NotedValue::Kind::Value) [[unlikely]] {
    // A null with nowhere to say so is refused the general way, with its record.
    if (noted.kind != NotedValue::Kind::Null || (taken == TakenAs::Fixed && !length))
      return NotedTake::NotTaken;
    storeLength(length, SQL_NULL_DATA);
    return NotedTake::Null;
  }
  if constexpr (taken != TakenAs::Text) {
    // A number copied as it stands, the common case, before the conversions that a timestamp or
    // another value takes.
    if (use.copy != NumberCopy::None) {
      if (target.size() < noted.bytes.size()) return NotedTake::NotTaken;
      copyNumberBytes(noted.bytes, target.data(), use.copy);
      storeLength(length, int64_t(noted.bytes.size()));
      return NotedTake::Value;
    }
    if (use.readsTimestamp && target.size() >= sizeof(SQL_TIMESTAMP_STRUCT)) {
      if (!timestampInHand(noted.bytes, target.data())) return NotedTake::NotTaken;
      storeLength(length, int64_t{sizeof(SQL_TIMESTAMP_STRUCT)});
      return NotedTake::Value;
    }
  }
  if (taken != TakenAs::Fixed && use.text != TextInHand::None) {
    const DDEntry& entry = (*kept.notedDD)[index];
    if (const auto written = textInHand(use.text, dbc.boParms, entry, noted.bytes, target)) {
      storeLength(length, int64_t(*written));
      return NotedTake::Value;
    }
  }
  return convertNoted(dbc, kept, index, target, length);
}

}  // namespace

const ColumnPlan& CLI_boKeptPlan(BindOut& call, CCB& ccb, CType cType) {
  if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
  BindOutPlan& kept = *ccb.pBindOutPlan;
  if (kept.getDataDD != &call.dd || kept.getDataPlans.size() != call.dd.size()) {
    kept.getDataPlans.assign(call.dd.size(), {});
    kept.getDataUses.assign(call.dd.size(), NotedUse{});
    kept.getDataDD = &call.dd;
  }
  ColumnPlan& plan = kept.getDataPlans[call.iCol];
  if (!plan.cell || plan.cType != cType) {
    plan = planColumn(call, cType);
    const bool takesNoted = plan.cell && plan.converter && convertsInHand(cType);
    NotedUse& use = kept.getDataUses[call.iCol];
    use.cType = takesNoted ? cType : CType::None;
    use.copy = numberCopyOf(plan.converter);
    use.readsTimestamp =
        takesNoted && readsTimestampInHand(plan.converter, call.dd[size_t(call.iCol)]);
    use.text = takesNoted ? textInHandOf(plan.converter) : TextInHand::None;
  }
  return plan;
}

bool CLI_boConvertNotedValue(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, ByteSpan target,
                             SQLLEN* length) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return false;
  wantNotes(*kept);
  return !dbc.moneyFormat &&
         takeNoted<TakenAs::Any, NotedRow::Unchecked>(dbc, *kept, ccb, column, cType, target,
                                                      length) != NotedTake::NotTaken;
}

namespace {

template <NotedRow row>
[[gnu::always_inline]] inline NotedTake takeFixed(cliDbc& dbc, CCB& ccb, int32_t column,
                                                  CType cType, uint8_t* to, SQLLEN* length) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return NotedTake::NotTaken;
  return takeNoted<TakenAs::Fixed, row>(dbc, *kept, ccb, column, cType,
                                        {to, size_t(fixedSizeOf(cType))}, length);
}

template <NotedRow row>
[[gnu::always_inline]] inline NotedTake takeText(cliStmt& stmt, int32_t column, CType cType,
                                                 uint8_t* to, size_t room, SQLLEN* length) {
  CCB& ccb = *stmt.pCCB;
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return NotedTake::NotTaken;
  return takeNoted<TakenAs::Text, row>(*stmt.pDbcInfo, *kept, ccb, column, cType, {to, room},
                                       length);
}

}  // namespace

NotedTake CLI_boTakeNotedFixed(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, uint8_t* to,
                               SQLLEN* length) {
  return takeFixed<NotedRow::Unchecked>(dbc, ccb, column, cType, to, length);
}

NotedTake CLI_boTakeNotedFixedOfCurrentRow(cliDbc& dbc, CCB& ccb, int32_t column, CType cType,
                                           uint8_t* to, SQLLEN* length) {
  return takeFixed<NotedRow::Current>(dbc, ccb, column, cType, to, length);
}

NotedTake CLI_boTakeNotedText(cliStmt& stmt, int32_t column, CType cType, uint8_t* to, size_t room,
                              SQLLEN* length) {
  return takeText<NotedRow::Unchecked>(stmt, column, cType, to, room, length);
}

NotedTake CLI_boTakeNotedTextOfCurrentRow(cliStmt& stmt, int32_t column, CType cType, uint8_t* to,
                                          size_t room, SQLLEN* length) {
  return takeText<NotedRow::Current>(stmt, column, cType, to, room, length);
}

}  // namespace zn8
