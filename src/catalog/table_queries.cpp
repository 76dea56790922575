// SQLTables, SQLPrimaryKeys and SQLColumns on a server without catalog procedures: a SELECT from
// the server's catalog views, from the tables that CLISchema names, or from the views defined
// inline over the base catalog.
#include "api/util.h"
#include "catalog/column_views.h"
#include "catalog/select.h"
#include "config/keyword.h"
#include "diag/diag.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// The limit is on the quoted text, commas and added quotes included, not on the list as it was
// given. A text of exactly 4000 bytes still passes.
constexpr size_t longestTypeList = 4000;

// A NICKNAME row is shown to an ODBC application as SYNONYM. Since the sort in selectTables goes
// by output position, such rows are ordered under SYNONYM as well.
constexpr std::string_view odbcSelect =
    "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, CASE TABLE_TYPE WHEN 'NICKNAME' THEN 'SYNONYM' "
    "ELSE TABLE_TYPE END as TABLE_TYPE, REMARKS ";
constexpr std::string_view odbcSelectOfServer =
    "SELECT CURRENT SERVER AS TABLE_CAT, TABLE_SCHEM, TABLE_NAME, CASE TABLE_TYPE WHEN 'NICKNAME' "
    "THEN 'SYNONYM' ELSE TABLE_TYPE END as TABLE_TYPE, REMARKS ";
// These columns follow the catalog column that selectAndSource writes. With it in front,
// TABLE_TYPE is the fourth column as in the ODBC lists, and one ORDER BY in selectTables serves
// them all, so a column added before it would change the sort.
constexpr std::string_view oleDbColumns =
    "TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   TABLE_TYPE,   CAST( NULL AS VARCHAR(16) ) AS "
    "TABLE_GUID,   REMARKS AS DESCRIPTION,   CAST( NULL AS INTEGER ) AS TABLE_PROPID,   CAST( "
    "NULL AS DATE ) AS DATE_CREATED,   CAST( NULL AS DATE ) AS DATE_MODIFIED ";
// The same five columns in the same order as odbcSelect, so that an application reads an
// enumeration with the bindings that it uses for a list of tables.
constexpr std::string_view enumerationSelect =
    "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS ";
// DISTINCT is needed because the source is the view of tables, where a catalog recurs with each of
// its tables. The other four columns are NULL but keep their names and places.
constexpr std::string_view catalogsSelect =
    "SELECT   DISTINCT TABLE_CAT,   CAST( NULL AS VARCHAR(128) ) as TABLE_SCHEM,   CAST( NULL AS "
    "VARCHAR(128) ) as TABLE_NAME,   CAST( NULL AS VARCHAR(128) ) as TABLE_TYPE,   CAST( NULL AS "
    "VARCHAR(254) ) as REMARKS ";
// The base catalog supplies no catalog names, as the inline views put NULL in TABLE_CAT. The
// condition 1=0 gives an empty result that still has the five columns, so the application can
// describe and bind it.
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
// Defined without a leading WITH, so that enumerationQuery can put it in front. RTRIM takes off
// the padding that a schema name can carry, which would otherwise reach the application.
constexpr std::string_view schemasView =
    "SYSJVQ.SQLSCHEMAS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS ) AS ( SELECT "
    "CAST( NULL AS VARCHAR(128) ), RTRIM(NAME), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
    "VARCHAR(128) ), CAST( NULL AS VARCHAR(254) ) FROM SYSJVQ.SYSSCHEMATA )";
// The body has to supply these eleven columns in this order, as the header names them by position
// alone.
constexpr std::string_view tablesViewHeader =
    " SYSJVQ.SQLTABLES ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS, TYPE_CAT, "
    "TYPE_SCHEM, TYPE_NAME, SELF_REF_COL_NAME, REF_GENERATION, DBNAME ) ";
// The join with SQLTABLETYPES does two things: it names the types that the CASE doesn't settle,
// and it drops rows whose type letter isn't in that list. Each real letter stands there once, so
// no table is doubled. A view with status X becomes INOPERATIVE VIEW, and a T table of creator
// SYSJVQ becomes SYSTEM TABLE, tested before plain TABLE.
constexpr std::string_view tablesViewBody =
    "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(T.CREATOR), T.NAME, CASE WHEN T.TYPE = 'T' AND "
    "T.CREATOR = 'SYSJVQ' THEN CAST( 'SYSTEM TABLE' AS VARCHAR(128) ) WHEN T.TYPE = 'T' THEN "
    "'TABLE' WHEN T.TYPE = 'V' AND T.STATUS <> 'X' THEN 'VIEW' WHEN T.TYPE = 'V' THEN "
    "'INOPERATIVE VIEW' WHEN T.TYPE = 'X' THEN NULL ELSE TT.TABLE_TYPE END, T.REMARKS, CAST( NULL "
    "AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
    "VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(8) ) FROM "
    "SYSJVQ.SYSTABLES T, SYSJVQ.SQLTABLETYPES TT WHERE T.TYPE = TT.TYPE ";

// The walk goes by whole characters in the code page, not by bytes, so that the second byte of a
// wide character can't pass for a wildcard.
bool hasUnescapedWildcard(std::string_view pattern, CodePage page) {
  const NameCharacters characters(pattern, page);
  for (size_t i = 0; i < pattern.size(); i += characters.widthAt(i)) {
    // A backslash takes the next character out of consideration: the step of the loop then
    // measures and skips that character. So MY\_T has no wildcard, while in A\\% the second
    // backslash is consumed and the percent sign counts. A backslash at the very end escapes
    // nothing.
    if (characters.is(i, '\\') && i + 1 < pattern.size()) {
      ++i;
    } else if (characters.is(i, '%') || characters.is(i, '_')) {
      return true;
    }
  }
  return false;
}

