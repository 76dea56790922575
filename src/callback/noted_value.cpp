// SQLGetData's conversions of the current row's columns, kept with the cursor's bind-out plan, and
// the values of a rowset's first row as the fetch's walk noted them, which SQLGetData converts
// without walking the row again.
#include "callback/bind_out_plan.h"

namespace zn8 {

const ColumnPlan& CLI_boKeptPlan(BindOut& call, CCB& ccb, CType cType) {
  if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
  BindOutPlan& kept = *ccb.pBindOutPlan;
  if (kept.getDataDD != &call.dd || kept.getDataPlans.size() != call.dd.size()) {
    kept.getDataPlans.assign(call.dd.size(), {});
    kept.getDataDD = &call.dd;
  }
  ColumnPlan& plan = kept.getDataPlans[call.iCol];
  if (!plan.cell || plan.cType != cType) plan = planColumn(call, cType);
  return plan;
}

bool CLI_boConvertNotedValue(cliDbc& dbc, CCB& ccb, int32_t column, CType cType, ByteSpan target,
                             SQLLEN* length) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept) return false;
  kept->notesWanted = true;
  if (!kept->notedValid || kept->notedRowsetStart != ccb.iRowSetStart || ccb.iCurrentRow != 0 ||
      column < 1 || !convertsInHand(cType) || dbc.moneyFormat)
    return false;
  const dataDescriptor* rows = csmCurrentRowDescription(ccb);
  const auto index = size_t(column - 1);
  if (!rows || kept->notedDD != rows || kept->getDataDD != rows || index >= kept->noted.size() ||
      index >= kept->getDataPlans.size())
    return false;
  const ColumnPlan& plan = kept->getDataPlans[index];
  if (!plan.cell || plan.cType != cType) return false;
  const NotedValue& noted = kept->noted[index];
  if (noted.kind == NotedValue::Kind::Null) {
    storeLength(length, SQL_NULL_DATA);
    return true;
  }
  if (noted.kind != NotedValue::Kind::Value) return false;
  if (const NumberCopy copy = numberCopyOf(plan.converter); copy != NumberCopy::None) {
    if (target.size() < noted.bytes.size()) return false;
    copyNumberBytes(noted.bytes, target.data(), copy);
    storeLength(length, int64_t(noted.bytes.size()));
    return true;
  }
  if (!kept->converters) kept->converters = make<ConverterCache>();
  OutputValue value{dbc.boParms, (*rows)[index],        *plan.cell, target, 0, 0, rows->byteOrder,
                    nullptr,     kept->converters.get()};
  value.source = noted.bytes;
  // Anything but a clean conversion goes the general way, which reports it.
  if (plan.converter(value) != Zrc::Ok || value.substituted) return false;
  storeLength(length, value.iValueLength);
  return true;
}

}  // namespace zn8
