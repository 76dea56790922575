// Positioned INSERT, UPDATE and DELETE, row by row: the rows of the rowset, or those that the
// bookmarks name, each changed by its generated statement with the application's buffers as its
// parameters, their statuses written, and the values given at execution taken in turn.
#include <algorithm>

#include "convert/byte_order.h"
#include "csm/csm.h"
#include "descr/types.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "exec/transaction.h"
#include "fetch/positioned.h"
#include "platform/sqlca.h"
#include "platform/sqlcode.h"
#include "request/cursor_rules.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view updateModule = "SQLCLISU";
constexpr std::string_view positionModule = "SQLCLIPR";
constexpr int32_t notUpdatable = -510;
constexpr int32_t rowAddedOnClient = -508;
constexpr int32_t columnNotUpdatable = -151;

SQLUSMALLINT changedStatusOf(RowChangeKind kind) {
  switch (kind) {
    case RowChangeKind::Insert: return SQL_ROW_ADDED;
    case RowChangeKind::Update: return SQL_ROW_UPDATED;
    case RowChangeKind::Delete: return SQL_ROW_DELETED;
  }
  return SQL_ROW_SUCCESS;
}

// ---- The rows ----

// How the rows of one operation are found: by their place in the rowset, or by the bookmarks in
// the bound bookmark column, on which the cursor is positioned one row at a time.
enum class RowsBy : uint8_t { Rowset, EveryRowsetRow, Bookmark };

// The rows of one call, as elements of the bound arrays from 1.
struct RowRange {
  int64_t first = 1;
  int64_t last = 0;
  RowsBy by = RowsBy::Rowset;
  PendingOperation waiting = PendingOperation::None;  // what a row that needs data leaves
};

PendingOperation pendingOf(RowChangeKind kind, bool everyRow) {
  if (kind == RowChangeKind::Insert)
    return everyRow ? PendingOperation::AddAllRows : PendingOperation::AddRow;
  return everyRow ? PendingOperation::UpdateAllRows : PendingOperation::UpdateRow;
}

int64_t arrayRows(const cliStmt& stmt) {
  return int64_t(std::max<SQLULEN>(stmt.pARD->uiArraySize, 1));
}

RowRange rangeOf(const cliStmt& stmt, RowChangeKind kind, int64_t row) {
  if (row != 0) return {row, row, RowsBy::Rowset, pendingOf(kind, false)};
  // Rows are added from every element of the bound arrays; the others change the rows fetched.
  const int64_t last = kind == RowChangeKind::Insert ? arrayRows(stmt) : rowsetRowCount(stmt);
  return {1, last, RowsBy::EveryRowsetRow, pendingOf(kind, true)};
}

void writeRowStatus(const cliStmt& stmt, int64_t row, SQLUSMALLINT status) {
  if (SQLUSMALLINT* statuses = stmt.pIRD->pArrayStatusPtr)
    storeNumber(reinterpret_cast<uint8_t*>(statuses + row - 1), status);
}

struct LoopOutcome {
  int64_t attempted = 0;
  int64_t changed = 0;  // rows that the server changed
  bool withInfo = false;
};

