// Literals that travel as parameter values: recording markers and literals, and rewriting the
// search conditions, SET clauses and VALUES lists of a statement with markers in their place.
#include <charconv>

#include "api/util.h"
#include "blocks/convert_types.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/drda/data_descriptor.h"
#include "platform/text.h"
#include "scan/internal.h"

namespace zn8 {
namespace {

using enum StmtType;

// Each limit is tested with ">" on bytes, for graphic strings too, so 4000 bytes still get the
// varying type and 4001 the long one. For graphic data, 4000 bytes are 2000 characters.
constexpr size_t longCharacterLength = 4000;  // longer strings are described as long
constexpr size_t longBinaryLength = 254;
// A decimal with more digits than this becomes a float if it has a point; a whole number with more
// is refused.
constexpr int32_t largestPrecision = 31;

bool isHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `c` must have passed isHexDigit: 'b' gives 'B' - 'A' + 10 = 11, and other characters give no
// meaningful value.
uint8_t hexValue(char c) {
  return static_cast<uint8_t>(isAsciiDigit(c) ? c - '0' : asciiUpper(c) - 'A' + 10);
}

bool clientOptimizationSubstitutes(const cliDbc& dbc) {
  return dbc.options.sSqlLiteralSubstitution == LiteralSubstitution::Enable;
}

// When none of these is on, CLI_scnAddParamMarker only notes that a described CALL has literal
// arguments and stores no values.
bool anySubstitution(const cliDbc& dbc) {
  return dbc.patchFlags.any({Patch2::SubstituteInsertValues, Patch2::SubstituteLiterals}) ||
         clientOptimizationSubstitutes(dbc);
}

// The value after a leading name and "=", as in p = 'abc'.
std::string_view valuePart(std::string_view text, const CharMap& map) {
  // Stepping over quotes and comments first keeps an "=" inside them from being taken for the
  // separator: 'a=b' comes back whole. Text that ends at its "=" gives an empty value.
  for (std::string_view rest = text; !rest.empty();) {
    if (CLI_scnSkipCommentOrQuote(map, rest, true) != Region::None) continue;
    if (rest.front() == '=') return trimLeft(rest.substr(1), " \t\r\n");
    CLI_scnStepChar(map, rest);
  }
  return text;
}

// Characters of two bytes in quoted parts, which make a string graphic.
size_t graphicBytes(std::string_view text, const CharMap& map) {
  size_t bytes = 0;
  bool quoted = false;
  for (std::string_view rest = text; !rest.empty();) {
    const std::string_view c = CLI_scnStepChar(map, rest);
    // A doubled quote inside a string flips the state twice, so counting goes on after it as
    // before.
    if (c == "'" || c == "\"") quoted = !quoted;
    if (quoted && c.size() == 2) bytes += 2;
  }
  return bytes;
}

// Takes the text between the outer quotes, so it''s becomes it's. A quote that is not doubled is
// kept.
String undoubled(std::string_view text) {
  String value;
  for (size_t at = 0; at < text.size(); ++at) {
    value += text[at];
    if (text[at] == '\'' && at + 1 < text.size() && text[at + 1] == '\'') ++at;
  }
  return value;
}

// A number as the server gets it: an integer, a decimal or a float, by its form.
bool typeNumber(std::string_view text, ScannedLiteral& literal) {
  // Only the type, length and scale are set here; the value itself stays the characters that
  // typeLiteral stored. 42 is an integer, 12.50 a decimal and 1e3 a float.
  const bool point = text.find('.') != text.npos;
  const bool exponent = text.find_first_of("eE") != text.npos;
  const char* end = text.data() + text.size();
  const auto parsesAsDouble = [&] {
    double value = 0;
    // std::from_chars does not accept a leading "+", so it is taken off first. `end` still fits,
    // as only the front moves.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return error == std::errc{} && stop == end;
  };
  const auto asDecimal = [&] {
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    const size_t dot = digits.find('.');
    const std::string_view whole = digits.substr(0, dot);
    const std::string_view fraction =
        dot == digits.npos ? std::string_view{} : digits.substr(dot + 1);
    // Digits are needed on at least one side of the point: "5." and ".5" pass, "." does not.
    const bool valid = !(whole.empty() && fraction.empty()) &&
                       std::ranges::all_of(whole, isAsciiDigit) &&
                       std::ranges::all_of(fraction, isAsciiDigit);
    // Leading zeros do not count towards the precision, but zeros in the fraction do. 12.50 has
    // precision 4 and scale 2, 0.05 has 2 and 2, and "0." is raised from 0 to 1.
    const std::string_view significant = trimLeft(whole, "0");
    const int32_t precision =
        static_cast<int32_t>(std::max<size_t>(significant.size() + fraction.size(), 1));
    if (!valid || precision > largestPrecision) return false;
    literal.sqlType = nullable(SQLDD_DECIMAL);
    literal.length = precision;
    literal.scale = static_cast<int16_t>(fraction.size());
    return true;
  };
  const auto asFloat = [&] {
    if (!parsesAsDouble()) return false;
    literal.sqlType = nullable(SQLDD_FLT8_IEEE_LE);
    literal.length = sizeof(double);
    return true;
  };
  if (exponent) return asFloat();
  if (point) return asDecimal() || asFloat();
  int32_t integer = 0;
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  // A number that does not fit in 32 bits fails here and goes on to asDecimal: 3000000000 becomes
  // a decimal of precision 10 and scale 0.
  const auto [stop, error] = std::from_chars(digits.data(), end, integer);
  if (!digits.empty() && error == std::errc{} && stop == end) {
    literal.sqlType = nullable(SQLDD_INT4_LE);
    literal.length = sizeof(int32_t);
    return true;
  }
  return asDecimal();
}

// Chooses between the binary and the byte string types for typeHexLiteral. The order of the tests
// matters: with SubstituteInsertValues set, only a CALL gets the binary types, whatever client
// optimization would say.
bool binaryStringsAsBinary(const cliStmt& stmt) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.patchFlags.has(Patch2::SubstituteInsertValues)) return stmt.sStmtType == Call;
  if (clientOptimizationSubstitutes(dbc)) {
    return stmt.sStmtType != Undefined && stmt.sStmtType != InsertValues;
  }
  return true;
}

