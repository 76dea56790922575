// The characters of a server's number, date or time text, as 8-bit ASCII, whatever the column's
// code page. Private to this folder.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "convert/converters.h"

namespace zn8 {

// Blanks, tabs, line feeds and carriage returns.
constexpr bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::string_view trimTrailing(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::string_view trimLeading(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
  return text;
}

// Such texts are short; a longer value may only go on with white space.
inline constexpr size_t plainTextRoom = 256;

// A character that no parser accepts, for one that has no ASCII equivalent.
inline constexpr char notAscii = '\x7F';

class PlainText {
 public:
  // The text of a character or graphic value of `page`. Nothing comes back when a value that is
  // longer than the room has more than white space beyond it.
  std::optional<std::string_view> of(ByteView value, CodePage page, bool graphic);

 private:
  std::array<char, plainTextRoom> room_;
};

// Whether text in `page` is ASCII as it stands, so that it needs no copy.
bool isAsciiCompatible(CodePage page);

}  // namespace zn8
