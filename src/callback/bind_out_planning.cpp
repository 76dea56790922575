// The plans of a result's bind-out: made for a cursor's columns as they are bound, kept from one
// rowset to the next, and set aside for the connection's next cursor of the same columns.
#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <utility>

#include "callback/bind_out_planner.h"

namespace zn8 {
namespace {

// How a step passes over a row of the plan's, whose values are all of a fixed length
// (BindOutPlan::passMask and what follows it).
void planPassWord(BindOutPlan& plan, bool passes) {
  plan.passNulls.clear();
  plan.passesFixed = BindOutPlan::Pass::No;
  if (!passes) return;
  // A null indicator reads negative: the SQLCA's is, where the row has none; the data's is not.
  constexpr uint8_t sign = 0x80;
  std::array<uint8_t, sizeof(uint64_t)> mask{sign, sign}, signs{sign};
  for (const StepColumn& step : plan.steps) {
    if (!step.nullable) continue;
    if (const size_t at = rowLeadBytes + step.fixedAt; at < mask.size()) {
      mask[at] = sign;
    } else {
      plan.passNulls.push_back(step.fixedAt);
    }
  }
  plan.passMask = std::bit_cast<uint64_t>(mask);
  plan.passSigns = std::bit_cast<uint64_t>(signs);
  plan.passRowBytes = rowLeadBytes + plan.fixedRunBytes;
  plan.passReadBytes = std::max(plan.passRowBytes, mask.size());
  plan.passesFixed =
      plan.passNulls.empty() ? BindOutPlan::Pass::ByWord : BindOutPlan::Pass::ByWordAndNulls;
}

}  // namespace

void BindOutPlanDelete::operator()(BindOutPlan* plan) const noexcept { PoolDelete()(plan); }

// Nothing of the closed cursor's descriptors or rows stays reachable: a plan set aside stands for
// no descriptor until a cursor of the same columns takes it.
void setBindOutPlanAside(BindOutPlan& plan) noexcept {
  // A cursor block cleared again before a cursor took the plan keeps it set aside.
  plan.setAside = plan.setAside || plan.shape.dd != nullptr;
  plan.shape.dd = nullptr;
  plan.getDataDD = nullptr;
  plan.notedDD = nullptr;
  plan.notedValid = false;
  forgetNotesWanted(plan);
}

bool keepBindOutPlanStanding(BindOutPlan& plan, const dataDescriptor* kept) noexcept {
  if (kept == nullptr || plan.shape.dd != kept) {
    setBindOutPlanAside(plan);
    return false;
  }
  // What SQLGetData planned, noted and asked for is the closed cursor's own.
  plan.getDataDD = nullptr;
  plan.notedDD = nullptr;
  plan.notedValid = false;
  forgetNotesWanted(plan);
  return true;
}

void takeFittingPlan(CCB& ccb, const dataDescriptor& dd, uint64_t rowLayout) {
  BindOutPlan* kept = ccb.pBindOutPlan.get();
  if (!kept || !kept->setAside) return;
  if (kept->madeFor.sameAs(dd, rowLayout)) return standForColumns(*kept, dd);
  if (!ccb.pOtherBindOutPlan) {
    try {
      ccb.pOtherBindOutPlan.reset(make<BindOutPlan>().release());
    } catch (const std::bad_alloc&) {
      // Without room for a second plan, the kept one is planned afresh, as with one alone.
      return takePlanSetAside(*kept, dd, rowLayout);
    }
  }
  std::swap(ccb.pBindOutPlan, ccb.pOtherBindOutPlan);
  takePlanSetAside(*ccb.pBindOutPlan, dd, rowLayout);
}

BindOutPlan& ResultPlanner::keptPlan(CCB& ccb, const dataDescriptor& dd) {
  takeFittingPlan(ccb, dd, &dd == ccb.pResultDD.get() ? ccb.iRowLayout : 0);
  if (!ccb.pBindOutPlan) ccb.pBindOutPlan.reset(make<BindOutPlan>().release());
  return *ccb.pBindOutPlan;
}

uint64_t ResultPlanner::rowLayout() const {
  return &call_.dd == ccb_.pResultDD.get() ? ccb_.iRowLayout : 0;
}

bool ResultPlanner::stands() const {
  return planStandsFor(kept_, call_.dd, ard_, measureOnly_, call_.dbc) && !locatorColumns_;
}

bool ResultPlanner::holds() {
  if (stands()) return true;
  if (locatorColumns_ || !sameBindings()) return false;
  kept_.shape.bindGeneration = ard_.bindGeneration.value();
  return true;
}

bool ResultPlanner::sameBindings() {
  BindOutPlan::Shape shape = shapeOf(call_.dd, ard_, measureOnly_, call_.dbc);
  shape.bindGeneration = kept_.shape.bindGeneration;
  if (kept_.shape != shape || kept_.bindings.size() != call_.dd.size()) return false;
  const ScopedSetting<size_t> keepColumn(call_.iCol, 0);
  call_.RowFlags.clear();
  for (; call_.iCol < call_.dd.size(); ++call_.iCol) {
    const cliAppDescRecord* record = measureOnly_ ? nullptr : recordOf(call_.iCol + 1);
    if (!kept_.bindings[call_.iCol].sameAs(stepsOf(record))) return false;
  }
  return true;
}

void ResultPlanner::replan() {
  BindOutPlan& plan = kept_;
  const size_t columns = call_.dd.size();
  plan = {};
  plan.shape = shapeOf(call_.dd, ard_, measureOnly_, call_.dbc);
  plan.madeFor.take(call_.dd, rowLayout());
  plan.columns = columns;
  kept_.plans.assign(columns, {});
  kept_.bindings.assign(columns, {});
  planPlainRowset();
}

SteppedBinding ResultPlanner::stepsOf(const cliAppDescRecord* record) const {
  SteppedBinding column{.known = true, .record = record};
  if (record) column.cType = record->CType;
  // A column bound to nothing takes the default C type of its SQL type, as CLI_boBindingOf()
  // gives it, and has nothing to step from row to row.
  if (!record || !record->isTyped()) {
    column.first = OutputBinding{defaultCTypeOf(call_.dbc, call_.entry().type)};
    return column;
  }
  SQLLEN* nextCardinality = nullptr;
  column.first = CLI_boBindingOf(call_, ard_, record, 0, 0, &column.cardinality);
  // A column bound to nothing has nothing to step from row to row: no address is displaced.
  if (!column.first.data.data() && !column.first.octetLength && !column.first.indicator &&
      !column.cardinality)
    return column;
  const OutputBinding next = CLI_boBindingOf(call_, ard_, record, 1, 0, &nextCardinality);
  const auto distance = [](const void* from, const void* to) {
    return reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from);
  };
  column.dataStep = distance(column.first.data.data(), next.data.data());
  column.octetLengthStep = distance(column.first.octetLength, next.octetLength);
  column.indicatorStep = distance(column.first.indicator, next.indicator);
  column.cardinalityStep = distance(column.cardinality, nextCardinality);
  if (!column.first.data.data()) column.dataStep = 0;
  if (!column.first.octetLength) column.octetLengthStep = 0;
  if (!column.first.indicator) column.indicatorStep = 0;
  if (!column.cardinality) column.cardinalityStep = 0;
  return column;
}

