// The output dispatch: one value of the reply, a C type, a buffer, and what the application sees.
#include <gmock/gmock.h>

#include <cmath>

#include "convert/codes.h"
#include "convert/convert.h"
#include "convert/converters.h"
#include "platform/text.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

// What the application sees after a conversion. The length is that of the whole converted value
// without its terminator, even when the buffer took less: "h\0#" goes with a length of 6.
struct Outcome {
  std::string bytes;  // of a buffer that was filled with '#'
  int64_t length;
  Zrc rc = Zrc::Ok;
};

// One conversion to run. The buffer is given by its size alone, and expectOutputs fills it with
// '#', so the expected bytes must cover the untouched tail as well.
struct Case {
  CLIENT_CONV_CODE code;
  DDEntry entry;
  std::string value;
  size_t buffer;
  Outcome expected;
};

// The framework builds a new fixture for each test, so options that a test changes in parms last
// to its end but don't reach the next one. Within a test they add up from one expectOutputs to the
// next.
class Output : public testing::Test {
 protected:
  // The wide page is little-endian and the graphic page big-endian, so the byte order of a result
  // tells which of the two pages the converter wrote in: "a" is 61 00 in the first and 00 61 in
  // the second.
  Output() {
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
    parms.GraphicCodepage = cpUtf16BE;
  }

  void expectOutputs(std::initializer_list<Case> cases) {
    for (const Case& test : cases) {
      // Both fields of the cell get the same code, so the converter is chosen without a matrix.
      const CLIENT_CONV_ENTRY cell{test.code, test.code};
      Bytes buffer(test.buffer, '#');
      OutputValue value{parms, test.entry, cell, buffer};
      value.source = asBytes(test.value);
      const Zrc rc = outputConverterFor(cell)(value);
      const String label = concat(convCodeName(test.code), " into ", test.buffer);
      EXPECT_EQ(rc, test.expected.rc) << label;
      // The whole buffer is compared, not just the text, so a byte written behind the terminator
      // fails the case.
      EXPECT_EQ(std::string(asText(buffer)), test.expected.bytes) << label;
      EXPECT_EQ(value.iValueLength, test.expected.length) << label;
    }
  }

  CLIENTBO_PARMS parms;
};

// The page here is that of the value on the wire. The page of the result comes from parms, and
// binary data names none.
constexpr DDEntry utf8Text{SQLDD_VCMIXED, 20, cpUtf8};
constexpr DDEntry latinText{SQLDD_VCSBCS, 20, cpLatin1};
constexpr DDEntry graphic{SQLDD_VCDBCS, 10, cpUtf16BE};
constexpr DDEntry bytes{SQLDD_VBYTES, 10};

// Room for the terminator is set aside first, then only whole characters are copied. With 3 bytes
// for "h\xC3\xA9llo", 2 remain for text; "h" fits, the two bytes of the next character don't, and
// the third byte of the buffer stays '#'. With 7 bytes of wide target, 5 remain after the two-byte
// terminator and hold two units, so the seventh is untouched. An empty buffer is a question for
// the length and yields Ok, not Truncated.
TEST_F(Output, TextIsCutBetweenCharactersAndAlwaysTerminatedWhole) {
  expectOutputs({
      // code                          entry      value          buffer  outcome
      {convCode("VCMIXED_X_CHAR"), utf8Text, "h\xC3\xA9llo", 7, {"h\xC3\xA9llo\0"s, 6}},
      {convCode("VCMIXED_X_CHAR"), utf8Text, "h\xC3\xA9llo", 3, {"h\0#"s, 6, Zrc::Truncated}},
      {convCode("VCMIXED_X_CHAR"), utf8Text, "abc", 0, {"", 3}},   // no buffer: the length alone
      {convCode("VCMIXED_X_WCHAR"), utf8Text, "abc", 0, {"", 6}},  // measured once converted
      {convCode("VCSBCS_X_CHAR"), latinText, "\xE9t\xE9", 0, {"", 5}},
      {convCode("VCSBCS_X_CHAR"), latinText, "\xE9t\xE9", 4, {"\xC3\xA9t\0"s, 5, Zrc::Truncated}},
      {convCode("VCMIXED_X_WCHAR"), utf8Text, "abc", 7, {"a\0b\0\0\0#"s, 6, Zrc::Truncated}},
      {convCode("VCMIXED_X_WCHAR"), utf8Text, "abc", 8, {"a\0b\0c\0\0\0"s, 6}},
      {convCode("VCDBCS_X_WCHAR"), graphic, "\0a\0b"s, 5, {"a\0\0\0#"s, 4, Zrc::Truncated}},
      {convCode("VCDBCS_X_DBCHAR"), graphic, "\0a\0b"s, 6, {"\0a\0b\0\0"s, 4}},
      {convCode("VCDBCS_X_DBCHAR"), graphic, "\0a\0b"s, 5, {"\0a\0\0#"s, 4, Zrc::Truncated}},
      {convCode("FCDBCS_X_DBCHAR"), graphic, "\0a"s, 4, {"\0a\0\0"s, 2}},
      // The cut is repaired in the graphic page: 0xC3 there is no UTF-8 lead byte.
      {convCode("VCDBCS_X_DBCHAR"),
       graphic,
       "\0a\0\xC3\0b"s,
       7,
       {"\0a\0\xC3\0\0#"s, 6, Zrc::Truncated}},
  });
}

