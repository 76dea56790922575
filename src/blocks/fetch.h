// What fetching and SQLGetData keep in a statement and in its connection.
#pragma once

#include <sqlext.h>

#include <cstdint>

#include "blocks/convert_types.h"
#include "blocks/lob_plan.h"
#include "platform/flags.h"
#include "platform/nls/nls.h"
#include "platform/os/lob_bytes.h"
#include "platform/os/memory.h"

namespace zn8 {

struct CCB;
struct cliStmt;

// The function that last positioned the cursor; the close of the cursor forgets it.
enum class FetchKind : uint16_t {
  None = 0,
  Fetch = 1,  // also the driver's own one-rowset fetches
  FetchScroll = 2,
  ExtendedFetch = 4,
  BulkOperations = 8,  // after which the position is undefined
};

enum class GetDataFlag : uint32_t {
  FromSavedCopy = 0x1,  // the value is being handed out of `savedCopy`
  AllReturned = 0x4,    // the next call for the column answers SQL_NO_DATA
  Streamed = 0x8,       // a LOB or XML value handed out straight from the cursor's bytes
};

// Where a streamed value has got to. Nothing of the value is kept but a character or two that
// did not fit into the last piece.
struct cliLongPieces {
  PieceMode mode = PieceMode::Copy;
  uint8_t digitWidth = 1;  // of a hexadecimal digit: 1, or 2 for UTF-16
  bool bigEndian = false;  // the order of UTF-16 digits
  int64_t sourceOffset = 0;
  int64_t total = 0;                  // what the whole value comes to, prefix included
  int64_t handedOut = 0;              // of `total`
  Bytes prefix;                       // an XML declaration, handed out first
  std::array<uint8_t, 16> carried{};  // converted bytes that the last piece had no room for
  uint8_t carriedAt = 0;
  uint8_t carriedCount = 0;
  std::optional<Converter> converter;

  // For a new value: the converter is opened again for the value's pages.
  void reset() {
    mode = PieceMode::Copy;
    digitWidth = 1;
    bigEndian = false;
    sourceOffset = total = handedOut = 0;
    prefix.clear();
    carriedAt = carriedCount = 0;
    converter.reset();
  }
};

// Where a CALL's LOB output that follows the reply goes: into its kept output, or into the buffer
// or file that the parameter is bound to, or nowhere.
struct cliFollowingOutput {
  int64_t kept = -1;      // its index in `pStreamOutList`, or -1
  int32_t parameter = 0;  // the bound parameter that receives it, from 1; 0: none
  size_t value = 0;       // its place among the reply's output values
};

// The value behind a locator that SQLGetData reads in pieces.
struct cliLocatorRead {
  int32_t locator = 0;
  int16_t locatorType = 0;  // SQL_BLOB_LOCATOR, SQL_CLOB_LOCATOR or SQL_DBCLOB_LOCATOR
  int32_t units = 0;        // the value's length as the server counts it
  uint8_t unitBytes = 1;    // a DBCLOB counts characters of two bytes
  uint64_t bytes() const { return uint64_t(units > 0 ? units : 0) * unitBytes; }
};

// How far SQLGetData has got with one value of the current row.
struct cliGetDataState {
  static constexpr int64_t free = -1;

  Flags<GetDataFlag> flags;
  Bytes savedCopy;          // the converted value, for the later pieces
  int64_t totalLength = 0;  // of the converted value, without terminator
  int64_t offset = 0;       // bytes of `savedCopy` already handed out
  int64_t returned = 0;     // bytes handed out by the call that converted the value
  int64_t limitLeft = 0;    // bytes that SQL_ATTR_MAX_LENGTH lets the value's next pieces hand out
  int64_t row = free;       // in the rowset, from 1
  int64_t column = free;
  CType cType = CType::None;
  cliLongPieces pieces;  // while `Streamed` is set
  cliLocatorRead locatorRead;

  // The rowset that `row` belongs to, so that a fetch elsewhere is never continued.
  const CCB* ccb = nullptr;
  int64_t rowsetStart = -1;
  // The epoch of the statement's GetDataConditions under which a value of that row was last taken
  // from the noted row, the row then found noted and current, with nothing but such takes since;
  // 0: none.
  uint64_t notedTakeEpoch = 0;