SQLRETURN finalResult(const cliStmt& stmt, SQLRETURN last, const LoopOutcome& outcome) {
  if (last != SQL_SUCCESS && last != SQL_SUCCESS_WITH_INFO) return last;
  const int64_t failedRows = stmt.positioned.rowErrorCount;
  if (failedRows > 0 && failedRows == outcome.attempted) return SQL_ERROR;
  return failedRows > 0 || outcome.withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// One row to change: the element of the bound arrays whose values it takes, where the cursor
// finds it, and its number in the result set.
struct RowTarget {
  int64_t element = 1;         // from 1
  int64_t rowsetRow = 1;       // from 1
  int64_t resultRow = 0;       // from 1; 0: not known
  bool serverOnRow = false;    // a fetch has put the server's cursor on the row already
  bool givesBookmark = false;  // an added row's bookmark goes into the bookmark column
};

// Positioning and execution of one row; a failure here ends the operation, one of the execution
// marks the row.
struct RowStep {
  SQLRETURN rc = SQL_SUCCESS;
  bool executed = false;
  bool unchanged = false;  // the server found no such row to change, or it was not as delivered
};

// Under concurrency by values a row is changed only while it is as the cursor delivered it; the
// server holds it from the positioning on, so nothing changes it between the look and the change.
bool comparesDelivered(const cliStmt& stmt, RowChangeKind kind) {
  return kind != RowChangeKind::Insert && cursorAttributes(stmt).has(CursorAttr::ConcurrencyValues);
}

std::optional<RowStep> refuseChangedRow(cliStmt& stmt, RowChangeKind kind,
                                        const dataDescriptor& description, const RowTarget& target,
                                        cliDiagArea& diag) {
  if (!comparesDelivered(stmt, kind)) return std::nullopt;
  bool unchanged = true;
  const SQLRETURN rc = CLI_scrolRowStillAsDelivered(stmt, description, target.rowsetRow,
                                                    target.resultRow, unchanged, diag);
  if (failed(rc)) return RowStep{rc};
  if (unchanged) return std::nullopt;
  CLI_errPostMsg(Msg::RowChangedSinceFetch, diag, target.element);
  return RowStep{SQL_SUCCESS_WITH_INFO, true, true};
}

// The values' conversions report on the generated statement, by its markers; their records are
// the row's, by the columns that the markers give values to.
void takeValueRecords(cliStmt& internal, std::span<const uint16_t> columns, const RowTarget& target,
                      cliDiagArea& diag) {
  for (cliDiagRecord& record : internal.diag.records) {
    record.iRowNumber = target.element;
    const int32_t marker = record.iColumnNumber;
    record.iColumnNumber = marker >= 1 && size_t(marker) <= columns.size()
                               ? columns[size_t(marker - 1)]
                               : unknownColumn;
  }
  CLI_errMergeDiags(diag, internal.diag);
}

// A change that the server made to no row leaves the row as it is, with a record that says so.
RowStep executeChange(cliStmt& internal, std::span<const uint16_t> columns, RowChangeKind kind,
                      const RowTarget& target, cliDiagArea& diag) {
  const size_t before = diag.records.size();
  internal.diag.records.clear();
  SQLRETURN rc = CLI_execExecute(internal, diag);
  // What the server said of the row is the row's.
  for (size_t i = before; i < diag.records.size(); ++i) {
    if (diag.records[i].iRowNumber < 1) diag.records[i].iRowNumber = target.element;
  }
  takeValueRecords(internal, columns, target, diag);
  if (kind == RowChangeKind::Insert || failed(rc) || internal.iRowCount != 0) return {rc, true};
  if (diag.records.size() == before)
    CLI_errPostMsg(Msg::RowChangedSinceFetch, diag, target.element);
  return {SQL_SUCCESS_WITH_INFO, true, true};
}

// An added row becomes the last row of the cursor, and the row of a bookmark.
SQLRETURN afterExecution(cliStmt& stmt, RowChangeKind kind, RowTarget& target, SQLRETURN rc,
                         cliDiagArea& diag) {
  if (kind != RowChangeKind::Insert || !SQL_SUCCEEDED(rc)) return rc;
  const cliGeneratedStmt& insert = stmt.positioned.insert;
  const SQLRETURN kept =
      CLI_scrolKeepAddedRow(stmt, *insert.stmt, insert.columns, target.resultRow, diag);
  return failed(kept) ? kept : rc;
}

// The length of a bound value as the application gives it.
std::optional<SQLLEN> givenLength(const BoundValue& value, CType cType, SQLLEN capacity) {
  const SQLLEN* indicator = value.indicator ? value.indicator : value.octetLength;
  const SQLLEN given =
      indicator ? loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(indicator)) : SQL_NTS;
  if (given == SQL_NULL_DATA) return given;
  if (const int32_t fixed = fixedSizeOf(cType); fixed > 0) return fixed;
  if (value.octetLength && value.octetLength != value.indicator)
    return loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(value.octetLength));
  if (given != SQL_NTS) return given;
  const std::span bytes(value.data, size_t(std::max<SQLLEN>(capacity, 0)));
  if (cType == CType::Char) return SQLLEN(std::ranges::find(bytes, 0) - bytes.begin());
  if (cType == CType::WChar) {
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
      if (bytes[at] == 0 && bytes[at + 1] == 0) return SQLLEN(at);
    return SQLLEN(bytes.size());
  }
  return std::nullopt;
}

// The values that an update gives the row's columns, as the application's buffers hold them; none
// for a value that comes at execution, or in a C type that needs more than its bytes to be read.
Vector<cliKeyValue> givenValues(const cliStmt& stmt, const dataDescriptor& description,
                                const RowValues& row) {
  Vector<cliKeyValue> given(row.columns.size());
  for (size_t i = 0; i < row.columns.size(); ++i) {
    const uint16_t column = row.columns[i];
    const cliAppDescRecord& record = stmt.pARD->app[column];
    const CType cType =
        record.CType == CType::Default
            ? typeDesc(*stmt.pDbcInfo, description.entries[column - 1].type).defaultCType
            : record.CType;
    const int32_t fixed = fixedSizeOf(cType);
    const SQLLEN capacity = fixed > 0 ? fixed : record.iBufferLength;
    const std::optional<SQLLEN> length = givenLength(row.values[i], cType, capacity);
    if (!length || takesPrecision(cType) || *length == SQL_DATA_AT_EXEC ||
        *length <= SQL_LEN_DATA_AT_EXEC_OFFSET || (*length < 0 && *length != SQL_NULL_DATA) ||
        (capacity > 0 && *length > capacity)) {
      continue;
    }
    cliKeyValue& value = given[i];
    value.cType = cType;
    value.length = *length;
    value.given = true;
    if (*length > 0) value.value.assign(row.values[i].data, row.values[i].data + *length);
  }
  return given;
}

