// The views of the base catalog's columns that a server without catalog views is asked through,
// defined inline: SQLColumns' view of every column, and SQLSpecialColumns' view of the columns
// that identify a row. Both describe a column by its type in the base catalog.
#include "catalog/column_views.h"

#include "platform/os/memory.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// The column types of the base catalog, by the number that the views compare.
struct TypeNumber {
  int number;
  std::string_view colType;
};

constexpr TypeNumber typeNumbers[] = {
    {1, "INTEGER"},   {2, "SMALLINT"},  {3, "BIGINT"},    {4, "REAL"},      {5, "DOUBLE"},
    {6, "CHAR"},      {7, "VARCHAR"},   {8, "LONGVAR"},   {9, "DECIMAL"},   {10, "GRAPHIC"},
    {11, "VARGRAPH"}, {12, "LONGVARG"}, {13, "BLOB"},     {14, "CLOB"},     {15, "DBCLOB"},
    {16, "DATE"},     {17, "TIME"},     {18, "TIMESTMP"}, {19, "DATALINK"}, {20, "STRUCT"},
    {21, "DISTINCT"}, {22, "REF"},
};
constexpr TypeNumber xmlNumber = {23, "XML"};
constexpr TypeNumber decfloatNumber = {24, "DECFLOAT"};
constexpr int referenceNumber = 22;

String typeNumbersView(const TypeNumber& last) {
  String text = " WITH TYPEINTS ( TYPEINT, COLTYPE ) AS (  VALUES ";
  for (const TypeNumber& row : typeNumbers)
    text += concat("(SMALLINT(", std::to_string(row.number), "), CHAR('", row.colType, "', 8)), ");
  return concat(text, "(SMALLINT(", std::to_string(last.number), "), CHAR('", last.colType,
                "', 8)) )");
}

// A column's description, by the number of its type: the value of each described column.
struct TypeDescription {
  int number;
  std::string_view dataType, typeName, size, bufferLength, digits, radix, sqlType, datetimeSub,
      octetLength, jdbcType;
};

// A user-defined type is named by its schema and name, each in double quotes.
constexpr std::string_view qualifiedName = "'\"' || RTRIM(D.SCHEMA) || '\".\"' || D.NAME || '\"'";
constexpr std::string_view sourceDigits =
    "CASE WHEN D.SOURCETYPE IN ('DECIMAL', 'TIMESTAMP') THEN D.SCALE WHEN D.SOURCETYPE IN "
    "('INTEGER', 'SMALLINT', 'BIGINT', 'TIME') THEN 0 ELSE NULL END";
constexpr std::string_view sourceRadix =
    "CASE WHEN D.SOURCETYPE IN ('DECIMAL', 'INTEGER', 'SMALLINT', 'BIGINT') THEN 10 WHEN "
    "D.SOURCETYPE IN ('REAL', 'FLOAT', 'DOUBLE') THEN 2 ELSE NULL END";
constexpr std::string_view sourceDatetimeSub =
    "CASE D.SOURCETYPE WHEN 'DATE' THEN 1 WHEN 'TIME' THEN 2 WHEN 'TIMESTAMP' THEN 3 ELSE NULL END";
constexpr std::string_view sourceBufferLength =
    "CASE WHEN D.SOURCETYPE IN ('GRAPHIC', 'VARGRAPHIC', 'LONG VARGRAPHIC', 'DBCLOB') THEN "
    "D.LENGTH * 2 ELSE D.LENGTH END";
constexpr std::string_view sourceOctetLength =
    "CASE WHEN D.SOURCETYPE IN ('CHARACTER', 'VARCHAR', 'LONG VARCHAR', 'BLOB', 'CLOB') THEN "
    "D.LENGTH WHEN D.SOURCETYPE IN ('GRAPHIC', 'VARGRAPHIC', 'LONG VARGRAPHIC', 'DBCLOB') THEN "
    "D.LENGTH * 2 ELSE NULL END";
// The same, where an XML source counts as text.
constexpr std::string_view sourceOctetLengthWithXml =
    "CASE WHEN D.SOURCETYPE IN ('CHARACTER', 'VARCHAR', 'LONG VARCHAR', 'BLOB', 'CLOB', 'XML') "
    "THEN D.LENGTH WHEN D.SOURCETYPE IN ('GRAPHIC', 'VARGRAPHIC', 'LONG VARGRAPHIC', 'DBCLOB') "
    "THEN D.LENGTH * 2 ELSE NULL END";

