// Cutting a query into tokens for the query parser, and folding it to upper case first.
#include <algorithm>
#include <array>
#include <utility>

#include "platform/text.h"
#include "scan/query_tokens.h"

namespace zn8 {
namespace {

// Walks a query from front to back without copying it. next() drops blanks and comments, chooses a
// token kind from the first character, and the helpers cut the token off the front of rest_
// through take(), so its text points into the caller's buffer, which must outlive it. Keywords and
// literal prefixes match upper-case bytes only, so foldQuery() has to run over the text first.
// Tokenizer and folding step by the widths of the same kind of CharMap, so a later byte of a wide
// character is not taken for a quote. unquoted() turns a quoted token into its plain value.
struct KeywordName {
  std::string_view word;
  QueryKeyword keyword;
};

constexpr KeywordName keywordNames[] = {
    {"SELECT", QueryKeyword::Select},
    {"DISTINCT", QueryKeyword::Distinct},
    {"AS", QueryKeyword::As},
    {"FROM", QueryKeyword::From},
    {"OUTER", QueryKeyword::Outer},
    {"TABLE", QueryKeyword::Table},
    {"INNER", QueryKeyword::Inner},
    {"FULL", QueryKeyword::Full},
    {"JOIN", QueryKeyword::Join},
    {"WHERE", QueryKeyword::Where},
    {"GROUP", QueryKeyword::Group},
    {"BY", QueryKeyword::By},
    {"ORDER", QueryKeyword::Order},
    {"ASC", QueryKeyword::Asc},
    {"DESC", QueryKeyword::Desc},
    {"FETCH", QueryKeyword::Fetch},
    {"FIRST", QueryKeyword::First},
    {"ROW", QueryKeyword::Row},
    {"ROWS", QueryKeyword::Rows},
    {"ONLY", QueryKeyword::Only},
    {"OPTIMIZE", QueryKeyword::Optimize},
    {"FOR", QueryKeyword::For},
    {"UPDATE", QueryKeyword::Update},
    {"OF", QueryKeyword::Of},
    {"READ", QueryKeyword::Read},
    {"UNION", QueryKeyword::Union},
    {"EXCEPT", QueryKeyword::Except},
    {"INTERSECT", QueryKeyword::Intersect},
    {"WITH", QueryKeyword::With},
    {"LEFT", QueryKeyword::Left},
    {"RIGHT", QueryKeyword::Right},
};

// The characters that end a word. White space of every kind counts as a blank.
constexpr std::string_view wordEnds = ".,=+-*()'\";/<>";

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool endsWord(std::string_view at) {
  // The view must not be empty. A single bar does not end a word: A|B is one word, A||B is three
  // tokens.
  const char c = at.front();
  return c == '\0' || isBlank(c) || wordEnds.find(c) != wordEnds.npos || at.starts_with("||");
}

QueryKeyword keywordOf(std::string_view word) {
  const auto* row = std::ranges::find(keywordNames, word, &KeywordName::word);
  return row == std::end(keywordNames) ? QueryKeyword::None : row->keyword;
}

struct Prefix {
  std::string_view letters;
  cliKeyTokenKind kind;
};
// Row order decides nothing, because the quote must follow the letters at once: G cannot match
// GX'41'.
constexpr Prefix literalPrefixes[] = {
    {"GX", cliKeyTokenKind::GxString},
    {"X", cliKeyTokenKind::HexString},
    {"N", cliKeyTokenKind::NString},
    {"G", cliKeyTokenKind::GString},
};

// X'..', N'..', G'..' and GX'..'; the prefix followed by two quotes is a word and a string.
const Prefix* literalPrefixAt(std::string_view text) {
  for (const Prefix& prefix : literalPrefixes) {
    // The min keeps substr from throwing when the text is shorter than the prefix, as for a lone N
    // tried against GX.
    const std::string_view after = text.substr(std::min(prefix.letters.size(), text.size()));
    if (text.starts_with(prefix.letters) && after.starts_with('\'') &&
        !after.substr(1).starts_with('\'')) {
      return &prefix;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view cliKeyParseCtx::take(size_t length) {
  const std::string_view taken = rest_.substr(0, length);
  // Removing the size taken, not the length asked for, stays in bounds when less text is left.
  rest_.remove_prefix(taken.size());
  return taken;
}

void cliKeyParseCtx::skipSpaceAndComments() {
  // Loops because blanks and comments may follow one another in any mix.
  while (!rest_.empty()) {
    if (isBlank(rest_.front())) {
      rest_.remove_prefix(1);
    } else if (rest_.starts_with("--")) {
      const size_t end = rest_.find('\n');
      rest_.remove_prefix(end == rest_.npos ? rest_.size() : end + 1);
    } else if (rest_.starts_with("/*")) {
      const size_t end = rest_.find("*/", 2);
      rest_.remove_prefix(end == rest_.npos ? rest_.size() : end + 2);
    } else {
      return;
    }
  }
}

// From the opening quote, after `prefix` letters, to the closing one or the end of the text.
std::string_view cliKeyParseCtx::quoted(size_t prefix, char quote) {
  // Skips the prefix and the opening quote. For GX'41' the scan starts at 3, finds the closing
  // quote at 5, takes 6 bytes and returns '41'.
  size_t at = prefix + 1;
  while (at < rest_.size()) {
    if (rest_[at] == quote) {
      // A doubled quote is content: 'A''B' stays one token, with both inner quotes kept for
      // unquoted() to reduce.
      if (at + 1 < rest_.size() && rest_[at + 1] == quote) {
        at += 2;
        continue;
      }
      return take(at + 1).substr(prefix);
    }
    at += map_.widthAt(rest_.substr(at));
  }
  // With no closing quote, the token is everything that is left.
  return take(rest_.size()).substr(prefix);
}

// Parentheses are counted wherever they stand, inside quotes too.
std::string_view cliKeyParseCtx::group() {
  int depth = 0;
  size_t at = 0;
  while (at < rest_.size() && rest_[at] != '\0') {
    const char c = rest_[at];
    at += map_.widthAt(rest_.substr(at));
    // Only sets the flag; the scan goes on to the matching parenthesis, and the caller has to look
    // at tooDeep. Depth 65 is the first to set it.
    if (c == '(' && ++depth > deepestGroup) tooDeep = true;
    // For (A(B)C) the depth runs 1, 2, 1, 0, so all seven characters form one token.
    if (c == ')' && --depth == 0) break;
  }
  return take(at);
}

cliKeyToken cliKeyParseCtx::word() {
  if (const Prefix* prefix = literalPrefixAt(rest_)) {
    return {prefix->kind, quoted(prefix->letters.size(), '\'')};
  }
  // next() has already handled every character that ends a word, so the word has at least one
  // character and front() below is valid.
  size_t length = 0;
  while (length < rest_.size() && !endsWord(rest_.substr(length))) {
    length += map_.widthAt(rest_.substr(length));
  }
  const std::string_view text = take(length);
  // A word that begins with a digit is a number, also in exponent form: never a name.
  if (isAsciiDigit(text.front())) return {cliKeyTokenKind::Number, text};
  QueryKeyword keyword = keywordOf(text);
  const bool function = keyword == QueryKeyword::Left || keyword == QueryKeyword::Right;
  // Applied when the word is read, so the flag must be set before that next(); a token pushed back
  // keeps its kind.
  if (function && leftRightAsNames) keyword = QueryKeyword::None;
  if (keyword == QueryKeyword::None) return {cliKeyTokenKind::Name, text};
  return {cliKeyTokenKind::Keyword, text, keyword};
}

// The reference is to current_, which the following call or replace() overwrites; copy the token
// to keep it.
const cliKeyToken& cliKeyParseCtx::next() {
  // Reading and clearing the flag together hands a token out again just once. There is one slot,
  // so replace() discards a token pushed back before it.
  if (std::exchange(pushedBack_, false)) return current_;
  skipSpaceAndComments();
  // The end is not consumed, so further calls keep returning End.
  if (rest_.empty() || rest_.front() == '\0' || rest_.front() == ';') {
    current_ = {cliKeyTokenKind::End, {}};  // nothing after a semicolon is read
    return current_;
  }
  const char c = rest_.front();
  const auto one = [&](cliKeyTokenKind kind, size_t length = 1) -> const cliKeyToken& {
    current_ = {kind, take(length)};
    return current_;
  };
  switch (c) {
    case '\'': current_ = {cliKeyTokenKind::Literal, quoted(0, '\'')}; return current_;
    case '"': current_ = {cliKeyTokenKind::Delimited, quoted(0, '"')}; return current_;
    // Takes the whole group, so a closing parenthesis seen by this switch has no opening one
    // before it.
    case '(': current_ = {cliKeyTokenKind::Parens, group()}; return current_;
    case '.': return one(cliKeyTokenKind::Period);
    case ',':
    case ')': return one(cliKeyTokenKind::Char);
    case '<':
      return one(cliKeyTokenKind::Operator,
                 rest_.starts_with("<=") || rest_.starts_with("<>") ? 2 : 1);
    case '>': return one(cliKeyTokenKind::Operator, rest_.starts_with(">=") ? 2 : 1);
    case '*':
    case '+':
    case '-':
    case '/':
    case '=': return one(cliKeyTokenKind::Operator);
    default:
      // Must come before word(), which would stop at once on two bars and have no first character
      // to test.
      if (rest_.starts_with("||")) return one(cliKeyTokenKind::Operator, 2);
      current_ = word();
      return current_;
  }
}

String unquoted(std::string_view quotedText) {
  if (quotedText.empty()) return {};
  const char quote = quotedText.front();
  std::string_view inner = quotedText.substr(1);
  // An unclosed token has no quote to drop at its end: 'AB still gives AB.
  if (!inner.empty() && inner.back() == quote) inner.remove_suffix(1);
  String text;
  text.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    text += inner[i];
    // Skips the second quote of a pair, so 'A''B' becomes A'B.
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return text;
}

String foldQuery(std::string_view text, const CharMap& map) {
  // Folding replaces bytes one for one, so offsets in the copy match those in the original.
  String folded(text);
  size_t at = 0;
  const auto skipTo = [&](std::string_view end) {
    const size_t found = folded.find(end, at);
    at = found == String::npos ? folded.size() : found + end.size();
  };
  while (at < folded.size()) {
    const std::string_view rest = std::string_view(folded).substr(at);
    const size_t width = map.widthAt(rest);
    if (width > 1) {
      at += width;
    } else if (rest.starts_with("--")) {
      skipTo("\n");
    } else if (rest.starts_with("/*")) {
      at += 2;
      skipTo("*/");
    } else if (rest.front() == '\'' || rest.front() == '"') {
      // To the closing quote: a doubled quote reads as two quoted parts, folded alike.
      const char quote = rest.front();
      ++at;
      while (at < folded.size() && folded[at] != quote) {
        at += map.widthAt(std::string_view(folded).substr(at));
      }
      // May go one past the end when the quote is unclosed; the loop test then stops.
      ++at;
    } else {
      // Prefix letters stand outside the quotes and are folded too: x'ab' becomes X'ab', which
      // literalPrefixAt() can match.
      folded[at] = asciiUpper(folded[at]);
      ++at;
    }
  }
  return folded;
}

}  // namespace zn8
