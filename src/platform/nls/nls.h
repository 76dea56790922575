// Code pages: conversion between them, and where their characters begin and end.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

using CodePage = uint32_t;

inline constexpr CodePage cpEbcdic = 500;
inline constexpr CodePage cpAscii = 367;
inline constexpr CodePage cpLatin1 = 819;
inline constexpr CodePage cpUtf16BE = 1200;
inline constexpr CodePage cpUtf16LE = 1202;
inline constexpr CodePage cpUtf8 = 1208;
inline constexpr CodePage cpUcs2 = 13488;
inline constexpr CodePage cpUcs2Euro = 17584;  // the same, numbered as the edition with the euro
inline constexpr CodePage cpUcs2LE = 13490;    // the two above, little-endian
inline constexpr CodePage cpUcs2EuroLE = 17586;
inline constexpr CodePage cpUtf32BE = 1232;
inline constexpr CodePage cpUtf32LE = 1234;

enum class Encoding : uint8_t { Unknown, SingleByte, MultiByte, Utf8, Utf16, Ebcdic, EbcdicMixed };

Encoding sqlnls_Encoding2(CodePage page);
inline bool isKnownCodePage(CodePage page) { return sqlnls_Encoding2(page) != Encoding::Unknown; }
inline bool isEbcdic(CodePage page) {
  const Encoding encoding = sqlnls_Encoding2(page);
  return encoding == Encoding::Ebcdic || encoding == Encoding::EbcdicMixed;
}
constexpr bool isUtf16(CodePage page) {
  return page == cpUtf16BE || page == cpUtf16LE || page == cpUcs2 || page == cpUcs2Euro;
}
// UTF-16 of either byte order under any of its numbers, as an encoding's name counts it.
constexpr bool isAnyUtf16(CodePage page) {
  return isUtf16(page) || page == cpUcs2LE || page == cpUcs2EuroLE;
}
constexpr bool isUtf32(CodePage page) { return page == cpUtf32BE || page == cpUtf32LE; }
// The pages that the converter reads and writes itself, without iconv. ASCII is the same
// characters in each of them: a byte a character in the 8-bit ones, a unit in UTF-16.
constexpr bool isDirect(CodePage page) {
  return page == cpUtf8 || page == cpAscii || page == cpLatin1 || isUtf16(page);
}

// The double-byte page that goes with a page; 0 when it has none.
CodePage graphicCodePageOf(CodePage page);
// The page under whose number a server describes the same encoding.
CodePage sqlnlsGetEquivalentCP(CodePage page);
// The application's page: ZN8CODEPAGE's, else the one that the locale names, else UTF-8.
CodePage sqlogetcpcc();
// The decimal separator of the locale that the application has chosen.
char localeDecimalSeparator();
// The name of the character set of the locale that the application has chosen.
String localeCharacterSet();

// A blank, and the character that stands for one that the page lacks.
uint8_t sbcsBlank(CodePage page);
uint8_t sqlnls_SetSbcsSub(CodePage page);
std::array<uint8_t, 2> sqlnls_SetDbcsBlank(CodePage page);

// ---- Conversion ----

enum class ConvertStatus { Complete, TargetFull, Unsupported };

struct Converted {
  ConvertStatus status;
  size_t consumed = 0;
  size_t written = 0;
  bool substituted = false;
  // What was substituted was no character of the source: bytes that its page doesn't read (for a
  // target that has every character, where that is told apart from one that the target lacks),
  // or a character that the last piece cut.
  bool malformed = false;
  bool cut = false;
};

// Converts one value, which may come in pieces. Only whole characters are written.
// Copies the ASCII that leads `source` a byte a character, as far as `count` bytes; gives how
// many it copied.
size_t copyAsciiBytes(ByteView source, ByteSpan target, size_t count);
// The same into UTF-16 of either order, a unit a character.
size_t copyAsciiUnits(ByteView source, ByteSpan target, size_t count, bool littleEndian);

// Sixteen bytes, each under 256, as sixteen UTF-16 units of either order: each byte beside a zero
// byte, two vectors' interleavings, which the compiler makes of the machine's own.
using SixteenBytes = uint8_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void widenSixteen(SixteenBytes bytes, uint8_t* to,
                                                bool littleEndian) {
  constexpr SixteenBytes zero{};
  const auto interleave = [&](SixteenBytes first, SixteenBytes second) {
    const SixteenBytes low = __builtin_shufflevector(first, second, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                     20, 5, 21, 6, 22, 7, 23);
    const SixteenBytes high = __builtin_shufflevector(first, second, 8, 24, 9, 25, 10, 26, 11, 27,
                                                      12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(to, &low, sizeof low);
    std::memcpy(to + sizeof low, &high, sizeof high);
  };
  if (littleEndian)
    interleave(bytes, zero);
  else
    interleave(zero, bytes);
}

// How many bytes of ASCII lead `source`.
size_t countAsciiBytes(ByteView source);
// Whether every byte of `text` belongs to a character of `page`. Checked in the pages that the
// converter reads itself; a text of any other page, and every text of ISO-8859-1, passes.
bool isWellFormed(ByteView text, CodePage page);

class Converter {
 public:
  Converter(CodePage source, CodePage target);
  Converter(const Converter&) = delete;
  ~Converter();

  // A character that a piece cuts is carried to the next; after the last it is substituted.
  Converted sqlocpcv(ByteView source, ByteSpan target, bool isLast = true);
  // Makes ready for another value.
  void reset();
  // A piece ended inside a character, whose first bytes wait for the next.
  bool carries() const { return carriedCount_ != 0; }

 private:
  struct Iconv;
  Converted convertRun(ByteView source, ByteSpan target, bool isLast);
  Converted convertCarried(ByteView source, ByteSpan target, bool isLast);

  CodePage source_;
  CodePage target_;
  bool supported_;
  Owned<Iconv> iconv_;  // null where a direct path serves
  std::array<uint8_t, 4> carried_{};
  uint8_t carriedCount_ = 0;
};

// A whole text in another page; nothing when either page is unknown.
std::optional<String> convertText(std::string_view text, CodePage source, CodePage target);
// The same, and nothing when a character of the text has no place in the target page.
std::optional<String> convertTextExactly(std::string_view text, CodePage source, CodePage target);

// ---- Characters ----

// How many bytes each character of a page has.
class CharMap {
 public:
  explicit CharMap(CodePage page);

  // The width of the first character of a text that isn't empty; never more than the text has.
  size_t widthAt(std::string_view text) const;
  // Where a one-byte character occurs, passing over trail bytes that look like it; or npos.
  size_t find(std::string_view text, char c, size_t from = 0) const;

 private:
  // Where a byte may stand inside a character: GB 18030 takes other bytes in its third place.
  static constexpr uint8_t oddPlace = 0x1;
  static constexpr uint8_t evenPlace = 0x2;

  std::array<uint8_t, 256> widths_;
  std::array<uint8_t, 256> trailPlaces_;
  bool singleByte_ = true;
  bool digitsMakeFourBytes_ = false;  // GB 18030
};

// The most bytes that one character of a page of 8-bit text takes.
size_t widestCharacter(CodePage page);

// The length of a text without the cut character at its end, if it has one.
size_t sqlnlsFixDangling(ByteView text, CodePage page);
// Upper-cases the letters of a text of a page, of every language, as the server upper-cases
// identifiers: a letter may become one of another width, or more than one (the sharp s is SS); a
// letter whose upper case the page lacks stays as it is, and so does a trail byte that looks like
// a letter. Words that are ASCII by nature take asciiUpper.
String sqlnlstoup(std::string_view text, CodePage page);

}  // namespace zn8