// A character type of code page 0 holds bytes.
constexpr std::string_view charCode = "CASE WHEN C.CODEPAGE = 0 THEN -2 ELSE 1 END";
constexpr std::string_view charName =
    "CASE WHEN C.CODEPAGE = 0 THEN 'CHAR () FOR BIT DATA' ELSE 'CHAR' END";
constexpr std::string_view varcharCode = "CASE WHEN C.CODEPAGE = 0 THEN -3 ELSE 12 END";
constexpr std::string_view varcharName =
    "CASE WHEN C.CODEPAGE = 0 THEN 'VARCHAR () FOR BIT DATA' ELSE 'VARCHAR' END";
constexpr std::string_view longCode = "CASE WHEN C.CODEPAGE = 0 THEN -4 ELSE -1 END";
constexpr std::string_view longName =
    "CASE WHEN C.CODEPAGE = 0 THEN 'LONG VARCHAR FOR BIT DATA' ELSE 'LONG VARCHAR' END";

constexpr TypeDescription typeDescriptions[] = {
    {1, "4", "'INTEGER'", "10", "4", "0", "10", "4", "NULL", "NULL", "4"},
    {2, "5", "'SMALLINT'", "5", "2", "0", "10", "5", "NULL", "NULL", "5"},
    {3, "-5", "'BIGINT'", "19", "8", "0", "10", "-5", "NULL", "NULL", "-5"},
    {4, "7", "'REAL'", "24", "4", "NULL", "2", "7", "NULL", "NULL", "7"},
    {5, "8", "'DOUBLE'", "53", "8", "NULL", "2", "8", "NULL", "NULL", "8"},
    {6, charCode, charName, "C.LENGTH", "C.LENGTH", "NULL", "NULL", charCode, "NULL", "C.LENGTH",
     charCode},
    {7, varcharCode, varcharName, "C.LENGTH", "C.LENGTH", "NULL", "NULL", varcharCode, "NULL",
     "C.LENGTH", varcharCode},
    {8, longCode, longName, "C.LENGTH", "C.LENGTH", "NULL", "NULL", longCode, "NULL", "C.LENGTH",
     longCode},
    {9, "3", "'DECIMAL'", "C.LENGTH", "C.LENGTH + 2", "C.SCALE", "10", "3", "NULL", "NULL", "3"},
    {10, "-95", "'GRAPHIC'", "C.LENGTH", "C.LENGTH * 2", "NULL", "NULL", "-95", "NULL",
     "C.LENGTH * 2", "1"},
    {11, "-96", "'VARGRAPHIC'", "C.LENGTH", "C.LENGTH * 2", "NULL", "NULL", "-96", "NULL",
     "C.LENGTH * 2", "12"},
    {12, "-97", "'LONG VARGRAPHIC'", "C.LENGTH", "C.LENGTH * 2", "NULL", "NULL", "-97", "NULL",
     "C.LENGTH * 2", "-1"},
    {13, "-98", "'BLOB'", "C.LONGLENGTH", "C.LONGLENGTH", "NULL", "NULL", "-98", "NULL",
     "C.LONGLENGTH", "2004"},
    {14, "-99", "'CLOB'", "C.LONGLENGTH", "C.LONGLENGTH", "NULL", "NULL", "-99", "NULL",
     "C.LONGLENGTH", "2005"},
    {15, "-350", "'DBCLOB'", "C.LONGLENGTH", "C.LONGLENGTH * 2", "NULL", "NULL", "-350", "NULL",
     "C.LONGLENGTH * 2", "2005"},
    {16, "91", "'DATE'", "10", "6", "NULL", "NULL", "9", "1", "NULL", "91"},
    {17, "92", "'TIME'", "8", "6", "0", "NULL", "9", "2", "NULL", "92"},
    {18, "93", "'TIMESTAMP'", "CASE WHEN C.SCALE = 0 THEN 19 ELSE 20 + C.SCALE END", "16",
     "C.SCALE", "NULL", "9", "3", "NULL", "93"},
    {19, "-400", "'DATALINK'", "C.LENGTH", "C.LENGTH", "NULL", "NULL", "-400", "NULL", "NULL",
     "70"},
    {20, "17", qualifiedName, "D.LENGTH", sourceBufferLength, sourceDigits, sourceRadix, "17",
     sourceDatetimeSub, sourceOctetLength, "2002"},
    {21, "17", qualifiedName, "D.LENGTH", sourceBufferLength, sourceDigits, sourceRadix, "17",
     sourceDatetimeSub, sourceOctetLength, "2001"},
    {23, "-370", "'XML'", "C.LONGLENGTH", "C.LONGLENGTH", "NULL", "NULL", "-370", "NULL",
     "C.LONGLENGTH", "1111"},
};