// Turns a pattern without wildcards into the plain name that an equality test needs: MY\_TAB
// becomes MY_TAB.
String withoutEscapes(std::string_view pattern, CodePage page) {
  const NameCharacters characters(pattern, page);
  String name;
  for (size_t i = 0; i < pattern.size(); i += characters.widthAt(i)) {
    // A backslash is dropped only before a percent sign, an underscore or another backslash.
    // Before anything else it belongs to the name, so A\B stays A\B. The length test comes first
    // and keeps the read of the next byte inside the pattern.
    const bool escape = characters.is(i, '\\') && i + 1 < pattern.size() &&
                        (pattern[i + 1] == '%' || pattern[i + 1] == '_' || pattern[i + 1] == '\\');
    if (escape) ++i;
    name += pattern.substr(i, characters.widthAt(i));
  }
  return name;
}

}  // namespace

// Decides how a name is compared and rewrites it to suit, so the caller must bind the name as it
// stands after the call, and pass a copy when it needs the original. An absent name, an empty one
// and a lone percent sign give None and are left alone.
Match classify(const cliDbc& dbc, CatalogName& pattern) {
  if (!pattern || pattern->empty() || *pattern == "%") return Match::None;
  const CodePage page = dbc.cpLocalChar;
  // With no wildcard left, an equality test serves, and the escapes must go because = gives a
  // backslash no special meaning.
  if (!hasUnescapedWildcard(*pattern, page)) {
    pattern = withoutEscapes(*pattern, page);
    return Match::Exact;
  }
  // Here the underscore is a wildcard, so the pattern goes to LIKE as the application wrote it,
  // with its own escapes.
  if (dbc.fUnderscore) return Match::Like;
  const NameCharacters characters(*pattern, page);
  String literal;
  bool anyPercent = false;
  // From here an underscore is an ordinary character. It gets a backslash so that LIKE matches it
  // literally, and so does a backslash itself: MY_T% becomes MY\_T%. The width is taken in the
  // body because the copy and the step both need it.
  for (size_t i = 0, width = 0; i < pattern->size(); i += width) {
    width = characters.widthAt(i);
    anyPercent |= characters.is(i, '%');
    if (characters.is(i, '_') || characters.is(i, '\\')) literal += '\\';
    literal += pattern->substr(i, width);
  }
  // Underscores alone were the only wildcards, and they count as literal here, so MY_TAB is
  // compared by equality. The return leaves the pattern as given, since the backslashes in the
  // copy would spoil that comparison.
  if (!anyPercent) return Match::Exact;
  // The pattern is replaced only after the walk, as the loop and the character lookup read from it
  // until then.
  pattern = std::move(literal);
  return Match::Like;
}

// Each type in single quotes: one pair that encloses it is its own, and a quote inside it is
// doubled, so that the list stays a list of strings whatever it holds.
SQLRETURN quoteTypeList(std::string_view list, String& quoted, cliDiagArea& diag) {
  // The loop tests whether the result is still empty, so an empty list yields one empty string,
  // '', rather than nothing between the parentheses of IN. For TABLE,'VIEW' the result is
  // 'TABLE','VIEW'.
  quoted.clear();
  for (std::string_view rest = list; !rest.empty() || quoted.empty();) {
    const size_t comma = rest.find(',');
    // Blanks and tabs are cut on the left only; what stands between the type and the next comma
    // stays part of the element. For the last element comma is npos, and substr then takes the
    // rest.
    std::string_view element = trimLeft(rest.substr(0, comma), " \t");
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // The size test matters for an element that is a single quote: its first and last character
    // are the same one, and cutting two from it would underflow the length.
    if (element.size() >= 2 && element.front() == '\'' && element.back() == '\'')
      element = element.substr(1, element.size() - 2);
    if (!quoted.empty()) quoted += ',';
    quoted += '\'';
    for (const char c : element) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    // Checked after each element, so the text can pass the limit by one element before the call
    // fails. On failure the output holds a partial list that the caller must not use.
    if (quoted.size() > longestTypeList) return fail(diag, Msg::InvalidLength);
    // Ends the list at its last element. A comma at the end leaves an empty rest instead, and the
    // loop condition stops there, so TABLE, gives just 'TABLE'.
    if (comma == std::string_view::npos) break;
  }
  return SQL_SUCCESS;
}

// True only when the server's own catalog view is the source. CLISchema's tables take precedence
// over it, and the inline view is the fallback. Conditions on columns that only the server's view
// fills, such as DBNAME, depend on this.
bool readsCatalogView(const cliDbc& dbc) {
  return dbc.options.pszCliSchema.empty() && dbc.can(Capability::CatalogViews);
}

// Chooses the source in a fixed order: CLISchema's table, the server's view, the inline view. The
// inline view takes the same qualified name as the server's, so the FROM clause is shared. Its
// text comes before the select list, because WITH has to open the statement. The result ends in a
// blank, ready for a condition.
String selectFrom(const cliDbc& dbc, std::string_view list, const CatalogView& view) {
  if (const String& cliSchema = dbc.options.pszCliSchema; !cliSchema.empty())
    return concat(list, " FROM ", cliSchema, ".", view.schemaTable, " ");
  const String source = concat(" FROM SYSJVQ.", view.viewName, " ");
  if (dbc.can(Capability::CatalogViews)) return concat(list, source);
  return concat(inlineView(view), list, source);
}

String inlineView(const CatalogView& view) {
  // A preamble must bring its own WITH, as the keyword is added only when there is none. Its views
  // come first, so that the body of this one can refer to them.
  String text = view.preamble.empty() ? concat("WITH ", view.header, " AS ( ")
                                      : concat(view.preamble, " , ", view.header, " AS ( ");
  // The pieces are joined without a separator, so each must carry the blanks that it needs at its
  // ends.
  for (const std::string_view piece : view.body) text += piece;
  return text + ") ";
}

