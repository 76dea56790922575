// From a fetch's type and offset to the first row of its rowset, and to what the server is asked.
#include <algorithm>

#include "csm/internal.h"

namespace zn8 {
namespace {

// Further than any result set reaches, and near enough that sums of offsets can't overflow.
constexpr int64_t farthestOffset = INT64_MAX / 4;

class Positioner {
 public:
  Positioner(zn8UCinterface& uci, CCB& ccb, FetchPlan& plan)
      : uci_(uci),
        ccb_(ccb),
        plan_(plan),
        type_(ccb.isScrollable() ? plan.request.type : FetchType::Next),
        offset_(std::clamp(plan.request.offset, -farthestOffset, farthestOffset)),
        from_(ccb.iRowSetStart) {}

  Zrc plan() {
    if (ccb_.isScrollable()) {
      if (plan_.request.flags.has(FetchFlag::Sensitive) &&
          !ccb_.bfAttributes.has(CursorAttr::SensitiveToOwnChanges)) {
        return Zrc::CursorNotSensitive;
      }
      plan_.discard = type_ != FetchType::Next || !ccb_.keepsPositions() ||
                      ccb_.bfState.any({CursorState::DiscardAtFetch, CursorState::ServerMoved});
    }
    if (type_ == FetchType::Before || type_ == FetchType::After) {
      plan_.start = type_ == FetchType::Before ? beforeFirstRow : afterLastRow;
      return Zrc::Ok;
    }
    if (type_ == FetchType::Current) {
      plan_.start = from_;
      return from_ > 0 ? applyLimits() : Zrc::NoMoreRows;
    }
    return ccb_.keepsPositions() ? planByRowNumber() : planFromServerPosition();
  }

 private:
  Zrc planByRowNumber() {
    if (const Zrc rc = findStart(); failed(rc)) return rc;
    const bool continues = type_ == FetchType::Next && !plan_.discard && plan_.start > 1;
    continues ? ask(FetchType::Relative, 1) : ask(FetchType::Absolute, plan_.start);
    return applyLimits();
  }

  Zrc findStart() {
    switch (type_) {
      case FetchType::Next:
        if (from_ == afterLastRow) return stopAt(afterLastRow);
        if (from_ == beforeFirstRow) return startAt(1);
        if (ccb_.iNextBindout == afterLastRow) return stopAt(afterLastRow);
        return startAt(std::max<int64_t>(ccb_.iNextBindout, 1));
      case FetchType::Prior:
        if (from_ == afterLastRow) return startFromEnd(plan_.rows);
        return from_ > 1 ? startNear(from_ - plan_.rows) : stopAt(beforeFirstRow);
      case FetchType::First: return startAt(1);
      case FetchType::Last: {
        const Zrc rc = startFromEnd(plan_.rows);
        plan_.movedToFirstRow = false;
        return rc;
      }
      case FetchType::Absolute: return offset_ < 0 ? startFromEnd(-offset_) : startAt(offset_);
      case FetchType::Relative: return findRelativeStart();
      default: return Zrc::InvalidCursorRequest;
    }
  }

  Zrc findRelativeStart() {
    if (from_ == afterLastRow) return offset_ < 0 ? startFromEnd(-offset_) : stopAt(afterLastRow);
    const int64_t row = from_ + offset_;
    if (row >= 1) return startAt(row);
    return from_ > 1 && -offset_ <= plan_.rows ? startNear(row) : stopAt(beforeFirstRow);
  }

  Zrc startFromEnd(int64_t distance) {
    if (const Zrc rc = csmGetResultSetSize(uci_); failed(rc)) return rc;
    const int64_t size = ccb_.iResultSetSize;
    if (size == unknownSize || distance > std::max(size, plan_.rows)) return stopAt(beforeFirstRow);
    return startNear(size - distance + 1);
  }

  // A rowset that would begin before the first row and reach into the result set begins with it.
  Zrc startNear(int64_t row) {
    plan_.movedToFirstRow = row < 1;
    return startAt(std::max<int64_t>(row, 1));
  }

  Zrc startAt(int64_t row) {
    plan_.start = row;
    return row == beforeFirstRow ? stopAt(beforeFirstRow) : Zrc::Ok;
  }

  Zrc stopAt(int64_t end) {
    ccb_.iRowSetStart = end;
    return Zrc::NoMoreRows;
  }

