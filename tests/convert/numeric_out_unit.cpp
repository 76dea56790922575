// Numbers from the reply into the application's numeric, text and OLE DB types.
#include <zn8cli.h>

#include <cmath>

#include "output_support.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace testing_output;

// A row that expects range and names no bytes also demands an untouched buffer. The codes spelled
// out in full in the tables, such as Zrc::InvalidPrecision, bring no such check.
constexpr Zrc ok = Zrc::Ok, range = Zrc::OutOfRange, fraction = Zrc::FractionDropped,
              cut = Zrc::Truncated, syntax = Zrc::NotANumber;

// The second member is the value's length on the wire. The wire bytes of a row must be in the
// order its entry names, so be(...) goes with int4 and le(...) with int4le.
const DDEntry int2{SQLDD_INT2_BE, 2}, int4{SQLDD_INT4_BE, 4}, int8{SQLDD_INT8_BE, 8},
    int4le{SQLDD_INT4_LE, 4}, dbl{SQLDD_FLT8_IEEE_BE, 8}, real{SQLDD_FLT4_IEEE_BE, 4},
    hex8{SQLDD_FLT8_QXR, 8};

// A SQL_NUMERIC_STRUCT's bytes.
std::string numeric(uint8_t precision, int8_t scale, bool positive, uint64_t value) {
  // Three leading bytes, the value's eight, least significant first, and eight zero bytes make the
  // 19 that the rows give as size and length. Here numeric(5, 2, true, 12345) starts 05 02 01 39
  // 30. The sign is a byte of its own, so value is a magnitude and must fit 64 bits.
  std::string bytes{char(precision), char(scale), char(positive ? 1 : 0)};
  return bytes + le(value) + std::string(8, '\0');
}

// One row of a table, filled by position, so a row that sets a late member must spell out the
// earlier ones: a buffer of 4 bytes is written as length, 0, 0, 4.
struct Case {
  DDEntry entry;
  CType type;
  std::string wire;
  Zrc rc;
  // Bytes that start with or contain a zero need the s suffix. Without it the literal ends at its
  // first zero, so "\0" would become an empty string and the row would no longer compare any
  // bytes.
  std::string bytes = {};  // what the buffer begins with; empty: nothing is checked
  // Counted in bytes, also for wide text, and without the terminator: "-42" as CType::WChar is 6.
  // It can be stated for cut and refused values too, where it is the length of the whole value.
  int64_t length = -1;     // -1: not checked
  uint8_t precision = 0;
  int8_t scale = 0;
  // The size of the target buffer in bytes. The default leaves room beyond the values that use it,
  // so a row sets it only to test an exact fit or a short buffer.
  size_t size = 40;
};

// Runs tables of conversions against the shared converter helper. Each row is one convert call,
// judged by return code, leading bytes and length. The settings in parms are not part of a row: a
// test changes them between two expect calls, and they hold for the rows that follow.
class NumberOutput : public testing::Test, protected Output {
 protected:
  void expect(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      // Both are set for every row before convert runs, so a row that leaves them out converts
      // with 0 and not with the values of the row before.
      precision = c.precision;
      scale = c.scale;
      const Result result = convert(c.entry, c.type, c.wire, c.size);
      // All rows share the same assertion lines, so a failure could not be placed without this
      // text. PrintToString escapes wire bytes that are not printable.
      const std::string where = "type " + std::to_string(c.entry.type) + " to C " +
                                std::to_string(int(c.type)) + " of " +
                                testing::PrintToString(c.wire);
      EXPECT_EQ(result.rc, c.rc) << where;
      // Only the start of the buffer is compared. A row that must prove where writing stopped
      // includes the filler, as "\2\1##" does for two bytes written into four.
      if (!c.bytes.empty()) {
        EXPECT_EQ(result.bytes.substr(0, c.bytes.size()), c.bytes) << where;
      }
      // The buffer starts out filled with '#', so a refused value must leave all c.size bytes of
      // it as they were. A partly written number would otherwise look valid to the application.
      if (c.rc == range && c.bytes.empty()) {
        EXPECT_EQ(result.bytes, std::string(c.size, '#'))
            << where << ": a refused value is written";
      }
      if (c.length >= 0) {
        EXPECT_EQ(result.length, c.length) << where;
      }
    }
  }
};

// Rows sit on both sides of a limit: 65535 fits CType::UShort and 65536 does not, and a Bit takes
// 0 and 1 alone. INT64_MAX into a Float is rounded and still Ok, since rounding is no range error.
// Binary receives the integer in the application's byte order, 01020304 as 4 3 2 1, and a buffer
// one byte short refuses it.
TEST_F(NumberOutput, IntegersAreStoredOnlyWithinTheTargetsRange) {
  expect({
      {int4, CType::ULong, be(-1), range, {}, 4},
      {int4, CType::UBigInt, be(-1), range},
      {int4, CType::UShort, be(65535), ok, le<uint16_t>(65535), 2},
      {int4, CType::UShort, be(65536), range},
      {int4, CType::Short, be(-32769), range},
      {int4, CType::TinyInt, be(-128), ok, le<int8_t>(-128), 1},
      {int4, CType::UTinyInt, be(256), range},
      {int4, CType::Bit, be(2), range},
      {int4, CType::Bit, be(-1), range},
      {int4, CType::Bit, be(1), ok, "\1"},
      {int4le, CType::Long, le(-7), ok, le(-7)},
      {int4, CType::Long, be(INT32_MIN), ok, le(INT32_MIN)},
      {int8, CType::Long, be<int64_t>(int64_t{INT32_MAX} + 1), range},
      {int8, CType::BigInt, be(INT64_MIN), ok, le(INT64_MIN), 8},
      {int8, CType::UBigInt, be(INT64_MAX), ok, le(INT64_MAX)},
      {int2, CType::Double, be<int16_t>(-3), ok, le(-3.0), 8},
      {int8, CType::Float, be(INT64_MAX), ok, le(float(INT64_MAX))},
      {int4, CType::Binary, be(0x01020304), ok, "\4\3\2\1", 4},
      {int4, CType::Binary, be(1), range, {}, 4, 0, 0, 3},
      {int2, CType::Binary, be<int16_t>(0x0102), ok, "\2\1##", 2, 0, 0, 4},
  });
}

