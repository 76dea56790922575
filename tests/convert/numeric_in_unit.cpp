// Numeric parameter values as they are written into a request: limits, one past them, zero,
// negative zero, text and every structure.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/input_cases.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

// Runs tables of numeric application values through the input converters and checks the return
// code and the request bytes of each. The tables go to expectWrites, where the row and the C type
// pick the converter cell and the entry describes the target column. An error row ends after its
// code, so its empty bytes are not compared; a row with a warning has both checked. The
// rounding-mode test sets up its own writer, because the shared options carry no mode. DECFLOAT
// bytes are mostly built with decfloatBytes and turned into request order by reversed.
constexpr DDEntry int2{SQLDD_INT2_LE, 2}, int4{SQLDD_INT4_LE, 4}, int8{SQLDD_INT8_LE, 8},
    real{SQLDD_FLT4_IEEE_LE, 4}, dbl{SQLDD_FLT8_IEEE_LE, 8};

TEST(NumericInput, IntegersAreRangeCheckedAndTruncated) {
  using enum CType;
  const auto i2 = SQLDD_INT2_LE, i4 = SQLDD_INT4_LE, i8 = SQLDD_INT8_LE;
  // The same byte 0xC8 is -56 as TinyInt and 200 as UTinyInt, so signedness comes from the C type.
  // An OleBool of 1 is written as -1, while a Bit of 1 stays 1. The big-endian rows show that byte
  // order follows the column type: -2 from a Short is widened with its sign to FF FF FF FE.
  expectWrites({
      {i2, Long, int2, bytesOf(int32_t{32767}), bytesOf(int16_t{32767})},
      {i2, Long, int2, bytesOf(int32_t{32768}), "", Zrc::OutOfRange},
      {i2, Long, int2, bytesOf(int32_t{-32769}), "", Zrc::OutOfRange},
      {i2, UBigInt, int2, bytesOf(UINT64_MAX), "", Zrc::OutOfRange},
      {i4, UShort, int4, bytesOf(uint16_t{65535}), bytesOf(int32_t{65535})},
      {i4, ULong, int4, bytesOf(uint32_t{0x80000000}), "", Zrc::OutOfRange},
      {i8, UBigInt, int8, bytesOf(uint64_t{INT64_MAX}), bytesOf(INT64_MAX)},
      {i8, UBigInt, int8, bytesOf(uint64_t{INT64_MAX} + 1), "", Zrc::OutOfRange},
      {i4, TinyInt, int4, "\xC8", bytesOf(int32_t{-56})},
      {i4, UTinyInt, int4, "\xC8", bytesOf(int32_t{200})},
      {i2, Bit, int2, "\x01", bytesOf(int16_t{1})},
      {i4, OleBool, int4, bytesOf(int16_t{1}), bytesOf(int32_t{-1})},
      {SQLDD_INT4_BE, Short, {SQLDD_INT4_BE, 4}, bytesOf(int16_t{-2}), "\xFF\xFF\xFF\xFE"},
      {SQLDD_INT4_BE, Long, {SQLDD_INT4_BE, 4}, bytesOf(int32_t{0x01020304}), "\x01\x02\x03\x04"},
      {i4, Long, int4, bytesOf(int32_t{-7}), bytesOf(int32_t{-7})},
  });
}

TEST(NumericInput, FloatingPointReachesIntegersWithinTheirBounds) {
  using enum CType;
  const auto i2 = SQLDD_INT2_LE, i4 = SQLDD_INT4_LE, i8 = SQLDD_INT8_LE;
  // The largest LONG has no exact float and rounds to 2^31, so a float of 2^31 stands for it and
  // is stored as INT32_MAX. A double can hold 2147483647 exactly, so the same value from a double
  // is refused. For BIGINT even a double rounds to 2^63, which is therefore accepted. The range is
  // judged after the fraction is cut: -2147483648.9 gives INT32_MIN. Unlike text, a floating-point
  // source loses its fraction without a warning.
  expectWrites({
      {i4, Float, int4, bytesOf(2147483648.0f), bytesOf(INT32_MAX)},
      {i4, Double, int4, bytesOf(2147483648.0), "", Zrc::OutOfRange},
      {i4, Double, int4, bytesOf(-2147483648.9), bytesOf(INT32_MIN)},
      {i8, Double, int8, bytesOf(9223372036854775808.0), bytesOf(INT64_MAX)},
      {i8, Double, int8, bytesOf(9.3e18), "", Zrc::OutOfRange},
      {i2, Float, int2, bytesOf(32767.9f), bytesOf(int16_t{32767})},
      {i2, Float, int2, bytesOf(32768.0f), "", Zrc::OutOfRange},
      {i2, Double, int2, bytesOf(std::numeric_limits<double>::quiet_NaN()), "", Zrc::OutOfRange},
      {i2, Double, int2, bytesOf(-0.0), bytesOf(int16_t{0})},
  });
}

