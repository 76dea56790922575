// SQLSpecialColumns where the server's catalog procedure doesn't answer: a SELECT of the server's
// view of row identifiers, of the table that CLISchema names, or of the view defined inline over
// the base catalog.
#include "catalog/column_views.h"
#include "catalog/select.h"

namespace zn8 {
namespace {

constexpr std::string_view specialColumnsHeader =
    " SYSJVQ.SQLSPECIALCOLUMNS ( SCOPE, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, "
    "BUFFER_LENGTH, DECIMAL_DIGITS, PSEUDO_COLUMN, TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NULLABLE, "
    "JDBC_DATA_TYPE ) ";

String specialColumnsList(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const AppType app = dbc.pEnvInfo->sAppType;
  const TypeDescribe d(stmt, false);
  return concat("SELECT SCOPE, COLUMN_NAME, ", dataTypeExpression(d, dbc),
                typeNameExpression(d, app), columnSizePiece(dbc, "COLUMN_SIZE"),
                columnsBufferLength(d, app), " DECIMAL_DIGITS, PSEUDO_COLUMN ");
}

}  // namespace

SQLRETURN selectSpecialColumns(cliStmt& stmt, const SpecialColumnsQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const std::string_view body[] = {specialColumnsViewBody()};
  String text = selectFrom(dbc, specialColumnsList(stmt),
                           {"SPECIALCOLUMNS", "SQLSPECIALCOLUMNS", specialColumnsHeader,
                            specialColumnsPreamble(), body});
  CatalogStatement select(stmt, diag);
  // The scope asked for is the least that an identifier must last: one of a longer scope serves.
  text += "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND SCOPE >= ? ";
  select.bind(query.names.schema, selectNameSize);
  select.bind(query.names.table, selectNameSize);
  select.bind(int16_t(query.scope));
  if (query.identifierType == SQL_ROWVER) text += "AND PSEUDO_COLUMN = 2 ";
  if (lengthOf(query.names.catalog) != 0) {
    text += "AND TABLE_CAT = ? ";
    select.bind(query.names.catalog, selectNameSize);
  }
  if (query.nullable == SQL_NO_NULLS) text += "AND NULLABLE = 0 ";
  text += "ORDER BY 1,2";
  return select.runQuery(text, "SQLSpecialColumns1");
}

}  // namespace zn8