// The scaled digits must fit the precision: 2147483648 has ten, so precision 10 takes it and 9
// refuses it, while zero fits even precision 0. A scale above the precision is InvalidPrecision.
// Currency counts ten-thousandths: 922337203685477 becomes 9223372036854770000, which fits 64
// bits, and one more does not. In OleDecimal the first two bytes stay untouched, followed by
// scale, sign, the high 32 bits and the low 64.
TEST_F(NumberOutput, IntegersReachTheDecimalStructures) {
  expect({
      {int4, CType::Numeric, be(INT32_MIN), ok, numeric(10, 0, false, 2147483648), 19, 10},
      {int4, CType::Numeric, be(INT32_MIN), range, {}, 19, 9},
      {int4, CType::Numeric, be(INT32_MIN), ok, numeric(12, 2, false, 214748364800), 19, 12, 2},
      {int4, CType::Numeric, be(0), ok, numeric(0, 0, true, 0), 19, 0},
      {int4, CType::Numeric, be(1), range, {}, 19, 0},
      {int4, CType::Numeric, be(1), Zrc::InvalidPrecision, {}, 19, 2, 3},
      {int4, CType::PackedDecimal, be(-12345), ok, "\x12\x34\x5D", 3, 5},
      {int4, CType::PackedDecimal, be(12), ok, "\x00\x12\x0C"s, 3, 5, 1},
      {int4, CType::PackedDecimal, be(123456), range, {}, 3, 5},
      {int8, CType::OleCurrency, be<int64_t>(922337203685478), range},
      {int8, CType::OleCurrency, be<int64_t>(-922337203685477), ok, le(-9223372036854770000)},
      {int2, CType::OleCurrency, be<int16_t>(-32768), ok, le<int64_t>(-327680000), 8},
      {int4, CType::OleBool, be(5), ok, le<int16_t>(-1), 2},
      {int4, CType::OleDecimal, be(-5), ok, "##\0\x80"s + le(0u) + le(uint64_t{5}), 16},
  });
}

// A shortened integer would be a different number, so missing room refuses it: "12345" needs 6
// bytes with its terminator and "-42" needs 8 in wide text. In the wide literals "\0004" is a zero
// byte followed by the digit 4, because an octal escape ends after three digits.
TEST_F(NumberOutput, IntegerTextFitsWholeOrIsRefused) {
  expect({
      {int4, CType::Char, be(12345), ok, "12345\0"s, 5, 0, 0, 6},
      {int4, CType::Char, be(12345), range, {}, 5, 0, 0, 5},
      {int4, CType::WChar, be(-42), range, {}, 6, 0, 0, 7},
      {int4, CType::WChar, be(-42), ok, "-\0004\0002\0\0\0"s, 6, 0, 0, 8},
      {int2, CType::Char, be<int16_t>(-32768), ok, "-32768\0"s, 6},
  });
  // Without a terminator the five digits fill five bytes exactly, in the size that was refused
  // above.
  parms.OutputOptions.clear(OutputOption::NulTerminate);
  expect({{int4, CType::Char, be(12345), ok, "12345", 5, 0, 0, 5}});
  // With both options set the same five bytes again take all the digits, but the result is
  // Truncated because the terminator finds no room.
  parms.OutputOptions.set({OutputOption::NulTerminate, OutputOption::OleDbTextCut});
  expect({{int4, CType::Char, be(12345), cut, "12345", 5, 0, 0, 5}});
  // The wide code page decides the byte order.
  parms.WideCodepage = cpUtf16BE;
  expect({{int4, CType::WChar, be(-42), ok, "\0-\0004\0002\0\0"s, 6}});
}

// On the wire -1 is true and 0 is false; a 1 is refused when text is asked for. "True" needs 5
// bytes with its terminator, and 4 refuse it. As a Short the stored -1 passes through unchanged.
TEST_F(NumberOutput, BooleansAreWordsThatAreNeverCut) {
  const DDEntry boolean{SQLDD_BOOL, 2};
  expect({
      {boolean, CType::Char, be<int16_t>(-1), ok, "True\0"s, 4},
      {boolean, CType::Char, be<int16_t>(-1), range, {}, 4, 0, 0, 4},
      {boolean, CType::Char, be<int16_t>(0), ok, "False\0"s, 5},
      {boolean, CType::Char, be<int16_t>(1), range},
      {boolean, CType::Short, be<int16_t>(-1), ok, le<int16_t>(-1)},
  });
  parms.WideCodepage = cpUtf16BE;
  expect({{boolean, CType::WChar, be<int16_t>(-1), ok, "\0T\0r\0u\0e\0\0"s, 8}});
}

// The range is judged on the uncut value: 32767.5 is refused for a Short although its whole part
// would fit, and -0.5 is refused for an unsigned target. A value in range loses its fraction
// toward zero, 12.75 to 12 and -12.75 to -12. A Float refuses 1e-40, which is below its normal
// numbers, but takes 0. The hexadecimal C1 20 is minus 16 times 2/16, so -2.
TEST_F(NumberOutput, DoublesAreRangeTestedBeforeTheyAreCut) {
  // No double equals INT64_MAX or UINT64_MAX; the nearest are these two, each one above the
  // maximum. They are stored as the maximum with Ok, so a plain comparison against the integer
  // limit would not do.
  const std::string twoTo63 = be(9223372036854775808.0), twoTo64 = be(18446744073709551616.0);
  expect({
      {dbl, CType::Short, be(32767.0), ok, le<int16_t>(32767), 2},
      {dbl, CType::Short, be(32767.5), range},
      {dbl, CType::Short, be(12.75), fraction, le<int16_t>(12)},
      {dbl, CType::Short, be(-12.75), fraction, le<int16_t>(-12)},
      {dbl, CType::UShort, be(-0.5), range},
      {dbl, CType::BigInt, twoTo63, ok, le(INT64_MAX)},
      {dbl, CType::UBigInt, twoTo64, ok, le(UINT64_MAX)},
      {dbl, CType::UBigInt, be(1e20), range},
      {dbl, CType::Long, be(std::nan("")), range},
      {dbl, CType::Long, be(HUGE_VAL), range},
      {dbl, CType::Bit, be(0.5), fraction, "\0"s},
      {dbl, CType::Bit, be(1.0), ok, "\1"},
      {dbl, CType::Bit, be(2.0), range},
      {dbl, CType::Float, be(1e-40), range},
      {dbl, CType::Float, be(0.0), ok, le(0.0f), 4},
      {dbl, CType::Float, be(1e39), range},
      {real, CType::Double, be(1.5f), ok, le(1.5)},
      {hex8, CType::Double, "\xC1\x20\0\0\0\0\0\0"s, ok, le(-2.0)},
      {hex8, CType::Double, "\x80\0\0\0\0\0\0\0"s, ok, le(0.0)},
      {dbl, CType::OleCurrency, be(1.00005), fraction, le<int64_t>(10000)},
      {dbl, CType::OleCurrency, be(1e15), range},
      {dbl, CType::OleBool, be(std::nan("")), ok, le<int16_t>(-1)},
      {dbl, CType::OleBool, be(-0.0), ok, le<int16_t>(0)},
  });
}