  Zrc applyLimits() {
    const int64_t size = ccb_.iResultSetSize;
    if (size != unknownSize && plan_.start > size) {
      return stopAt(size == 0 ? beforeFirstRow : afterLastRow);
    }
    if (ccb_.iMaxRows == 0) return Zrc::Ok;
    if (plan_.start > ccb_.iMaxRows) return stopAt(afterLastRow);
    plan_.rows = std::min(plan_.rows, ccb_.iMaxRows - plan_.start + 1);
    return Zrc::Ok;
  }

  // Every rowset of a dynamic cursor is numbered from 1, and each move is asked of the server from
  // the row of the rowset on which it stands. A rowset cut short by the end reaches no further than
  // its rows, so the next one begins after them.
  Zrc planFromServerPosition() {
    const int64_t rows = plan_.rows;
    const int64_t serverRow = ccb_.iServerRowInRowset;
    plan_.start = 1;
    switch (type_) {
      case FetchType::Next:
        if (from_ == afterLastRow) return Zrc::NoMoreRows;
        return from_ == beforeFirstRow ? ask(FetchType::Absolute, 1)
                                       : ask(FetchType::Relative, ccb_.iRowSetSize - serverRow);
      case FetchType::Prior:
        if (from_ == afterLastRow) return askFromEnd(-rows);
        return from_ == beforeFirstRow ? Zrc::NoMoreRows : moveFromRowset(-rows);
      case FetchType::First: return ask(FetchType::Absolute, 1);
      case FetchType::Last:
        // A result of fewer rows than a rowset is the last rowset whole.
        plan_.shortOfStart = ShortOfStart::FirstRowset;
        return ask(FetchType::Absolute, -rows);
      case FetchType::Absolute:
        return offset_ < 0 ? askFromEnd(offset_) : ask(FetchType::Absolute, offset_);
      case FetchType::Relative:
        if (from_ == beforeFirstRow)
          return offset_ > 0 ? ask(FetchType::Absolute, offset_) : Zrc::NoMoreRows;
        if (from_ == afterLastRow) return offset_ < 0 ? askFromEnd(offset_) : Zrc::NoMoreRows;
        return moveFromRowset(offset_);
      default: return Zrc::InvalidCursorRequest;
    }
  }

  // A rowset that would begin no further before the first row than a rowset reaches begins with it.
  Zrc askFromEnd(int64_t offset) {
    if (-offset <= plan_.rows) plan_.shortOfStart = ShortOfStart::FirstRowsetMoved;
    return ask(FetchType::Absolute, offset);
  }

  // From the rowset's first row. A move back that lands before the first row, by no more than a
  // rowset, gives the first rowset unless the rowset began the result: a step to the row before it
  // tells, and the move goes on from that row. A move to that row tells by itself.
  Zrc moveFromRowset(int64_t offset) {
    const int64_t serverRow = ccb_.iServerRowInRowset;
    if (offset >= -1 || offset < -plan_.rows) return ask(FetchType::Relative, offset - serverRow);
    plan_.shortOfStart = ShortOfStart::FirstRowsetMoved;
    plan_.rowBefore = FetchRequest{FetchType::Relative, -1 - serverRow, FetchFlag::Reposition};
    return ask(FetchType::Relative, offset + 1);
  }

  Zrc ask(FetchType type, int64_t offset) {
    plan_.request.type = type;
    plan_.request.offset = offset;
    return Zrc::Ok;
  }

  zn8UCinterface& uci_;
  CCB& ccb_;
  FetchPlan& plan_;
  const FetchType type_;
  const int64_t offset_;
  const int64_t from_;
};

}  // namespace

Zrc csmComputeRowsetStart(zn8UCinterface& uci, CCB& ccb, FetchPlan& plan) {
  if (const Zrc rc = Positioner(uci, ccb, plan).plan(); failed(rc)) return rc;
  plan.held = holdsRows(ccb) && !plan.request.flags.has(FetchFlag::FromServer) &&
              withinHeldReach(uci, ccb, plan.start);
  if (ccb.is(CursorState::Prefetched) || plan.held) plan.discard = false;
  if (plan.discard) plan.request.flags.set(FetchFlag::Reposition);
  return Zrc::Ok;
}

}  // namespace zn8
