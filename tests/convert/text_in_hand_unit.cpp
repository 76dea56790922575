// What a fetch's own steps write of a decimal's or a text's value, without the frame of a
// conversion, is what the column's converter writes: the same bytes and length, or nothing taken
// where the converter cuts, refuses or shapes the text.
#include <gtest/gtest.h>

#include "output_support.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace testing_output;

class TextInHandTest : public testing::Test, protected Output {
 protected:
  void SetUp() override {
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = cpUtf16LE;
  }
};

TEST_F(TextInHandTest, WritesWhatTheConverterWritesOrLeavesItToIt) {
  const DDEntry decimal{SQLDD_DECIMAL, decimalLength(15, 2)},
      fraction{SQLDD_DECIMAL, decimalLength(3, 3)}, whole{SQLDD_DECIMAL, decimalLength(5, 0)},
      latin1{SQLDD_VCMIXED, 40, cpLatin1}, utf8{SQLDD_VCMIXED, 40, cpUtf8};
  const std::string cents = "\x00\x00\x00\x00\x12\x34\x56\x7C"s;  // 12345.67
  const std::string minus = "\x00\x00\x00\x00\x00\x00\x05\x0D"s;  // -0.50
  enum Setting { Plain, Comma, NoTrailingZeros, BigEndianWide, NoTerminator };
  const struct {
    DDEntry entry;
    CType type;
    std::string wire;
    size_t size;
    Setting setting;
    bool taken;
  } cases[] = {
      // entry  C type        value         room  setting           taken
      {decimal, CType::Char, cents, 40, Plain, true},
      {decimal, CType::Char, cents, 9, Plain, true},   // the text and its terminator exactly
      {decimal, CType::Char, cents, 8, Plain, false},  // cut by the converter, with 01004
      {decimal, CType::WChar, cents, 18, Plain, true},
      {decimal, CType::WChar, cents, 17, Plain, false},
      {decimal, CType::WChar, minus, 40, Plain, true},
      {decimal, CType::WChar, cents, 40, Comma, true},
      {decimal, CType::WChar, cents, 40, BigEndianWide, true},
      {decimal, CType::Char, cents, 8, NoTerminator, true},
      {decimal, CType::WChar, cents, 16, NoTerminator, true},
      {decimal, CType::WChar, "\x98\x76\x54\x32\x10\x12\x34\x5D"s, 40, Plain, true},
      {decimal, CType::WChar, "\x98\x76\x54\x32\x10\x12\x34\x5B"s, 40, BigEndianWide, true},
      {decimal, CType::WChar, "\x00\x00\x00\x00\x00\x00\x00\x0C"s, 40, Plain, true},
      {decimal, CType::WChar, "\x00\x00\x00\x00\x12\x34\x56\x79"s, 40, Plain, false},
      {whole, CType::WChar, "\x12\x34\x5C"s, 40, Comma, true},
      {fraction, CType::WChar, "\x00\x0D"s, 40, Plain, true},
      {decimal, CType::WChar, cents, 40, NoTrailingZeros, false},
      {decimal, CType::Char, "\x00\x00\x00\x00\x12\x34\x5A\x7C"s, 40, Plain, false},  // no digit
      {fraction, CType::WChar, "\x12\x3C", 40, Plain, true},
      {whole, CType::Char, "\x00\x00\x0C"s, 40, Plain, true},
      {latin1, CType::WChar, "row 17 abcdefghijklmnopq", 50, Plain, true},
      {latin1, CType::WChar, "abc", 8, Plain, true},
      {latin1, CType::WChar, "abcd", 8, Plain, false},  // no room for the terminator
      {latin1, CType::WChar, "caf\xE9", 40, Plain, false},
      {latin1, CType::WChar, "row 17", 40, BigEndianWide, true},
      {utf8, CType::Char, "caf\xC3\xA9", 40, Plain, true},
      {utf8, CType::Char, "caf\xC3\xA9", 5, Plain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wire.size() << " bytes as C type " << int(c.type)
                                    << " into " << c.size << ", setting " << c.setting);
    parms = {};
    parms.AppCodepage = cpUtf8;
    parms.WideCodepage = c.setting == BigEndianWide ? cpUtf16BE : cpUtf16LE;
    if (c.setting == Comma) parms.cDecimalSeparator = ',';
    if (c.setting == NoTrailingZeros) parms.OutputOptions.set(OutputOption::NoTrailingZeros);
    if (c.setting == NoTerminator) parms.OutputOptions.clear(OutputOption::NulTerminate);
    const Result converted = convert(c.entry, c.type, c.wire, c.size);

    const CLIENT_CONV_ENTRY& cell = (*matrix)[c.entry.type][c.type];
    const TextInHand kind = textInHandOf(outputConverterFor(cell));
    ASSERT_NE(kind, TextInHand::None);
    std::string buffer(c.size, '#');
    const auto written = textInHand(kind, parms, c.entry, asBytes(c.wire),
                                    {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
    ASSERT_EQ(written.has_value(), c.taken);
    if (!written) continue;
    EXPECT_EQ(converted.rc, Zrc::Ok);
    EXPECT_EQ(int64_t(*written), converted.length);
    EXPECT_EQ(buffer, converted.bytes);
  }
}

// A text copied as it stands is copied by moves of a fixed size up to 64 bytes and by the general
// copy beyond: every length on either side of each move's size comes whole with its terminator and
// nothing after it, and one byte too many for the buffer is left to the rules, which cut it.
TEST_F(TextInHandTest, ATextCopiedAsItStandsKeepsEveryLength) {
  const DDEntry utf8{SQLDD_VCMIXED, 200, cpUtf8};
  for (size_t length = 0; length <= 70; ++length) {
    SCOPED_TRACE(testing::Message() << length << " bytes");
    std::string text;
    for (size_t at = 0; at < length; ++at) text += char('A' + at % 26 + (at / 26) * 32 % 64);
    for (const size_t spare : {size_t{1}, size_t{9}}) {
      const Result whole = convert(utf8, CType::Char, text, length + spare);
      EXPECT_EQ(whole.rc, Zrc::Ok);
      EXPECT_EQ(whole.length, int64_t(length));
      EXPECT_EQ(whole.bytes, text + '\0' + std::string(spare - 1, '#'));
    }
    if (length == 0) continue;
    const Result cut = convert(utf8, CType::Char, text, length);
    EXPECT_EQ(cut.rc, Zrc::Truncated);
    EXPECT_EQ(cut.length, int64_t(length));
    EXPECT_EQ(cut.bytes, text.substr(0, length - 1) + '\0');
  }
}

}  // namespace
}  // namespace zn8