TEST(NumericInput, TextIsReadWholeAsANumericLiteralAndItsDroppedFractionWarns) {
  using enum CType;
  const auto i2 = SQLDD_INT2_LE, i4 = SQLDD_INT4_LE, i8 = SQLDD_INT8_LE;
  // 300 characters of which 299 are trailing blanks: padding of this length must not make the
  // number unreadable.
  const std::string longBlank = "7" + std::string(299, ' ');
  // The value is only 7, but its 601 digits are refused as NotANumber; leading zeros are not
  // skipped without limit.
  const std::string longDigits = std::string(600, '0') + "7";
  // A dropped fraction warns only if it is not zero, so 3.7 gives Truncated and 3.000 gives Ok;
  // range comes first, so 40000.5 is an error and not a warning. A terminator inside the given
  // length ends the text, which makes "12", NUL, "99" read as 12. SQL_NTS is accepted as a length,
  // another negative one such as -5 is not. In wide text the bytes 20 20 form the single character
  // U+2020 and not two blanks, and an odd byte count is InvalidValue.
  expectWrites({
      {i2, Char, int2, "  42  ", bytesOf(int16_t{42})},
      {i4, Char, int4, "42", bytesOf(int32_t{42})},
      {i8, Char, int8, " 42 ", bytesOf(int64_t{42})},
      {i2, Char, int2, "42x", "", Zrc::NotANumber},
      {i2, Char, int2, "3.7", bytesOf(int16_t{3}), Zrc::Truncated},
      {i8, Char, int8, "-3.7", bytesOf(int64_t{-3}), Zrc::Truncated},
      {i4, Char, int4, "3.000", bytesOf(int32_t{3})},
      {i2, Char, int2, "40000.5", "", Zrc::OutOfRange},
      {i2, Char, int2, "1e3", bytesOf(int16_t{1000})},
      {i8, Char, int8, "1e3", bytesOf(int64_t{1000})},
      {i8, Char, int8, "9223372036854775807", bytesOf(INT64_MAX)},
      {i8, Char, int8, "9223372036854775808", "", Zrc::OutOfRange},
      {i8, Char, int8, "-9223372036854775808", bytesOf(INT64_MIN)},
      {i4, Char, int4, "", "", Zrc::NotANumber},
      {i4, Char, int4, "   ", "", Zrc::NotANumber},
      {i4, Char, int4, "+", "", Zrc::NotANumber},
      {i4, Char, int4, "0x10", "", Zrc::NotANumber},
      {i4, Char, int4,
       "12\0"
       "99"s,
       bytesOf(int32_t{12})},
      {i4,
       Char,
       int4,
       "1,5",
       bytesOf(int32_t{1}),
       Zrc::Truncated,
       {.set = InputOption::DecimalComma}},
      {i4, Char, int4, "1,5", "", Zrc::NotANumber},
      {i4, Char, int4, longBlank, bytesOf(int32_t{7})},
      {i4, Char, int4, longDigits, "", Zrc::NotANumber},
      {i4, Char, int4, "42", bytesOf(int32_t{42}), Zrc::Ok, {.length = SQL_NTS}},
      {i4, Char, int4, "42", "", Zrc::NotANumber, {.length = -5}},
      {i4, WChar, int4, wide(" 42 "), bytesOf(int32_t{42})},
      {i8, WChar, int8, wide(longBlank), bytesOf(int64_t{7})},
      {i8, WChar, int8, wide("4") + "\x20\x20", "", Zrc::NotANumber},
      {i8, WChar, int8, wide("42") + "\0"s, "", Zrc::InvalidValue},
  });
}

