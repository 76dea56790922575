// Column-wise multi-row input: inside the application's chain, each execution's single row is
// copied into the driver's buffers, one column per parameter, and the buffered rows go to the
// server as one array execution when the buffers are full, when the request would grow past
// 20 MiB, or when the chain ends. A MERGE sends the rows that met a duplicate key again.
#include <cstring>
#include <new>

#include "convert/convert.h"
#include "exec/internal.h"
#include "platform/log/log.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr int32_t defaultRowCapacity = 100;
// The request that an array of buffered rows may make.
constexpr uint64_t mostRequestBytes = 20 * 1024 * 1024;
constexpr int32_t duplicateKey = -803;

// The terminator that a text buffer may hold besides its buffer length.
int32_t terminatorSize(CType type) {
  switch (type) {
    case CType::WChar:
    case CType::DbChar: return 2;
    case CType::Char:
    case CType::Datalink: return 1;
    default: return 0;
  }
}

bool isText(CType type) { return terminatorSize(type) > 0; }

// The bytes of a text given as SQL_NTS, when its terminator lies within the buffer.
std::optional<size_t> terminatedLength(CType type, const uint8_t* data, SQLLEN bufferLength) {
  const size_t room = size_t(bufferLength);
  if (terminatorSize(type) == 1) {
    const size_t length = strnlen(reinterpret_cast<const char*>(data), room);
    return length < room ? std::optional(length) : std::nullopt;
  }
  for (size_t at = 0; at + 1 < room; at += 2) {
    if (data[at] == 0 && data[at + 1] == 0) return at;
  }
  return std::nullopt;
}

// What one parameter of the row puts into its column.
struct ColumnValue {
  const uint8_t* data = nullptr;
  size_t bytes = 0;  // copied from `data`
  SQLLEN octetLength = 0;
  SQLLEN indicator = 0;
};

