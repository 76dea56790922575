#include <gtest/gtest.h>

#include "platform/nls/nls.h"

namespace zn8 {
namespace {

using namespace std::string_view_literals;

// Feeds the text in pieces of one size, and takes the result out through a small window.
String convertInPieces(std::string_view text, CodePage from, CodePage to, size_t pieceSize) {
  Converter converter(from, to);
  String result;
  for (size_t at = 0; at < text.size(); at += pieceSize) {
    ByteView piece = asBytes(text.substr(at, pieceSize));
    for (Converted step{ConvertStatus::TargetFull}; step.status == ConvertStatus::TargetFull;) {
      std::array<uint8_t, 5> window;
      step = converter.sqlocpcv(piece, window, at + pieceSize >= text.size());
      result += asText({window.data(), step.written});
      piece = piece.subspan(step.consumed);
    }
  }
  return result;
}

TEST(CodePages, ATextIsTheSameHoweverItIsCut) {
  const struct {
    CodePage page;
    std::string_view utf8;
    std::string_view bytes;
  } cases[] = {
      {cpUtf8, "aé€😀", "aé€😀"},
      {cpUtf16LE, "a€😀", "a\0\xAC\x20\x3D\xD8\x00\xDE"sv},
      {cpUtf16BE, "a€😀", "\0a\x20\xAC\xD8\x3D\xDE\x00"sv},
      {cpLatin1, "aé", "a\xE9"},
      {1252, "a€", "a\x80"},
      {37, "A [", "\xC1\x40\xBA"},
      {cpEbcdic, "A [", "\xC1\x40\x4A"},
      {943, "a表示", "a\x95\x5C\x8E\xA6"},
      {939, "A表", "\xC1\x0E\x46\xC0\x0F"},
  };
  for (const auto& [page, utf8, bytes] : cases) {
    for (size_t pieceSize : {1, 2, 3, 100}) {
      SCOPED_TRACE(testing::Message() << "page " << page << ", pieces of " << pieceSize);
      EXPECT_EQ(convertInPieces(utf8, cpUtf8, page, pieceSize), bytes);
      EXPECT_EQ(convertInPieces(bytes, page, cpUtf8, pieceSize), utf8);
    }
  }
}

// Text of ASCII alone goes into code page 500 and out of it as the page's converter takes it,
// from every page that holds ASCII as it stands; any other character leaves it to the converter.
TEST(CodePages, AsciiGoesIntoAndOutOfTheProtocolsPageAsItsConverterTakesIt) {
  String ascii, ebcdic;
  for (int c = 0; c < 0x80; ++c) ascii += char(c);
  for (int b = 0; b < 0x100; ++b) ebcdic += char(b);
  const String expected = convertInPieces(ascii, cpUtf8, cpEbcdic, 1);
  for (const CodePage page : {cpUtf8, cpAscii, cpLatin1}) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    EXPECT_EQ(convertText(ascii, page, cpEbcdic), expected);
    EXPECT_EQ(convertText(expected, cpEbcdic, page), ascii);
    // Between the pages that hold ASCII as it is, and past its end.
    for (const CodePage other : {cpUtf8, cpAscii, cpLatin1}) {
      EXPECT_EQ(convertText(ascii, page, other), convertInPieces(ascii, page, other, 1)) << other;
      EXPECT_EQ(convertText(ascii + "\xC3\xA9", page, other),
                convertInPieces(ascii + "\xC3\xA9", page, other, 1))
          << other;
    }
  }
  // Each byte of the page alone, ASCII or not, back to UTF-8.
  for (char b : ebcdic) {
    const std::string_view one(&b, 1);
    EXPECT_EQ(convertText(one, cpEbcdic, cpUtf8), convertInPieces(one, cpEbcdic, cpUtf8, 1))
        << int(uint8_t(b));
  }
  EXPECT_EQ(convertText("QTDSQLX86 é", cpUtf8, cpEbcdic),
            "\xD8\xE3\xC4\xE2\xD8\xD3\xE7\xF8\xF6\x40\x51");
  EXPECT_EQ(convertText("\xC1\x51", cpEbcdic, cpUtf8), "Aé");
}

// Long runs of ASCII between other characters, converted whole into every room, come out as the
// same text converted a byte at a time would: cut only between whole characters.
TEST(CodePages, RunsOfAsciiConvertAsTheirCharactersDo) {
  const std::string utf8 = "0123456789abcdefghij\u00e9ABCDEFGHIJKLMNOPQRSTUVWXY\u20ac. the end";
  const std::string latin1 =
      "0123456789abcdefghij\xe9"
      "ABCDEFGHIJKLMNOPQRSTUVWXY\xa4. the end";
  const struct {
    CodePage from;
    const std::string& text;
    CodePage to;
  } cases[] = {
      {cpUtf8, utf8, cpUtf16LE},
      {cpUtf8, utf8, cpUtf16BE},
      {cpUtf8, utf8, cpLatin1},
      {cpUtf8, utf8, cpAscii},
      {cpLatin1, latin1, cpUtf16LE},
      {cpLatin1, latin1, cpUtf8},
      {cpAscii, "plain ASCII text, longer than a word", cpUtf16BE},
  };
  for (const auto& [from, text, to] : cases) {
    const String whole = convertInPieces(text, from, to, 1);
    for (size_t room = 0; room <= whole.size() + 2; ++room) {
      SCOPED_TRACE(testing::Message() << from << " to " << to << ", room " << room);
      Converter converter(from, to);
      std::vector<uint8_t> out(room);
      const Converted step = converter.sqlocpcv(asBytes(text), out);
      const String written(asText({out.data(), step.written}));
      EXPECT_EQ(written, whole.substr(0, step.written));
      EXPECT_EQ(step.status == ConvertStatus::Complete, step.written == whole.size());
      const std::string rest = text.substr(step.consumed);
      EXPECT_EQ(written + convertInPieces(rest, from, to, 1), whole);
    }
  }
}

// Texts of every length up to a few blocks, with a byte above ASCII nowhere or at each place: the
// units are written sixteen or eight at a time and, for the last ones, over those before them.
TEST(CodePages, AsciiIsWidenedUpToTheFirstByteAboveIt) {
  for (const bool littleEndian : {true, false}) {
    for (size_t count = 0; count <= 50; ++count) {
      for (size_t above = 0; above <= count; ++above) {
        SCOPED_TRACE(testing::Message() << count << " bytes, above ASCII at " << above
                                        << (littleEndian ? ", little-endian" : ", big-endian"));
        std::string text;
        for (size_t at = 0; at < count; ++at) text += char('a' + at % 26);
        if (above < count) text[above] = '\xe9';
        std::vector<uint8_t> out(2 * count + 2, 0x5A), expected(out);
        for (size_t at = 0; at < above; ++at) {
          expected[2 * at + (littleEndian ? 0 : 1)] = uint8_t(text[at]);
          expected[2 * at + (littleEndian ? 1 : 0)] = 0;
        }
        EXPECT_EQ(copyAsciiUnits(asBytes(text), out, count, littleEndian), above);
        EXPECT_EQ(std::vector(out.begin(), out.begin() + ptrdiff_t(2 * above)),
                  std::vector(expected.begin(), expected.begin() + ptrdiff_t(2 * above)));
        EXPECT_EQ(out[2 * count], 0x5A) << "written beyond the text";
      }
    }
  }
}

TEST(CodePages, WhatAPageLacksIsSubstitutedAndAnUnknownPageIsRefused) {
  EXPECT_EQ(convertText("a€b", cpUtf8, cpLatin1),
            "a\x1A"
            "b");
  EXPECT_EQ(convertText("A€B", cpUtf8, cpEbcdic), "\xC1\x3F\xC2");
  EXPECT_EQ(convertText("\xC0\xAF\xE2\x82", cpUtf8, cpUtf16BE), "\xFF\xFD\xFF\xFD"sv);
  EXPECT_EQ(convertText("a", cpUtf8, 4711), std::nullopt);
  EXPECT_EQ(convertText("a", 4711, 4711), std::nullopt);
}

TEST(CodePages, ATrailByteIsNotTakenForACharacterAndStepsStayInsideTheText) {
  const CharMap shiftJis(943);
  const CharMap latin(cpLatin1);
  EXPECT_EQ(shiftJis.find("\x81{{", '{'), 2U);
  EXPECT_EQ(latin.find("\x81{{", '{'), 1U);
  EXPECT_EQ(CharMap(cpUtf8).widthAt("\xF0\x9F"), 2U);
  EXPECT_EQ(sqlnlstoup("a\x83\x61", 943), "A\x83\x61");
}

// Letters of every language take their upper case in the page's own bytes, as the server
// upper-cases identifiers, in another width or in more than one letter (the sharp s is SS); one
// whose upper case the page lacks stays, as do bytes that are no character.
TEST(CodePages, EachPageUpperCasesItsOwnLetters) {
  const struct {
    CodePage page;
    std::string_view text;
    std::string_view upper;
  } cases[] = {
      {cpUtf8, "caf\u00e9 \u0433\u043e\u0440\u043e\u0434 \u03c3\u03af \u01c6 \uff41",
       "CAF\u00c9 \u0413\u041e\u0420\u041e\u0414 \u03a3\u038a \u01c4 \uff21"},
      {cpUtf8, "stra\u00dfe \u0131 \u0250 \ufb03", "STRASSE I \u2c6f FFI"},  // 3 bytes, 3 letters
      {cpUtf8, "\xC3 a\xE9", "\xC3 A\xE9"},
      {cpLatin1, "caf\xE9 \xFF\xB5\xDF", "CAF\xC9 \xFF\xB5SS"},
      {1252,
       "stra\xDF"
       "e",
       "STRASSE"},
      {915, "\xD0", "\xB0"},  // Cyrillic
      {920, "\xFD", "I"},     // the dotless i of Turkish
      {1252, "\x9A\xFF", "\x8A\x9F"},
      {cpEbcdic, "\x81\x51\x61", "\xC1\x71\x61"},  // a, e acute; the slash is no letter
      {943, "a\x83\x61\x82\x81\x83\xBF", "A\x83\x61\x82\x60\x83\x9F"},
      {954, "\xA3\xE1", "\xA3\xC1"},
      {939, "\x81\x0E\x42\x81\x41\x41\x0F", "\xC1\x0E\x42\xC1\x41\x61\x0F"},
      {4711, "a\xE9", "A\xE9"},  // a page that nothing converts
  };
  for (const auto& c : cases) EXPECT_EQ(sqlnlstoup(c.text, c.page), c.upper) << c.page;
}

// A first byte is as wide as it claims only with the trail bytes of its page after it; the ASCII
// punctuation of a statement never is one.
TEST(CodePages, AFirstByteWithoutItsTrailBytesStandsAlone) {
  struct Case {
    CodePage page;
    std::string_view text;
    size_t width;
  };
  const Case cases[] = {
      {cpUtf8, "\xE9'", 1},         {cpUtf8, "\xE2\x82'", 1},
      {cpUtf8, "\xE2\x82\xAC'", 3}, {943, "\x82'", 1},
      {943, "\x83\x5C", 2},         {943, "\x83\x7D", 2},
      {1386, "\x81?", 1},           {1386, "\x81\x40", 2},
      {954, "\xA4\"", 1},           {1392, "\x81\x30\x81\x30", 4},
      {1392, "\x81\x30'", 1},       {1392, "\x81\x30", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharMap(c.page).widthAt(c.text), c.width) << c.page << " " << c.text;
  }
}

}  // namespace
}  // namespace zn8
