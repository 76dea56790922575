// SQLSpecialColumns where the server's catalog procedure doesn't answer: no row identifier at all
// for a scope that none can keep, else a SELECT of the server's view of row identifiers, of the
// table that CLISchema names, or of the view defined inline over the base catalog.
#include "catalog/client_result.h"
#include "catalog/column_views.h"
#include "catalog/select.h"

namespace zn8 {
namespace {

constexpr CLI_frsColumnDef specialColumns[] = {
    {"SCOPE", nullable(SQLDD_INT2_LE), 0, 2},
    {"COLUMN_NAME", nullable(SQLDD_VCSBCS), 0, 128},
    {"DATA_TYPE", nullable(SQLDD_INT2_LE), 0, 2},
    {"TYPE_NAME", nullable(SQLDD_VCSBCS), 0, 261},
    {"COLUMN_SIZE", nullable(SQLDD_INT4_LE), 0, 4},
    {"BUFFER_LENGTH", nullable(SQLDD_INT4_LE), 0, 4},
    {"DECIMAL_DIGITS", nullable(SQLDD_INT2_LE), 0, 2},
    {"PSEUDO_COLUMN", nullable(SQLDD_INT2_LE), 0, 2},
};
constexpr size_t emptyResultCapacity = 1024;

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

// A row identifier lasts only as long as the rows stay as they are: within the transaction under
// repeatable read or serializable, and never for the whole session.
bool rowIdentifierCanLast(const cliStmt& stmt, SQLUSMALLINT scope) {
  if (scope == SQL_SCOPE_SESSION) return false;
  if (scope != SQL_SCOPE_TRANSACTION) return true;
  const int32_t isolation = stmt.stmtOptions.fTxnIsolation;
  return isolation == SQL_TXN_REPEATABLE_READ || isolation == SQL_TXN_SERIALIZABLE;
}

SQLRETURN openNoSpecialColumns(cliStmt& stmt) {
  beginClientResultSet(stmt, specialColumns, emptyResultCapacity);
  CLI_frsOpenResultSet(stmt);
  return SQL_SUCCESS;
}

SQLRETURN selectSpecialColumns(cliStmt& stmt, const SpecialColumnsQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const std::string_view body[] = {specialColumnsViewBody()};
  String text = selectFrom(dbc, specialColumnsList(stmt),
                           {"SPECIALCOLUMNS", "SQLSPECIALCOLUMNS", specialColumnsHeader,
                            specialColumnsPreamble(), body});
  CatalogStatement select(stmt, diag);
  text += "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND SCOPE = ? ";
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