namespace {

// ODBC's enumerations bind nothing, and keep to the server's own catalog; empty when the call is
// none of them.
String enumerationQuery(const cliDbc& dbc, const TablesQuery& query) {
  const bool views = dbc.can(Capability::CatalogViews);
  // A table name rules out an enumeration, so the call goes on as an ordinary search.
  if (lengthOf(query.table) != 0) return {};
  const bool noSchema = lengthOf(query.schema) == 0, noCatalog = lengthOf(query.catalog) == 0;
  // The three tests exclude one another by what must be empty: a catalog of % without a schema
  // lists catalogs, a schema of % without a catalog lists schemas, and types of % without either
  // lists the table types. The first two don't look at the types.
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
  // For JDBC the option has no effect here: TABLE_CAT is returned as the source has it.
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer && app != AppType::Jdbc;
  const String list = app == AppType::OleDb
                          ? concat("SELECT   ",
                                   currentServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG"
                                                 : "TABLE_CAT AS TABLE_CATALOG",
                                   ",   ", oleDbColumns)
                          : String(currentServer ? odbcSelectOfServer : odbcSelect);
  const String& cliSchema = dbc.options.pszCliSchema;
  // CLISchema is tested before the server's capability, so a configured schema wins even on a
  // server that has the catalog views.
  if (!cliSchema.empty()) return concat(list, "FROM ", cliSchema, ".TABLES ");
  if (dbc.can(Capability::CatalogViews)) return concat(list, "FROM SYSJVQ.SQLTABLES ");
  // The type view has to be defined ahead of the tables view, whose body joins it.
  return concat("WITH ", tableTypesView, " ,", tablesViewHeader, "AS ( ", tablesViewBody, ") ",
                list, "FROM SYSJVQ.SQLTABLES ");
}

}  // namespace

SQLRETURN selectTables(cliStmt& stmt, const TablesQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  CatalogStatement select(stmt, diag);
  // An enumeration is answered at once and without parameters. The keyword's types, the schema
  // list and the DBNAME condition don't apply to it.
  if (String enumeration = enumerationQuery(dbc, query); !enumeration.empty()) {
    return select.runQuery(enumeration, "SQLTables1");
  }

  // Copies, because classify rewrites the names while the query is constant.
  CatalogName schema = query.schema, table = query.table;
  const Match schemaMatch = classify(dbc, schema);
  const Match tableMatch = classify(dbc, table);
  const auto keywordTypes = keywordValue(dbc.keywordList, "TABLETYPE");
  // The TABLETYPE keyword counts when the application names no types, or over the application's
  // types when the patch flag says so. An empty keyword never counts.
  const bool keywordRules =
      keywordTypes && !keywordTypes->empty() &&
      (lengthOf(query.types) == 0 || dbc.patchFlags.has(Patch2::TableTypeOverrides));
  String types;
  const std::string_view typeList = keywordRules  ? *keywordTypes
                                    : query.types ? std::string_view(*query.types)
                                                  : std::string_view();
  // Quoted before any text is built, so that a list that is too long fails without a statement
  // being run. An empty list adds no condition, whereas quoting it would ask for the type ''.
  if (!typeList.empty()) {
    if (const SQLRETURN rc = quoteTypeList(typeList, types, diag); failed(rc)) return rc;
  }

  const String& cliSchema = dbc.options.pszCliSchema;
  String text = selectAndSource(dbc);
  // The conditions are written into this same text, so it must already end with the complete FROM
  // clause, and the ORDER BY may be appended only after the last of them. Parameters are bound in
  // the order in which their markers are added.
  Conditions where(text, select);
  // The schema list goes in as text, without parameter markers, and stands beside the
  // application's own schema condition instead of replacing it.
  const std::string_view schemaList = schemaListText(dbc);
  if (!schemaList.empty()) where.add(concat("TABLE_SCHEM IN (", schemaList, ") "));
  // DBNAME is asked for only on the server's catalog view. The inline view has NULL in that
  // column, so an equality test would leave no rows there.
  const std::string_view dbName = CLI_utlStrTrim(dbc.szDbName);
  if (!dbName.empty() && cliSchema.empty() && dbc.can(Capability::CatalogViews))
    where.add("DBNAME = ? ", String(dbName), 8);
  if (keywordRules) where.add(concat("TABLE_TYPE IN (", types, ") "));
  // A catalog isn't classified: it is compared by equality, even when it holds a percent sign.
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.name("TABLE_SCHEM", schemaMatch, schema);
  where.name("TABLE_NAME", tableMatch, table);
  // Without a table condition, rows of CLISchema's table that have no name would come through.
  // When there is a condition, = or LIKE already drops them, since a comparison with NULL is not
  // true.
  if (tableMatch == Match::None && !cliSchema.empty()) where.add("TABLE_NAME IS NOT NULL ");
  if (!keywordRules && !types.empty()) where.add(concat("TABLE_TYPE IN (", types, ") "));
  // By type, catalog, schema and name, the order that ODBC prescribes. The positions hold for each
  // select list that selectAndSource can return.
  text += "ORDER BY 4,1,2,3";
  return select.runQuery(text, "SQLTables1");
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
// The catalog column is left out because primaryKeysSelect writes it. That makes KEY_SEQ the fifth
// column of the ODBC list, which the ORDER BY in selectPrimaryKeys counts on.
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

// The names are compared by equality and aren't classified, so a percent sign or an underscore in
// them is an ordinary character.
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
  // Text and parameters are built side by side here, without the help of Conditions, so the bind
  // calls must keep the order of the markers: schema, table, and then the catalog if there is one.
  text += "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? ";
  query.bind(schema, selectNameSize);
  query.bind(table, selectNameSize);
  if (lengthOf(catalog) != 0) {
    text += "AND TABLE_CAT = ? ";
    query.bind(catalog, selectNameSize);
  }
  // For ODBC the fifth column is KEY_SEQ, which puts the columns of a key in their order. The OLE
  // DB list has COLUMN_GUID in that place, so its sort names only catalog, schema and table.
  text += dbc.pEnvInfo->sAppType == AppType::OleDb ? "ORDER BY 1,2,3" : "ORDER BY 1,2,3,5";
  return query.runQuery(text, "SQLPrimaryKeys1");
}

