// The walk of a plain rowset's rows that lie whole in the reply's window, and the conversion of a
// plain column's value that the walk and the bind-out's general path share. The walk takes each
// row and value where it lies, and leaves to the general path what it does not store itself.
// Private to this folder.
#pragma once

#include <span>
#include <utility>

#include "callback/bind_out_planner.h"

namespace zn8 {

// A value read already, and what its read came to.
struct ReadValue {
  ByteView bytes;
  Zrc rc = Zrc::Ok;
};

// Where a value of a plain column goes in a row.
struct Target {
  uint8_t* data = nullptr;
  SQLLEN* octetLength = nullptr;
};

// An address of a row of a plain rowset, which has no distance when it is null.
template <class T>
T* stepAlong(T* first, uintptr_t distance, int64_t row) {
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(first) + distance * uintptr_t(row));
}

// The converters' view of a plain column's values, but for where each goes.
inline OutputValue plainValueOf(BindOut& call, size_t column, const ColumnPlan& plan,
                                const OutputBinding& first) {
  return {call.dbc.boParms,    call.dd[column], *plan.cell,        {},
          first.precision,     first.scale,     call.dd.byteOrder, 0,
          call.pointerScratch, &call.converters};
}

// A character without an equivalent in the application's code page was replaced.
void postSubstitution(BindOut& call);

// The conversions of a plain rowset's values, which the walk and the general path share, and the
// columns' views that a rowset of more rows than one makes once.
class PlainValues {
 public:
  PlainValues(BindOut& call, bool moneyFormat) : call_(call), moneyFormat_(moneyFormat) {}

  // Each plain column's view, made once, so that each value then only says where it goes and
  // clears what the last value left. Without room for them, each value makes its own.
  void prepareViews(std::span<const PlainColumn> plainColumns,
                    std::span<const SteppedBinding> bindings);
  // The view of `column`, or null where each value makes its own.
  OutputValue* viewOf(size_t column) { return column < views_.size() ? &views_[column] : nullptr; }

  // A value converted by the column's kept converter, called directly: a value that converts
  // without a condition only has its length to store.
  // `read`: the value, where it has been read already.
  // `prepared`: the column's view, where the caller has it at hand.
  [[gnu::always_inline]] Zrc convert(const ColumnPlan& plan, const SteppedBinding& stepped,
                                     Target to, const ReadValue* read = nullptr,
                                     OutputValue* prepared = nullptr) {
    const ByteSpan target{to.data, stepped.first.data.size()};
    SQLLEN* const octetLength = to.octetLength;
    if (!prepared) {
      if (views_.empty()) [[unlikely]] {
        OutputValue value = plainValueOf(call_, call_.iCol, plan, stepped.first);
        value.target = target;
        return convertInto(value, plan, octetLength, read);
      }
      prepared = &views_[call_.iCol];
    }
    OutputValue& value = *prepared;
    value.target = target;
    value.source = {};
    value.iTargetBytesWritten = 0;
    value.iValueLength = 0;
    value.iSourceBytesConsumed = 0;
    value.substituted = false;
    return convertInto(value, plan, octetLength, read);
  }

  // A server's timestamp read into its structure where its text is of the form that servers send;
  // any other goes through the column's converter, which reads the other forms and warns.
  [[gnu::always_inline]] Zrc readTimestamp(const PlainColumn& column, const SteppedBinding& stepped,
                                           Target target, const ReadValue* given) {
    ReadValue read;
    if (given)
      read = *given;
    else
      read.rc = call_.reader.value(column.plan.layout, read.bytes);
    if (failed(read.rc) || !timestampInHand(read.bytes, target.data)) [[unlikely]]
      return convert(column.plan, stepped, target, &read);
    storeLength(target.octetLength, int64_t{sizeof(SQL_TIMESTAMP_STRUCT)});
    // The converter consumes none of its source either.
    call_.iSourceBytesConsumed = 0;
    return Zrc::Ok;
  }