// Whether the application's value for a column of the row is the one that the cursor delivered,
// which is no change to it.
bool keepsDeliveredValue(cliStmt& stmt, const dataDescriptor& description, int64_t rowsetRow,
                         uint16_t column, const BoundValue& value) {
  const cliAppDescRecord& record = stmt.pARD->app[column];
  const DDEntry& entry = description.entries[column - 1];
  const CType cType = record.CType == CType::Default
                          ? typeDesc(*stmt.pDbcInfo, entry.type).defaultCType
                          : record.CType;
  const int32_t fixed = fixedSizeOf(cType);
  const SQLLEN capacity = fixed > 0 ? fixed : record.iBufferLength;
  const std::optional<SQLLEN> given = givenLength(value, cType, capacity);
  if (!given || capacity <= 0) return false;

  constexpr size_t terminator = 4;
  Bytes delivered(size_t(capacity) + terminator);
  SQLLEN length = 0;
  const GetDataTarget target{sqlCTypeOf(cType), delivered.data(), SQLLEN(delivered.size()),
                             &length};
  stmt.iSetPosRow = rowsetRow;
  CLI_getdataResetForFetch(stmt);
  const FetchKind fetched = std::exchange(stmt.sLastFetch, FetchKind::Fetch);
  cliDiagArea ignored;
  std::swap(ignored.records, stmt.diag.records);
  const SQLRETURN rc = CLI_getdataGetData(stmt, column, target, /*truncationIsSuccess=*/true);
  std::swap(ignored.records, stmt.diag.records);
  stmt.sLastFetch = fetched;
  CLI_getdataResetForFetch(stmt);
  if (!SQL_SUCCEEDED(rc) || length != *given) return false;
  return length == SQL_NULL_DATA || std::equal(value.data, value.data + length, delivered.data());
}

// A value given for a column that no generated statement can name fails its row, which would
// otherwise report a change that was not made.
SQLRETURN refuseColumn(cliStmt& stmt, const dataDescriptor& description, const RowTarget& target,
                       uint16_t column, cliDiagArea& diag) {
  const String name =
      textName(stmt, description, description.extended[column - 1].name).value_or(String());
  sqlca& ca = stmt.pDbcInfo->sqlcaConn;
  sqlzSqlcodeToSqlca(ca, updateModule, columnNotUpdatable, {name});
  CLI_errPostSqlca(ca, diag, target.element, column);
  return SQL_ERROR;
}

// A base column that the query delivers more than once takes the value of the one place that the
// application changed; the others, left as delivered, change nothing. Changed in two places, the
// second fails the row.
std::optional<uint16_t> dropRepeatedColumns(cliStmt& stmt, const dataDescriptor& description,
                                            const RowTarget& target, RowValues& values) {
  const auto baseOf = [&](uint16_t column) -> std::string_view {
    return description.extended[column - 1].baseColumnName;
  };
  Vector<bool> dropped(values.columns.size(), false);
  for (size_t i = 0; i < values.columns.size(); ++i) {
    if (dropped[i]) continue;
    Vector<size_t> places{i};
    for (size_t j = i + 1; j < values.columns.size(); ++j)
      if (baseOf(values.columns[j]) == baseOf(values.columns[i])) places.push_back(j);
    if (places.size() < 2) continue;
    std::optional<size_t> kept;
    for (const size_t place : places) {
      if (keepsDeliveredValue(stmt, description, target.rowsetRow, values.columns[place],
                              values.values[place]))
        continue;
      if (kept) return values.columns[place];
      kept = place;
    }
    for (const size_t place : places) dropped[place] = place != kept.value_or(i);
  }
  RowValues kept;
  for (size_t i = 0; i < values.columns.size(); ++i) {
    if (dropped[i]) continue;
    kept.columns.push_back(values.columns[i]);
    kept.values.push_back(values.values[i]);
  }
  kept.unsettable = std::move(values.unsettable);
  values = std::move(kept);
  return std::nullopt;
}

bool repeatsAColumn(const dataDescriptor& description, const RowValues& values) {
  for (size_t i = 0; i < values.columns.size(); ++i) {
    for (size_t j = i + 1; j < values.columns.size(); ++j) {
      if (description.extended[values.columns[i] - 1].baseColumnName ==
          description.extended[values.columns[j] - 1].baseColumnName)
        return true;
    }
  }
  return false;
}

// A column that can't be set is refused, but by an update that leaves it as delivered.
std::optional<RowStep> refuseUnsettable(cliStmt& stmt, RowChangeKind kind,
                                        const dataDescriptor& description, const RowTarget& target,
                                        const RowValues& values, cliDiagArea& diag) {
  if (kind == RowChangeKind::Delete) return std::nullopt;
  for (const uint16_t column : values.unsettable) {
    const BoundValue value =
        stmt.pARD->addressesOf(stmt.pARD->app[column], size_t(target.element - 1));
    const bool unchanged = kind == RowChangeKind::Update &&
                           keepsDeliveredValue(stmt, description, target.rowsetRow, column, value);
    if (!unchanged) return RowStep{refuseColumn(stmt, description, target, column, diag), true};
  }
  return std::nullopt;
}

// The values that a change gave the row are those that its next change compares it by.
SQLRETURN noteChange(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                     const RowTarget& target, const RowValues& values) {
  if (kind == RowChangeKind::Delete) {
    stmt.positioned.changedValues.erase(target.resultRow);
    return SQL_SUCCESS;
  }
  return CLI_scrolNoteChangedValues(stmt, description, target.rowsetRow, target.resultRow, values,
                                    givenValues(stmt, description, values));
}