// ASCII is copied as it stands between pages that differ; a character beyond it anywhere in the
// value, even past the cut, is converted, and the length told is the converted one.
TEST_F(Output, TextOfAsciiAloneIsCopiedAndAnyOtherConvertedIntoAnotherPage) {
  // The UTF-8 value "abc\xC3\xA9" has 5 bytes but becomes 4 in Latin-1. Its length is told as 4
  // even where the buffer of 3 takes only "ab", which shows that the text past the cut was looked
  // at.
  parms.AppCodepage = cpLatin1;
  expectOutputs({
      // code                          entry      value               buffer  outcome
      {convCode("VCMIXED_X_CHAR"), utf8Text, "ascii only", 11, {"ascii only\0"s, 10}},
      {convCode("VCMIXED_X_CHAR"), utf8Text, "ascii only", 4, {"asc\0"s, 10, Zrc::Truncated}},
      {convCode("VCMIXED_X_CHAR"), utf8Text, "abc\xC3\xA9", 3, {"ab\0"s, 4, Zrc::Truncated}},
      {convCode("VCMIXED_X_CHAR"), utf8Text, "abc\xC3\xA9", 5, {"abc\xE9\0"s, 4}},
      {convCode("VCMIXED_X_WCHAR"),
       utf8Text,
       "abc\xC3\xA9",
       7,
       {"a\0b\0\0\0#"s, 8, Zrc::Truncated}},
      {convCode("VCSBCS_X_WCHAR"), latinText, "ab", 6, {"a\0b\0\0\0"s, 4}},
  });
  // A character that the target page lacks becomes the substitute 0x1A and still counts as one
  // byte, with Ok as the result. The last case has the wide page turned to big-endian, and of its
  // 5 bytes one unit and the terminator use 4.
  parms.AppCodepage = cpAscii;
  parms.WideCodepage = cpUtf16BE;
  expectOutputs({
      {convCode("VCSBCS_X_CHAR"), latinText, "plain", 6, {"plain\0"s, 5}},
      {convCode("VCSBCS_X_CHAR"), latinText, "pl\xE9", 4, {"pl\x1A\0"s, 3}},
      {convCode("VCMIXED_X_WCHAR"), utf8Text, "ab", 5, {"\0a\0\0#"s, 4, Zrc::Truncated}},
  });
}

// The option moves graphic data from the graphic page to the wide one, seen in the swapped bytes.
// Mixed text bound as DBCHAR keeps the big-endian graphic page under the same option.
TEST_F(Output, GraphicDataAsDbcharBecomeWideUnderTheWideCharacterOption) {
  parms.GraphicOption = 1;
  expectOutputs({
      {convCode("VCDBCS_X_DBCHAR"), graphic, "\0a\0b"s, 6, {"a\0b\0\0\0"s, 4}},
      {convCode("VCMIXED_X_DBCHAR"), utf8Text, "ab", 6, {"\0a\0b\0\0"s, 4}},
  });
}

