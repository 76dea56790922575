// Data descriptors: the types, lengths and code pages of the values in a request or a reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/os/memory.h"

namespace zn8 {

// How a value lies on the wire. The codes are even; code + 1 is the nullable form, whose value is
// led by an indicator byte.
enum SqlddType : uint16_t {
  SQLDD_NONE = 0,
  SQLDD_INT4_BE = 2,
  SQLDD_INT4_LE = 4,
  SQLDD_INT2_BE = 6,
  SQLDD_INT2_LE = 8,
  SQLDD_INT1_BE = 10,
  SQLDD_INT1_LE = 12,
  SQLDD_FLT16_QXR = 14,
  SQLDD_FLT16_IEEE_BE = 16,
  SQLDD_FLT16_IEEE_LE = 18,
  SQLDD_FLT8_QXR = 20,
  SQLDD_FLT8_IEEE_BE = 22,
  SQLDD_FLT8_IEEE_LE = 24,
  SQLDD_FLT4_QXR = 26,
  SQLDD_FLT4_IEEE_BE = 28,
  SQLDD_FLT4_IEEE_LE = 30,
  SQLDD_DECIMAL = 32,
  SQLDD_ZONED = 34,
  SQLDD_ZONED2 = 36,
  SQLDD_NUMCHAR = 38,
  SQLDD_RSETLOC_BE = 40,
  SQLDD_RSETLOC_LE = 42,
  SQLDD_INT8_BE = 44,
  SQLDD_INT8_LE = 46,
  SQLDD_LOBBLOC = 48,
  SQLDD_LOBCLOC = 50,
  SQLDD_LOBCDBCSLOC = 52,
  SQLDD_ROWID = 54,
  SQLDD_DATE = 56,
  SQLDD_TIME = 58,
  SQLDD_TIMESTAMP = 60,
  SQLDD_FBYTES = 62,
  SQLDD_VBYTES = 64,
  SQLDD_LVBYTES = 66,
  SQLDD_NTBYTES = 68,
  SQLDD_NTSBCS = 70,
  SQLDD_FCSBCS = 72,
  SQLDD_VCSBCS = 74,
  SQLDD_LVCSBCS = 76,
  SQLDD_FCDBCS = 78,
  SQLDD_VCDBCS = 80,
  SQLDD_LVCDBCS = 82,
  SQLDD_FCMIXED = 84,
  SQLDD_VCMIXED = 86,
  SQLDD_LVCMIXED = 88,
  SQLDD_NTMIXED = 90,
  SQLDD_PASLSBYTES = 92,
  SQLDD_PASLSSBCS = 94,
  SQLDD_PASLSMIXED = 96,
  SQLDD_SBCSDLINK = 98,
  SQLDD_MIXEDDLINK = 100,
  SQLDD_LOBBYTES = 102,
  SQLDD_LOBCSBCS = 104,
  SQLDD_LOBCDBCS = 106,
  SQLDD_LOBCMIXED = 108,
  SQLDD_BOOL = 110,
  SQLDD_XMLSTR_INTENC = 112,
  SQLDD_XMLSTR_EXTENC = 114,
  SQLDD_DECFLOAT = 116,
  SQLDD_BINARY = 118,
  SQLDD_VARBINARY = 120,
  SQLDD_ROW = 122,
  SQLDD_CURSOR_BE = 124,
  SQLDD_CURSOR_LE = 126,
  SQLDD_BOOLEAN = 128,
  SQLDD_XMLBIN = 130,
  SQLDD_TIMESTAMP_TIMEZONE = 132,
};

// Rows of a table indexed by `typeRow`.
inline constexpr size_t sqlddTypeRows = SQLDD_TIMESTAMP_TIMEZONE / 2 + 1;

constexpr bool isNullable(SqlddType type) { return (type & 1) != 0; }
constexpr SqlddType nullable(SqlddType type) { return SqlddType(type | 1); }
constexpr SqlddType baseType(SqlddType type) { return SqlddType(type & ~1); }
constexpr size_t typeRow(SqlddType type) { return type / 2; }

// The length word of a DECIMAL, ZONED or NUMCHAR entry, in every descriptor.
constexpr uint32_t decimalLength(uint8_t precision, uint8_t scale) {
  return uint32_t{precision} << 16 | uint32_t{scale} << 24;
}

// The length word of a TIMESTAMP WITH TIME ZONE entry is this plus the value's characters.
inline constexpr uint32_t timeZoneLengthBias = 122;

// The `formatCode` of a column that is measured in 32-bit code units. Its fixed-length mixed and
// graphic values travel in their varying form.
inline constexpr uint16_t codeUnits32 = 0x20;

enum class ByteOrder : uint8_t { BigEndian = 1, LittleEndian = 2 };

// One value.
struct DDEntry {
  SqlddType type = SQLDD_NONE;
  uint32_t length = 0;         // bytes (graphic: characters), the maximum of varying types
  uint16_t ccsid = 0;          // code page of character, date and time data; otherwise 0
  uint32_t cardinality = 0;    // not 0: an SQL ARRAY of at most so many elements
  uint16_t lobHeaderSize = 0;  // bytes that stand for a LOB value in a row: 2, 4, 8 or 9
  uint16_t formatCode = 0;     // the string unit: 0 or `codeUnits32`
  // A character LOB value sent for a shorter character column: the column's length in UTF-16
  // units, which the value is held to on the client, as the server casts without a word; 0: none.
  uint32_t columnUnits = 0;
  // A timestamp's digits of a second where its field has room for more, which go as zeros; 0: as
  // many as the field holds.
  uint8_t fractionDigits = 0;