RowStep changeRow(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                  RowTarget& target, cliDiagArea& diag) {
  RowValues values = rowValues(stmt, description, target.element);
  const auto named = [&](const BoundValue& value) { return namesAValue(stmt, value); };
  if (!std::ranges::all_of(values.values, named)) {
    CLI_errPostMsg(Msg::InvalidLength, diag, target.element);
    return {SQL_ERROR};
  }
  const bool readsDelivered = kind == RowChangeKind::Update &&
                              (!values.unsettable.empty() || repeatsAColumn(description, values));
  // The values delivered are those of the row itself, which the cursor stands on for them.
  if (readsDelivered) {
    if (const SQLRETURN rc = CLI_scrolPositionRow(stmt, target.rowsetRow, diag); failed(rc))
      return {rc};
    if (const std::optional<uint16_t> twice =
            dropRepeatedColumns(stmt, description, target, values)) {
      return {refuseColumn(stmt, description, target, *twice, diag), true};
    }
  }
  if (const std::optional<RowStep> refused =
          refuseUnsettable(stmt, kind, description, target, values, diag))
    return *refused;
  if (const SQLRETURN rc = prepareFor(stmt, kind, description, values, diag); failed(rc))
    return {rc};
  cliStmt& internal = *generatedFor(stmt, kind).stmt;
  if (kind != RowChangeKind::Delete) {
    if (const SQLRETURN rc = bindRow(stmt, internal, description, values, diag); failed(rc))
      return {rc};
  }
  if (usesKeys(stmt, kind)) {
    if (const SQLRETURN rc = CLI_scrolPositionRow(stmt, target.rowsetRow, diag); failed(rc))
      return {rc};
    const auto first = SQLUSMALLINT(kind == RowChangeKind::Delete ? 1 : values.columns.size() + 1);
    if (const SQLRETURN rc =
            CLI_scrolBindKeyValues(stmt, internal, description, target.rowsetRow, first, diag);
        failed(rc)) {
      return {rc};
    }
  } else if (kind != RowChangeKind::Insert) {
    if (!target.serverOnRow) {
      if (const SQLRETURN rc = CLI_scrolPositionRow(stmt, target.rowsetRow, diag); failed(rc))
        return {rc};
    }
    // Rows that the driver added on the client are not rows of the server's cursor, which stands
    // elsewhere: found by a bookmark too, such a row fails alone.
    if (stmt.pCCB && csmRowsetReachesRowHandles(*stmt.pCCB))
      return {refuseChange(*stmt.pDbcInfo, positionModule, rowAddedOnClient, diag), true};
  }
  if (const std::optional<RowStep> refused =
          refuseChangedRow(stmt, kind, description, target, diag))
    return *refused;
  internal.fAppStmt = stmt.fAppStmt && !stmt.positioned.fCommitAfterRows;
  RowStep step = executeChange(internal, generatedFor(stmt, kind).columns, kind, target, diag);
  if (!step.unchanged) step.rc = afterExecution(stmt, kind, target, step.rc, diag);
  if (comparesDelivered(stmt, kind) && !step.unchanged && SQL_SUCCEEDED(step.rc)) {
    if (const SQLRETURN rc = noteChange(stmt, kind, description, target, values); failed(rc))
      return {rc, true};
  }
  return step;
}

// A bookmark in the width of the C type that its column is bound with.
std::optional<int64_t> bookmarkOf(const cliStmt& stmt, int64_t element) {
  const cliDescriptor& ard = *stmt.pARD;
  if (ard.app.empty()) return std::nullopt;
  const uint8_t* bookmark = ard.addressesOf(ard.app[0], size_t(element - 1)).data;
  if (!bookmark) return std::nullopt;
  // Signed, so that a bookmark below 1 is seen as the application wrote it.
  if (bookmarkSize(ard.app[0].CType) == sizeof(uint64_t)) return loadNumber<int64_t>(bookmark);
  return loadNumber<int32_t>(bookmark);
}

// What a row's change leaves for later fetches to report. An added row is told where it was
// added: fetched again, it is a row like any other.
void noteChangedRow(cliStmt& stmt, RowChangeKind kind, const RowTarget& target) {
  if (target.resultRow < 1 || kind == RowChangeKind::Insert) return;
  CLI_scrolHashRowStatus(stmt, target.resultRow,
                         kind == RowChangeKind::Update ? RowChange::Updated : RowChange::Deleted);
}

// A row deleted through the cursor is a hole of its rowset from now on, as a fetch would find it.
void markDeleted(cliStmt& stmt, const RowTarget& target) {
  CCB* ccb = stmt.pCCB;
  const auto index = size_t(target.rowsetRow - 1);
  if (ccb && index < ccb->pPositionArray.size())
    ccb->pPositionArray[index].bfFlags.set(RowFlag::Hole);
}