// ---- SQLColumns ----

namespace {

String columnsSelectList(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const AppType app = dbc.pEnvInfo->sAppType;
  const TypeDescribe d(stmt, true);
  // Unless the connection asks for radix 2, a radix of 2 is reported as 10. A radix of 10 or NULL
  // passes through the CASE unchanged.
  const bool radix10 = dbc.floatPrecRadix != 2;
  String radix = !radix10 ? String(app == AppType::Cli
                                       ? " CAST( NUM_PREC_RADIX AS SMALLINT ) AS NUM_PREC_RADIX, "
                                       : " NUM_PREC_RADIX, ")
                          : String(
                                " CAST( CASE NUM_PREC_RADIX    WHEN 2 THEN 10    ELSE "
                                "NUM_PREC_RADIX END  AS SMALLINT ) as NUM_PREC_RADIX, ");
  // Unlike the lists for tables and primary keys, this one applies the option to JDBC too.
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer;
  // The pieces follow the column order of SQLColumns, and selectColumns sorts by column 17, which
  // is ORDINAL_POSITION. Each helper must therefore go on yielding exactly one column with its own
  // comma.
  return concat(
      currentServer ? "SELECT CURRENT SERVER AS TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, "
                    : "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, ",
      dataTypeExpression(d, dbc), typeNameExpression(d, app), columnSizePiece(dbc, "COLUMN_SIZE"),
      columnsBufferLength(d, app), " DECIMAL_DIGITS, ", radix, " NULLABLE, REMARKS, COLUMN_DEF, ",
      sqlDataTypeExpression(d, stmt, true),
      charDatetimePiece(d, "SQL_DATETIME_SUB", "NULL", "NULL", "SMALLINT"),
      charDatetimePiece(d, "CHAR_OCTET_LENGTH", "26", "8", "INTEGER"),
      " ORDINAL_POSITION, IS_NULLABLE ");
}

// OLE DB's COLUMNS rowset: a column's flags and its lengths by the type that it has or that its
// distinct type stands for.
constexpr std::string_view sourceOrDataType =
    "( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN DATA_TYPE ELSE SOURCE_DATA_TYPE END )";

// Builds the OLE DB list. Flags and datetime precision go by the source type when there is one, so
// a distinct type over type 4 gets the flags of type 4, 112. A CHAR_OCTET_LENGTH of -1 becomes
// NULL, and the yes-or-no columns use -1 for true.
String oleDbColumnsList(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  // The option decides only for types -1, -4, -10 and -97. Types -98, -99, -350 and -370 get 224
  // whatever it says.
  const std::string_view longFlags = dbc.options.fReportIsLongForLongTypesOledb ? "224" : "96";
  return concat(
      "SELECT   ",
      dbc.options.fRetCatalogAsCurrServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG"
                                          : "TABLE_CAT AS TABLE_CATALOG",
      ",   TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) "
      "AS COLUMN_GUID,   CAST( NULL AS INTEGER ) AS COLUMN_PROPID,   ORDINAL_POSITION,   CAST( "
      "CASE WHEN COLUMN_DEF IS NOT NULL THEN -1 ELSE 0 END AS SMALLINT ) AS COLUMN_HASDEFAULT,   "
      "COLUMN_DEF AS COLUMN_DEFAULT,   CAST( CASE ",
      sourceOrDataType,
      " WHEN 1 THEN 112 WHEN 4 THEN 112 WHEN 5 THEN 112 WHEN 7 THEN 112 WHEN 8 THEN 112 WHEN -5 "
      "THEN 112 WHEN -98 THEN 224 WHEN -99 THEN 224 WHEN -350 THEN 224 WHEN -370 THEN 224 WHEN -1 "
      "THEN ",
      longFlags, " WHEN -4 THEN ", longFlags, " WHEN -10 THEN ", longFlags, " WHEN -97 THEN ",
      longFlags,
      " ELSE 96 END AS INTEGER ) AS COLUMN_FLAGS,   CAST( CASE NULLABLE WHEN 1 THEN -1 ELSE 0 END "
      "AS SMALLINT ) AS IS_NULLABLE, ",
      dataTypeExpression(TypeDescribe(stmt, true), dbc),
      "  CAST( NULL AS VARCHAR(16) ) AS TYPE_GUID,   CAST( CASE WHEN DATA_TYPE IN (1, 12, 70) OR "
      "(DATA_TYPE < 0 AND DATA_TYPE <> -5) THEN COLUMN_SIZE ELSE NULL END AS INTEGER ) AS "
      "CHAR_MAXIMUM_LEN,   CASE WHEN CHAR_OCTET_LENGTH = -1 THEN NULL ELSE CHAR_OCTET_LENGTH END "
      "AS "
      "CHAR_OCTET_LENGTH,   CAST( CASE WHEN NUM_PREC_RADIX IS NULL THEN NULL WHEN DATA_TYPE = 6 "
      "THEN 15 WHEN DATA_TYPE = 7 THEN 7 WHEN DATA_TYPE = 8 THEN 15 WHEN SOURCE_DATA_TYPE = 6 THEN "
      "15 WHEN SOURCE_DATA_TYPE = 7 THEN 7 WHEN SOURCE_DATA_TYPE = 8 THEN 15 ELSE COLUMN_SIZE END "
      "AS SMALLINT ) AS NUMERIC_PRECISION,   CAST( CASE WHEN DATA_TYPE IN (2, 3) THEN "
      "DECIMAL_DIGITS ELSE NULL END AS SMALLINT ) AS NUMERIC_SCALE,   CAST( CASE ",
      sourceOrDataType,
      " WHEN 91 THEN 0 WHEN 92 THEN 0 WHEN 93 THEN 6 ELSE NULL END AS INTEGER ) AS "
      "DATETIME_PRECISION,   CAST( NULL AS VARCHAR(128) ) AS CHAR_SET_CATALOG,   CAST( NULL AS "
      "VARCHAR(128) ) AS CHAR_SET_SCHEMA,   CAST( NULL AS VARCHAR(128) ) AS CHARACTER_SET_NAME,   "
      "CAST( NULL AS VARCHAR(128) ) AS COLLATION_CATALOG,   CAST( NULL AS VARCHAR(128) ) AS "
      "COLLATION_SCHEMA,   CAST( NULL AS VARCHAR(128) ) AS COLLATION_NAME,   CAST( NULL AS "
      "VARCHAR(128) ) AS DOMAIN_CATALOG,   CAST( NULL AS VARCHAR(128) ) AS DOMAIN_SCHEMA,   CAST( "
      "NULL AS VARCHAR(128) ) AS DOMAIN_NAME,   REMARKS AS DESCRIPTION ");
}

String columnsList(const cliStmt& stmt) {
  return stmt.pDbcInfo->pEnvInfo->sAppType == AppType::OleDb ? oleDbColumnsList(stmt)
                                                             : columnsSelectList(stmt);
}

// An empty schema is the default one; an absent one is the current schema that the application
// set as an attribute, when it set one.
CatalogName columnsSchema(const cliDbc& dbc, const CatalogName& given) {
  // The current schema comes first, and the authorization name stands in when none is known. Both
  // are folded to upper case in the local code page. The result then goes through classify like a
  // name that the application gave.
  if (given && given->empty()) {
    return sqlnlstoup(dbc.currentSchema.empty() ? std::string_view(dbc.currentAuthId)
                                                : std::string_view(dbc.currentSchema),
                      dbc.cpLocalChar);
  }
  if (!given && !dbc.options.pszCurrentSchema.empty())
    return sqlnlstoup(dbc.options.pszCurrentSchema, dbc.cpLocalChar);
  // An absent schema can remain absent here; classify then returns None, and the search covers all
  // schemas that the other conditions allow.
  return given;
}

}  // namespace