// Covers sources that carry their own layout. Binary data must have exactly the column's size: two
// bytes fit a SMALLINT, three are refused, and seven are refused for a BIGINT.
TEST(NumericInput, StructuresAndBinaryCopiesAreReadByTheirOwnRules) {
  using enum CType;
  const auto i2 = SQLDD_INT2_LE, i4 = SQLDD_INT4_LE, i8 = SQLDD_INT8_LE;
  DateStruct leapDay{2024, 2, 29};
  TimeStruct noon{12, 0, 0};
  DateStruct month13{2024, 13, 1};
  // Dates and times reach an integer only under this option; the same leap day without it is an
  // UnsupportedConversion.
  const Options oleDb{.set = InputOption::OleDbApp};
  // The scale set for the bound value overrides the one inside the Numeric structure, which is 0
  // here: 12345 at scale 2 is -123.45 and is cut to -123. An OleDecimal uses the scale it holds.
  // Under OleDbApp a date becomes its count of days from 30 December 1899, 45351 for 29 February
  // 2024, and noon, being half a day, becomes 0. A packed decimal with the nibble A among its
  // digits is refused.
  expectWrites({
      {i2, Numeric, int2, numeric(12345, true), bytesOf(int16_t{-123}), Zrc::Ok, {.scale = 2}},
      {i8, Numeric, int8, numeric(UINT64_MAX, false), "", Zrc::OutOfRange},
      {i4, OleDecimal, int4, oleDecimal(12345, false, 2), bytesOf(int32_t{123})},
      {i4, OleDecimal, int4, oleDecimal(12345, true, 0), bytesOf(int32_t{-12345})},
      {i2, PackedDecimal, int2, "\x12\x34\x5D", bytesOf(int16_t{-123}), Zrc::Ok, {5, 2}},
      {i2, PackedDecimal, int2, "\x12\x34\x5A\x1C", "", Zrc::OutOfRange, {7, 0}},
      {i2, Binary, int2, "\x01\x02", "\x01\x02"},
      {i2, Binary, int2, "\x01\x02\x03", "", Zrc::OutOfRange},
      {i8, Binary, int8, "1234567", "", Zrc::OutOfRange},
      {i4, Date, int4, bytesOf(leapDay), "", Zrc::UnsupportedConversion},
      {i4, Date, int4, bytesOf(leapDay), bytesOf(int32_t{45351}), Zrc::Ok, oleDb},
      {i4, Time, int4, bytesOf(noon), bytesOf(int32_t{0}), Zrc::Ok, oleDb},
      {i4, Date, int4, bytesOf(month13), "", Zrc::InvalidDatetime, oleDb},
      {i4, OleDate, int4, bytesOf(1.0), "", Zrc::UnsupportedConversion},
      {i4, OleCurrency, int4, bytesOf(int64_t{1}), "", Zrc::UnsupportedConversion},
  });
}

