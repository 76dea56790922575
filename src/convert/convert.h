// Types and conversions: what a connection knows of each server type, and which conversion serves
// each pair of server type and C type.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "blocks/convert.h"

namespace zn8 {

struct cliDbc;

// The types as an SQLDA numbers them; the number above each is its nullable form.
namespace sqlda {
inline constexpr int16_t date = 384, time = 388, timestamp = 392, datalink = 396;
inline constexpr int16_t blob = 404, clob = 408, dbclob = 412;
inline constexpr int16_t varchar = 448, character = 452, longVarchar = 456;
inline constexpr int16_t vargraphic = 464, graphic = 468, longVargraphic = 472;
inline constexpr int16_t floating = 480, decimal = 484, bigint = 492, integer = 496, smallint = 500;
inline constexpr int16_t varbinary = 908, binary = 912;
inline constexpr int16_t blobLocator = 960, clobLocator = 964, dbclobLocator = 968;
inline constexpr int16_t xml = 988, decfloat = 996;
inline constexpr int16_t boolean = 2436, row = 2440, cursor = 2444, timestampTz = 2448;
}  // namespace sqlda

// What is reported of a DECFLOAT, by its storage length.
struct DecfloatSizes {
  uint32_t bytes;
  uint32_t digits;
  uint32_t textLength;  // of the longest text form, in characters
};
inline constexpr DecfloatSizes shortDecfloat{8, 16, 23};
inline constexpr DecfloatSizes longDecfloat{16, 34, 42};
constexpr DecfloatSizes decfloatSizes(int64_t bytes) {
  return bytes == shortDecfloat.bytes ? shortDecfloat : longDecfloat;
}
constexpr uint32_t decfloatDigits(int64_t bytes) { return decfloatSizes(bytes).digits; }
constexpr uint32_t decfloatBytes(int64_t digits) {
  return digits == shortDecfloat.digits ? shortDecfloat.bytes : longDecfloat.bytes;
}
// What is reported of a DOUBLE, and of a DECFLOAT mapped to one.
inline constexpr uint32_t doubleDigits = 15;
// The precision of the floating-point types in bits, as a radix of 2 counts it.
inline constexpr uint32_t realMantissaBits = 24;
inline constexpr uint32_t doubleMantissaBits = 53;
inline constexpr uint32_t doubleTextLength = 22;
// The radixes that SQL_DESC_NUM_PREC_RADIX reports: of a floating-point type, and of the others.
inline constexpr int binaryRadix = 2;
inline constexpr int decimalRadix = 10;
// The sign and the decimal point, which the text of a number has beside its digits.
inline constexpr int signAndPoint = 2;
// A timestamp's length word counts the digits of its fraction after "yyyy-mm-dd hh:mm:ss."; one
// with a time zone counts them after its zone as well, above the bias of its length word.
inline constexpr uint32_t timestampCharactersBeforeFraction = 20;
inline constexpr uint32_t timeZoneCharactersBeforeFraction = timeZoneLengthBias + 26;
// The fraction digits of a timestamp from a server that keeps no longer ones.
inline constexpr uint32_t defaultFractionDigits = 6;
// The digits of an SQL_NUMERIC_STRUCT, whose 16 bytes of value hold any number of so many.
inline constexpr uint32_t numericStructDigits = 38;

// The index of an SQL_C_ value; CType::None for a value that is no C type.
CType cTypeIndex(int32_t sqlCType);
// ODBC's interval SQL types, SQL_INTERVAL_YEAR to SQL_INTERVAL_MINUTE_TO_SECOND.
constexpr bool isIntervalSqlType(int64_t sqlType) {
  return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND;
}
// The SQL_C_ value of an index; 0 for the indexes that only the driver binds.
int16_t sqlCTypeOf(CType type);
// Whether the C type is one of the LOB locators.
constexpr bool isLocator(CType type) {
  return type == CType::ClobLocator || type == CType::BlobLocator || type == CType::DbclobLocator;
}
// The locator type that a locator C type stands for.
constexpr SqlddType locatorTypeOf(CType type) {
  if (type == CType::ClobLocator) return nullable(SQLDD_LOBCLOC);
  return nullable(type == CType::BlobLocator ? SQLDD_LOBBLOC : SQLDD_LOBCDBCSLOC);
}
// "SQL_C_CHAR", "CLI_C_FILEHANDLE"; empty for CType::None.
std::string_view cTypeName(CType type);
// "CLIENT_CONV_INT4_X_LONG"; "CLIENT_CONV_INVALID" for a code without a name.
String convCodeName(CLIENT_CONV_CODE code);

// The tables as they are before any adjustment to a connection.
const TypeTable& staticTypeTable();
const CLIENT_CONV_MATRIX& baseTemplate();

// Sets up the type table and the type-info list for the server and the mapping options. Called at
// connect, and again when a mapping attribute changes.
void CLI_typSetTypeTables(cliDbc& dbc);
// Builds the conversion matrices; called at connect, after the code pages are known.
void CLI_typBuildConvMatrix(cliDbc& dbc);

// Reads the product's setting for bidirectional text (ZN8BIDI: a value that begins with "yes")
// when a connection is made ready; under it, character data are delivered in the order in which
// they are shown.
void CLI_boSetUpBidi(DbcConversion& dbc);

// The server type of a truth value (SQL_BIT): the server's BOOLEAN where the connection can send a
// bit there, else SMALLINT. Never a byte string, which no server takes for a truth value.
SqlddType CLI_typTruthValueType(const DbcConversion& dbc);

inline const SQLDD_TYPE_DESC& typeDesc(const DbcConversion& dbc, SqlddType type) {
  return (dbc.typeTable ? *dbc.typeTable : staticTypeTable())[type];
}

// The OLE DB type that a column of the type is reported as, character data as wide strings where
// the connection says so.
inline int16_t reportedOleDbType(const SQLDD_TYPE_DESC& type, bool charAsWide) {
  if (type.oledbType == OleDbType::Str && charAsWide) return int16_t(OleDbType::WStr);
  return int16_t(type.oledbType);
}

// What OLE DB's column flags say of a column of the type: its values of one length, or long.
inline bool oleDbFixedLength(const SQLDD_TYPE_DESC& type) {
  return type.flags.has(TypeFlag::Number) || !type.flags.has(TypeFlag::Varying);
}
inline bool oleDbLong(const SQLDD_TYPE_DESC& type, bool longTypesAreLong) {
  return type.flags.any({TypeFlag::Lob, TypeFlag::Xml}) ||
         (type.flags.has(TypeFlag::Long) && longTypesAreLong);
}

// The cell for anything that becomes request data.
inline const CLIENT_CONV_ENTRY& inputCell(const DbcConversion& dbc, SqlddType type, CType cType) {
  return (dbc.inputMatrix ? *dbc.inputMatrix : baseTemplate())[type][cType];
}

// The cell for anything that is read from a reply.
inline const CLIENT_CONV_ENTRY& outputCell(const DbcConversion& dbc, SqlddType type, CType cType) {
  return dbc.ownOutputMatrix ? (*dbc.ownOutputMatrix)[type][cType] : inputCell(dbc, type, cType);
}

}  // namespace zn8