// The digits come from the shortest text, so 0.1 at scale 4 is exactly 1000 with Ok, where its
// binary value would have left a remainder. A real uses its own shortest text: 0.1f gives 100 at
// scale 3. At precision 4 and scale 2, 123.456 still needs the five digits of 123.45 and is
// refused. Negative zero comes out with a positive sign.
TEST_F(NumberOutput, DoublesReachTheDecimalStructuresWithoutEndlessDigits) {
  expect({
      // The shortest text that reads back as the double: its own digits, none beyond them.
      {dbl, CType::Numeric, be(123.456), fraction, numeric(5, 2, true, 12345), 19, 5, 2},
      {dbl, CType::Numeric, be(123.456), ok, numeric(6, 3, true, 123456), 19, 6, 3},
      {dbl, CType::Numeric, be(0.1), ok, numeric(5, 4, true, 1000), 19, 5, 4},
      {dbl, CType::Numeric, be(123.456), range, {}, 19, 4, 2},
      {dbl, CType::Numeric, be(100.0), range, {}, 19, 2},
      {dbl, CType::Numeric, be(10.0), ok, numeric(2, 0, true, 10), 19, 2},
      {dbl, CType::Numeric, be(-0.0), ok, numeric(5, 0, true, 0), 19, 5},
      {dbl, CType::Numeric, be(HUGE_VAL), range, {}, 19, 38},
      {dbl, CType::Numeric, be(std::nan("")), range, {}, 19, 38},
      {real, CType::Numeric, be(0.1f), ok, numeric(5, 3, true, 100), 19, 5, 3},
      {dbl, CType::PackedDecimal, be(-12.75), ok, "\x01\x27\x5D", 3, 5, 2},
      {dbl, CType::PackedDecimal, be(HUGE_VAL), range, {}, 3, 5},
      {dbl, CType::OleDecimal, be(HUGE_VAL), range},
  });
}

// A real has seven digits and a two-digit exponent, 12 characters in all; a double has fifteen and
// three, 21 characters. So 1.5 takes the long form in 22 bytes and becomes "1.5" in 21. For
// -1234.5, 8 bytes hold the short text, 6 hold "-1234" as a cut, and 5 cannot hold the whole part
// and are refused.
TEST_F(NumberOutput, FloatingPointTextHasAFixedExponent) {
  expect({
      {real, CType::Char, be(1.5f), ok, "1.500000E+00\0"s, 12},
      {dbl, CType::Char, be(1e100), ok, "1.00000000000000E+100\0"s, 21},
      {dbl, CType::Char, be(-1234.5), ok, "-1.23450000000000E+003\0"s, 22},
      // Where that doesn't fit, the shortest text of the same number, where that fits whole; else
      // cut where its whole digits fit, written plainly. Its length is that of the text chosen.
      {dbl, CType::Char, be(1.5), ok, "1.5\0"s, 3, 0, 0, 21},
      {dbl, CType::Char, be(-1234.5), ok, "-1234.5\0"s, 7, 0, 0, 8},
      {dbl, CType::Char, be(-1234.5), cut, "-1234\0"s, 7, 0, 0, 6},
      {dbl, CType::Char, be(-1234.5), range, {}, 7, 0, 0, 5},
      {dbl, CType::WChar, be(123.456), cut,
       "1\0"
       "2\0"
       "3\0"
       "\0\0"s,
       14, 0, 0, 8},
      {dbl, CType::Char, be(1.5), ok, "1.50000000000000E+000\0"s, 21, 0, 0, 22},
  });
  // The separator applies to floating-point text as well. The length of 24 is the twelve
  // characters of the fixed form at two bytes each.
  parms.cDecimalSeparator = ',';
  expect({{real, CType::WChar, be(1.5f), ok, "1\0,\0005\0"s, 24}});
}

// For a decimal the entry's length carries precision and scale instead of a byte count. Packed
// bytes hold two digits each, with the sign in the last half byte: 12 34 5C is 123.45 and 12 34 5D
// is -123.45.
const DDEntry decimal52{SQLDD_DECIMAL, decimalLength(5, 2)};
const DDEntry decimal72{SQLDD_DECIMAL, decimalLength(7, 2)};

