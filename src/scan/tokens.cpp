// Stepping from one SQL token to the next, and telling which clause a word opens.
#include "api/util.h"
#include "blocks/handles.h"
#include "platform/text.h"
#include "scan/internal.h"

namespace zn8 {
namespace {

// Operators are not joined, so ">=" comes back as two tokens. "-" and "/" are missing here because
// they can also open a comment; CLI_scnNextToken handles them once comments have been skipped.
constexpr std::string_view singleCharacterTokens = "!%&()*+,:;<=>?[\\]^`|~";

// Accepts the blank in its UTF-8 form of three bytes or as the two-byte blank of the local code
// page.
bool isIdeographicBlank(const cliDbc& dbc, std::string_view character) {
  if (character == "\xE3\x80\x80") return true;  // U+3000 in UTF-8
  const auto blank = sqlnls_SetDbcsBlank(dbc.cpLocalChar);
  return character.size() == 2 && static_cast<uint8_t>(character[0]) == blank[0] &&
         static_cast<uint8_t>(character[1]) == blank[1];
}

// The period keeps a qualified name such as S.T in one token, and the decimal separator does the
// same for 1,5 where that is a comma.
bool isIdentifierByte(const cliDbc& dbc, char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '#' || c == '$' || c == '@' ||
         c == '.' || c == dbc.cDecimalSeparator;
}

// Passes over blanks, characters of several bytes and comments.
void skipSpace(const cliDbc& dbc, std::string_view& text, const CharMap& map) {
  // For this server type braces enclose a comment; for others "{" and "}" come back as tokens of
  // their own.
  const bool bracesComment = dbc.serverIs(ServerType::Velmoran);
  while (!text.empty()) {
    const char c = text.front();
    if (isSqlBlank(c)) {
      text.remove_prefix(1);
    } else if (map.widthAt(text) > 1) {
      CLI_scnStepChar(map, text);
    } else if (text.starts_with("--") || text.starts_with("/*")) {
      CLI_scnSkipCommentOrQuote(map, text, false);
    } else if (bracesComment && c == '{') {
      const size_t close = map.find(text, '}');
      // A brace that is never closed makes the rest of the text a comment.
      text.remove_prefix(close == text.npos ? text.size() : close + 1);
    } else {
      return;
    }
  }
}

// Takes a quoted part, with its doubled quotes, off the front of `rest`.
void skipQuoted(std::string_view& rest, const CharMap& map, char quote) {
  CLI_scnStepChar(map, rest);
  while (!rest.empty()) {
    if (rest.front() == quote) {
      rest.remove_prefix(1);
      if (rest.empty() || rest.front() != quote) return;
    }
    CLI_scnStepChar(map, rest);
  }
}

}  // namespace

// Moves `text` past the token and returns a view into the same buffer, with any quotes included.
// The token is empty only at the end of the text, and callers use that to end their loops.
std::string_view CLI_scnNextToken(const cliDbc& dbc, std::string_view& text, const CharMap& map) {
  skipSpace(dbc, text, map);
  if (text.empty()) return {};
  std::string_view rest = text;
  const char first = rest.front();
  // A literal is a token by itself, so X'0F' comes back as X and then '0F'; CLI_scnClassifyClause
  // relies on this split to find typed strings.
  if (first == '\'') {
    skipQuoted(rest, map, '\'');
  } else if (singleCharacterTokens.find(first) != singleCharacterTokens.npos || first == '-' ||
             first == '/' || first == '{' || first == '}' ||
             (first != '"' && !isIdentifierByte(dbc, first) && map.widthAt(rest) == 1)) {
    rest.remove_prefix(1);
  } else {
    while (!rest.empty()) {
      const char c = rest.front();
      if (c == '"') {
        skipQuoted(rest, map, '"');
        // A closing double quote ends the token: S."T" is one token, while "S"."T" gives "S" and
        // then ."T".
        break;
      }
      const size_t width = map.widthAt(rest);
      if (width > 1) {
        // An ideographic blank ends a name as an ordinary blank does; other characters of several
        // bytes belong to it.
        if (isIdeographicBlank(dbc, rest.substr(0, width))) break;
        rest.remove_prefix(width);
      } else if (isIdentifierByte(dbc, c)) {
        rest.remove_prefix(1);
      } else {
        break;
      }
    }
  }
  const std::string_view token = text.substr(0, text.size() - rest.size());
  text = rest;
  return token;
}

namespace {

struct ClauseWord {
  std::string_view word;
  uint32_t id;
};

// The words of the clause table, by their ids.
enum ClauseWordId : uint32_t {
  // Ids start at 1 because 0 means "no such word" in clauseWordOf and "no second word" in
  // ClauseRule.
  wSelect = 1,
  wFrom,
  wWhere,
  wGroup,
  wBy,
  wOrder,
  wFetch,
  wFirst,
  wInsert,
  wInto,
  wValues,
  wUpdate,
  wSet,
  wDelete,
  wHaving,
  wBx,
  wX,
  wG,
  wCast,
  wIn,
  wCurrent,
  wOf,
  wEscape,
  wAnd,
  wOn,
  wOr,
  wNot,
  wExists,
  wDate,
};

constexpr ClauseWord cliClauseKeywordTable[] = {
    {"SELECT", wSelect}, {"FROM", wFrom},     {"WHERE", wWhere},
    {"GROUP", wGroup},   {"BY", wBy},         {"ORDER", wOrder},
    {"FETCH", wFetch},   {"FIRST", wFirst},   {"INSERT", wInsert},
    {"INTO", wInto},     {"VALUES", wValues}, {"UPDATE", wUpdate},
    {"SET", wSet},       {"DELETE", wDelete}, {"HAVING", wHaving},
    {"BX", wBx},         {"X", wX},           {"G", wG},
    {"CAST", wCast},     {"IN", wIn},         {"CURRENT", wCurrent},
    {"OF", wOf},         {"ESCAPE", wEscape}, {"AND", wAnd},
    {"ON", wOn},         {"OR", wOr},         {"NOT", wNot},
    {"EXISTS", wExists}, {"DATE", wDate},
};

uint32_t clauseWordOf(std::string_view word) {
  for (const ClauseWord& row : cliClauseKeywordTable) {
    if (equalsIgnoringCase(word, row.word)) return row.id;
  }
  return 0;
}

// Each first word has a single rule, so the order of the rules does not matter. A rule with a
// second word needs both: GROUP without BY opens no clause.
struct ClauseRule {
  uint32_t word;
  uint32_t second;  // 0: the word alone
  ClauseKind kind;
};

constexpr ClauseRule clauseRules[] = {
    {wSelect, 0, ClauseKind::Select},
    {wFrom, 0, ClauseKind::From},
    {wWhere, 0, ClauseKind::Where},
    {wGroup, wBy, ClauseKind::GroupBy},
    {wHaving, 0, ClauseKind::Having},
    {wOrder, wBy, ClauseKind::OrderBy},
    {wFetch, wFirst, ClauseKind::FetchFirst},
    {wInsert, wInto, ClauseKind::InsertInto},
    {wValues, 0, ClauseKind::Values},
    {wUpdate, 0, ClauseKind::Update},
    {wSet, 0, ClauseKind::Set},
    {wDelete, wFrom, ClauseKind::DeleteFrom},
    {wCurrent, wOf, ClauseKind::CurrentOf},
    {wEscape, 0, ClauseKind::Escape},
    {wOn, 0, ClauseKind::On},
    {wExists, 0, ClauseKind::Exists},
};

// Words that take a parenthesis without being function calls.
constexpr uint32_t notFunctions[] = {wValues, wIn,     wWhere, wAnd, wSet,
                                     wCast,   wHaving, wOr,    wNot, wExists};

}  // namespace

// `next` is the token after `word` and may be empty. The function test comes before the rules, so
// COUNT before "(" is a Function, whereas VALUES, listed in notFunctions, goes on to its rule. IN
// before "(" has no rule and gives None.
ClauseKind CLI_scnClassifyClause(std::string_view word, std::string_view next) {
  if (word.empty()) return ClauseKind::None;
  if (word.front() == '?') return ClauseKind::Marker;
  if (word.front() == ';') return ClauseKind::EndOfStatement;
  const uint32_t id = clauseWordOf(word);
  if (next.starts_with('(') && isAsciiLetter(word.front()) &&
      std::ranges::count(notFunctions, id) == 0) {
    return ClauseKind::Function;
  }
  if ((id == wBx || id == wX || id == wG) && next.starts_with('\'')) return ClauseKind::TypedString;
  const uint32_t nextId = clauseWordOf(next);
  for (const ClauseRule& rule : clauseRules) {
    if (rule.word == id && (rule.second == 0 || rule.second == nextId)) return rule.kind;
  }
  return ClauseKind::None;
}

// The word must end where the text ends or before a character that cannot continue it: "SELECT*"
// starts with SELECT, "SELECTED" does not. Leading blanks are not skipped, and unlike in
// isIdentifierByte a period ends the word.
bool startsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size() || !equalsIgnoringCase(text.substr(0, word.size()), word)) {
    return false;
  }
  if (text.size() == word.size()) return true;
  const char after = text[word.size()];
  return !(isAsciiLetter(after) || isAsciiDigit(after) || after == '_' || after == '#' ||
           after == '$' || after == '@');
}

}  // namespace zn8
