// Readers of keyword values. One that returns std::optional gives nothing for a value it refuses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "blocks/strings.h"
#include "platform/text.h"

namespace zn8::values {

// Like atoi: white space, a sign and digits, up to the first other character; else 0.
inline int32_t number(std::string_view value) { return leadingInteger(value); }

inline bool allOf(std::string_view text, std::string_view characters) {
  return text.find_first_not_of(characters) == std::string_view::npos;
}

inline constexpr std::string_view digits = "0123456789";
inline constexpr size_t whole = std::string_view::npos;

inline int32_t shortNumber(std::string_view value) { return static_cast<int16_t>(number(value)); }

inline bool isOne(std::string_view value) { return number(value) == 1; }
inline bool nonZero(std::string_view value) { return number(value) != 0; }
inline bool lowByteIsOne(std::string_view value) {
  return static_cast<uint8_t>(number(value)) == 1;
}
inline bool lowByteNonZero(std::string_view value) {
  return static_cast<uint8_t>(number(value)) != 0;
}

template <int32_t lowest, int32_t highest = INT32_MAX, auto read = number>
std::optional<int32_t> within(std::string_view value) {
  const int32_t n = read(value);
  return n >= lowest && n <= highest ? std::optional(n) : std::nullopt;
}

template <size_t maxLength>
std::string_view unquoted(std::string_view value) {
  return CLI_utlStrStripDoubleQuotes(value.substr(0, maxLength));
}

template <class T>
struct Word {
  std::string_view name;
  T meaning;
};

// The meaning of one of an array of Words, in any case.
template <const auto& words>
auto oneOf(std::string_view value) -> std::optional<decltype(words[0].meaning)> {
  for (const auto& word : words) {
    if (equalsIgnoringCase(value, word.name)) return word.meaning;
  }
  return std::nullopt;
}

template <size_t size>
struct Literal {
  char text[size]{};
  constexpr Literal(const char (&literal)[size]) { std::copy_n(literal, size, text); }
};

template <Literal... words>
bool is(std::string_view value) {
  return (equalsIgnoringCase(value, words.text) || ...);
}

template <auto read>
bool opposite(std::string_view value) {
  return !read(value);
}

template <auto read, auto fallback>
auto orElse(std::string_view value) {
  return read(value).value_or(fallback);
}

template <auto read, auto ifTrue, auto ifFalse>
auto either(std::string_view value) {
  return read(value) ? ifTrue : ifFalse;
}

}  // namespace zn8::values
