// The plan of a cursor's bind-out, which the fetch keeps from one rowset to the next, and what
// the bind-out, the step to a row in hand and SQLGetData's noted values read of it. Private to
// this folder.
#pragma once

#include "callback/output.h"
#include "callback/values.h"
#include "convert/convert.h"
#include "csm/ccb.h"

namespace zn8 {

// The addresses of a column's values move by the same distance from each row to the next, so
// a rowset works out a column's binding once, from its first two rows, and steps it along. An
// address that is null has no distance, so that it stays null in every row.
struct SteppedBinding {
  bool known = false;
  const cliAppDescRecord* record = nullptr;  // and its C type, which it was worked out for
  CType cType = CType::None;
  OutputBinding first;
  SQLLEN* cardinality = nullptr;
  uintptr_t dataStep = 0, octetLengthStep = 0, indicatorStep = 0, cardinalityStep = 0;

  template <class T>
  static T* step(T* address, uintptr_t distance, int64_t row) {
    if (!address) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(address) + distance * uintptr_t(row));
  }
  uint8_t* dataAt(int64_t row) const { return step(first.data.data(), dataStep, row); }
  SQLLEN* octetLengthAt(int64_t row) const { return step(first.octetLength, octetLengthStep, row); }
  SQLLEN* indicatorAt(int64_t row) const { return step(first.indicator, indicatorStep, row); }
  // The same binding, worked out for the same record and C type: the same addresses, steps,
  // sizes and precision.
  bool sameAs(const SteppedBinding& other) const {
    const OutputBinding& a = first;
    const OutputBinding& b = other.first;
    return known == other.known && record == other.record && cType == other.cType &&
           a.cType == b.cType && a.data.data() == b.data.data() && a.data.size() == b.data.size() &&
           a.octetLength == b.octetLength && a.indicator == b.indicator &&
           a.precision == b.precision && a.scale == b.scale && cardinality == other.cardinality &&
           dataStep == other.dataStep && octetLengthStep == other.octetLengthStep &&
           indicatorStep == other.indicatorStep && cardinalityStep == other.cardinalityStep;
  }
  [[gnu::always_inline]] OutputBinding at(int64_t row, SQLLEN** rowCardinality) const {
    OutputBinding binding = first;
    binding.data = {step(first.data.data(), dataStep, row), first.data.size()};
    binding.octetLength = step(first.octetLength, octetLengthStep, row);
    binding.indicator = step(first.indicator, indicatorStep, row);
    if (rowCardinality) *rowCardinality = step(cardinality, cardinalityStep, row);
    return binding;
  }
};

// What every value of a column shares in a plain rowset: one with no SQL ARRAY, LOB, locator
// that the statement keeps, XML bound as binary XML or code page to check, bound to what it is
// converted into. Its values skip the checks that the general path makes for each of them.
struct PlainColumn {
  ColumnPlan plan;  // its own copy: the general path may plan the column afresh for a row
  bool nullable = false;
  bool receives = false;  // some row of the column has a buffer, a length or an indicator
  NumberCopy copy = NumberCopy::None;  // a number delivered as it came, of `bytes` bytes
  uint32_t bytes = 0;
  bool copiesText = false;  // a converted text that may stand as it is is copied without the frame
  // A server's timestamp text that timestampInHand() reads straight into a buffer that holds its
  // structure, without the frame of a conversion.
  bool readsTimestamp = false;
  // What holds for every row's binding, as the addresses of all rows are stepped from the first's.
  bool indicatorApart = false;  // an indicator that is not the length, which a value sets to 0
  // What becomes of a value that is not null: nothing receives it; only its indicator does; the
  // number is copied as it came into a buffer that holds it; or it is converted.
  enum class Take : uint8_t { Nothing, IndicatorOnly, Copy, Convert } take = Take::Nothing;
  // A value of a fixed length, or of a count of units, is read with its indicator at once where it
  // lies whole in the window.
  bool readsWhole = false;
  bool varying = false;
  void planReads() {
    readsWhole = plan.layout.kind == WireLayout::Fixed || plan.layout.kind == WireLayout::Varying;
    varying = plan.layout.kind == WireLayout::Varying;
  }
};

// What a fetch that steps to a row in hand does with a column of a plain rowset, decided when the
// rowset is planned: the addresses of the rowset's one row, and what its value and its null take.
struct StepColumn {
  enum class Value : uint8_t { Pass, IndicatorOnly, Copy, Convert };
  WireLayout layout;
  bool nullable = false;
  Value value = Value::Pass;
  NumberCopy copy = NumberCopy::None;
  bool nullByIndicator = false;  // else a null of a column that receives needs the bind-out
  uint32_t fixedAt = 0;  // its offset in the row, among the plan's leading fixed-length columns
  // A value converted by the column's kept conversion, into `room` bytes at `data`.
  const DDEntry* entry = nullptr;
  const CLIENT_CONV_ENTRY* cell = nullptr;
  OutputConverter converter = nullptr;
  bool readsTimestamp =
      false;  // the value is a server's timestamp text that timestampInHand() reads
  TextInHand text = TextInHand::None;  // a text that textInHand() may write
  uint8_t* data = nullptr;
  size_t room = 0;
  SQLLEN* octetLength = nullptr;
  SQLLEN* indicator = nullptr;  // set apart from `octetLength`, which then gets no zero
  SQLLEN* nullIndicator = nullptr;
};

