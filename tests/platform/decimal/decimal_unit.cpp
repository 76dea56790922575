// Packed, zoned and text forms of fixed-point numbers, and decimal floating point.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

// Falls back to a marker that no expected text equals, so a number too long for the room fails the
// comparison instead of reading an empty result.
std::string text(const DecimalDigits& number) {
  std::array<char, 128> room;
  const auto size = decimalToText(number, '.', room);
  return size ? std::string(room.data(), *size) : "<no room>";
}

std::string bytes(ByteView value) { return {value.begin(), value.end()}; }

// The tail is a view made from a literal, so it ends at the first zero byte; zeros belong in the
// count instead. For example, filled(15, 0, "\x7C") gives the 16 bytes of a 31-digit packed 7.
std::string filled(size_t count, uint8_t byte, std::string_view tail) {
  std::string result(count, char(byte));
  result += tail;
  return result;
}

// A failed parse is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value; the caller then goes on with whatever the number holds.
DecimalDigits parsed(std::string_view source) {
  DecimalDigits number;
  EXPECT_EQ(decimalFromText(source, DecimalSyntax::Exponent, number), Zrc::Ok) << source;
  return number;
}

TEST(DecimalText, IsReadAndWrittenWithoutItsBlanksAndLeadingZeros) {
  // Refused sources leave the written text empty, and it is not compared. Blanks are accepted
  // around a number but not inside it, and an exponent needs the Exponent syntax. The last source
  // is a view of two characters, so its zero byte counts as input rather than as an end.
  const struct {
    std::string_view source;
    DecimalSyntax syntax;
    Zrc rc;
    std::string_view written;
  } cases[] = {
      {"  -0012.340 ", DecimalSyntax::Plain, Zrc::Ok, "-12.340"},
      {"+.5", DecimalSyntax::Plain, Zrc::Ok, "0.5"},
      {"7.", DecimalSyntax::Plain, Zrc::Ok, "7"},
      {"-0", DecimalSyntax::Plain, Zrc::Ok, "0"},
      {"0.000", DecimalSyntax::Plain, Zrc::Ok, "0.000"},
      {"1.5E3", DecimalSyntax::Exponent, Zrc::Ok, "1500"},
      {"25e-3", DecimalSyntax::Exponent, Zrc::Ok, "0.025"},
      {"1.5E3", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {"", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {" . ", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {"1 2", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {"12x", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {"1e", DecimalSyntax::Exponent, Zrc::InvalidCharacters},
      {"1,5", DecimalSyntax::Plain, Zrc::InvalidCharacters},
      {"1e400", DecimalSyntax::Exponent, Zrc::OutOfRange},
      {std::string_view("1\0", 2), DecimalSyntax::Plain, Zrc::InvalidCharacters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    DecimalDigits number;
    ASSERT_EQ(decimalFromText(c.source, c.syntax, number), c.rc);
    if (c.rc == Zrc::Ok) {
      EXPECT_EQ(text(number), c.written);
    }
  }
  // The text gets no terminating zero: "-12.3" needs five characters and finds no room in four,
  // while "-1.3" fills the four exactly. The second call also shows that the decimal separator
  // comes from the caller.
  std::array<char, 4> small;
  EXPECT_FALSE(decimalToText(parsed("-12.3"), '.', small));
  EXPECT_EQ(decimalToText(parsed("-1.3"), ',', small), 4u);
  EXPECT_EQ(std::string_view(small.data(), 4), "-1,3");
}

TEST(DecimalText, DigitsBeyondTheCapacityAreDroppedFromTheFraction) {
  DecimalDigits number;
  bool inexact = false;
  // The zero before the point takes no room, so the ones fill the capacity and the 9 is the first
  // digit too many. Dropping it changes only the fraction, which is reported as inexact. The
  // integer below has no fraction to shorten, so its one extra digit is an error.
  const std::string fraction = "0." + std::string(DecimalDigits::capacity, '1') + "9";
  ASSERT_EQ(decimalFromText(fraction, DecimalSyntax::Plain, number, &inexact), Zrc::Ok);
  EXPECT_TRUE(inexact);
  const std::string integer(DecimalDigits::capacity + 1, '1');
  EXPECT_EQ(decimalFromText(integer, DecimalSyntax::Plain, number), Zrc::OutOfRange);
}

TEST(PackedDecimal, IsWrittenAtItsPrecisionAndScale) {
  // Two digits share a byte and the last nibble is the sign, C for plus and D for minus. At
  // precision 5 and scale 2, 12.345 becomes the digits 01234 and C, and the lost 5 sets the
  // dropped flag. An even precision gets a zero nibble in front: four digits and a sign fill three
  // bytes. 1234.5 at scale 2 would need the six digits 123450 and is refused.
  const struct {
    std::string_view source;
    unsigned precision, scale;
    Zrc rc;
    std::string packed;
    bool dropped = false;
  } cases[] = {
      {"12.345", 5, 2, Zrc::Ok, "\x01\x23\x4C"s, true},
      {"-12.3", 4, 1, Zrc::Ok, "\x00\x12\x3D"s},
      {"1234.5", 5, 2, Zrc::OutOfRange},
      {"999.99", 5, 2, Zrc::Ok, "\x99\x99\x9C"s},
      {"-0.001", 3, 2, Zrc::Ok, "\x00\x0C"s, true},  // nothing left to be negative
      {"0", 1, 0, Zrc::Ok, "\x0C"s},
      {"7", 31, 0, Zrc::Ok, filled(15, 0, "\x7C")},
      {"9999999999999999999999999999999", 31, 0, Zrc::Ok, filled(15, 0x99, "\x9C")},
      {"10000000000000000000000000000000", 31, 0, Zrc::OutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::array<uint8_t, 32> out{};
    bool dropped = false;
    // The field is cut to the exact size for the precision, at most 16 bytes for 31 digits, so the
    // comparison below covers the whole field and nothing after it.
    const ByteSpan packed(out.data(), packedSize(c.precision));
    ASSERT_EQ(decimalToPacked(parsed(c.source), c.precision, c.scale, packed, &dropped), c.rc);
    if (c.rc != Zrc::Ok) continue;
    EXPECT_EQ(bytes(packed), c.packed);
    EXPECT_EQ(dropped, c.dropped);
  }
}

TEST(PackedDecimal, IsReadWithEverySignAndRefusedWithBadNibbles) {
  // B and D read as minus, C and F as plus. The scale is not in the bytes, so the same digits 123
  // give 12.3 at scale 1 and 0.123 at scale 3. The refused values have A in a digit's place and 9
  // in the sign's place.
  const struct {
    std::string packed;
    unsigned scale;
    Zrc rc;
    std::string_view value;
  } cases[] = {
      {"\x12\x3C", 1, Zrc::Ok, "12.3"},   {"\x12\x3D", 0, Zrc::Ok, "-123"},
      {"\x12\x3B", 0, Zrc::Ok, "-123"},   {"\x12\x3F", 3, Zrc::Ok, "0.123"},
      {"\x00\x0D"s, 0, Zrc::Ok, "0"},     {"\x1A\x3C", 0, Zrc::InvalidValue},
      {"\x12\x39", 0, Zrc::InvalidValue},
  };
  for (const auto& c : cases) {
    DecimalDigits number;
    ASSERT_EQ(decimalFromPacked(asBytes(c.packed), c.scale, number), c.rc);
    if (c.rc == Zrc::Ok) {
      EXPECT_EQ(text(number), c.value);
    }
  }
}

TEST(ZonedDecimal, CarriesItsSignInTheLastZone) {
  // The array's size is the field's precision, four digits. -12.3 at scale 1 becomes 0123, with
  // the minus as zone D on the last digit. In the ASCII style a negative last digit 1 is 0x71, and
  // a positive number is plain text. 123.4 at scale 2 would need five digits.
  std::array<uint8_t, 4> zoned;
  ASSERT_EQ(decimalToZoned(parsed("-12.3"), ZoneStyle::Ebcdic, 1, zoned), Zrc::Ok);
  EXPECT_EQ(bytes(zoned), "\xF0\xF1\xF2\xD3");
  ASSERT_EQ(decimalToZoned(parsed("12.3"), ZoneStyle::Ascii, 2, zoned), Zrc::Ok);
  EXPECT_EQ(bytes(zoned), "1230");
  ASSERT_EQ(decimalToZoned(parsed("-1"), ZoneStyle::Ascii, 0, zoned), Zrc::Ok);
  EXPECT_EQ(bytes(zoned), "000\x71");
  EXPECT_EQ(decimalToZoned(parsed("123.4"), ZoneStyle::Ebcdic, 2, zoned), Zrc::OutOfRange);

  // Reading takes no zone style, so the same function must understand both forms. It refuses a
  // digit nibble above 9, as in 0xFA, and a zone of 4 ahead of the last byte.
  DecimalDigits number;
  ASSERT_EQ(decimalFromZoned(asBytes("\xF0\xF1\xF2\xD3"), 1, number), Zrc::Ok);
  EXPECT_EQ(text(number), "-12.3");
  ASSERT_EQ(decimalFromZoned(asBytes("000\x71"), 0, number), Zrc::Ok);
  EXPECT_EQ(text(number), "-1");
  EXPECT_EQ(decimalFromZoned(asBytes("\xF1\xFA"), 0, number), Zrc::InvalidValue);
  EXPECT_EQ(decimalFromZoned(asBytes("\x41\xF2"), 0, number), Zrc::InvalidValue);
}

// Leading zeros take no room, but a digit beyond the store's capacity would change the value.
TEST(FixedDecimal, DigitsBeyondTheStoreAreRefusedNotDropped) {
  constexpr size_t most = DecimalDigits::capacity;
  // The first byte holds a zero and a one, the middle bytes two ones each and the last byte a one
  // and the sign: 1 + 2 * (most / 2 - 1) + 1 = most digits. The next string has ones in its first
  // byte too, which makes one digit more. These sums need an even capacity.
  const std::string packedFull = "\x01" + filled(most / 2 - 1, 0x11, "\x1C");
  const std::string packedOver = filled(most / 2, 0x11, "\x1C");
  // The four leading zeros make the field longer than the capacity, yet it must still be read,
  // because only the ones after them are stored.
  const std::string zonedFull = filled(4, 0xF0, filled(most, 0xF1, ""));
  const std::string zonedOver = filled(most + 1, 0xF1, "");
  DecimalDigits number;
  ASSERT_EQ(decimalFromPacked(asBytes(packedFull), 0, number), Zrc::Ok);
  EXPECT_EQ(number.count, most);
  EXPECT_EQ(decimalFromPacked(asBytes(packedOver), 0, number), Zrc::OutOfRange);
  ASSERT_EQ(decimalFromZoned(asBytes(zonedFull), 2, number), Zrc::Ok);
  EXPECT_EQ(number.count, most);
  EXPECT_EQ(decimalFromZoned(asBytes(zonedOver), 2, number), Zrc::OutOfRange);
}

TEST(DecimalDigits, MeetBinaryNumbersExactly) {
  DecimalDigits number;
  // The last two values lie outside 64 bits, so a conversion that passed through a 64-bit integer
  // would be caught here.
  const __int128 limits[] = {0, INT64_MIN, INT64_MAX, __int128(UINT64_MAX) * 1000 + 999,
                             -(__int128(1) << 126)};
  for (const __int128 limit : limits) {
    decimalFromInteger(limit, 0, number);
    // Starts at 1 so that a conversion that writes nothing fails even for the limit 0.
    __int128 back = 1;
    ASSERT_EQ(decimalToInteger(number, back), Zrc::Ok);
    EXPECT_TRUE(back == limit);
  }
  // The scale places the point: -12345 at scale 2 is -123.45. Going back to an integer cuts
  // towards zero, giving -123 and a dropped fraction.
  decimalFromInteger(-12345, 2, number);
  EXPECT_EQ(text(number), "-123.45");
  __int128 integer = 0;
  bool dropped = false;
  ASSERT_EQ(decimalToInteger(number, integer, &dropped), Zrc::Ok);
  EXPECT_TRUE(integer == -123 && dropped);
  // Refusal starts below the type's own end: __int128 reaches about 1.7e38, yet 1e38 is expected
  // to be out of range, while the power of two above, about 8.5e37, must pass.
  EXPECT_EQ(decimalToInteger(parsed("1e38"), integer), Zrc::OutOfRange);

  double value = 0;
  ASSERT_EQ(decimalToDouble(parsed("0.1"), value), Zrc::Ok);
  EXPECT_EQ(value, 0.1);
  // Minus zero keeps its sign in a double, though its text form is a plain 0. Since -0 == 0 holds,
  // the sign needs a check of its own.
  ASSERT_EQ(decimalToDouble(parsed("-0"), value), Zrc::Ok);
  EXPECT_TRUE(value == 0 && std::signbit(value));
  EXPECT_EQ(decimalToDouble(parsed("1e79"), value), Zrc::Ok);
  // The sum differs from 0.3 only in its 17th significant digit, so fewer digits would not lead
  // back to the same double.
  ASSERT_EQ(decimalFromDouble(0.1 + 0.2, number), Zrc::Ok);
  EXPECT_EQ(text(number), "0.30000000000000004");
  ASSERT_EQ(decimalFromDouble(1e20, number), Zrc::Ok);
  EXPECT_EQ(text(number), "100000000000000000000");
  EXPECT_EQ(decimalFromDouble(INFINITY, number), Zrc::OutOfRange);
  EXPECT_EQ(decimalFromDouble(NAN, number), Zrc::OutOfRange);
}

TEST(DecimalDigits, RandomValuesComeBackThroughPackedAndZonedForms) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int round = 0; round < 2000; ++round) {
    const unsigned precision = 1 + unsigned(random() % 31);
    const unsigned scale = unsigned(random() % (precision + 1));
    __int128 magnitude = 0;
    // Builds at most as many digits as the precision allows, so the writes below can't be out of
    // range, and 31 digits fit __int128 easily. Leading digits may be zero.
    for (unsigned i = 0; i < precision; ++i) magnitude = magnitude * 10 + __int128(random() % 10);
    DecimalDigits number, back;
    decimalFromInteger(random() % 2 ? -magnitude : magnitude, int16_t(scale), number);

    std::array<uint8_t, 32> packed;
    const ByteSpan field(packed.data(), packedSize(precision));
    ASSERT_EQ(decimalToPacked(number, precision, scale, field), Zrc::Ok);
    ASSERT_EQ(decimalFromPacked(field, scale, back), Zrc::Ok);
    // Compared as text, which keeps trailing zeros, so a wrong scale shows as well: 0.50 and 0.5
    // would differ.
    ASSERT_EQ(text(back), text(number));

    // Reuses the packed field's storage, one byte for each digit, so this must come after the
    // packed bytes have been read back. The largest precision, 31, fits the 32 bytes.
    const ByteSpan zoned(packed.data(), precision);
    ASSERT_EQ(decimalToZoned(number, ZoneStyle::Ebcdic, scale, zoned), Zrc::Ok);
    ASSERT_EQ(decimalFromZoned(zoned, scale, back), Zrc::Ok);
    ASSERT_EQ(text(back), text(number));
  }
}

// ---- Decimal floating point ----

std::string decfloatText(const OSSDecfloat& value) {
  // One byte more than the longest text, for the terminating zero, which the returned length does
  // not count.
  std::array<char, OSSDecfloat::longestText + 1> room;
  size_t length = 0;
  if (value.toString(room, length) != 0) return "<failed>";
  EXPECT_EQ(room[length], '\0');
  return {room.data(), length};
}

TEST(Decfloat, ReadsTextAndSaysWhenDigitsWereRoundedAway) {
  // Width 64 holds 16 digits and width 128 holds 34, so the 17-digit source is rounded in the
  // first and exact in the second. The exponent range differs too, so 1e400 fits only 128.
  // Trailing zeros survive, and small numbers change to an exponent between 0.000001 and 1E-7.
  const struct {
    std::string_view source;
    int width;
    int rc;
    std::string_view written;
    bool inexact = false;
  } cases[] = {
      {"123.4500", 64, 0, "123.4500"},
      {" -1.5e3 ", 64, 0, "-1.5E+3"},
      {"0.000001", 64, 0, "0.000001"},
      {"0.0000001", 64, 0, "1E-7"},
      {"1.2345678901234567", 64, 0, "1.234567890123457", true},
      {"1.2345678901234567", 128, 0, "1.2345678901234567"},
      {"-Infinity", 64, 0, "-Inf"},
      {"NaN", 128, 0, "NaN"},
      {"1e400", 64, 1},
      {"1e400", 128, 0, "1E+400"},
      {"12abc", 64, 1},
      {"", 64, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    OSSDecfloat value(c.width);
    ASSERT_EQ(value.fromString(c.source), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(decfloatText(value), c.written);
    // Masked, because the status may carry other conditions besides the one tested.
    EXPECT_EQ((value.status & OSSDecfloat::inexact) != 0, c.inexact);
  }
}

TEST(Decfloat, RoundsByTheConnectionsMode) {
  // The source has 17 digits ending in .5, one more than width 64 holds, so each mode must decide
  // a tie. Ceiling and floor follow the sign: ceiling takes 6.5 at the end up to 7 but -6.5 to -6.
  const struct {
    int32_t mode;
    std::string_view half, negativeHalf;
  } cases[] = {
      {0, "1234567890123456", "-1234567890123456"},  // half even
      {1, "1234567890123457", "-1234567890123457"},  // half up
      {2, "1234567890123456", "-1234567890123456"},  // down
      {3, "1234567890123457", "-1234567890123456"},  // ceiling
      {4, "1234567890123456", "-1234567890123457"},  // floor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto mode = OSSDecfloat::roundingOf(c.mode);
    ASSERT_TRUE(mode);
    OSSDecfloat value(64);
    ASSERT_EQ(value.fromString("1234567890123456.5", *mode), 0);
    EXPECT_EQ(decfloatText(value), c.half);
    ASSERT_EQ(value.fromString("-1234567890123456.5", *mode), 0);
    EXPECT_EQ(decfloatText(value), c.negativeHalf);
  }
  // Modes outside 0 to 4 give no rounding at all rather than a default.
  EXPECT_FALSE(OSSDecfloat::roundingOf(5));
  EXPECT_FALSE(OSSDecfloat::roundingOf(-1));
}

TEST(Decfloat, InterchangeBytesAreDenselyPackedLowByteFirst) {
  // The digits start in the first byte; sign and exponent are in the last ones. For -7.50 the
  // digits 750 pack into the ten bits 0x3D0, stored as D0 03, where a binary 750 would be 0x2EE.
  // The exponent -2 turns 0x38 into 0x30, since that byte's two lowest bits belong to the digits,
  // and the minus turns 0x22 into 0xA2.
  OSSDecfloat value(64);
  ASSERT_EQ(value.fromString("1"), 0);
  std::array<uint8_t, 8> bytes;
  ASSERT_EQ(value.toDecPacked(bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x01\0\0\0\0\0\x38\x22"s);
  ASSERT_EQ(value.fromString("-7.50"), 0);
  ASSERT_EQ(value.toDecPacked(bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xD0\x03\0\0\0\0\x30\xA2"s);

  OSSDecfloat back(64);
  ASSERT_EQ(back.fromDecPacked(bytes), 0);
  EXPECT_EQ(decfloatText(back), "-7.50");
  // Width 64 takes eight bytes; a shorter input is refused.
  EXPECT_NE(back.fromDecPacked(ByteView(bytes).first(7)), 0);

  std::array<uint8_t, 16> wide;
  OSSDecfloat wideValue(128);
  ASSERT_EQ(wideValue.fromString("1"), 0);
  ASSERT_EQ(wideValue.toDecPacked(wide), 0);
  EXPECT_EQ(std::string(wide.begin(), wide.end()), "\x01"s + filled(13, 0, "\x08\x22"));
}

TEST(Decfloat, ConvertsBetweenWidthsAndBinaryNumbers) {
  OSSDecfloat wide(128), narrow(64);
  ASSERT_EQ(wide.fromString("1234567890.1234567890123456789"), 0);
  // The target's mode decides here, not the source's. Keeping 16 digits leaves 1234567890.123456
  // followed by a 7, so a rounding to nearest would end in 457. The inexact mark is set on the
  // target too.
  narrow.rounding = OSSDecfloat::Rounding::Down;
  ASSERT_EQ(wide.toDecfloat16(narrow), 0);
  EXPECT_EQ(decfloatText(narrow), "1234567890.123456");
  EXPECT_NE(narrow.status & OSSDecfloat::inexact, 0u);
  ASSERT_EQ(narrow.toDecfloat34(wide), 0);
  EXPECT_EQ(decfloatText(wide), "1234567890.123456");
  // The target must have the wide form, so a value of width 64 is refused.
  EXPECT_NE(narrow.toDecfloat34(narrow), 0);
  ASSERT_EQ(wide.fromString("1e6000"), 0);
  EXPECT_NE(wide.toDecfloat16(narrow), 0);

  OSSDecfloat value(64);
  int32_t small = 0;
  int64_t big = 0;
  uint64_t unsignedBig = 0;
  double real = 0;
  // The fraction is rounded away before the range is checked, so this value still fits as
  // INT32_MIN. 2147483648 below is one past the largest and does not.
  ASSERT_EQ(value.fromString("-2147483648.4"), 0);
  ASSERT_EQ(value.toSInt32(small), 0);
  EXPECT_EQ(small, INT32_MIN);
  ASSERT_EQ(value.fromString("2147483648"), 0);
  EXPECT_NE(value.toSInt32(small), 0);
  ASSERT_EQ(value.fromString("-1"), 0);
  EXPECT_NE(value.toUInt64(unsignedBig), 0);
  ASSERT_EQ(value.fromString("2.5"), 0);
  ASSERT_EQ(value.toSInt64(big), 0);
  EXPECT_EQ(big, 2);
  // For integers the value's own mode decides: 2.5 gave 2 before this line and gives 3 after it.
  value.rounding = OSSDecfloat::Rounding::HalfUp;
  ASSERT_EQ(value.toSInt64(big), 0);
  EXPECT_EQ(big, 3);
  ASSERT_EQ(value.toDouble(real), 0);
  EXPECT_EQ(real, 2.5);

  // The largest value has 20 digits, four more than width 64 holds, so the last four go into the
  // exponent. An int64_t needs up to 19 digits, which is why the last check uses width 128.
  ASSERT_EQ(value.fromUInt64(UINT64_MAX), 0);
  EXPECT_EQ(decfloatText(value), "1.844674407370955E+19");
  EXPECT_NE(value.status & OSSDecfloat::inexact, 0u);
  ASSERT_EQ(value.fromDouble(0.1), 0);
  EXPECT_EQ(decfloatText(value), "0.1");
  ASSERT_EQ(value.fromSInt32(INT32_MIN), 0);
  EXPECT_EQ(decfloatText(value), "-2147483648");
  EXPECT_EQ(decfloatText(OSSDecfloat(INT64_MAX, 128)), "9223372036854775807");
}

}  // namespace
}  // namespace zn8