// A row added through a keyset-driven cursor gets the bookmark that names it from now on, for a
// fetch by bookmark too, before the cursor has fetched as far. A row that the cursor can't keep
// has none: its bookmark is null, and 0, which names no row, never the one that the element held.
void giveBookmark(cliStmt& stmt, const RowTarget& target) {
  const cliDescriptor& ard = *stmt.pARD;
  if (ard.app.empty() || !isKeysetDriven(cursorAttributes(stmt))) return;
  const BoundValue bound = ard.addressesOf(ard.app[0], size_t(target.element - 1));
  if (!bound.data) return;
  const bool kept = target.resultRow >= 1;
  const size_t size = bookmarkSize(ard.app[0].CType);
  const int64_t row = kept ? target.resultRow : 0;
  if (size == sizeof(uint64_t)) {
    storeNumber(bound.data, uint64_t(row));
  } else {
    storeNumber(bound.data, uint32_t(row));
  }
  const auto store = [](SQLLEN* to, SQLLEN length) {
    if (to) storeNumber(reinterpret_cast<uint8_t*>(to), length);
  };
  if (!kept) {
    store(bound.indicator, SQL_NULL_DATA);
    return;
  }
  // Its length as a fetch gives it, so that a variable bookmark is passed on as it came.
  store(bound.octetLength, SQLLEN(size));
  if (bound.indicator != bound.octetLength) store(bound.indicator, 0);
  stmt.highestRowDelivered = std::max(stmt.highestRowDelivered, target.resultRow);
}

// Takes the outcome of one row; false when the operation ends with it.
bool takeRowResult(cliStmt& stmt, RowChangeKind kind, const RowTarget& target, SQLRETURN rc,
                   LoopOutcome& outcome, SQLRETURN& result, bool unchanged = false) {
  result = rc;
  if (unchanged) {
    writeRowStatus(stmt, target.element, SQL_ROW_ERROR);
    outcome.withInfo = true;
    return true;
  }
  if (SQL_SUCCEEDED(rc)) {
    ++outcome.changed;
    writeRowStatus(stmt, target.element, changedStatusOf(kind));
    noteChangedRow(stmt, kind, target);
    if (kind == RowChangeKind::Delete) markDeleted(stmt, target);
    if (target.givesBookmark) giveBookmark(stmt, target);
    outcome.withInfo |= rc == SQL_SUCCESS_WITH_INFO;
    return true;
  }
  if (!stmt.isCursorOpen()) {
    result = SQL_ERROR;
    return false;
  }
  writeRowStatus(stmt, target.element, SQL_ROW_ERROR);
  ++stmt.positioned.rowErrorCount;
  stmt.positioned.operatedOn = true;
  result = SQL_SUCCESS;
  return true;
}

// While rows are found by bookmark, the fetches that position on them bring no data into the
// bound buffers and look at no change by others. A dynamic cursor names its rows by their key
// values, and concurrency by values compares a row with what the cursor delivered, so then the
// fetch brings the row into the cursor's own buffers, from which they are read.
class PositioningFetches {
 public:
  PositioningFetches(cliStmt& stmt, bool bringsRows)
      : options_(stmt.stmtOptions),
        retrieveData_(options_.fRetrieveData),
        sensitivity_(options_.iFetchSensitivity) {
    options_.fRetrieveData = bringsRows;
    options_.iFetchSensitivity = insensitive;
  }
  PositioningFetches(const PositioningFetches&) = delete;
  ~PositioningFetches() {
    options_.fRetrieveData = retrieveData_;
    options_.iFetchSensitivity = sensitivity_;
  }

 private:
  static constexpr int32_t insensitive = 1;
  cliStmtOptions& options_;
  bool retrieveData_;
  int32_t sensitivity_;
};

// For a fetch that brings a row for the driver alone: no column and no bookmark is bound, and no
// status or count of it reaches the application.
class RowForDriver {
 public:
  explicit RowForDriver(cliStmt& stmt)
      : ard_(*stmt.pARD),
        ird_(*stmt.pIRD),
        count_(std::exchange(ard_.sCount, 0)),
        statuses_(std::exchange(ird_.pArrayStatusPtr, nullptr)),
        processed_(std::exchange(ird_.pRowsProcessedPtr, nullptr)) {
    if (!ard_.app.empty()) bookmark_ = std::exchange(ard_.app[0].pBuffer, nullptr);
    ard_.bindGeneration.bump();
  }
  RowForDriver(const RowForDriver&) = delete;
  ~RowForDriver() {
    ard_.sCount = count_;
    if (!ard_.app.empty()) ard_.app[0].pBuffer = bookmark_;
    ard_.bindGeneration.bump();
    ird_.pArrayStatusPtr = statuses_;
    ird_.pRowsProcessedPtr = processed_;
  }

 private:
  cliDescriptor& ard_;
  cliDescriptor& ird_;
  int16_t count_;
  SQLUSMALLINT* statuses_;
  SQLULEN* processed_;
  void* bookmark_ = nullptr;
};

// The rowset becomes the one row of the bookmark; its status goes to `status`, when given. A row
// read for the driver stays out of the application's buffers.
SQLRETURN fetchBookmark(cliStmt& stmt, int64_t bookmark, bool forDriver, SQLUSMALLINT* status,
                        cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  std::optional<RowForDriver> hidden;
  if (forDriver) hidden.emplace(stmt);
  stmt.sLastFetch = FetchKind::BulkOperations;
  return CLI_sqlFetch(stmt, {FetchType::Absolute, bookmark}, 1, nullptr, status, dbc.sqlcaConn,
                      diag);
}