TEST(NumericInput, FloatingPointTargetsRefuseWhatTheyCannotHold) {
  using enum CType;
  const auto r = SQLDD_FLT4_IEEE_LE, d = SQLDD_FLT8_IEEE_LE;
  // 2^64, the nearest double to UINT64_MAX, which has no exact one.
  const auto two64 = 18446744073709551616.0;
  // Results are compared as bytes, so -0.0 must keep its sign. Spellings that strtod would take,
  // such as inf, nan and 0x1p3, are not numbers here. For a REAL, 1e-40 is refused because it lies
  // below the smallest normal float, and 3.5e38 because it lies above the largest. Mere loss of
  // precision is no error: 16777217 is 2^24 + 1 and is stored as 16777216. A float widened to
  // DOUBLE keeps its own value, double(0.1f), and does not become 0.1.
  expectWrites({
      {d, Char, dbl, "1e400", "", Zrc::OutOfRange},
      {d, Char, dbl, "1e400 ", "", Zrc::OutOfRange},
      {d, Char, dbl, " -2.5E-3 ", bytesOf(-2.5e-3)},
      {d, Char, dbl, "+.5", bytesOf(0.5)},
      {d, Char, dbl, "-0", bytesOf(-0.0)},
      {d, Char, dbl, "inf", "", Zrc::NotANumber},
      {d, Char, dbl, "nan", "", Zrc::NotANumber},
      {d, Char, dbl, "0x1p3", "", Zrc::NotANumber},
      {d, Char, dbl, "1,5", bytesOf(1.5), Zrc::Ok, {.set = InputOption::DecimalComma}},
      {d, WChar, dbl, wide("0.25"), bytesOf(0.25)},
      {d, UBigInt, dbl, bytesOf(UINT64_MAX), bytesOf(two64)},
      {d, Numeric, dbl, numeric(5, true), bytesOf(-0.05), Zrc::Ok, {.scale = 2}},
      {d, Float, dbl, bytesOf(0.1f), bytesOf(double(0.1f))},
      {d, Binary, dbl, bytesOf(2.0), bytesOf(2.0)},
      {d, Binary, dbl, bytesOf(2.0f), "", Zrc::OutOfRange},
      {r, Double, real, bytesOf(1e-40), "", Zrc::OutOfRange},
      {r, Double, real, bytesOf(3.5e38), "", Zrc::OutOfRange},
      {r, Double, real, bytesOf(-0.0), bytesOf(-0.0f)},
      {r, Double, real, bytesOf(0.1), bytesOf(0.1f)},
      {r, Long, real, bytesOf(int32_t{16777217}), bytesOf(16777216.0f)},
      {r, Binary, real, bytesOf(2.0f), bytesOf(2.0f)},
      {r, Binary, real, bytesOf(2.0), "", Zrc::OutOfRange},
      // Text for a REAL travels as a DOUBLE.
      {r, Char, dbl, "0.1", bytesOf(0.1)},
  });
}