  // A text copied as it stands where it may be, else converted by the column's converter as any
  // value is: the results of both are the converter's.
  [[gnu::always_inline]] Zrc copyText(const PlainColumn& column, const SteppedBinding& stepped,
                                      Target target, const ReadValue* given, uint16_t page) {
    ReadValue read;
    if (given)
      read = *given;
    else
      read.rc = call_.reader.value(column.plan.layout, read.bytes);
    const ByteView text = read.bytes;
    if (failed(read.rc) || !copyTextAsItStands(call_.dbc.boParms, page, text,
                                               {target.data, stepped.first.data.size()}))
        [[unlikely]]
      return convert(column.plan, stepped, target, &read);
    storeLength(target.octetLength, int64_t(text.size()));
    call_.iSourceBytesConsumed = text.size();
    return Zrc::Ok;
  }

 protected:
  // What a converted value with a condition, a substituted character or a money format leaves: as
  // the general path's conversion settles it.
  [[gnu::noinline]] Zrc settle(OutputValue& value, const ColumnPlan& plan, Zrc rc,
                               SQLLEN* octetLength);

  BindOut& call_;
  const bool moneyFormat_;  // a number shown as text takes the money format's separator

 private:
  [[gnu::always_inline]] Zrc convertInto(OutputValue& value, const ColumnPlan& plan,
                                         SQLLEN* octetLength, const ReadValue* read) {
    Zrc rc = Zrc::Ok;
    if (read) {
      value.source = read->bytes;
      rc = read->rc;
    } else {
      rc = call_.reader.value(plan.layout, value.source);
    }
    if (!failed(rc)) rc = plan.converter(value);
    if (rc != Zrc::Ok || value.substituted || moneyFormat_) [[unlikely]]
      return settle(value, plan, rc, octetLength);
    storeLength(octetLength, value.iValueLength);
    call_.iSourceBytesConsumed = value.iSourceBytesConsumed;
    return Zrc::Ok;
  }

  Vector<OutputValue> views_;
};

// What the walk leaves to the bind-out's general path: a value that it doesn't store itself, the
// rest of a row that a value left unbound, and the status of a row with a condition.
class WalkGeneralPath {
 public:
  // The value of `column` in `row`, from where the reader stands.
  virtual Zrc walkedValue(int64_t row, size_t column) = 0;
  // The values of `row` from `from` on.
  virtual Zrc walkedRowRest(int64_t row, size_t from) = 0;
  // The status of `row`, whose flags say more than success.
  virtual void walkedRowStatus(int64_t row) = 0;

 protected:
  WalkGeneralPath() = default;
  WalkGeneralPath(const WalkGeneralPath&) = default;
  WalkGeneralPath& operator=(const WalkGeneralPath&) = default;
  ~WalkGeneralPath() = default;
};

// What becomes of a plain column's value in the walk, chosen once a rowset from its plan.
enum class WalkStep : uint8_t {
  Pass,  // nothing but an indicator set apart receives it
  Same4,
  Same8,
  Swap2,
  Swap4,
  Swap8,
  Number,  // a number of another size, copied as it came
  Text,
  Timestamp,
  Convert,
  RowEnd  // the step after a row's last column
};

// The walk of a plain rowset's rows that lie whole in the reply's window: each column's step
// chosen once a rowset, the window's place and end held by the walk. It converts the values as the
// general path does, which takes its conversions.
class RowsetWalk : public PlainValues {
 public:
  RowsetWalk(BindOut& call, WalkGeneralPath& general, SQLUSMALLINT* statuses, bool moneyFormat)
      : PlainValues(call, moneyFormat),
        ccb_(*call.uci.pCsrMgrCB),
        general_(general),
        statuses_(statuses),
        parms_(call.dbc.boParms) {}

  // Whether there are steps: without them every row takes the general path.
  bool empty() const { return columns_.empty(); }
  void clear() { columns_.clear(); }
  // The steps of a plain rowset's columns, whose rows reach nothing but their values and statuses,
  // after the values' views are prepared. Without room for the steps, every row takes the general
  // path.
  void prepare(std::span<const PlainColumn> plainColumns, std::span<const SteppedBinding> bindings);
  // The rows from `from` on that lie whole in the window; `from` ends at the first row that the
  // general path binds.
  Zrc walkRows(int64_t& from);