// 12.3456 at scale 2 is stored as 1234 with a warning, needs precision 4 even then, and at scale 6
// is filled up to 12345600. Packed negative zero keeps its sign in Numeric, unlike a double's.
// Binary returns the packed bytes with the sign F turned into C. Zoned digits take a byte each
// with the sign in the last one's upper half, so F1 D2 is -12, and DA is refused because A is no
// digit.
TEST_F(NumberOutput, DecimalsAreCutTowardZeroWithAWarning) {
  const DDEntry decimal31{SQLDD_DECIMAL, decimalLength(3, 1)};
  const DDEntry decimal104{SQLDD_DECIMAL, decimalLength(10, 4)};
  const DDEntry zoned52{SQLDD_ZONED, decimalLength(5, 2)};
  const DDEntry zoned2{SQLDD_ZONED, decimalLength(2, 0)};
  expect({
      {decimal52, CType::Short, "\x12\x34\x5C", fraction, le<int16_t>(123), 2},
      {decimal52, CType::Short, "\x12\x30\x0C"s, ok, le<int16_t>(123)},
      {decimal72, CType::TinyInt, "\x09\x99\x99\x9C", range},
      {decimal31, CType::Bit, "\x01\x5C", fraction, "\1"},
      {decimal31, CType::Bit, "\x02\x0C", range},
      {decimal31, CType::Bit, "\x00\x5D"s, fraction, "\0"s},
      {decimal52, CType::ULong, "\x00\x10\x0D"s, range},
      {decimal52, CType::Double, "\x12\x34\x5D", ok, le(-123.45)},
      {decimal104, CType::Numeric, "\x00\x00\x01\x23\x45\x6C"s, fraction,
       numeric(10, 2, true, 1234), 19, 10, 2},
      {decimal104, CType::Numeric, "\x00\x00\x01\x23\x45\x6C"s, range, {}, 19, 3, 2},
      {decimal104, CType::Numeric, "\x00\x00\x01\x23\x45\x6C"s, ok, numeric(10, 6, true, 12345600),
       19, 10, 6},
      {decimal52, CType::Numeric, "\x00\x00\x0D"s, ok, numeric(5, 2, false, 0), 19, 5, 2},
      {decimal52, CType::Binary, "\x12\x34\x5F", ok, "\x12\x34\x5C", 3},
      {decimal52, CType::OleCurrency, "\x12\x34\x5C", Zrc::UnsupportedConversion},
      {zoned52, CType::Long, "\xF1\xF2\xF3\xF4\xC0", fraction, le(123)},
      {zoned2, CType::ULong, "\xF1\xD2", range},
      {zoned2, CType::UShort, "\xF1\xD2", range},
      {zoned2, CType::Short, "\xF1\xD2", ok, le<int16_t>(-12)},
      {zoned2, CType::PackedDecimal, "\xF1\xD2", ok, "\x01\x2D", 2, 3},
      {zoned2, CType::Binary, "\xF1\xD2", ok, "\xF1\xD2", 2},
      {zoned2, CType::Long, "\xF1\xDA", range},
  });
}

// Text may lose fraction digits but never whole ones: 123.45 becomes "123." in 5 bytes and is
// refused in 3. The zero before the separator appears when the type has whole digits, so (5, 2)
// gives "0.50" but (3, 3) gives ".000". A half byte of A among the digits, or a sign of 3, refuses
// the value.
TEST_F(NumberOutput, DecimalTextKeepsEveryDigitOrItsWholePart) {
  const DDEntry decimal50{SQLDD_DECIMAL, decimalLength(5, 0)};
  const DDEntry decimal33{SQLDD_DECIMAL, decimalLength(3, 3)};
  expect({
      {decimal72, CType::Char, "\x00\x12\x34\x5C"s, ok, "123.45\0"s, 6},
      {decimal72, CType::Char, "\x00\x12\x34\x5C"s, cut, "123.\0"s, 6, 0, 0, 5},
      {decimal72, CType::Char, "\x00\x12\x34\x5C"s, range, {}, 6, 0, 0, 3},
      {decimal50, CType::Char, "\x00\x00\x7C"s, ok, "7\0"s, 1},
      {decimal50, CType::Char, "\x00\x01\x2C"s, ok, "12\0"s, 2},
      {decimal50, CType::Char, "\x00\x00\x0C"s, ok, "0\0"s, 1},
      {decimal52, CType::Char, "\x00\x05\x0C"s, ok, "0.50\0"s, 4},
      {decimal52, CType::Char, "\x00\x02\x5D"s, ok, "-0.25\0"s, 5},
      {decimal52, CType::Char, "\x00\x00\x5C"s, ok, "0.05\0"s, 4},
      {decimal33, CType::Char, "\x00\x0C"s, ok, ".000\0"s, 4},
      {decimal52, CType::Char, "\x00\x05\x0F"s, ok, "0.50\0"s, 4},
      {decimal52, CType::Char, "\x00\xA5\x0C"s, range},
      {decimal52, CType::Char, "\x00\x05\x03"s, range},
      {decimal72, CType::WChar, "\x00\x12\x34\x5C"s, ok, "1\0002\0003\0.\0004\0005\0\0\0"s, 12},
      {decimal72, CType::WChar, "\x00\x12\x34\x5C"s, cut, "1\0002\0003\0.\0\0\0"s, 12, 0, 0, 10},
      {decimal72, CType::WChar, "\x00\x12\x34\x5C"s, range, {}, 12, 0, 0, 6},
      {decimal52, CType::WChar, "\x00\x02\x5D"s, ok, "-\0000\0.\0002\0005\0\0\0"s, 10},
      {decimal52, CType::WChar, "\x00\xA5\x0C"s, range},
  });
  // With no terminator to store, 3 bytes now take "123", where they were refused above. The length
  // still tells the full 6.
  parms.OutputOptions.clear(OutputOption::NulTerminate);
  expect({{decimal72, CType::Char, "\x00\x12\x34\x5C"s, cut, "123", 6, 0, 0, 3}});
  // This adds to the options in force, so the text stays unterminated. "0.50" loses its last zero,
  // and ".000", which would lose everything, becomes "0".
  parms.OutputOptions.set(OutputOption::NoTrailingZeros);
  expect({
      {decimal52, CType::Char, "\x00\x05\x0C"s, ok, "0.5", 3},
      {decimal33, CType::Char, "\x00\x0C"s, ok, "0", 1},
  });
  // The assignment replaces the whole set: termination is back and NoTrailingZeros is gone, so
  // ",50" keeps its zero while the one before the separator is dropped.
  parms.OutputOptions = {OutputOption::NulTerminate, OutputOption::NoLeadingZero};
  parms.cDecimalSeparator = ',';
  parms.WideCodepage = cpUtf16BE;
  expect({
      {decimal52, CType::Char, "\x00\x05\x0C"s, ok, ",50\0"s, 3},
      {decimal72, CType::WChar, "\x00\x12\x34\x5C"s, cut, "\0001\0002\0003\0,\0\0"s, 12, 0, 0, 10},
  });
}

