// SQLTablePrivileges and SQLColumnPrivileges on a server without catalog procedures: a SELECT of
// the server's privilege views, of the tables that CLISchema names, or of the views defined
// inline over the server's authority tables.
#include "api/util.h"
#include "catalog/select.h"
#include "config/keyword.h"
#include "platform/os/memory.h"

namespace zn8 {
namespace {

// One privilege as the authority tables record it: the column of SYSTABAUTH that holds it for a
// whole table, or the PRIVTYPE of SYSCOLAUTH that holds it for one column.
struct Grant {
  std::string_view privilege;
  std::string_view tableColumn;  // empty: granted on columns, by `columnType`
  std::string_view columnType = {};
  bool grantable = true;  // CONTROL never is
};

// A table's own privileges, then those of each of its aliases.
constexpr Grant tableGrants[] = {
    {"ALTER", "ALTERAUTH"},   {"DELETE", "DELETEAUTH"}, {"CONTROL", "CONTROLAUTH", {}, false},
    {"INDEX", "INDEXAUTH"},   {"INSERT", "INSERTAUTH"}, {"REFERENCES", "REFAUTH"},
    {"SELECT", "SELECTAUTH"}, {"UPDATE", "UPDATEAUTH"},
};
constexpr Grant aliasGrants[] = {
    {"ALTER", "ALTERAUTH"},   {"CONTROL", "CONTROLAUTH", {}, false},
    {"DELETE", "DELETEAUTH"}, {"INDEX", "INDEXAUTH"},
    {"INSERT", "INSERTAUTH"}, {"REFERENCES", "REFAUTH"},
    {"SELECT", "SELECTAUTH"}, {"UPDATE", "UPDATEAUTH"},
};
// The privileges that a column has, from its table's authority or its own.
constexpr Grant columnGrants[] = {
    {"REFERENCES", "REFAUTH"}, {"REFERENCES", {}, "R"},  {"UPDATE", "UPDATEAUTH"},
    {"UPDATE", {}, "U"},       {"SELECT", "SELECTAUTH"}, {"INSERT", "INSERTAUTH"},
};

// One SELECT of a view body: the rows of one privilege, of the tables or of their aliases, with
// a row for each column when `ofColumns`.
String grantRows(const Grant& grant, bool ofAliases, bool ofColumns) {
  const bool byColumn = grant.tableColumn.empty();
  const std::string_view creator = byColumn ? "P.CREATOR" : "A.TCREATOR";
  const std::string_view table = byColumn ? "P.TNAME" : "A.TTNAME";
  const std::string_view holder = byColumn ? "P" : "A";
  String from = byColumn ? String("SYSJVQ.SYSCOLAUTH P") : String("SYSJVQ.SYSTABAUTH A");
  String where;
  const auto also = [&](std::string_view condition) {
    where += concat(where.empty() ? " WHERE " : " AND ", condition);
  };
  if (ofAliases) {
    from += ", SYSJVQ.SYSTABLES T, TABLE(SYSPROC.BASE_TABLE(T.CREATOR, T.NAME)) AS B";
    also(concat("T.TYPE = 'A' AND B.BASESCHEMA = ", creator, " AND B.BASENAME = ", table));
  }
  if (ofColumns) {
    from += ", SYSJVQ.SYSCOLUMNS C";
    also(concat("C.TBCREATOR = ", creator, " AND C.TBNAME = ", table));
    if (byColumn) also("C.NAME = P.COLNAME");
  }
  String grantable;
  if (byColumn) {
    also(concat("P.PRIVTYPE = '", grant.columnType, "'"));
    grantable = "CAST( CASE P.GRANTABLE WHEN 'G' THEN 'YES' ELSE 'NO' END AS VARCHAR(3) )";
  } else if (grant.grantable) {
    also(concat("A.", grant.tableColumn, " IN ('Y', 'G')"));
    grantable = concat("CAST( CASE A.", grant.tableColumn,
                       " WHEN 'G' THEN 'YES' ELSE 'NO' END AS VARCHAR(3) )");
  } else {
    also(concat("A.", grant.tableColumn, " = 'Y'"));
    grantable = "CAST( 'NO' AS VARCHAR(3) )";
  }
  return concat(
      "SELECT CAST( NULL AS VARCHAR(128) ), ",
      ofAliases ? String("RTRIM(T.CREATOR), T.NAME") : concat("RTRIM(", creator, "), ", table),
      ofColumns ? ", C.NAME" : "", ", RTRIM(", holder, ".GRANTOR), RTRIM(", holder,
      ".GRANTEE), CAST( '", grant.privilege, "' AS VARCHAR(10) ), ", grantable,
      ", CAST( NULL AS VARCHAR(8) ) FROM ", from, where);
}

String viewBody(std::span<const Grant> own, std::span<const Grant> ofAliases, bool ofColumns) {
  String body;
  for (const Grant& grant : own)
    body += concat(body.empty() ? "" : " UNION ", grantRows(grant, false, ofColumns));
  for (const Grant& grant : ofAliases) body += concat(" UNION ", grantRows(grant, true, ofColumns));
  return body + " ";
}

const String& tablePrivilegesBody() {
  static const Lasting<String> body{viewBody(tableGrants, aliasGrants, false)};
  return *body;
}

const String& columnPrivilegesBody() {
  static const Lasting<String> body{viewBody(columnGrants, columnGrants, true)};
  return *body;
}

std::string_view keywordText(const cliDbc& dbc, std::string_view keyword) {
  return CLI_utlStrTrim(keywordValue(dbc.keywordList, keyword).value_or(""));
}

// The restrictions that the connection's keywords ask for, before those of the arguments.
void keywordConditions(const cliDbc& dbc, Conditions& where) {
  if (const std::string_view list = schemaListText(dbc); !list.empty())
    where.add(concat("TABLE_SCHEM IN (", list, ") "));
  const std::string_view dbName = CLI_utlStrTrim(dbc.szDbName);
  if (!dbName.empty() && readsCatalogView(dbc)) where.add("DBNAME = ? ", String(dbName), 8);
  if (const std::string_view list = keywordText(dbc, "GRANTORLIST"); !list.empty())
    where.add(concat("GRANTOR IN (", list, ") "));
  if (const std::string_view list = keywordText(dbc, "GRANTEELIST"); !list.empty())
    where.add(concat("GRANTEE IN (", list, ") "));
}

bool reportsPublic(const cliDbc& dbc) { return keywordText(dbc, "REPORTPUBLICPRIVILEGES") == "1"; }

// The catalog column of the select list: the server's name where the connection asks for it.
std::string_view catalogColumn(const cliDbc& dbc, bool oleDb) {
  const AppType app = dbc.pEnvInfo->sAppType;
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer && app != AppType::Jdbc;
  if (oleDb)
    return currentServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG"
                         : "TABLE_CAT AS TABLE_CATALOG";
  return currentServer ? "CURRENT SERVER AS TABLE_CAT" : "TABLE_CAT";
}

String privilegesList(const cliDbc& dbc, bool ofColumns) {
  if (dbc.pEnvInfo->sAppType == AppType::OleDb) {
    return concat("SELECT   GRANTOR,   GRANTEE,   ", catalogColumn(dbc, true),
                  ",   TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   ",
                  ofColumns ? "COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) AS COLUMN_GUID,   CAST( "
                              "NULL AS INTEGER ) AS COLUMN_PROPID,   "
                            : "",
                  "CAST( PRIVILEGE AS VARCHAR(128) ) AS PRIVILEGE_TYPE,   ", grantableAsTruth);
  }
  return concat("SELECT ", catalogColumn(dbc, false), ", TABLE_SCHEM, TABLE_NAME, ",
                ofColumns ? "COLUMN_NAME, " : "", "GRANTOR, GRANTEE, PRIVILEGE, IS_GRANTABLE ");
}

constexpr std::string_view tablePrivilegesHeader =
    " SYSJVQ.SQLTABLEPRIVILEGES ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, GRANTOR, GRANTEE, PRIVILEGE, "
    "IS_GRANTABLE, DBNAME ) ";
constexpr std::string_view columnPrivilegesHeader =
    " SYSJVQ.SQLCOLPRIVILEGES ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, GRANTOR, GRANTEE, "
    "PRIVILEGE, IS_GRANTABLE, DBNAME) ";

}  // namespace

SQLRETURN selectTablePrivileges(cliStmt& stmt, const OneTableQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  CatalogName schema = query.schema, table = query.table;
  const Match schemaMatch = classify(dbc, schema);
  const Match tableMatch = classify(dbc, table);
  const std::string_view body[] = {tablePrivilegesBody()};
  String text =
      selectFrom(dbc, privilegesList(dbc, false),
                 {"TABLEPRIVILEGES", "SQLTABLEPRIVILEGES", tablePrivilegesHeader, {}, body});
  CatalogStatement select(stmt, diag);
  Conditions where(text, select);
  keywordConditions(dbc, where);
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.name("TABLE_SCHEM", schemaMatch, schema);
  where.name("TABLE_NAME", tableMatch, table);
  if (!reportsPublic(dbc)) where.add("GRANTEE <> 'PUBLIC' ");
  text += dbc.pEnvInfo->sAppType == AppType::OleDb ? "ORDER BY 3,4,5,6" : "ORDER BY 1,2,3,6,4,5";
  return select.runQuery(text, "SQLTablePrivileges1");
}

SQLRETURN selectColumnPrivileges(cliStmt& stmt, const ColumnsQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  CatalogName column = query.column;
  const Match columnMatch = classify(dbc, column);
  const std::string_view body[] = {columnPrivilegesBody()};
  String text =
      selectFrom(dbc, privilegesList(dbc, true),
                 {"COLUMNPRIVILEGES", "SQLCOLPRIVILEGES", columnPrivilegesHeader, {}, body});
  CatalogStatement select(stmt, diag);
  Conditions where(text, select);
  keywordConditions(dbc, where);
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.add("TABLE_SCHEM = ? ", query.schema);
  where.add("TABLE_NAME = ? ", query.table);
  where.name("COLUMN_NAME", columnMatch, column);
  if (!reportsPublic(dbc)) where.add("GRANTEE <> 'PUBLIC' ");
  text +=
      dbc.pEnvInfo->sAppType == AppType::OleDb ? "ORDER BY 3,4,5,6,7,8,9" : "ORDER BY 1,2,3,4,7";
  return select.runQuery(text, "SQLColumnPrivileges1");
}

}  // namespace zn8