// A reference column is described by its target type.
constexpr TypeDescription referenceDescription = {
    referenceNumber,
    "20",
    qualifiedName,
    "CASE D.SOURCETYPE WHEN 'REAL' THEN 24 WHEN 'DOUBLE' THEN 53 ELSE D.LENGTH END",
    sourceBufferLength,
    "CASE WHEN D.SOURCETYPE = 'TIMESTAMP' THEN 6 WHEN D.SOURCETYPE = 'DECIMAL' THEN D.SCALE WHEN "
    "D.SOURCETYPE IN ('INTEGER', 'SMALLINT', 'BIGINT', 'TIME') THEN 0 ELSE NULL END",
    sourceRadix,
    "20",
    sourceDatetimeSub,
    sourceOctetLengthWithXml,
    "2006"};

// A type that no row describes.
constexpr TypeDescription unknownDescription = {0,      "0", "''",   "C.LENGTH", "C.LENGTH", "NULL",
                                                "NULL", "0", "NULL", "NULL",     "0"};

constexpr std::string_view sourceDataType =
    "CAST( CASE WHEN D.SOURCETYPE IS NULL THEN NULL WHEN D.SOURCETYPE = 'INTEGER' THEN 4 WHEN "
    "D.SOURCETYPE = 'SMALLINT' THEN 5 WHEN D.SOURCETYPE = 'BIGINT' THEN -5 WHEN D.SOURCETYPE = "
    "'FLOAT' AND D.LENGTH = 4 THEN 7 WHEN D.SOURCETYPE = 'FLOAT' THEN 8 WHEN D.SOURCETYPE = 'REAL' "
    "THEN 7 WHEN D.SOURCETYPE = 'DOUBLE' THEN 8 WHEN D.SOURCETYPE = 'CHARACTER' THEN CASE WHEN "
    "D.CODEPAGE = 0 THEN -2 ELSE 1 END WHEN D.SOURCETYPE = 'VARCHAR' THEN CASE WHEN D.CODEPAGE = "
    "0 THEN -3 ELSE 12 END WHEN D.SOURCETYPE = 'LONG VARCHAR' THEN CASE WHEN D.CODEPAGE = 0 THEN "
    "-4 ELSE -1 END WHEN D.SOURCETYPE = 'DECIMAL' THEN 3 WHEN D.SOURCETYPE = 'GRAPHIC' THEN -95 "
    "WHEN D.SOURCETYPE = 'VARGRAPHIC' THEN -96 WHEN D.SOURCETYPE = 'LONG VARGRAPHIC' THEN -97 "
    "WHEN D.SOURCETYPE = 'BLOB' THEN -98 WHEN D.SOURCETYPE = 'CLOB' THEN -99 WHEN D.SOURCETYPE = "
    "'DBCLOB' THEN -350 WHEN D.SOURCETYPE = 'DATE' THEN 91 WHEN D.SOURCETYPE = 'TIME' THEN 92 "
    "WHEN D.SOURCETYPE = 'TIMESTAMP' THEN 93 WHEN D.SOURCETYPE = 'DATALINK' THEN -400 WHEN "
    "D.SOURCETYPE = 'XML' THEN -370 ELSE 0 END AS SMALLINT )";

using Described = std::string_view TypeDescription::*;

// Which of SQLColumns' rows a SELECT of the view makes.
struct ColumnRows {
  bool ofReferences;  // else the columns of every other type
  bool ofAliases;     // else of the tables themselves
  bool identifying;   // the reduced view of SQLSpecialColumns
};