  // A new value of the same row starts from here.
  void restart(CType type) {
    flags.clear();
    offset = totalLength = returned = 0;
    cType = type;
  }
  // After a fetch: the flags and the saved copy stay, to be reused.
  void forgetRow() {
    column = free;
    offset = totalLength = returned = 0;
  }
};

// What a column of a result and a C type asked for it resolve to, decided by the first SQLGetData
// that asks and kept for the later ones.
struct cliGetDataChoice {
  const void* result = nullptr;  // the result's data descriptor; null: nothing kept
  int16_t asked = 0;             // the C type as the application gave it
  bool outputNts = false;        // the terminator's setting it was decided under
  uint8_t terminator = 0;        // bytes
  CType cType = CType::None;
  SqlddType type = SQLDD_NONE;
  Flags<TypeFlag> typeFlags;
  // The epoch of the statement's GetDataConditions under which a fixed-size value of the column,
  // in this C type, is taken straight from the noted row; 0: never.
  uint64_t notedAt = 0;
};
// Thirty-two bytes, so that counting the kept choices is a shift rather than a division.
static_assert(sizeof(cliGetDataChoice) == 32);

// Whether SQLGetData may take a fixed-size value straight from what the fetch noted of the row,
// as far as only a call on the general lane can change it: worked out for one cursor at one count
// of those calls. Each working out is a new epoch, which the kept choices it stands for carry.
struct GetDataConditions {
  uint64_t heldAt = 0;  // generalCallsOf() of the connection
  const CCB* cursor = nullptr;
  uint64_t epoch = 1;  // above any choice's `notedAt` before the first working out
  bool readsNoted = false;
};

// The application's arrays that describe the files of a column bound with SQLBindFileToCol.
struct cliFileRefBlock {
  uint8_t* FileName = nullptr;
  int16_t* FileNameLength = nullptr;
  uint32_t* FileOptions = nullptr;
  int32_t MaxFileNameLength = 0;
};

// How a row changed through the cursor since it was last fetched.
enum class RowChange : uint8_t { Deleted = 1, Updated = 2 };

// What waits for data at execution in a statement that the driver made for SQLSetPos or
// SQLBulkOperations, and so what SQLParamData resumes once the values are in.
enum class PendingOperation : uint8_t {
  None = 0,
  UpdateRow = 2,         // SQLSetPos SQL_UPDATE of one row
  AddRow = 3,            // SQLSetPos SQL_ADD of one row
  UpdateByBookmark = 4,  // SQLBulkOperations SQL_UPDATE_BY_BOOKMARK
  BulkAdd = 5,           // SQLBulkOperations SQL_ADD
  UpdateAllRows = 6,
  AddAllRows = 7,
};

// A statement that the driver generated against the cursor's base table, and the result columns
// (from 1) whose values its markers take, in their order. A row that changes other columns gets a
// text of its own.
struct cliGeneratedStmt {
  cliStmt* stmt = nullptr;  // internal; dropped with the context
  Vector<uint16_t> columns;
  bool rebuild = true;  // the next use builds and prepares the text afresh
};

// The values that the bind-in wrote for the last row of a statement that asks it to keep them,
// in the form in which they went into the request, with the entries that describe them. A row
// that the driver adds through a cursor joins the cursor's rows in this form.
struct cliKeptValues {
  bool keep = false;
  Vector<Bytes> values;  // one for each parameter
  Vector<DDEntry> entries;
  ByteOrder byteOrder = ByteOrder::LittleEndian;  // of the parameters' description
};

// A key value of the row that a generated statement of a dynamic cursor names.
struct cliKeyValue {
  CType cType = CType::None;
  Bytes value;
  SQLLEN length = 0;
  bool given = false;  // by the application for a change, not delivered by the cursor
};

// What SQLSetPos and SQLBulkOperations keep from one call to the next on one cursor. The close of
// the cursor lets go of it.
struct cliPositionedContext {
  cliGeneratedStmt update;
  cliGeneratedStmt remove;
  cliGeneratedStmt insert;
  cliStmt* check = nullptr;  // internal: counts the rows as delivered, under concurrency by values
  cliStmt* pendingStmt = nullptr;  // the one of the three that waits for data at execution
  PendingOperation pendingOperation = PendingOperation::None;
  int64_t pendingRow = 0;        // the row, from 1, whose execution waits; 0: none
  int64_t pendingAttempted = 0;  // rows that the waiting operation had tried, that row included
  bool pendingWithInfo = false;  // and whether one of them succeeded with a warning
  int64_t pendingChanged = 0;    // and how many of them the server changed
  int64_t pendingResultRow = 0;  // the waiting row's number in the result set; 0: not known
  int64_t rowErrorCount = 0;     // rows of the current operation that failed
  // Under autocommit the rows of the operation under way go without commits of their own; one
  // follows the last of them, data at execution or not.
  bool fCommitAfterRows = false;
  int64_t lastRowNumber = -1;     // rows the result set had before rows were added; -1: unknown
  Vector<cliKeyValue> keyValues;  // bound to the generated statement of a dynamic cursor
  // Under concurrency by values: the values that rows hold since a change through the cursor, by
  // their number in the result set, one for each column that is compared (none, CType::None, for
  // a value given at execution); the application's next fetch delivers them again.
  Map<int64_t, Vector<cliKeyValue>> changedValues;
  // The rows that the last change through the cursor changed, while the cursor stays as that
  // change left it (the same cursor, its state changed no further); -1: none.
  int64_t rowsChanged = -1;
  const CCB* changedCursor = nullptr;
  uint32_t changedAt = 0;
  // A SetPos or bulk operation has run on the cursor, the only calls that change the context:
  // without one, its close has nothing to let go of.
  bool operatedOn = false;
};

// A piece of an output value that a CALL keeps for SQLGetData, in the C type it is read in.
struct cliKeptChunk {
  Bytes data;
  size_t taken = 0;  // bytes already handed out
};

// How far SQLGetData has read a kept output; the fetch of the result sets warns of unread ones.
enum class KeptState : uint8_t { Waiting = 0, Reading = 1, Read = 2 };

// An output parameter of a CALL that SQL_ATTR_STREAM_OUTPUTLOB_ON_CALL keeps for SQLGetData, in
// place of a bound buffer. A value whose conversion can go in pieces is kept as it came, beyond a
// threshold in a spill file, and converted piece by piece as SQLGetData hands it out; any other
// is converted whole as it arrives.
struct cliKeptOutput {
  int64_t iCol = 0;        // of the value in the reply, from 0
  int32_t iIndicator = 0;  // SQL_NULL_DATA for a NULL
  CType cType = CType::None;
  SqlddType sqlddType = SQLDD_NONE;
  uint16_t ccsid = 0;  // of the value as it came
  KeptState state = KeptState::Waiting;
  Vector<cliKeptChunk> chunks;  // converted whole
  // As it came: `value` from `valueOffset` on (a value that followed the reply leads with its
  // null indicator), and how far SQLGetData has handed it out.
  bool fAsItCame = false;
  LobBytes value;
  uint64_t valueOffset = 0;
  Owned<cliGetDataState> reading;
};

// Whether a fetch of the statement may step to a row in hand, as far as only a call on the general
// lane or a change of the cursor's state can change it: worked out for one cursor at one count of
// each.
struct StepConditions {
  uint64_t heldAt = 0;  // generalCallsOf() of the connection
  const CCB* cursor = nullptr;
  uint32_t cursorChanges = 0;  // the cursor's iStateChanges
  bool steps = false;
  bool scrollsHeld = false;   // a static cursor steps to the rows that it holds
  bool commitsAtEnd = false;  // a stepped fetch may end the unit of work at the end of the data
};

struct StmtFetch {
  StmtFetch() = default;
  StmtFetch(const StmtFetch&) = delete;