void ResultPlanner::planPlainRowset() {
  kept_.plainColumns.clear();
  if (call_.dbc.options.iOverrideCharacterCodepage > 0) return;
  const ScopedSetting<size_t> keepColumn(call_.iCol, 0);
  call_.iElement = 0;
  call_.RowFlags.clear();
  kept_.plainColumns.resize(call_.dd.size());
  for (; call_.iCol < call_.dd.size(); ++call_.iCol) {
    const DDEntry& entry = call_.entry();
    const cliAppDescRecord* record = recordOf(call_.iCol + 1);
    const bool locator = locatorColumns_ && isLocatorType(entry.type);
    if (entry.isArray() || locator || (record && record->CType == CType::BinaryXml))
      return kept_.plainColumns.clear();
    SteppedBinding& binding = kept_.bindings[call_.iCol];
    if (measureOnly_) {
      binding = stepsOf(nullptr);
      if (!planPassedOver(kept_.plainColumns[call_.iCol])) return kept_.plainColumns.clear();
      continue;
    }
    binding = stepsOf(record);
    const ColumnPlan& plan = planOf(binding.first.cType);
    if (plan.layout.kind == WireLayout::Unknown || plan.layout.kind == WireLayout::Lob)
      return kept_.plainColumns.clear();
    PlainColumn& column = kept_.plainColumns[call_.iCol];
    column.plan = plan;
    column.nullable = isNullable(entry.type);
    column.planReads();
    // The addresses of a column are stepped from its first row's, so without them no row has any.
    column.receives =
        binding.first.data.data() || binding.first.octetLength || binding.first.indicator;
    if (plan.layout.kind == WireLayout::Fixed) {
      column.copy = numberCopyOf(plan.converter);
      column.bytes = plan.layout.bytes;
    }
    const OutputBinding& first = binding.first;
    // A value under a length limit that only its length receives is told the limit's length,
    // which the general path settles.
    if (!first.data.data() && first.octetLength &&
        CLI_boLengthLimit(stmt_, entry.type, first.cType))
      return kept_.plainColumns.clear();
    column.indicatorApart = first.indicator && first.indicator != first.octetLength;
    column.copiesText = copiesTextAsItStands(plan.converter);
    column.readsTimestamp = first.data.data() &&
                            first.data.size() >= sizeof(SQL_TIMESTAMP_STRUCT) &&
                            readsTimestampInHand(plan.converter, entry);
    using enum PlainColumn::Take;
    column.take = !column.receives                           ? Nothing
                  : !first.data.data() && !first.octetLength ? IndicatorOnly
                  : column.copy != NumberCopy::None && first.data.size() >= column.bytes ? Copy
                                                                                         : Convert;
  }
  if (!measureOnly_) planSteps();
}

