// SQLFetchOLEDB's worker: moves through a result a rowset at a time and hands out the cursor
// manager's row handles, leaving out rows deleted through the provider when asked to.
#include <algorithm>

#include "csm/csm.h"
#include "fetch/fetch.h"
#include "oledb/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

// What the provider's fetch types ask of the server's cursor.
FetchType orientationOf(int16_t fetchType) {
  switch (fetchType) {
    case ZN8OLEDB_FETCH_RELATIVE: return FetchType::Relative;
    case ZN8OLEDB_FETCH_ABSOLUTE: return FetchType::Absolute;
    case ZN8OLEDB_FETCH_LAST: return FetchType::Last;
    default: return FetchType::First;
  }
}

bool isDeleted(const RowHandle& row) { return row.bfFlags.any({RowFlag::Hole, RowFlag::Deleted}); }

// One call of the fill loop: a rowset, asked again wider while rows are missing from it.
struct Fill {
  FetchType orientation = FetchType::First;
  int64_t rows = 0;
  int64_t offset = 0;
  bool reverse = false;
  bool loop = false;  // a backward move may widen the rowset towards the start
  bool skipDeleted = false;
  HROW* handles = nullptr;  // room for `rows` of them
};

struct Filled {
  SQLRETURN rc = SQL_SUCCESS;
  int64_t counted = 0;    // rows of the last rowset, deleted ones left out when asked
  int64_t delivered = 0;  // by the last request
};

class RowsetFetch {
 public:
  RowsetFetch(cliStmt& stmt, cliOledbFetchInfo& info) : stmt_(stmt), info_(info) {}

  bool isAdoNet() const { return stmt_.pDbcInfo->pEnvInfo->sAppType == AppType::AdoNet; }
  int64_t rowsetStart() const { return stmt_.pCCB ? stmt_.pCCB->iRowSetStart : beforeFirstRow; }

  SQLRETURN request(FetchType orientation, int64_t rows, int64_t offset, int64_t& delivered) {
    CLI_getdataResetForFetch(stmt_);
    cliDbc& dbc = *stmt_.pDbcInfo;
    const SQLRETURN rc = CLI_sqlFetch(stmt_, {orientation, offset}, rows, &delivered, nullptr,
                                      dbc.sqlcaConn, stmt_.diag);
    if (SQL_SUCCEEDED(rc)) {
      stmt_.flState.set(cliStmtState::Fetched);
      CLI_oledbNewRowset(stmt_);
    }
    return rc;
  }

  // The rows of the rowset, into the handles when there is room for them; at most `room`.
  int64_t count(int64_t delivered, bool reverse, bool skipDeleted, HROW* handles, int64_t room) {
    if (!stmt_.pCCB) return 0;
    CCB& ccb = *stmt_.pCCB;
    const int64_t rows = std::clamp<int64_t>(delivered, 0, ccb.iRowSetSize);
    Vector<RowHandle*> kept;
    for (RowHandle& row : std::span(ccb.pRowHandles).first(size_t(rows))) {
      if (!skipDeleted || !isDeleted(row)) kept.push_back(&row);
    }
    if (reverse) std::ranges::reverse(kept);
    const auto taken = std::min<int64_t>(std::ssize(kept), room);
    for (int64_t i = 0; handles && i < taken; ++i)
      handles[i] = CLI_oledbHandleOf(stmt_, *kept[size_t(i)]);
    return taken;
  }

  Filled fill(Fill f) {
    const int64_t wanted = f.rows;
    int64_t previous = 0, position = 0;
    Filled out;
    for (;;) {
      out.rc = request(f.orientation, f.rows, f.offset, out.delivered);
      if (!SQL_SUCCEEDED(out.rc)) return out;
      out.counted = count(out.delivered, f.reverse, f.skipDeleted, f.handles, wanted);
      if (!f.skipDeleted || out.counted >= wanted) return out;
      if (!f.loop) {
        // Forward: as many more rows as were deleted, from the same start, while there are more.
        if (out.delivered < f.rows) return out;
        f.rows += wanted - out.counted, f.offset = 0, f.orientation = FetchType::Relative;
        continue;
      }
      // Backward: the rowset widens and its start moves back by the rows still missing.
      position = position == 0 ? rowsetStart() : position + f.offset;
      if (position <= 1) return out;  // the rowset begins at the first row
      const int64_t missing = f.rows - out.counted;
      f.rows = wanted + missing;
      f.offset = previous - missing;
      previous = missing;
      f.orientation = FetchType::Relative;
    }
  }

