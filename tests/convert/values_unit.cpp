// The tools that converters share: reading across windows, writing, and text helpers.
#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/converters.h"

namespace zn8 {
namespace {

using namespace std::string_literals;

// Serves a reply in windows of one size.
class Windows : public testing::TestWithParam<size_t> {
 protected:
  // Starts a new reply. The bytes are moved into reply_ before unserved is set, because unserved
  // is a view of them. The former reader is replaced, so views it gave out must not be used after
  // this call.
  ValueReader& readerOf(std::string bytes) {
    reply_ = std::move(bytes);
    unserved = asBytes(reply_);
    windowSize = GetParam();
    consumed = 0;
    uci.pSqlca = &ca;
    return reader_.emplace(uci, ReadAccessor{next, [](auto&, size_t n) { consumed += n; }},
                           gathered_);
  }

  // Gives at most windowSize bytes, and fewer at the end: a five-byte reply in windows of 2 comes
  // as 2, 2 and 1. An exhausted reply gives NoMoreRows, which a value cut short by the reply's end
  // reports too.
  static Zrc next(zn8UCinterface&, RowData& window) {
    if (unserved.empty()) return Zrc::NoMoreRows;
    window.bytes = unserved.first(std::min(windowSize, unserved.size()));
    unserved = unserved.subspan(window.bytes.size());
    return Zrc::Ok;
  }

  // Static because the reader's callbacks capture nothing and can't reach the fixture object;
  // readerOf sets all three anew for each reply.
  static inline ByteView unserved;
  static inline size_t windowSize, consumed;
  zn8UCinterface uci;
  sqlca ca = emptySqlca();

