// A row that SQLSetPos or SQLBulkOperations adds through a cursor whose rows the client keeps
// joins them as the last row of the result set, in the form in which the INSERT sent its values,
// so that the cursor scrolls to it and a bookmark names it.
#include <algorithm>
#include <ranges>

#include "convert/value_writer.h"
#include "csm/csm.h"
#include "fetch/positioned.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view fetchModule = "SQLCLIFE";
constexpr auto noSqlca = uint8_t(WireIndicator::Null);  // the row's SQLCA group is null

// Each value as the INSERT wrote it, and a null for each column that it left out.
std::shared_ptr<dataDescriptor> describeAddedRow(const dataDescriptor& result,
                                                 std::span<const uint16_t> columns,
                                                 const cliKeptValues& kept) {
  auto dd = makeShared<dataDescriptor>(result);
  dd->byteOrder = kept.byteOrder;
  size_t next = 0;
  for (size_t i = 0; i < dd->entries.size(); ++i) {
    if (next < columns.size() && columns[next] == i + 1) {
      dd->entries[i] = kept.entries[next++];
    } else {
      dd->entries[i].type = nullable(dd->entries[i].type);
    }
  }
  return dd;
}

Bytes addedRow(size_t columns, std::span<const uint16_t> inserted, const cliKeptValues& kept) {
  Bytes row{noSqlca, uint8_t(WireIndicator::Present)};
  size_t next = 0;
  for (size_t i = 0; i < columns; ++i) {
    if (next < inserted.size() && inserted[next] == i + 1) {
      const Bytes& value = kept.values[next++];
      row.insert(row.end(), value.begin(), value.end());
    } else {
      row.push_back(uint8_t(WireIndicator::Null));
    }
  }
  return row;
}

// A column of an added row that the INSERT gave no value is described as the result describes
// it, and holds a null.
DDEntry placeholderOf(const DDEntry& result) {
  DDEntry entry = result;
  entry.type = nullable(entry.type);
  return entry;
}

// One description serves every row added to the cursor. A null reads under any nullable entry,
// so a column takes the form of the first value that a row gives it, and a later row joins unless
// it gives a value in another form.
bool describesAlso(dataDescriptor& added, const dataDescriptor& result, const dataDescriptor& row,
                   std::span<const uint16_t> columns) {
  if (added.entries.size() != row.entries.size()) return false;
  const auto valued = [&](size_t i) {
    return added.entries[i] != placeholderOf(result.entries[i]);
  };
  const bool earlierValues =
      std::ranges::any_of(std::views::iota(size_t(0), added.entries.size()), valued);
  if (!columns.empty() && earlierValues && added.byteOrder != row.byteOrder) return false;
  Vector<DDEntry> merged = added.entries;
  for (const uint16_t column : columns) {
    const size_t i = column - 1;
    if (merged[i] == row.entries[i]) continue;
    if (valued(i)) return false;
    merged[i] = row.entries[i];
  }
  added.entries = std::move(merged);
  if (!columns.empty()) added.byteOrder = row.byteOrder;
  return true;
}

// Only a cursor that numbers its rows on the client takes them, and only values that lie in the
// row: a LOB value follows the request.
bool canJoin(const CCB* ccb, std::span<const uint16_t> columns, const cliKeptValues& kept) {
  if (!ccb || !ccb->isScrollable() || isDynamicScrollable(ccb->bfAttributes) || !ccb->pResultDD)
    return false;
  if (kept.values.size() != columns.size()) return false;
  return std::ranges::none_of(
      kept.entries, [](const DDEntry& entry) { return wireLayout(entry).kind == WireLayout::Lob; });
}

}  // namespace

SQLRETURN CLI_scrolCountRowsBeforeAdding(cliStmt& stmt, cliDiagArea& diag) {
  const CCB* ccb = stmt.pCCB;
  if (!ccb || !ccb->isScrollable() || isDynamicScrollable(ccb->bfAttributes)) return SQL_SUCCESS;
  int64_t rows = 0;
  return CLI_sqlQueryRowCount(stmt, diag, rows);
}

SQLRETURN CLI_scrolKeepAddedRow(cliStmt& stmt, const cliStmt& insert,
                                std::span<const uint16_t> columns, int64_t& row,
                                cliDiagArea& diag) {
  row = 0;
  CCB* ccb = stmt.pCCB;
  const cliKeptValues& kept = insert.keptValues;
  if (!canJoin(ccb, columns, kept)) return SQL_SUCCESS;
  std::shared_ptr<dataDescriptor> described = describeAddedRow(*ccb->pResultDD, columns, kept);
  // The cursor reads all the rows it was given under one description.
  if (ccb->pBindDD && !describesAlso(*ccb->pBindDD, *ccb->pResultDD, *described, columns))
    return SQL_SUCCESS;

  Request request(*stmt.pDbcInfo, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.pCsrMgrCB = ccb;
  request.expect(cliReplyKind::Fetch);
  Zrc rc = csmEnableRowHandles(uci, RowCollection::Begin);
  if (!failed(rc)) rc = csmReceiveQueryData(uci, addedRow(ccb->pResultDD->size(), columns, kept));
  if (!failed(rc)) rc = csmEnableRowHandles(uci, RowCollection::Record);
  const SQLRETURN finished = request.finish(Zrc::Ok, fetchModule, stmt.sStmtType);
  if (failed(rc)) return fail(diag, Msg::UnexpectedFailure);
  if (failed(finished)) return finished;

  if (!ccb->pBindDD) ccb->pBindDD = std::move(described);
  row = ccb->iResultSetSize;
  cliPositionedContext& context = stmt.positioned;
  context.operatedOn = true;
  if (context.lastRowNumber < 0) context.lastRowNumber = row - 1;
  return SQL_SUCCESS;
}

}  // namespace zn8