// The packed digits are read by words, the last ending at the sign's byte, into narrow and wide
// text: every precision and scale, each digit's place and every place of a nibble that is no digit.
TEST_F(NumberOutput, DecimalTextOfEveryPrecisionIsItsDigitsWhereverTheyStand) {
  // The packed bytes of `digits` (as many as the precision has, most significant first).
  const auto packed = [](const std::string& digits, uint8_t sign) {
    // The sign takes half a byte, so an even number of digits needs a leading zero to fill whole
    // bytes: "1234" becomes 01 23 4C. After this the count is odd, and the loop below leaves
    // exactly the last digit to share its byte with the sign.
    const std::string all = (digits.size() % 2 == 0 ? "0" : "") + digits;
    std::string bytes;
    for (size_t at = 0; at + 1 < all.size(); at += 2)
      bytes += char(((all[at] - '0') << 4) | (all[at + 1] - '0'));
    return bytes + char(((all.back() - '0') << 4) | sign);
  };
  // The text as the application reads it: no leading zeros, a 0 before the separator only where
  // the whole part could have digits.
  const auto text = [](const std::string& digits, bool negative, size_t precision, size_t scale) {
    std::string whole = digits.substr(0, precision - scale);
    // If the whole part is all zeros, or empty, find_first_not_of returns npos; the minimum turns
    // that into the full size, so everything is erased and the next line decides about a single 0.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // For (5, 2) the digits 00007 give "0.07"; for (3, 3) the digits 007 give ".007", since no
    // whole digit can exist there.
    if (whole.empty() && (scale == 0 || precision != scale)) whole = "0";
    return (negative ? "-" : "") + whole +
           (scale > 0 ? "." + digits.substr(precision - scale) : "");
  };
  constexpr uint8_t plus = 0xC, minus = 0xD, unsignedPlus = 0xF;
  parms.WideCodepage = cpUtf16LE;
  for (uint8_t precision = 1; precision <= 31; ++precision) {
    // No fraction, one digit, half and all of them. For small precisions some scales repeat, which
    // only runs the same case twice.
    for (const uint8_t scale : {0, 1, precision / 2, int(precision)}) {
      if (scale > precision) continue;
      const DDEntry entry{SQLDD_DECIMAL, decimalLength(precision, scale)};
      std::string counting;
      // The digits run 1 to 9 and start again, so a digit written in the wrong place or read twice
      // shows up, which a row of nines could not reveal.
      for (size_t at = 0; at < precision; ++at) counting += char('1' + at % 9);
      // The most leading zeros a value other than zero can have, so the text must skip them up to
      // the separator or to the last digit.
      const std::string lastOnly = std::string(precision - 1, '0') + "7";
      for (const std::string& digits : {std::string(precision, '9'), counting, lastOnly}) {
        for (const uint8_t sign : {plus, minus, unsignedPlus}) {
          const std::string wire = packed(digits, sign);
          const std::string expected = text(digits, sign == minus, precision, scale);
          const std::string where = std::to_string(precision) + "," + std::to_string(scale) +
                                    " of " + digits + " sign " + std::to_string(sign);
          // The buffer is exactly the text and its terminator, so comparing all of its bytes also
          // covers the last one.
          const Result whole = convert(entry, CType::Char, wire, expected.size() + 1);
          EXPECT_EQ(whole.rc, ok) << where;
          EXPECT_EQ(whole.bytes, expected + '\0') << where;
          EXPECT_EQ(whole.length, int64_t(expected.size())) << where;
          for (const CodePage widePage : {cpUtf16LE, cpUtf16BE}) {
            std::string units;
            // The terminator is widened with the rest, so units ends in two zero bytes and its
            // size is the exact buffer for the wide conversion.
            for (const char c : expected + '\0')
              units += widePage == cpUtf16LE ? std::string{c, '\0'} : std::string{'\0', c};
            parms.WideCodepage = widePage;
            const Result wide = convert(entry, CType::WChar, wire, units.size());
            EXPECT_EQ(wide.rc, ok) << where << " in page " << widePage;
            EXPECT_EQ(wide.bytes, units) << where << " in page " << widePage;
          }
          // The wide conversions of damaged values below and those of the next sign start from the
          // little-endian page again.
          parms.WideCodepage = cpUtf16LE;
          // One byte short: the text is cut within its fraction, or refused without one.
          const Result oneShort = convert(entry, CType::Char, wire, expected.size());
          EXPECT_EQ(oneShort.rc, scale > 0 ? cut : range) << where;
          // The cut gives up the last character and keeps the terminator. With scale 1 that leaves
          // the bare separator at the end: "1.2" becomes "1.".
          if (scale > 0) {
            EXPECT_EQ(oneShort.bytes, expected.substr(0, expected.size() - 1) + '\0') << where;
          }
          // Even when the value is cut or refused the length is that of the complete text, so the
          // application can tell how much room it needs.
          EXPECT_EQ(oneShort.length, int64_t(expected.size())) << where;
        }
        // A nibble that is no digit, in each place, and a sign that is none.
        const std::string good = packed(digits, plus);
        // The bound leaves out the last half byte, which is the sign. For an even precision the
        // first one visited is the filling zero, so a wrong value there must be refused too.
        for (size_t nibble = 0; nibble + 1 < 2 * good.size(); ++nibble) {
          std::string bad = good;
          char& byte = bad[nibble / 2];
          // An even index is the upper half of its byte and becomes A, an odd one the lower half
          // and becomes B; the other half keeps its digit, so exactly one place is wrong.
          byte = char(nibble % 2 == 0 ? (byte & 0x0F) | 0xA0 : (byte & 0xF0) | 0x0B);
          for (const CType type : {CType::Char, CType::WChar})
            EXPECT_EQ(convert(entry, type, bad).rc, range)
                << precision << "," << int(scale) << " nibble " << nibble;
        }
        std::string badSign = good;
        // Only the sign half is replaced, by 3, which is a digit and not one of the packed signs;
        // the last digit beside it stays valid.
        badSign.back() = char((badSign.back() & 0xF0) | 0x3);
        EXPECT_EQ(convert(entry, CType::Char, badSign).rc, range) << precision;
      }
    }
  }
}

