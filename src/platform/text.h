// Small tools for ASCII text. None of them looks at the locale.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

inline String asciiUpper(std::string_view text) {
  String upper(text);
  for (char& c : upper) c = asciiUpper(c);
  return upper;
}

// The digit of a nibble (the low four bits), in capitals.
constexpr char hexDigit(unsigned nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

constexpr std::string_view trimLeft(std::string_view text, std::string_view blanks = " \t") {
  return text.substr(std::min(text.find_first_not_of(blanks), text.size()));
}
constexpr std::string_view trimRight(std::string_view text, std::string_view blanks = " ") {
  return text.substr(0, text.find_last_not_of(blanks) + 1);
}

// The number that a text starts with, after blanks and a sign; 0 if none, and held to the range.
int32_t leadingInteger(std::string_view text);

inline void append(String& text, std::string_view piece) { text += piece; }
inline void append(String& text, char piece) { text += piece; }
void append(String& text, std::integral auto number) {
  char digits[24];
  text.append(digits, std::to_chars(digits, std::end(digits), number).ptr);
}

// Joins texts, characters and integers.
String concat(const auto&... pieces) {
  String text;
  (append(text, pieces), ...);
  return text;
}

}  // namespace zn8
