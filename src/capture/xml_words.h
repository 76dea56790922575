// The words of the XML capture document and the codes they stand for.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/xml.h"

namespace zn8 {

struct CoWord {
  std::string_view word;
  int16_t code;
};

template <size_t N>
std::optional<int16_t> wordCode(const CoWord (&words)[N], std::string_view text) {
  for (const CoWord& entry : words) {
    if (std::ranges::equal(entry.word, text, [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        })) {
      return entry.code;
    }
  }
  return std::nullopt;
}

inline constexpr CoWord holdabilityWords[] = {{"HOLD_CURSORS_OVER_COMMIT", 1},
                                              {"CLOSE_CURSORS_AT_COMMIT", 0}};
inline constexpr CoWord scrollWords[] = {
    {"TYPE_FORWARD_ONLY", 0}, {"TYPE_SCROLL_SENSITIVE", 1}, {"TYPE_SCROLL_INSENSITIVE", 2}};
inline constexpr CoWord concurrencyWords[] = {{"CONCUR_READ_ONLY", 0}, {"CONCUR_UPDATABLE", 1}};
inline constexpr CoWord booleanWords[] = {{"true", 1}, {"false", 0}};

// What the reader takes a statementType word for.
inline constexpr CoWord statementTypeWords[] = {
    {"QUERY", 18},
    {"INSERT", 15},
    {"DELETE", 8},
    {"UPDATE", 19},
    {"MERGE", 56},
    {"CALL", 24},
    {"DECLARE_GLOBAL_TEMP_TABLE", 75},
    {"CREATE", 6},
    {"DROP", 12},
    {"ALTER", 1},
    {"GRANT", 14},
    {"REVOKE", 16},
    {"COMMENT", 73},
    {"LABEL", 74},
    {"XQUERY", 59},
    {"SET", 62},
    {"VALUES", 32},
    {"COMPOUND", 26},
    {"OTHERSQL", 103},
};

// The word the writer gives each statement type code; codes not listed are "OTHERSQL".
struct CoTypeGroup {
  std::string_view word;
  std::initializer_list<int16_t> codes;
  bool bindable;
};
inline const CoTypeGroup statementTypeGroups[] = {
    {"ALTER", {1, 63, 69}, false},
    {"CREATE", {5, 6, 7, 33, 34, 41, 42, 53, 65, 71}, false},
    {"DELETE", {8, 9}, true},
    {"DROP", {10, 11, 12, 13, 66}, false},
    {"GRANT", {14}, false},
    {"INSERT", {15, 45, 57}, true},
    {"REVOKE", {16}, false},
    {"QUERY", {18, 21, 31, 39, 40, 47, 48, 68}, true},
    {"UPDATE", {19, 20, 29}, true},
    {"CALL", {24}, true},
    {"COMPOUND", {25, 26, 27, 28, 37, 38, 72}, false},
    {"VALUES", {32, 36}, false},
    {"SET", {46, 49, 50, 58, 60, 61, 62}, false},
    {"MERGE", {56}, true},
    {"XQUERY", {59}, true},
    {"COMMENT", {73}, false},
    {"LABEL", {74}, false},
    {"DECLARE_GLOBAL_TEMP_TABLE", {75}, true},
};

inline const CoTypeGroup& statementTypeGroup(int16_t code) {
  static const CoTypeGroup other{"OTHERSQL", {}, true};
  for (const CoTypeGroup& group : statementTypeGroups) {
    if (std::ranges::count(group.codes, code) > 0) return group;
  }
  return other;
}

inline constexpr int32_t sqlDecimal = 484;
inline constexpr int32_t sqlDecimalAlt = 504;
// Large objects, their file references and locators, and XML: their length is kept apart.
inline constexpr int32_t lobTypes[] = {404, 408, 412, 916, 920, 924, 960, 964, 968, 988};
// VARCHAR, CHAR and LONG VARCHAR: the types whose values are character data.
inline constexpr int32_t characterTypes[] = {448, 452, 456};
inline constexpr size_t maxHostVarName = 128;

inline constexpr std::string_view editionName = "ZN8 CLI Driver";

inline const char* literalWord(LiteralSetting setting) {
  switch (setting) {
    case LiteralSetting::Enable: return "ENABLE";
    case LiteralSetting::Disable: return "DISABLE";
    case LiteralSetting::NotSet: break;
  }
  return "NOT_SET";
}

// Two permutations of 0-255 that keep 0 in place, for the statement text hash.
constexpr std::array<uint8_t, 256> multiplyPermutation(unsigned odd) {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * odd);
  return table;
}
inline constexpr std::array<uint8_t, 256> hashLow = multiplyPermutation(157);
inline constexpr std::array<uint8_t, 256> hashHigh = multiplyPermutation(91);

}  // namespace zn8
