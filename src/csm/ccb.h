// The cursor control block, and the list of them that a connection keeps.
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "blocks/csm.h"
#include "csm/buffers.h"
#include "csm/held_rows.h"
#include "platform/drda/cursor.h"
#include "platform/os/lob_bytes.h"
#include "platform/sqlca.h"

namespace zn8 {

struct cliStmt;
struct zn8UCdiagnosticsInfo;

// What the bind-out works out about the cursor's columns and their bindings, kept from one fetch
// to the next while they stay as they were. It is the bind-out's own.
struct BindOutPlan;
struct BindOutPlanDelete {
  void operator()(BindOutPlan* plan) const noexcept;
};
// A closing cursor keeps its plan for the connection's next cursor of the same columns.
void setBindOutPlanAside(BindOutPlan& plan) noexcept;
// A closing cursor whose block keeps the row descriptor `kept` keeps its plan standing for the next
// cursor of that descriptor, when the plan is made for it: true. Otherwise the plan is set aside.
bool keepBindOutPlanStanding(BindOutPlan& plan, const dataDescriptor* kept) noexcept;

enum class CursorState : uint32_t {
  HasLobs = 0x1,
  OnOneRow = 0x10,    // the reader serves `iCurrentRow` alone, until the next fetch
  Closed = 0x20,      // at the server; the rows received can still be fetched
  RowsetMode = 0x40,  // requests name a number of rows
  ClientBuilt = 0x80,
  DiscardAtFetch = 0x200,  // rows received are stale by the next fetch
  Taken = 0x400,           // a procedure's result set that has been made current
  SizeLookedFor = 0x2000,
  SizeOnly = 0x4000,  // the reply under way is an SQLCA that counts the rows
  Ended = 0x20000,    // by an error or the end of a transaction; the next fetch releases it
  EndOfData = 0x40000,
  NoBindOut = 0x200000,
  IgnoreRows = 0x800000,  // those of the reply under way
  Prefetched = 0x1000000,
  Rebinding = 0x4000000,       // the bind-out reads rows that it has read before
  ServerMoved = 0x8000000,     // the rows received don't lead up to where the server stands
  CollectingRow = 0x40000000,  // data received are a row that the application added
  RequestInFlight = 0x80000000,
};

enum class CursorState2 : uint32_t {
  // Opened while a test action of the state dump had armed a failure: its next store fails once.
  StoreMayFail = 0x1,
  OverridesChosen = 0x4,  // by the first fetch since the open
  ColumnCache = 0x10,
  RefetchRow = 0x200,  // a commit has let go of the current row
  CloseAtEnd = 0x1000,
  EndSearched = 0x2000,     // the rows received don't hold the end of the data
  ToleratedError = 0x8000,  // the end of the data reports it in the warning flags
  FetchedToEnd = 0x80000,
  MeasureOnly = 0x100000,          // for the bind-out: walk the rows, bind nothing
  ReachesInsertedRows = 0x200000,  // for the bind-out: go on after the server's last row
  HeldToEnd = 0x400000,            // the rows held reach the end of the data
  HoldsNoRows = 0x800000,          // the cursor has given up holding its rows
  // For the bind-out: the walk holds rows for the fetches that deliver them, which tell what the
  // rows' own SQLCAs say; one in error ends the rows held.
  HoldsAhead = 0x1000000,
  BindsHeldRows = 0x2000000,  // for the bind-out: the rows' conditions are those held with them
};

enum class RowFlag : uint32_t {
  Added = 0x1,
  Updated = 0x2,
  WithInfo = 0x4,
  Error = 0x8,
  Deleted = 0x10,
  Unbound = 0x20,  // the rest of the row is read without being delivered
  Hole = 0x40,
  // Marks of the OLE DB row changes, which the cursor keeps by row of the result set; a row
  // deleted through them is marked as a Hole.
  ChangedByConsumer = 0x100,  // updated through the rowset
  Refreshed = 0x200,          // and fetched again since
};

// What the bind-out notes of each row as it begins to read it.
struct csmRowsetEntry {
  const uint8_t* pRowData = nullptr;
  uint32_t iCDBNumber = 0;
  uint32_t lobValues = 0;  // of this row, that follow the rows
  Flags<RowFlag> bfFlags;
};

// How a row is found again.
struct RowHandle {
  DataPosition start;
  int64_t offset = 0;  // from 1: its place in the rowset, or among the inserted rows
  Flags<RowFlag> bfFlags;
};

// A LOB value that arrived after the rows.
struct LobValue {
  LobBytes data;
  int64_t row = 0;  // 0 until it is matched with a DataInfo
  int64_t col = 0;
  bool byReference = false;  // read by its reference: no null indicator leads it
};

// Conditions that the server reported for rows of one reply, which numbers them among its own
// rows from 1. The rows are those that begin in its buffers.
struct ReplyRowConditions {
  std::shared_ptr<const zn8UCdiagnosticsInfo> info;
  uint32_t firstBuffer = 0;
  uint32_t endBuffer = 0;  // the first buffer of the next reply
  int64_t rowsSeen = 0;    // of its rows, by the bind-out
  size_t nextElement = 0;  // elements are in the order of their rows
};

// Conditions that the server reported for a row that a static cursor holds: the elements
// [first, end) of `info`.
struct HeldRowConditions {
  std::shared_ptr<const zn8UCdiagnosticsInfo> info;
  size_t first = 0;
  size_t end = 0;
};

struct FetchRecord {
  FetchType type = FetchType::None;
  int64_t offset = 0;
  int64_t rows = 0;
};

// Rows are numbered from 1.
inline constexpr int64_t beforeFirstRow = 0;
inline constexpr int64_t afterLastRow = -1;
inline constexpr int64_t unknownSize = -1;
inline constexpr int64_t allRows = -1;  // as a row limit

struct RowsetPosition {
  int64_t iRowSetStart = beforeFirstRow;
  int64_t iRowSetSize = 0;
  int64_t iNextBindout = beforeFirstRow;  // the row at which the reader stands
};

struct CCB : ServerCursor, RowsetPosition {
  explicit CCB(ServerCursor&& opened) : ServerCursor(std::move(opened)) {}
  CCB(const CCB&) = delete;
  ~CCB() { detach(); }