// A value of the rowset's first row as the fetch's walk found it: where its bytes lie in the
// cursor's buffer (without a length prefix), or that it is null.
struct NotedValue {
  enum class Kind : uint8_t { Unknown, Null, Value };
  ByteView bytes;
  Kind kind = Kind::Unknown;
};

// What SQLGetData's kept conversion of a column does with the column's noted values, decided when
// the conversion is planned: the C type it converts them into (None: it takes none), and how a
// number goes as it came. One word, which a take reads whole.
struct NotedUse {
  CType cType = CType::None;
  NumberCopy copy = NumberCopy::None;
  bool readsTimestamp : 1 = false;         // a server's timestamp text that timestampInHand() reads
  TextInHand text : 3 = TextInHand::None;  // a text that textInHand() may write
};
static_assert(sizeof(NotedUse) == sizeof(uint32_t));

// The plan of a cursor's bind-out, and what it was made for: the descriptors, and the generation
// of the ARD's bindings. A fetch for the same columns, bound alike, takes the plan as it stands.
struct BindOutPlan {
  struct Shape {
    const dataDescriptor* dd = nullptr;
    const cliDescriptor* ard = nullptr;
    uint64_t bindGeneration = 0;
    size_t columns = 0;
    SQLLEN bindOffset = 0;  // the value that the ARD's offset pointer held
    int32_t overridePage = 0;
    bool measureOnly = false;
    bool operator==(const Shape&) const = default;
  } shape;
  size_t columns = 0;
  Vector<ColumnPlan> plans;
  Vector<SteppedBinding> bindings;
  Vector<PlainColumn> plainColumns;  // empty: the rowset is not a plain one
  Vector<StepColumn> steps;          // empty: no fetch steps to a row in hand without the bind-out
  // The leading columns whose values are of a fixed length: where none of them is null, each lies
  // at the offset that the description gives (StepColumn::fixedAt), and all take `fixedRunBytes`.
  size_t fixedRun = 0;
  size_t fixedRunBytes = 0;
  // SQLGetData's conversions of the current data descriptor's columns, by column from 0.
  const dataDescriptor* getDataDD = nullptr;
  Vector<ColumnPlan> getDataPlans;
  Vector<NotedUse> getDataUses;  // of `getDataPlans`, one for each
  // The values of the first row of the rowset that began at `notedRowsetStart`, by column from 0,
  // for SQLGetData, which then need not walk the row again. Any bind-out forgets them; only a
  // plain rowset's walk notes them, once SQLGetData has asked for them on the cursor, until the
  // cursor closes.
  bool notesWanted = false;
  // Nothing receives any value of the rows, null or not: a step only passes over them. Beside
  // `notesWanted`, so that a step tests both at once.
  bool passesOnly = false;
  // The same, for columns that are all of a fixed length (`fixedRun` is all of them): a step then
  // passes over a row by its first word, or by that word and the null indicators beyond it
  // (`passNulls`, from the first value's). The word holds the row's two lead indicators and the
  // null indicators of the values that begin in it; their sign bits (`passMask`) read `passSigns`
  // where the row has no SQLCA of its own, has data, and none of those values is null. The row
  // takes `passRowBytes`; the word and the row, `passReadBytes`.
  enum class Pass : uint8_t { No, ByWord, ByWordAndNulls };
  Pass passesFixed = Pass::No;
  // `passesFixed` while no notes are wanted: the one flag that the step over such a row tests.
  // wantNotes() and forgetNotesWanted() keep it.
  Pass passesUnnoted = Pass::No;
  uint64_t passMask = 0;
  uint64_t passSigns = 0;
  size_t passRowBytes = 0;
  size_t passReadBytes = 0;
  Vector<uint32_t> passNulls;
  Vector<NotedValue> noted;
  const dataDescriptor* notedDD = nullptr;
  int64_t notedRowsetStart = -1;
  bool notedValid = false;
  // The code-page converters of the conversions made outside a bind-out: those of the steps to a
  // row in hand and of the noted values.
  Owned<ConverterCache> converters;
  // The columns that the plan was made for. A cursor that closes sets its plan aside, and the next
  // cursor of the connection whose columns are the same takes it, so that a query opened again and
  // again plans its columns once.
  // A cursor's columns whose layout has the number of the plan's (ServerCursor::iRowLayout) are
  // the same without a comparison.
  struct Columns {
    Vector<DDEntry> entries;
    ByteOrder byteOrder = ByteOrder::LittleEndian;
    CodePageSet codePages;
    bool mixedCodePages = false;
    uint64_t layout = 0;