// SQLRowCount tells the rows that a change through the cursor changed, until the cursor moves.
void noteRowsChanged(cliStmt& stmt, int64_t rows) {
  cliPositionedContext& context = stmt.positioned;
  context.operatedOn = true;
  context.rowsChanged = rows;
  context.changedCursor = stmt.pCCB;
  context.changedAt = stmt.pCCB ? stmt.pCCB->iStateChanges : 0;
}

SQLRETURN runRows(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                  RowRange range, LoopOutcome outcome, SQLRETURN result, cliDiagArea& diag) {
  cliPositionedContext& context = stmt.positioned;
  context.operatedOn = true;
  // The row of a bookmark is read for its key, or for the values that it is compared by.
  const bool readsRow = usesKeys(stmt, kind) || comparesDelivered(stmt, kind);
  std::optional<PositioningFetches> positioning;
  if (range.by == RowsBy::Bookmark) positioning.emplace(stmt, readsRow);
  for (int64_t r = range.first; r <= range.last; ++r) {
    if (range.by == RowsBy::EveryRowsetRow && !isProceeding(stmt, r)) continue;
    ++outcome.attempted;
    RowTarget target{r, r, stmt.pCCB ? stmt.pCCB->iRowSetStart + r - 1 : 0};
    if (kind == RowChangeKind::Insert) target.resultRow = 0;
    target.givesBookmark = range.waiting == PendingOperation::BulkAdd;
    if (range.by == RowsBy::Bookmark) {
      const std::optional<int64_t> bookmark = bookmarkOf(stmt, r);
      // A bookmark that names no row fails its own row, not another.
      if (!bookmark || *bookmark < 1) {
        CLI_errPostMsg(Msg::InvalidBookmark, diag, r);
        takeRowResult(stmt, kind, target, SQL_ERROR, outcome, result);
        continue;
      }
      if (const SQLRETURN rc = fetchBookmark(stmt, *bookmark, readsRow, nullptr, diag);
          failed(rc) || rc == SQL_NO_DATA) {
        return rc == SQL_NO_DATA ? fail(diag, Msg::InvalidBookmark) : rc;
      }
      target.rowsetRow = 1;
      target.resultRow = *bookmark;
      target.serverOnRow = true;
    }
    const RowStep step = changeRow(stmt, kind, description, target, diag);
    if (step.rc == SQL_NEED_DATA) {
      context.pendingRow = r;
      context.pendingOperation = range.waiting;
      context.pendingStmt = generatedFor(stmt, kind).stmt;
      context.pendingAttempted = outcome.attempted;
      context.pendingWithInfo = outcome.withInfo;
      context.pendingChanged = outcome.changed;
      context.pendingResultRow = target.resultRow;
      stmt.fNeedData = true;
      return SQL_NEED_DATA;
    }
    if (!step.executed) return step.rc;
    if (!takeRowResult(stmt, kind, target, step.rc, outcome, result, step.unchanged)) return result;
  }
  noteRowsChanged(stmt, outcome.changed);
  // SQLSetPos fetches nothing when it changes rows; it still tells how many rows it added.
  const bool fetches = range.by == RowsBy::Bookmark || range.waiting == PendingOperation::BulkAdd ||
                       kind == RowChangeKind::Insert;
  if (SQLULEN* processed = stmt.pIRD->pRowsProcessedPtr; processed && fetches)
    *processed = SQLULEN(range.by == RowsBy::Rowset ? 1 : range.last);
  if (range.by == RowsBy::EveryRowsetRow && outcome.attempted == 0) return SQL_SUCCESS;
  return finalResult(stmt, result, outcome);
}

RowChangeKind kindOf(PendingOperation operation) {
  using enum PendingOperation;
  return operation == AddRow || operation == AddAllRows || operation == BulkAdd
             ? RowChangeKind::Insert
             : RowChangeKind::Update;
}

// The rows after the one that waited for data, by what waited.
RowRange remainderOf(const cliStmt& stmt, PendingOperation operation, int64_t row) {
  RowRange range{row, row, RowsBy::Rowset, operation};
  switch (operation) {
    case PendingOperation::AddAllRows:
    case PendingOperation::UpdateAllRows: range = rangeOf(stmt, kindOf(operation), 0); break;
    case PendingOperation::BulkAdd: range = {1, arrayRows(stmt), RowsBy::Rowset, operation}; break;
    case PendingOperation::UpdateByBookmark:
      range = {1, arrayRows(stmt), RowsBy::Bookmark, operation};
      break;
    default: break;
  }
  range.first = row + 1;
  return range;
}

// The cursor lets rows be changed: it says so, or it is dynamic.
std::optional<SQLRETURN> refuseCursor(cliStmt& stmt, RowChangeKind kind, cliDiagArea& diag) {
  const Flags<CursorAttr> word = cursorAttributes(stmt);
  const bool open = stmt.isCursorOpen();
  switch (kind) {
    case RowChangeKind::Insert:
      if ((open && word.has(CursorAttr::Updatable)) || isDynamicScrollable(word))
        return std::nullopt;
      return fail(diag, Msg::FunctionSequenceError);
    case RowChangeKind::Update:
      if ((open && word.has(CursorAttr::Updatable)) || isDynamicScrollable(word))
        return std::nullopt;
      return refuseChange(*stmt.pDbcInfo, updateModule, notUpdatable, diag);
    case RowChangeKind::Delete:
      if (open && word.has(CursorAttr::Deletable)) return std::nullopt;
      return fail(diag, Msg::FunctionSequenceError);
  }
  return std::nullopt;
}