TEST(NumericInput, DecimalsAreWrittenAtTheColumnsPrecisionAndScale) {
  using enum CType;
  const auto row = SQLDD_DECIMAL;
  // A packed column holds one digit per nibble plus a sign nibble, so 5 digits take 3 bytes and 31
  // take 16. An even precision such as 4 leaves a leading zero nibble.
  constexpr DDEntry d52{SQLDD_DECIMAL, decimalLength(5, 2)},
      d41{SQLDD_DECIMAL, decimalLength(4, 1)}, d50{SQLDD_DECIMAL, decimalLength(5, 0)},
      d31{SQLDD_DECIMAL, decimalLength(3, 1)}, d3119{SQLDD_DECIMAL, decimalLength(31, 19)},
      d152{SQLDD_DECIMAL, decimalLength(15, 2)};
  // Text that would lose a nonzero decimal is ValueTooLong, while 12.340 fits scale 2 as 01 23 4C.
  // Too many whole digits are OutOfRange: (5, 2) leaves three, so 1234.5 fails. Structures are cut
  // without a warning: an OleDecimal of -12.345 becomes -12.3 at scale 1. With no scale in the
  // options a Numeric uses its own, 3 in the second row. Doubles come out as their short decimal
  // value, so 0.1 + 0.2 is sent as 0.30. The sign nibble is C or D; zoned columns put the sign in
  // the high half of the last digit.
  expectWrites({
      {row, Char, d52, "12.345", "", Zrc::ValueTooLong},
      {row, Char, d52, "12.340", "\x01\x23\x4C"},
      {row, Char, d52, "-999.99", "\x99\x99\x9D"},
      {row, Char, d52, "1234.5", "", Zrc::OutOfRange},
      {row, Char, d52, "1e2", "\x10\x00\x0C"s},
      {row, Char, d52, "", "", Zrc::NotANumber},
      {row, Char, d52, "007.5", "\x00\x75\x0C"s},
      {row, Char, d52, ".5", "\x00\x05\x0C"s},
      {row, Char, d52, "-5.", "\x00\x50\x0D"s},
      {row, Char, d52, "999.99  ", "\x99\x99\x9C"},
      {row, Char, d52, " 1.5", "\x00\x15\x0C"s},
      {row, Char, d52, "1000.00", "", Zrc::OutOfRange},
      {row, Char, d52, "-.", "", Zrc::NotANumber},
      {row, Char, d52, "1.2.3", "", Zrc::NotANumber},
      // A terminator within the length ends the text, after blanks or none.
      {row, Char, d52, "12.3 \0x"s, "\x01\x23\x0C"},
      {row, Char, d52, "-4\0"s, "\x00\x40\x0D"s},
      {row, Char, d52, "1 2", "", Zrc::NotANumber},
      {row, Char, d152, "-1234567890123.45", "\x12\x34\x56\x78\x90\x12\x34\x5D"},
      {row, Char, d152, "00000000000000000001.5", "\x00\x00\x00\x00\x00\x00\x15\x0C"s},
      {row, Char, d152, "12345678901234.5", "", Zrc::OutOfRange},
      {row, Char, d41, "123.4", "\x01\x23\x4C"},
      {row, Char, d3119, "-123456789012.3456789012345678901",
       "\x12\x34\x56\x78\x90\x12\x34\x56\x78\x90\x12\x34\x56\x78\x90\x1D"},
      {row, Char, d31, "3,5", "\x03\x5C", Zrc::Ok, {.set = InputOption::DecimalComma}},
      {row, OleDecimal, d41, oleDecimal(12345, true, 3), "\x00\x12\x3D"s},
      {row, Numeric, d50, numeric(123456, false, 10, 0), "", Zrc::OutOfRange},
      {row, Numeric, d52, numeric(12345, true, 10, 3), "\x01\x23\x4D"},
      {row, Binary, d52, "\x12\x34\x5C", "\x12\x34\x5C"},
      {row, Binary, d52, "\x12\x3C", "", Zrc::OutOfRange},
      {row, Long, d52, bytesOf(int32_t{-999}), "\x99\x90\x0D"},
      {row, Long, d52, bytesOf(int32_t{1000}), "", Zrc::OutOfRange},
      {row, UBigInt, d3119, bytesOf(uint64_t{UINT64_MAX}), "", Zrc::OutOfRange},
      {row, Double, d52, bytesOf(0.1 + 0.2), "\x00\x03\x0C"s},
      {row, Float, d52, bytesOf(0.1f), "\x00\x01\x0C"s},
      {row, Double, d52, bytesOf(std::numeric_limits<double>::infinity()), "", Zrc::OutOfRange},
      {row, PackedDecimal, d52, "\x12\x34\x5C", "\x12\x34\x5C", Zrc::Ok, {5, 2}},
      {row, PackedDecimal, d52, "\x01\x23\x4C", "\x12\x34\x0C", Zrc::Ok, {5, 1}},
      {row, PackedDecimal, d52, "\x12\x34\x5C", "", Zrc::OutOfRange, {5, 0}},
      {SQLDD_ZONED, Char, {SQLDD_ZONED, decimalLength(5, 2)}, "-12.3", "\xF0\xF1\xF2\xF3\xD0"},
      {SQLDD_ZONED2, Long, {SQLDD_ZONED2, decimalLength(3, 0)}, bytesOf(int32_t{-7}), "00\x77"},
      {SQLDD_ZONED,
       Long,
       {SQLDD_ZONED, decimalLength(3, 0)},
       bytesOf(int32_t{1000}),
       "",
       Zrc::OutOfRange},
      // A ZONED parameter that the matrix describes as DECIMAL is sent packed.
      {SQLDD_ZONED, Char, d52, "-12.3", "\x01\x23\x0D"},
  });
}

// Encodes a decimal text in the byte order an application passes for Decimal64 and Decimal128,
// with width in bits. Rows use the result directly as a source and through reversed as the
// expected request bytes.
std::string decfloatBytes(std::string_view text, int width) {
  OSSDecfloat value(width);
  EXPECT_EQ(value.fromString(text), 0);
  std::array<uint8_t, 16> bytes;
  // The field is cut to the value's own size, since 16 bytes suit only the 128-bit form; a 64-bit
  // value must return 8 or the comparison would see trailing zeros.
  const ByteSpan field(bytes.data(), value.byteSize());
  EXPECT_EQ(value.toDecPacked(field), 0);
  return {field.begin(), field.end()};
}

// Takes its argument by value, so both iterators belong to one string even when a temporary is
// passed.
std::string reversed(std::string bytes) { return {bytes.rbegin(), bytes.rend()}; }