SQLRETURN selectColumns(cliStmt& stmt, const ColumnsQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const String& cliSchema = dbc.options.pszCliSchema;
  // Copies again, since classify rewrites them. The default schema must be filled in before
  // classifying, as an empty name would give None and lift the restriction.
  CatalogName schema = columnsSchema(dbc, query.schema), table = query.table, column = query.column;
  const Match schemaMatch = classify(dbc, schema);
  const Match tableMatch = classify(dbc, table);
  const Match columnMatch = classify(dbc, column);

  CatalogStatement select(stmt, diag);
  String text;
  if (!cliSchema.empty()) {
    text = concat(columnsList(stmt), "FROM ", cliSchema, ".COLUMNS ");
  } else if (dbc.can(Capability::CatalogViews)) {
    text = concat(columnsList(stmt), "FROM SYSJVQ.SQLCOLUMNS ");
  } else {
    // inlineView copies the pieces into the text that it returns, so this array needs to live no
    // longer than the block.
    const std::string_view body[] = {columnsViewBody()};
    text =
        concat(inlineView({"COLUMNS", "SQLCOLUMNS", columnsViewHeader(), columnsPreamble(), body}),
               columnsList(stmt), "FROM SYSJVQ.SQLCOLUMNS ");
  }
  Conditions where(text, select);
  const std::string_view schemaList = schemaListText(dbc);
  if (!schemaList.empty()) where.add(concat("TABLE_SCHEM IN (", schemaList, ") "));
  const std::string_view dbName = CLI_utlStrTrim(dbc.szDbName);
  // The same rule as in selectTables: DBNAME is tested only where the server's own view is read.
  if (!dbName.empty() && readsCatalogView(dbc)) where.add("DBNAME = ? ", String(dbName), 8);
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.name("TABLE_SCHEM", schemaMatch, schema);
  where.name("TABLE_NAME", tableMatch, table);
  where.name("COLUMN_NAME", columnMatch, column);
  // Column 17 is ORDINAL_POSITION in the ODBC list. In the OLE DB list that is column 7, and the
  // default sort there ends with column 4, the column's name.
  text += dbc.pEnvInfo->sAppType != AppType::OleDb    ? "ORDER BY 1,2,3,17"
          : dbc.options.fSqlColumnsSortByOrdinalOledb ? "ORDER BY 7"
                                                      : "ORDER BY 1,2,3,4";
  return select.runQuery(text, "SQLColumns1");
}

// ---- SQLStatistics ----