// The size test makes the opening and closing quotes two different characters, so a lone ' is
// refused. Quotes between them are not looked at.
bool isQuotedFrom(std::string_view value, size_t open) {
  return value.size() >= open + 2 && value[open] == '\'' && value.back() == '\'';
}

// Text whose characters of two bytes are those of a double-byte code page, where a string of
// them alone is graphic. In UTF-8 they are letters like any other, and the value is not UTF-16.
bool hasDoubleByteCharacters(const cliDbc& dbc) { return dbc.cpLocalChar != cpUtf8; }

// '...': mixed text, or graphic when all of it is double-byte characters.
bool typeCharacterLiteral(const cliDbc& dbc, std::string_view value, const CharMap& map,
                          ScannedLiteral& literal) {
  if (!isQuotedFrom(value, 0)) return false;
  literal.value = undoubled(value.substr(1, value.size() - 2));
  const size_t bytes = literal.value.size();
  // One single-byte character is enough to make the counts differ. Two double-byte characters give
  // 4 == 4, graphic with length 2; one of them and an "a" give 2 against 3, mixed with length 3.
  const bool graphic =
      bytes > 0 && hasDoubleByteCharacters(dbc) && graphicBytes(value, map) == bytes;
  if (graphic) {
    literal.cType = static_cast<int16_t>(CLI_CTYPE_INDEX::DbChar);
    literal.sqlType = nullable(bytes > longCharacterLength ? SQLDD_LVCDBCS : SQLDD_VCDBCS);
    literal.length = static_cast<int32_t>(bytes / 2);
  } else {
    literal.sqlType = nullable(bytes > longCharacterLength ? SQLDD_LVCMIXED : SQLDD_VCMIXED);
    literal.length = static_cast<int32_t>(bytes);
  }
  return true;
}

