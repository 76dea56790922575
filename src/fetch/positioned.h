// What SQLSetPos and SQLBulkOperations share: the texts of the statements that the driver
// generates against the cursor's base table, the statements themselves, and the one loop that
// runs them over the rows.
// Private to this folder.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "fetch/internal.h"

namespace zn8 {

// ---- Texts ----
//
// Every name is written as a delimited identifier with its double quotes doubled, so that no
// name can change what the statement does; every value is a parameter marker.

String delimitedIdentifier(std::string_view name);

struct BaseTable {
  String schema;  // empty: unqualified
  String table;
};

// A value of `forms` for each column; without them every value is a marker.
String insertText(const BaseTable& table, std::span<const String> columns,
                  std::span<const ValueForm> forms = {});
String updateText(const BaseTable& table, std::span<const String> columns,
                  std::string_view condition, std::span<const ValueForm> forms = {});
String deleteText(const BaseTable& table, std::string_view condition);
// " WHERE CURRENT OF name"
String currentOfCondition(std::string_view cursorName);
// " WHERE "K1"=? AND "K2"=?"
String keyCondition(std::span<const String> keys);
// How a column's value is compared with the table's, each its own condition. Equality in SQL pads
// the shorter of two strings and leaves out the digits of a fraction of a second that a value
// didn't bring, so a varying string compares its trailing blanks or its length as well, and a
// timestamp cut short looks for a value within the fraction that it brought.
enum class Comparison : uint8_t {
  Equal,           // "A"=?
  Null,            // "A" IS NULL
  Within,          // "A">=? AND "A"<?
  EqualAndBlanks,  // "A"=? AND LENGTH("A")-LENGTH(RTRIM("A"))=?
  EqualAndLength,  // "A"=? AND LENGTH("A")=?
};
struct ComparedColumn {
  String name;
  Comparison how = Comparison::Equal;
};
// "SELECT COUNT(*) FROM T WHERE "A"=? AND "B" IS NULL"
String countText(const BaseTable& table, std::span<const ComparedColumn> columns);

// ---- The generated statements ----
//
// One for each kind of change, built for the columns that a row gives values for and prepared on
// an internal statement of the connection.

// The server refuses a change, in its own words.
SQLRETURN refuseChange(cliDbc& dbc, std::string_view module, int32_t sqlcode, cliDiagArea& diag);
cliGeneratedStmt& generatedFor(cliStmt& stmt, RowChangeKind kind);
// A name of the description in the code page of the statement's text.
std::optional<String> textName(const cliStmt& stmt, const dataDescriptor& description,
                               std::string_view name);

// What one row of the application's buffers gives the generated statement.
struct RowValues {
  Vector<uint16_t> columns;  // result columns, from 1, that take part
  Vector<BoundValue> values;
  Vector<uint16_t> unsettable;  // given a value, but mapped to no base column
};
// The values of element `row` (from 1) of the bound arrays.
RowValues rowValues(const cliStmt& stmt, const dataDescriptor& description, int64_t row);
// Whether a changed column's lengths name a value that the statement can take.
bool namesAValue(const cliStmt& stmt, const BoundValue& value);
// A dynamic cursor's UPDATE and DELETE name the row by its key values, not by the cursor.
bool usesKeys(const cliStmt& stmt, RowChangeKind kind);
SQLRETURN prepareFor(cliStmt& stmt, RowChangeKind kind, const dataDescriptor& description,
                     const RowValues& row, cliDiagArea& diag);
// The row's values become the parameters of the statement, from the first marker on.
SQLRETURN bindRow(cliStmt& stmt, cliStmt& internal, const dataDescriptor& description,
                  const RowValues& row, cliDiagArea& diag);
// Under concurrency by values: whether the base table still holds a row with every value that the
// cursor delivered for row `rowsetRow` (row `resultRow` of the result set, 0 where not known) in
// the columns that can be compared, or that a change through the cursor left in it since; a column
// of a long type is not compared.
SQLRETURN CLI_scrolRowStillAsDelivered(cliStmt& stmt, const dataDescriptor& description,
                                       int64_t rowsetRow, int64_t resultRow, bool& unchanged,
                                       cliDiagArea& diag);
// After an update through the cursor under concurrency by values, the row is compared by what it
// holds now: the values that the update gave its columns, in the C types they were given in.
SQLRETURN CLI_scrolNoteChangedValues(cliStmt& stmt, const dataDescriptor& description,
                                     int64_t rowsetRow, int64_t resultRow, const RowValues& row,
                                     std::span<const cliKeyValue> given);
// The key values of row `rowsetRow`, as parameters from marker `first` on.
SQLRETURN CLI_scrolBindKeyValues(cliStmt& stmt, cliStmt& internal,
                                 const dataDescriptor& description, int64_t rowsetRow,
                                 SQLUSMALLINT first, cliDiagArea& diag);

// ---- Operations on the rows of the rowset ----
//
// A row number counts from 1 within the rowset; 0 stands for every row of it. Each writes the
// row-status array, counts failed rows in `positioned.rowErrorCount` and returns SQL_ERROR when
// every row that it tried failed.

// Makes row `row` of the rowset the cursor's current row, at the server too.
SQLRETURN CLI_scrolPositionRow(cliStmt& stmt, int64_t row, cliDiagArea& diag);

SQLRETURN CLI_scrolChangeRows(cliStmt& stmt, RowChangeKind kind, int64_t row, cliDiagArea& diag);
inline SQLRETURN CLI_scrolInsertRows(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  return CLI_scrolChangeRows(stmt, RowChangeKind::Insert, row, diag);
}
inline SQLRETURN CLI_scrolUpdateRow(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  return CLI_scrolChangeRows(stmt, RowChangeKind::Update, row, diag);
}
inline SQLRETURN CLI_scrolDeleteRow(cliStmt& stmt, int64_t row, cliDiagArea& diag) {
  return CLI_scrolChangeRows(stmt, RowChangeKind::Delete, row, diag);
}

// SQLBulkOperations SQL_ADD: a row from every element of the bound arrays.
SQLRETURN CLI_bulkFinishAdd(cliStmt& stmt, cliDiagArea& diag);
// SQL_UPDATE_BY_BOOKMARK and SQL_DELETE_BY_BOOKMARK: the rows whose bookmarks the bound
// bookmark column holds, with the values of the same elements.
SQLRETURN CLI_scrolChangeByBookmark(cliStmt& stmt, RowChangeKind kind, cliDiagArea& diag);
inline SQLRETURN CLI_bulkUpdateByBookmark(cliStmt& stmt, cliDiagArea& diag) {
  return CLI_scrolChangeByBookmark(stmt, RowChangeKind::Update, diag);
}
inline SQLRETURN CLI_bulkDeleteByBookmark(cliStmt& stmt, cliDiagArea& diag) {
  return CLI_scrolChangeByBookmark(stmt, RowChangeKind::Delete, diag);
}
// A bookmark in the width of the C type that its column is bound with; none when it is not bound.
std::optional<int64_t> CLI_scrolBookmarkOf(const cliStmt& stmt, int64_t element);

// After the INSERT of an added row: the row joins the rows that the cursor keeps on the client,
// as the last of its result set, whose number `row` then is; 0 when it can't join them.
SQLRETURN CLI_scrolKeepAddedRow(cliStmt& stmt, const cliStmt& insert,
                                std::span<const uint16_t> columns, int64_t& row, cliDiagArea& diag);

// Reads the rowset's rows from the server again, into the cursor's buffers alone: no bound column,
// status or count of the application changes.
SQLRETURN CLI_scrolReadRowsetAgain(cliStmt& stmt, cliDiagArea& diag);

// The rowset's rows as the last fetch left them.
int64_t rowsetRowCount(const cliStmt& stmt);

// Whether an operation on every row of the rowset takes row `row` (from 1): the row-operation
// array, where there is one, doesn't tell it to ignore the row.
bool isProceeding(const cliStmt& stmt, int64_t row);

// The cursor's kinds, by its attribute word.
bool isDynamicScrollable(Flags<CursorAttr> word);
bool isKeysetDriven(Flags<CursorAttr> word);
// Whether rows change through the cursor: the server opened it for changes, or it is dynamic.
bool changesRows(const cliStmt& stmt);
// Whether a change through the cursor is refused for its concurrency, as ODBC refuses one through
// a read-only cursor (HY092): no row changes through it, and its concurrency reads back read-only.
bool refusesForConcurrency(const cliStmt& stmt);

// Drops the generated statements and forgets the pending operation.
void CLI_scrolReleaseContext(cliStmt& stmt) noexcept;

}  // namespace zn8