  // Leaves the owning statement without a cursor.
  void detach() noexcept;
  // As a block made for no cursor yet would be, keeping the storage of its lists. Every field
  // below is set back there: a field added here is added there too. What the server said of the
  // cursor (ServerCursor) the next open gives anew, so only what of it holds memory goes there:
  // but the row descriptor that the bind-out's plan stands for, which the next cursor of the same
  // descriptor steps by as it stands.
  void clear();

  bool is(CursorState state) const { return bfState.has(state); }
  bool isScrollable() const { return bfAttributes.has(CursorAttr::Scrollable); }
  bool keepsPositions() const { return !isScrollable() || !bfAttributes.has(CursorAttr::Dynamic); }
  // A scrollable cursor that the server leaves on the first row of the rows it sent, not the last.
  bool standsOnRowset() const { return isScrollable() && bfAttributes.has(CursorAttr::Rowset); }
  int64_t iRowHandleCount() const { return std::ssize(insertedRowHandles); }
  bool isInsertedRow(int64_t row) const {
    return !insertedRowHandles.empty() && row > iResultSetSize - iRowHandleCount();
  }
  const CDBList& buffersAt(const DataPosition& at) const {
    return at.inserted ? insertedData : receivedData;
  }

  Flags<CursorState> bfState;
  Flags<CursorState2> bfState2;
  cliStmt* pOwner = nullptr;
  DataInfoList* pDataInfoList = nullptr;  // the owner's

  int64_t iResultSetSize = unknownSize;
  int64_t iCurrentRow = 0;  // in the rowset, from 0
  // The row of the result set, from 1, on which a positioning request left the server's cursor;
  // 0 once any other request may have moved it. A change WHERE CURRENT OF names that row.
  int64_t iServerRow = 0;
  // The row of the rowset, from 0, on which the server's cursor stands: the last row that it sent
  // (the first of its last reply, for a cursor that stands on its rowset), or the one that a
  // positioning request named. A rowset cut short by the end holds fewer rows than were asked for,
  // and a fetch that found none leaves the server at the end itself, at 0.
  int64_t iServerRowInRowset = 0;
  RowsetPosition savedPosition;
  int64_t iMaxRows = 0;  // 0: no limit
  uint32_t iBlockForNRows = 0;
  int64_t iRowsDelivered = 0;
  int64_t iRowsWanted = 0;
  int64_t iRowsRequested = 0;
  // Rows of the rowset that the bind-out has bound already: those of the server, when the rowset
  // goes on into the rows added on the client.
  int64_t iRowsBound = 0;