namespace {

constexpr std::string_view statisticsHeader =
    "SYSJVQ.SQLSTATISTICS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, "
    "INDEX_NAME, TYPE, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC, CARDINALITY, PAGES, "
    "FILTER_CONDITION )";
// The columns of an index's rows after the table's schema and name.
constexpr std::string_view indexColumns =
    ", SMALLINT( CASE I.UNIQUERULE WHEN 'D' THEN 1 ELSE 0 END ), RTRIM(I.CREATOR), I.NAME, "
    "SMALLINT( CASE I.INDEXTYPE WHEN 'CLUS' THEN 1 ELSE 3 END ), SMALLINT(U.COLSEQ), U.COLNAME, "
    "U.COLORDER, NULLIF(I.FULLKEYCARD, -1), INTEGER( CASE WHEN I.NLEAF = -1 THEN NULL WHEN "
    "I.NLEAF > 2147483647 THEN 2147483647 ELSE I.NLEAF END ), CAST( NULL AS VARCHAR(128) ) ";
// Shared by the table branch and the alias branch of the view, so that both link an index to its
// columns alike and leave out the same three index types.
constexpr std::string_view indexJoin =
    "U.INDSCHEMA = I.CREATOR AND U.INDNAME = I.NAME AND I.INDEXTYPE NOT IN ('XRGN', 'XPTH', "
    "'XVIP') ";
// One row for each table, of its own statistics.
constexpr std::string_view tableStatisticsRows =
    "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(T.CREATOR), T.NAME, CAST( NULL AS SMALLINT ), "
    "CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), SMALLINT(0), CAST( NULL AS "
    "SMALLINT ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS CHAR(1) ), NULLIF(T.CARD, -1), "
    "INTEGER( CASE WHEN T.NPAGES IN (-1, -2) THEN NULL WHEN T.NPAGES > 2147483647 THEN 2147483647 "
    "ELSE T.NPAGES END ), CAST( NULL AS VARCHAR(128) ) FROM SYSJVQ.SYSTABLES T ";
// TYPE is qualified with SYSIND, so whichever source is read must carry that correlation name. The
// cardinality is capped before the conversion, as 3000000000 would not fit an INTEGER: it becomes
// 2147483647.
constexpr std::string_view statisticsSelect =
    "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, INDEX_NAME, "
    "SYSIND.TYPE, ORDINAL_POSITION, COLUMN_NAME, CASE WHEN ASC_OR_DESC='I' THEN NULL ELSE "
    "ASC_OR_DESC END AS ASC_OR_DESC, INTEGER((CASE WHEN CARDINALITY > 2147483647  THEN 2147483647 "
    "ELSE CARDINALITY END)) AS CARDINALITY, PAGES, FILTER_CONDITION ";
// Differs from statisticsSelect in the first column only. The two must stay in step, because one
// ORDER BY by position serves both.
constexpr std::string_view statisticsSelectOfServer =
    "SELECT CURRENT SERVER AS TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, "
    "INDEX_NAME, SYSIND.TYPE, ORDINAL_POSITION, COLUMN_NAME, CASE WHEN ASC_OR_DESC='I' THEN NULL "
    "ELSE ASC_OR_DESC END AS ASC_OR_DESC, INTEGER((CASE WHEN CARDINALITY > 2147483647  THEN "
    "2147483647 ELSE CARDINALITY END)) AS CARDINALITY, PAGES, FILTER_CONDITION ";

// Each index column of each table, the table's own row, and each index column again under each
// alias of the table.
String statisticsView() {
  // indexColumns begins with a comma and so must follow the three columns for catalog, schema and
  // name. The middle branch takes its rows from SYSTABLES without a test of the type, so an alias
  // gets a row of its own there besides the index rows that the last branch finds through its base
  // table.
  return concat("WITH ", statisticsHeader,
                " AS ( SELECT CAST( NULL AS VARCHAR(128) ), "
                "RTRIM(I.TBCREATOR), I.TBNAME",
                indexColumns, "FROM SYSJVQ.SYSINDEXES I, SYSJVQ.SYSINDEXCOLUSE U WHERE ", indexJoin,
                "UNION ", tableStatisticsRows,
                "UNION SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(A.CREATOR), A.NAME", indexColumns,
                "FROM SYSJVQ.SYSTABLES A, TABLE(SYSPROC.BASE_TABLE(A.CREATOR, A.NAME)) AS B, "
                "SYSJVQ.SYSINDEXES I, SYSJVQ.SYSINDEXCOLUSE U WHERE A.TYPE = 'A' AND B.BASESCHEMA "
                "= I.TBCREATOR AND B.BASENAME = I.TBNAME AND ",
                indexJoin, ") ");
}

}  // namespace

namespace {

// OLE DB's INDEXES rowset, after its catalog column.
constexpr std::string_view oleDbIndexes =
    "TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   %INDEX_CATALOG%,   INDEX_QUALIFIER AS "
    "INDEX_SCHEMA,   INDEX_NAME,   CAST( NULL AS SMALLINT ) AS PRIMARY_KEY,   CAST( CASE "
    "NON_UNIQUE WHEN 1 THEN 0 WHEN 0 THEN -1 ELSE NULL END AS SMALLINT ) AS UNIQUE,   CAST( CASE "
    "SYSIND.TYPE WHEN 0 THEN NULL WHEN 1 THEN -1 ELSE 0 END AS SMALLINT ) AS CLUSTERED,   CAST( "
    "CASE SYSIND.TYPE WHEN 0 THEN NULL WHEN 2 THEN 2 ELSE 4 END AS SMALLINT ) AS TYPE,   CAST( "
    "NULL AS INTEGER ) AS FILL_FACTOR,   CAST( NULL AS INTEGER ) AS INITIAL_SIZE,   CAST( NULL AS "
    "INTEGER ) AS NULLS,   CAST( NULL AS SMALLINT ) AS SORT_BOOKMARKS,   CAST( NULL AS SMALLINT ) "
    "AS AUTO_UPDATE,   CAST( NULL AS INTEGER ) AS NULL_COLLATION,   CAST( ORDINAL_POSITION AS "
    "INTEGER ) AS ORDINAL_POSITION,   COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) AS COLUMN_GUID,   "
    "CAST( NULL AS INTEGER ) AS COLUMN_PROPID,   CAST( CASE ASC_OR_DESC WHEN 'A' THEN 1 WHEN 'D' "
    "THEN 2 ELSE NULL END AS SMALLINT ) AS COLLATION,   CAST( CARDINALITY AS DECIMAL(19,0) ) AS "
    "CARDINALITY,   PAGES,   FILTER_CONDITION,   CAST( NULL AS SMALLINT ) AS INTEGRATED ";

// The statistics mode of an OLE DB statement: its indexes, or its tables' cardinalities.
bool asksForIndexes(const cliStmt& stmt) {
  // Only mode 2 asks for the tables' cardinalities; any other value means the indexes.
  constexpr int16_t tableStatistics = 2;
  return stmt.stmtOptions.sOledbStatsMode != tableStatistics;
}

String statisticsList(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer;
  if (dbc.pEnvInfo->sAppType != AppType::OleDb)
    return String(currentServer ? statisticsSelectOfServer : statisticsSelect);
  const std::string_view catalog =
      currentServer ? "VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG" : "TABLE_CAT AS TABLE_CATALOG";
  // This rowset has just four columns, which is why its sort in selectStatistics can name only the
  // first three.
  if (!asksForIndexes(stmt)) {
    return concat("SELECT   ", catalog,
                  ",   TABLE_SCHEM AS TABLE_SCHEMA,   TABLE_NAME,   CARDINALITY ");
  }
  String rest(oleDbIndexes);
  constexpr std::string_view indexCatalog = "%INDEX_CATALOG%";
  // The placeholder must be present in oleDbIndexes: without it find returns npos and replace
  // throws std::out_of_range. The replacement is a single column, which keeps the later positions
  // that the ORDER BY uses.
  rest.replace(rest.find(indexCatalog), indexCatalog.size(),
               currentServer ? "VARCHAR(CURRENT SERVER,128) AS INDEX_CATALOG"
                             : "CAST( NULL AS VARCHAR(128) ) AS INDEX_CATALOG");
  return concat("SELECT   ", catalog, ",   ", rest);
}

}  // namespace

