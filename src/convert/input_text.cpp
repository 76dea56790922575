// Reading the text of a parameter: its length, hexadecimal digits, date and time literals.
#include <charconv>

#include "convert/converters.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Brings a parameter's text into a form ready for parsing. sourceText settles the length and
// clientbiWideToAnsi builds on it; the other functions work on text handed to them. Date and time
// literals are unwrapped by narrowing a string_view, so the results point into the caller's
// characters and must not outlive them.
constexpr char quote = '\'';

// Leaves the text untouched when the prefix is absent, so callers can try one prefix after
// another.
bool dropPrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool dropLast(std::string_view& text, char c) {
  if (!text.ends_with(c)) return false;
  text.remove_suffix(1);
  return true;
}

std::string_view withoutBlanks(std::string_view text) { return trimRight(trimLeft(text, " ")); }

// DATE('...') and its like; the quotes are optional.
std::optional<DateTimeLiteral> unwrapFunction(std::string_view text) {
  constexpr DateTimeLiteral functions[] = {{"DATE(", LiteralKind::Date},
                                           {"TIMESTAMP_TZ(", LiteralKind::Zoned},
                                           {"TIMESTAMP(", LiteralKind::Timestamp},
                                           {"TIME(", LiteralKind::Time}};
  for (const auto& [opening, kind] : functions) {
    if (!dropPrefix(text, opening)) continue;
    if (!dropLast(text, ')')) break;
    text = withoutBlanks(text);
    // Both results are ignored, which is what makes the quotes optional: DATE('2024-01-05') and
    // DATE(2024-01-05) both give 2024-01-05.
    dropPrefix(text, "'");
    dropLast(text, quote);
    return DateTimeLiteral{text, kind};
  }
  return std::nullopt;
}

// What follows the brace of {d '...'} and its like.
std::optional<DateTimeLiteral> unwrapEscape(std::string_view text) {
  // "ts" must come before "t", which would otherwise match first and leave the "s" in front of the
  // quote.
  constexpr DateTimeLiteral escapes[] = {
      {"d", LiteralKind::Date}, {"ts", LiteralKind::Timestamp}, {"t", LiteralKind::Time}};
  text = trimLeft(text, " ");
  for (const auto& [letters, kind] : escapes) {
    if (!dropPrefix(text, letters)) continue;
    if (!dropLast(text, '}')) break;
    text = withoutBlanks(text);
    // Unlike in the function forms, both quotes are required here.
    if (!dropPrefix(text, "'") || !dropLast(text, quote)) break;
    return DateTimeLiteral{text, kind};
  }
  return std::nullopt;
}

}  // namespace

Zrc sourceText(InputValue& value, size_t unitSize, ByteView& text) {
  const uint8_t* const source = value.pSourceBuff;
  if (value.iSourceByteLength == SQL_NTS) {
    // Counted in bytes for either unit size, so wide "AB" gives 4. The result is written back to
    // the value, and later readers find a real length in place of SQL_NTS.
    size_t length = 0;
    if (unitSize == 1)
      length = std::strlen(reinterpret_cast<const char*>(source));
    else
      while (loadNumber<char16_t>(source + length) != 0) length += sizeof(char16_t);
    value.iSourceByteLength = int64_t(length);
  }
  if (value.iSourceByteLength < 0) return Zrc::InvalidCharacters;
  text = {source, size_t(value.iSourceByteLength)};
  return Zrc::Ok;
}

Zrc clientbiWideToAnsi(InputValue& value, std::string_view& text) {
  ByteView wide;
  if (Zrc rc = sourceText(value, sizeof(char16_t), wide); failed(rc)) return rc;
  const ByteSpan scratch = value.parms.scratch;
  // One byte of the scratch area is held back for the terminator, so it must not be empty. The
  // text returned lives there until the area is next written.
  const Converted result = Converter(value.parms.WideCodepage, value.parms.AppCodepage)
                               .sqlocpcv(wide, scratch.first(scratch.size() - 1));
  if (result.status == ConvertStatus::Unsupported) return Zrc::InvalidCharacters;
  scratch[result.written] = 0;
  text = asText(scratch.first(result.written));
  return result.status == ConvertStatus::Complete ? Zrc::Ok : Zrc::Truncated;
}

Zrc clientbiHexToBytes(std::string_view digits, ByteSpan bytes) {
  constexpr int base = 16;
  if (digits.size() != 2 * bytes.size()) return Zrc::NotANumber;
  const char* pair = digits.data();
  for (uint8_t& byte : bytes) {
    // Checking where parsing stopped catches a bad second digit: "4G" stops after one character.
    // Bytes converted before a bad pair stay written.
    if (std::from_chars(pair, pair + 2, byte, base).ptr != pair + 2) return Zrc::NotANumber;
    pair += 2;
  }
  return Zrc::Ok;
}

std::optional<DateTimeLiteral> clientbiStripDateTimeLiteral(std::string_view text) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NUL in the set of trimmed characters; a plain C string would end
  // before it.
  text = trimRight(trimLeft(text, " "), " \0"sv);
  std::optional<DateTimeLiteral> literal = DateTimeLiteral{text};
  if (text.starts_with('D') || text.starts_with('T')) {
    literal = unwrapFunction(text);
  } else if (dropPrefix(text, "{")) {
    literal = unwrapEscape(text);
  } else if (text.ends_with(quote) && dropPrefix(text, "'")) {
    dropLast(text, quote);
    literal->text = text;
  }
  return literal && !literal->text.empty() ? literal : std::nullopt;
}

std::optional<TimePart> clientbiFindTimePart(std::string_view text) {
  constexpr size_t longestHour = 2;
  // A colon is preferred because a dot may merely start the fraction, as in 09:30:00.123.
  const char separator = text.find(':') != text.npos ? ':' : '.';
  const size_t hourEnd = text.find(separator);
  // Keeps the index below from going under zero, and so a time with nothing before it, such as
  // 12:30, is not found.
  if (hourEnd == text.npos || hourEnd <= longestHour) return std::nullopt;
  for (size_t digits = 1; digits <= longestHour; ++digits) {
    // In "2024-01-05 09:30" the colon is at 13; one digit back finds "0" at 11, two find the blank
    // at 10, so the time starts at 11.
    const char before = text[hourEnd - digits - 1];
    if (before == '-' || before == ' ') return TimePart{hourEnd - digits, separator};
  }
  return std::nullopt;
}

}  // namespace zn8
