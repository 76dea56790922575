// The vocabulary of conversions: matrix cells and what is known of each server type, for the C
// types of blocks/c_types.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "blocks/c_types.h"
#include "platform/drda/data_descriptor.h"
#include "platform/flags.h"
#include "platform/zrc.h"

namespace zn8 {

// One numbering for both directions. Only the families are listed here; the codes of single pairs
// are reached by name through `convCode` of convert/codes.h.
enum CLIENT_CONV_CODE : int32_t {
  CLIENT_CONV_INVALID = 0,
  CLIENT_CONV_NONE = 1,
  CLIENT_CONV_STRING_CONVERSIONS = 26,
  CLIENT_CONV_STRINGNUM_CONVERSIONS = 27,
  CLIENT_CONV_STRINGDATE_CONVERSIONS = 28,
  CLIENT_CONV_INT4_CONVERSIONS = 29,
  CLIENT_CONV_INT2_CONVERSIONS = 30,
  CLIENT_CONV_INT8_CONVERSIONS = 31,
  CLIENT_CONV_FLOAT8_CONVERSIONS = 32,
  CLIENT_CONV_FLOAT4_CONVERSIONS = 33,
  CLIENT_CONV_DECIMAL_CONVERSIONS = 34,
  CLIENT_CONV_ZONED_CONVERSIONS = 35,
  CLIENT_CONV_DATETIME_CONVERSIONS = 36,
  CLIENT_CONV_LOB_CONVERSIONS = 37,
  CLIENT_CONV_LOB_FILE_CONVERSIONS = 38,
  CLIENT_CONV_DATALINK_CONVERSIONS = 41,
  CLIENT_CONV_XML_STRING_CONVERSIONS = 42,
  CLIENT_CONV_XML_STRING_FILE_CONVERSIONS = 43,
  CLIENT_CONV_DECFLOAT_CONVERSIONS = 44,
  CLIENT_CONV_BINARY_CHAR_LOB_CONVERSIONS = 599,
  // ODBC's GUIDs and intervals, converted through a neighbour's cell of the same server type.
  CLIENT_CONV_GUID_CONVERSIONS = 651,
  CLIENT_CONV_INTERVAL_CONVERSIONS = 652,
};

enum class CellFlag : uint16_t {
  LengthFollowsValue = 0x1,  // a longer value is promoted to the long or LOB type of its family
  Transcoded = 0x2,          // the last two are carried for the conversion report
  SentAsUtf8 = 0x4,
};

// How one pair of server type and C type is converted, and how an input value of the pair is
// described to the server.
struct CLIENT_CONV_ENTRY {
  CLIENT_CONV_CODE convFunction = CLIENT_CONV_INVALID;  // a family, or the same as `conv`
  CLIENT_CONV_CODE conv = CLIENT_CONV_INVALID;
  int32_t ddLength = 0;  // 0: the parameter's own length
  SqlddType ddType = SQLDD_NONE;
  uint16_t ddCodepage = 0;
  Flags<CellFlag> bitmask;
  // Of a GUID or interval cell, the codes of the neighbour through which it is converted: the cell
  // of SQL_C_CHAR or SQL_C_SBIGINT of the same server type.
  struct Neighbour {
    CLIENT_CONV_CODE convFunction = CLIENT_CONV_INVALID, conv = CLIENT_CONV_INVALID;
    CType through = CType::None;
    bool operator==(const Neighbour&) const = default;
  } neighbour;

  constexpr bool convertible() const { return conv > CLIENT_CONV_NONE; }
  bool operator==(const CLIENT_CONV_ENTRY&) const = default;
};

struct InputValue;

// The input converter of a parameter, kept from one value to the next with the conversion that it
// was chosen for: a converter is a function of the cell's conversion and family alone.
struct KeptInputConverter {
  CLIENT_CONV_CODE conv = CLIENT_CONV_INVALID;
  CLIENT_CONV_CODE convFunction = CLIENT_CONV_INVALID;
  Zrc (*converter)(InputValue&) = nullptr;
};

// A table with a row for each server type. Unknown types read as the empty row of SQLDD_NONE.
template <class Row>
struct TypeRows {
  std::array<Row, sqlddTypeRows> rows{};

  static constexpr size_t rowOf(SqlddType type) {
    return typeRow(type) < sqlddTypeRows ? typeRow(type) : 0;
  }
  constexpr Row& operator[](SqlddType type) { return rows[rowOf(type)]; }
  constexpr const Row& operator[](SqlddType type) const { return rows[rowOf(type)]; }
};

struct ConvRow {
  std::array<CLIENT_CONV_ENTRY, cTypeCount> cells{};

  constexpr CLIENT_CONV_ENTRY& operator[](CType type) { return cells[size_t(type)]; }
  constexpr const CLIENT_CONV_ENTRY& operator[](CType type) const { return cells[size_t(type)]; }
};

// matrix[server type][C type]
using CLIENT_CONV_MATRIX = TypeRows<ConvRow>;
// A matrix as connections share it: made once and never changed.
using SharedMatrix = std::shared_ptr<const CLIENT_CONV_MATRIX>;

enum class TypeFlag : uint32_t {
  HasLength = 0x1,
  Varying = 0x2,
  Number = 0x4,  // or another fixed binary value
  DateTime = 0x8,
  Locator = 0x10,
  Character = 0x200,  // includes the bit-data forms of character types
  Graphic = 0x400,
  PrecisionAndScale = 0x800,
  Lob = 0x1000,
  Binary = 0x2000,  // has no code page
  Xml = 0x4000,
  Long = 0x8000,
  BinaryXml = 0x10000,
};

// The types whose column size and display size are their length; the rest are numbers.
inline constexpr Flags<TypeFlag> sizedByLength{TypeFlag::HasLength, TypeFlag::DateTime,
                                               TypeFlag::Xml};

enum class OleDbType : int16_t {
  Empty = 0,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  Bool = 11,
  IUnknown = 13,
  Decimal = 14,
  I8 = 20,
  Bytes = 128,
  Str = 129,
  WStr = 130,
  Numeric = 131,
  DbDate = 133,
  DbTime = 134,
  DbTimestamp = 135,
};

struct SQLDD_TYPE_DESC {
  int16_t sqlType = 0;
  int16_t describedType = 0;  // what the application is told; the mapping options change it
  int16_t sqldaType = 0;
  CType defaultCType = CType::None;
  int16_t searchable = 0;
  SqlddType inputType = SQLDD_NONE;         // under which the client sends such a value
  SqlddType inputGraphicType = SQLDD_NONE;  // the same for a value sent as graphic data
  OleDbType oledbType = OleDbType::Empty;
  uint32_t fixedLength = 0;  // 0 for varying types
  uint32_t cBufferSize = 0;  // of the default C type
  uint32_t precision = 0;
  uint32_t radix = 0;
  uint32_t columnSize = 0;
  uint32_t displaySize = 0;
  uint32_t maxLength = 0;
  Flags<TypeFlag> flags;
};

using TypeTable = TypeRows<SQLDD_TYPE_DESC>;

// One of the SQL types that SQLGetTypeInfo knows.
struct TypeInfoEntry {
  int16_t sqlType = 0;
  bool supported = true;
};
using CLI_TYPEINFO_LIST = Vector<TypeInfoEntry>;

}  // namespace zn8