bool ResultPlanner::planPassedOver(PlainColumn& column) {
  const DDEntry& entry = call_.entry();
  column.plan = {};
  column.plan.layout = wireLayout(entry);
  column.nullable = isNullable(entry.type);
  column.take = PlainColumn::Take::Nothing;
  column.planReads();
  return column.plan.layout.kind != WireLayout::Unknown &&
         column.plan.layout.kind != WireLayout::Lob;
}

void ResultPlanner::planSteps() {
  Vector<StepColumn>& steps = kept_.steps;
  steps.clear();
  kept_.passesOnly = false;
  kept_.passesFixed = BindOutPlan::Pass::No;
  kept_.passesUnnoted = BindOutPlan::Pass::No;
  steps.resize(call_.dd.size());
  for (size_t column = 0; column < steps.size(); ++column) {
    const PlainColumn& plain = kept_.plainColumns[column];
    const OutputBinding& binding = kept_.bindings[column].first;
    const DDEntry& entry = call_.dd[column];
    StepColumn& step = steps[column];
    step.layout = plain.plan.layout;
    step.nullable = plain.nullable;
    step.copy = plain.copy;
    step.data = binding.data.data();
    step.octetLength = binding.octetLength;
    step.indicator = binding.indicator != binding.octetLength ? binding.indicator : nullptr;
    step.nullIndicator = binding.indicator;
    // A null is given by its indicator alone: no LOB or XML entry to list, no conversion to
    // refuse, no indicator missing.
    step.nullByIndicator =
        !plain.receives ||
        (!typeDesc(call_.dbc, entry.type).flags.any({TypeFlag::Lob, TypeFlag::Xml}) &&
         outputCell(call_.dbc, entry.type, binding.cType).convertible() &&
         (binding.indicator || !binding.data.data()));
    switch (plain.take) {
      case PlainColumn::Take::Nothing: step.value = StepColumn::Value::Pass; break;
      case PlainColumn::Take::IndicatorOnly: step.value = StepColumn::Value::IndicatorOnly; break;
      case PlainColumn::Take::Copy: step.value = StepColumn::Value::Copy; break;
      case PlainColumn::Take::Convert:
        if (!convertsInHand(binding.cType)) return steps.clear();
        step.value = StepColumn::Value::Convert;
        step.entry = &entry;
        step.cell = plain.plan.cell;
        step.converter = plain.plan.converter;
        step.room = binding.data.size();
        if (!kept_.converters) kept_.converters = make<ConverterCache>();
        step.readsTimestamp = binding.data.data() &&
                              binding.data.size() >= sizeof(SQL_TIMESTAMP_STRUCT) &&
                              readsTimestampInHand(step.converter, entry);
        step.text = textInHandOf(step.converter);
        break;
    }
  }
  kept_.passesOnly = std::ranges::all_of(steps, [](const StepColumn& step) {
    return step.value == StepColumn::Value::Pass && step.nullByIndicator && !step.nullIndicator;
  });
  planFixedRun();
}

