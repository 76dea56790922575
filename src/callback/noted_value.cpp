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
[[gnu::noinline]] bool convertNoted(cliDbc& dbc, BindOutPlan& kept, size_t index, ByteView bytes,
                                    ByteSpan target, SQLLEN* length) {
  if (!kept.converters) kept.converters = make<ConverterCache>();
  const dataDescriptor& rows = *kept.notedDD;
  const ColumnPlan& plan = kept.getDataPlans[index];
  OutputValue value{dbc.boParms,    rows[index], *plan.cell,           target, 0, 0,
                    rows.byteOrder, nullptr,     kept.converters.get()};
  value.source = bytes;
  if (plan.converter(value) != Zrc::Ok || value.substituted) return false;
  storeLength(length, value.iValueLength);
  return true;
}

}  // namespace

const ColumnPlan& CLI_boKeptPlan(BindOut& call, CCB& ccb, CType cType) {
  if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
  BindOutPlan& kept = *ccb.pBindOutPlan;
  if (kept.getDataDD != &call.dd || kept.getDataPlans.size() != call.dd.size()) {
    kept.getDataPlans.assign(call.dd.size(), {});
    kept.getDataUses.assign(call.dd.size(), {});
    kept.getDataDD = &call.dd;
  }
  ColumnPlan& plan = kept.getDataPlans[call.iCol];
  if (!plan.cell || plan.cType != cType) {
    plan = planColumn(call, cType);
    const bool takesNoted = plan.cell && plan.converter && convertsInHand(cType);
    kept.getDataUses[call.iCol] = {takesNoted ? cType : CType::None, numberCopyOf(plan.converter)};
  }
  return plan;
}

bool CLI_boConvertNotedValue(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, ByteSpan target,
                             SQLLEN* length) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return false;
  kept->notesWanted = true;
  const auto index = size_t(column - 1);
  if (!notesCurrentRow(*kept, ccb) || index >= kept->noted.size() ||
      index >= kept->getDataUses.size() || dbc.moneyFormat)
    return false;
  // The kept conversion is planned for the C type asked, and takes noted values.
  const NotedUse use = kept->getDataUses[index];
  if (use.cType != cType) return false;
  const NotedValue& noted = kept->noted[index];
  if (noted.kind == NotedValue::Kind::Null) {
    storeLength(length, SQL_NULL_DATA);
    return true;
  }
  if (noted.kind != NotedValue::Kind::Value) return false;
  if (use.copy == NumberCopy::None)
    return convertNoted(dbc, *kept, index, noted.bytes, target, length);
  if (target.size() < noted.bytes.size()) return false;
  copyNumberBytes(noted.bytes, target.data(), use.copy);
  storeLength(length, int64_t(noted.bytes.size()));
  return true;
}

}  // namespace zn8
