// SQLTables and SQLPrimaryKeys on a server without catalog procedures: a SELECT from the server's
// catalog views, from the tables that CLISchema names, or from the views defined inline over the
// base catalog.
#include "api/util.h"
#include "catalog/query.h"
#include "config/keyword.h"
#include "diag/diag.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr SQLULEN selectNameSize = 128;
constexpr size_t longestTypeList = 4000;

constexpr std::string_view odbcSelect =
    "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, CASE TABLE_TYPE WHEN 'NICKNAME' THEN 'SYNONYM' "
    "ELSE TABLE_TYPE END as TABLE_TYPE, REMARKS ";
constexpr std::string_view odbcSelectOfServer =
    "SELECT CURRENT SERVER AS TABLE_CAT, TABLE_SCHEM, TABLE_NAME, CASE TABLE_TYPE WHEN 'NICKNAME' "
    "THEN 'SYNONYM' ELSE TABLE_TYPE END as TABLE_TYPE, REMARKS ";
constexpr std::string_view oleDbColumns =
    "TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   TABLE_TYPE,   CAST( NULL AS VARCHAR(16) ) AS "
    "TABLE_GUID,   REMARKS AS DESCRIPTION,   CAST( NULL AS INTEGER ) AS TABLE_PROPID,   CAST( "
    "NULL AS DATE ) AS DATE_CREATED,   CAST( NULL AS DATE ) AS DATE_MODIFIED ";
constexpr std::string_view enumerationSelect =
    "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS ";
constexpr std::string_view catalogsSelect =
    "SELECT   DISTINCT TABLE_CAT,   CAST( NULL AS VARCHAR(128) ) as TABLE_SCHEM,   CAST( NULL AS "
    "VARCHAR(128) ) as TABLE_NAME,   CAST( NULL AS VARCHAR(128) ) as TABLE_TYPE,   CAST( NULL AS "
    "VARCHAR(254) ) as REMARKS ";
constexpr std::string_view noCatalogs =
    "SELECT CAST( NULL AS VARCHAR(128) ) as TABLE_CAT, CAST( NULL AS VARCHAR(128) ) as "
    "TABLE_SCHEM, CAST( NULL AS VARCHAR(128) ) as TABLE_NAME, CAST( NULL AS VARCHAR(128) ) as "
    "TABLE_TYPE, CAST( NULL AS VARCHAR(254) ) as REMARKS FROM SYSJVQ.SYSTABLES WHERE 1=0";

// The table types of the base catalog, by their letters.
constexpr std::string_view tableTypesView =
    "SYSJVQ.SQLTABLETYPES ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS, TYPE ) AS ( "
    "SELECT CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
    "VARCHAR(128) ), CAST( T AS VARCHAR(128) ), CAST( NULL AS VARCHAR(254) ), CAST( C AS CHAR(1) "
    ") FROM ( VALUES ('ALIAS', 'A'), ('HIERARCHY TABLE', 'H'), ('INOPERATIVE VIEW', '?'), "
    "('NICKNAME', 'N'), ('SUMMARY TABLE', 'S'), ('SYSTEM TABLE', '?'), ('TABLE', 'T'), ('TYPED "
    "TABLE', 'U'), ('TYPED VIEW', 'W'), ('VIEW', 'V') ) AS TYPES ( T, C ) )";
constexpr std::string_view schemasView =
    "SYSJVQ.SQLSCHEMAS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS ) AS ( SELECT "
    "CAST( NULL AS VARCHAR(128) ), RTRIM(NAME), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
    "VARCHAR(128) ), CAST( NULL AS VARCHAR(254) ) FROM SYSJVQ.SYSSCHEMATA )";
constexpr std::string_view tablesViewHeader =
    " SYSJVQ.SQLTABLES ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS, TYPE_CAT, "
    "TYPE_SCHEM, TYPE_NAME, SELF_REF_COL_NAME, REF_GENERATION, DBNAME ) ";