 private:
  // A plain column's step, and the addresses of the row at hand, which move on by the binding's
  // distances from row to row. What each value reads comes first.
  struct Column {
    uint8_t kind = 0;  // the case that walks the value (kindOf)
    NumberCopy copy = NumberCopy::None;
    uint16_t page = 0;  // of a text copied as it stands
    uint32_t unit = 0;  // the bytes of a value of a fixed length, or of a unit of a varying one
    uint8_t* data = nullptr;
    SQLLEN* octetLength = nullptr;  // never null in the walk: where unbound, the walk's own
    uintptr_t dataStep = 0, octetLengthStep = 0;
    SQLLEN* indicator = nullptr;  // set apart from `octetLength`
    uintptr_t indicatorStep = 0;
    size_t size = 0;               // of the buffer
    OutputValue* value = nullptr;  // the column's view for its conversion, where there is room
    OutputConverter converter = nullptr;
    // What a value that leaves the walk's own steps needs.
    WalkStep step = WalkStep::Pass;
    uint32_t column = 0;
    const PlainColumn* plain = nullptr;
    const SteppedBinding* stepped = nullptr;

    template <class T>
    static T* on(T* address, uintptr_t distance) {
      return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(address) + distance);
    }
    void stepRow() {
      data = on(data, dataStep);
      octetLength = on(octetLength, octetLengthStep);
      indicator = on(indicator, indicatorStep);
    }
  };

  // What became of a value in the walk: stored, left to the general path from where it begins,
  // or its row's rest bound by the general path (or failed).
  enum class Walked : uint8_t { Stored, General, Leaves, RowEnd };
  struct Outcome {
    Walked walked;
    Zrc rc;
  };
  // Where the walk goes on after a value by the general path: null where the general path has
  // bound the rest of the row, or failed.
  struct Resumed {
    const uint8_t* at;
    Zrc rc;
  };

  // A column's case: its step, whether an indicator lies apart from its length, whether its values
  // have a null indicator, and whether they have a count. Each kind has a case of its own, which
  // knows its sizes and tests only what its values may hold.
  enum KindBit : uint8_t { Varying = 1, Nullable = 2, Apart = 4, Steps = 8 };
  static constexpr uint8_t kindOf(WalkStep step, bool apart, bool nullable, bool varying) {
    return uint8_t(uint8_t(step) * Steps + (apart ? Apart : 0) + (nullable ? Nullable : 0) +
                   (varying ? Varying : 0));
  }
  static constexpr uint8_t kinds = (uint8_t(WalkStep::RowEnd) + 1) * Steps;
  template <uint8_t... Kinds>
  Walked walkValue(std::integer_sequence<uint8_t, Kinds...>, uint8_t kind, Column& walk,
                   const uint8_t*& at, const uint8_t* end, int64_t row, csmRowsetEntry* entry,
                   Zrc& rc);
  template <uint8_t Kind>
  Walked walkAs(Column& walk, const uint8_t*& at, const uint8_t* end, int64_t row,
                csmRowsetEntry* entry, Zrc& rc);
  template <WalkStep Step>
  Walked store(const Column& walk, const uint8_t* value, size_t bytes, uint8_t* data,
               SQLLEN* octetLength, const uint8_t* at, int64_t row, csmRowsetEntry* entry, Zrc& rc);
  Outcome convertSlowly(const Column& walk, ReadValue read, Target target, const uint8_t* at,
                        int64_t row, csmRowsetEntry* entry);
  Outcome settleSlowly(const Column& walk, OutputValue& value, Zrc converted, Target target,
                       const uint8_t* at, int64_t row, csmRowsetEntry* entry);
  Outcome afterSlowly(const Column& walk, Zrc rc, const uint8_t* at, int64_t row);
  Resumed walkByGeneralPath(Column& walk, const uint8_t* at, const uint8_t* end, uint32_t buffer,
                            int64_t row, csmRowsetEntry* entry);
  void placeWalk(int64_t row);

  CCB& ccb_;
  WalkGeneralPath& general_;
  SQLUSMALLINT* const statuses_;
  const CLIENTBO_PARMS& parms_;
  SQLLEN unboundLength_ = 0;  // where the walk stores the lengths that nothing receives
  // A step for each column and one for the row's end. Empty: the rowset's rows take the general
  // path.
  Vector<Column> columns_;
};

}  // namespace zn8
