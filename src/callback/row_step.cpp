// The step of a fetch to a row that lies whole in the bytes at hand: the bound columns' values
// copied or converted by the steps that the rowset's plan decided, without a bind-out.
#include <cstring>
#include <new>

#include "callback/bind_out_plan.h"
#include "csm/csm.h"

namespace zn8 {
namespace {

// Anything but a clean conversion goes the general way, which reports it, a failed allocation
// among them. The modes are the statement's as they stand: they may have changed since the last
// rows, and another statement of the connection may have converted under its own since, as a
// bind-out knows.
bool convertValue(const BindOutPlan& plan, const cliStmt& stmt, const StepColumn& step,
                  ByteView source) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.moneyFormat) return false;
  dbc.boParms.iDecfloatRounding = dbc.options.iDecfloatRoundingMode;
  dbc.boParms.fXmlDeclaration = stmt.stmtOptions.iXmlDeclaration;
  OutputValue value{dbc.boParms,
                    *step.entry,
                    *step.cell,
                    {step.data, step.room},
                    0,
                    0,
                    plan.shape.dd->byteOrder,
                    0,
                    nullptr,
                    plan.converters.get()};
  value.source = source;
  if (step.converter(value) != Zrc::Ok || value.substituted) return false;
  storeLength(step.octetLength, value.iValueLength);
  return true;
}