constexpr std::string_view tablesViewBody =
    "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(T.CREATOR), T.NAME, CASE WHEN T.TYPE = 'T' AND "
    "T.CREATOR = 'SYSJVQ' THEN CAST( 'SYSTEM TABLE' AS VARCHAR(128) ) WHEN T.TYPE = 'T' THEN "
    "'TABLE' WHEN T.TYPE = 'V' AND T.STATUS <> 'X' THEN 'VIEW' WHEN T.TYPE = 'V' THEN "
    "'INOPERATIVE VIEW' WHEN T.TYPE = 'X' THEN NULL ELSE TT.TABLE_TYPE END, T.REMARKS, CAST( NULL "
    "AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
    "VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(8) ) FROM "
    "SYSJVQ.SYSTABLES T, SYSJVQ.SQLTABLETYPES TT WHERE T.TYPE = TT.TYPE ";

enum class Match : uint8_t { None, Exact, Like };

bool hasUnescapedWildcard(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '%' || pattern[i] == '_') {
      return true;
    }
  }
  return false;
}

String withoutEscapes(std::string_view pattern) {
  String name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const bool escape = pattern[i] == '\\' && i + 1 < pattern.size() &&
                        (pattern[i + 1] == '%' || pattern[i + 1] == '_' || pattern[i + 1] == '\\');
    if (escape) ++i;
    name += pattern[i];
  }
  return name;
}

// Where "_" is no wildcard, a pattern of underscores alone is a name, and in one with "%" each
// underscore and backslash is taken literally.
Match classify(const cliDbc& dbc, CatalogName& pattern) {
  if (!pattern || pattern->empty() || *pattern == "%") return Match::None;
  if (!hasUnescapedWildcard(*pattern)) {
    pattern = withoutEscapes(*pattern);
    return Match::Exact;
  }
  if (dbc.fUnderscore) return Match::Like;
  if (pattern->find('%') == String::npos) return Match::Exact;
  String literal;
  for (const char c : *pattern) {
    if (c == '_' || c == '\\') literal += '\\';
    literal += c;
  }
  pattern = std::move(literal);
  return Match::Like;
}

}  // namespace

// Each type in single quotes: one pair that encloses it is its own, and a quote inside it is
// doubled, so that the list stays a list of strings whatever it holds.
SQLRETURN quoteTypeList(std::string_view list, String& quoted, cliDiagArea& diag) {
  quoted.clear();
  for (std::string_view rest = list; !rest.empty() || quoted.empty();) {
    const size_t comma = rest.find(',');
    std::string_view element = trimLeft(rest.substr(0, comma), " \t");
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (element.size() >= 2 && element.front() == '\'' && element.back() == '\'')
      element = element.substr(1, element.size() - 2);
    if (!quoted.empty()) quoted += ',';
    quoted += '\'';
    for (const char c : element) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    if (quoted.size() > longestTypeList) return fail(diag, Msg::InvalidLength);
    if (comma == std::string_view::npos) break;
  }
  return SQL_SUCCESS;
}