TEST(NumericInput, DecfloatsAreRoundedByTheConnectionsModeAndSentMostSignificantFirst) {
  using enum CType;
  const auto row = SQLDD_DECFLOAT;
  // The entry's length selects the format: 8 bytes hold 16 digits and 16 bytes hold 34. A length
  // of 12 is neither and gives InvalidValue.
  constexpr DDEntry df16{SQLDD_DECFLOAT, 8}, df34{SQLDD_DECFLOAT, 16}, df12{SQLDD_DECFLOAT, 12};
  const std::string digits34 = "1234567890123456789012345678901234";
  std::string packed41;  // 12345678901234567890123456789012345678901, positive
  // 41 digits and the sign nibble C make 42 nibbles, exactly 21 bytes; an even number of digits
  // would leave the last pair incomplete.
  const std::string digits41 = digits34 + "5678901" + "C";
  // Joins two hexadecimal characters into a byte, so "12" becomes 0x12 and the last pair "1C"
  // becomes 0x1C. Base 16 is needed for the sign.
  for (size_t i = 0; i < digits41.size(); i += 2)
    packed41 += char((std::stoi(digits41.substr(i, 1), nullptr, 16) << 4) |
                     std::stoi(digits41.substr(i + 1, 1), nullptr, 16));
  // The first 34 digits end in 1234 and the seven dropped ones begin with 5678, so the last digit
  // goes up to 5 and the exponent is 7.
  const std::string rounded41 = "1234567890123456789012345678901235E7";
  // Rounded text, packed and Decimal128 sources give Truncated, but a UBigInt of 20 digits is
  // rounded to 16 and returns Ok. Unreadable text is OutOfRange here, not NotANumber as for
  // integers. 1e400 exceeds the exponent range of 16 digits and fits that of 34. The comma option
  // applies to Char text, not to WChar, and leaves a Numeric of 123.45 unaffected. Scale survives,
  // so -7.50 keeps its last zero, and a negative OleDecimal zero is sent as a positive 0.0000.
  expectWrites({
      {row, Char, df16, "1", "\x22\x38\0\0\0\0\0\x01"s},
      {row,
       Char,
       df16,
       "1,5",
       reversed(decfloatBytes("1.5", 64)),
       Zrc::Ok,
       {.set = InputOption::DecimalComma}},
      {row, WChar, df16, wide("1,5"), "", Zrc::OutOfRange, {.set = InputOption::DecimalComma}},
      {row, Char, df16, "1.23456789012345678", reversed(decfloatBytes("1.234567890123457", 64)),
       Zrc::Truncated},
      {row, Char, df16, "1e400", "", Zrc::OutOfRange},
      {row, Char, df34, "1e400", reversed(decfloatBytes("1e400", 128))},
      {row, Char, df16, "x", "", Zrc::OutOfRange},
      {row, Char, df12, "1", "", Zrc::InvalidValue},
      {row, Decimal128, df16, decfloatBytes(digits34, 128),
       reversed(decfloatBytes("1234567890123457E18", 64)), Zrc::Truncated},
      {row, Decimal64, df34, decfloatBytes("-7.50", 64), reversed(decfloatBytes("-7.50", 128))},
      {row, Decimal64, df16, decfloatBytes("-7.50", 64), reversed(decfloatBytes("-7.50", 64))},
      {row, UBigInt, df16, bytesOf(uint64_t{12345678901234567890u}),
       reversed(decfloatBytes("1234567890123456789E1", 64))},
      {row, Long, df16, bytesOf(INT32_MIN), reversed(decfloatBytes("-2147483648", 64))},
      {row,
       Numeric,
       df16,
       numeric(12345, false),
       reversed(decfloatBytes("123.45", 64)),
       Zrc::Ok,
       {.scale = 2, .set = InputOption::DecimalComma}},
      {row, OleDecimal, df16, oleDecimal(0, true, 4), reversed(decfloatBytes("0.0000", 64))},
      {row,
       PackedDecimal,
       df34,
       "\x12\x34\x5D",
       reversed(decfloatBytes("-123.45", 128)),
       Zrc::Ok,
       {5, 2}},
      {row, Double, df16, bytesOf(0.1), reversed(decfloatBytes("0.1", 64))},
      // A packed decimal of more digits than 128 bits hold is rounded, not refused.
      {row,
       PackedDecimal,
       df34,
       packed41,
       reversed(decfloatBytes(rounded41, 128)),
       Zrc::Truncated,
       {41, 0}},
  });
}

