// How the bind-out of a result is planned: how each of its columns reaches its binding, worked out
// once for a cursor and kept from one rowset to the next, and the steps that a fetch takes to a
// row in hand. The walk of a rowset reads what the plan decided; its own class stays private to
// its file, where its steps are inlined into one loop. Private to this folder.
#pragma once

#include <algorithm>

#include "callback/bind_out_plan.h"

namespace zn8 {

// The statuses of the rowset's rows: those that the bind-out's caller gives, or the IRD's.
inline SQLUSMALLINT* rowStatusArray(const BindOut& call) {
  SQLUSMALLINT* statuses = call.dbc.boParms.rowStatus;
  return statuses ? statuses : call.stmt.pIRD->pArrayStatusPtr;
}

inline const cliAppDescRecord* boundRecord(const cliDescriptor& ard, size_t column) {
  if (column > size_t(std::max<int16_t>(ard.sCount, 0)) || column >= ard.app.size()) return nullptr;
  return &ard.app[column];
}

inline bool isLocatorType(SqlddType type) {
  const SqlddType base = baseType(type);
  return base == SQLDD_LOBBLOC || base == SQLDD_LOBCLOC || base == SQLDD_LOBCDBCSLOC;
}

// A column keeps one C type for a whole rowset, unless a row leaves it unbound.
inline const ColumnPlan& columnPlanOf(BindOut& call, Vector<ColumnPlan>& plans, CType cType) {
  ColumnPlan& plan = plans[call.iCol];
  if (!plan.cell || plan.cType != cType) plan = planColumn(call, cType);
  return plan;
}

// Plans the columns of the bind-out `call` into `kept`: of a walk that binds nothing if
// `measureOnly`, and with none of them plain where `locatorColumns` come as locators.
class ResultPlanner {
 public:
  ResultPlanner(BindOut& call, BindOutPlan& kept, bool measureOnly, bool locatorColumns)
      : call_(call),
        stmt_(call.stmt),
        ard_(*call.stmt.pARD),
        ccb_(*call.uci.pCsrMgrCB),
        kept_(kept),
        measureOnly_(measureOnly),
        locatorColumns_(locatorColumns) {}

  // The plan kept, or the one set aside for the same columns, taken for them.
  static BindOutPlan& keptPlan(CCB& ccb, const dataDescriptor& dd);
  // The plan holds where it stands, and where the columns were bound anew (as an application binds
  // after each execute) and came out as those that it was made for: the same records, C types,
  // buffers, lengths and indicators. It then stands for the bindings as they are.
  bool holds();
  // Plans every column afresh, and notes what the plan is for.
  void replan();
  // How the addresses of a column bound by `record` (or by nothing) move from row to row.
  SteppedBinding stepsOf(const cliAppDescRecord* record) const;

 private:
  // The number of the layout of the rows that the walk reads, where it reads them as the server
  // described them.
  uint64_t rowLayout() const;
  bool stands() const;
  bool sameBindings();
  void planPlainRowset();
  // A walk that binds nothing passes each value over by its layout, as the general path does for
  // a value that nothing receives; a LOB's header is read there.
  bool planPassedOver(PlainColumn& column);
  // The steps of a rowset whose every column the walk of a row in hand serves: passed over, or a
  // number copied as it came into a buffer that holds it.
  void planSteps();
  // The offsets of the leading values of a fixed length, as they lie where none of them is null.
  void planFixedRun();

  const cliAppDescRecord* recordOf(size_t column) const { return boundRecord(ard_, column); }
  const ColumnPlan& planOf(CType cType) { return columnPlanOf(call_, kept_.plans, cType); }

  BindOut& call_;
  cliStmt& stmt_;
  cliDescriptor& ard_;
  CCB& ccb_;
  BindOutPlan& kept_;
  const bool measureOnly_;
  const bool locatorColumns_;  // some columns come as locators, which are listed
};

}  // namespace zn8
