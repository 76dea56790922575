// Text and integer helpers that know no handle.
#include "blocks/strings.h"

#include <algorithm>
#include <cstring>

namespace zn8 {
namespace {

// The opening quote decides: without one the trimmed text comes back whole, even if it ends in a
// quote. The closing quote may be missing, and blanks inside the quotes stay. A lone quote gives
// an empty view.
std::string_view stripQuotes(std::string_view text, char quote) {
  text = CLI_utlStrTrim(text);
  if (!text.starts_with(quote)) return text;
  text.remove_prefix(1);
  if (text.ends_with(quote)) text.remove_suffix(1);
  return text;
}

bool isOneOrTwoDigits(std::string_view text) {
  return !text.empty() && text.size() <= 2 && std::ranges::all_of(text, isAsciiDigit);
}

// Takes everything up to and including `closing` off the text.
Region skipThrough(const CharMap& map, std::string_view& text, std::string_view closing) {
  while (!text.empty() && !text.starts_with(closing)) CLI_scnStepChar(map, text);
  // Empty here means that the closing mark never came: a mark at the very end is still in the text
  // and counts as Closed.
  if (text.empty()) return Region::Unterminated;
  text.remove_prefix(closing.size());
  return Region::Closed;
}

// The keyword, in either case, needs a blank and at least one character more after it: "xquery 1"
// passes, "XQUERY " does not.
bool isXquery(std::string_view statement) {
  constexpr std::string_view keyword = "XQUERY";
  const std::string_view text = trimLeft(statement, " \t\r\n");
  return text.size() > keyword.size() + 1 &&
         equalsIgnoringCase(text.substr(0, keyword.size()), keyword) &&
         CLI_utlStrIsBlank(text.substr(keyword.size(), 1));
}

}  // namespace

void writeInteger(void* out, int64_t value, IntegerWidth width) {
  if (out == nullptr) return;
  switch (width) {
    case IntegerWidth::Small: {
      // Narrowed through a typed local, so that the low bytes are copied whatever the machine's
      // byte order: 74565 (0x12345) goes out as 9029 (0x2345).
      const auto small = static_cast<int16_t>(value);
      std::memcpy(out, &small, sizeof small);
      return;
    }
    case IntegerWidth::Integer: {
      const auto integer = static_cast<int32_t>(value);
      std::memcpy(out, &integer, sizeof integer);
      return;
    }
    case IntegerWidth::Length: std::memcpy(out, &value, sizeof value); return;
  }
}

std::string_view CLI_utlStrStripSingleQuotes(std::string_view text) {
  return stripQuotes(text, '\'');
}

std::string_view CLI_utlStrStripDoubleQuotes(std::string_view text) {
  return stripQuotes(text, '"');
}

bool CLI_utlCheckTimeZone(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == text.npos || !(text.starts_with('+') || text.starts_with('-'))) return false;
  // The sign at the front puts the colon at index 1 or later, so `colon - 1` can't wrap.
  if (!isOneOrTwoDigits(text.substr(1, colon - 1)) || !isOneOrTwoDigits(text.substr(colon + 1))) {
    return false;
  }
  // The zones of the world run from UTC-12:00 to UTC+14:00.
  constexpr int32_t westmostHours = -12, eastmostHours = 14, minutesInHour = 60;
  const int32_t hours = leadingInteger(text);
  const int32_t minutes = leadingInteger(text.substr(colon + 1));
  // Minutes count only up to the eastmost hour: "+13:59" and "+14:00" pass, "+14:01" fails.
  return hours >= westmostHours && hours <= eastmostHours && minutes < minutesInHour &&
         (hours < eastmostHours || minutes == 0);
}

String CLI_optSetTimeZone(std::string_view text) {
  constexpr size_t signedLength = 6;
  text = CLI_utlStrTrim(text);
  const bool hasSign = text.starts_with('+') || text.starts_with('-');
  // Only a text shorter than a signed "+hh:mm" gets a sign: "05:30" becomes "+05:30".
  return hasSign || text.size() >= signedLength ? String(text) : concat('+', text);
}

std::string_view CLI_scnStepChar(const CharMap& map, std::string_view& text) {
  const std::string_view character = text.substr(0, map.widthAt(text));
  text.remove_prefix(character.size());
  return character;
}

// A doubled quote needs no case of its own: 'it''s' is taken as two regions by two calls. None
// leaves the text as it was, Unterminated leaves it empty.
Region CLI_scnSkipCommentOrQuote(const CharMap& map, std::string_view& text,
                                 bool doubleQuoteDelimits) {
  constexpr std::pair<std::string_view, std::string_view> regions[] = {
      {"'", "'"}, {"\"", "\""}, {"/*", "*/"}, {"--", "\n"}};
  for (const auto& [opening, closing] : regions) {
    if (!text.starts_with(opening) || (opening == "\"" && !doubleQuoteDelimits)) continue;
    text.remove_prefix(opening.size());
    return skipThrough(map, text, closing);
  }
  return Region::None;
}

TextProbe CLI_utlFindLineComment(std::string_view statement) {
  if (isXquery(statement)) return {};
  static const CharMap bytes(cpAscii);
  while (!statement.empty()) {
    if (statement.starts_with('{')) return {true, false};
    // Tested before the skip below, which would take the line comment off as a region and leave it
    // unreported.
    if (statement.starts_with("--")) return {true, statement.find('\n') == statement.npos};
    if (CLI_scnSkipCommentOrQuote(bytes, statement, false) == Region::None) {
      statement.remove_prefix(1);
    }
  }
  return {};
}

}  // namespace zn8