// The description of a type in the reduced view: the ODBC 2 datetime codes, a timestamp's full
// length, and the DECFLOAT of the tables themselves.
TypeDescription identifyingDescription(TypeDescription row) {
  switch (row.number) {
    case 16: row.dataType = "9"; break;
    case 17: row.dataType = "10"; break;
    case 18:
      row.dataType = "11";
      row.size = "26";
      row.digits = "6";
      break;
    case 20:
    case 21:
      row.digits =
          "CASE WHEN D.SOURCETYPE = 'TIMESTAMP' THEN 6 WHEN D.SOURCETYPE = 'DECIMAL' THEN D.SCALE "
          "WHEN D.SOURCETYPE IN ('INTEGER', 'SMALLINT', 'BIGINT', 'TIME') THEN 0 ELSE NULL END";
      break;
    default: break;
  }
  return row;
}

constexpr TypeDescription decfloatDescription = {
    24,         "-360", "'DECFLOAT'", "CASE C.LENGTH WHEN 8 THEN 16 ELSE 34 END",
    "C.LENGTH", "NULL", "NULL",       "-360",
    "NULL",     "NULL", "0"};

Vector<TypeDescription> descriptionsFor(const ColumnRows& rows) {
  Vector<TypeDescription> list;
  if (rows.ofReferences) {
    list.push_back(referenceDescription);
    return list;
  }
  for (const TypeDescription& row : typeDescriptions) {
    if (!rows.identifying) {
      TypeDescription own = row;
      // The STRUCT columns of an alias count an XML source as text.
      if (rows.ofAliases && own.number == 20) own.octetLength = sourceOctetLengthWithXml;
      list.push_back(own);
    } else if (row.number != xmlNumber.number) {
      list.push_back(identifyingDescription(row));
    }
  }
  if (rows.identifying && !rows.ofAliases) list.push_back(decfloatDescription);
  return list;
}

String described(std::span<const TypeDescription> list, Described column, std::string_view type) {
  if (list.size() == 1) return concat("CAST( ", list[0].*column, " AS ", type, " )");
  String text = "CAST( CASE I.TYPEINT";
  for (const TypeDescription& row : list)
    text += concat(" WHEN ", std::to_string(row.number), " THEN ", row.*column);
  return concat(text, " ELSE ", unknownDescription.*column, " END AS ", type, " )");
}

String columnRows(const ColumnRows& rows) {
  const Vector<TypeDescription> list = descriptionsFor(rows);
  const auto of = [&](Described column, std::string_view type) {
    return described(list, column, type);
  };
  using D = TypeDescription;
  const String nullable = "SMALLINT( CASE C.NULLS WHEN 'Y' THEN 1 ELSE 0 END )";
  const String pseudo = rows.ofReferences
                            ? String("SMALLINT(1)")
                            : String("SMALLINT( CASE C.IDENTITY WHEN 'Y' THEN 2 ELSE 1 END )");
  String select =
      concat("SELECT CAST( NULL AS VARCHAR(128) ), ",
             rows.ofAliases ? "RTRIM(T.CREATOR), T.NAME" : "RTRIM(C.TBCREATOR), C.TBNAME",
             ", C.NAME, ", of(&D::dataType, "SMALLINT"), ", ", of(&D::typeName, "VARCHAR(261)"),
             ", ", of(&D::size, "INTEGER"), ", ", of(&D::bufferLength, "INTEGER"), ", ",
             of(&D::digits, "SMALLINT"), ", ");
  if (rows.identifying) {
    select += concat(nullable, ", ", of(&D::jdbcType, "INTEGER"), ", ", pseudo);
  } else {
    select += concat(of(&D::radix, "SMALLINT"), ", ", nullable, ", C.REMARKS, C.DEFAULT, ",
                     of(&D::sqlType, "SMALLINT"), ", ", of(&D::datetimeSub, "SMALLINT"), ", ",
                     of(&D::octetLength, "INTEGER"),
                     ", INTEGER(C.COLNO + 1), CAST( CASE C.NULLS WHEN 'Y' THEN 'YES' ELSE 'NO' END "
                     "AS VARCHAR(3) ), ",
                     of(&D::jdbcType, "INTEGER"),
                     ", CAST( NULL AS VARCHAR(128) ), CAST( NULL AS VARCHAR(128) ), CAST( NULL AS "
                     "VARCHAR(128) ), ",
                     sourceDataType, ", CAST( NULL AS VARCHAR(8) ), ", pseudo);
  }
  String from = rows.ofReferences
                    ? String(
                          "SYSJVQ.SYSCOLUMNS C, SYSJVQ.SYSDATATYPES D, SYSJVQ.SYSCOLPROPERTIES "
                          "P, TYPEINTS I")
                    : String("SYSJVQ.SYSCOLUMNS C, SYSJVQ.SYSDATATYPES D, TYPEINTS I");
  String where =
      rows.ofReferences
          ? concat("C.COLTYPE = 'REF' AND I.TYPEINT = ", std::to_string(referenceNumber),
                   " AND P.COLNAME = C.NAME AND P.TABSCHEMA = C.TBCREATOR AND P.TABNAME = "
                   "C.TBNAME AND D.NAME = P.TARGET_TYPENAME AND D.SCHEMA = P.TARGET_TYPESCHEMA")
          : concat("C.COLTYPE <> 'REF' AND I.TYPEINT <> ", std::to_string(referenceNumber),
                   " AND C.TYPENAME = D.NAME AND C.TYPESCHEMA = D.SCHEMA");
  where += " AND C.COLTYPE = I.COLTYPE";
  if (rows.ofAliases) {
    if (rows.identifying) {
      from += ", SYSJVQ.SYSTABLES T";
      where +=
          " AND T.TYPE = 'A' AND TABLE_SCHEMA(T.NAME, T.CREATOR) = C.TBCREATOR AND "
          "TABLE_NAME(T.NAME, T.CREATOR) = C.TBNAME";
    } else {
      from += ", SYSJVQ.SYSTABLES T, TABLE(SYSPROC.BASE_TABLE(T.CREATOR, T.NAME)) AS B";
      where += " AND T.TYPE = 'A' AND B.BASESCHEMA = C.TBCREATOR AND B.BASENAME = C.TBNAME";
    }
  }
  return concat(select, " FROM ", from, " WHERE ", where);
}