// A byte is written as two hex digits or not at all. Three bytes need 6 digits and a terminator, 7
// in all; with a buffer of 6, five are left for digits, so two pairs are written and the last byte
// stays '#'. In wide text a pair takes 4 bytes, so a buffer of 8 holds one pair and the
// terminator. As SQL binary the bytes are copied without a terminator.
TEST_F(Output, BinaryBecomesHexTextOrStaysBytes) {
  // Some literals are split after "\0", because a digit right behind it would be read as part of
  // the octal escape.
  expectOutputs({
      {convCode("VBYTES_X_CHAR"), bytes, "\x01\xAB\xFF", 7, {"01ABFF\0"s, 6}},
      {convCode("VBYTES_X_CHAR"), bytes, "\x01\xAB\xFF", 6, {"01AB\0#"s, 6, Zrc::Truncated}},
      {convCode("VBYTES_X_CHAR"), bytes, "\x01\xAB", 1, {"\0"s, 4, Zrc::Truncated}},
      {convCode("VBYTES_X_WCHAR"),
       bytes,
       "\x01\xAB\xFF",
       8,
       {"0\0"
        "1\0\0\0##"s,
        12, Zrc::Truncated}},
      {convCode("VBYTES_X_WCHAR"),
       bytes,
       "\x01\xAB\xFF",
       14,
       {"0\0"
        "1\0A\0B\0F\0F\0\0\0"s,
        12}},
      {convCode("VBYTES_X_WCHAR"), bytes, "\x01", 3, {"\0\0#"s, 4, Zrc::Truncated}},
      {convCode("VBYTES_X_BINARY"), bytes, "\x01\xAB\xFF", 2, {"\x01\xAB", 3, Zrc::Truncated}},
      {convCode("VBYTES_X_BINARY"), bytes, "\x01\xAB", 3, {"\x01\xAB#", 2}},
  });
  // Without hex the bytes go out as they are, into a wide target too, and the length counts source
  // bytes. The wide target still gets a two-byte terminator and whole units: of 5 bytes, 3 remain
  // for data, "wx" takes 2, and the last is untouched.
  parms.OutputOptions.clear(OutputOption::BinaryAsHex);
  expectOutputs({
      {convCode("VBYTES_X_CHAR"), bytes, "wxyz", 3, {"wx\0"s, 4, Zrc::Truncated}},
      {convCode("VBYTES_X_CHAR"), bytes, "wxyz", 1, {"\0"s, 4, Zrc::Truncated}},
      {convCode("VBYTES_X_WCHAR"), bytes, "wxyz", 2, {"\0\0"s, 4, Zrc::Truncated}},
      {convCode("VBYTES_X_WCHAR"), bytes, "wxyz", 5, {"wx\0\0#"s, 4, Zrc::Truncated}},
  });
  // BinaryAsHex is still off here. Together with RawCopy the wide target is refused, with the
  // buffer untouched and a length of 0.
  parms.OutputOptions.set(OutputOption::RawCopy);
  expectOutputs(
      {{convCode("VBYTES_X_WCHAR"), bytes, "wx", 6, {"######", 0, Zrc::UnsupportedConversion}}});
}

