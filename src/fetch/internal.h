// What the files of this folder share.
#pragma once

#include <string_view>

#include "api/frame.h"
#include "convert/convert.h"
#include "fetch/fetch.h"
#include "platform/drda/drda.h"
#include "request/request.h"

namespace zn8 {

// ---- State checks that several functions share, in the order they are made ----

extern const StateCheck<cliStmt> preparedOrExecuted;  // HY010

// ---- The statement and its cursor ----

bool serverOffers(const cliDbc& dbc, ServerFeature feature);

// The actual word of the open cursor, else the one that the statement asks for. Inline, as every
// SQLGetData reads it.
inline Flags<CursorAttr> cursorAttributes(const cliStmt& stmt) {
  if (stmt.isCursorOpen()) return stmt.stmtOptions.flOpenCursorAttrs;
  return requestedCursorAttributes(stmt);
}
// Whether statements of this type may have a result set.
bool mayHaveResult(const cliStmt& stmt);

// ---- Fetching ----

// One rowset, whichever export asked for it.
struct RowsetFetch {
  FetchKind by;  // the function that fetches, which the cursor then remembers
  FetchRequest request;
  int64_t rows;
  SQLUSMALLINT* rowStatus;
  SQLULEN* rowsFetched;
};
SQLRETURN CLI_retrFetchRowset(cliStmt& stmt, const RowsetFetch& fetch);
// The next rowset of SQLFetch or SQLFetchScroll(SQL_FETCH_NEXT), of the statement's size into its
// status and count: a rowset of one row that lies in hand is stepped to.
SQLRETURN CLI_retrFetchNext(cliStmt& stmt, FetchKind by, int64_t offset = 0);
// Traces the bound values of the first `rows` rows of the rowset, while a trace is on.
void CLI_scrolTraceRowset(const cliStmt& stmt, int64_t rows);

// ---- Descriptions ----

enum class Asker { DescribeCol, ColAttribute };

// The data descriptor that describes the result, after asking the server for one at `level` if
// need be. Null after an error, whose code is in `rc`; `rc` may also be a warning.
const dataDescriptor* chooseDescription(cliStmt& stmt, Asker asker, DescribeLevel level,
                                        SQLRETURN& rc);

inline bool isBetween(SqlddType type, SqlddType first, SqlddType last) {
  return baseType(type) >= first && baseType(type) <= last;
}

// The column size and decimal digits of SQLDescribeCol, also reported by column attributes.
int64_t columnSizeOf(const cliDbc& dbc, const DDEntry& entry);
int64_t decimalDigitsOf(const cliDbc& dbc, const DDEntry& entry);

// The name of column `column` (from 1), with its code page.
struct NamedText {
  std::string_view text;  // a name that lives elsewhere
  CodePage codePage;
  String own;  // or a name that the driver made, which moves with the record

  std::string_view view() const { return own.empty() ? text : std::string_view(own); }
};
NamedText columnName(const cliStmt& stmt, const dataDescriptor& description, size_t column);
// The code page of the names in a description: its own, else the client's, else the local one.
CodePage nameCodePageOf(const cliDbc& dbc, const dataDescriptor& description);

// Copies a text out to the application; a cut posts 01004 for `column`.
SQLRETURN copyOut(cliStmt& stmt, const OutText& out, std::string_view text, CodePage source,
                  int32_t column);

// The arguments that SQLBindCol and SQLGetData trace alike: the column and the application's
// buffer for it.
inline TraceArgs& traceColumnBuffer(TraceArgs& t, SQLHSTMT hStmt, SQLUSMALLINT iCol,
                                    SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                    SQLLEN* pcbValue) {
  return t.handle("hStmt", hStmt)
      .integer("iCol", iCol)
      .symbol("fCType", ConstKind::CType, fCType)
      .pointer("rgbValue", rgbValue)
      .integer("cbValueMax", cbValueMax)
      .pointer("pcbValue", pcbValue);
}

}  // namespace zn8
