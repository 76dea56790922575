// What input converters share: the C type that a conversion code reads, the application's
// structures, and the reading of number text. Private to this folder.
#pragma once

#include "convert/c_types.h"
#include "convert/codes.h"
#include "convert/converters.h"
#include "convert/numbers.h"

namespace zn8 {

// The C type named after the last "_X_" of a code's name; None for family codes.
CType sourceTypeOf(CLIENT_CONV_CODE code);

// ---- The application's structures, as ODBC lays them out ----

struct NumericStruct {  // SQL_NUMERIC_STRUCT
  uint8_t precision;
  int8_t scale;
  uint8_t sign;           // 1 positive, 0 negative
  uint8_t magnitude[16];  // little-endian
};
static_assert(sizeof(NumericStruct) == 19);

struct OleDecimal {  // DBTYPE_DECIMAL
  uint16_t reserved;
  uint8_t scale;
  uint8_t sign;  // not 0: negative
  uint32_t high;
  uint64_t low;
};
static_assert(sizeof(OleDecimal) == 16);

// The unsigned values of the two structures.
inline uint128 magnitudeOf(const NumericStruct& numeric) {
  uint128 magnitude = 0;
  for (size_t i = sizeof numeric.magnitude; i-- > 0;)
    magnitude = magnitude << 8 | numeric.magnitude[i];
  return magnitude;
}
inline uint128 magnitudeOf(const OleDecimal& decimal) {
  return uint128{decimal.high} << 64 | decimal.low;
}

// The scale of a NUMERIC structure: the application descriptor's where the application set it,
// else the structure's own, whatever the type of the column that the value is for.
inline int scaleOf(const InputValue& value, const NumericStruct& numeric) {
  return value.SourceDigitsSet ? value.SourceScale : numeric.scale;
}

struct DateStruct {
  int16_t year;
  uint16_t month, day;
};
struct TimeStruct {
  uint16_t hour, minute, second;
};
struct TimestampStruct {
  int16_t year;
  uint16_t month, day, hour, minute, second;
  uint32_t fraction;  // nanoseconds
};
struct TimestampExtStruct {
  TimestampStruct timestamp;
  uint32_t picoseconds;
};
struct TimestampExtTzStruct {
  TimestampExtStruct timestamp;
  int16_t zoneHour, zoneMinute;
};
static_assert(sizeof(TimestampStruct) == 16 && sizeof(TimestampExtStruct) == 20 &&
              sizeof(TimestampExtTzStruct) == 24);

// A structure of the application's buffer, which may be unaligned.
template <class Struct>
Struct sourceStruct(const InputValue& value) {
  return loadNumber<Struct>(value.pSourceBuff);
}

// The packed decimal of an SQL_C_DECIMAL_JVQ source, of its bound precision; nothing for a
// precision that no packed number has.
inline std::optional<ByteView> packedSource(const InputValue& value) {
  if (value.SourcePrecision == 0 || value.SourcePrecision > mostPackedDigits) return std::nullopt;
  return ByteView(value.pSourceBuff, value.SourcePrecision / 2 + 1);
}

// The text of a character or wide source as ASCII, up to a terminator and without trailing blanks,
// in `room`. A wide character beyond ASCII, or a text longer than `room`, gives InvalidCharacters;
// none of them can belong to a number or a date.
Zrc asciiSourceText(InputValue& value, bool wide, std::span<char> room, std::string_view& text);

// Numbers for character, graphic and binary parameters; null for the cells of other families.
InputConverter numberTextInputConverter(const CLIENT_CONV_ENTRY& cell);

}  // namespace zn8