SQLLEN read(const SQLLEN* at) {
  SQLLEN value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The value of parameter `number` as its column takes it, or nothing when the row must run by
// itself: a text longer than its buffer, or without a terminator in it, a value given at
// execution, or a value with no buffer.
std::optional<ColumnValue> columnValue(const cliStmt& stmt, int16_t number) {
  const cliDescriptor& apd = *stmt.pAPD;
  const cliAppDescRecord& record = apd.app[size_t(number)];
  const BoundValue bound = apd.addressesOf(record, 0);
  if (asksForDataAtExecution(bound)) return std::nullopt;
  ColumnValue value;
  value.indicator = bound.indicator ? read(bound.indicator) : 0;
  if (value.indicator == SQL_NULL_DATA || value.indicator == SQL_DEFAULT_PARAM) {
    value.octetLength = value.indicator;
    return value;
  }
  if (!bound.data) return std::nullopt;
  value.data = bound.data;
  if (!hasVariableLength(record.CType)) {
    value.bytes = size_t(CLI_execColumnElementSize(stmt, number));
    value.octetLength = SQLLEN(value.bytes);
    value.indicator = value.octetLength;
    return value;
  }
  const SQLLEN given = bound.octetLength ? read(bound.octetLength) : SQL_NTS;
  std::optional<size_t> length;
  if (given == SQL_NTS) {
    if (isText(record.CType))
      length = terminatedLength(record.CType, bound.data, record.iBufferLength);
  } else if (given >= 0 && given <= record.iBufferLength) {
    length = size_t(given);
  }
  if (!length) return std::nullopt;
  value.bytes = *length;
  value.octetLength = value.indicator = SQLLEN(*length);
  return value;
}

// While the buffered rows are sent, the statement's descriptors point at the buffers: column-wise,
// with no offset or operations, one status entry a row, and no count of processed rows to report
// to the application, whose bindings hold one row.
class BuffersInPlace {
 public:
  explicit BuffersInPlace(cliStmt& stmt) : apd_(*stmt.pAPD), ipd_(*stmt.pIPDExternal) {
    cliColumnBuffers& buffers = stmt.pDbcInfo->columnBuffers;
    saved_.reserve(buffers.pColumnBuffers.size());
    for (size_t k = 0; k < buffers.pColumnBuffers.size(); ++k) {
      cliAppDescRecord& record = apd_.app[k + 1];
      cliColumnBuffer& column = buffers.pColumnBuffers[k];
      saved_.push_back(
          {record.pBuffer, record.iBufferLength, record.OctetLengthPtr, record.IndicatorPtr});
      record.pBuffer = column.data.data();
      record.iBufferLength = column.elementSize;
      record.OctetLengthPtr = column.octetLengths.data();
      record.IndicatorPtr = column.indicators.data();
    }
    apd_.iBindType = SQL_BIND_BY_COLUMN;
    apd_.pBindOffsetPtr = nullptr;
    apd_.pArrayStatusPtr = nullptr;
    apd_.uiArraySize = SQLULEN(buffers.iBufferedRows);
    ipd_.pArrayStatusPtr = buffers.pRowStatus.data();
    ipd_.pRowsProcessedPtr = nullptr;
    bump();
  }
  BuffersInPlace(const BuffersInPlace&) = delete;
  ~BuffersInPlace() {
    for (size_t k = 0; k < saved_.size(); ++k) {
      cliAppDescRecord& record = apd_.app[k + 1];
      record.pBuffer = saved_[k].buffer;
      record.iBufferLength = saved_[k].bufferLength;
      record.OctetLengthPtr = saved_[k].octetLength;
      record.IndicatorPtr = saved_[k].indicator;
    }
    apd_.iBindType = bindType_;
    apd_.pBindOffsetPtr = offset_;
    apd_.pArrayStatusPtr = operations_;
    apd_.uiArraySize = 1;
    ipd_.pArrayStatusPtr = status_;
    ipd_.pRowsProcessedPtr = processed_;
    bump();
  }

 private:
  // What was worked out for the bindings before (a single row's plan of its inputs) holds for
  // neither the buffers nor the application's bindings again.
  void bump() {
    apd_.bindGeneration.bump();
    ipd_.bindGeneration.bump();
  }

  struct Binding {
    void* buffer;
    SQLLEN bufferLength;
    SQLLEN* octetLength;
    SQLLEN* indicator;
  };
  cliDescriptor& apd_;
  cliDescriptor& ipd_;
  Vector<Binding> saved_;
  int32_t bindType_ = apd_.iBindType;
  SQLLEN* offset_ = apd_.pBindOffsetPtr;
  SQLUSMALLINT* operations_ = apd_.pArrayStatusPtr;
  SQLUSMALLINT* status_ = ipd_.pArrayStatusPtr;
  SQLULEN* processed_ = ipd_.pRowsProcessedPtr;
};

// Runs one execution of the statement at once, ahead of nothing the chain still holds: what was
// queued travels with it. Its records name the member of the chain that `firstMember` gives.
SQLRETURN runNow(cliStmt& stmt, cliDiagArea& diag, ChainState doing) {
  cliDbc& dbc = *stmt.pDbcInfo;
  dbc.flChainState.set(doing);
  dbc.replyQueue.release(ChainReason::Application);
  if (dbc.pConHandle) dbc.pConHandle->request.clear(RequestFlag::Chain);
  const SQLRETURN rc = CLI_execExecute(stmt, diag);
  dbc.flChainState.clear(doing);
  CLI_sqlOpenChain(dbc, ChainReason::Application);
  return rc;
}

// A row that the buffers can't take runs by itself, after the rows buffered before it.
SQLRETURN runAlone(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  SQLRETURN rc = CLI_execRetryMerge(stmt, diag);
  if (rc == SQL_ERROR || rc == SQL_STILL_EXECUTING) return rc;
  traceNote("Flushing Single Row", dbc.iChainRows);
  dbc.iChainSuccessCount = dbc.iChainRows - 1;
  return worse(rc, runNow(stmt, diag, ChainState::RunningAlone));
}

// Gives the records that the array execution added the members' own numbers for the rows'.
void numberByMember(cliDiagArea& diag, size_t from, const cliColumnBuffers& buffers) {
  for (size_t index = from; index < diag.records.size(); ++index) {
    int64_t& row = diag.records[index].iRowNumber;
    if (row >= 1 && row <= int64_t(buffers.members.size())) row = buffers.members[size_t(row - 1)];
  }
}

void moveRow(cliColumnBuffers& buffers, size_t from, size_t to) {
  for (cliColumnBuffer& column : buffers.pColumnBuffers) {
    const size_t size = size_t(column.elementSize);
    std::memmove(&column.data[to * size], &column.data[from * size], size);
    column.octetLengths[to] = column.octetLengths[from];
    column.indicators[to] = column.indicators[from];
  }
  buffers.members[to] = buffers.members[from];
}

// Moves the rows that failed with a duplicate key to the front, and forgets their records, which
// the next attempt replaces. Gives how many there are; `othersFailed` tells of rows that failed
// for another reason, and so for good.
int32_t keepDuplicateKeyRows(const cliStmt& stmt, cliDiagArea& diag, size_t from,
                             bool& othersFailed) {
  cliColumnBuffers& buffers = stmt.pDbcInfo->columnBuffers;
  int32_t kept = 0;
  Vector<int32_t> again;
  for (int32_t row = 0; row < buffers.iBufferedRows; ++row) {
    if (buffers.pRowStatus[size_t(row)] != SQL_PARAM_ERROR) continue;
    const bool duplicate =
        size_t(row) < stmt.rowSqlcodes.size() && stmt.rowSqlcodes[size_t(row)] == duplicateKey;
    othersFailed = othersFailed || !duplicate;
    if (!duplicate) continue;
    again.push_back(buffers.members[size_t(row)]);
    moveRow(buffers, size_t(row), size_t(kept++));
  }
  for (size_t index = diag.records.size(); index > from; --index) {
    const int64_t member = diag.records[index - 1].iRowNumber;
    if (std::ranges::find(again, member) != again.end()) diag.records.erase(index - 1);
  }
  return kept;
}

SQLRETURN sendBufferedRows(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliColumnBuffers& buffers = dbc.columnBuffers;
  std::fill(buffers.pRowStatus.begin(), buffers.pRowStatus.end(), SQLUSMALLINT{SQL_PARAM_UNUSED});
  const size_t from = diag.records.size();
  dbc.iChainSuccessCount = 0;
  SQLRETURN rc;
  {
    const BuffersInPlace inPlace(stmt);
    rc = runNow(stmt, diag, ChainState::Sending);
  }
  dbc.iChainSuccessCount = dbc.iChainRows;
  numberByMember(diag, from, buffers);
  return rc;
}

bool retriesDuplicateKeys(const cliStmt& stmt) {
  return stmt.pDbcInfo->fMergeRetry && stmt.sStmtType == StmtType::Merge &&
         stmt.stmtOptions.sRetryOnMerge > 0;
}

void allocateColumns(cliStmt& stmt) {
  cliColumnBuffers& buffers = stmt.pDbcInfo->columnBuffers;
  const int32_t configured = stmt.pDbcInfo->options.iRetryOnMergeArraySize;
  buffers.iBufferRowCap = configured > 0 ? configured : defaultRowCapacity;
  const size_t rows = size_t(buffers.iBufferRowCap);
  buffers.pColumnBuffers.clear();
  buffers.pColumnBuffers.resize(size_t(stmt.pAPD->sCount));
  for (size_t k = 0; k < buffers.pColumnBuffers.size(); ++k) {
    cliColumnBuffer& column = buffers.pColumnBuffers[k];
    traceNote("Allocating memory for parameter", int64_t(k + 1));
    column.elementSize = CLI_execColumnElementSize(stmt, int16_t(k + 1));
    column.data.assign(rows * size_t(column.elementSize), 0);
    column.octetLengths.assign(rows, 0);
    column.indicators.assign(rows, 0);
  }
  buffers.pRowStatus.assign(rows + 1, SQLUSMALLINT{SQL_PARAM_UNUSED});
  buffers.members.assign(rows, 0);
  buffers.iBufferedRows = 0;
  buffers.iBufferedBytes = 0;
}

void copyRow(cliColumnBuffers& buffers, std::span<const ColumnValue> values, int32_t member) {
  const size_t row = size_t(buffers.iBufferedRows);
  for (size_t k = 0; k < values.size(); ++k) {
    cliColumnBuffer& column = buffers.pColumnBuffers[k];
    uint8_t* element = &column.data[row * size_t(column.elementSize)];
    std::memset(element, 0, size_t(column.elementSize));
    if (values[k].bytes > 0) std::memcpy(element, values[k].data, values[k].bytes);
    column.octetLengths[row] = values[k].octetLength;
    column.indicators[row] = values[k].indicator;
  }
  buffers.members[row] = member;
  ++buffers.iBufferedRows;
}

}  // namespace

