// The expressions of the catalog select lists that describe a column's type: the server's codes
// and names rewritten by the application's kind and version and by the connection's describe
// settings, so that a catalog row describes a column as the driver later describes and converts it.
#include "catalog/select.h"

namespace zn8 {
namespace {

// OLE DB's type indicators, by the SQL type of the column.
struct OleDbType {
  int sqlType;
  int oleDbType;
};

// Connection options choose between the two string indicators and between the two numeric ones, in
// oleDbDataType.
constexpr int oleDbString = 129, oleDbWideString = 130, oleDbNumeric = 131, oleDbDecimal = 14;

// Holds codes with one fixed indicator. DECIMAL (3) and the character types are absent because
// oleDbDataType picks theirs from the connection's options.
constexpr OleDbType oleDbTypes[] = {
    {-8, oleDbWideString},
    {-9, oleDbWideString},
    {-10, oleDbWideString},
    {-95, oleDbWideString},
    {-96, oleDbWideString},
    {-97, oleDbWideString},
    {-350, oleDbWideString},
    {2, oleDbNumeric},
    {4, 3},
    {5, 2},
    {-5, 20},
    {-6, 16},
    {6, 5},
    {7, 4},
    {8, 5},
    {91, 133},
    {92, 134},
    {93, 135},
    {-2, 128},
    {-3, 128},
    {-4, 128},
    {-98, 128},
    {-11, 72},
};

// The character types, which an OLE DB application may take as wide strings.
constexpr int oleDbCharacterTypes[] = {1, 12, -1, -99, 70, -400, -370};

// Writes one CASE over DATA_TYPE from the character types, the fixed table and DECIMAL. No code is
// in two of them, so the order of the WHEN clauses does not matter. INTEGER, for example, adds
// WHEN 4 THEN 3, and a code in none of them reads 0.
String oleDbDataType(const cliDbc& dbc) {
  String text = " CAST( CASE DATA_TYPE ";
  const auto when = [&](int from, int to) {
    text += concat(" WHEN ", std::to_string(from), " THEN ", std::to_string(to), " ");
  };
  const int character = dbc.options.fReturnCharAsWcharOledb ? oleDbWideString : oleDbString;
  for (const int type : oleDbCharacterTypes) when(type, character);
  for (const OleDbType& row : oleDbTypes) when(row.sqlType, row.oleDbType);
  when(3, dbc.decimalMapWord.has(DecimalMap::DecimalAsNumeric) ? oleDbNumeric : oleDbDecimal);
  return text + " ELSE 0 END AS SMALLINT ) as DATA_TYPE, ";
}

}  // namespace

// bitDataAsChar and graphicAsChar are read from the member map, so map must be declared ahead of
// them in the class: members are initialized in order of declaration, not in the order written
// here. The parameter sourceTypes hides the member of that name, and takes effect just when the
// statement does not return user-defined types and no CLI schema is set.
TypeDescribe::TypeDescribe(const cliStmt& stmt, bool sourceTypes)
    : map(stmt.pDbcInfo->describeMapWord),
      bitDataAsChar(map.has(DescribeMap::BitDataAsChar)),
      longData(stmt.pDbcInfo->options.fLongDataCompat),
      graphicAsChar(map.has(DescribeMap::GraphicAsChar)),
      wide(stmt.pDbcInfo->fUnicodeApp),
      odbc3(stmt.pDbcInfo->pEnvInfo->fOdbc3),
      sourceTypes(sourceTypes && !stmt.stmtOptions.fReturnUserDefinedTypes &&
                  stmt.pDbcInfo->options.pszCliSchema.empty()) {}

namespace {

// Serves both as the operand of a CASE and as its ELSE value, so it carries no column label.
constexpr std::string_view sourceOrType =
    "( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN DATA_TYPE  ELSE SOURCE_DATA_TYPE END )";

// The type codes that the describe settings rewrite: binary as character, large objects as long
// types, graphic as character or wide character.
String remappedTypes(const TypeDescribe& d) {
  // The result is a run of bare WHEN clauses, empty when no setting applies; the caller supplies
  // the CASE and the ELSE around it.
  String text;
  const auto when = [&](int from, int to) {
    text += concat(" WHEN ", std::to_string(from), " THEN ", std::to_string(to), " ");
  };
  // graphicAsChar wins over wide: with both set, w is false and GRAPHIC (-95) becomes CHAR (1),
  // not WCHAR (-8).
  const bool b = d.bitDataAsChar, l = d.longData, g = d.graphicAsChar, w = d.wide && !g;
  if (b) {
    when(-2, 1);
    when(-3, 12);
    when(-4, -1);
  }
  // BLOB (-98) depends on both settings: as character and long it is LONG VARCHAR (-1), as
  // character alone CLOB (-99), as long alone LONG VARCHAR FOR BIT DATA (-4).
  if (b || l) when(-98, b && l ? -1 : b ? -99 : -4);
  if (l) when(-99, -1);
  // DBCLOB (-350) becomes -1 with l and g, -10 with l and w, -97 with l alone and -99 with g
  // alone. Wide alone writes no clause, so the code then reaches the caller's ELSE.
  if (l || g) when(-350, l && g ? -1 : l && w ? -10 : l ? -97 : -99);
  if (g) {
    when(-95, 1);
    when(-96, 12);
    when(-97, -1);
  } else if (w) {
    when(-95, -8);
    when(-96, -9);
    when(-97, -10);
  }
  return text;
}

// A datetime type described as CHAR or as WCHAR.
String mappedDatetimes(const TypeDescribe& d, std::string_view charValue, std::string_view wchar) {
  String text;
  const struct {
    int code;
    DescribeMap asChar, asWChar;
  } kinds[] = {{93, DescribeMap::TimestampAsChar, DescribeMap::TimestampAsWChar},
               {92, DescribeMap::TimeAsChar, DescribeMap::TimeAsWChar},
               {91, DescribeMap::DateAsChar, DescribeMap::DateAsWChar}};
  for (const auto& kind : kinds) {
    // CHAR wins when both bits of a type are set. The two values are SQL text pasted in as given,
    // so dataTypeExpression passes codes (1 and -8) and typeNameExpression passes names in their
    // own quotes.
    if (d.map.has(kind.asChar)) {
      text += concat(" WHEN ", std::to_string(kind.code), " THEN ", charValue, " ");
    } else if (d.map.has(kind.asWChar)) {
      text += concat(" WHEN ", std::to_string(kind.code), " THEN ", wchar, " ");
    }
  }
  return text;
}

}  // namespace

// Codes of the catalog's own that ODBC knows as SQL_DATALINK, SQL_USER_DEFINED_TYPE and
// SQL_VARBINARY.
constexpr std::string_view catalogTypeCodes =
    "    WHEN 70 THEN -400    WHEN 17 then -450    WHEN -100 then -3 ";

String dataTypeExpression(const TypeDescribe& d, const cliDbc& dbc) {
  const AppType app = dbc.pEnvInfo->sAppType;
  const bool schemaTable = !dbc.options.pszCliSchema.empty();
  if (app == AppType::OleDb) return oleDbDataType(dbc);
  if (app == AppType::Jdbc) {
    if (!d.bitDataAsChar && !d.longData)
      return schemaTable ? " DATA_TYPE, " : " JDBC_DATA_TYPE as DATA_TYPE, ";
    if (schemaTable) {
      // Works on a copy so that the graphic and wide settings do not reach this CASE; with long
      // data, DBCLOB (-350) then becomes -97 and not -1 or -10.
      TypeDescribe plain = d;
      plain.graphicAsChar = plain.wide = false;
      return concat(" SMALLINT( CASE DATA_TYPE ", remappedTypes(plain),
                    " ELSE DATA_TYPE END) as DATA_TYPE, ");
    }
    String clauses;
    const auto when = [&](int from, int to) {
      clauses += concat(" WHEN ", std::to_string(from), " THEN ", std::to_string(to), " ");
    };
    if (d.bitDataAsChar) {
      when(-2, 1);
      when(-3, 12);
      when(-4, -1);
    }
    // JDBC has its own codes for BLOB (2004) and CLOB (2005), so the rules of remappedTypes for
    // -98 and -99 are spelled out again here. The last branch is long data alone, because the case
    // of neither setting has returned above.
    if (d.bitDataAsChar && d.longData) {
      when(2004, -1);
      when(2005, -1);
    } else if (d.bitDataAsChar) {
      when(2004, 2005);
    } else {
      when(2005, -1);
      when(2004, -4);
    }
    return concat(" SMALLINT( CASE JDBC_DATA_TYPE ", clauses,
                  " ELSE JDBC_DATA_TYPE END) as DATA_TYPE, ");
  }
  const bool simple = d.odbc3 && !d.datetimeMapped() && !d.bitDataAsChar && !d.longData &&
                      !d.graphicAsChar && !d.wide;
  if (simple) {
    return d.sourceTypes ? concat(" SMALLINT( CASE    ", sourceOrType, catalogTypeCodes, "   ELSE ",
                                  sourceOrType, " END ) as DATA_TYPE, ")
                         : concat(" SMALLINT( CASE DATA_TYPE", catalogTypeCodes,
                                  "   ELSE DATA_TYPE END )  as DATA_TYPE, ");
  }
  String text = d.sourceTypes
                    ? concat(" SMALLINT( CASE    ", sourceOrType,
                             "    WHEN 17 then -450    WHEN 70 THEN -400    WHEN -100 then -3 ")
                    : String(
                          " SMALLINT( CASE DATA_TYPE    WHEN 17 then -450    WHEN -100 then "
                          "-3    WHEN 70 THEN -400 ");
  // A CASE takes its first matching WHEN, so the mapped datetimes must precede the ODBC 2 codes.
  // With TimestampAsChar and an ODBC 2 application the text holds WHEN 93 THEN 1 and later WHEN 93
  // THEN 11, and a timestamp reads 1; the other way round, the setting would be lost.
  text += mappedDatetimes(d, "1", "-8");
  if (!d.odbc3) text += " WHEN 91 THEN 9  WHEN 92 THEN 10  WHEN 93 THEN 11 ";
  text += remappedTypes(d);
  text += d.sourceTypes ? concat("   ELSE ", sourceOrType, " END ) as DATA_TYPE, ")
                        : String(" ELSE DATA_TYPE END) as DATA_TYPE, ");
  return text;
}

namespace {

constexpr std::string_view sourceTypeNames =
    " WHEN 4 THEN 'INTEGER' WHEN 5 THEN 'SMALLINT' WHEN -5 THEN 'BIGINT' WHEN 7 THEN 'REAL' WHEN 8 "
    "THEN 'DOUBLE' WHEN 1 THEN 'CHAR' WHEN -2 THEN 'CHAR () FOR BIT DATA' WHEN 12 THEN 'VARCHAR' "
    "WHEN -3 THEN 'VARCHAR () FOR BIT DATA' WHEN -1 THEN 'LONG VARCHAR' WHEN -4 THEN 'LONG VARCHAR "
    "FOR BIT DATA' WHEN 3 THEN 'DECIMAL' WHEN -95 THEN 'GRAPHIC' WHEN -96 THEN 'VARGRAPHIC' WHEN "
    "-97 THEN 'LONG VARGRAPHIC' WHEN -98 THEN 'BLOB' WHEN -99 THEN 'CLOB' WHEN -350 THEN 'DBCLOB' "
    "WHEN 91 THEN 'DATE' WHEN 92 THEN 'TIME' WHEN 93 THEN 'TIMESTAMP' WHEN -400 THEN 'DATALINK' "
    "WHEN -370 THEN 'XML' ";

}  // namespace

String typeNameExpression(const TypeDescribe& d, AppType app) {
  if (app == AppType::OleDb) return " TYPE_NAME, ";
  const bool b = d.bitDataAsChar, l = d.longData;
  // graphicAsChar and wide are left out of this test: they change the code in dataTypeExpression,
  // but by themselves they leave the name as the server gives it.
  if (!b && !l && !d.datetimeMapped()) {
    return d.sourceTypes ? concat(" CAST( CASE SOURCE_DATA_TYPE ", sourceTypeNames,
                                  "  ELSE TYPE_NAME  END  AS VARCHAR(261) ) as TYPE_NAME, ")
                         : String(" TYPE_NAME, ");
  }
  String text = d.sourceTypes ? String(
                                    " CAST( CASE( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN "
                                    "DATA_TYPE ELSE SOURCE_DATA_TYPE END ) ")
                              : String(" CAST( CASE DATA_TYPE ");
  text += mappedDatetimes(d, "'CHAR'", "'GRAPHIC'");
  // The names follow the codes that remappedTypes writes for the same settings, and the two must
  // change together: BLOB is LONG VARCHAR with -1 here, CLOB with -99 for bit data alone, and LONG
  // VARCHAR FOR BIT DATA with -4 for long data alone.
  if (b && l) {
    text +=
        "  WHEN -2 then 'CHAR'  WHEN -3 then 'VARCHAR'  WHEN -4 then 'LONG VARCHAR'  WHEN -99 "
        "then 'LONG VARCHAR'  WHEN -98 then 'LONG VARCHAR'  WHEN -350 then 'LONG VARGRAPHIC'";
  } else if (b) {
    text +=
        "  WHEN -2 then 'CHAR'   WHEN -3 then 'VARCHAR'   WHEN -4 then 'LONG VARCHAR'   WHEN "
        "-98 then 'CLOB' ";
  } else if (l) {
    text +=
        "  WHEN -99 then 'LONG VARCHAR'  WHEN -98 then 'LONG VARCHAR FOR BIT DATA'  WHEN -350 "
        "then 'LONG VARGRAPHIC'";
  }
  return text + " ELSE TYPE_NAME END as VARCHAR(261)) as TYPE_NAME, ";
}

String sqlDataTypeExpression(TypeDescribe d, const cliStmt& stmt, bool sourceTypes) {
  // d is a copy, so this does not disturb the caller's settings. The CLI schema, which switches
  // source types off in the constructor, plays no part here.
  d.sourceTypes = sourceTypes && !stmt.stmtOptions.fReturnUserDefinedTypes;
  constexpr std::string_view sourceOrSqlType =
      "( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN SQL_DATA_TYPE  ELSE SOURCE_DATA_TYPE END )";
  const bool plain =
      !d.map.any(Flags<DescribeMap>{DescribeMap::TimeAsChar, DescribeMap::TimestampAsChar}) &&
      !d.bitDataAsChar && !d.longData && !d.graphicAsChar && !d.wide;
  if (plain) {
    return d.sourceTypes
               ? concat(" SMALLINT( CASE    ", sourceOrSqlType, catalogTypeCodes, "   ELSE ",
                        sourceOrSqlType, " END ) as SQL_DATA_TYPE, ")
               : String(
                     " CASE WHEN SQL_DATA_TYPE = 17 THEN -450  WHEN SQL_DATA_TYPE = 70 THEN -400  "
                     "WHEN SQL_DATA_TYPE = -100 then -3  ELSE SQL_DATA_TYPE END  as "
                     "SQL_DATA_TYPE, ");
  }
  // The WHEN clauses test the concise type, while the ELSE can return SQL_DATA_TYPE. ODBC gives
  // date, time and timestamp one shared SQL_DATA_TYPE (9), so 92 and 93 could not be told apart by
  // testing that column.
  String text =
      concat(" CAST( CASE ", d.sourceTypes ? concat("   ", sourceOrType) : String("DATA_TYPE"),
             catalogTypeCodes);
  if (d.map.has(DescribeMap::TimestampAsChar)) text += " WHEN 93 THEN 1 ";
  if (d.map.has(DescribeMap::TimeAsChar)) text += " WHEN 92 THEN 1 ";
  text += " WHEN 17 then -450 ";
  text += remappedTypes(d);
  text += d.sourceTypes
              ? concat("   ELSE ", sourceOrSqlType, " END AS SMALLINT ) as SQL_DATA_TYPE, ")
              : String(" ELSE SQL_DATA_TYPE END AS SMALLINT ) as SQL_DATA_TYPE, ");
  return text;
}

String charDatetimePiece(const TypeDescribe& d, std::string_view column, std::string_view timestamp,
                         std::string_view time, std::string_view type, std::string_view label) {
  if (label.empty()) label = column;
  const bool timestampChar = d.map.has(DescribeMap::TimestampAsChar);
  const bool timeChar = d.map.has(DescribeMap::TimeAsChar);
  // columnsBufferLength compares against this exact text, spaces included, to learn that nothing
  // was mapped, so a change to the format must be made there too.
  if (!timestampChar && !timeChar)
    return label == column ? concat(" ", column, ", ") : concat(" ", column, " as ", label, ", ");
  String text = " CAST( CASE DATA_TYPE ";
  if (timestampChar) text += concat(" WHEN 93 THEN ", timestamp, " ");
  if (timeChar) text += concat(" WHEN 92 THEN ", time, " ");
  return concat(text, "  ELSE ", column, " END  AS ", type, " ) as ", label, ", ");
}

String columnsBufferLength(const TypeDescribe& d, AppType app) {
  // As text, a timestamp of the form yyyy-mm-dd hh:mm:ss.ffffff takes 26 characters and a time of
  // the form hh:mm:ss takes 8.
  String bufferLength = charDatetimePiece(d, "BUFFER_LENGTH", "26", "8", "INTEGER");
  if (bufferLength == " BUFFER_LENGTH, " && app != AppType::Cli && app != AppType::Jdbc)
    bufferLength = " BUFFER_LENGTH as LENGTH, ";
  return bufferLength;
}

String columnSizePiece(const cliDbc& dbc, std::string_view label) {
  if (dbc.floatPrecRadix != 10 && !dbc.fGraphicLengthInBytes)
    return label == "COLUMN_SIZE" ? String(" COLUMN_SIZE, ")
                                  : concat(" COLUMN_SIZE as ", label, ", ");
  String size = " CAST( CASE DATA_TYPE";
  if (dbc.floatPrecRadix == 10) size += "   WHEN 7 THEN 7    WHEN 8 THEN 15 ";
  // A double-byte character takes two bytes, so a GRAPHIC column of 10 characters reports 20.
  if (dbc.fGraphicLengthInBytes)
    size +=
        "   WHEN -95 THEN COLUMN_SIZE * 2    WHEN -96 THEN COLUMN_SIZE * 2    WHEN -97 THEN "
        "COLUMN_SIZE * 2    WHEN -350 THEN COLUMN_SIZE * 2 ";
  return concat(size, "  ELSE COLUMN_SIZE END  AS INTEGER ) as ", label, ", ");
}

}  // namespace zn8