TEST(NumericInput, DecimalFloatsForIntegersAreTruncatedButForASmallintRounded) {
  using enum CType;
  // -2.5 gives -2 by truncation and by rounding to even alike, so 2.6 becoming 3 is the row that
  // shows SMALLINT rounding; BIGINT turns 9.9 into 9. Neither way warns. Infinity is refused as
  // out of range.
  expectWrites({
      {SQLDD_INT4_LE, Decimal64, int4, decfloatBytes("-2.5", 64), bytesOf(int32_t{-2})},
      {SQLDD_INT8_LE, Decimal128, int8, decfloatBytes("9.9", 128), bytesOf(int64_t{9})},
      {SQLDD_INT8_LE, Decimal128, int8, decfloatBytes("1e19", 128), "", Zrc::OutOfRange},
      {SQLDD_INT4_LE, Decimal64, int4, decfloatBytes("Inf", 64), "", Zrc::OutOfRange},
      {SQLDD_INT2_LE, Decimal64, int2, decfloatBytes("-2.5", 64), bytesOf(int16_t{-2})},
      {SQLDD_INT2_LE, Decimal64, int2, decfloatBytes("2.6", 64), bytesOf(int16_t{3})},
      {SQLDD_INT2_LE, Decimal64, int2, decfloatBytes("32768", 64), "", Zrc::OutOfRange},
      {SQLDD_FLT8_IEEE_LE, Decimal64, dbl, decfloatBytes("0.1", 64), bytesOf(0.1)},
  });
}

TEST(NumericInput, TheConnectionsRoundingModeDecidesTheLastDigit) {
  const DDEntry df16{SQLDD_DECFLOAT, 8};
  const CLIENT_CONV_ENTRY& cell = baseTemplate()[SQLDD_DECFLOAT][CType::Char];
  // 17 digits, one more than the column holds, and an exact tie on a negative number whose last
  // kept digit is even. Rounding to even, toward zero or upward leaves 6; rounding half away from
  // zero or downward gives 7.
  const std::string source = "-1234567890123456.5";
  // Indexed by the rounding mode, so the order of the entries matters.
  const char* expected[] = {"-1234567890123456", "-1234567890123457", "-1234567890123456",
                            "-1234567890123456", "-1234567890123457"};
  for (int32_t mode = 0; mode < 5; ++mode) {
    std::array<uint8_t, 16> request{};
    zn8UCinterface uci;
    // A fresh buffer and window for each mode make every result start at byte 0, with no marker
    // byte before it.
    uci.writeWindow = {request.data(), request.data() + request.size()};
    ValueWriter writer(uci);
    CLIENTBI_PARMS parms;
    parms.iDecfloatRounding = mode;
    InputValue value{parms, df16, cell, writer, asBytes(source).data(), int64_t(source.size())};
    // Every mode reports the lost digit, also those that leave the kept digits unchanged.
    EXPECT_EQ(inputConverterFor(cell)(value), Zrc::Truncated);
    // The buffer has 16 bytes, but this DECFLOAT fills only the first 8.
    EXPECT_EQ(asText(ByteView(request).first(8)), reversed(decfloatBytes(expected[mode], 64)))
        << mode;
  }
}

}  // namespace
}  // namespace zn8