// G'...' and N'...'.
bool typeGraphicLiteral(std::string_view value, ScannedLiteral& literal) {
  if (!isQuotedFrom(value, 1)) return false;
  // Drops the prefix letter and both quotes, three characters in all. The length set below counts
  // two-byte characters, not bytes.
  literal.value = String(value.substr(2, value.size() - 3));
  literal.cType = static_cast<int16_t>(CLI_CTYPE_INDEX::DbChar);
  literal.sqlType =
      nullable(literal.value.size() > longCharacterLength ? SQLDD_LVCDBCS : SQLDD_VCDBCS);
  literal.length = static_cast<int32_t>(literal.value.size() / 2);
  return true;
}

// X'...' and BX'...', whose quote is at `open`: two hexadecimal digits a byte.
bool typeHexLiteral(const cliStmt& stmt, std::string_view value, size_t open,
                    ScannedLiteral& literal) {
  if (!isQuotedFrom(value, open)) return false;
  const std::string_view digits = value.substr(open + 1, value.size() - open - 2);
  // An odd number of digits would leave half a byte, so X'4A6' is malformed, while X'4A6F' gives
  // the two bytes 4A and 6F.
  if (digits.size() % 2 != 0 || !std::ranges::all_of(digits, isHexDigit)) return false;
  for (size_t at = 0; at < digits.size(); at += 2) {
    // Bytes are appended, so `literal` must arrive with an empty value.
    literal.value += static_cast<char>(hexValue(digits[at]) << 4 | hexValue(digits[at + 1]));
  }
  const bool large = literal.value.size() > longBinaryLength;
  literal.cType = static_cast<int16_t>(CLI_CTYPE_INDEX::Binary);
  literal.sqlType = binaryStringsAsBinary(stmt) ? nullable(large ? SQLDD_VARBINARY : SQLDD_BINARY)
                                                : nullable(large ? SQLDD_LVBYTES : SQLDD_VBYTES);
  literal.length = static_cast<int32_t>(literal.value.size());
  return true;
}

// DATE '...': the text between the quotes.
bool typeDateLiteral(std::string_view value, ScannedLiteral& literal) {
  // Searching for the quotes instead of expecting them at fixed places lets this serve DATE('...')
  // too, which LiteralRewrite::function hands over as a whole call. DATE '2024-01-31' gives a
  // value of length 10.
  const size_t open = value.find('\'');
  const size_t close = open == value.npos ? value.npos : value.find('\'', open + 1);
  if (close == value.npos) return false;
  literal.value = String(value.substr(open + 1, close - open - 1));
  literal.sqlType = nullable(SQLDD_VCMIXED);
  literal.length = static_cast<int32_t>(literal.value.size());
  return true;
}

// Gives a literal its value, C type and server type; false when it is malformed.
bool typeLiteral(const cliStmt& stmt, std::string_view value, const CharMap& map,
                 ScannedLiteral& literal) {
  const size_t n = value.size();
  // `value` must not be empty; CLI_scnAddParamMarker returns before this call when it is.
  const char upper = asciiUpper(value.front());
  const bool quoteSecond = n >= 2 && value[1] == '\'';
  // The default for every form; the graphic and hexadecimal forms overwrite it.
  literal.cType = static_cast<int16_t>(CLI_CTYPE_INDEX::Char);
  if (value.front() == '\'') return typeCharacterLiteral(*stmt.pDbcInfo, value, map, literal);
  if ((upper == 'G' || upper == 'N') && quoteSecond) return typeGraphicLiteral(value, literal);
  if (upper == 'X' && quoteSecond) return typeHexLiteral(stmt, value, 1, literal);
  if (upper == 'B' && n >= 3 && asciiUpper(value[1]) == 'X' && value[2] == '\'') {
    return typeHexLiteral(stmt, value, 2, literal);
  }
  if (equalsIgnoringCase(value.substr(0, 4), "DATE")) return typeDateLiteral(value, literal);
  if (equalsIgnoringCase(value, "NULL")) {
    literal.isNull = true;
    literal.sqlType = nullable(SQLDD_VCMIXED);
    literal.length = 1;
    return true;
  }
  // Whatever has matched no form so far must be a number, so a plain name fails in typeNumber and
  // counts as malformed.
  literal.value = String(value);
  return typeNumber(value, literal);
}