  constexpr uint8_t precision() const { return uint8_t(length >> 16); }
  constexpr uint8_t scale() const { return uint8_t(length >> 24); }
  constexpr bool isArray() const { return cardinality != 0; }
  bool operator==(const DDEntry&) const = default;
};

// How to find the end of a value that is not null.
struct WireLayout {
  enum Kind : uint8_t {
    Unknown,
    Fixed,          // `bytes` bytes
    Varying,        // a big-endian 2-byte count, then count * `bytes` bytes
    ShortVarying,   // a 1-byte count, then so many bytes
    NulTerminated,  // up to and including a zero byte, which comes within `bytes` bytes
    Lob,            // a header of `bytes` bytes; the value itself follows the row
  };
  Kind kind = Unknown;
  uint32_t bytes = 0;
};
WireLayout wireLayout(const DDEntry& entry);

// What the walk of one value of a row found: its null indicator set, its bytes (without a count),
// or no end that lies within the row, or none that the layout tells without reading the value.
enum class WireValue : uint8_t { Short, Null, Value };

// The value at `at` of `row`, of a column laid out so and led by an indicator byte if `nullable`;
// `at` moves past what the walk read, and `value` holds the bytes of a value found.
[[gnu::always_inline]] inline WireValue walkValue(ByteView row, size_t& at, WireLayout layout,
                                                  bool nullable, ByteView& value) {
  if (nullable) {
    if (at >= row.size()) return WireValue::Short;
    if (int8_t(row[at++]) < 0) return WireValue::Null;
  }
  size_t size = layout.bytes;
  if (layout.kind == WireLayout::Varying) {
    if (row.size() - at < sizeof(int16_t)) return WireValue::Short;
    uint16_t count;
    std::memcpy(&count, row.data() + at, sizeof count);
    count = __builtin_bswap16(count);  // big-endian
    if (int16_t(count) < 0) return WireValue::Short;
    size *= count;
    at += sizeof(int16_t);
  } else if (layout.kind != WireLayout::Fixed) {
    return WireValue::Short;
  }
  if (row.size() - at < size) return WireValue::Short;
  value = row.subspan(at, size);
  at += size;
  return WireValue::Value;
}

// The numbers are those of ODBC's parameter types.
enum class ParameterMode : uint16_t { Unknown = 0, Input = 1, InputOutput = 2, Output = 4 };
enum class UdtKind : uint16_t { None = 0, Distinct = 1, Structured = 2, Reference = 3 };
enum class Generated : uint8_t {
  No = 0,
  Always = 1,
  IdentityAlways = 2,
  RowIdAlways = 3,
  IdentityByDefault = 4,
  RowIdByDefault = 5,
  // The two kinds of row-change value, which only the server writes.
  RowChange = 9,
  ImplicitRowChange = 11,
};

// Whether only the server writes such a column: its updatable flag is trusted even where the
// connection reports other columns' updatability as unknown.
constexpr bool isServerWritten(Generated kind) {
  return kind == Generated::RowChange || kind == Generated::ImplicitRowChange;
}

struct dataDescriptor;

// Which key of their table the key columns of a result make up.
enum class KeyKind : uint8_t { None = 0, Primary = 1, UniqueIndex = 2 };

// What a describe tells about a column or parameter beyond its type. The texts are in the
// descriptor's `nameCodePage`.
struct ExtendedDDInfo {
  String name;
  String label;
  String baseColumnName;
  String tableName;  // the correlation name
  String baseTableName;
  String schemaName;
  String catalogName;
  String udtName;
  String udtSchema;
  UdtKind udtKind = UdtKind::None;
  Generated generated = Generated::No;
  ParameterMode parameterMode = ParameterMode::Unknown;
  bool keyColumn = false;
  bool updatable = false;
  bool unnamed = false;                             // the server made the name up
  std::shared_ptr<const dataDescriptor> rowFields;  // of a ROW value
};

// How much of `ExtendedDDInfo` is filled.
enum class DescribeLevel : uint8_t {
  None = 0,
  Light = 1,     // nothing
  Standard = 2,  // names, labels and user-defined types
  Extended = 3,  // everything
};

// The code pages of each class of character data.
struct CodePageSet {
  uint16_t singleByte = 0;
  uint16_t mixed = 0;
  uint16_t graphic = 0;
  uint16_t xml = 0;
  bool operator==(const CodePageSet&) const = default;
};

// A value type: copy it, move it, or hold it in an `Owned` or an `optional`.
struct dataDescriptor {
  Vector<DDEntry> entries;
  Vector<ExtendedDDInfo> extended;  // empty, or one for each entry
  DescribeLevel describeLevel = DescribeLevel::None;
  KeyKind keyKind = KeyKind::None;
  uint32_t lobCount = 0;  // entries of LOB and XML types
  // Values that follow the rows, counted by the data callbacks as they read them: a tally of the
  // read at hand, so a descriptor that cursors share only for reading still counts them.
  mutable uint32_t deferredLobCount = 0;
  uint32_t arrayCount = 0;                        // entries with a cardinality
  ByteOrder byteOrder = ByteOrder::LittleEndian;  // of array counts, locators and DECFLOAT values
  CodePageSet codePages;        // for the entries that name no code page of their own
  bool mixedCodePages = false;  // entries of one class differ in their code pages
  uint16_t nameCodePage = 0;    // of the texts in `extended`; a server's names are given in UTF-8

  size_t size() const { return entries.size(); }
  DDEntry& operator[](size_t index) { return entries[index]; }
  const DDEntry& operator[](size_t index) const { return entries[index]; }

  // Makes it `count` blank entries, keeping the storage.
  void reset(size_t count);
};

// The extended entry at `index` (from 0), or null when the descriptor has none.
inline const ExtendedDDInfo* sqlddGetExtendedDDEntry(const dataDescriptor& dd, size_t index) {
  return index < dd.extended.size() ? &dd.extended[index] : nullptr;
}

// The entry of a column that has none: every name empty.
const ExtendedDDInfo& noExtendedInfo();

// Stores the extended entry of an existing entry.
void sqlddAddExtendedDDEntry(dataDescriptor& dd, size_t index, ExtendedDDInfo info);

}  // namespace zn8