// Kept out of the walk, whose copies need none of its frame. A server's timestamp text is read
// into its structure without the frame of a conversion either, and so is a text that fits whole.
[[gnu::noinline]] bool convert(const BindOutPlan& plan, const cliStmt& stmt, const StepColumn& step,
                               ByteView source) noexcept {
  if (step.readsTimestamp) {
    if (!timestampInHand(source, step.data)) return false;
    storeLength(step.octetLength, int64_t{sizeof(SQL_TIMESTAMP_STRUCT)});
    return true;
  }
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (step.text != TextInHand::None && !dbc.moneyFormat) {
    if (const auto written =
            textInHand(step.text, dbc.boParms, *step.entry, source, {step.data, step.room})) {
      storeLength(step.octetLength, int64_t(*written));
      return true;
    }
  }
  try {
    return convertValue(plan, stmt, step, source);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A value of the row at `at`, by the step that the plan decided for its column, noted for
// SQLGetData as the walk finds it when `noted` is given. False, having written what it may, for one
// that needs more: the general bind-out then reads the row afresh, writing the same buffers again.
[[gnu::always_inline]] inline bool stepValue(const BindOutPlan& plan, const cliStmt& stmt,
                                             const StepColumn& step, ByteView values, size_t& at,
                                             NotedValue* noted = nullptr) {
  ByteView bytes;
  const WireValue walked = walkValue(values, at, step.layout, step.nullable, bytes);
  if (noted) {
    noted->kind = walked == WireValue::Value  ? NotedValue::Kind::Value
                  : walked == WireValue::Null ? NotedValue::Kind::Null
                                              : NotedValue::Kind::Unknown;
    noted->bytes = bytes;
  }
  switch (walked) {
    case WireValue::Short: return false;
    case WireValue::Null:
      // A null that the bind-out refuses (a conversion that no value of the column makes) leaves
      // the indicator as the bind-out does.
      if (!step.nullByIndicator) return false;
      storeLength(step.nullIndicator, SQL_NULL_DATA);
      return true;
    case WireValue::Value: break;
  }
  switch (step.value) {
    case StepColumn::Value::Pass: return true;
    case StepColumn::Value::IndicatorOnly: storeLength(step.indicator, 0); return true;
    case StepColumn::Value::Copy:
      storeLength(step.indicator, 0);
      copyNumberBytes(bytes, step.data, step.copy);
      storeLength(step.octetLength, int64_t(bytes.size()));
      return true;
    case StepColumn::Value::Convert:
      storeLength(step.indicator, 0);
      return convert(plan, stmt, step, bytes);
  }
  return false;
}

// Notes the leading values of a fixed length where the plan says that they lie, which holds where
// none of them is null: false for a row where one is, or that is shorter than they are. Only a row
// that nothing receives is noted so, as its steps have nothing to write.
[[gnu::always_inline]] inline bool noteFixedRun(const BindOutPlan& plan, ByteView values,
                                                NotedValue* noted) {
  if (values.size() < plan.fixedRunBytes) return false;
  const StepColumn* step = plan.steps.data();
  for (const StepColumn* const end = step + plan.fixedRun; step != end; ++step, ++noted) {
    const uint8_t* value = values.data() + step->fixedAt;
    if (step->nullable && int8_t(*value++) < 0) return false;
    noted->bytes = {value, step->layout.bytes};
    noted->kind = NotedValue::Kind::Value;
  }
  return true;
}

// Notes the values of a row that nothing receives from `step` on, each as the walk finds it. False
// for a row with a value whose end lies beyond it.
[[gnu::always_inline]] inline bool notePassedValues(const StepColumn* step, const StepColumn* end,
                                                    ByteView values, size_t& at,
                                                    NotedValue* noted) {
  for (; step != end; ++step, ++noted) {
    ByteView bytes;
    switch (walkValue(values, at, step->layout, step->nullable, bytes)) {
      case WireValue::Short: noted->kind = NotedValue::Kind::Unknown; return false;
      case WireValue::Null: noted->kind = NotedValue::Kind::Null; break;
      case WireValue::Value:
        noted->bytes = bytes;
        noted->kind = NotedValue::Kind::Value;
        break;
    }
  }
  return true;
}

// The walk of the row's values, noting each for SQLGetData once it has asked for them on the
// cursor. The bytes the values take, or none.
[[gnu::always_inline]] inline std::optional<size_t> walkNoting(BindOutPlan& plan,
                                                               const cliStmt& stmt,
                                                               ByteView values) {
  if (plan.noted.size() != plan.columns || plan.steps.size() > plan.noted.size())
    return std::nullopt;
  size_t at = 0;
  // One walk serves both: a step's layout is its plain column's. The values' stores can't move
  // the plan's arrays, so their bounds are read once.
  NotedValue* noted = plan.noted.data();
  const StepColumn* step = plan.steps.data();
  const StepColumn* const end = step + plan.steps.size();
  if (plan.passesOnly) {
    // What nothing receives is only walked and noted: the leading fixed-length values by their
    // places, where the row allows it, and the rest one by one.
    if (noteFixedRun(plan, values, noted)) {
      at = plan.fixedRunBytes;
      step += plan.fixedRun;
      noted += plan.fixedRun;
    }
    if (!notePassedValues(step, end, values, at, noted)) return std::nullopt;
    return at;
  }
  for (; step != end; ++step) {
    if (!stepValue(plan, stmt, *step, values, at, noted++)) return std::nullopt;
  }
  return at;
}

// Passes over the row's values where nothing receives any of them, as a row fetched for
// SQLGetData alone is passed over; `at` becomes the bytes that they take. False for a row that
// needs the bind-out. The leading values of a fixed length lie at the offsets that the plan worked
// out where none of them is null, so only their indicators are read.
[[gnu::always_inline]] inline bool passOverValues(const BindOutPlan& plan, ByteView values,
                                                  size_t& at) {
  const StepColumn* step = plan.steps.data();
  const StepColumn* const end = std::to_address(plan.steps.end());
  at = 0;
  if (values.size() >= plan.fixedRunBytes) {
    const StepColumn* const runEnd = step + plan.fixedRun;
    const StepColumn* fixed = step;
    while (fixed != runEnd && !(fixed->nullable && int8_t(values[fixed->fixedAt]) < 0)) ++fixed;
    if (fixed == runEnd) {
      at = plan.fixedRunBytes;
      step = runEnd;
    }
  }
  for (; step != end; ++step) {
    ByteView bytes;
    if (walkValue(values, at, step->layout, step->nullable, bytes) == WireValue::Short)
      return false;
  }
  return true;
}

// The statement's copies of SQL_C_PTR values start afresh with each row, as a bind-out starts them.
[[gnu::always_inline]] inline void startPointerScratch(cliStmt& stmt) {
  stmt.pointerScratch.reset();
}

// Binds the row that begins `row` by the plan's steps, noting its values for SQLGetData when the
// plan asks for notes, as the first row of the rowset that `rowsetStart()` gives, and then makes it
// the rowset by `step(bytes)`. False, having moved nothing, for a row that needs the general
// bind-out.
template <class RowsetStart, class Step>
[[gnu::always_inline]] inline bool bindRowInHand(cliStmt& stmt, CCB& ccb, ByteView row,
                                                 const RowsetStart& rowsetStart, const Step& step) {
  BindOutPlan& kept = *ccb.pBindOutPlan;
  // The application may move the offset's value between fetches without a call.
  const SQLLEN* offset = stmt.pARD->pBindOffsetPtr;
  if (offset && *offset != kept.shape.bindOffset) return false;
  // A row leads with the null indicator of its SQLCA and the indicator of its data: a row with an
  // SQLCA of its own, the end of the data among them, or without data is the general path's.
  constexpr size_t lead = 2;
  if (row.size() < lead || int8_t(row[0]) >= 0 || int8_t(row[1]) < 0) return false;
  kept.notedValid = false;
  const ByteView values = row.subspan(lead);
  size_t at = 0;
  if (kept.notesWanted || kept.passesOnly) [[unlikely]] {
    if (kept.notesWanted) {
      const std::optional<size_t> walked = walkNoting(kept, stmt, values);
      if (!walked) return false;
      at = *walked;
      kept.notedDD = ccb.pResultDD.get();
      kept.notedRowsetStart = rowsetStart();
      kept.notedValid = true;
    } else if (!passOverValues(kept, values, at)) {
      return false;
    }
  } else {
    for (const StepColumn& step : kept.steps) {
      if (!stepValue(kept, stmt, step, values, at)) return false;
    }
  }
  if (SQLUSMALLINT* status = stmt.pIRD->pArrayStatusPtr)
    storeNumber(reinterpret_cast<uint8_t*>(status), SQLUSMALLINT{SQL_ROW_SUCCESS});
  startPointerScratch(stmt);
  step(row.first(lead + at));
  return true;
}

// The step the general way: any plan, any row.
[[gnu::noinline]] bool stepToRowInHand(cliStmt& stmt, CCB& ccb) {
  // The row becomes the first of the rowset that begins where the reader stands.
  return bindRowInHand(
      stmt, ccb, csmRowsInHand(ccb), [&] { return ccb.iNextBindout; },
      [&](ByteView bound) { csmStepOverRow(ccb, bound); });
}

// The step over a row that nothing receives, of columns that are all of a fixed length, none of
// them null, in the buffer where the reader stands, on a cursor that has stepped since its state
// last changed: what the general step does for it, with no call. False, having changed nothing, for
// any other row, which the general step then takes. The plan's kind of pass is decided by the
// caller, so that the common one tests nothing more of it.
template <BindOutPlan::Pass pass>
[[gnu::always_inline]] inline bool passOverRowInHand(cliStmt& stmt, CCB& ccb,
                                                     const BindOutPlan& kept) {
  // The row's SQLCA and data indicators, as the general step reads them, then its values', the
  // first of them in one word with the row's lead.
  const CDBList& buffers = ccb.receivedData;
  if (!buffers.firstIs(ccb.reader.iCDBNumber)) return false;
  const ByteView data = buffers.first().data;
  if (ccb.reader.offset + kept.passReadBytes > data.size()) return false;
  const uint8_t* const row = data.data() + ccb.reader.offset;
  uint64_t word;
  std::memcpy(&word, row, sizeof word);
  if ((word & kept.passMask) != kept.passSigns) return false;
  if constexpr (pass == BindOutPlan::Pass::ByWordAndNulls) {
    const uint8_t* const values = row + rowLeadBytes;
    for (const uint32_t at : std::span(kept.passNulls.data(), kept.passNulls.size())) {
      if (int8_t(values[at]) < 0) return false;
    }
  }
  // A cursor that has stepped at its state's count has its step's limit worked out at that count
  // too (csmStepOverRow()).
  if (ccb.iSteppedAt != ccb.iStateChanges) return false;
  if (uint64_t(ccb.iNextBindout - 1) >= uint64_t(ccb.iStepLimit)) return false;
  // The cursor moves first, before any store that its state might share a place with, so that
  // what was just read of the state holds for it. A plan that notes nothing has no noted values
  // to forget.
  csmStepOverRow(ccb, {row, kept.passRowBytes});
  if (SQLUSMALLINT* status = stmt.pIRD->pArrayStatusPtr)
    storeNumber(reinterpret_cast<uint8_t*>(status), SQLUSMALLINT{SQL_ROW_SUCCESS});
  startPointerScratch(stmt);
  return true;
}

}  // namespace

bool CLI_boStepToRowInHand(cliStmt& stmt, CCB& ccb) {
  using enum BindOutPlan::Pass;
  const BindOutPlan& kept = *ccb.pBindOutPlan;
  const BindOutPlan::Pass pass = kept.passesUnnoted;
  if (pass == ByWord) [[likely]] {
    if (passOverRowInHand<ByWord>(stmt, ccb, kept)) [[likely]]
      return true;
  } else if (pass == ByWordAndNulls) {
    if (passOverRowInHand<ByWordAndNulls>(stmt, ccb, kept)) return true;
  }
  return stepToRowInHand(stmt, ccb);
}

bool CLI_boStepToHeldRow(cliStmt& stmt, CCB& ccb, const FetchRequest& fetch) {
  const std::optional<HeldRowInHand> row = csmHeldRowInHand(ccb, fetch);
  return row && bindRowInHand(
                    stmt, ccb, row->bytes, [&] { return row->number; },
                    [&](ByteView bound) { csmStepToHeldRow(ccb, fetch, *row, bound.size()); });
}

}  // namespace zn8
