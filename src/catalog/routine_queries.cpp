// SQLProcedures and SQLProcedureColumns on a server without catalog procedures: a SELECT of the
// server's routine views, of the tables that CLISchema names, or of the views defined inline over
// the server's routine tables.
#include "catalog/select.h"
#include "platform/os/memory.h"

namespace zn8 {
namespace {

// ---- SQLProcedures ----

constexpr std::string_view proceduresHeader =
    " SYSJVQ.SQLPROCEDURES ( PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, NUM_INPUT_PARAMS, "
    "NUM_OUTPUT_PARAMS, NUM_RESULT_SETS, REMARKS, PROCEDURE_TYPE, NUM_INOUT_PARAMS ) ";

// The number of each procedure's parameters of one direction; a procedure without any counts 0.
String parameterCount(std::string_view name, std::string_view count, std::string_view rowType) {
  // This subquery lists the procedures that do have parameters of this direction. NOT IN takes
  // them out of the zero half below, so the halves don't overlap: a procedure with two 'P' rows
  // gets 2 from the COUNT half alone, and one without any gets 0 from the other half alone.
  const String parameters = concat(
      "SELECT ROUTINESCHEMA, ROUTINENAME FROM SYSJVQ.SYSROUTINEPARMS WHERE ROUTINETYPE = 'P' AND "
      "ROWTYPE = '",
      rowType, "'");
  // The result is one common table expression without its WITH, so several can be joined by
  // commas. `name` and `count` go in as bare SQL identifiers and `rowType` inside quotes; nothing
  // is escaped, so they have to be plain constants.
  return concat(
      name, " ( ROUTINESCHEMA, ROUTINENAME, ", count,
      " ) AS ( SELECT ROUTINESCHEMA, ROUTINENAME, COUNT(*) FROM SYSJVQ.SYSROUTINEPARMS "
      "WHERE ROUTINETYPE = 'P' AND ROWTYPE = '",
      rowType,
      "' GROUP BY ROUTINESCHEMA, ROUTINENAME UNION ALL SELECT ROUTINESCHEMA, ROUTINENAME, "
      "0 FROM SYSJVQ.SYSROUTINES WHERE ROUTINETYPE = 'P' AND (ROUTINESCHEMA, ROUTINENAME) "
      "NOT IN (",
      parameters, ") )");
}

const String& proceduresPreamble() {
  // Built on the first call and then shared. CatalogView keeps a string_view of this text, so the
  // String behind it must outlive the call, which a static does.
  static const Lasting<String> preamble{concat(" WITH ", parameterCount("IN", "INCOUNT", "P"), ", ",
                                               parameterCount("OUT", "OUTCOUNT", "O"), ", ",
                                               parameterCount("INOUT", "INOUTCOUNT", "B"))};
  return *preamble;
}

// The nine expressions stand in the order of the columns in proceduresHeader, and a change to one
// needs the same change in the other. The joins to IN, OUT and INOUT are inner joins: without the
// zero rows of parameterCount, a procedure lacking one direction would vanish from the result.
// DISTINCT merges the repeats that arise when SYSROUTINES holds several rows of one schema and
// name, since UNION ALL keeps a zero row for each of them.
constexpr std::string_view proceduresBody[] = {
    "SELECT DISTINCT CAST( NULL AS VARCHAR(128) ), RTRIM(R.ROUTINESCHEMA), R.ROUTINENAME, "
    "I.INCOUNT, O.OUTCOUNT, R.RESULT_SETS, R.REMARKS, SMALLINT(1), IO.INOUTCOUNT FROM "
    "SYSJVQ.SYSROUTINES R, IN I, OUT O, INOUT IO WHERE R.ROUTINETYPE = 'P' AND I.ROUTINESCHEMA = "
    "R.ROUTINESCHEMA AND I.ROUTINENAME = R.ROUTINENAME AND O.ROUTINESCHEMA = R.ROUTINESCHEMA AND "
    "O.ROUTINENAME = R.ROUTINENAME AND IO.ROUTINESCHEMA = R.ROUTINESCHEMA AND IO.ROUTINENAME = "
    "R.ROUTINENAME "};

// The columns after the catalog, which proceduresList puts in front. PROCEDURE_TYPE is shifted by
// one for this rowset: the 1 that the inline view gives becomes 2.
constexpr std::string_view proceduresOleDb =
    "PROCEDURE_SCHEM AS PROCEDURE_SCHEMA,   PROCEDURE_NAME,   CAST( PROCEDURE_TYPE + 1 AS SMALLINT "
    ") AS PROCEDURE_TYPE,   CAST( NULL AS VARCHAR(128) ) AS PROCEDURE_DEFINITN,   REMARKS AS "
    "DESCRIPTION,   CAST( NULL AS DATE ) AS DATE_CREATED,   CAST( NULL AS DATE ) AS DATE_MODIFIED ";
// NUM_INOUT_PARAMS is a column of the view but isn't selected here, so in/out parameters don't
// show in either count of this list.
constexpr std::string_view proceduresColumns =
    "PROCEDURE_SCHEM, PROCEDURE_NAME, NUM_INPUT_PARAMS, NUM_OUTPUT_PARAMS, NUM_RESULT_SETS, "
    "REMARKS, PROCEDURE_TYPE ";

// A JDBC application gets the view's own PROCEDURE_CAT even when the option is set.
bool catalogIsServer(const cliDbc& dbc) {
  return dbc.options.fRetCatalogAsCurrServer && dbc.pEnvInfo->sAppType != AppType::Jdbc;
}

// Both forms begin with catalog, schema and name, whatever the columns are called.
// selectProcedures sorts by the positions 1, 2 and 3 and depends on that.
String proceduresList(const cliDbc& dbc) {
  if (dbc.pEnvInfo->sAppType == AppType::OleDb) {
    return concat("SELECT   ",
                  catalogIsServer(dbc) ? "VARCHAR(CURRENT SERVER,128) AS PROCEDURE_CATALOG"
                                       : "PROCEDURE_CAT AS PROCEDURE_CATALOG",
                  ",   ", proceduresOleDb);
  }
  return concat("SELECT ",
                catalogIsServer(dbc) ? "CURRENT SERVER AS PROCEDURE_CAT" : "PROCEDURE_CAT", ", ",
                proceduresColumns);
}

// The catalog, schema and name conditions that every routine query starts with.
struct RoutineNames {
  // Copies, because classify rewrites a pattern in place and the query's own arguments are const.
  // They are declared before the matches since members are initialized in declaration order:
  // classify must find them already filled.
  CatalogName schema, name;
  Match schemaMatch, nameMatch;

