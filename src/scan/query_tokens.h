// The query parser's tokenizer: cuts an upper-cased query into words, literals, operators and
// parenthesised groups, one at a time and in place. A token is a view of the text; nothing is
// allocated per token.
#pragma once

#include <string_view>

#include "platform/nls/nls.h"
#include "scan/query.h"

namespace zn8 {

enum class cliKeyTokenKind : uint8_t {
  Keyword = 0,    // one of `QueryKeyword`
  Name = 1,       // any other word
  Literal = 2,    // '...', with its quotes
  HexString = 3,  // X'...', the text without the X
  NString = 4,    // N'...'
  GString = 5,    // G'...'
  GxString = 6,   // GX'...'
  Delimited = 7,  // "...", with its quotes; a doubled quote inside stays doubled
  Number = 8,     // a word that begins with a digit
  Char = 9,       // a comma or a closing parenthesis
  Period = 10,
  Parens = 11,  // a parenthesised group, nested groups included
  Operator = 12,
  End = 14,  // the end of the text, or a semicolon
};

enum class QueryKeyword : uint8_t {
  None,
  Select,
  Distinct,
  As,
  From,
  Outer,
  Table,
  Inner,
  Full,
  Join,
  Where,
  Group,
  By,
  Order,
  Asc,
  Desc,
  Fetch,
  First,
  Row,
  Rows,
  Only,
  Optimize,
  For,
  Update,
  Of,
  Read,
  Union,
  Except,
  Intersect,
  With,
  Left,
  Right,
};

struct cliKeyToken {
  cliKeyTokenKind kind = cliKeyTokenKind::End;
  std::string_view text;
  QueryKeyword keyword = QueryKeyword::None;

  bool is(QueryKeyword word) const { return kind == cliKeyTokenKind::Keyword && keyword == word; }
  bool isName() const {
    return kind == cliKeyTokenKind::Name || kind == cliKeyTokenKind::Delimited;
  }
  bool isLiteral() const {
    return kind >= cliKeyTokenKind::Literal && kind <= cliKeyTokenKind::GxString;
  }
};

// Groups nested deeper than this are refused: no reader of a group need go further.
inline constexpr int deepestGroup = 64;

class cliKeyParseCtx {
 public:
  cliKeyParseCtx(std::string_view text, const CharMap& map) : rest_(text), map_(map) {}

  // The next token, or the last one again after pushBack().
  const cliKeyToken& next();
  void pushBack() { pushedBack_ = true; }
  // A token made up by the parser, handed out by the next call.
  void replace(const cliKeyToken& token) {
    current_ = token;
    pushedBack_ = true;
  }

  bool leftRightAsNames = false;  // inside the select list, LEFT and RIGHT are functions
  bool tooDeep = false;           // a group went past `deepestGroup`

 private:
  void skipSpaceAndComments();
  cliKeyToken word();
  std::string_view quoted(size_t prefix, char quote);
  std::string_view group();
  std::string_view take(size_t length);

  std::string_view rest_;
  const CharMap& map_;
  cliKeyToken current_;
  bool pushedBack_ = false;
};

// The text of a quoted token without its quotes, each doubled quote made single.
String unquoted(std::string_view quotedText);

// Folds a query to upper case outside its literals, delimited identifiers and comments; no byte of
// a character of several bytes is touched.
String foldQuery(std::string_view text, const CharMap& map);

}  // namespace zn8