  // How far the first row after the rowset last returned lies from the current rowset.
  int64_t base() const {
    if (info_.cRowsLastFetch <= 0) return (info_.dwEdgeFlags & ZN8OLEDB_BEFORE_FIRST) ? 1 : 0;
    return (info_.dwEdgeFlags & ZN8OLEDB_AFTER_LAST) ? 0 : info_.cRowsLastRequest;
  }

  // Backward moves stop at the first row, unless the cursor is dynamic.
  bool clipsBackwardMoves() const {
    const uint64_t word = CLI_oledbCursorAttributes(stmt_);
    constexpr uint64_t dynamic = ZN8OLEDB_CURSOR_SCROLLABLE | ZN8OLEDB_CURSOR_DYNAMIC;
    return (word & dynamic) != dynamic;
  }

  int64_t resultSetSize() {
    int64_t size = -1;
    if (!SQL_SUCCEEDED(CLI_sqlQueryRowCount(stmt_, stmt_.diag, size))) return -1;
    return size;
  }

  SQLRETURN forwardOnly(const FetchArguments& a) {
    info_.cRowsLastRequest = 0;
    int64_t delivered = 0;
    if (a.offset > 0) {
      const SQLRETURN rc = request(FetchType::Next, a.offset, 0, delivered);
      if (!SQL_SUCCEEDED(rc)) return rc;
    }
    const int64_t n = a.rows < 0 ? -a.rows : a.rows;
    const SQLRETURN rc = request(FetchType::Next, n, 0, delivered);
    if (SQL_SUCCEEDED(rc)) {
      const int64_t counted = count(delivered, false, false, info_.rghRows, n);
      info_.cRowsObtained = uint64_t(counted);
      info_.cRowsLastRequest = counted;
    }
    return rc;
  }

  SQLRETURN direct(const FetchArguments& a) {
    const int64_t n = a.rows < 0 ? -a.rows : a.rows;
    int64_t rows = n, offset = 0;
    const int64_t start = rowsetStart();
    switch (a.fetchType) {
      case ZN8OLEDB_FETCH_RELATIVE:
        if (a.rows > 0) {
          offset = base() + a.offset;
          if (a.offset < 0 && clipsBackwardMoves()) rows = clippedForward(start, offset, a, rows);
        } else {
          offset = a.offset + a.rows + base();
          if (offset < 0 && clipsBackwardMoves()) clipBackward(start, a, offset, rows);
        }
        break;
      case ZN8OLEDB_FETCH_ABSOLUTE: {
        int64_t p = a.offset >= 0 ? a.offset + 1 : a.offset;
        if (a.rows < 0) p += a.rows;
        offset = p;
        if (p <= 0 && a.offset > 0 && a.rows < 0) offset = 1, rows = a.offset;
        break;
      }
      default: break;
    }
    if (rows == 0) {
      if (isAdoNet()) info_.cRowsLastFetch = -1;
      return SQL_NO_DATA;
    }
    const bool backward = a.rows < 0;
    const Filled filled = fill({orientationOf(a.fetchType), rows, offset, backward,
                                backward || (isAdoNet() && a.fetchType == ZN8OLEDB_FETCH_LAST),
                                a.skipDeletedRows, info_.rghRows});
    info_.cRowsLastRequest = filled.delivered;
    info_.cRowsObtained = uint64_t(filled.counted);
    if (filled.rc == SQL_NO_DATA && isAdoNet()) info_.cRowsLastFetch = -1;
    if (SQL_SUCCEEDED(filled.rc)) info_.eLastFetchKind = ZN8OLEDB_FETCH_SEQUENTIAL;
    return filled.rc;
  }

  // A forward fetch that starts behind the current rowset: nothing before the first row.
  int64_t clippedForward(int64_t start, int64_t offset, const FetchArguments& a, int64_t rows) {
    if (start > 0 && start + offset > 0) return rows;
    if (start == 0 || start > 0) return isAdoNet() ? rows : 0;
    const int64_t size = resultSetSize();
    if (size > 0 && a.offset + size < 0) return 0;
    return rows;
  }