// Trimming ends the text by a terminator over the first trailing blank and doesn't clear what was
// copied behind it. So "ab  \t " leaves "ab", a zero, and then the old blank, tab and blank. Tabs
// count as blanks, and the length told is the trimmed one.
TEST_F(Output, TrimmingAndBlankFilling) {
  parms.OutputOptions.set(OutputOption::TrimBlanks);
  expectOutputs({
      {convCode("FCMIXED_X_CHAR"), utf8Text, "ab  \t ", 8, {"ab\0 \t ##"s, 2}},
      {convCode("FCMIXED_X_WCHAR"), utf8Text, "ab  ", 12, {"a\0b\0\0\0 \0\0\0##"s, 4}},
  });
  // Trimming has to go off before padding is tested, since the options stay set from one group to
  // the next.
  parms.OutputOptions.clear(OutputOption::TrimBlanks);
  parms.OutputOptions.set(OutputOption::PadFixedLength);
  parms.AppCodepage = cpLatin1;
  // Padding restores the length of the column and counts in the length told, 4 in the first case.
  // Where the buffer has no room for the blanks they are left out without a warning: 3 bytes take
  // the two characters and the terminator, and the length is 2.
  expectOutputs({
      // Four bytes of UTF-8 become two of Latin-1, and two blanks.
      {convCode("FCMIXED_X_CHAR"), utf8Text, "\xC3\xA9\xC3\xA9", 8, {"\xE9\xE9  \0###"s, 4}},
      {convCode("FCMIXED_X_CHAR"), utf8Text, "\xC3\xA9\xC3\xA9", 3, {"\xE9\xE9\0"s, 2}},
  });
  parms.AppCodepage = cpUtf8;
  // With no terminator the blanks may run to the end of the buffer, yet the length remains that of
  // the value. In wide text a blank takes two bytes, so the odd fifth byte stays '#'.
  parms.OutputOptions.clear(
      {OutputOption::TrimBlanks, OutputOption::NulTerminate, OutputOption::PadFixedLength});
  parms.OutputOptions.set(OutputOption::FillWithBlanks);
  expectOutputs({
      {convCode("VCMIXED_X_CHAR"), utf8Text, "abc", 6, {"abc   ", 3}},
      {convCode("VCMIXED_X_WCHAR"), utf8Text, "a", 5, {"a\0 \0#"s, 2}},
  });
}