 private:
  std::string reply_;
  Bytes gathered_;
  // Declared last, so that it is destroyed before reply_ and gathered_, which it was built over.
  std::optional<ValueReader> reader_;
};
// Sizes 1 to 3 cut length prefixes, values and terminators at different places; 1000 holds any
// reply of these tests in one window.
INSTANTIATE_TEST_SUITE_P(OfSize, Windows, testing::Values(1, 2, 3, 1000));

TEST_P(Windows, ValuesComeOutWholeWhereverTheyAreCut) {
  // The graphic value's prefix counts characters, so 2 stands for four bytes. SQLDD_PASLSSBCS has
  // a one-byte prefix, and the terminator of SQLDD_NTSBCS is read but isn't part of the value.
  const struct {
    DDEntry entry;
    std::string wire, value;
  } cases[] = {
      {{SQLDD_INT4_BE, 4}, "abcd", "abcd"},
      {{SQLDD_DECIMAL, decimalLength(5, 2)}, "\x12\x34\x5C", "\x12\x34\x5C"},
      {{SQLDD_VCMIXED, 20}, "\0\5hello"s, "hello"},
      {{SQLDD_VCMIXED, 20}, "\0\0"s, ""},
      {{SQLDD_VCDBCS, 20}, "\0\2\0a\0b"s, "\0a\0b"s},
      {{SQLDD_VARBINARY, 20}, "\0\1x"s, "x"},
      {{SQLDD_PASLSSBCS, 20}, "\2hi", "hi"},
      {{SQLDD_NTSBCS, 3}, "abc\0"s, "abc"},
  };
  // All values form one row, so a read that takes a byte too few or too many spoils the next
  // value.
  std::string row;
  for (const auto& value : cases) row += value.wire;
  ValueReader& reader = readerOf(row + "rest");
  for (const auto& [entry, wire, expected] : cases) {
    ByteView bytes;
    ASSERT_EQ(reader.value(wireLayout(entry), bytes), Zrc::Ok) << entry.type;
    EXPECT_EQ(asText(bytes), expected);
  }
  // The reader reports what it used, not what it was given: with windows of 1000 it also holds
  // "rest", yet those four bytes must not count.
  reader.finish();
  EXPECT_EQ(consumed, row.size());
}

TEST_P(Windows, DamagedValuesEndTheReply) {
  // The first prefix, 0x8000, is negative as a signed 16-bit length. The second promises five
  // bytes where three follow. The third has no terminator right after its three declared bytes.
  const struct {
    DDEntry entry;
    std::string wire;
    Zrc expected;
  } cases[] = {
      {{SQLDD_VCMIXED, 20}, "\x80\0abc"s, Zrc::MalformedValue},
      {{SQLDD_VCMIXED, 20}, "\0\5abc"s, Zrc::NoMoreRows},
      {{SQLDD_NTSBCS, 3}, "abcd\0"s, Zrc::MissingTerminator},
  };
  for (const auto& [entry, wire, expected] : cases) {
    ValueReader& reader = readerOf(wire);
    ByteView bytes;
    EXPECT_EQ(reader.value(wireLayout(entry), bytes), expected);
    EXPECT_TRUE(reader.hasFailed());
  }
  // All cases share ca, so this is the text left after the last one; keep the missing terminator
  // at the end of the list.
  EXPECT_EQ(tokensOf(ca), "clientboutil: nul-terminator not found");
}

TEST_P(Windows, LobHeadersGiveModeAndLength) {
  // Marks cases that must fail. It can't be -1, which is a valid length here.
  constexpr int64_t refused = -99;
  // Headers of 2, 4 and 8 bytes hold a length alone; 9 bytes are a mode byte and an eight-byte
  // length. A graphic LOB's length counts characters, so 5 becomes 10 bytes. INT32_MAX is the
  // largest length taken: 0x80000000, one more, is refused, as are mode 4 and a header of 6 bytes.
  const struct {
    SqlddType type;
    uint16_t size;
    std::string wire;
    int64_t length;
    LobMode mode = LobMode::FollowsRows;
  } cases[] = {
      {SQLDD_LOBBYTES, 2, "\1\0"s, 256},
      {SQLDD_LOBBYTES, 4, "\xFF\xFF\xFF\xFF", -1},
      {SQLDD_LOBBYTES, 8, "\0\0\0\0\x7F\xFF\xFF\xFF"s, INT32_MAX},
      {SQLDD_LOBCDBCS, 9, "\1\0\0\0\0\0\0\0\5"s, 10, LobMode::Inline},
      {SQLDD_LOBBYTES, 9, "\3\0\0\0\0\0\0\0\5reference"s, 5, LobMode::Reference},
      {SQLDD_LOBBYTES, 8, "\0\0\0\0\x80\0\0\0"s, refused},
      {SQLDD_LOBBYTES, 9, "\4\0\0\0\0\0\0\0\5"s, refused},
      {SQLDD_LOBBYTES, 9, "\1\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFB"s, refused},  // inline, -5
      {SQLDD_LOBBYTES, 6, "\0\0\0\0\0\5"s, refused},
  };
  for (const auto& [type, size, wire, length, mode] : cases) {
    LobHeader header;
    const Zrc rc = readerOf(wire).lobHeader({.type = type, .lobHeaderSize = size}, header);
    EXPECT_EQ(rc, length == refused ? Zrc::MalformedValue : Zrc::Ok);
    if (failed(rc)) continue;
    EXPECT_EQ(header.byteLength, length);
    EXPECT_EQ(header.mode, mode);
  }
}

TEST(HexadecimalFloat, IsCutNotRounded) {
  // The first byte holds the sign and a power of 16 in excess of 64, and the rest is a fraction.
  // 0x41 0x10 is 1/16 * 16 = 1.0; 0xC2 0x76A0 is minus 0x76.A, or -118.625. A negative zero loses
  // its sign.
  EXPECT_EQ(CLI_boShiftDigits(asBytes("\x41\x10\0\0"s)), 1.0);
  EXPECT_EQ(CLI_boShiftDigits(asBytes("\xC2\x76\xA0\0"s)), -118.625);
  EXPECT_FALSE(std::signbit(CLI_boShiftDigits(asBytes("\x80\0\0\0"s))));
  // The fraction has 56 one bits and a double keeps 53. Rounding would give 1.0, while cutting
  // gives the largest double below it.
  EXPECT_EQ(CLI_boShiftDigits(asBytes("\x40\xFF\xFF\xFF\xFF\xFF\xFF\xFF")),
            std::nextafter(1.0, 0.0));
}

TEST(OutputText, IsCutBetweenCharactersAndReportsItsWholeLength) {
  // "aéz" has four bytes in UTF-8. A buffer of 3 leaves two beside the terminator, and "é" needs
  // both, so only "a" is kept. Where not even the terminator fits, as with one byte for UTF-16,
  // nothing is written. The length is always that of the whole text in the target page: 4, 3 or 6.
  const struct {
    CodePage page;
    size_t buffer;
    std::string expected;  // of a buffer that was filled with #
    int64_t length;
    Zrc rc;
  } cases[] = {
      {cpUtf8, 5, "aéz\0#"s, 4, Zrc::Ok},
      {cpUtf8, 3, "a\0####"s, 4, Zrc::Truncated},
      {cpUtf8, 0, "######", 4, Zrc::Truncated},
      {cpLatin1, 4, "a\xE9z\0##"s, 3, Zrc::Ok},
      {cpUtf16LE, 5, "a\0\0\0##"s, 6, Zrc::Truncated},
      {cpUtf16LE, 1, "######", 6, Zrc::Truncated},
  };
  const CLIENTBO_PARMS parms;
  const DDEntry entry;
  const CLIENT_CONV_ENTRY cell;
  for (const auto& [page, size, expected, length, rc] : cases) {
    // The buffer has six bytes whatever size is offered, so a write past the offered part would
    // show as a missing #.
    Bytes buffer(6, '#');
    OutputValue value{parms, entry, cell, ByteSpan(buffer).first(size)};
    Converter converter(cpUtf8, page);
    EXPECT_EQ(page == cpUtf8
                  ? deliverText(value, asBytes("aéz"), page, 1)
                  : deliverConvertedText(value, asBytes("aéz"), converter, isUtf16(page) ? 2 : 1),
              rc);
    EXPECT_EQ(asText(buffer), expected);
    EXPECT_EQ(value.iValueLength, length);
  }
}

class Input : public testing::Test {
 protected:
  // The writer moves writeWindow.next through request; written() returns what lies before it.
  Input() { uci.writeWindow = {request.data(), request.data() + request.size()}; }
  std::string_view written() const { return asText({request.data(), uci.writeWindow.next}); }