  // A backward fetch whose rows begin before the first row takes those from the first row on.
  void clipBackward(int64_t start, const FetchArguments& a, int64_t& offset, int64_t& rows) {
    if (start > 0 || a.offset > 0) {
      if (start + offset > 0) return;
      offset = 1 - start;
      rows = std::max<int64_t>(base() + a.offset + start - 1, 0);
    } else if (start == 0) {
      rows = 0;
    }
  }

  SQLRETURN skipping(const FetchArguments& a) {
    FetchType orientation = orientationOf(a.fetchType);
    int64_t b = 0;
    if (a.fetchType == ZN8OLEDB_FETCH_RELATIVE) b = base();
    if (a.fetchType == ZN8OLEDB_FETCH_ABSOLUTE)
      orientation = a.offset >= 0 ? FetchType::First : FetchType::Last;
    CCB& ccb = *stmt_.pCCB;
    csmSaveRowsetPosition(ccb);
    int64_t m = a.offset;
    if (m < 0) b += m;
    if (isAdoNet() && a.fetchType == ZN8OLEDB_FETCH_RELATIVE && m < -1 && rowsetStart() + b <= 0)
      m = 1;
    const int64_t skip = m < 0 ? -m : m;
    const Filled skipped =
        fill({orientation, skip, b, m < 0, m < 0 || (isAdoNet() && orientation == FetchType::Last),
              true, nullptr});
    const int64_t step = m > 0 ? skipped.delivered : 0;
    SQLRETURN rc = skipped.rc;
    if (SQL_SUCCEEDED(rc) && skipped.counted == skip) {
      rc = fetchAfterSkip(a, step);
    } else if (SQL_SUCCEEDED(rc) && isAdoNet()) {
      info_.cRowsLastRequest = step;
    }
    if (SQL_SUCCEEDED(rc)) {
      info_.eLastFetchKind = ZN8OLEDB_FETCH_SEQUENTIAL;
    } else if (!isAdoNet() && stmt_.pCCB) {
      csmRestoreRowsetPosition(*stmt_.pCCB);
    }
    return rc;
  }

  SQLRETURN fetchAfterSkip(const FetchArguments& a, int64_t step) {
    const int64_t n = a.rows < 0 ? -a.rows : a.rows;
    int64_t offset = step, rows = n;
    if (a.rows < 0) {
      offset = a.rows + step;
      const int64_t start = rowsetStart();
      if (offset < 0 && start + offset <= 0) rows = start + step, offset = 1 - start;
    }
    if (rows <= 0) return SQL_NO_DATA;
    const Filled filled =
        fill({FetchType::Relative, rows, offset, a.rows < 0, a.rows < 0, true, info_.rghRows});
    info_.cRowsLastRequest = filled.delivered;
    info_.cRowsObtained = uint64_t(filled.counted);
    return filled.rc;
  }

  SQLRETURN complete(SQLRETURN rc, const FetchArguments& a) {
    if (SQL_SUCCEEDED(rc)) {
      if (info_.cRowsLastRequest != 0) info_.cRowsLastFetch = a.rows;
      info_.dwEdgeFlags &= ~uint32_t(ZN8OLEDB_BEFORE_FIRST | ZN8OLEDB_AFTER_LAST);
    } else if (rc == SQL_NO_DATA) {
      info_.dwEdgeFlags |=
          rowsetStart() == beforeFirstRow ? ZN8OLEDB_BEFORE_FIRST : ZN8OLEDB_AFTER_LAST;
    }
    return rc;
  }

 private:
  cliStmt& stmt_;
  cliOledbFetchInfo& info_;
};

}  // namespace

SQLRETURN CLI_oledbFetchRows(cliStmt& stmt, const FetchArguments& fetch, cliOledbFetchInfo& info) {
  info.cRowsObtained = 0;
  // A cursor that was closed under the provider has no rowset to move from.
  if (!stmt.isCursorOpen() || !stmt.pCCB) return fail(stmt.diag, Msg::InvalidCursorState);
  RowsetFetch rowsets(stmt, info);
  SQLRETURN rc;
  if (info.fPositioned == 0) {
    rc = rowsets.forwardOnly(fetch);
  } else {
    if (info.fRestorePosition == 1) {
      csmRestoreRowsetPosition(*stmt.pCCB);
      info.fRestorePosition = 0;
    }
    rc = fetch.skipDeletedRows && fetch.offset != 0 ? rowsets.skipping(fetch)
                                                    : rowsets.direct(fetch);
  }
  return rowsets.complete(rc, fetch);
}

}  // namespace zn8
