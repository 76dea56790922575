// The cursor attribute word that the provider reads to learn what a rowset can do, and the number
// of rows of an open result.
#include "attr/statement.h"
#include "oledb/internal.h"
#include "request/request.h"

namespace zn8 {

uint64_t CLI_oledbCursorAttributes(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  return stmt.isCursorOpen() ? options.flOpenCursorAttrs.bits() : cursorKindOf(options).word.bits();
}

SQLRETURN CLI_oledbGetRowsetSize(cliStmt& stmt, int64_t& rows) {
  rows = 0;
  if (!stmt.isCursorOpen() || !stmt.pCCB) return fail(stmt.diag, Msg::InvalidCursorState);
  return CLI_sqlQueryRowCount(stmt, stmt.diag, rows);
}

}  // namespace zn8