    void take(const dataDescriptor& dd, uint64_t rowLayout) {
      entries.assign(dd.entries.begin(), dd.entries.end());
      byteOrder = dd.byteOrder;
      codePages = dd.codePages;
      mixedCodePages = dd.mixedCodePages;
      layout = rowLayout;
    }
    bool sameAs(const dataDescriptor& dd, uint64_t rowLayout) const {
      if (rowLayout != 0 && rowLayout == layout) return true;
      return std::ranges::equal(entries, dd.entries) && byteOrder == dd.byteOrder &&
             codePages == dd.codePages && mixedCodePages == dd.mixedCodePages;
    }
  } madeFor;
  bool setAside = false;
};

// A row leads with the null indicator of its SQLCA and the indicator of its data.
inline constexpr size_t rowLeadBytes = 2;

// SQLGetData has asked for the values of the cursor's rows, which the steps then note.
inline void wantNotes(BindOutPlan& plan) {
  plan.notesWanted = true;
  plan.passesUnnoted = BindOutPlan::Pass::No;
}
// The cursor that asked for notes has closed: the next cursor that takes the plan notes nothing
// until it asks.
inline void forgetNotesWanted(BindOutPlan& plan) {
  plan.notesWanted = false;
  plan.passesUnnoted = plan.passesFixed;
}

// What a plan for `dd` under `ard` is made for. The offset is read afresh, as the application may
// move its value between fetches without a call.
inline BindOutPlan::Shape shapeOf(const dataDescriptor& dd, const cliDescriptor& ard,
                                  bool measureOnly, const cliDbc& dbc) {
  return {.dd = &dd,
          .ard = &ard,
          .bindGeneration = ard.bindGeneration.value(),
          .columns = dd.size(),
          .bindOffset = ard.pBindOffsetPtr ? *ard.pBindOffsetPtr : 0,
          .overridePage = dbc.options.iOverrideCharacterCodepage,
          .measureOnly = measureOnly};
}

// Whether the plan of the last fetch holds for this one: the same columns, bound alike.
inline bool planStandsFor(const BindOutPlan& plan, const dataDescriptor& dd,
                          const cliDescriptor& ard, bool measureOnly, const cliDbc& dbc) {
  return plan.shape == shapeOf(dd, ard, measureOnly, dbc);
}

// The plan that the connection's last cursor set aside is the cursor's of `dd`, when its columns
// are the same: its steps then refer to that descriptor. `rowLayout` is the number of `dd`'s
// layout, where it is the cursor's descriptor as the server described its rows; 0 otherwise.
inline void standForColumns(BindOutPlan& plan, const dataDescriptor& dd) {
  plan.setAside = false;
  plan.shape.dd = &dd;
  // The steps are pointed at one descriptor's entries together, so where the first that points at
  // any points at `dd`'s (the descriptor that the connection keeps, shared again), all of them do.
  for (size_t column = 0; column < plan.steps.size(); ++column) {
    StepColumn& step = plan.steps[column];
    if (!step.entry) continue;
    if (step.entry == &dd[column]) return;
    step.entry = &dd[column];
  }
}
inline void takePlanSetAside(BindOutPlan& plan, const dataDescriptor& dd, uint64_t rowLayout) {
  if (!std::exchange(plan.setAside, false) || !plan.madeFor.sameAs(dd, rowLayout)) return;
  standForColumns(plan, dd);
}

// Takes the plan of the two that the cursor block keeps set aside whose columns are the same as
// `dd`'s, as takePlanSetAside() takes one; where neither's are, the older of them is to be planned
// afresh and the other stays set aside. A kept plan that stands for a cursor stays as it is.
void takeFittingPlan(CCB& ccb, const dataDescriptor& dd, uint64_t rowLayout);

// The C types that a value is converted into with nothing of the bind-out but the value and the
// connection's parameters: text, binary, numbers but NUMERIC, dates and times. The fetch that steps
// to a row in hand and SQLGetData of a noted value convert into these.
constexpr bool convertsInHand(CType cType) {
  return (cType >= CType::Char && cType <= CType::WChar) ||
         (cType >= CType::Short && cType <= CType::Double) ||
         (cType >= CType::Date && cType <= CType::Timestamp);
}

// Notes the value at `at`, before it is read: a null, or a value that is no LOB and lies whole in
// the buffer at hand, which stays while the row is current. Any other, and any of a column that
// isn't plain, is unknown.
inline void noteValue(NotedValue& noted, const PlainColumn* column, ByteView at) {
  noted.kind = NotedValue::Kind::Unknown;
  if (!column) return;
  size_t walked = 0;
  ByteView bytes;
  switch (walkValue(at, walked, column->plan.layout, column->nullable, bytes)) {
    case WireValue::Short: return;
    case WireValue::Null: noted.kind = NotedValue::Kind::Null; return;
    case WireValue::Value:
      noted.bytes = bytes;
      noted.kind = NotedValue::Kind::Value;
      return;
  }
}

}  // namespace zn8