// An argument less the block comments and blanks around it.
std::string_view withoutComments(std::string_view value) {
  constexpr std::string_view blanks = " \t\r\n";
  for (;;) {
    value = trimRight(trimLeft(value, blanks), blanks);
    if (value.starts_with("/*")) {
      const size_t end = value.find("*/", 2);
      if (end == std::string_view::npos) return value;
      value.remove_prefix(end + 2);
    } else if (value.ends_with("*/") && value.size() >= 4) {
      const size_t start = value.rfind("/*", value.size() - 3);
      if (start == std::string_view::npos) return value;
      value.remove_suffix(value.size() - start);
    } else {
      return value;
    }
  }
}

}  // namespace

// Both rewriters send their markers and literals through here, so the two share one numbering from
// 1: in "a = ? AND b = 5" the literal is number 2. Success does not mean that a literal was
// stored, since empty text, markers, CAST and described calls return early; callers that put a
// marker in the text must check valuesStored as well.
SQLRETURN CLI_scnAddParamMarker(cliStmt* stmt, cliScanInfo* info, int32_t column,
                                std::string_view text, const CharMap& map, cliDiagArea* diag) {
  if (!stmt || !info) return SQL_SUCCESS;
  // The marker of {? = call ...} takes number 1, so the first argument becomes number 2. This must
  // come before anything else is counted.
  if (stmt->fReturnMarker && info->markerCount == 0) info->markerCount = 1;
  const std::string_view value = CLI_utlStrTrim(valuePart(withoutComments(text), map));
  if (value.empty()) return SQL_SUCCESS;
  if (value == "?") {
    ++info->markerCount;
    return SQL_SUCCESS;
  }
  if (stmt->fCallDescribe && !anySubstitution(*stmt->pDbcInfo)) {
    stmt->fLiteralArgs = true;
    return SQL_SUCCESS;
  }
  // A CAST is not stored as a literal. Its marker counts only when it stands before the first
  // quote: CAST(? AS INT) counts one, CAST('a?' AS CHAR(2)) none.
  if (equalsIgnoringCase(value.substr(0, 4), "CAST")) {
    const std::string_view rest = value.substr(4);
    const size_t marker = rest.find('?');
    if (marker != rest.npos && marker < rest.find('\'')) ++info->markerCount;
    return SQL_SUCCESS;
  }
  ScannedLiteral literal;
  if (!typeLiteral(*stmt, value, map, literal)) {
    if (diag) CLI_errPostMsg(Msg::InvalidSqlSyntax, *diag, SQL_NO_ROW_NUMBER, column);
    return SQL_ERROR;
  }
  // markLiteral gets the number that the literal is about to take, so it runs before the count
  // goes up.
  info->markLiteral(info->markerCount + 1);
  literal.marker = ++info->markerCount;
  ++info->literalCount;
  info->literals.push_back(std::move(literal));
  // Tells replace() and readRow() that values are held; without it they leave the text as written.
  info->valuesStored = true;
  return SQL_SUCCESS;
}

namespace {

// The text is a view into the statement, so a token is usable only while the statement's string is
// unchanged.
struct Token {
  std::string_view text;
  size_t start = 0;  // in the rewritten part
  size_t end() const { return start + text.size(); }
};

// Walks the statement from `from` with a window of three tokens and builds the new text in out_.
// At each moment out_ holds the rewritten form of part_ up to copied_; text_ itself changes only
// in finish(), since part_, rest_ and the tokens all point into it.
class LiteralRewrite {
 public:
  LiteralRewrite(cliDbc& dbc, cliStmt& stmt, String& text, size_t from, const CharMap& map)
      : dbc_(dbc),
        stmt_(stmt),
        text_(text),
        from_(from),
        map_(map),
        withClientOptimization_(clientOptimizationSubstitutes(dbc)) {}

  SQLRETURN run();
  int32_t cursorNameAt() const { return cursorNameAt_; }