void ResultPlanner::planFixedRun() {
  size_t run = 0, bytes = 0;
  for (StepColumn& step : kept_.steps) {
    if (step.layout.kind != WireLayout::Fixed) break;
    step.fixedAt = uint32_t(bytes);
    bytes += size_t(step.nullable) + step.layout.bytes;
    ++run;
  }
  kept_.fixedRun = run;
  kept_.fixedRunBytes = bytes;
  planPassWord(kept_, kept_.passesOnly && run == kept_.steps.size());
  kept_.passesUnnoted = kept_.notesWanted ? BindOutPlan::Pass::No : kept_.passesFixed;
}

void CLI_boPlanColumns(cliStmt& stmt, CCB& ccb) {
  zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
  const ScopedSetting<cliStmt*> current(uci.owner->pCurrentStmt, &stmt);
  const ScopedSetting<CCB*> cursor(uci.pCsrMgrCB, &ccb);
  const ScopedSetting<const dataDescriptor*> columns(uci.replyDD, ccb.pResultDD.get());
  BindOut call(uci, cursorAccessor);
  try {
    // The steps start the statement's copies of SQL_C_PTR values afresh, as a bind-out does.
    usePointerScratch(call, /*afresh=*/true);
    // The fetches that step to a row in hand bind what they read: the plan is never a walk's.
    ResultPlanner planner(call, ResultPlanner::keptPlan(ccb, call.dd), /*measureOnly=*/false,
                          stmt.pLocatorList.iLocatorColumns > 0);
    if (!planner.holds()) planner.replan();
  } catch (const std::bad_alloc&) {
    // A plan made in part stands for nothing: the general path plans afresh.
    if (ccb.pBindOutPlan) *ccb.pBindOutPlan = {};
  }
}

bool CLI_boPlanSteps(cliStmt& stmt, CCB& ccb) {
  if (!ccb.pResultDD) return false;
  const dataDescriptor& dd = *ccb.pResultDD;
  const auto stands = [&](const BindOutPlan* plan) {
    return plan && planStandsFor(*plan, dd, *stmt.pARD, /*measureOnly=*/false, *stmt.pDbcInfo);
  };
  // A cursor opened again over the same columns steps by the plan of the one before it.
  takeFittingPlan(ccb, dd, ccb.iRowLayout);
  if (const BindOutPlan* kept = ccb.pBindOutPlan.get(); stands(kept)) return !kept->steps.empty();
  // Columns bound after the execute, or bound again, are planned here, as the first fetch's
  // bind-out would plan them, so that it steps as any later fetch does.
  CLI_boPlanColumns(stmt, ccb);
  const BindOutPlan* planned = ccb.pBindOutPlan.get();
  return stands(planned) && !planned->steps.empty();
}

}  // namespace zn8
