// Describing a result and reading it: what the rest of the driver asks of this folder. Callers hold
// the connection's latch.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <span>

#include "blocks/handles.h"

namespace zn8 {

class OutText;
template <class Block>
struct Call;

// ---- Description ----

// A bookmark column exists: bookmarks are on, and the cursor keeps every row on the client.
bool hasBookmarkColumn(const cliStmt& stmt);
// Bookmarks are made by the driver rather than by the server.
bool hasFixedBookmarks(const cliStmt& stmt);

// The description of a query's result at `level` at least, as column attributes read it: the
// prepare's while it agrees with the open cursor's, otherwise asked of the server again. Null
// after an error, whose code is in `rc`.
const dataDescriptor* CLI_retrDescribeResult(cliStmt& stmt, DescribeLevel level, SQLRETURN& rc);

// One column as SQLDescribeCol reports it. Every pointer but `name` may be null; `name`'s
// capacity is in bytes of the application's encoding.
struct ColumnDescription {
  SQLSMALLINT* sqlType = nullptr;
  SQLULEN* columnSize = nullptr;
  SQLSMALLINT* decimalDigits = nullptr;
  SQLSMALLINT* nullable = nullptr;
};
SQLRETURN CLI_retrDescribeCol(cliStmt& stmt, SQLUSMALLINT column, const OutText& name,
                              const ColumnDescription& out);

// One field of a column. `isString` tells which of `text` and `number` was answered.
SQLRETURN CLI_retrColAttribute(cliStmt& stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                               const OutText& text, SQLLEN* number, bool& isString);
// The same from a descriptor of the caller's choice, whose column exists.
SQLRETURN CLI_retrColAttributeValue(cliStmt& stmt, const dataDescriptor& description,
                                    SQLUSMALLINT column, SQLUSMALLINT field, const OutText& text,
                                    SQLLEN* number, bool& isString);

// ---- Binding ----

// SQLBindCol without its frame; errors go to `diag`.
SQLRETURN CLI_retrBindCol(cliStmt& stmt, SQLSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                          SQLLEN capacity, SQLLEN* length, cliDiagArea& diag);

struct FileBinding {
  SQLCHAR* names = nullptr;
  SQLSMALLINT* nameLengths = nullptr;
  SQLUINTEGER* options = nullptr;
  SQLSMALLINT longestName = 0;
  SQLLEN* stringLengths = nullptr;
  SQLLEN* indicators = nullptr;
};
SQLRETURN CLI_retrBindFileToCol(cliStmt& stmt, SQLSMALLINT column, const FileBinding& files,
                                cliDiagArea& diag);

// ---- Fetching ----

// SQLFetch's call as its export describes it to the frame.
const Call<cliStmt>& CLI_retrFetchCall();
// The next rowset into the bound columns, for the driver's own statements.
SQLRETURN CLI_retrFetchBlock(cliStmt& stmt, cliDiagArea& diag);
// Readies a forward-only cursor with no LOB column, that no fetch has moved yet, to step to its
// first row as to any other (csmRowsInHand()), once the first fetch's choice of the columns' types
// is made: with no LOB column, there is none to make. Any other cursor stays as it is.
void CLI_retrReadyFirstStep(cliStmt& stmt, CCB& ccb);

// Notes that a row of the result set (from 1) was changed through the cursor; a later change of
// the same row takes the place of the earlier one.
void CLI_scrolHashRowStatus(cliStmt& stmt, int64_t row, RowChange change);

// Every fetch starts SQLGetData afresh on the new row.
void CLI_getdataResetForFetch(cliStmt& stmt);

// ---- SQLGetData ----

struct GetDataTarget {
  SQLSMALLINT cType = SQL_C_DEFAULT;
  SQLPOINTER value = nullptr;
  SQLLEN capacity = 0;
  SQLLEN* length = nullptr;
  // A driver's own caller, which gives no buffer: the whole value goes, terminated, into the
  // column's state record, whose `savedCopy` it then reads.
  bool wholeIntoKept = false;
};

// The whole value behind the LOB locator in column `column` (from 1) of the statement's current
// row, whose type `type` is, converted to `cType`: into `value`, `capacity` bytes, as far as it
// goes, terminated where the C type is text; `length` receives its whole length, or
// SQL_NULL_DATA. Where the conversion goes in pieces, only what the buffer takes is asked of the
// server. A locator C type gives the locator itself. Ok, Truncated with 01004 posted, or another
// failure after posting its own diagnostics.
Zrc CLI_getdataGetLongData(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type,
                           void* value, SQLLEN capacity, SQLLEN* length, cliDiagArea& diag);
// The same into `whole`, which is made as long as the value.
Zrc CLI_getdataReadThroughLocator(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type,
                                  Bytes& whole, SQLLEN& length, cliDiagArea& diag);
// For the driver's own callers: `truncationIsSuccess` turns a cut text into plain success.
SQLRETURN CLI_getdataGetData(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& target,
                             bool truncationIsSuccess);

// ---- Positioned operations ----

// While a row change of SQLSetPos or SQLBulkOperations waits for data at execution
// (CLI_scrolHasPendingData), SQLParamData and SQLPutData hand the values to the statement that the
// driver generated for it.
SQLRETURN CLI_scrolParamData(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag);
SQLRETURN CLI_scrolPutData(cliStmt& stmt, const void* data, SQLLEN length, cliDiagArea& diag);

// ---- Row changes whose values another caller binds ----
//
// The OLE DB row changes generate their statements as SQLSetPos does, on the same internal
// statements, and bind the consumer's values to them themselves.

enum class RowChangeKind : uint8_t { Insert, Update, Delete };

// What a generated INSERT or UPDATE gives a column it names.
enum class ValueForm : uint8_t { Marker, Default };
struct ChangedColumn {
  uint16_t column = 0;  // of the result, from 1
  ValueForm form = ValueForm::Marker;
};

// The description that names the base table and column of each result column: the server's, or
// the analysis of the query. Null after an error, whose code is then in `rc`.
const dataDescriptor* CLI_scrolBaseDescription(cliStmt& stmt, cliDiagArea& diag, SQLRETURN& rc);
// Whether a generated INSERT or UPDATE may name result column `column` (from 1).
bool CLI_scrolIsChangeable(const cliStmt& stmt, const dataDescriptor& description, size_t column);
// A cursor that can't change rows of that kind refuses them, as SQLSetPos does.
std::optional<SQLRETURN> CLI_scrolRefuseChange(cliStmt& stmt, RowChangeKind kind,
                                               cliDiagArea& diag);
// How a value for result column `column` (from 1) is sent: its type, column size and digits.
struct ColumnParameter {
  SqlddType type = SQLDD_NONE;
  int64_t size = 0;
  int16_t digits = 0;
};
ColumnParameter CLI_scrolColumnParameter(const cliStmt& stmt, const dataDescriptor& description,
                                         size_t column);
// Builds the statement for `columns` (a DELETE names none) and prepares it on the cursor's
// internal statement of that kind, which `internal` then names.
SQLRETURN CLI_scrolPrepareChange(cliStmt& stmt, RowChangeKind kind,
                                 const dataDescriptor& description,
                                 std::span<const ChangedColumn> columns, cliStmt*& internal,
                                 cliDiagArea& diag);
// The internal statement prepared for that kind, if any.
cliStmt* CLI_scrolChangeStatement(cliStmt& stmt, RowChangeKind kind);
// The statements of a dynamic cursor name the row by its key: after the cursor was put on row
// `row` of the rowset (from 1), its key values are bound to the prepared statement of that kind
// from marker `firstMarker` on. Nothing to do for a cursor that names its row as CURRENT OF.
SQLRETURN CLI_scrolBindRowKey(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                              int64_t row, SQLUSMALLINT firstMarker, cliDiagArea& diag);
// Makes row `row` of the rowset (from 1) the one that WHERE CURRENT OF names, at the server too.
// A row that the client added to the result set is refused (-508), and so, on a cursor that the
// server does not scroll, is any row but the one that its cursor stands on (HY109).
SQLRETURN CLI_scrolPositionForChange(cliStmt& stmt, int64_t row, cliDiagArea& diag);
// Before a row is added through a cursor that keeps its rows on the client: the rows of the
// server's result set are counted, so that a server whose cursor then sees the new row does not
// count it among them too.
SQLRETURN CLI_scrolCountRowsBeforeAdding(cliStmt& stmt, cliDiagArea& diag);
// After the generated INSERT ran: the row joins the rows the cursor keeps, as the last of the
// result set, whose number `row` then is; 0 when it can't join them. `columns` are those whose
// markers took values, in their order; the others join as nulls.
SQLRETURN CLI_scrolKeepInsertedRow(cliStmt& stmt, std::span<const uint16_t> columns, int64_t& row,
                                   cliDiagArea& diag);

// Frees what a statement kept of its closed cursor: the SQLGetData records and the changed rows.
void CLI_getdataRelease(cliStmt& stmt) noexcept;

}  // namespace zn8
