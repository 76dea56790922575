// Text and integer helpers that know no handle: trimming, quotes, time zones, the widths of the
// integers that ODBC hands out, and quick looks at statement text.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/nls/nls.h"
#include "platform/os/memory.h"
#include "platform/text.h"

namespace zn8 {

// ---- Strings ----

// Without leading blanks and tabs and trailing blanks. No page that we know has a trail byte 0x20.
constexpr std::string_view CLI_utlStrTrim(std::string_view text) {
  return trimRight(trimLeft(text));
}
constexpr bool CLI_utlStrIsBlank(std::string_view text) {
  return !text.empty() && trimLeft(text, " \t\r\n").empty();
}
// Trimmed, and without its opening quote and the closing one that goes with it.
std::string_view CLI_utlStrStripSingleQuotes(std::string_view text);
std::string_view CLI_utlStrStripDoubleQuotes(std::string_view text);

// Whether a text is a time-zone offset from -12:59 to +14:00.
bool CLI_utlCheckTimeZone(std::string_view text);
// A time zone as the options hold it: trimmed, and with a sign.
String CLI_optSetTimeZone(std::string_view text);

// ---- Integer values of attributes, options and fields ----

// The sizes that ODBC gives the integer values it hands out: SQLSMALLINT, SQLINTEGER, and SQLLEN
// (which pointers and handles share). An application's buffer is as wide as the type, no wider.
enum class IntegerWidth : uint8_t { Small = 2, Integer = 4, Length = 8 };

// Writes the value's low bytes, as many as the width says, to a buffer that may be unaligned;
// a null buffer takes nothing.
void writeInteger(void* out, int64_t value, IntegerWidth width);

// ---- Statement text ----

// Takes one character off the front of a text that isn't empty.
std::string_view CLI_scnStepChar(const CharMap& map, std::string_view& text);

enum class Region { None, Closed, Unterminated };
// Takes a literal, a delimited identifier or a comment off the front of a text, if one is there.
Region CLI_scnSkipCommentOrQuote(const CharMap& map, std::string_view& text,
                                 bool doubleQuoteDelimits);

struct TextProbe {
  bool needsScan = false;  // it has an escape clause or a line comment
  bool commentRunsToEnd = false;
};
TextProbe CLI_utlFindLineComment(std::string_view statement);

}  // namespace zn8
