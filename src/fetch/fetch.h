// Describing a result and reading it: what the rest of the driver asks of this folder. Callers hold
// the connection's latch.
#pragma once

#include <zn8cli.h>

#include "api/handles.h"

namespace zn8 {

class OutText;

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

// The next rowset into the bound columns, for the driver's own statements.
SQLRETURN CLI_retrFetchBlock(cliStmt& stmt, cliDiagArea& diag);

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
SQLRETURN CLI_getdataGetDataApi(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& target);
// For the driver's own callers: `truncationIsSuccess` turns a cut text into plain success.
SQLRETURN CLI_getdataGetData(cliStmt& stmt, SQLUSMALLINT column, const GetDataTarget& target,
                             bool truncationIsSuccess);

// ---- Positioned operations ----

// A row change of SQLSetPos or SQLBulkOperations waits for data at execution; SQLParamData and
// SQLPutData hand the values to the statement that the driver generated for it.
bool CLI_scrolHasPendingData(const cliStmt& stmt);
SQLRETURN CLI_scrolParamData(cliStmt& stmt, SQLPOINTER* pValue, cliDiagArea& diag);
SQLRETURN CLI_scrolPutData(cliStmt& stmt, const void* data, SQLLEN length, cliDiagArea& diag);
// A cancel or a close ends the wait without running the change.
void CLI_scrolEndPendingData(cliStmt& stmt) noexcept;

// Frees what a statement kept of its closed cursor: the SQLGetData records and the changed rows.
void CLI_getdataRelease(cliStmt& stmt) noexcept;

}  // namespace zn8