// The ordinary columns and the references, of the tables and of their aliases.
String columnsBody(bool identifying) {
  String body;
  for (const bool ofAliases : {false, true}) {
    for (const bool ofReferences : {false, true}) {
      body += concat(body.empty() ? "" : " UNION ALL ",
                     columnRows({ofReferences, ofAliases, identifying}));
    }
  }
  return body + " ";
}

constexpr std::string_view columnsHeader =
    " SYSJVQ.SQLCOLUMNS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, "
    "COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, NULLABLE, REMARKS, COLUMN_DEF, "
    "SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, ORDINAL_POSITION, IS_NULLABLE, "
    "JDBC_DATA_TYPE, SCOPE_CATLOG, SCOPE_SCHEMA, SCOPE_TABLE, SOURCE_DATA_TYPE, DBNAME, "
    "PSEUDO_COLUMN ) ";
constexpr std::string_view identifyingColumnsHeader =
    " SYSJVQ.SQLCOLUMNS (  TABLE_CAT,  TABLE_SCHEM,  TABLE_NAME,  COLUMN_NAME,  DATA_TYPE,  "
    "TYPE_NAME,  COLUMN_SIZE,  BUFFER_LENGTH,  DECIMAL_DIGITS,  NULLABLE,  JDBC_DATA_TYPE,  "
    "PSEUDO_COLUMN ) ";

// The best row identifier of a table: its identity column, else the columns of its primary key,
// else those of its unique index with the fewest columns, the lowest index id on a tie.
constexpr std::string_view optimalIndexes =
    "IDTABLES ( A, B ) AS ( SELECT DISTINCT TBCREATOR, TBNAME FROM SYSJVQ.SYSCOLUMNS WHERE "
    "IDENTITY = 'Y' ), SUBINDEXES ( NAME, CREATOR, TBNAME, TBCREATOR, UNIQUERULE, COLCOUNT, IID ) "
    "AS ( SELECT NAME, CREATOR, TBNAME, TBCREATOR, UNIQUERULE, COLCOUNT, IID FROM "
    "SYSJVQ.SYSINDEXES WHERE UNIQUERULE IN ('P', 'U') AND (TBCREATOR, TBNAME) NOT IN (SELECT A, B "
    "FROM IDTABLES) ), OPTIMALINDEXES ( NAME, CREATOR ) AS ( SELECT NAME, CREATOR FROM SUBINDEXES "
    "WHERE UNIQUERULE = 'P' UNION SELECT S.NAME, S.CREATOR FROM SUBINDEXES S WHERE S.UNIQUERULE = "
    "'U' AND (S.TBCREATOR, S.TBNAME) NOT IN (SELECT TBCREATOR, TBNAME FROM SUBINDEXES WHERE "
    "UNIQUERULE = 'P') AND S.COLCOUNT = (SELECT MIN(M.COLCOUNT) FROM SUBINDEXES M WHERE "
    "M.TBCREATOR = S.TBCREATOR AND M.TBNAME = S.TBNAME) AND S.IID = (SELECT MIN(M.IID) FROM "
    "SUBINDEXES M WHERE M.TBCREATOR = S.TBCREATOR AND M.TBNAME = S.TBNAME AND M.COLCOUNT = "
    "S.COLCOUNT) )";