  CDBList receivedData;
  CDBList insertedData;
  DataPosition reader;
  uint32_t iRowPiece = 0;  // pieces of the current row that have been handed out
  Vector<LobValue> lobValues;
  uint32_t iLobValuesLeft = 0;     // that the rowset still waits for
  uint32_t iReplyFirstBuffer = 1;  // of the rows that the reply under way brings
  std::deque<ReplyRowConditions> rowConditions;

  // These two only grow, so a fetch allocates nothing.
  Vector<csmRowsetEntry> pPositionArray;
  Vector<RowHandle> pRowHandles;
  Vector<RowHandle> pPrefetchRows;  // of the rows from `iFirstPrefetched` on
  int64_t iFirstPrefetched = 1;
  Vector<RowHandle> insertedRowHandles;  // of the last rows of the result set
  // A static cursor keeps the rows that it has received, from row 1 on, so that it scrolls over
  // them without a request; and where the row after them will begin.
  HeldRows heldRows;
  DataPosition heldEnd;
  Map<int64_t, HeldRowConditions> heldConditions;  // by row, of the rows held that have some
  uint32_t iMarkedCDBNumber = 0;                   // where the row being collected begins
  Vector<const uint8_t*> pColumnCache;  // where the current row's columns begin, if known
  std::unique_ptr<BindOutPlan, BindOutPlanDelete> pBindOutPlan;
  // The plan set aside before it, for cursors of other columns: a statement whose cursors take
  // turns between two layouts, as a catalog call's answer read through the driver's columns and
  // then its rebuilt rows through the application's, plans each layout once.
  std::unique_ptr<BindOutPlan, BindOutPlanDelete> pOtherBindOutPlan;

  std::shared_ptr<dataDescriptor> pBindDD;  // of the inserted rows
  Map<int64_t, Flags<RowFlag>> rowMarks;    // by row of the result set, from 1
  std::optional<sqlca> pSavedSqlca;         // why the cursor ended

  int64_t iFreeRefRequests = 0;  // that the last fetch sent for LOB references

  // The application's fetch, then the requests that it has sent, newest first.
  std::array<FetchRecord, 7> fetchHistory{};

  // Moved on by every change of the cursor's state but a step to a row in hand, so that what a
  // step needs of that state is worked out once and held while the count stands. Never set back:
  // a block taken by the next open counts on from where its last cursor left it.
  uint32_t iStateChanges = 0;
  void stateChanged() { ++iStateChanges; }
  // The last row that a step may reach, 0 for none, as worked out at `iStepLimitAt` changes; and
  // the count at which a step last wrote what every step leaves alike (csmStepOverRow()).
  uint32_t iStepLimitAt = 0;
  uint32_t iSteppedAt = 0;
  int64_t iStepLimit = 0;
};

struct csmConnectionBlock {
  static constexpr uint32_t minBufferSize = 8;

  Vector<Owned<CCB>> cursors;  // oldest first
  Owned<CCB> closed;           // the last one freed, for the next open to take
  // That block while an open writes its cursor in place (csmCursorInPlace), with the row
  // descriptor that it kept for its plan; an open that failed half-way leaves them.
  Owned<CCB> opening;
  std::shared_ptr<const dataDescriptor> openingKeptDD;
  std::optional<uint32_t> iBufferSize;  // not set: query blocks are kept as they come
  bool fResultSetsWaiting = false;      // a CALL has returned some, and none has been taken
  // A test action of the state dump: the next store of rows into a cursor opened from now on
  // fails once, as a failed allocation would.
  bool fStoreFailureArmed = false;
};

}  // namespace zn8