  StepConditions stepConditions;

  FetchKind sLastFetch = FetchKind::None;
  uint64_t ulFetchCounter = 0;  // rowsets fetched by the driver's own one-rowset fetches
  int64_t iSetPosRow = 0;       // the row of the rowset that SQLSetPos chose; 0: none
  // The offset of SQLFetchScroll(SQL_FETCH_NEXT) on the fast lane, kept while its step runs.
  int64_t nextRowsetOffset = 0;
  // The highest row of the result set (from 1) that a fetch has delivered since the open: the
  // rows that a bookmark of the driver's may name. 0 while the cursor is closed. Only a scrollable
  // static cursor is fetched by bookmark, so a forward-only one's steps leave it behind.
  int64_t highestRowDelivered = 0;

  // SQLGetData: one record, or with interleaved GetData one for the other columns (element 0)
  // and one for each LOB or locator column.
  Owned<cliGetDataState> pGetDataState;
  Vector<Owned<cliGetDataState>> getDataStates;
  const void* pLobColumnsCountedFor = nullptr;  // the result whose LOB columns were counted
  Vector<cliGetDataChoice> getDataChoices;      // by column, the bookmark's first
  GetDataConditions getDataConditions;

  // Rows changed through the cursor, by their number in the result set. The fetch that next meets
  // such a row reports the change once, in the row's status.
  Map<int64_t, RowChange> changedRows;

  cliPositionedContext positioned;
  cliKeptValues keptValues;  // of a generated INSERT

  // SQLBindFileToCol: blocks are kept for reuse until the statement goes.
  Vector<Owned<cliFileRefBlock>> fileRefBlocks;
  size_t iFileRefBlocksUsed = 0;
  bool fBinaryXmlRequested = false;  // later opens and fetches ask for XML in binary form

  // A CALL's kept output values, in the order of the reply; the next fetch lets go of them.
  Vector<cliKeptOutput> pStreamOutList;
  // For each LOB output that follows the reply's output values, in their order, where it goes; and
  // the next to arrive.
  Vector<cliFollowingOutput> followingOutputs;
  size_t iNextFollowing = 0;
};

struct DbcFetch {
  Bytes getDataScratch;  // every variable-length conversion of SQLGetData goes here; only grows
  Bytes packedRow;       // what SQLGetRowDataInternal hands out, until its next call
};

}  // namespace zn8
