// The OLE DB types as the driver knows them, and the provider's question which of them convert.
#include <array>

#include "convert/convert.h"
#include "oledb/internal.h"

namespace zn8 {
namespace {

// One row for each OLE DB type from 0 to 21 and from 128 to 139; the rest have no mapping.
constexpr struct {
  // Indexed by the type number itself, so each entry has to keep its place, empty ones too.
  // Leaving one out would shift all later types by one and still compile, since a short list is
  // filled up with empty mappings.
  OleDbTypeMapping low[DBTYPE_UI8 + 1];
  // Indexed by the type less DBTYPE_BYTES: DBTYPE_WSTR is 130, so it is found at 130 - 128 = 2.
  OleDbTypeMapping high[DBTYPE_VARNUMERIC - DBTYPE_BYTES + 1];
} oledbTypeTable = {{
                        {},                                       // DBTYPE_EMPTY
                        {},                                       // DBTYPE_NULL
                        {CType::Short, nullable(SQLDD_INT2_LE)},  // DBTYPE_I2
                        {CType::Long, nullable(SQLDD_INT4_LE)},   // DBTYPE_I4
                        {CType::Float, nullable(SQLDD_FLT4_IEEE_LE)},
                        {CType::Double, nullable(SQLDD_FLT8_IEEE_LE)},
                        {CType::OleCurrency, SQLDD_NONE},              // DBTYPE_CY
                        {CType::OleDate, nullable(SQLDD_TIMESTAMP)},   // DBTYPE_DATE
                        {CType::WChar, nullable(SQLDD_FCDBCS)},        // DBTYPE_BSTR
                        {},                                            // DBTYPE_IDISPATCH
                        {},                                            // DBTYPE_ERROR
                        {CType::OleBool, nullable(SQLDD_INT2_LE)},     // DBTYPE_BOOL
                        {},                                            // DBTYPE_VARIANT
                        {},                                            // DBTYPE_IUNKNOWN
                        {CType::OleDecimal, nullable(SQLDD_DECIMAL)},  // DBTYPE_DECIMAL
                        {},                                            // 15
                        {CType::TinyInt, nullable(SQLDD_INT1_LE)},     // DBTYPE_I1
                        {CType::UTinyInt, nullable(SQLDD_INT1_LE)},    // DBTYPE_UI1
                        {CType::UShort, nullable(SQLDD_INT2_LE)},      // DBTYPE_UI2
                        {CType::ULong, nullable(SQLDD_INT4_LE)},       // DBTYPE_UI4
                        {CType::BigInt, nullable(SQLDD_INT8_LE)},      // DBTYPE_I8
                        {CType::UBigInt, nullable(SQLDD_INT8_LE)},     // DBTYPE_UI8
                    },
                    {
                        {CType::Binary, nullable(SQLDD_FBYTES)},        // DBTYPE_BYTES
                        {CType::Char, nullable(SQLDD_VCSBCS)},          // DBTYPE_STR
                        {CType::WChar, nullable(SQLDD_VCDBCS)},         // DBTYPE_WSTR
                        {CType::Numeric, nullable(SQLDD_DECIMAL)},      // DBTYPE_NUMERIC
                        {},                                             // DBTYPE_UDT
                        {CType::Date, nullable(SQLDD_DATE)},            // DBTYPE_DBDATE
                        {CType::Time, nullable(SQLDD_TIME)},            // DBTYPE_DBTIME
                        {CType::Timestamp, nullable(SQLDD_TIMESTAMP)},  // DBTYPE_DBTIMESTAMP
                        {},                                             // DBTYPE_HCHAPTER
                        {},                                             // 137
                        {},                                             // DBTYPE_PROPVARIANT
                        {},                                             // DBTYPE_VARNUMERIC
                    }};

// DBTYPE_BYREF is not among these, so a value given by reference maps as the type it points to.
constexpr DBTYPE unmappedModifiers = DBTYPE_RESERVED | DBTYPE_ARRAY | DBTYPE_VECTOR;

// The types that a DBTYPE_VARNUMERIC is never converted from or to.
constexpr bool varNumericRefuses(uint8_t type) {
  // Takes the base type without modifiers. A type that is not listed gets false even if it has no
  // mapping, which is why both callers test for SQLDD_NONE first.
  switch (type) {
    case DBTYPE_UI1:
    case DBTYPE_I1:
    case DBTYPE_BOOL:
    case DBTYPE_BYTES:
    case DBTYPE_DBTIMESTAMP:
    case DBTYPE_DBTIME:
    case DBTYPE_DBDATE:
    case DBTYPE_DATE:
    case DBTYPE_UI8:
    case DBTYPE_I8: return true;
    default: return false;
  }
}

// Counts on CLIENT_CONV_NONE being the bound: every greater entry is some conversion, whichever it
// is.
bool matrixConverts(const CLIENT_CONV_ENTRY& cell) { return cell.conv > CLIENT_CONV_NONE; }

// A consumer's value sent to the server.
bool convertsToServer(const DbcConversion& dbc, DBTYPE fromType, DBTYPE toType) {
  // The special cases compare base types, while the mapping below gets the whole type. An array of
  // DBTYPE_I4 is thus DBTYPE_I4 in the comparisons but has no mapping.
  const uint8_t from = uint8_t(fromType), to = uint8_t(toType);
  const CType column = CLI_oledbMapType(fromType).cType;
  const SqlddType row = CLI_oledbMapType(toType).sqlddType;
  // `decided` tells that the source type has settled the answer and the matrix is not to be asked;
  // `converts` is that answer. It starts as true so that a source without a rule of its own, such
  // as DBTYPE_I4, can still pass the test for a variant destination.
  bool decided = false, converts = true;
  if (from == DBTYPE_GUID || to == DBTYPE_GUID || from == DBTYPE_CY || from == DBTYPE_DATE) {
    decided = true, converts = false;
  } else if (from == DBTYPE_VARIANT) {
    // The variant's content is unknown here, so a server type for the destination is enough.
    // DBTYPE_CY has none and is refused.
    decided = true, converts = row != SQLDD_NONE;
  } else if (from == DBTYPE_VARNUMERIC) {
    decided = true, converts = row != SQLDD_NONE && !varNumericRefuses(to);
  }
  // A variant or boolean destination decides alone, whatever came before.
  if (to == DBTYPE_VARIANT) return converts && column != CType::None;
  // Even a boolean source is refused here, before the matrix is asked.
  if (to == DBTYPE_BOOL) return false;
  if (decided) return converts;
  return matrixConverts(inputCell(dbc, row, column));
}

// A server's value returned to the consumer.
bool convertsFromServer(const DbcConversion& dbc, DBTYPE fromType, DBTYPE toType) {
  const uint8_t from = uint8_t(fromType), to = uint8_t(toType);
  const SqlddType row = CLI_oledbMapType(fromType).sqlddType;
  const CType column = CLI_oledbMapType(toType).cType;
  // A GUID comes back only as a GUID. That pair goes on to the matrix, where both sides stand as
  // binary, since the mapping treats a GUID like DBTYPE_BYTES. In the other direction a GUID is
  // refused outright.
  if ((from == DBTYPE_GUID || to == DBTYPE_GUID) && from != to) return false;
  if (to == DBTYPE_VARIANT) return row != SQLDD_NONE && from != DBTYPE_BYTES;
  // For example DBTYPE_I4 converts, but DBTYPE_I8 is on the refused list, and a DBTYPE_VARIANT
  // source fails for want of a server type.
  if (to == DBTYPE_VARNUMERIC) return row != SQLDD_NONE && !varNumericRefuses(from);
  return matrixConverts(outputCell(dbc, row, column));
}

}  // namespace

OleDbTypeMapping CLI_oledbMapType(DBTYPE type) {
  // Has to come before the cut to one byte, which would otherwise turn DBTYPE_ARRAY | DBTYPE_I4
  // into a plain DBTYPE_I4.
  if ((type & unmappedModifiers) != 0) return {};
  const uint8_t base = uint8_t(type);
  if (base <= DBTYPE_UI8) return oledbTypeTable.low[base];
  if (base >= DBTYPE_BYTES && base <= DBTYPE_VARNUMERIC)
    return oledbTypeTable.high[base - DBTYPE_BYTES];
  // DBTYPE_GUID is 72 and lies between the two ranges, so neither array has a place for it.
  if (base == DBTYPE_GUID) return oledbTypeTable.high[0];  // as DBTYPE_BYTES
  return {};
}

// Any direction other than ZN8OLEDB_TO_SERVER is taken as from the server.
bool CLI_oledbCanConvert(const cliDbc& dbc, DBTYPE from, DBTYPE to, uint16_t direction) {
  return direction == ZN8OLEDB_TO_SERVER ? convertsToServer(dbc, from, to)
                                         : convertsFromServer(dbc, from, to);
}

}  // namespace zn8