// Schema and table are compared by equality, not as patterns. Each source gets the name SYSIND,
// which the select lists use to qualify TYPE.
SQLRETURN selectStatistics(cliStmt& stmt, const OneTableQuery& query, bool uniqueOnly,
                           cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool oleDb = dbc.pEnvInfo->sAppType == AppType::OleDb;
  const String& cliSchema = dbc.options.pszCliSchema;
  const String list = statisticsList(stmt);
  String text;
  if (!cliSchema.empty()) {
    text = concat(list, " FROM ", cliSchema, ".TSTATISTICS SYSIND ");
  } else if (dbc.can(Capability::CatalogViews)) {
    text = concat(list, " FROM SYSJVQ.SQLSTATISTICS SYSIND ");
  } else {
    text = concat(statisticsView(), list, " FROM SYSJVQ.SQLSTATISTICS SYSIND ");
  }
  CatalogStatement select(stmt, diag);
  // Markers and parameters have to run in step: catalog if given, schema, table, and last the
  // value for NON_UNIQUE.
  Conditions where(text, select);
  if (lengthOf(query.catalog) != 0) where.add("TABLE_CAT = ? ", query.catalog);
  where.add("TABLE_SCHEM = ? ", query.schema);
  where.add("TABLE_NAME = ? ", query.table);
  // An OLE DB rowset holds the indexes or the table's own row, not both.
  if (oleDb) where.add(asksForIndexes(stmt) ? "TYPE <> 0 " : "TYPE = 0 ");
  // The table's own row has no NON_UNIQUE, and stays.
  if (uniqueOnly) {
    where.add("( NON_UNIQUE = ? OR NON_UNIQUE IS NULL ) ");
    // The condition above was added as text alone, so its value is bound by hand, right after it
    // and before any other marker could be added. Zero selects the unique indexes.
    select.bind(int16_t(0));
  }
  // For ODBC the order is NON_UNIQUE, TYPE, the index's qualifier and name, and the column's place
  // in the index. The OLE DB index list sorts by the same things at its own positions; unique
  // indexes come first in both, as 0 sorts before 1 and -1 before 0.
  text += !oleDb                 ? "ORDER BY 4,7,5,6,8"
          : asksForIndexes(stmt) ? "ORDER BY 8,10,4,5,6,17"
                                 : "ORDER BY 1,2,3";
  return select.runQuery(text, "SQLStatistics1");
}

// ---- SQLForeignKeys ----