  zn8UCinterface uci;
  std::array<uint8_t, 64> request{};
  ValueWriter writer{uci};
  CLIENTBI_PARMS parms;
  DDEntry entry;
  CLIENT_CONV_ENTRY cell;
};

// All writes go to one buffer, so a refused one that left a byte behind would shift the final
// text. In turn it holds "ab" and a blank, a two-byte length 3 with "xyz", "wx" with a two-byte
// blank, the swapped pairs 2143, 0xFF alone for the null that -1 stands for, and a zero indicator
// before 7, low byte first.
TEST_F(Input, ValuesArePaddedAndPrefixed) {
  writer.clientbiWritePadded(asBytes("ab"), 3);
  writer.clientbiWriteVarLength(asBytes("xyz"));
  writer.clientbiWriteGraphicPadded(asBytes("wx"), 4, cpUtf16BE);
  EXPECT_EQ(writer.clientbiWriteBytesSwapped(asBytes("1234")), Zrc::Ok);
  EXPECT_EQ(writer.clientbiWriteBytesSwapped(asBytes("123")), Zrc::InvalidValue);
  EXPECT_EQ(writer.CLI_biPutNullableInt64(-2), Zrc::OutOfRange);
  EXPECT_EQ(writer.CLI_biPutNullableInt64(-1), Zrc::Ok);
  EXPECT_EQ(writer.CLI_biPutNullableInt64(7), Zrc::Ok);
  EXPECT_EQ(written(), "ab \0\3xyzwx\0 2143\xFF\0\7\0\0\0\0\0\0\0"s);
}

TEST_F(Input, TheCopyOfAWideTextAlwaysHasRoomForItsTerminator) {
  parms.WideCodepage = cpUtf16LE;
  parms.AppCodepage = cpUtf8;
  // 255 characters are the most that the copy takes; one more gives the same text with Truncated.
  for (size_t length : {255, 256}) {
    const std::u16string wide(length, u'7');
    InputValue value{parms,  entry, cell, writer, reinterpret_cast<const uint8_t*>(wide.c_str()),
                     SQL_NTS};
    std::string_view text;
    EXPECT_EQ(clientbiWideToAnsi(value, text), length == 255 ? Zrc::Ok : Zrc::Truncated);
    // Comparing data() instead of the view reads up to the terminator, so this also proves that
    // one follows the 255 characters.
    EXPECT_EQ(text.data(), std::string(255, '7'));
  }
}

TEST_F(Input, AnEmptyCellWritesNothing) {
  // The null data pointer is fine here, because the converter for an empty cell refuses before it
  // needs a value.
  InputValue value{parms, entry, cell, writer, nullptr, 0};
  EXPECT_EQ(inputConverterFor(baseTemplate()[SQLDD_DATE][CType::Long])(value),
            Zrc::UnsupportedConversion);
  EXPECT_EQ(written(), "");
}

TEST(InputText, HexadecimalDigitsBecomeBytes) {
  std::array<uint8_t, 2> bytes{};
  EXPECT_EQ(clientbiHexToBytes("0aFf", bytes), Zrc::Ok);
  EXPECT_EQ(asText(bytes), "\x0A\xFF");
  // The first three have the right count of four characters, so it is the letter, the sign and the
  // "0x" that are refused; the last has an odd count.
  for (const char* bad : {"000G", "-100", "0x10", "123"})
    EXPECT_EQ(clientbiHexToBytes(bad, bytes), Zrc::NotANumber) << bad;
}

TEST(InputText, DateAndTimeLiteralsLoseTheirWrappers) {
  // The expected text is the kind's letter, a blank and the bare literal, with \0 as the kind
  // where no wrapper names one. Lower-case date('x') isn't taken as a wrapper and passes
  // unchanged. A wrapper left open, an unknown function, a braced value without quotes and a blank
  // text are refused.
  const std::pair<std::string, std::string> cases[] = {
      {"  DATE('2001-02-03')  ", "d 2001-02-03"},
      {"TIMESTAMP_TZ( x )", "z x"},
      {"{ ts '2001-02-03 04:05:06' }", "s 2001-02-03 04:05:06"},
      {"{t'4:05'}\0"s, "t 4:05"},
      {"'2001-02-03'", "\0 2001-02-03"s},
      {"date('x')", "\0 date('x')"s},
      {"DATE(2001-02-13", "refused"},
      {"DAY(1)", "refused"},
      {"{d 2001-02-03}", "refused"},
      {"'", "refused"},
      {"   ", "refused"},
  };
  for (const auto& [text, expected] : cases) {
    const auto literal = clientbiStripDateTimeLiteral(text);
    EXPECT_EQ(literal ? char(literal->kind) + " "s.append(literal->text) : "refused", expected);
  }
  // The date takes positions 0 to 9 and the separator 10, so the time starts at 11, after a hyphen
  // or a blank. A time without a date before it gives no result.
  EXPECT_EQ(clientbiFindTimePart("2001-02-03-4.05.06").value().start, 11U);
  EXPECT_EQ(clientbiFindTimePart("2001-02-03 14:05:06.5").value().start, 11U);
  EXPECT_FALSE(clientbiFindTimePart("12:00:00"));
}

}  // namespace
}  // namespace zn8
