// What descriptors know of C types and SQL types.
#include "descr/types.h"

#include "blocks/handles.h"
#include "descr/internal.h"

namespace zn8 {
namespace {

// Holds the facts about types that the descriptor code asks for. cTypeDesc gives a C type's class,
// size, precision and display length; sqlddTypeOf finds the type that stands for an SQL type. The
// lookup by connection asks serverHas first, as servers differ in their binary types, and then
// uses the same table as the other. An unknown type gets an empty description or SQLDD_NONE, which
// callers must test for.
struct SqlTypeRow {
  int16_t sqlType;
  SqlddType type;
};

// Searched from the top, and the first match counts. Several SQL types share one entry type, so
// the table can't be read backwards. Types listed without nullable() are returned exactly as
// written.
constexpr SqlTypeRow sqlTypes[] = {
    {SQL_CHAR, nullable(SQLDD_FCMIXED)},
    {SQL_VARCHAR, nullable(SQLDD_VCMIXED)},
    {SQL_LONGVARCHAR, nullable(SQLDD_LVCMIXED)},
    {SQL_WCHAR, nullable(SQLDD_FCDBCS)},
    {SQL_WVARCHAR, nullable(SQLDD_VCDBCS)},
    {SQL_WLONGVARCHAR, nullable(SQLDD_LVCDBCS)},
    {SQL_GRAPHIC, nullable(SQLDD_FCDBCS)},
    {SQL_VARGRAPHIC, nullable(SQLDD_VCDBCS)},
    {SQL_LONGVARGRAPHIC, nullable(SQLDD_LVCDBCS)},
    {SQL_BINARY, nullable(SQLDD_FBYTES)},
    {SQL_VARBINARY, nullable(SQLDD_VBYTES)},
    {SQL_LONGVARBINARY, nullable(SQLDD_LVBYTES)},
    {SQL_BIT, nullable(SQLDD_FBYTES)},
    {SQL_TINYINT, nullable(SQLDD_FCSBCS)},
    {SQL_SMALLINT, nullable(SQLDD_INT2_LE)},
    {SQL_INTEGER, nullable(SQLDD_INT4_LE)},
    {SQL_BIGINT, nullable(SQLDD_INT8_LE)},
    {SQL_REAL, nullable(SQLDD_FLT4_IEEE_LE)},
    {SQL_FLOAT, nullable(SQLDD_FLT8_IEEE_LE)},
    {SQL_DOUBLE, nullable(SQLDD_FLT8_IEEE_LE)},
    {SQL_NUMERIC, nullable(SQLDD_DECIMAL)},
    {SQL_DECIMAL, nullable(SQLDD_DECIMAL)},
    {SQL_DATE, nullable(SQLDD_DATE)},
    {SQL_TYPE_DATE, nullable(SQLDD_DATE)},
    {SQL_TIME, nullable(SQLDD_TIME)},
    {SQL_TYPE_TIME, nullable(SQLDD_TIME)},
    {SQL_TIMESTAMP, nullable(SQLDD_TIMESTAMP)},
    {SQL_TYPE_TIMESTAMP, nullable(SQLDD_TIMESTAMP)},
    {SQL_TYPE_TIMESTAMP_WITH_TIMEZONE, SQLDD_TIMESTAMP_TIMEZONE},
    {SQL_BLOB, nullable(SQLDD_LOBBYTES)},
    {SQL_CLOB, nullable(SQLDD_LOBCMIXED)},
    {SQL_DBCLOB, nullable(SQLDD_LOBCDBCS)},
    {SQL_BLOB_LOCATOR, nullable(SQLDD_LOBBLOC)},
    {SQL_CLOB_LOCATOR, nullable(SQLDD_LOBCLOC)},
    {SQL_DBCLOB_LOCATOR, nullable(SQLDD_LOBCDBCSLOC)},
    {SQL_DATALINK, SQLDD_SBCSDLINK},
    {SQL_XML, nullable(SQLDD_XMLSTR_EXTENC)},
    {SQL_DECFLOAT, nullable(SQLDD_DECFLOAT)},
    {SQL_BOOLEAN, SQLDD_BOOLEAN},
    {SQL_CURSORHANDLE, nullable(SQLDD_CURSOR_LE)},
};

}  // namespace

// The values are class, fixed length, precision and display length; those left out are 0. A fixed
// length of 0 makes setDataPtr keep the application's buffer length. The lengths are single bytes,
// and the braces refuse a constant size above 255 at compile time.
CLI_CTYPE_DESC cTypeDesc(CType type) {
  using enum CTypeClass;
  switch (type) {
    case CType::Char:
    case CType::Datalink: return {Text};
    case CType::WChar:
    case CType::DbChar: return {DoubleByteText};
    case CType::Binary:
    case CType::BinaryXml: return {Binary};
    case CType::Bit: return {Number, 1, 1, 1};
    case CType::TinyInt: return {Number, 1, 3, 4};
    case CType::UTinyInt: return {Number, 1, 3, 3};
    // The display length of a signed type has one place more for the sign: -32768 takes 6, 65535
    // takes 5.
    case CType::Short: return {Number, 2, 5, 6};
    case CType::UShort: return {Number, 2, 5, 5};
    case CType::Long: return {Number, 4, 10, 11};
    case CType::ULong: return {Number, 4, 10, 10};
    case CType::BigInt: return {Number, 8, 19, 20};
    // The largest value has 20 digits and no sign, so both numbers are 20.
    case CType::UBigInt: return {Number, 8, 20, 20};
    case CType::Float: return {Number, 4, 7, 13};
    case CType::Double: return {Number, 8, 15, 22};
    case CType::Numeric: return {Number, sizeof(SQL_NUMERIC_STRUCT), 31};
    // A number without a fixed length, as its size depends on the precision.
    case CType::PackedDecimal: return {Number, 0, 31};
    case CType::Decimal64: return {Number, 8, 16, 23};
    case CType::Decimal128: return {Number, 16, 34, 42};
    case CType::OleDecimal: return {Number, 16, 29};
    case CType::OleCurrency: return {Number, 8, 19};
    case CType::OleBool: return {Number, 2, 1};
    case CType::Date: return {DateTime, sizeof(SQL_DATE_STRUCT), 0, 10};
    case CType::Time: return {DateTime, sizeof(SQL_TIME_STRUCT), 0, 8};
    // 19 characters up to the seconds, a point and 6 digits make 26. The extended form has 12
    // digits and so 32, and a zone such as +02:00 adds 6 more.
    case CType::Timestamp: return {DateTime, sizeof(SQL_TIMESTAMP_STRUCT), 6, 26};
    case CType::TimestampExt: return {DateTime, 20, 12, 32};
    case CType::TimestampExtTz: return {DateTime, 24, 12, 38};
    case CType::OleDate: return {DateTime, 8};
    case CType::ClobLocator:
    case CType::BlobLocator:
    case CType::DbclobLocator: return {Locator, 4};
    case CType::Ptr: return {Other, sizeof(void*)};
    case CType::Guid: return {Other, sizeof(SQLGUID)};
    default:
      // The interval types share one structure, so they need no cases of their own.
      return isInterval(type) ? CLI_CTYPE_DESC{Other, sizeof(SQL_INTERVAL_STRUCT)}
                              : CLI_CTYPE_DESC{};
  }
}

bool serverHas(const cliDbc& dbc, ServerFeature feature) {
  // Without a connection handle no feature is present, so the answers may change once there is
  // one.
  return dbc.pConHandle && dbc.pConHandle->server.has(feature);
}

SqlddType sqlddTypeOf(const cliDbc& dbc, int64_t sqlType) {
  // SQL_BINARY thus becomes SQLDD_BINARY where the server has that type, and SQLDD_FBYTES
  // elsewhere.
  return sqlddTypeOf(sqlType, serverHas(dbc, ServerFeature::BinaryTypes));
}

SqlddType sqlddTypeOf(int64_t sqlType, bool binaryTypes) {
  // Must come before the table, which has rows for both types as well.
  if (binaryTypes) {
    if (sqlType == SQL_BINARY) return nullable(SQLDD_BINARY);
    if (sqlType == SQL_VARBINARY) return nullable(SQLDD_VARBINARY);
  }
  for (const SqlTypeRow& row : sqlTypes)
    if (row.sqlType == sqlType) return row.type;
  // setConciseType reports this as an inconsistent descriptor.
  return SQLDD_NONE;
}

}  // namespace zn8
