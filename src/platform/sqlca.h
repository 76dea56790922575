// Making and reading the SQL communication area, through which servers report.
#pragma once

#include <zn8cli.h>

#include <algorithm>
#include <span>
#include <string_view>

namespace zn8 {

static_assert(sizeof(sqlca) == 136);

inline constexpr char sqlcaTokenSeparator = '\xFF';

// Marks that a server or the driver leaves at fixed places of `sqlcaid` and `sqlwarn`.
inline constexpr size_t sqlcaidLineNumber = 5;  // 'L': sqlerrd[2] holds the failing line
inline constexpr char lineNumberMark = 'L';
inline constexpr size_t sqlcaidDeferredPrepare = 7;  // 'P': a deferred prepare failed
inline constexpr char deferredPrepareFailed = 'P';
inline constexpr size_t sqlwarnToleratedError = 5;  // 'E': the cursor ended on tolerated errors
inline constexpr char toleratedErrorMark = 'E';

// Stores a text in a fixed-width field, cut to fit and padded with blanks.
constexpr void setField(std::span<char> field, std::string_view text) {
  auto end = std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
  std::fill(end, field.end(), ' ');
}

namespace detail {
constexpr sqlca makeEmptySqlca() {
  sqlca ca{};
  setField(ca.sqlcaid, "SQLCA");
  ca.sqlcabc = sizeof(sqlca);
  setField(ca.sqlerrp, "");
  setField(ca.sqlwarn, "");
  setField(ca.sqlstate, "00000");
  return ca;
}
// Made once, so that every request that starts afresh copies it rather than building it.
inline constexpr sqlca theEmptySqlca = makeEmptySqlca();
}  // namespace detail

// An area that reports success.
constexpr sqlca emptySqlca() { return detail::theEmptySqlca; }

constexpr std::string_view sqlstateOf(const sqlca& ca) { return {ca.sqlstate, sizeof ca.sqlstate}; }

constexpr std::string_view tokensOf(const sqlca& ca) {
  return {ca.sqlerrmc, static_cast<size_t>(std::clamp<int>(ca.sqlerrml, 0, sizeof ca.sqlerrmc))};
}

constexpr void setTokens(sqlca& ca, std::string_view tokens) {
  setField(ca.sqlerrmc, tokens);
  ca.sqlerrml = static_cast<int16_t>(std::min(tokens.size(), sizeof ca.sqlerrmc));
}

}  // namespace zn8
