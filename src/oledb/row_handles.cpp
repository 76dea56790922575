// The row handles that the provider is given. A handle names a row by the rowset that it was
// handed out with and the row's place in it, so that once a fetch has replaced that rowset the
// handle names no row, even where its place now holds another.
#include <atomic>

#include "csm/csm.h"
#include "oledb/internal.h"

namespace zn8 {
namespace {

// One count for the whole process, so that a handle of another statement's rowset names no row
// here either.
std::atomic<uint32_t> rowsetsHandedOut{0};

constexpr int placeBits = 32;
constexpr HROW placeMask = (HROW(1) << placeBits) - 1;

}  // namespace

void CLI_oledbNewRowset(cliStmt& stmt) {
  uint32_t number = 0;
  while (number == 0) number = rowsetsHandedOut.fetch_add(1, std::memory_order_relaxed) + 1;
  stmt.oledbRowset = number;
}

HROW CLI_oledbHandleOf(cliStmt& stmt, const RowHandle& row) {
  if (stmt.oledbRowset == 0) CLI_oledbNewRowset(stmt);
  const auto place = uint64_t(&row - stmt.pCCB->pRowHandles.data()) + 1;
  return (HROW(stmt.oledbRowset) << placeBits) | HROW(place);
}

std::optional<int64_t> CLI_oledbRowOf(const cliStmt& stmt, HROW handle) {
  const CCB* ccb = stmt.pCCB;
  if (!ccb || stmt.oledbRowset == 0 || (handle >> placeBits) != stmt.oledbRowset)
    return std::nullopt;
  const auto row = int64_t(handle & placeMask);
  if (row < 1 || row > int64_t(ccb->iRowSetSize)) return std::nullopt;
  return row;
}

}  // namespace zn8