namespace {

size_t lengthOf(const CatalogName& name) { return name ? name->size() : 0; }

// ODBC's enumerations bind nothing, and keep to the server's own catalog; empty when the call is
// none of them.
String enumerationQuery(const cliDbc& dbc, const TablesQuery& query) {
  const bool views = dbc.can(Capability::CatalogViews);
  if (lengthOf(query.table) != 0) return {};
  const bool noSchema = lengthOf(query.schema) == 0, noCatalog = lengthOf(query.catalog) == 0;
  if (noSchema && query.catalog == "%") {
    return views ? concat(catalogsSelect,
                          " FROM SYSJVQ.SQLTABLES WHERE TABLE_CAT IS NOT NULL ORDER BY TABLE_CAT ")
                 : String(noCatalogs);
  }
  if (noCatalog && query.schema == "%") {
    return views ? concat(enumerationSelect, " FROM SYSJVQ.SQLSCHEMAS ORDER BY TABLE_SCHEM")
                 : concat("WITH ", schemasView, " ", enumerationSelect,
                          " FROM SYSJVQ.SQLSCHEMAS ORDER BY TABLE_SCHEM");
  }
  if (noCatalog && noSchema && query.types == "%") {
    return views ? concat(enumerationSelect, " FROM SYSJVQ.SQLTABLETYPES ORDER BY TABLE_TYPE")
                 : concat("WITH ", tableTypesView, " ", enumerationSelect,
                          " FROM SYSJVQ.SQLTABLETYPES ORDER BY TABLE_TYPE");
  }
  return {};
}

// The select list and the source: CLISchema's table, the catalog view, or the view inline.
String selectAndSource(const cliDbc& dbc) {
  const AppType app = dbc.pEnvInfo->sAppType;
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer && app != AppType::Jdbc;
  const String list = app == AppType::OleDb
                          ? concat("SELECT   ",
                                   currentServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG"
                                                 : "TABLE_CAT AS TABLE_CATALOG",
                                   ",   ", oleDbColumns)
                          : String(currentServer ? odbcSelectOfServer : odbcSelect);
  const String& cliSchema = dbc.options.pszCliSchema;
  if (!cliSchema.empty()) return concat(list, "FROM ", cliSchema, ".TABLES ");
  if (dbc.can(Capability::CatalogViews)) return concat(list, "FROM SYSJVQ.SQLTABLES ");
  return concat("WITH ", tableTypesView, " ,", tablesViewHeader, "AS ( ", tablesViewBody, ") ",
                list, "FROM SYSJVQ.SQLTABLES ");
}

// The conditions, each opened by WHERE or AND; the names they compare with are bound.
class Conditions {
 public:
  Conditions(String& text, CatalogStatement& select) : text_(text), select_(select) {}

  void add(std::string_view condition) {
    text_ += concat(first_ ? "WHERE " : "AND ", condition);
    first_ = false;
  }
  void add(std::string_view condition, const CatalogName& value, SQLULEN size = selectNameSize) {
    add(condition);
    select_.bind(value, size);
  }
  void name(std::string_view column, Match match, const CatalogName& value) {
    if (match == Match::Exact) add(concat(column, " = ? "), value);
    if (match == Match::Like) add(concat(column, " LIKE ? ESCAPE '\\' "), value);
  }

 private:
  String& text_;
  CatalogStatement& select_;
  bool first_ = true;
};

}  // namespace

SQLRETURN selectTables(cliStmt& stmt, const TablesQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  CatalogStatement select(stmt, diag);
  if (String enumeration = enumerationQuery(dbc, query); !enumeration.empty()) {
    select.text(enumeration);
    return select.run(StmtType::Select);
  }

  CatalogName schema = query.schema, table = query.table;
  const Match schemaMatch = classify(dbc, schema);
  const Match tableMatch = classify(dbc, table);
  const auto keywordTypes = keywordValue(dbc.keywordList, "TABLETYPE");
  const bool keywordRules =
      keywordTypes && !keywordTypes->empty() &&
      (lengthOf(query.types) == 0 || dbc.patchFlags.has(Patch2::TableTypeOverrides));
  String types;
  const std::string_view typeList = keywordRules  ? *keywordTypes
                                    : query.types ? std::string_view(*query.types)
                                                  : std::string_view();
  if (!typeList.empty()) {
    if (const SQLRETURN rc = quoteTypeList(typeList, types, diag); failed(rc)) return rc;
  }

  const String& cliSchema = dbc.options.pszCliSchema;
  String text = selectAndSource(dbc);
  Conditions where(text, select);
  const std::string_view schemaList =
      CLI_utlStrTrim(keywordValue(dbc.keywordList, "SCHEMALIST").value_or(""));
  if (!schemaList.empty()) where.add(concat("TABLE_SCHEM IN (", schemaList, ") "));
  const std::string_view dbName = CLI_utlStrTrim(dbc.szDbName);
  if (!dbName.empty() && cliSchema.empty() && dbc.can(Capability::CatalogViews))
    where.add("DBNAME = ? ", String(dbName), 8);
  if (keywordRules) where.add(concat("TABLE_TYPE IN (", types, ") "));
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.name("TABLE_SCHEM", schemaMatch, schema);
  where.name("TABLE_NAME", tableMatch, table);
  if (tableMatch == Match::None && !cliSchema.empty()) where.add("TABLE_NAME IS NOT NULL ");
  if (!keywordRules && !types.empty()) where.add(concat("TABLE_TYPE IN (", types, ") "));
  text += "ORDER BY 4,1,2,3";
  select.text(text);
  return select.run(StmtType::Select);
}