namespace zn8 {
namespace {

TEST(NumericInput, NumbersForCharacterParametersAreWrittenAsText) {
  using enum CType;
  const auto row = SQLDD_VCMIXED;
  // The third member is the code page: 1208 is UTF-8 and 1200 is UTF-16. Graphic lengths count
  // two-byte characters, so fixedGraphic takes six bytes.
  constexpr DDEntry vc{SQLDD_VCMIXED, 32767, 1208}, vc5{SQLDD_VCMIXED, 5, 1208},
      vc2{SQLDD_VCMIXED, 2, 1208}, vc10{SQLDD_VCMIXED, 10, 1208}, fc4{SQLDD_FCSBCS, 4, 1208},
      graphic{SQLDD_VCDBCS, 5, 1200}, fixedGraphic{SQLDD_FCDBCS, 3, 1200};
  // A nonzero scale alone is enough for expectWrites to mark it as set by the application, and it
  // then replaces the 0 in the Numeric structures.
  const Options scale2{.scale = 2}, scale3{.scale = 3};
  // Varying values start with a two-byte big-endian length. Literals are split where a digit
  // follows an octal escape, because "\3200" would be read as \320 and 0. A Double is written with
  // 15 significant digits and a Float with 7, so even 1.5 needs 19 characters and fails in ten.
  // Numeric drops trailing zeros, 123.00 becoming "123", but OleDecimal keeps "12.50" and writes
  // .05 without a leading zero. When 123.45 meets five characters a decimal is dropped with a
  // warning; whole digits that do not fit are an error. Fixed columns are padded with blanks.
  expectWrites({
      {row, Short, vc, bytesOf(int16_t{-5}), "\0\2-5"s},
      {row, TinyInt, vc, "\xC8", "\0\3-56"s},
      {row, UTinyInt, vc, "\xC8",
       "\0\3"
       "200"s},
      {row, Bit, vc, "\x01",
       "\0\1"
       "1"s},
      {row, UBigInt, vc, bytesOf(UINT64_MAX),
       "\0\x14"
       "18446744073709551615"s},
      {row, OleBool, vc, bytesOf(int16_t{1}), "\0\2-1"s},
      {row, OleBool, vc, bytesOf(int16_t{0}),
       "\0\1"
       "0"s},
      {row, Double, vc, bytesOf(12345.0),
       "\0\x13"
       "1.23450000000000E+4"s},
      {row, Double, vc, bytesOf(-0.00025), "\0\x14-2.50000000000000E-4"s},
      {row, Double, vc, bytesOf(1.5),
       "\0\x13"
       "1.50000000000000E+0"s},
      {row, Float, vc, bytesOf(0.25f),
       "\0\x0B"
       "2.500000E-1"s},
      {row, Double, vc10, bytesOf(1.5), "", Zrc::ValueTooLong},
      {row, Numeric, vc, numeric(12345, false),
       "\0\6"
       "123.45"s,
       Zrc::Ok, scale2},
      {row, Numeric, vc, numeric(12300, false),
       "\0\3"
       "123"s,
       Zrc::Ok, scale2},
      {row, Numeric, vc, numeric(0, false),
       "\0\2"
       "0."s,
       Zrc::Ok, scale2},
      {row, Numeric, vc, numeric(5, false),
       "\0\5"
       "0.005"s,
       Zrc::Ok, scale3},
      {row, Numeric, vc, numeric(50, false),
       "\0\4"
       "0.05"s,
       Zrc::Ok, scale3},
      {row, Numeric, vc, numeric(12345, true), "\0\6-12345"s},
      {row, Numeric, vc5, numeric(12345, false),
       "\0\5"
       "123.4"s,
       Zrc::FractionDropped, scale2},
      {row, Numeric, vc2, numeric(12345, false), "", Zrc::OutOfRange, scale2},
      {row, OleDecimal, vc, oleDecimal(0, true, 3),
       "\0\1"
       "0"s},
      {row, OleDecimal, vc, oleDecimal(12, true, 2), "\0\4-.12"s},
      {row, OleDecimal, vc, oleDecimal(1250, false, 2),
       "\0\5"
       "12.50"s},
      {row, OleDecimal, vc, oleDecimal(5, false, 2), "\0\3.05"s},
      {row, OleDecimal, vc, oleDecimal(5, false, 29), "", Zrc::OutOfRange},
      {row, PackedDecimal, vc, "\x12\x3C", "", Zrc::OutOfRange, {64, 0}},
      {row,
       PackedDecimal,
       vc,
       "\x00\x01\x25\x0C"s,
       "\0\5"
       "12.50"s,
       Zrc::Ok,
       {7, 2}},
      {row, PackedDecimal, vc, "\x00\x00\x02\x5D"s, "\0\5-0.25"s, Zrc::Ok, {7, 2}},
      {row, Decimal64, vc, decfloatBytes("-7.50", 64), "\0\5-7.50"s},
      {SQLDD_FCSBCS, Long, fc4, bytesOf(int32_t{7}), "7   "},
      {SQLDD_VCDBCS, Long, graphic, bytesOf(int32_t{42}),
       "\0\2\0"
       "4\0"
       "2"s},
      {SQLDD_FCDBCS, Long, fixedGraphic, bytesOf(int32_t{42}),
       "\0"
       "4\0"
       "2\0 "s},
  });
}

}  // namespace
}  // namespace zn8