// Which of a table's columns identify its rows, and whose rows they are.
struct IdentifierRows {
  enum Kind : uint8_t { IndexColumns, IndexReferences, Identity } kind;
  bool ofAliases;
};

String identifierRows(const IdentifierRows& rows) {
  const bool identity = rows.kind == IdentifierRows::Identity;
  const std::string_view creator = identity ? "C.TBCREATOR" : "I.TBCREATOR";
  const std::string_view table = identity ? "C.TBNAME" : "I.TBNAME";
  String from = identity ? String("SYSJVQ.SYSCOLUMNS C, SYSJVQ.SQLCOLUMNS Q")
                         : String(
                               "OPTIMALINDEXES O, SYSJVQ.SYSINDEXES I, SYSJVQ.SYSINDEXCOLUSE U, "
                               "SYSJVQ.SQLCOLUMNS Q");
  String where =
      identity
          ? String(
                "Q.TABLE_SCHEM = RTRIM(C.TBCREATOR) AND Q.TABLE_NAME = C.TBNAME AND Q.COLUMN_NAME "
                "= C.NAME AND C.IDENTITY = 'Y'")
          : concat(
                "I.NAME = O.NAME AND I.CREATOR = O.CREATOR AND U.INDSCHEMA = I.CREATOR AND "
                "U.INDNAME = I.NAME AND Q.TABLE_SCHEM = RTRIM(I.TBCREATOR) AND Q.TABLE_NAME = "
                "I.TBNAME AND Q.COLUMN_NAME = U.COLNAME AND Q.DATA_TYPE ",
                rows.kind == IdentifierRows::IndexReferences ? "= 20" : "<> 20");
  if (rows.ofAliases) {
    from += ", SYSJVQ.SYSTABLES T, TABLE(SYSPROC.BASE_TABLE(T.CREATOR, T.NAME)) AS B";
    where += concat(" AND T.TYPE = 'A' AND B.BASESCHEMA = ", creator, " AND B.BASENAME = ", table);
  }
  return concat(
      "SELECT SMALLINT(0), ", identity && rows.ofAliases ? "C.NAME" : "Q.COLUMN_NAME", ", ",
      rows.kind == IdentifierRows::IndexReferences ? "SMALLINT(20)" : "Q.DATA_TYPE",
      ", Q.TYPE_NAME, Q.COLUMN_SIZE, Q.BUFFER_LENGTH, Q.DECIMAL_DIGITS, Q.PSEUDO_COLUMN, CAST( "
      "NULL AS VARCHAR(128) ), ",
      rows.ofAliases ? "RTRIM(T.CREATOR), T.NAME" : "RTRIM(Q.TABLE_SCHEM), Q.TABLE_NAME",
      ", Q.NULLABLE, Q.JDBC_DATA_TYPE FROM ", from, " WHERE ", where);
}

String identifiersBody() {
  String body;
  for (const bool ofAliases : {false, true}) {
    for (const auto kind : {IdentifierRows::IndexColumns, IdentifierRows::IndexReferences,
                            IdentifierRows::Identity}) {
      body += concat(body.empty() ? "" : " UNION ALL ", identifierRows({kind, ofAliases}));
    }
  }
  return body + " ";
}

}  // namespace

const String& columnsPreamble() {
  static const Lasting<String> preamble{typeNumbersView(xmlNumber)};
  return *preamble;
}

const String& columnsViewBody() {
  static const Lasting<String> body{columnsBody(false)};
  return *body;
}

std::string_view columnsViewHeader() { return columnsHeader; }

const String& specialColumnsPreamble() {
  static const Lasting<String> preamble{concat(typeNumbersView(decfloatNumber), ", ",
                                               identifyingColumnsHeader, " AS ( ",
                                               columnsBody(true), ") , ", optimalIndexes)};
  return *preamble;
}

const String& specialColumnsViewBody() {
  static const Lasting<String> body{identifiersBody()};
  return *body;
}

}  // namespace zn8