 private:
  Token next() {
    const std::string_view token = CLI_scnNextToken(dbc_, rest_, map_);
    // The start comes from pointer arithmetic, so tokens must lie inside part_. The empty token at
    // the end is placed at part_.size() instead.
    return {token, token.empty() ? part_.size() : static_cast<size_t>(token.data() - part_.data())};
  }
  // `end` must not lie before copied_, so replacements have to come in text order.
  void copyThrough(size_t end) {
    out_.append(part_.substr(copied_, end - copied_));
    copied_ = end;
  }
  bool replace(size_t from, size_t to, std::string_view literal, std::string_view marker = "?");
  void countMarkersBefore();
  bool isLiteral(ClauseKind clause, const Token& previous, const Token& current,
                 const Token& after) const;
  // `opening` is the "(" after the function's name, already read.
  void function(Token& current, const Token& opening);
  void replaceLiteral(Token& current, Token& after);
  void finish();

  cliDbc& dbc_;
  cliStmt& stmt_;
  String& text_;
  const size_t from_;
  const CharMap& map_;
  const bool withClientOptimization_;
  std::string_view part_;
  std::string_view rest_;
  String out_;
  size_t copied_ = 0;
  int32_t replaced_ = 0;
  // Stays -1 when the statement has no WHERE CURRENT OF.
  int32_t cursorNameAt_ = -1;
};

// Markers ahead of the rewritten part keep their numbers.
void LiteralRewrite::countMarkersBefore() {
  // Skipping quotes and comments keeps a "?" inside them from being counted.
  for (std::string_view rest = std::string_view(text_).substr(0, from_); !rest.empty();) {
    if (CLI_scnSkipCommentOrQuote(map_, rest, true) != Region::None) continue;
    if (CLI_scnStepChar(map_, rest) == "?") {
      CLI_scnAddParamMarker(&stmt_, &stmt_.scanInfo, 1, "?", map_, nullptr);
    }
  }
}

bool LiteralRewrite::replace(size_t from, size_t to, std::string_view literal,
                             std::string_view marker) {
  // On false, out_ and copied_ are as before, so the literal is later copied like the text around
  // it. On true, "WHERE a = 5" with the range 10 to 11 becomes "WHERE a = ?".
  if (CLI_scnAddParamMarker(&stmt_, &stmt_.scanInfo, 1, literal, map_, nullptr) != SQL_SUCCESS ||
      !stmt_.scanInfo.valuesStored) {
    return false;
  }
  copyThrough(from);
  out_ += marker;
  copied_ = to;
  ++replaced_;
  return true;
}

bool LiteralRewrite::isLiteral(ClauseKind clause, const Token& previous, const Token& current,
                               const Token& after) const {
  using enum ClauseKind;
  const bool searchClause =
      clause == Where || clause == Having || clause == Values || clause == Set;
  const bool joinClause = clause == From || clause == On || clause == Exists;
  // Without client optimization, only string literals in WHERE, HAVING, VALUES and SET qualify;
  // with it, numbers and the FROM, ON and EXISTS parts do too.
  if (!searchClause && !(joinClause && withClientOptimization_)) return false;
  const char c = current.text.front();
  if (c == '\'') return true;
  if (!withClientOptimization_) return false;
  const bool number =
      isAsciiDigit(c) || (c == '.' && current.text.size() > 1 && isAsciiDigit(current.text[1]));
  if (number) return true;
  // The token before tells a sign from an operator: in "a = -5" the "-" belongs to the number, in
  // "a - 5" it stays and only the 5 is replaced.
  const bool sign = (current.text == "+" || current.text == "-") && !after.text.empty() &&
                    isAsciiDigit(after.text.front()) && !previous.text.empty() &&
                    std::string_view("<=(>").find(previous.text.front()) != std::string_view::npos;
  return sign;
}

// A function call's arguments are copied as written; their markers still count.
void LiteralRewrite::function(Token& current, const Token& opening) {
  const Token name = current;
  // The depth starts at 1 because the opening parenthesis has been read. On return `current` is
  // the matching ")", or empty if the text ended first.
  int depth = 1;
  current = opening;
  for (current = next(); !current.text.empty(); current = next()) {
    if (current.text == "?") CLI_scnAddParamMarker(&stmt_, &stmt_.scanInfo, 1, "?", map_, nullptr);
    if (current.text == "(") ++depth;
    if (current.text == ")" && --depth == 0) break;
  }
  // DATE is the exception to copying, under client optimization and whichever clause it stands in.
  if (!withClientOptimization_ || !equalsIgnoringCase(name.text, "DATE") || current.text.empty()) {
    return;
  }
  // DATE('...') with one string literal as its whole argument.
  std::string_view argument = part_.substr(name.end(), current.start - name.end());
  argument = trimRight(trimLeft(trimLeft(argument, " \t\r\n").substr(1), " \t\r\n"), " \t\r\n");
  std::string_view inner = argument;
  const std::string_view only = CLI_scnNextToken(dbc_, inner, map_);
  // The second read must find nothing, which proves that the string is the whole argument. It also
  // means no marker was counted inside the call, so the literal gets the right number.
  if (only.starts_with('\'') && CLI_scnNextToken(dbc_, inner, map_).empty()) {
    // The entire call is passed as the literal, and typeDateLiteral takes the date from between
    // its quotes.
    replace(name.start, current.end(), part_.substr(name.start, current.end() - name.start),
            "DATE( CAST( ? AS VARCHAR(255) ) )");
  }
}

SQLRETURN LiteralRewrite::run() {
  stmt_.fLiteralsReplaced = false;
  // Must come before the first literal is recorded, or the literals would take the numbers of
  // markers that stand ahead of them.
  countMarkersBefore();
  part_ = std::string_view(text_).substr(from_);
  rest_ = part_;
  ClauseKind clause = ClauseKind::None;
  bool afterCurrentOf = false;
  Token previous;
  Token current = next();
  Token after = next();
  while (!current.text.empty()) {
    const ClauseKind kind = CLI_scnClassifyClause(current.text, after.text);
    if (kind == ClauseKind::Marker) {
      CLI_scnAddParamMarker(&stmt_, &stmt_.scanInfo, 1, "?", map_, nullptr);
    } else if (kind == ClauseKind::Function) {
      function(current, after);
      // The old `after` was the opening parenthesis, which function() has used up, so the token
      // behind the call is read anew.
      after = next();
    } else if (kind == ClauseKind::EndOfStatement) {
      break;
    } else if (kind != ClauseKind::None) {
      clause = kind;
      afterCurrentOf = kind == ClauseKind::CurrentOf;
    } else if (afterCurrentOf) {
      copyThrough(current.end());
      // Measured in out_ because replacements move the text: turning 'abc' into ? shifts what
      // follows by four characters. The copy just before brings out_ up to this token, so its size
      // is the position right after it.
      cursorNameAt_ = static_cast<int32_t>(out_.size());
      clause = ClauseKind::None;
      afterCurrentOf = false;
    } else if (isLiteral(clause, previous, current, after)) {
      replaceLiteral(current, after);
    }
    previous = current;
    current = after;
    after = next();
  }
  finish();
  return SQL_SUCCESS;
}

// A signed number is one literal: the sign and the number after it go together.
void LiteralRewrite::replaceLiteral(Token& current, Token& after) {
  if (current.text.front() != '+' && current.text.front() != '-') {
    replace(current.start, current.end(), current.text);
    return;
  }
  // If the pair is not accepted, the sign stays and the number gets its own turn in run(). "- 5"
  // is refused because of the blank, and ends up as "- ?".
  if (replace(current.start, after.end(),
              part_.substr(current.start, after.end() - current.start))) {
    // Moves past the number as well, so that run() does not replace it a second time.
    current = after;
    after = next();
  }
}

// The text takes the rewritten part only when a literal was replaced.
void LiteralRewrite::finish() {
  if (replaced_ == 0) {
    // The markers counted on the way are dropped too, as the statement stays as it was.
    stmt_.scanInfo.reset();
    return;
  }
  copyThrough(part_.size());
  // This has to be the last step: changing text_ invalidates part_ and rest_.
  text_.replace(from_, text_.size() - from_, out_);
  stmt_.fLiteralsReplaced = true;
}

// The rows of INSERT ... VALUES: each element that is a single literal becomes a marker.
class ValuesRewrite {
 public:
  ValuesRewrite(cliStmt& stmt, String& text, size_t from, const CharMap& map, cliDiagArea& diag)
      : stmt_(stmt), text_(text), from_(from), map_(map), diag_(diag) {}