int32_t CLI_execColumnElementSize(const cliStmt& stmt, int16_t number) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (number < 1 || size_t(number) >= apd.app.size()) return 0;
  const cliAppDescRecord& record = apd.app[size_t(number)];
  if (hasVariableLength(record.CType)) {
    if (record.iBufferLength <= 0 || record.iBufferLength >= longestColumnElement) return 0;
    return int32_t(record.iBufferLength) + terminatorSize(record.CType);
  }
  // A numeric structure is as large whatever its precision.
  if (record.CType == CType::PackedDecimal && record.Precision != 0) {
    return int32_t(record.Precision) + 1;
  }
  return fixedSizeOf(record.CType);
}

bool asksForDataAtExecution(const BoundValue& value) {
  const SQLLEN* length = value.indicator ? value.indicator : value.octetLength;
  if (!length) return false;
  const SQLLEN given = read(length);
  return given == SQL_DATA_AT_EXEC || given <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

SQLRETURN CLI_execAllocColumnBuffers(cliStmt& stmt, cliDiagArea& diag) {
  try {
    allocateColumns(stmt);
  } catch (const std::bad_alloc&) {
    return fail(diag, Msg::OutOfMemory);
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_execFlushParamBuffers(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliColumnBuffers& buffers = dbc.columnBuffers;
  const int32_t member = ++dbc.iChainRows;
  Vector<ColumnValue> values;
  values.reserve(buffers.pColumnBuffers.size());
  for (size_t k = 0; k < buffers.pColumnBuffers.size(); ++k) {
    const std::optional<ColumnValue> value = columnValue(stmt, int16_t(k + 1));
    if (!value) return runAlone(stmt, diag);
    values.push_back(*value);
  }
  if (CLI_sqlBuildInputDD(stmt, diag) == SQL_ERROR) return SQL_ERROR;
  const uint64_t estimate = stmt.pInputDD ? CLI_sqlRowRequestSize(*stmt.pInputDD) : 0;
  if (estimate > mostRequestBytes) return runAlone(stmt, diag);

  SQLRETURN rc = SQL_SUCCESS;
  if (buffers.iBufferedBytes + estimate >= mostRequestBytes) {
    rc = CLI_execRetryMerge(stmt, diag);
    if (rc == SQL_ERROR || rc == SQL_STILL_EXECUTING) return rc;
  }
  dbc.flChainState.set(ChainState::Copying);
  copyRow(buffers, values, member);
  dbc.flChainState.clear(ChainState::Copying);
  buffers.iBufferedBytes += estimate;
  if (buffers.iBufferedRows >= buffers.iBufferRowCap)
    rc = worse(CLI_execRetryMerge(stmt, diag), rc);
  return rc;
}

SQLRETURN CLI_execRetryMerge(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliColumnBuffers& buffers = dbc.columnBuffers;
  if (buffers.iBufferedRows == 0) return SQL_SUCCESS;
  const size_t from = diag.records.size();
  SQLRETURN rc = sendBufferedRows(stmt, diag);
  const int16_t retries = retriesDuplicateKeys(stmt) ? stmt.stmtOptions.sRetryOnMerge : 0;
  bool othersFailed = false;
  for (int16_t retry = 1; rc == SQL_ERROR && retry <= retries; ++retry) {
    const int32_t again = keepDuplicateKeyRows(stmt, diag, from, othersFailed);
    if (again == 0) break;
    const int32_t sent = buffers.iBufferedRows;
    buffers.iBufferedRows = again;
    char note[80];
    std::snprintf(note, sizeof note, "Retrying the Merge statement for %d time with %d row(s)",
                  int(retry), int(again));
    pdLog(LogLevel::Info, "CLI_execRetryMerge", note);
    // A resent row is in the table once it succeeds; the rows that stood are counted already.
    rc = sendBufferedRows(stmt, diag);
    buffers.iBufferedRows = sent;
    if (retry == retries && rc == SQL_ERROR) CLI_errPostMsg(Msg::RetriesExhausted, diag);
  }
  if (othersFailed) rc = SQL_ERROR;
  buffers.iBufferedRows = 0;
  buffers.iBufferedBytes = 0;
  return rc;
}

SQLRETURN CLI_execFreeArrayBuffers(cliStmt& stmt, cliDiagArea&) {
  stmt.pDbcInfo->columnBuffers = cliColumnBuffers{};
  return SQL_SUCCESS;
}

}  // namespace zn8