  RoutineNames(const cliDbc& dbc, const CatalogName& givenSchema, const CatalogName& givenName)
      : schema(givenSchema),
        name(givenName),
        schemaMatch(classify(dbc, schema)),
        nameMatch(classify(dbc, name)) {}

  // Each condition adds its marker and binds its value in the same step, so the values are bound
  // in the order of the question marks: catalog, schema, name. The catalog is compared as given,
  // without wildcards, and a null or empty one adds no condition.
  void restrict(Conditions& where, const CatalogName& catalog) const {
    if (lengthOf(catalog) != 0) where.add("PROCEDURE_CAT = ? ", catalog);
    where.name("PROCEDURE_SCHEM", schemaMatch, schema);
    where.name("PROCEDURE_NAME", nameMatch, name);
  }
};

}  // namespace

SQLRETURN selectProcedures(cliStmt& stmt, const OneTableQuery& query, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const RoutineNames names(dbc, query.schema, query.table);
  String text = selectFrom(
      dbc, proceduresList(dbc),
      {"PROCEDURES", "SQLPROCEDURES", proceduresHeader, proceduresPreamble(), proceduresBody});
  // `where` keeps references to `text` and `select`, so both have to exist before it and outlive
  // it.
  CatalogStatement select(stmt, diag);
  Conditions where(text, select);
  names.restrict(where, query.catalog);
  // Every condition ends in a space, so the clause can follow directly. Positions are used because
  // the first columns have other names in the OLE DB list.
  text += "ORDER BY 1,2,3";
  return select.runQuery(text, "SQLProcedures1");
}

namespace {

// ---- SQLProcedureColumns ----

constexpr std::string_view procedureColumnsHeader =
    " SYSJVQ.SQLPROCEDURECOLS ( PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, COLUMN_NAME, "
    "COLUMN_TYPE, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, "
    "NUM_PREC_RADIX, NULLABLE, REMARKS, COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, "
    "CHAR_OCTET_LENGTH, ORDINAL_POSITION, IS_NULLABLE, JDBC_DATA_TYPE ) ";

// How a parameter of the base catalog is described, by its type name: the condition of its
// branch, then the value of each described column; NULL where a column has none.
struct ParameterType {
  // All fields are pieces of SQL, not values: a type name carries its own quotes, and a missing
  // value is the word NULL.
  std::string_view when;
  std::string_view dataType, typeName, size, bufferLength, digits, radix, sqlType, datetimeSub,
      octetLength, jdbcType;
};

// The conditions exclude one another, so the order of the rows doesn't matter. What matches none,
// such as a FLOAT of a length other than 4 or 8, or a character type whose CODEPAGE is null, falls
// to otherParameterType. Examples: a DECIMAL of length 7 and scale 2 has size 7, buffer length 9
// and 2 digits; a GRAPHIC of length 10 has size 10 and buffer length 20; a TIMESTAMP of scale 6
// has size 26, and one of scale 0 has 19, as the decimal point goes too.
constexpr ParameterType parameterTypes[] = {
    {"PARM.TYPENAME = 'INTEGER'", "4", "'INTEGER'", "10", "4", "0", "10", "4", "NULL", "NULL", "4"},
    {"PARM.TYPENAME = 'SMALLINT'", "5", "'SMALLINT'", "5", "2", "0", "10", "5", "NULL", "NULL",
     "5"},
    {"PARM.TYPENAME = 'BIGINT'", "-5", "'BIGINT'", "19", "8", "0", "10", "-5", "NULL", "NULL",
     "-5"},
    {"PARM.TYPENAME = 'FLOAT' AND PARM.LENGTH = 4", "7", "'REAL'", "7", "4", "NULL", "10", "7",
     "NULL", "NULL", "7"},
    {"PARM.TYPENAME = 'FLOAT' AND PARM.LENGTH = 8", "8", "'DOUBLE'", "15", "8", "NULL", "10", "8",
     "NULL", "NULL", "8"},
    {"PARM.TYPENAME = 'REAL'", "7", "'REAL'", "7", "4", "NULL", "10", "7", "NULL", "NULL", "7"},
    {"PARM.TYPENAME = 'DOUBLE'", "8", "'DOUBLE'", "15", "8", "NULL", "10", "8", "NULL", "NULL",
     "8"},
    // A character parameter of code page 0 holds bytes.
    {"PARM.TYPENAME = 'CHARACTER' AND PARM.CODEPAGE <> 0", "1", "'CHAR'", "PARM.LENGTH",
     "PARM.LENGTH", "NULL", "NULL", "1", "NULL", "PARM.LENGTH", "1"},
    {"PARM.TYPENAME = 'CHARACTER' AND PARM.CODEPAGE = 0", "-2", "'CHAR () FOR BIT DATA'",
     "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "1", "NULL", "PARM.LENGTH", "-2"},
    {"PARM.TYPENAME = 'VARCHAR' AND PARM.CODEPAGE <> 0", "12", "'VARCHAR'", "PARM.LENGTH",
     "PARM.LENGTH", "NULL", "NULL", "12", "NULL", "PARM.LENGTH", "12"},
    {"PARM.TYPENAME = 'VARCHAR' AND PARM.CODEPAGE = 0", "-3", "'VARCHAR () FOR BIT DATA'",
     "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "12", "NULL", "PARM.LENGTH", "-3"},
    {"PARM.TYPENAME = 'LONGVAR' AND PARM.CODEPAGE <> 0", "-1", "'LONG VARCHAR'", "PARM.LENGTH",
     "PARM.LENGTH", "NULL", "NULL", "-1", "NULL", "PARM.LENGTH", "-1"},
    {"PARM.TYPENAME = 'LONGVAR' AND PARM.CODEPAGE = 0", "-4", "'LONG VARCHAR FOR BIT DATA'",
     "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "-1", "NULL", "PARM.LENGTH", "-4"},
    {"PARM.TYPENAME = 'DECIMAL'", "3", "'DECIMAL'", "PARM.LENGTH", "PARM.LENGTH + 2", "PARM.SCALE",
     "10", "3", "NULL", "NULL", "3"},
    {"PARM.TYPENAME = 'GRAPHIC'", "-95", "'GRAPHIC'", "PARM.LENGTH", "PARM.LENGTH * 2", "NULL",
     "NULL", "-95", "NULL", "PARM.LENGTH * 2", "1"},
    {"PARM.TYPENAME = 'VARG'", "-96", "'VARGRAPHIC'", "PARM.LENGTH", "PARM.LENGTH * 2", "NULL",
     "NULL", "-96", "NULL", "PARM.LENGTH * 2", "12"},
    {"PARM.TYPENAME = 'LONGVARG'", "-97", "'LONG VARGRAPHIC'", "PARM.LENGTH", "PARM.LENGTH * 2",
     "NULL", "NULL", "-97", "NULL", "PARM.LENGTH * 2", "-1"},
    {"PARM.TYPENAME = 'BLOB'", "-98", "'BLOB'", "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "-98",
     "NULL", "PARM.LENGTH", "2004"},
    {"PARM.TYPENAME = 'CLOB'", "-99", "'CLOB'", "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "-99",
     "NULL", "PARM.LENGTH", "2005"},
    {"PARM.TYPENAME = 'DBCLOB'", "-350", "'DBCLOB'", "PARM.LENGTH", "PARM.LENGTH * 2", "NULL",
     "NULL", "-350", "NULL", "PARM.LENGTH * 2", "2005"},
    {"PARM.TYPENAME = 'DATE'", "91", "'DATE'", "10", "6", "NULL", "NULL", "9", "1", "NULL", "91"},
    {"PARM.TYPENAME = 'TIME'", "92", "'TIME'", "8", "6", "NULL", "NULL", "9", "2", "NULL", "92"},
    {"PARM.TYPENAME = 'TIMESTAMP'", "93", "'TIMESTAMP'",
     "CASE WHEN PARM.SCALE = 0 THEN 19 ELSE 20 + PARM.SCALE END", "16", "PARM.SCALE", "NULL", "9",
     "3", "NULL", "93"},
    {"PARM.TYPENAME = 'DATALINK'", "-400", "'DATALINK'", "PARM.LENGTH", "PARM.LENGTH", "NULL",
     "NULL", "0", "NULL", "NULL", "0"},
    {"PARM.TYPENAME = 'XML'", "-370", "'XML'", "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "-370",
     "NULL", "PARM.LENGTH", "1111"},
};
// Any other type: its own name, its length, and no code.
constexpr ParameterType otherParameterType = {
    {},     "0", "PARM.TYPENAME", "PARM.LENGTH", "PARM.LENGTH", "NULL", "NULL", "0", "NULL",
    "NULL", "0"};

// One CASE over the parameter's type for one described column, of the SQL type given.
String describedColumn(std::string_view ParameterType::*column, std::string_view type) {
  // The member pointer picks which field of each row becomes the THEN value. Every described
  // column repeats the same conditions, so all of them settle on the same row of the table for a
  // given parameter.
  String text = "CAST( CASE";
  for (const ParameterType& row : parameterTypes)
    text += concat(" WHEN ", row.when, " THEN ", row.*column);
  // The CAST encloses the whole CASE because the branches mix literals, PARM columns and untyped
  // NULLs; it gives the column one type whichever branch is taken.
  return concat(text, " ELSE ", otherParameterType.*column, " END AS ", type, " )");
}

String procedureColumnsBody() {
  using P = ParameterType;
  // The twenty expressions follow the order of procedureColumnsHeader. ROWTYPE 'P' becomes 1, 'B'
  // 2, 'O' 4 and anything else 0. Each parameter is reported as nullable, and REMARKS is the
  // procedure's, repeated on each of its parameters.
  return concat(
      "SELECT CAST( NULL AS VARCHAR(128) ), RTRIM(PARM.ROUTINESCHEMA), PARM.ROUTINENAME, "
      "PARM.PARMNAME, SMALLINT( CASE PARM.ROWTYPE WHEN 'P' THEN 1 WHEN 'O' THEN 4 WHEN 'B' THEN 2 "
      "ELSE 0 END ), ",
      describedColumn(&P::dataType, "SMALLINT"), ", ",
      describedColumn(&P::typeName, "VARCHAR(261)"), ", ", describedColumn(&P::size, "INTEGER"),
      ", ", describedColumn(&P::bufferLength, "INTEGER"), ", ",
      describedColumn(&P::digits, "SMALLINT"), ", ", describedColumn(&P::radix, "SMALLINT"),
      ", SMALLINT(1), PROC.REMARKS, CAST( NULL AS VARCHAR(254) ), ",
      describedColumn(&P::sqlType, "SMALLINT"), ", ", describedColumn(&P::datetimeSub, "SMALLINT"),
      ", ", describedColumn(&P::octetLength, "INTEGER"),
      ", CAST( PARM.ORDINAL AS INTEGER ), CAST( 'YES' AS VARCHAR(3) ), ",
      describedColumn(&P::jdbcType, "SMALLINT"),
      " FROM SYSJVQ.SYSROUTINEPARMS PARM, SYSJVQ.SYSROUTINES PROC WHERE PROC.ROUTINETYPE = 'P' AND "
      "PARM.ROUTINETYPE = 'P' AND PARM.ROUTINESCHEMA = PROC.ROUTINESCHEMA AND PARM.ROUTINENAME = "
      "PROC.ROUTINENAME ");
}

const String& procedureColumnsView() {
  // Assembled once, since it holds ten long CASE expressions; later calls reuse the same text.
  static const Lasting<String> body{procedureColumnsBody()};
  return *body;
}

// The shapes of the result: ODBC's columns, JDBC's, or OLE DB's procedure parameters rowset.
enum class ParameterShape : uint8_t { Odbc, Jdbc, OleDb };

// JDBC's own list can name SPECIFIC_NAME, which the inline view lacks, so over that view a JDBC
// application gets the ODBC shape. An OLE DB application keeps its rowset over any source.
ParameterShape shapeOf(AppType app, bool inlineView) {
  switch (app) {
    case AppType::Cli:
    case AppType::AdoNet: return ParameterShape::Odbc;
    case AppType::Jdbc: return inlineView ? ParameterShape::Odbc : ParameterShape::Jdbc;
    case AppType::OleDb: return ParameterShape::OleDb;
    default: return inlineView ? ParameterShape::Odbc : ParameterShape::OleDb;
  }
}

// The midrange server of version 5 release 3 or earlier knows no SPECIFIC_NAME.
bool knowsSpecificName(const cliDbc& dbc) {
  return !(dbc.serverIs(ServerType::MidrangeV5) && dbc.serverRelease <= 3);
}

String radixPiece(const cliDbc& dbc, AppType app) {
  const std::string_view label = app == AppType::Jdbc ? "RADIX" : "NUM_PREC_RADIX";
  // Unless the connection asks for radix 2, a radix of 2 is reported as 10. Other values pass
  // through the ELSE unchanged, and so does NULL, which equals no WHEN value.
  if (dbc.floatPrecRadix != 2) {
    return concat(
        " CAST( CASE NUM_PREC_RADIX    WHEN 2 THEN 10    ELSE NUM_PREC_RADIX END  AS "
        "SMALLINT ) as ",
        label, ", ");
  }
  if (app == AppType::Cli) return " CAST( NUM_PREC_RADIX AS SMALLINT ) AS NUM_PREC_RADIX, ";
  return app == AppType::Jdbc ? " NUM_PREC_RADIX as RADIX, " : " NUM_PREC_RADIX, ";
}

String bufferLengthPiece(const TypeDescribe& d, AppType app) {
  // One mapped type is enough to change the label for the whole result: an ADO.NET application
  // sees LENGTH normally, but BUFFER_LENGTH once times or timestamps are described as CHAR. JDBC
  // has LENGTH in both cases.
  const bool asChar =
      d.map.any(Flags<DescribeMap>{DescribeMap::TimeAsChar, DescribeMap::TimestampAsChar});
  const std::string_view label = asChar ? (app == AppType::Jdbc ? "LENGTH" : "BUFFER_LENGTH")
                                        : (app == AppType::Cli ? "BUFFER_LENGTH" : "LENGTH");
  return charDatetimePiece(d, "BUFFER_LENGTH", "26", "8", "INTEGER", label);
}

constexpr std::string_view parametersHead =
    "PROCEDURE_SCHEM, PROCEDURE_NAME, COLUMN_NAME, COLUMN_TYPE, ";

// The OLE DB rowset: its columns before the type, those between the type and its name, and the
// last.
constexpr std::string_view oleDbParametersHead =
    "PROCEDURE_SCHEM AS PROCEDURE_SCHEMA,   PROCEDURE_NAME,   COLUMN_NAME AS PARAMETER_NAME,   "
    "CAST( ORDINAL_POSITION AS INTEGER ) AS ORDINAL_POSITION,   CAST( CASE COLUMN_TYPE WHEN 3 THEN "
    "0 WHEN 4 THEN 3 WHEN 5 THEN 4 ELSE COLUMN_TYPE END AS SMALLINT ) AS PARAMETER_TYPE,   CAST( "
    "CASE WHEN COLUMN_DEF IS NOT NULL THEN -1 ELSE 0 END AS SMALLINT ) AS PARAM_HASDEFAULT,   "
    "COLUMN_DEF AS PARAMETER_DEFAULT,   CAST( CASE NULLABLE WHEN 1 THEN -1 ELSE 0 END AS SMALLINT "
    ") "
    "AS IS_NULLABLE, ";
// The negative type codes count as character or binary data, except -5, which is BIGINT. So a
// VARCHAR (12) reports its COLUMN_SIZE as CHAR_MAXIMUM_LEN, and a BIGINT reports NULL there. A
// DECIMAL of size 7 with 2 digits gets precision 7 and scale 2; a type without a radix gets no
// precision.
constexpr std::string_view oleDbParametersMiddle =
    "  CAST( CASE WHEN DATA_TYPE IN (1, 12, 70) OR (DATA_TYPE < 0 AND DATA_TYPE <> -5) THEN "
    "COLUMN_SIZE ELSE NULL END AS INTEGER ) AS CHAR_MAXIMUM_LEN,   CASE WHEN CHAR_OCTET_LENGTH = "
    "-1 THEN NULL ELSE CHAR_OCTET_LENGTH END AS CHAR_OCTET_LENGTH,   CAST( CASE WHEN "
    "NUM_PREC_RADIX IS NULL THEN NULL WHEN DATA_TYPE = 6 THEN 15 WHEN DATA_TYPE = 7 THEN 7 WHEN "
    "DATA_TYPE = 8 THEN 15 ELSE COLUMN_SIZE END AS SMALLINT ) AS NUMERIC_PRECISION,   CAST( CASE "
    "WHEN DATA_TYPE IN (2, 3) THEN DECIMAL_DIGITS ELSE NULL END AS SMALLINT ) AS NUMERIC_SCALE,   "
    "REMARKS AS DESCRIPTION, ";

String parametersList(const cliStmt& stmt, ParameterShape shape) {
  // The column labels follow the environment's application type read here, while the shape comes
  // from the caller's `app`. A JDBC application given the ODBC shape therefore still sees
  // PRECISION, LENGTH and RADIX.
  const cliDbc& dbc = *stmt.pDbcInfo;
  const AppType app = dbc.pEnvInfo->sAppType;
  // False, because this view has no SOURCE_DATA_TYPE column.
  const TypeDescribe d(stmt, false);
  // These expressions, like the size and radix pieces, bring their own trailing comma, so the
  // lists below put none after them.
  const String dataType = dataTypeExpression(d, dbc), typeName = typeNameExpression(d, app);
  if (shape == ParameterShape::OleDb) {
    // oleDbParametersHead renumbers COLUMN_TYPE: an output parameter, 4 in the inline view,
    // becomes 3, while 1 and 2 stay as they are.
    return concat("SELECT   ",
                  catalogIsServer(dbc) ? "VARCHAR(CURRENT SERVER,128) AS PROCEDURE_CATALOG"
                                       : "PROCEDURE_CAT AS PROCEDURE_CATALOG",
                  ",   ", oleDbParametersHead, dataType, oleDbParametersMiddle, typeName,
                  "  CAST( NULL AS VARCHAR(128) ) AS LOCAL_TYPE_NAME ");
  }
  const String sizes =
      concat(columnSizePiece(dbc, app == AppType::Jdbc ? "PRECISION" : "COLUMN_SIZE"),
             bufferLengthPiece(d, app));
  // This list takes the catalog, digits and lengths as the view has them, without the casts and
  // CHAR rewriting of the ODBC list. The comma before SPECIFIC_NAME belongs to the optional piece,
  // so the list stays valid without it.
  if (shape == ParameterShape::Jdbc) {
    return concat("SELECT PROCEDURE_CAT, ", parametersHead, dataType, typeName, sizes,
                  " DECIMAL_DIGITS as SCALE, ", radixPiece(dbc, app),
                  " NULLABLE, REMARKS, COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, "
                  "CHAR_OCTET_LENGTH, ORDINAL_POSITION, IS_NULLABLE",
                  knowsSpecificName(dbc) ? ", SPECIFIC_NAME " : " ");
  }
  return concat("SELECT ",
                catalogIsServer(dbc) ? "CURRENT SERVER AS PROCEDURE_CAT" : "PROCEDURE_CAT", ", ",
                parametersHead, dataType, typeName, sizes,
                " CAST(DECIMAL_DIGITS AS SMALLINT) AS DECIMAL_DIGITS, ", radixPiece(dbc, app),
                " NULLABLE, REMARKS, COLUMN_DEF, ", sqlDataTypeExpression(d, stmt, false),
                charDatetimePiece(d, "SQL_DATETIME_SUB", "NULL", "NULL", "SMALLINT"),
                charDatetimePiece(d, "CHAR_OCTET_LENGTH", "26", "8", "INTEGER"),
                " CAST(ORDINAL_POSITION AS INTEGER) AS ORDINAL_POSITION, IS_NULLABLE ");
}

// The view defined inline has no SPECIFIC_NAME to order by.
std::string_view parametersOrder(const cliDbc& dbc, AppType app, bool inlineView) {
  // Tested first, so it holds for JDBC over every source: without this capability, the order of
  // the parameters within a procedure is left open.
  if (app == AppType::Jdbc && !dbc.can(Capability::OrderProcColumns))
    return "ORDER BY PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME ";
  // The OLE DB list renames the catalog and schema columns, but they and the name are still its
  // first three.
  if (app == AppType::OleDb) return "ORDER BY 1,2,3";
  if (inlineView || !knowsSpecificName(dbc))
    return "ORDER BY PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, ORDINAL_POSITION ";
  // SPECIFIC_NAME tells procedures of the same name apart. Without it, two of them with two
  // parameters each would interleave by ordinal as 1, 1, 2, 2.
  return "ORDER BY PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, SPECIFIC_NAME, "
         "ORDINAL_POSITION ";
}

}  // namespace

SQLRETURN selectProcedureColumns(cliStmt& stmt, const ColumnsQuery& query, AppType app,
                                 cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const RoutineNames names(dbc, query.schema, query.table);
  // A copy that classify may rewrite; the condition at the end must bind this rewritten text, not
  // the query's argument.
  CatalogName column = query.column;
  const Match columnMatch = classify(dbc, column);
  // This has to agree with the source that selectFrom picks: CLISchema's table first, then the
  // catalog view, then the inline definition. If it were false over the inline view, the list or
  // the ORDER BY could name SPECIFIC_NAME, which that view doesn't define.
  const bool inlineView = dbc.options.pszCliSchema.empty() && !dbc.can(Capability::CatalogViews);
  // The view takes a span of pieces, so the single text is wrapped in an array, which must live
  // until selectFrom returns. The empty preamble below means that this body needs no WITH
  // expressions of its own.
  const std::string_view body[] = {procedureColumnsView()};
  String text =
      selectFrom(dbc, parametersList(stmt, shapeOf(app, inlineView)),
                 {"PROCEDURECOLUMNS", "SQLPROCEDURECOLS", procedureColumnsHeader, {}, body});
  CatalogStatement select(stmt, diag);
  Conditions where(text, select);
  // The column condition comes after these, so its value is bound last, matching the last marker.
  names.restrict(where, query.catalog);
  where.name("COLUMN_NAME", columnMatch, column);
  text += parametersOrder(dbc, app, inlineView);
  return select.runQuery(text, "SQLProcedureColumns1");
}

}  // namespace zn8