  SQLRETURN run();

 private:
  // A Literal becomes a marker, an Expression is copied as written, and one Refused element keeps
  // the entire statement from being rewritten.
  enum class Element { Literal, Expression, Refused };
  // GiveUp ends in success with the literals still in the text, Error in SQL_ERROR.
  enum class RowEnd { Closed, GiveUp, Error };
  Element classify(std::string_view element) const;
  RowEnd readRow(size_t& at, String& out, bool& wroteSomething);
  bool giveUp() {
    // Drops the literals recorded from earlier rows, because the text that held their markers is
    // thrown away.
    stmt_.scanInfo.reset();
    return false;
  }

  cliStmt& stmt_;
  String& text_;
  const size_t from_;
  const CharMap& map_;
  cliDiagArea& diag_;
};

// Expects leading blanks to be gone. This is a first sorting by form: 5E passes as a Literal, but
// typeNumber refuses it and readRow then copies it as written. NULL and G'...' count as
// expressions.
ValuesRewrite::Element ValuesRewrite::classify(std::string_view element) const {
  element = trimRight(element, " ");
  if (element.empty()) return Element::Refused;
  const char first = asciiUpper(element.front());
  const bool hexPrefix =
      (first == 'X' && element.size() > 1 && element[1] == '\'') ||
      (first == 'B' && element.size() > 2 && asciiUpper(element[1]) == 'X' && element[2] == '\'');
  if (element.front() == '\'' || hexPrefix) {
    std::string_view rest = element.substr(element.find('\''));
    if (CLI_scnSkipCommentOrQuote(map_, rest, false) != Region::Closed) return Element::Refused;
    // 'a' || 'b' starts like a literal but has text behind its first string, so it is refused.
    return rest.empty() ? Element::Literal : Element::Refused;  // a second string, or more
  }
  int signs = 0, points = 0;
  for (size_t at = 0; at < element.size(); ++at) {
    const char c = element[at];
    if (c == '+' || c == '-') {
      const bool afterExponent = at > 0 && asciiUpper(element[at - 1]) == 'E';
      // A sign may stand only at the front or right after an E: -1.5E+3 is a literal, 1-2 an
      // expression.
      if (++signs > 2 || (at > 0 && !afterExponent)) return Element::Expression;
    } else if (c == '.') {
      if (++points > 1) return Element::Expression;
    } else if (!isAsciiDigit(c) && asciiUpper(c) != 'E') {
      return Element::Expression;
    }
  }
  // Digits and E alone also fit a name such as E5, so the first character decides.
  return isAsciiDigit(element.front()) || element.front() == '.' || signs > 0 ? Element::Literal
                                                                              : Element::Expression;
}

// One row, "(" elements ")", from its "(" at `at` to just after its ")"; each literal element
// becomes a marker in `out`.
ValuesRewrite::RowEnd ValuesRewrite::readRow(size_t& at, String& out, bool& wroteSomething) {
  String& sql = text_;
  ++at;
  size_t elementStart = at;
  int depth = 0;
  bool rowClosed = false;
  out += '(';
  while (!rowClosed) {
    // The text ended before the row's closing parenthesis.
    if (at >= sql.size()) return RowEnd::GiveUp;
    const char c = sql[at];
    if (c == '\'') {
      std::string_view rest = std::string_view(sql).substr(at);
      if (CLI_scnSkipCommentOrQuote(map_, rest, false) != Region::Closed) return RowEnd::GiveUp;
      // `rest` is the tail of the text, so its size gives the position after the string. Jumping
      // there keeps commas and parentheses inside strings from ending an element.
      at = sql.size() - rest.size();
      continue;
    }
    if (c == '?' || sql.compare(at, 2, "/*") == 0 || sql.compare(at, 2, "--") == 0) {
      return RowEnd::GiveUp;  // a statement with markers or comments stays as written
    }
    // The trims here and in classify() strip only ' ', so the other blanks are turned into it. The
    // length stays the same, and offsets remain valid.
    if (c == '\t' || c == '\r' || c == '\n') sql[at] = ' ';
    if (c == '(') ++depth;
    // Only depth 0 ends an element: the comma in f(a, b) stands at depth 1 and belongs to the
    // expression.
    if ((c == ',' || c == ')') && depth == 0) {
      const std::string_view element =
          trimLeft(std::string_view(sql).substr(elementStart, at - elementStart), " ");
      const Element kind = classify(element);
      // Tested before Refused, because classify() refuses empty elements too: (1,,2) is a syntax
      // error, while (1, ) only leaves the statement alone.
      if (trimRight(element, " ").empty() && c == ',') {
        CLI_errPostMsg(Msg::InvalidSqlSyntax, diag_, SQL_NO_ROW_NUMBER, SQL_NO_COLUMN_NUMBER);
        return RowEnd::Error;
      }
      if (kind == Element::Refused) return RowEnd::GiveUp;
      // The order of the conditions ensures that expressions are not recorded. A literal that
      // could not be stored is copied, so text and marker numbers stay in step.
      const bool recorded = kind == Element::Literal &&
                            CLI_scnAddParamMarker(&stmt_, &stmt_.scanInfo, 1, element, map_,
                                                  nullptr) == SQL_SUCCESS &&
                            stmt_.scanInfo.valuesStored;
      out += recorded ? std::string_view("?") : std::string_view(element);
      wroteSomething = wroteSomething || recorded;
      rowClosed = c == ')';
      if (!rowClosed) out += ',';
      elementStart = at + 1;
    } else if (c == ')') {
      --depth;
    }
    ++at;
  }
  out += ')';
  return RowEnd::Closed;
}

// Rewrites all rows or none: "VALUES (1, 'a'), (2, f(3))" becomes "VALUES (?,?), (?,f(3))" with
// three literals, but a marker or comment in any row leaves every literal in place.
SQLRETURN ValuesRewrite::run() {
  stmt_.fLiteralsReplaced = false;
  String& sql = text_;
  size_t at = from_;
  for (; at < sql.size() && sql[at] != '('; ++at) {
    if (sql.compare(at, 2, "/*") == 0 || sql.compare(at, 2, "--") == 0) return SQL_SUCCESS;
  }
  if (at == sql.size()) return SQL_SUCCESS;
  const size_t listStart = at;
  String out;
  bool wroteSomething = false;
  for (;;) {
    if (const RowEnd row = readRow(at, out, wroteSomething); row != RowEnd::Closed) {
      return row == RowEnd::Error ? SQL_ERROR : (giveUp(), SQL_SUCCESS);
    }
    // Between rows: a "," and the next "(", or the end of the list.
    size_t look = at;
    while (look < sql.size() && isSqlBlank(sql[look])) ++look;
    // `look` runs ahead while `at` stays just after the last row, so blanks, or a comma with no
    // row behind it, remain in the text untouched.
    if (look >= sql.size() || sql[look] != ',') break;
    ++look;
    while (look < sql.size() && isSqlBlank(sql[look])) ++look;
    if (look >= sql.size() || sql[look] != '(') break;
    out += ", ";
    at = look;
  }
  // Rows made only of expressions give no reason to change the text.
  if (!wroteSomething) return giveUp(), SQL_SUCCESS;
  sql.replace(listStart, at - listStart, out);  // up to just after the last row's ")"
  stmt_.fLiteralsReplaced = true;
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN CLI_scnSubstituteLiterals(cliDbc& dbc, cliStmt& stmt, String& text, size_t from,
                                    const CharMap& map, int32_t& cursorNameAt) {
  LiteralRewrite rewrite(dbc, stmt, text, from, map);
  const SQLRETURN rc = rewrite.run();
  // Valid even when no literal was replaced, since out_ then matched the text; -1 means there is
  // no cursor name.
  cursorNameAt = rewrite.cursorNameAt();
  return rc;
}

SQLRETURN CLI_scnSubstituteInsertValues(cliStmt& stmt, String& text, size_t from,
                                        const CharMap& map, cliDiagArea& diag) {
  return ValuesRewrite(stmt, text, from, map, diag).run();
}

}  // namespace zn8
