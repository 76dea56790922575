// Rowsets that start a number of rows away from a bookmark, forwards or backwards, and the
// repeat of a fetch after a row of it was updated. A bookmark is a row's number in the result
// set; rows that the rowset's deletions marked may be passed over, neither returned nor counted.
#include <algorithm>

#include "csm/csm.h"
#include "diag/diag.h"
#include "oledb/internal.h"
#include "oledb/rowset.h"
#include "request/request.h"

namespace zn8 {
namespace {

bool isDeleted(const CCB& ccb, int64_t row) { return csmRowMarks(ccb, row).has(RowFlag::Hole); }

// The rows that the cursor's result set holds; learned from the server when it is not known.
SQLRETURN resultSetSize(cliStmt& stmt, int64_t& size) {
  if (const SQLRETURN rc = CLI_oledbGetRowsetSize(stmt, size); failed(rc)) return rc;
  return size < 0 ? fail(stmt.diag, Msg::InvalidCursorPosition) : SQL_SUCCESS;
}

// `steps` rows on from `row` (back for a negative count); rows marked deleted don't count when
// they are skipped. None when the move leaves the result set.
std::optional<int64_t> moveBy(const CCB& ccb, int64_t row, int64_t steps, bool skipDeleted,
                              int64_t size) {
  if (!skipDeleted) {
    const int64_t to = row + steps;
    return to >= 1 && to <= size ? std::optional(to) : std::nullopt;
  }
  const int64_t direction = steps < 0 ? -1 : 1;
  for (int64_t left = steps < 0 ? -steps : steps; left > 0;) {
    row += direction;
    if (row < 1 || row > size) return std::nullopt;
    if (!isDeleted(ccb, row)) --left;
  }
  return row;
}

// The first and last rows of a block of `wanted` rows that begins at `start` and goes on in
// `direction`, lengthened past rows marked deleted when they are skipped, and cut at the ends
// of the result set.
struct Block {
  int64_t first = 0;
  int64_t rows = 0;
};
Block blockOf(const CCB& ccb, int64_t start, int64_t wanted, int64_t direction, bool skipDeleted,
              int64_t size) {
  int64_t row = start;
  int64_t last = start;
  for (int64_t taken = 0; taken < wanted && row >= 1 && row <= size; row += direction) {
    last = row;
    if (!skipDeleted || !isDeleted(ccb, row)) ++taken;
  }
  const int64_t first = std::min(start, last);
  return {first, std::max(start, last) - first + 1};
}

// The block becomes the rowset; its handles, from the start row on, go to the provider.
SQLRETURN fetchBlock(cliStmt& stmt, Block block, bool backward, bool skipDeleted,
                     cliOledbFetchInfo& info) {
  CLI_oledbSaveRowsetPosition(stmt, info);
  cliDbc& dbc = *stmt.pDbcInfo;
  int64_t delivered = 0;
  const SQLRETURN rc = CLI_sqlFetch(stmt, {FetchType::Absolute, block.first}, block.rows,
                                    &delivered, nullptr, dbc.sqlcaConn, stmt.diag);
  info.cRowsLastBookmarkFetch = delivered;
  if (!SQL_SUCCEEDED(rc)) return rc;
  CLI_oledbNewRowset(stmt);
  const Vector<RowHandle*> rows =
      csmListRowsetRows(*stmt.pCCB, {.skipHoles = skipDeleted, .lastFirst = backward});
  if (info.rghRows) {
    for (size_t i = 0; i < rows.size(); ++i) info.rghRows[i] = CLI_oledbHandleOf(stmt, *rows[i]);
  }
  info.cRowsObtained = rows.size();
  info.eLastFetchKind = ZN8OLEDB_FETCH_AT_BOOKMARK;
  return rc;
}

SQLRETURN fetchRowsAt(cliStmt& stmt, int64_t bookmark, int64_t offset, int64_t count,
                      cliOledbFetchInfo& info, bool skipDeleted) {
  info.cRowsObtained = 0;
  if (bookmark == 0) return fail(stmt.diag, Msg::InvalidBookmark);
  // Rows are found by their numbers, which only a cursor that scrolls knows.
  if (!stmt.pCCB->isScrollable()) return fail(stmt.diag, Msg::InvalidFetchType);
  if (count == 0) return SQL_SUCCESS;
  int64_t size = 0;
  if (const SQLRETURN rc = resultSetSize(stmt, size); failed(rc)) return rc;

  // Any negative bookmark stands for the last row.
  const int64_t marked = bookmark < 0 ? size : bookmark;
  if (marked < 1 || marked > size) return SQL_SUCCESS;
  const std::optional<int64_t> start = moveBy(*stmt.pCCB, marked, offset, skipDeleted, size);
  if (!start) return SQL_SUCCESS;  // before the first row or after the last
  const bool backward = count < 0;
  const int64_t wanted = backward ? -count : count;
  const Block block = blockOf(*stmt.pCCB, *start, wanted, backward ? -1 : 1, skipDeleted, size);
  return fetchBlock(stmt, block, backward, skipDeleted, info);
}

// A row that an update changed is fetched again, once, with the rowset it belongs to.
SQLRETURN redoLastFetch(cliStmt& stmt, HROW hRow, cliOledbFetchInfo& info) {
  CCB& ccb = *stmt.pCCB;
  const std::optional<int64_t> row = CLI_oledbRowOf(stmt, hRow);
  if (!row) return fail(stmt.diag, Msg::InvalidCursorPosition);
  const Flags<RowFlag> flags = ccb.pRowHandles[size_t(*row - 1)].bfFlags;
  if (!flags.has(RowFlag::ChangedByConsumer) || flags.has(RowFlag::Refreshed)) return SQL_SUCCESS;
  const int64_t rows = info.eLastFetchKind == ZN8OLEDB_FETCH_AT_BOOKMARK
                           ? info.cRowsLastBookmarkFetch
                           : info.cRowsLastRequest;
  cliDbc& dbc = *stmt.pDbcInfo;
  const SQLRETURN rc =
      CLI_sqlFetch(stmt, {FetchType::Relative, 0}, std::max<int64_t>(uint32_t(rows), 1), nullptr,
                   nullptr, dbc.sqlcaConn, stmt.diag);
  if (SQL_SUCCEEDED(rc) && stmt.pCCB && *row <= stmt.pCCB->iRowSetSize)
    csmMarkRow(*stmt.pCCB, *row, RowFlag::Refreshed);
  return rc;
}

}  // namespace

void CLI_oledbSaveRowsetPosition(cliStmt& stmt, cliOledbFetchInfo& info) {
  if (info.fRestorePosition != 0) return;
  csmSaveRowsetPosition(*stmt.pCCB);
  info.fRestorePosition = 1;
}

SQLRETURN CLI_oledbFetchRowsAt(cliStmt& stmt, int64_t bookmark, int64_t offset, int64_t rows,
                               cliOledbFetchInfo* info, bool skipDeleted) {
  if (!info) return fail(stmt.diag, Msg::InvalidArgument);
  return fetchRowsAt(stmt, bookmark, offset, rows, *info, skipDeleted);
}

SQLRETURN CLI_oledbRedoLastFetch(cliStmt& stmt, HROW hRow, cliOledbFetchInfo* info) {
  if (!info) return fail(stmt.diag, Msg::InvalidArgument);
  return redoLastFetch(stmt, hRow, *info);
}

}  // namespace zn8
