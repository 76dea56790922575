// What a fetch left in the application's bound buffers, for the CLI trace and the product trace:
// one entry for each bound value of each fetched row.
#include "convert/byte_order.h"
#include "fetch/internal.h"
#include "platform/log/log.h"

namespace zn8 {
namespace {

// The bookmark column comes first where there are bookmarks to show.
size_t firstTracedColumn(const cliStmt& stmt) {
  const bool bookmarks = stmt.stmtOptions.iUseBookmarks != SQL_UB_OFF &&
                         cursorAttributes(stmt).all({CursorAttr::Scrollable, CursorAttr::Static});
  return bookmarks ? 0 : 1;
}

// Read as the fetch wrote it: a bind offset may leave it at any alignment.
int64_t lengthAt(const SQLLEN* where) {
  return loadNumber<SQLLEN>(reinterpret_cast<const uint8_t*>(where));
}

SQLLEN valueLength(const BoundValue& bound) {
  if (bound.indicator && lengthAt(bound.indicator) == SQL_NULL_DATA) return SQL_NULL_DATA;
  return bound.octetLength ? lengthAt(bound.octetLength) : SQL_NTS;
}

void traceValue(int64_t row, size_t column, const cliAppDescRecord& record,
                const BoundValue& bound) {
  traceItems([&](TraceArgs& t) {
    t.integer("iRow", row + 1)
        .integer("iCol", int64_t(column))
        .symbol("fCType", ConstKind::CTypeIndex, int64_t(record.CType))
        .value("rgbValue", {record.CType, bound.data, valueLength(bound), record.iBufferLength});
    if (bound.octetLength) t.integer("pcbValue", lengthAt(bound.octetLength));
    if (bound.indicator && bound.indicator != bound.octetLength)
      t.integer("piIndicator", lengthAt(bound.indicator));
  });
}

}  // namespace

void CLI_scrolTraceRowset(const cliStmt& stmt, int64_t rows) {
  if (!isTracing() && !isProbing()) return;
  const cliDescriptor& ard = *stmt.pARD;
  if (ard.app.empty()) return;
  const size_t last =
      std::min<size_t>(size_t(std::max<int16_t>(ard.sCount, 0)), ard.app.size() - 1);
  for (int64_t row = 0; row < rows; ++row) {
    for (size_t column = firstTracedColumn(stmt); column <= last; ++column) {
      const cliAppDescRecord& record = ard.app[column];
      if (!record.pBuffer) continue;
      traceValue(row, column, record, ard.addressesOf(record, size_t(row)));
    }
  }
}

}  // namespace zn8