namespace {

// UNIQUE_OR_PRIMARY is part of the view although no select list here returns it. The body must
// supply a value for it all the same.
constexpr std::string_view foreignKeysHeader =
    " SYSJVQ.SQLFOREIGNKEYS ( PKTABLE_CAT, PKTABLE_SCHEM, PKTABLE_NAME, PKCOLUMN_NAME, "
    "FKTABLE_CAT, FKTABLE_SCHEM, FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE, "
    "FK_NAME, PK_NAME, DEFERRABILITY, UNIQUE_OR_PRIMARY ) ";
// Each column of each referential constraint, between the tables and the aliases of either side.
constexpr std::string_view foreignKeysBody =
    "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(T1.CREATOR), T1.NAME, PK.COLNAME, CAST( NULL AS "
    "VARCHAR(128) ), RTRIM(T2.CREATOR), T2.NAME, FK.COLNAME, PK.COLSEQ, SMALLINT( CASE "
    "R.UPDATERULE WHEN 'C' THEN 0 WHEN 'R' THEN 1 WHEN 'N' THEN 2 WHEN 'A' THEN 3 ELSE NULL END ), "
    "SMALLINT( CASE R.DELETERULE WHEN 'C' THEN 0 WHEN 'R' THEN 1 WHEN 'N' THEN 2 WHEN 'A' THEN 3 "
    "ELSE NULL END ), FK.CONSTNAME, PK.CONSTNAME, SMALLINT(7), CAST( CASE TC.CONSTRAINTYP WHEN 'P' "
    "THEN 'PRIMARY' WHEN 'U' THEN 'UNIQUE' END AS CHAR(7) ) FROM SYSJVQ.SYSRELS R, "
    "SYSJVQ.SYSKEYCOLUSE PK, SYSJVQ.SYSKEYCOLUSE FK, SYSJVQ.SYSTABCONST TC, SYSJVQ.SYSTABLES T1, "
    "TABLE(SYSPROC.BASE_TABLE(T1.CREATOR, T1.NAME)) AS B1, SYSJVQ.SYSTABLES T2, "
    "TABLE(SYSPROC.BASE_TABLE(T2.CREATOR, T2.NAME)) AS B2 WHERE PK.TBCREATOR = R.REFTBCREATOR "
    "AND PK.TBNAME = R.REFTBNAME AND PK.CONSTNAME = R.REFKEYNAME AND FK.TBCREATOR = R.CREATOR AND "
    "FK.TBNAME = R.TBNAME AND FK.CONSTNAME = R.RELNAME AND PK.COLSEQ = FK.COLSEQ AND TC.NAME = "
    "R.REFKEYNAME AND TC.TBCREATOR = R.REFTBCREATOR AND TC.TBNAME = R.REFTBNAME AND T1.TYPE IN "
    "('A', 'T') AND B1.BASESCHEMA = R.REFTBCREATOR AND B1.BASENAME = R.REFTBNAME AND T2.TYPE IN "
    "('A', 'T') AND B2.BASESCHEMA = R.CREATOR AND B2.BASENAME = R.TBNAME ";
// Split from foreignKeysRest because a catalog column, either the source's or the current server,
// goes before each part. Together they make KEY_SEQ the ninth column.
constexpr std::string_view foreignKeysColumns = "PKTABLE_SCHEM, PKTABLE_NAME, PKCOLUMN_NAME, ";
constexpr std::string_view foreignKeysRest =
    "FKTABLE_SCHEM, FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE, FK_NAME, "
    "PK_NAME, DEFERRABILITY ";

// OLE DB's FOREIGN_KEYS rowset names the rules, and its key's name before the foreign key's.
constexpr std::string_view oleDbRule =
    " WHEN 0 THEN 'CASCADE' WHEN 1 THEN 'RESTRICT' WHEN 2 THEN 'SET NULL' WHEN 3 THEN 'NO ACTION' "
    "WHEN 4 THEN 'SET DEFAULT' ELSE NULL END AS VARCHAR(128) )";

// Builds the six columns for one side of the key. For PK, the source's PKTABLE_SCHEM becomes
// PK_TABLE_SCHEMA. The text ends with a comma, so something must follow it.
String oleDbSide(std::string_view side, bool currentServer) {
  return concat(currentServer ? String("VARCHAR(CURRENT SERVER,128)") : concat(side, "TABLE_CAT"),
                " AS ", side, "_TABLE_CATALOG,   ", side, "TABLE_SCHEM AS ", side,
                "_TABLE_SCHEMA,   ", side, "TABLE_NAME AS ", side, "_TABLE_NAME,   ", side,
                "COLUMN_NAME AS ", side, "_COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) AS ", side,
                "_COLUMN_GUID,   CAST( NULL AS INTEGER ) AS ", side, "_COLUMN_PROPID,   ");
}

String foreignKeysList(const cliDbc& dbc) {
  const AppType app = dbc.pEnvInfo->sAppType;
  const bool currentServer = dbc.options.fRetCatalogAsCurrServer && app != AppType::Jdbc;
  if (app == AppType::OleDb) {
    // With six columns for the primary side, the foreign table's catalog, schema and name are
    // columns 7 to 9, by which selectForeignKeys sorts. A rule of 0 reads CASCADE, and a
    // deferrability of 7, the value in the inline view, becomes 3.
    return concat("SELECT   ", oleDbSide("PK", currentServer), oleDbSide("FK", currentServer),
                  "CAST( KEY_SEQ AS INTEGER ) AS ORDINAL,   CAST( CASE UPDATE_RULE", oleDbRule,
                  " AS UPDATE_RULE,   CAST( CASE DELETE_RULE", oleDbRule,
                  " AS DELETE_RULE,   PK_NAME,   FK_NAME,   CAST( CASE DEFERRABILITY WHEN 5 THEN 1 "
                  "WHEN 6 THEN 2 WHEN 7 THEN 3 ELSE 0 END AS SMALLINT ) AS DEFERRABILITY ");
  }
  return concat("SELECT ", currentServer ? "CURRENT SERVER AS PKTABLE_CAT" : "PKTABLE_CAT", ", ",
                foreignKeysColumns, currentServer ? "CURRENT SERVER AS FKTABLE_CAT" : "FKTABLE_CAT",
                ", ", foreignKeysRest);
}

}  // namespace

SQLRETURN selectForeignKeys(cliStmt& stmt, const OneTableQuery& primary,
                            const OneTableQuery& foreign, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool oleDb = dbc.pEnvInfo->sAppType == AppType::OleDb;
  const String select = foreignKeysList(dbc);
  const String& cliSchema = dbc.options.pszCliSchema;
  String text;
  if (!cliSchema.empty()) {
    text = concat(select, "FROM ", cliSchema, ".FOREIGNKEYS ");
  } else if (dbc.can(Capability::CatalogViews)) {
    text = concat(select, "FROM SYSJVQ.SQLFOREIGNKEYS ");
  } else {
    text = concat("WITH ", foreignKeysHeader, "AS ( ", foreignKeysBody, ") ", select,
                  "FROM SYSJVQ.SQLFOREIGNKEYS ");
  }
  CatalogStatement query(stmt, diag);
  Conditions where(text, query);
  // A side's schema of *ALL leaves it unrestricted.
  const auto side = [&](std::string_view prefix, const OneTableQuery& names) {
    // A side without a table name adds no condition on its schema either, so a schema alone
    // doesn't narrow the result. When both sides name a table, only the keys between the two
    // remain.
    if (lengthOf(names.table) == 0) return;
    if (names.schema) where.add(concat(prefix, "TABLE_SCHEM = ? "), names.schema);
    where.add(concat(prefix, "TABLE_NAME = ? "), names.table);
  };
  side("PK", primary);
  side("FK", foreign);
  // The catalogs are tested apart from the sides, so a catalog restricts the result even when its
  // side names no table. Their markers come after those of both sides.
  if (lengthOf(primary.catalog) != 0) where.add("PKTABLE_CAT = ? ", primary.catalog);
  if (lengthOf(foreign.catalog) != 0) where.add("FKTABLE_CAT = ? ", foreign.catalog);
  // When the primary table is given, the rows differ in their foreign tables, so these lead the
  // sort (columns 5 to 7). Otherwise the primary tables do (1 to 3). Column 9, KEY_SEQ, then
  // orders the columns of a key.
  text += oleDb                          ? "ORDER BY 7,8,9"
          : lengthOf(primary.table) != 0 ? "ORDER BY 5,6,7,9"
                                         : "ORDER BY 1,2,3,9";
  return query.runQuery(text, "SQLForeignKeys1");
}

}  // namespace zn8