// Under autocommit a call that changes rows through the cursor is one unit of work: every row's
// change and what the call does after it, then the commit, and only then does the commit close a
// cursor that isn't held. A change of one row through a held cursor takes its commit along.
bool commitsAfterRows(const cliStmt& stmt, const RowRange& range) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (!stmt.fAppStmt || !dbc.options.fAutoCommit || dbc.fXaConHandle || dbc.fEnlisted) return false;
  const bool oneRow = range.by == RowsBy::Rowset && range.first == range.last;
  const bool held = stmt.pCCB && stmt.pCCB->bfAttributes.has(CursorAttr::WithHold);
  return !oneRow || !held;
}

// The commit after the rows, once the operation no longer waits for data; the rows' outcome stands
// unless the commit fails.
SQLRETURN commitAfterRows(cliStmt& stmt, SQLRETURN rc, cliDiagArea& diag) {
  cliPositionedContext& context = stmt.positioned;
  if (rc == SQL_NEED_DATA || !std::exchange(context.fCommitAfterRows, false)) return rc;
  const CCB* counting = stmt.pCCB && context.changedCursor == stmt.pCCB &&
                                context.changedAt == stmt.pCCB->iStateChanges
                            ? stmt.pCCB
                            : nullptr;
  const SQLRETURN committed = CLI_execCommitChangesThroughCursor(stmt, diag);
  // A held cursor that the commit leaves open still counts the rows that the call changed.
  if (counting && stmt.pCCB == counting) context.changedAt = stmt.pCCB->iStateChanges;
  return failed(committed) ? committed : worse(rc, committed);
}

SQLRETURN changeRows(cliStmt& stmt, RowChangeKind kind, RowRange range, cliDiagArea& diag) {
  if (const std::optional<SQLRETURN> refused = refuseCursor(stmt, kind, diag)) return *refused;
  // Each call builds its statement afresh, for the query that the cursor now runs; the rows of
  // one call share it.
  generatedFor(stmt, kind).rebuild = true;
  stmt.analysedDescriptor.reset();
  SQLRETURN rc = SQL_SUCCESS;
  const dataDescriptor* description = CLI_scrolBaseDescription(stmt, diag, rc);
  if (!description) return rc;
  // A row is deleted with no column bound; an update of none changes nothing.
  if (stmt.pARD->sCount == 0 && kind == RowChangeKind::Update)
    return fail(diag, Msg::ColumnListMismatch);
  if (stmt.pARD->sCount == 0 && kind == RowChangeKind::Insert)
    return fail(diag, Msg::FunctionSequenceError);
  if (kind == RowChangeKind::Insert) {
    if (const SQLRETURN counted = CLI_scrolCountRowsBeforeAdding(stmt, diag); failed(counted))
      return counted;
  }
  stmt.positioned.rowErrorCount = 0;
  stmt.positioned.operatedOn = true;
  return runRows(stmt, kind, *description, range, {}, SQL_SUCCESS, diag);
}

SQLRETURN startRows(cliStmt& stmt, RowChangeKind kind, RowRange range, cliDiagArea& diag) {
  stmt.positioned.fCommitAfterRows = commitsAfterRows(stmt, range);
  return commitAfterRows(stmt, changeRows(stmt, kind, range, diag), diag);
}

}  // namespace

bool isDynamicScrollable(Flags<CursorAttr> word) {
  return word.all({CursorAttr::Scrollable, CursorAttr::Dynamic});
}

bool isKeysetDriven(Flags<CursorAttr> word) {
  return word.all({CursorAttr::Scrollable, CursorAttr::Static}) && word.any(CursorAttr::Sensitive);
}

bool changesRows(const cliStmt& stmt) {
  const Flags<CursorAttr> word = cursorAttributes(stmt);
  return word.has(CursorAttr::Updatable) || isDynamicScrollable(word);
}

bool refusesForConcurrency(const cliStmt& stmt) {
  return !changesRows(stmt) &&
         CLI_optGetCursorAttr(stmt, SQL_ATTR_CONCURRENCY) == SQL_CONCUR_READ_ONLY;
}

std::optional<int64_t> CLI_scrolBookmarkOf(const cliStmt& stmt, int64_t element) {
  return bookmarkOf(stmt, element);
}

int64_t rowsetRowCount(const cliStmt& stmt) { return stmt.pCCB ? stmt.pCCB->iRowSetSize : 0; }

bool isProceeding(const cliStmt& stmt, int64_t row) {
  const SQLUSMALLINT* operations = stmt.pARD->pArrayStatusPtr;
  return !operations ||
         loadNumber<SQLUSMALLINT>(reinterpret_cast<const uint8_t*>(operations + row - 1)) ==
             SQL_ROW_PROCEED;
}

SQLRETURN CLI_scrolPositionRow(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  if (row < 1 || !stmt.pCCB) return fail(diag, Msg::InvalidCursorPosition);
  stmt.iSetPosRow = row;
  return CLI_sqlPositionInRowset(stmt, row - 1, diag);
}

