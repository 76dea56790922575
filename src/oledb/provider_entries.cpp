// The provider's small entries: a further statement on a statement's connection, the empty
// schema rowsets that it answers without asking the server, and the connection's OLE DB
// switches. Their conditions are posted on the connection, which the provider reads.
#include "api/frame.h"
#include "exec/exec.h"
#include "oledb/columns_rowset.h"

namespace zn8 {
namespace {

constexpr SqlddType name = nullable(SQLDD_VCSBCS), key = SQLDD_VCSBCS;
constexpr SqlddType guid = nullable(SQLDD_FBYTES), ordinal = nullable(SQLDD_INT4_LE);

constexpr CLI_frsColumnDef OleDbPrimaryKeysColumns[] = {
    {"TABLE_CATALOG", name, 0, 128}, {"TABLE_SCHEMA", name, 0, 128},
    {"TABLE_NAME", key, 0, 128},     {"COLUMN_NAME", key, 0, 128},
    {"COLUMN_GUID", guid, 0, 16},    {"COLUMN_PROPID", ordinal, 0, 4},
    {"ORDINAL", ordinal, 0, 4},      {"PK_NAME", key, 0, 128},
};

constexpr CLI_frsColumnDef OleDbForeignKeysColumns[] = {
    {"PK_TABLE_CATALOG", name, 0, 128}, {"PK_TABLE_SCHEMA", name, 0, 128},
    {"PK_TABLE_NAME", key, 0, 128},     {"PK_COLUMN_NAME", key, 0, 128},
    {"PK_COLUMN_GUID", guid, 0, 16},    {"PK_COLUMN_PROPID", ordinal, 0, 4},
    {"FK_TABLE_CATALOG", name, 0, 128}, {"FK_TABLE_SCHEMA", name, 0, 128},
    {"FK_TABLE_NAME", key, 0, 128},     {"FK_COLUMN_NAME", key, 0, 128},
    {"FK_COLUMN_GUID", guid, 0, 16},    {"FK_COLUMN_PROPID", ordinal, 0, 4},
    {"ORDINAL", ordinal, 0, 4},         {"UPDATE_RULE", key, 0, 128},
    {"DELETE_RULE", key, 0, 128},       {"PK_NAME", name, 0, 128},
    {"FK_NAME", name, 0, 128},          {"DEFERRABILITY", nullable(SQLDD_INT2_LE), 0, 2},
};

constexpr CLI_frsColumnDef OleDbColumnPrivilegesColumns[] = {
    {"GRANTOR", name, 0, 128},        {"GRANTEE", name, 0, 128},
    {"TABLE_CATALOG", name, 0, 128},  {"TABLE_SCHEMA", name, 0, 128},
    {"TABLE_NAME", key, 0, 128},      {"COLUMN_NAME", key, 0, 128},
    {"COLUMN_GUID", guid, 0, 16},     {"COLUMN_PROPID", ordinal, 0, 4},
    {"PRIVILEGE_TYPE", name, 0, 128}, {"IS_GRANTABLE", SQLDD_BOOL, 0, 2},
};

constexpr size_t emptyRowsetCapacity = 256;

struct EmptyRowsetShape {
  const ApiFunction& api;
  std::span<const CLI_frsColumnDef> columns;  // empty: no such rowset
};

EmptyRowsetShape shapeOf(int32_t rowsetType) {
  switch (EmptyRowset(rowsetType)) {
    case EmptyRowset::PrimaryKeys: return {Api::EmptyPrimaryKeysOLEDB, OleDbPrimaryKeysColumns};
    case EmptyRowset::ForeignKeys: return {Api::EmptyForeignKeysOLEDB, OleDbForeignKeysColumns};
    case EmptyRowset::ColumnPrivileges:
      return {Api::EmptyColumnPrivilegesOLEDB, OleDbColumnPrivilegesColumns};
  }
  return {Api::EmptyRowsetOLEDB, {}};
}

// The connection's diagnostics carry the call's function and conditions, cleared before its
// first check.
cliDiagArea& connectionDiagnostics(cliDbc& dbc, const ApiFunction& api) {
  dbc.diag.iApiFunction = api.number;
  CLI_errClearDiags(dbc.diag);
  return dbc.diag;
}

SQLRETURN recorded(cliDiagArea& diag, SQLRETURN rc) {
  diag.sReturnCode = rc;
  return rc;
}

}  // namespace

SQLRETURN SQLAllocStmtOLEDB(SQLHSTMT hStmt, SQLHSTMT* phStmt) {
  if (phStmt) *phStmt = SQL_NULL_HSTMT;
  return onStatement(
      {Api::AllocStmtOLEDB}, hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).pointer("phStmt", phStmt);
        if (t.phase() == TraceArgs::Phase::Success) t.handle("phStmt", *phStmt);
      },
      [&](cliStmt& stmt) {
        cliDbc& dbc = *stmt.pDbcInfo;
        cliDiagArea& diag = connectionDiagnostics(dbc, Api::AllocStmtOLEDB);
        if (!dbc.isConnected()) return recorded(diag, fail(diag, Msg::ConnectionClosed));
        if (!phStmt) return recorded(diag, fail(diag, Msg::InvalidArgument));
        dbc.sqlcaConn = emptySqlca();
        const cliStmt* added = CLI_allocNewStmt(dbc);
        if (!added) return recorded(diag, SQL_ERROR);
        *phStmt = toHandle(added->hStmt);
        return recorded(diag, SQL_SUCCESS);
      });
}

SQLRETURN SQLCreateEmptyRowsetOLEDB(SQLHSTMT hStmt, int32_t rowsetType) {
  const EmptyRowsetShape shape = shapeOf(rowsetType);
  return onStatement(
      {shape.api}, hStmt,
      [&](TraceArgs& t) { t.handle("hStmt", hStmt).integer("rowsetType", rowsetType); },
      [&](cliStmt& stmt) -> SQLRETURN {
        cliDbc& dbc = *stmt.pDbcInfo;
        cliDiagArea& diag = connectionDiagnostics(dbc, shape.api);
        if (!dbc.isConnected()) return fail(diag, Msg::ConnectionClosed);
        if (shape.columns.empty()) return fail(diag, Msg::InvalidArgument);
        cliClientResultSet& block = beginClientResultSet(stmt, shape.columns, emptyRowsetCapacity);
        block.cursorAttributes.set({CursorAttr::Static, CursorAttr::Scrollable});
        CLI_frsOpenResultSet(stmt);
        stmt.ulFetchCounter = 0;
        return SQL_SUCCESS;
      });
}

SQLRETURN SQLGetKeywordAttrsOLEDB(SQLHDBC hDbc, OleDbKeywordAttrs* pKeywordAttrs) {
  return onConnection(
      {Api::GetKeywordAttrsOLEDB}, hDbc,
      [&](TraceArgs& t) { t.handle("hDbc", hDbc).pointer("pKeywordAttrs", pKeywordAttrs); },
      [&](cliDbc& dbc) -> SQLRETURN {
        CLI_errClearDiags(dbc.diag);
        if (!dbc.isConnected()) return fail(dbc.diag, Msg::ConnectionClosed);
        if (!pKeywordAttrs) return fail(dbc.diag, Msg::InvalidArgument);
        const cliConnectOptions& options = dbc.options;
        *pKeywordAttrs = {options.fReturnCharAsWcharOledb ? 1u : 0u,
                          options.fSqlColumnsSortByOrdinalOledb ? 1u : 0u,
                          options.fReportIsLongForLongTypesOledb ? 1u : 0u};
        return SQL_SUCCESS;
      });
}

}  // namespace zn8
