// The C types of application buffers, by the index that descriptors keep, and their sizes: the
// vocabulary that conversions, descriptors and the trace share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zn8 {

// The extended indicator by which a bound value says that its column or parameter gets no value.
inline constexpr int64_t unassignedIndicator = -7;

// How descriptors keep an application's C type, and the column of the conversion matrices.
enum class CLI_CTYPE_INDEX : int16_t {
  None = 0,
  Char,
  Binary,
  WChar,
  DbChar,
  Short,
  UShort,
  Long,
  ULong,
  BigInt,
  UBigInt,
  TinyInt,
  UTinyInt,
  Bit,
  Float,
  Double,
  Numeric,
  Date,
  Time,
  Timestamp,
  PackedDecimal,  // SQL_C_DECIMAL_JVQ
  Datalink,
  ClobLocator,
  BlobLocator,
  DbclobLocator,
  Default,
  OleDecimal,
  OleDate,
  Ptr,
  FileHandle,
  OleBool,
  OleCurrency,
  ClientBuffer,
  Decimal64,
  Decimal128,
  TimestampExt,
  BinaryXml,
  TimestampExtTz,
  CursorHandle,
  // ODBC's own types beyond the driver's numbering: converted through a neighbour, text or a
  // 64-bit integer, of the same server type.
  Guid,
  IntervalYear,
  IntervalMonth,
  IntervalDay,
  IntervalHour,
  IntervalMinute,
  IntervalSecond,
  IntervalYearToMonth,
  IntervalDayToHour,
  IntervalDayToMinute,
  IntervalDayToSecond,
  IntervalHourToMinute,
  IntervalHourToSecond,
  IntervalMinuteToSecond,
};
using CType = CLI_CTYPE_INDEX;

inline constexpr size_t cTypeCount = size_t(CType::IntervalMinuteToSecond) + 1;
// The types of the driver's own numbering, which its conversion report lists.
inline constexpr size_t reportedCTypeCount = size_t(CType::CursorHandle) + 1;

constexpr bool isInterval(CType type) {
  return type >= CType::IntervalYear && type <= CType::IntervalMinuteToSecond;
}
// Whether an interval C type has one field, which a number can fill.
constexpr bool isSingleFieldInterval(CType type) {
  return type >= CType::IntervalYear && type <= CType::IntervalSecond;
}

// Whether a value's length is given beside it.
constexpr bool hasVariableLength(CType type) {
  return (type >= CType::Char && type <= CType::DbChar) || type == CType::Datalink ||
         type == CType::BinaryXml;
}

// The size of one value of each C type; 0 for the types whose buffer length says it. At namespace
// scope, so that a call reads the table rather than building it.
inline constexpr int8_t cTypeFixedSizes[cTypeCount] = {
    0,  0,  0,  0,  0,                 // none, and the texts
    2,  2,  4,  4,  8,  8,  1,  1, 1,  // integers
    4,  8,  19,                        // float, double, numeric
    6,  6,  16,                        // date, time, timestamp
    0,  0,  4,  4,  4,  0,             // packed decimal, datalink, locators, default
    16, 8,  8,  0,  2,  8,  0,         // OLE DB types, pointer, file, client buffer
    8,  16, 20, 0,  24, 0,             // decimal floats, extended timestamps, XML, cursor
    16,                                // SQLGUID
    28, 28, 28, 28, 28, 28, 28,        // SQL_INTERVAL_STRUCT
    28, 28, 28, 28, 28, 28};

constexpr int32_t fixedSizeOf(CType type) { return cTypeFixedSizes[size_t(type)]; }

// A bookmark is read and written in the width of the C type that its column is bound with: eight
// bytes for a 64-bit integer type, else four.
constexpr size_t bookmarkSize(CType type) {
  return fixedSizeOf(type) == sizeof(uint64_t) ? sizeof(uint64_t) : sizeof(uint32_t);
}

}  // namespace zn8
