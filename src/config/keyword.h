// The table of connection keywords, and looking at the keywords that a connection was given.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/config.h"

namespace zn8 {

struct cliDbc;

enum class KeywordTrait : uint8_t {
  BrowseRequired = 0x1,      // fBrowseRequired: SQLBrowseConnect names it without a "*"
  BrowseOffered = 0x2,       // fBrowseOffered: SQLBrowseConnect names it while it has no value
  Hidden = 0x4,              // never in the output connection string or the trace
  Listed = 0x8,              // fInKeywordList: in SQL_ATTR_INFO_KEYWORDLIST
  Password = 0x10,           // its value is masked wherever it is shown
  ServerEnvironment = 0x20,  // a Velmoran environment variable, passed on unread
  TakesEmpty = 0x40,         // an empty value is applied, where other keywords pass it over
};

class KeywordProcessing;
enum class KeywordOutcome;
using KeywordEffect = KeywordOutcome (*)(KeywordProcessing&, std::string_view value);

struct KeywordRow {
  static constexpr size_t maxLength = 39;

  std::array<char, maxLength + 1> text{};  // the keyword in upper case
  std::string_view displayName;
  std::string_view sameAs;  // the keyword that this one is another spelling of
  Flags<KeywordTrait> traits;
  KeywordEffect effect = nullptr;

  // The display name in upper case, of the display name's length.
  constexpr std::string_view keyword() const { return {text.data(), displayName.size()}; }
  constexpr std::string_view id() const { return sameAs.empty() ? keyword() : sameAs; }
  static constexpr std::string_view pszBrowseText = "?";
};

// Every keyword, in the order in which they are listed to applications.
std::span<const KeywordRow> cliKeywordTable();

// These take the keyword in upper case, and give nothing when there is no such row, entry or value.
const KeywordRow* findKeyword(std::string_view keyword);
const cliKeywordEntry* findKeywordEntry(const cliKeywordList& list, std::string_view keyword);
std::optional<std::string_view> keywordValue(const cliKeywordList& list, std::string_view keyword);
// The place of the entry of `row`, a row of the table, or of another spelling of its keyword: the
// list's size when there is none.
size_t placeOfEntry(const cliKeywordList& list, const KeywordRow& row);

// The answer to SQL_ATTR_INFO_KEYWORDLIST: the keywords' names, each followed by ";".
String CLI_conSupportedKeywords();

// A value as a connection string writes it, so that it reads back the same: one that holds a ";"
// or starts with "{" is braced, with each "}" in it doubled.
bool needsBraces(std::string_view value);
template <class Text>
Text& appendValue(Text& text, std::string_view value) {
  if (!needsBraces(value)) return text += value;
  text += '{';
  for (const char c : value) {
    text += c;
    if (c == '}') text += '}';
  }
  return text += '}';
}

enum class ConnStrForm { Braces, Semicolons };

// The keywords that have a value, with every password masked.
String CLI_conMaskedConnStr(const cliKeywordList& keywords, ConnStrForm form);

// Traces the keywords that a connection uses, with its passwords masked.
void CLI_utlTraceConnKeywords(const cliDbc& dbc) noexcept;

}  // namespace zn8
