// What the cursor manager's files share.
#pragma once

#include <utility>

#include "csm/csm.h"
#include "platform/sqlcode.h"

namespace zn8 {

csmConnectionBlock& csmAllocConnectionBlock(zn8UCinterface& uci);

// The connection's cursors, oldest first.
inline std::span<const Owned<CCB>> cursorsOf(const zn8UCinterface& uci) {
  return uci.pchain ? std::span(uci.pchain->cursors) : std::span<const Owned<CCB>>();
}

// Whether the cursor is a result set of the CALL in `uci.section`, and has not been taken.
bool belongsToCurrentCall(const zn8UCinterface& uci, const CCB& ccb);
// Whether the cursor is a result set of the CALL run in `section` that no statement has taken.
bool waitsForCall(const CCB& ccb, const cliSectionId& section);

// Takes back what the last reply reported.
void forgetReplySqlca(zn8UCinterface& uci);

// A cursor that keeps no positions learns from the end of the data at which end it stands.
void noteEndReached(CCB& ccb, const FetchRequest& request);

// Asks the server for rows. The end of the data is no failure: it shows in the cursor's state.
Zrc csmRequestRows(zn8UCinterface& uci, FetchRequest request);

// Asks for what follows the data received, and fails unless something comes of it.
Zrc requestMore(zn8UCinterface& uci, FetchRequest request = {FetchType::Relative, 1});

// Reports why a cursor has ended.
Zrc reportEndedCursor(zn8UCinterface& uci, const CCB& ccb);

// Makes the rowset `rows` long.
void csmAllocRowArrays(CCB& ccb, int64_t rows);

// Runs the bind-out callback over `rows` rows, from where the reader stands.
Zrc bindOut(zn8UCinterface& uci, CCB& ccb, int64_t rows);
// The bytes of a row of the result whose varying values are as long as they may be.
int64_t widestRowBytes(const CCB& ccb);

// Moves `at` to the first byte there is at or after it, and gives the data from there to the end of
// that buffer: nothing when all has been read.
ByteView dataAt(const CCB& ccb, DataPosition& at);

Zrc csmCloseIfEndFound(zn8UCinterface& uci, CCB& ccb);
Zrc csmReceivePendingLobValues(zn8UCinterface& uci, CCB& ccb);

// What a move of a dynamic cursor that the server finds to lie before the first row fetches.
enum class ShortOfStart : uint8_t { NoData, FirstRowset, FirstRowsetMoved };

// Where a fetch goes, and how it gets there.
struct FetchPlan {
  int64_t start = beforeFirstRow;  // the rowset's first row, or one of the two ends
  int64_t rows = 0;
  FetchRequest request;  // for the server, if the rows are not here
  bool discard = false;  // the rows received are of no use
  bool movedToFirstRow = false;
  bool held = false;  // the rowset is bound from the rows that the cursor holds
  // A dynamic cursor knows no row numbers: only the server tells that a move lies before the first
  // row, and what the fetch then gives may turn on whether a row lies before the rowset, which a
  // step of the server to that row tells first; the request then moves on from there.
  ShortOfStart shortOfStart = ShortOfStart::NoData;
  std::optional<FetchRequest> rowBefore;
};

// A static cursor whose rows can't change under it keeps them as they come, and scrolls over them
// with no request; it gives up once a change of its state makes them unfit.
inline bool holdsRows(const CCB& ccb) {
  using enum CursorState;
  constexpr Flags<CursorState> unfit{HasLobs, ClientBuilt, NoBindOut, DiscardAtFetch};
  return ccb.isScrollable() && ccb.bfAttributes.has(CursorAttr::Static) &&
         !ccb.bfAttributes.any({CursorAttr::Sensitive, CursorAttr::Dynamic}) &&
         !ccb.bfState.any(unfit) && !ccb.bfState2.has(CursorState2::HoldsNoRows) &&
         ccb.insertedRowHandles.empty();
}

// A rowset that begins more than one walk ahead beyond the rows held comes from the server as it
// is, so that a jump to the end costs what it costs a cursor that holds nothing, and a rowset
// that the rows held reach costs one exchange at most.
bool withinHeldReach(const zn8UCinterface& uci, const CCB& ccb, int64_t start);

// Makes the cursor hold its rows up to `last`, or to the end of the data if it comes first.
Zrc holdRowsTo(zn8UCinterface& uci, CCB& ccb, int64_t last);
// Puts the reader on held row `first`, with the buffers of it and of the `rows` - 1 after it in
// memory until the next fetch.
Zrc serveHeldRows(zn8UCinterface& uci, CCB& ccb, int64_t first, int64_t rows);
// Lets go of the rows received after those held, once the server stands elsewhere.
void forgetRowsAfterHeldOnes(CCB& ccb);
// Forgets the rows held, which the cursor reads again from the server when it needs them.
void csmForgetHeldRows(CCB& ccb);
// A cursor that no longer holds its rows forgets them, for good.
void dropHeldRows(CCB& ccb);

// NoMoreRows, with `iRowSetStart` at that end, when the move leaves the result set.
Zrc csmComputeRowsetStart(zn8UCinterface& uci, CCB& ccb, FetchPlan& plan);

// Gives a variable a value until the end of the scope.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& variable, std::type_identity_t<T> value)
      : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
  ScopedValue(const ScopedValue&) = delete;
  ~ScopedValue() { variable_ = std::move(saved_); }

 private:
  T& variable_;
  T saved_;
};

// Sets or clears a flag until the end of the scope.
template <class Enum>
class ScopedFlag {
 public:
  ScopedFlag(Flags<Enum>& word, Enum flag, bool on = true)
      : word_(word), flag_(flag), saved_(word.has(flag)) {
    word.assign(flag, on);
  }
  ScopedFlag(const ScopedFlag&) = delete;
  ~ScopedFlag() { word_.assign(flag_, saved_); }

 private:
  Flags<Enum>& word_;
  Enum flag_;
  bool saved_;
};

}  // namespace zn8