SQLRETURN CLI_scrolReadRowsetAgain(cliStmt& stmt, cliDiagArea& diag) {
  const CCB* ccb = stmt.pCCB;
  // Only a cursor that the server scrolls can be asked for its rows again; rows that the driver
  // added on the client are not rows of the server's cursor.
  if (!ccb || !ccb->isScrollable() || ccb->iRowSetStart < 1 || ccb->iRowSetSize < 1 ||
      csmRowsetReachesRowHandles(*ccb)) {
    return SQL_SUCCESS;
  }
  const FetchRequest again{FetchType::Absolute, ccb->iRowSetStart, FetchFlag::FromServer};
  const int64_t rows = ccb->iRowSetSize;
  const RowForDriver hidden(stmt);
  return CLI_sqlFetch(stmt, again, rows, nullptr, nullptr, stmt.pDbcInfo->sqlcaConn, diag);
}

SQLRETURN CLI_scrolChangeRows(cliStmt& stmt, RowChangeKind kind, int64_t row, cliDiagArea& diag) {
  return startRows(stmt, kind, rangeOf(stmt, kind, row), diag);
}

SQLRETURN CLI_bulkFinishAdd(cliStmt& stmt, cliDiagArea& diag) {
  return startRows(stmt, RowChangeKind::Insert,
                   {1, arrayRows(stmt), RowsBy::Rowset, PendingOperation::BulkAdd}, diag);
}

SQLRETURN CLI_scrolChangeByBookmark(cliStmt& stmt, RowChangeKind kind, cliDiagArea& diag) {
  return startRows(
      stmt, kind, {1, arrayRows(stmt), RowsBy::Bookmark, PendingOperation::UpdateByBookmark}, diag);
}

SQLRETURN CLI_scrolPutData(cliStmt& stmt, const void* data, SQLLEN length, cliDiagArea& diag) {
  return CLI_execPutData(*stmt.positioned.pendingStmt, data, length, diag);
}

namespace {

// The rows after the one that waited for data, once its statement has run.
SQLRETURN resumeRows(cliStmt& stmt, SQLRETURN rc, cliDiagArea& diag) {
  cliPositionedContext& context = stmt.positioned;
  const PendingOperation operation = std::exchange(context.pendingOperation, {});
  const int64_t row = std::exchange(context.pendingRow, 0);
  RowTarget target{row, 1, context.pendingResultRow, true, operation == PendingOperation::BulkAdd};
  context.pendingStmt = nullptr;
  stmt.fNeedData = false;
  const RowChangeKind kind = kindOf(operation);
  LoopOutcome outcome{context.pendingAttempted, context.pendingChanged, context.pendingWithInfo};
  SQLRETURN result = SQL_SUCCESS;
  const SQLRETURN executed = afterExecution(stmt, kind, target, rc, diag);
  if (!takeRowResult(stmt, kind, target, executed, outcome, result)) return result;

  SQLRETURN described = SQL_SUCCESS;
  const dataDescriptor* description = CLI_scrolBaseDescription(stmt, diag, described);
  if (!description) return described;
  return runRows(stmt, kind, *description, remainderOf(stmt, operation, row), outcome, result,
                 diag);
}

}  // namespace

// The generated statement takes the values; once it has run, the operation goes on with the rows
// after the one that waited.
SQLRETURN CLI_scrolParamData(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag) {
  cliPositionedContext& context = stmt.positioned;
  context.operatedOn = true;
  const SQLRETURN rc = CLI_execParamData(*context.pendingStmt, pValue, diag);
  if (rc == SQL_NEED_DATA) return rc;
  return commitAfterRows(stmt, resumeRows(stmt, rc, diag), diag);
}

std::optional<SQLRETURN> CLI_scrolRefuseChange(cliStmt& stmt, RowChangeKind kind,
                                               cliDiagArea& diag) {
  return refuseCursor(stmt, kind, diag);
}

SQLRETURN CLI_scrolPositionForChange(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  const CCB* ccb = stmt.pCCB;
  if (!ccb || row < 1 || row > ccb->iRowSetSize) return fail(diag, Msg::InvalidCursorPosition);
  // A cursor that the server does not scroll stands where the last row it sent left it.
  if (!ccb->isScrollable() && !csmServerOnRowsetRow(*ccb, row - 1))
    return fail(diag, Msg::InvalidCursorPosition);
  if (const SQLRETURN rc = CLI_scrolPositionRow(stmt, row, diag); failed(rc)) return rc;
  if (csmRowsetReachesRowHandles(*stmt.pCCB))
    return refuseChange(*stmt.pDbcInfo, positionModule, rowAddedOnClient, diag);
  return SQL_SUCCESS;
}

SQLRETURN CLI_scrolKeepInsertedRow(cliStmt& stmt, std::span<const uint16_t> columns, int64_t& row,
                                   cliDiagArea& diag) {
  row = 0;
  const cliStmt* insert = stmt.positioned.insert.stmt;
  if (!insert) return SQL_SUCCESS;
  return CLI_scrolKeepAddedRow(stmt, *insert, columns, row, diag);
}

}  // namespace zn8
