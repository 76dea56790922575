// The step of a fetch to a row that lies whole in the bytes at hand: the bound columns' values
// copied or converted by the steps that the rowset's plan decided, without a bind-out.
#include <new>

#include "callback/bind_out_plan.h"

namespace zn8 {
namespace {

// The walk of a row that lies whole in the bytes at hand, by the steps that the plan decided: it
// gives up, leaving the cursor as it was, on any value that needs more, and the general bind-out
// then reads the row afresh, writing the same buffers again.
class RowInHand {
 public:
  RowInHand(BindOutPlan& plan, const cliDbc& dbc, ByteView values)
      : plan_(plan), dbc_(dbc), values_(values) {}

  std::optional<size_t> walk() {
    const bool noting = plan_.notesWanted;
    if (noting && plan_.noted.size() != plan_.columns) return std::nullopt;
    const size_t columns = plan_.steps.size();
    const StepColumn* steps = plan_.steps.data();
    for (size_t column = 0; column < columns; ++column) {
      if (noting) noteValue(plan_.noted[column], &plan_.plainColumns[column], values_.subspan(at_));
      if (!value(steps[column])) return std::nullopt;
    }
    return at_;
  }

 private:
  [[gnu::always_inline]] bool value(const StepColumn& step) {
    ByteView bytes;
    switch (walkValue(values_, at_, step.layout, step.nullable, bytes)) {
      case WireValue::Short: return false;
      case WireValue::Null:
        storeLength(step.nullIndicator, SQL_NULL_DATA);
        return step.nullByIndicator;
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
        return convert(plan_, dbc_, step, bytes);
    }
    return false;
  }

  // Anything but a clean conversion goes the general way, which reports it. Kept out of the walk,
  // whose copies need none of its frame.
  [[gnu::noinline]] static bool convert(const BindOutPlan& plan, const cliDbc& dbc,
                                        const StepColumn& step, ByteView source) {
    if (dbc.moneyFormat) return false;
    OutputValue value{dbc.boParms,
                      *step.entry,
                      *step.cell,
                      {step.data, step.room},
                      0,
                      0,
                      plan.shape.dd->byteOrder,
                      nullptr,
                      plan.converters.get()};
    value.source = source;
    if (step.converter(value) != Zrc::Ok || value.substituted) return false;
    storeLength(step.octetLength, value.iValueLength);
    return true;
  }

  BindOutPlan& plan_;
  const cliDbc& dbc_;
  ByteView values_;
  size_t at_ = 0;
};

// The statement's copies of SQL_C_PTR values start afresh with each row, as a bind-out starts them.
void startPointerScratch(const cliStmt& stmt) {
  CLIENTBO_PARMS& parms = stmt.pDbcInfo->boParms;
  if (parms.lastScratchOwner == &stmt) {
    parms.lastScratch->reset();
  } else if (const auto found = parms.pointerScratches.find(&stmt);
             found != parms.pointerScratches.end()) {
    found->second.reset();
  }
}

}  // namespace

std::optional<size_t> CLI_boBindRowInHand(cliStmt& stmt, CCB& ccb, ByteView row,
                                          SQLUSMALLINT* rowStatus) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  const cliDescriptor& ard = *stmt.pARD;
  if (!kept || kept->steps.empty() || !ccb.pResultDD ||
      !planStandsFor(*kept, *ccb.pResultDD, ard, /*measureOnly=*/false, *stmt.pDbcInfo))
    return std::nullopt;
  // A row leads with the null indicator of its SQLCA and the indicator of its data: a row with an
  // SQLCA of its own, the end of the data among them, or without data is the general path's.
  constexpr size_t lead = 2;
  if (row.size() < lead || int8_t(row[0]) >= 0 || int8_t(row[1]) < 0) return std::nullopt;
  kept->notedValid = false;
  // The modes may have changed since the last rows, as a bind-out knows.
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.boParms.iDecfloatRounding = dbc.options.iDecfloatRoundingMode;
  dbc.boParms.fXmlDeclaration = stmt.stmtOptions.iXmlDeclaration;
  std::optional<size_t> values;
  try {
    values = RowInHand(*kept, dbc, row.subspan(lead)).walk();
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the general way reports it
  }
  if (!values) return std::nullopt;
  if (rowStatus) storeNumber(reinterpret_cast<uint8_t*>(rowStatus), SQLUSMALLINT{SQL_ROW_SUCCESS});
  startPointerScratch(stmt);
  if (kept->notesWanted) {
    kept->notedDD = ccb.pResultDD.get();
    // The row becomes the first of the rowset that begins where the reader stands.
    kept->notedRowsetStart = ccb.iNextBindout;
    kept->notedValid = true;
  }
  return lead + *values;
}

}  // namespace zn8