namespace {

constexpr std::string_view primaryKeysHeader =
    " SYSJVQ.SQLPRIMARYKEYS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME ) ";
// Each key column of a table, and again under each alias of the table.
constexpr std::string_view primaryKeysBody =
    "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(C.TBCREATOR), C.TBNAME, C.NAME, C.KEYSEQ, T.NAME "
    "FROM SYSJVQ.SYSCOLUMNS C, SYSJVQ.SYSTABCONST T WHERE C.KEYSEQ > 0 AND T.CONSTRAINTYP = 'P' "
    "AND T.TBCREATOR = C.TBCREATOR AND T.TBNAME = C.TBNAME UNION ALL SELECT CAST( NULL AS "
    "VARCHAR(128) ), RTRIM(A.CREATOR), A.NAME, C.NAME, C.KEYSEQ, T.NAME FROM SYSJVQ.SYSTABLES A, "
    "TABLE(SYSPROC.BASE_TABLE(A.CREATOR, A.NAME)) AS B, SYSJVQ.SYSCOLUMNS C, SYSJVQ.SYSTABCONST T "
    "WHERE A.TYPE = 'A' AND B.BASESCHEMA = C.TBCREATOR AND B.BASENAME = C.TBNAME AND C.KEYSEQ > 0 "
    "AND T.CONSTRAINTYP = 'P' AND T.TBCREATOR = C.TBCREATOR AND T.TBNAME = C.TBNAME ";
constexpr std::string_view primaryKeysColumns =
    "TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME ";
constexpr std::string_view primaryKeysOleDb =
    "TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) AS "
    "COLUMN_GUID,   CAST( NULL AS INTEGER ) AS COLUMN_PROPID,   CAST( KEY_SEQ AS INTEGER ) AS "
    "ORDINAL,   PK_NAME ";

String primaryKeysSelect(const cliDbc& dbc) {
  const AppType app = dbc.pEnvInfo->sAppType;
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer && app != AppType::Jdbc;
  if (app == AppType::OleDb) {
    return concat("SELECT   ",
                  currentServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG"
                                : "TABLE_CAT AS TABLE_CATALOG",
                  ",   ", primaryKeysOleDb);
  }
  return concat("SELECT ", currentServer ? "CURRENT SERVER AS TABLE_CAT" : "TABLE_CAT", ", ",
                primaryKeysColumns);
}

}  // namespace

SQLRETURN selectPrimaryKeys(cliStmt& stmt, const CatalogName& catalog, const CatalogName& schema,
                            const CatalogName& table, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const String& cliSchema = dbc.options.pszCliSchema;
  const String select = primaryKeysSelect(dbc);
  String text;
  if (!cliSchema.empty()) {
    text = concat(select, "FROM ", cliSchema, ".PRIMARYKEYS ");
  } else if (dbc.can(Capability::CatalogViews)) {
    text = concat(select, "FROM SYSJVQ.SQLPRIMARYKEYS ");
  } else {
    text = concat("WITH ", primaryKeysHeader, "AS ( ", primaryKeysBody, ") ", select,
                  "FROM SYSJVQ.SQLPRIMARYKEYS ");
  }
  CatalogStatement query(stmt, diag);
  text += "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? ";
  query.bind(schema, selectNameSize);
  query.bind(table, selectNameSize);
  if (lengthOf(catalog) != 0) {
    text += "AND TABLE_CAT = ? ";
    query.bind(catalog, selectNameSize);
  }
  text += dbc.pEnvInfo->sAppType == AppType::OleDb ? "ORDER BY 1,2,3" : "ORDER BY 1,2,3,5";
  query.text(text);
  return query.run(StmtType::Select);
}

}  // namespace zn8