// A decimal's text at its edges, in the application's narrow and wide text and in pages other than
// UTF-8: each written whole, cut within its fraction with the full length, or refused, and what a
// fetch writes in hand the same where it takes the value.
TEST_F(NumberOutput, DecimalTextAtItsEdges) {
  const DDEntry money{SQLDD_DECIMAL, decimalLength(15, 2)},
      whole31{SQLDD_DECIMAL, decimalLength(31, 0)},
      fraction31{SQLDD_DECIMAL, decimalLength(31, 31)}, mid31{SQLDD_DECIMAL, decimalLength(31, 7)},
      whole1{SQLDD_DECIMAL, decimalLength(1, 0)}, mid16{SQLDD_DECIMAL, decimalLength(16, 3)};
  // Fifteen bytes of two nines and one nine beside the sign D make 31 digits in 16 bytes.
  const std::string nines31 = std::string(15, '\x99') + "\x9D";  // -9,999,...,999 of 31 digits
  const std::string counting31 =
      "\x12\x34\x56\x78\x90\x12\x34\x56\x78\x90\x12\x34\x56\x78\x90\x1C"s;
  constexpr CodePage shiftJis = 943;
  // Based on bool so that a case's wide member can be used directly as a condition.
  enum Wide : bool { Narrow, Units };
  // The size is in bytes even for wide text, while the length is in characters and is doubled when
  // checked. A value with no whole digits can be cut down to its terminator alone: the (31, 31)
  // zero in one byte gives an empty text, and only size 0 refuses it.
  const struct {
    DDEntry entry;
    std::string wire;
    Wide wide;
    size_t size;
    CodePage page;
    Zrc rc;
    std::string text;  // narrow; what the buffer begins with, its terminator included
    int64_t length;    // in characters
  } cases[] = {
      {money, "\x00\x00\x00\x00\x00\x00\x00\x0C"s, Narrow, 40, cpUtf8, ok, "0.00\0"s, 4},
      {money, "\x00\x00\x00\x00\x00\x00\x00\x0D"s, Narrow, 40, cpUtf8, ok, "-0.00\0"s, 5},
      {money, "\x00\x00\x00\x00\x00\x00\x00\x0D"s, Units, 40, cpUtf8, ok, "-0.00\0"s, 5},
      {money, "\x99\x99\x99\x99\x99\x99\x99\x9D"s, Narrow, 40, cpLatin1, ok, "-9999999999999.99\0"s,
       17},
      {money, "\x99\x99\x99\x99\x99\x99\x99\x9D"s, Narrow, 18, shiftJis, ok, "-9999999999999.99\0"s,
       17},
      {money, "\x99\x99\x99\x99\x99\x99\x99\x9D"s, Narrow, 17, cpUtf8, cut, "-9999999999999.9\0"s,
       17},
      {money, "\x99\x99\x99\x99\x99\x99\x99\x9D"s, Units, 36, cpLatin1, ok, "-9999999999999.99\0"s,
       17},
      {money, "\x99\x99\x99\x99\x99\x99\x99\x9D"s, Units, 35, cpUtf8, cut, "-9999999999999.9\0"s,
       17},
      {money, "\x00\x00\x00\x00\x12\x34\x56\x7F"s, Narrow, 40, shiftJis, ok, "12345.67\0"s, 8},
      {money, "\x00\x00\x00\x00\x00\x00\x05\x0C"s, Narrow, 1, cpUtf8, range, {}, 4},
      {money, "\x00\x00\x00\x00\x00\x00\x05\x0C"s, Narrow, 0, cpUtf8, range, {}, 4},
      {money, "\x00\x00\x00\x00\x00\x00\x05\x0C"s, Units, 1, cpUtf8, range, {}, 4},
      {fraction31, "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0C"s, Narrow, 1,
       cpUtf8, cut, "\0"s, 32},
      {fraction31,
       "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0C"s,
       Narrow,
       0,
       cpUtf8,
       range,
       {},
       32},
      {whole1, "\x0C"s, Narrow, 2, cpUtf8, ok, "0\0"s, 1},
      {whole1, "\x7D"s, Narrow, 2, cpUtf8, range, {}, 2},
      {whole1, "\x7D"s, Units, 6, cpUtf8, ok, "-7\0"s, 2},
      {whole31, nines31, Narrow, 33, cpUtf8, ok, "-" + std::string(31, '9') + '\0', 32},
      {whole31, nines31, Narrow, 32, cpUtf8, range, {}, 32},
      {whole31, nines31, Units, 66, cpLatin1, ok, "-" + std::string(31, '9') + '\0', 32},
      {whole31, counting31, Narrow, 40, cpUtf8, ok, "1234567890123456789012345678901\0"s, 31},
      {fraction31, counting31, Narrow, 40, cpUtf8, ok, ".1234567890123456789012345678901\0"s, 32},
      {fraction31, nines31, Units, 80, shiftJis, ok, "-." + std::string(31, '9') + '\0', 33},
      {mid31, counting31, Narrow, 40, cpLatin1, ok, "123456789012345678901234.5678901\0"s, 32},
      {mid31, counting31, Narrow, 30, cpUtf8, cut, "123456789012345678901234.5678\0"s, 32},
      {mid31, "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1D"s, Narrow, 40,
       cpUtf8, ok, "-0.0000001\0"s, 10},
      {mid16, "\x01\x23\x45\x67\x89\x01\x23\x45\x6C"s, Narrow, 40, cpUtf8, ok,
       "1234567890123.456\0"s, 17},
      {mid16, "\x01\x23\x45\x67\x89\x01\x23\x45\x6C"s, Units, 40, cpUtf8, ok,
       "1234567890123.456\0"s, 17},
  };
  // The narrow text as UTF-16 of the wide page's order.
  const auto units = [](const std::string& text) {
    // Every expected character is ASCII, so a zero byte after each one gives little-endian UTF-16,
    // the order set as the wide page below.
    std::string wide;
    for (const char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.wire) << (c.wide ? " wide" : "")
                                    << " into " << c.size << " in page " << c.page);
    // Starts each case from the default settings, so the code page of the case before cannot carry
    // over.
    parms = {};
    parms.AppCodepage = c.page;
    parms.WideCodepage = cpUtf16LE;
    const CType type = c.wide ? CType::WChar : CType::Char;
    const Result result = convert(c.entry, type, c.wire, c.size);
    EXPECT_EQ(result.rc, c.rc);
    EXPECT_EQ(result.length, (c.wide ? 2 : 1) * c.length);
    const std::string expected = c.wide ? units(c.text) : c.text;
    if (c.rc == range) {
      EXPECT_EQ(result.bytes, std::string(c.size, '#')) << "a refused value is written";
    } else {
      EXPECT_EQ(result.bytes.substr(0, expected.size()), expected);
      // The rest of the buffer must still be filler. In the wide case of 35 bytes only 17 units
      // fit, so the odd last byte has to stay '#'.
      EXPECT_EQ(result.bytes.substr(expected.size()), std::string(c.size - expected.size(), '#'))
          << "written after the terminator";
    }
    // Without a buffer the length alone.
    const Result measured = convert(c.entry, type, c.wire, c.size, false);
    // Measuring is Ok even for the cases whose buffer is too small, since nothing is stored that
    // could be cut or refused.
    EXPECT_EQ(measured.rc, ok);
    EXPECT_EQ(measured.length, result.length);

    // Looks up the converter for this pair of types in the same table the tests convert by, and
    // asks which kind of text in hand belongs to it.
    const TextInHand kind = textInHandOf(outputConverterFor((*matrix)[c.entry.type][type]));
    std::string buffer(c.size, '#');
    const auto written = textInHand(kind, parms, c.entry, asBytes(c.wire),
                                    {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
    // The direct way takes a value only when it fits whole. A cut or refused one returns nothing,
    // and the buffer's content is then not checked.
    EXPECT_EQ(written.has_value(), c.rc == ok);
    if (written) {
      EXPECT_EQ(int64_t(*written), result.length);
      // Compares the whole buffer including its filler, so both ways must write the same bytes and
      // stop at the same place.
      EXPECT_EQ(buffer, result.bytes);
    }
  }
}

// The digits and signs on the wire are valid, so the refusal comes from precision and scale alone.
// It must hold for text and for a Double, and it is MalformedValue, not a range error.
TEST_F(NumberOutput, DecimalsOfADescriptorThatMakesNoSenseAreRefused) {
  // A scale above the precision would write more digits than any decimal text holds.
  const DDEntry decimal5x200{SQLDD_DECIMAL, decimalLength(5, 200)};
  const DDEntry zoned3x100{SQLDD_ZONED, decimalLength(3, 100)};
  const DDEntry decimal64{SQLDD_DECIMAL, decimalLength(64, 0)};
  const std::string packed64 = std::string(32, '\x11') + "\x1C";
  expect({
      {decimal5x200, CType::Char, "\x12\x34\x5C", Zrc::MalformedValue},
      {decimal5x200, CType::WChar, "\x12\x34\x5C", Zrc::MalformedValue},
      {decimal5x200, CType::Double, "\x12\x34\x5C", Zrc::MalformedValue},
      {zoned3x100, CType::Char, "\xF1\xF2\xC3", Zrc::MalformedValue},
      {decimal64, CType::Char, packed64, Zrc::MalformedValue},
  });
}

// The length of 400 leaves room for the wire texts of more than 300 characters used further down.
const DDEntry varchar{SQLDD_VCMIXED, 400, cpUtf8};

// Blanks and tabs around a number are skipped, but other trailing text, hexadecimal and "inf" are
// syntax errors, so "12abc" does not become 12. An exponent is worked out before the range is
// judged: "1e-400" is 0 with a dropped fraction and "1e400" is out of range. A boolean takes a few
// words in either case, or a number cut to its whole part: "0.5" is false with a warning, "0.5e1"
// is 5 and true.
TEST_F(NumberOutput, TextIsParsedWholeAndExactly) {
  expect({
      {varchar, CType::Long, " 12 \t", ok, le(12), 4},
      {varchar, CType::Long, "", syntax},
      {varchar, CType::Long, "   ", syntax},
      {varchar, CType::Long, "12.7", fraction, le(12)},
      {varchar, CType::Long, "-12.7", fraction, le(-12)},
      {varchar, CType::Long, "2147483648", range},
      {varchar, CType::Long, "12abc", syntax},
      {varchar, CType::Long, "0x10", syntax},
      {varchar, CType::Double, "inf", syntax},
      {varchar, CType::Long, "1,5", syntax},
      {varchar, CType::Long, "1e400", range},
      {varchar, CType::Long, "1e-400", fraction, le(0)},
      {varchar, CType::Bit, "1.5", fraction, "\1"},
      {varchar, CType::Bit, "2", range},
      {varchar, CType::Bit, "5e-1", fraction, "\0"s},
      {varchar, CType::BigInt, "9223372036854775807", ok, le(INT64_MAX)},
      {varchar, CType::BigInt, "9223372036854775808", range},
      {varchar, CType::BigInt, "-9223372036854775808", ok, le(INT64_MIN)},
      {varchar, CType::UBigInt, "18446744073709551615", ok, le(UINT64_MAX)},
      {varchar, CType::UBigInt, "-1", range},
      {varchar, CType::UBigInt, "1.8e19", ok, le(18000000000000000000u)},
      {varchar, CType::Float, "1e39", range},
      {varchar, CType::Float, "1e-39", range},
      {varchar, CType::Double, "1e400 ", range},
      // More digits than 128 bits hold still make a double.
      {varchar, CType::Double, "-1" + std::string(44, '0'), ok, le(-1e44)},
      {varchar, CType::Float, "1" + std::string(44, '0'), range},
      {varchar, CType::Double, "-0", ok, le(0.0)},
      {varchar, CType::Double, "0.1", ok, le(0.1)},
      {varchar, CType::OleBool, "TRUE", ok, le<int16_t>(-1), 2},
      {varchar, CType::OleBool, "On", ok, le<int16_t>(-1)},
      {varchar, CType::OleBool, "off", ok, le<int16_t>(0)},
      {varchar, CType::OleBool, "7", ok, le<int16_t>(-1)},
      {varchar, CType::OleBool, "0.5", fraction, le<int16_t>(0)},
      {varchar, CType::OleBool, "0.5e1", ok, le<int16_t>(-1)},
      {varchar, CType::OleBool, "yes", syntax},
      {varchar, CType::OleCurrency, "12", ok, le<int64_t>(120000), 8},
      {varchar, CType::OleCurrency, "12.5", ok, le<int64_t>(125000)},
      {varchar, CType::OleCurrency, "1.00005", fraction, le<int64_t>(10000)},
      {varchar, CType::OleCurrency, "922337203685478", range},
      {varchar, CType::OleDecimal, "1", Zrc::UnsupportedConversion},
  });
}

TEST_F(NumberOutput, TextReachesTheDecimalStructures) {
  expect({
      {varchar, CType::Numeric, "123.456", fraction, numeric(5, 2, true, 12345), 19, 5, 2},
      {varchar, CType::Numeric, "1234.5", range, {}, 19, 5, 2},
      {varchar, CType::Numeric, "1.5E2", ok, numeric(5, 2, true, 15000), 19, 5, 2},
      {varchar, CType::Numeric, "-0.001", fraction, numeric(5, 2, false, 0), 19, 5, 2},
      {varchar, CType::Numeric, "1", range, {}, 19, 2, 3},
      {varchar, CType::Numeric, "1E38", range, {}, 19, 38},
      {varchar, CType::Numeric, std::string(30, '9'), Zrc::InvalidPrecision, {}, 19, 38, 10},
      {varchar, CType::Numeric, std::string(29, '9'), range, {}, 19, 38, 10},
      {varchar, CType::PackedDecimal, "12.56", ok, "\x00\x12\x5C"s, 3, 5, 1},
      {varchar, CType::PackedDecimal, "12345.6", range, {}, 3, 5, 1},
      {varchar, CType::PackedDecimal, "-0.04", ok, "\x00\x00\x0C"s, 3, 5, 1},
  });
}

// 300 digits are a syntax error here and not a range error, while 300 blanks after "12" change
// nothing. A digit after the blanks makes the text invalid, so the end must be looked at as well.
// The -1 in the last row skips the length check to reach the precision.
TEST_F(NumberOutput, LongTextMayOnlyGoOnWithBlanks) {
  const std::string digits(300, '1');
  expect({
      {varchar, CType::Long, digits, syntax},
      {varchar, CType::Long, "12" + std::string(300, ' '), ok, le(12)},
      {varchar, CType::Numeric, "7" + std::string(300, ' ') + "1", syntax, {}, -1, 5},
  });
}

// In EBCDIC 60 is the minus, 4B the point and 40 the blank, so the first row reads "-12 ". The
// wide literal is split because "\0" directly followed by 3 would be read as one octal escape. The
// unit 3001 is a punctuation mark and no digit.
TEST_F(NumberOutput, TextOfAnyCodePageIsRead) {
  const DDEntry ebcdic{SQLDD_FCSBCS, 4, cpEbcdic};
  const DDEntry graphic{SQLDD_VCDBCS, 20, cpUtf16BE};
  expect({
      {ebcdic, CType::Long, "\x60\xF1\xF2\x40", ok, le(-12)},
      {ebcdic, CType::Long, "\xF1\x4B\xF5\x40", fraction, le(1)},
      {graphic, CType::Short,
       "\0-\0"
       "3\0 "s,
       ok, le<int16_t>(-3)},
      {graphic, CType::Short, "\x30\x01"s, syntax},
  });
}

// A DECFLOAT as the server sends it: most significant byte first.
std::string decfloat(std::string_view text, int width = 64) {
  // The width is in bits and must match the entry a row uses: 64 goes with the 8-byte one and 128
  // with the 16-byte one.
  OSSDecfloat value(width);
  EXPECT_EQ(value.fromString(text), 0) << text;
  std::string bytes(value.byteSize(), '\0');
  EXPECT_EQ(value.toDecPacked({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}), 0);
  // toDecPacked delivers the least significant byte first, so the bytes are turned round to get
  // the server's order.
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Turns the server's order back, which gives the bytes as the application expects them in a
// Decimal64 or Decimal128 target.
std::string applicationDecfloat(std::string_view text, int width) {
  std::string bytes = decfloat(text, width);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// A refused value still tells its length, 2 for a Short. 1E-310 is refused for a Double because it
// lies below the normal numbers, while 0 is taken. Between the two widths and from integers,
// packed decimals and text the value must arrive with the same digits and exponent, as the
// comparison is by bytes.
TEST_F(NumberOutput, DecimalFloatingPointKeepsItsRanges) {
  const DDEntry df16{SQLDD_DECFLOAT, 8}, df34{SQLDD_DECFLOAT, 16};
  expect({
      {df16, CType::Short, decfloat("40000"), range, {}, 2},
      {df16, CType::Short, decfloat("-32768"), ok, le<int16_t>(-32768)},
      {df16, CType::UShort, decfloat("-1"), range},
      {df16, CType::Bit, decfloat("2"), range},
      {df34, CType::BigInt, decfloat("9223372036854775807", 128), ok, le(INT64_MAX)},
      {df34, CType::UBigInt, decfloat("18446744073709551615", 128), ok, le(UINT64_MAX)},
      {df16, CType::Double, decfloat("1E-310"), range},
      {df16, CType::Double, decfloat("0"), ok, le(0.0), 8},
      {df16, CType::Double, decfloat("0.5"), ok, le(0.5)},
      {df16, CType::Numeric, decfloat("1.2345"), fraction, numeric(10, 2, true, 123), 19, 10, 2},
      {df16, CType::PackedDecimal, decfloat("-12.5"), ok, "\x00\x12\x5D"s, 3, 5, 1},
      {df16, CType::Char, decfloat("-1.25"), ok, "-1.25\0"s, 5},
      {df16, CType::Decimal64, decfloat("7.5"), ok, applicationDecfloat("7.5", 64), 8},
      {df16, CType::Decimal128, decfloat("7.5"), ok, applicationDecfloat("7.5", 128), 16},
      {df34, CType::Decimal64, decfloat("1.5", 128), ok, applicationDecfloat("1.5", 64), 8},
      {int4, CType::Decimal64, be(-42), ok, applicationDecfloat("-42", 64), 8},
      {decimal52, CType::Decimal128, "\x12\x34\x5D", ok, applicationDecfloat("-123.45", 128)},
      {varchar, CType::Decimal64, "1.25", ok, applicationDecfloat("1.25", 64)},
      {varchar, CType::Decimal64, "1e999", range},
  });
  // Only the byte order of the wide text changes: "10" is two units, so 4 bytes without the
  // terminator.
  parms.WideCodepage = cpUtf16BE;
  expect({{df16, CType::WChar, decfloat("10"), ok, "\0001\0000\0\0"s, 4}});
}

// The rows cover text, a fixed-size target and wide text of a double, where 42 is the 21
// characters of the fixed form at two bytes each. With no buffer to be too small, that form is the
// one measured.
TEST_F(NumberOutput, ALengthIsToldWithoutATarget) {
  for (const auto& [entry, type, wire, length] :
       {std::tuple{int4, CType::Char, be(-42), 3}, std::tuple{int4, CType::Short, be(7), 2},
        std::tuple{dbl, CType::WChar, be(1.5), 42}}) {
    // The last argument says that there is no target, so the size of 0 must not count as a buffer
    // that is too short.
    const Result result = convert(entry, type, wire, 0, false);
    EXPECT_EQ(result.rc, Zrc::Ok);
    EXPECT_EQ(result.length, length);
  }
}

}  // namespace
}  // namespace zn8