TEST_F(Output, DatesTimesAndTimestampsFillTheirStructures) {
  // Builds the six bytes of a date structure (year, month, day) in the machine's own byte order,
  // for comparison with the raw buffer.
  const auto date = [](int16_t y, uint16_t m, uint16_t d) {
    std::string s(6, '\0');
    std::memcpy(s.data(), &y, 2), std::memcpy(s.data() + 2, &m, 2),
        std::memcpy(s.data() + 4, &d, 2);
    return s;
  };
  const DDEntry dateText{SQLDD_DATE, 10, cpUtf8}, timeText{SQLDD_TIME, 8, cpUtf8};
  const DDEntry stampText{SQLDD_TIMESTAMP, 26, cpUtf8};
  // The form of a date is told from its text: year first, month first with slashes, day first with
  // dots, a two-digit year, or year and day of the year. Day 360 of the leap year 2024 is December
  // 25. In 12-hour times 12 AM is hour 0, 12 PM stays 12 and 01 PM is 13. A refused value leaves
  // the buffer as it was but still tells the length. A date as binary is never cut: 9 bytes for 10
  // are OutOfRange.
  expectOutputs({
      {convCode("DATE_X_TYPE_DATE"), dateText, "2024-12-25", 6, {date(2024, 12, 25), 6}},
      {convCode("DATE_X_TYPE_DATE"), dateText, "12/25/2024", 6, {date(2024, 12, 25), 6}},
      {convCode("DATE_X_TYPE_DATE"), dateText, "25.12.2024", 6, {date(2024, 12, 25), 6}},
      {convCode("DATE_X_TYPE_DATE"), dateText, "12/25/24", 6, {date(2024, 12, 25), 6}},
      {convCode("DATE_X_TYPE_DATE"), dateText, "24/360", 6, {date(2024, 12, 25), 6}},
      {convCode("DATE_X_TYPE_DATE"),
       dateText,
       "2024-1x-25",
       6,
       {"######", 6, Zrc::InvalidDatetime}},
      {convCode("TIME_X_TYPE_TIME"), timeText, "12:30 PM", 6, {"\x0C\0\x1E\0\0\0"s, 6}},
      {convCode("TIME_X_TYPE_TIME"), timeText, "12:30 AM", 6, {"\0\0\x1E\0\0\0"s, 6}},
      {convCode("TIME_X_TYPE_TIME"), timeText, "01:05 PM", 6, {"\x0D\0\x05\0\0\0"s, 6}},
      {convCode("TIME_X_TYPE_TIME"), timeText, "10.11.12", 6, {"\x0A\0\x0B\0\x0C\0"s, 6}},
      {convCode("DATE_X_BINARY"), dateText, "2024-12-25", 10, {"2024-12-25", 10}},
      {convCode("DATE_X_BINARY"), dateText, "2024-12-25", 9, {"#########", 10, Zrc::OutOfRange}},
      {convCode("TIMESTAMP_X_TYPE_TIMESTAMP"),
       stampText,
       "2024-12-25-10.11",
       16,
       {std::string(16, '#'), 16, Zrc::MalformedValue}},
  });

  // Converts one timestamp text under default options, not those of the fixture. The entry takes
  // its length from the text, so each call can have its own number of fraction digits. The buffer
  // is returned whole and starts as zeros, so bytes beyond the given size read as 0.
  const auto stamp = [](std::string_view text, CLIENT_CONV_CODE code, size_t size) {
    CLIENTBO_PARMS parms;
    const DDEntry entry{SQLDD_TIMESTAMP, uint32_t(text.size()), cpUtf8};
    const CLIENT_CONV_ENTRY cell{code, code};
    std::array<uint8_t, 24> buffer{};
    OutputValue value{parms, entry, cell, ByteSpan(buffer).first(size)};
    value.source = asBytes(text);
    const Zrc rc = outputConverterFor(cell)(value);
    return std::pair{rc, buffer};
  };
  // Reads one field of the timestamp structure: the nanoseconds lie at byte 12, the picoseconds of
  // the extended form at byte 16.
  const auto u32 = [](const std::array<uint8_t, 24>& b, size_t at) {
    uint32_t n;
    std::memcpy(&n, b.data() + at, 4);
    return n;
  };
  {
    const DDEntry entry{SQLDD_DATE, 10, cpUtf8};
    const CLIENT_CONV_ENTRY cell{convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"),
                                 convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT")};
    std::array<uint8_t, 20> buffer;
    // The fill is not zero, so that the 14 bytes behind the date must have been written as zeros
    // by the converter.
    buffer.fill('#');
    OutputValue value{parms, entry, cell, buffer};
    value.source = asBytes("29.02.2024");
    EXPECT_EQ(outputConverterFor(cell)(value), Zrc::Ok);
    EXPECT_EQ(asText(buffer), date(2024, 2, 29) + std::string(14, '\0'));
  }
  // Twelve fraction digits are three more than nanoseconds hold. The plain structure keeps
  // 123456789 and reports the loss; the extended one puts the remaining 012 into its picoseconds
  // and reports none.
  auto [rc, plain] =
      stamp("2024-12-25-10.11.12.123456789012", convCode("TIMESTAMP_X_TYPE_TIMESTAMP"), 16);
  EXPECT_EQ(rc, Zrc::FractionDropped);
  EXPECT_EQ(u32(plain, 12), 123456789U);
  auto [rcExt, ext] =
      stamp("2024-12-25-10.11.12.123456789012", convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"), 20);
  EXPECT_EQ(rcExt, Zrc::Ok);
  EXPECT_EQ(u32(ext, 16), 12U);
  // Seven digits are scaled up to nine, so .1234567 is 123456700 nanoseconds.
  auto [rcShort, shortExt] =
      stamp("2024-12-25-10.11.12.1234567", convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"), 20);
  EXPECT_EQ(rcShort, Zrc::Ok);
  EXPECT_EQ(u32(shortExt, 12), 123456700U);
  // Behind a text of 28 characters lie more digits: its picoseconds are still zero.
  constexpr std::string_view longer = "2024-12-25-10.11.12.123456789012";
  // The text before the fraction has 20 characters, so 28 keep eight digits, 12345678, which are
  // 123456780 nanoseconds.
  auto [rcCut, cutExt] =
      stamp(longer.substr(0, 28), convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"), 20);
  EXPECT_EQ(rcCut, Zrc::Ok);
  EXPECT_EQ(u32(cutExt, 12), 123456780U);
  EXPECT_EQ(u32(cutExt, 16), 0U);
  // An overlong text is refused as a whole rather than read up to the length of a timestamp.
  EXPECT_EQ(stamp(std::string(161, '1'), convCode("TIMESTAMP_X_TYPE_TIMESTAMP"), 16).first,
            Zrc::MalformedValue);
  EXPECT_EQ(u32(shortExt, 16), 0U) << "no picoseconds behind a text of 27 characters";
}

TEST_F(Output, HexadecimalFloatsAndDatalinksStayInRange) {
  CLIENT_CONV_ENTRY cell{convCode("FLT4_QXR_X_FLOAT"), convCode("FLT4_QXR_X_FLOAT")};
  const DDEntry hexFloat{SQLDD_FLT4_QXR, 4};
  std::array<uint8_t, 4> buffer{};
  OutputValue tooBig{parms, hexFloat, cell, buffer};
  tooBig.source = asBytes("\x7F\xFF\xFF\xFF");  // about 16^63, beyond a float
  EXPECT_EQ(outputConverterFor(cell)(tooBig), Zrc::OutOfRange);
  OutputValue zero{parms, hexFloat, cell, buffer};
  // The source is only a view, so the bytes need a string that outlives the conversion. The s
  // suffix keeps the zeros, at which a plain literal would end.
  const std::string zeroBytes = "\x42\0\0\0"s;  // any exponent, no fraction
  zero.source = asBytes(zeroBytes);
  EXPECT_EQ(outputConverterFor(cell)(zero), Zrc::Ok);
  float number = 1;
  std::memcpy(&number, buffer.data(), 4);
  EXPECT_EQ(number, 0.0F);

  const DDEntry link{SQLDD_SBCSDLINK, 300, cpUtf8};
  const CLIENT_CONV_ENTRY linkCell{convCode("SBCSDLINK_X_DATALINK"),
                                   convCode("SBCSDLINK_X_DATALINK")};
  std::array<uint8_t, 256> structure{};
  OutputValue shortLink{parms, link, linkCell, structure};
  // Four characters end inside the first number of the header, so the value is refused before any
  // field is taken from it.
  shortLink.source = asBytes("0001");
  EXPECT_EQ(outputConverterFor(linkCell)(shortLink), Zrc::MalformedValue);
  // The header holds two numbers of five digits with four characters between them, and the data
  // follows. The 260 characters don't fit behind the header in 256 bytes, so the data runs to the
  // very last byte and the rest is reported as cut.
  const std::string text = "00012ABCD00004" + std::string(260, 'x');
  OutputValue longLink{parms, link, linkCell, structure};
  longLink.source = asBytes(text);
  EXPECT_EQ(outputConverterFor(linkCell)(longLink), Zrc::Truncated);
  uint32_t first = 0, third = 0;
  std::memcpy(&first, structure.data(), 4), std::memcpy(&third, structure.data() + 8, 4);
  EXPECT_EQ(first, 12U);
  EXPECT_EQ(third, 4U);
  EXPECT_EQ(structure[255], 'x');
}

TEST_F(Output, PackedDecimalsTakeTheTargetsPrecisionAndScale) {
  const CLIENT_CONV_ENTRY cell{convCode("DECIMAL_X_DECIMAL_JVQ"),
                               convCode("DECIMAL_X_DECIMAL_JVQ")};
  const DDEntry entry{SQLDD_DECIMAL, decimalLength(5, 3)};
  const std::string packed = "\x12\x34\x5C";  // 12.345
  std::array<uint8_t, 5> buffer;
  buffer.fill('#');
  // The last two values are the target's precision and scale. Seven digits and a sign are eight
  // half bytes, so 4 of the 5 bytes are written. 12.345 at scale 2 becomes 12.34: the digit is
  // dropped, not rounded, and the result is still Ok.
  OutputValue value{parms, entry, cell, buffer, 7, 2};
  value.source = asBytes(packed);
  EXPECT_EQ(outputConverterFor(cell)(value), Zrc::Ok);
  EXPECT_EQ(asText(buffer), "\0\x01\x23\x4C#"s);
  EXPECT_EQ(value.iValueLength, 4);
  // Dropping the fraction is allowed, but the whole part 12 needs two digits and the target has
  // one, so the value is refused.
  OutputValue narrow{parms, entry, cell, buffer, 1, 0};
  narrow.source = asBytes(packed);
  EXPECT_EQ(outputConverterFor(cell)(narrow), Zrc::OutOfRange);
}

}  // namespace
}  // namespace zn8
