// Translating ODBC escape clauses into the SQL of the connection's server family.
#include <charconv>

#include "api/util.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/text.h"
#include "scan/escapes.h"
#include "scan/internal.h"

namespace zn8 {
namespace {

using enum EscapeFn;

// The spelling that opened a clause, kept so that only its own kind may close it: a "{" ended by
// "*)--" is a syntax error.
enum class Delimiter { None, Short, Long };  // { }, or --(* *)--

// Nested clauses recurse; a text nested deeper than this is refused rather than exhausting the
// stack.
constexpr int deepestNesting = 64;
// An expanded REPEAT grows no text beyond this.
constexpr size_t longestTranslation = 2 * 1024 * 1024;

// The long forms begin with "--", which is also how an SQL comment begins, so callers test for a
// delimiter before they let the text be skipped as a comment.
Delimiter openingAt(std::string_view text) {
  if (text.starts_with('{')) return Delimiter::Short;
  if (text.starts_with("--(*") || text.starts_with("--*(")) return Delimiter::Long;
  return Delimiter::None;
}

// ")*--" begins with the same character as the end of an argument list, so a scan that counts
// parentheses has to ask this first. arguments() depends on that order.
Delimiter closingAt(std::string_view text) {
  if (text.starts_with('}')) return Delimiter::Short;
  if (text.starts_with("*)--") || text.starts_with(")*--")) return Delimiter::Long;
  return Delimiter::None;
}

// None would give 1, so callers establish that a delimiter is there before removing its width.
size_t widthOf(Delimiter delimiter) { return delimiter == Delimiter::Long ? 4 : 1; }

// Bytes that continue an unquoted name. prepare() uses them to find a leading function name, and
// countRewrite() to tell COUNT from the tail of a longer name such as MYCOUNT.
bool isWordByte(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '#' || c == '$' || c == '@';
}

// Escape keywords that may open a clause.
bool opensClause(EscapeFn fn) {
  // A keyword missing from this list is refused by clause(), or handed on as written for
  // Velmoran's short form. isFunction() is built on the same list, so a row added here also stops
  // being callable through {fn ...}.
  constexpr EscapeFn clauses[] = {Date, Time, Timestamp, Fn, Call, ReturnCall, OuterJoin, Escape};
  return std::ranges::count(clauses, fn) != 0;
}

// Rows that {fn ...} may not name.
bool isFunction(EscapeFn fn) {
  return !opensClause(fn) && fn != OpenDelimiter && fn != CloseDelimiter && fn != Hint;
}

// For these, addArgument() drops the blank argument that "()" yields, and emitFunction() skips its
// check for too few arguments. Both are needed for {fn CURDATE()} to pass.
bool takesNoArguments(EscapeFn fn) {
  constexpr EscapeFn none[] = {CurDate, CurTime, Now, Database, User, Pi};
  return std::ranges::count(none, fn) != 0;
}

std::string_view trimArgument(std::string_view text) { return trimRight(trimLeft(text, " \t")); }

// A pattern with ?1 to ?9 replaced by the arguments. Only the pattern's own markers are
// replaced: the text of an argument is never searched.
String fill(std::string_view pattern, std::span<const String> arguments) {
  String text;
  for (size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    const bool marker =
        c == '?' && at + 1 < pattern.size() && pattern[at + 1] >= '1' && pattern[at + 1] <= '9';
    if (!marker) {
      text += c;
      continue;
    }
    // The pre-increment steps over the digit as well, so the marker is consumed whole: "?2" gives
    // index 1.
    const size_t index = static_cast<size_t>(pattern[++at] - '1');
    // A marker without an argument vanishes. LOCATE with two arguments relies on this: a "?3" in
    // its pattern leaves nothing behind.
    if (index < arguments.size()) text += arguments[index];
  }
  return text;
}

// Whether a text holds a parameter marker outside its quoted sections.
bool holdsMarker(std::string_view text) {
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      // A doubled quote inside a literal closes it and reopens it at once, so 'it''s ?' is still
      // read as one quoted section and its question mark does not count.
      quote = c == quote ? 0 : quote;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      return true;
    }
  }
  return false;
}

// A pattern that repeats an argument would send a parameter marker in it twice, and the values
// bound would no longer match the markers.
bool repeatsAMarker(std::string_view pattern, std::span<const String> arguments) {
  // Patterns number their arguments with one digit, so those past the ninth cannot appear in one
  // and need no check.
  for (size_t k = 0; k < arguments.size() && k < 9; ++k) {
    const char marker[] = {'?', static_cast<char>('1' + k)};
    size_t uses = 0;
    for (size_t at = pattern.find({marker, 2}); at != std::string_view::npos;
         at = pattern.find({marker, 2}, at + 2)) {
      ++uses;
    }
    // Repeating an ordinary expression is allowed. With "?1 + ?1", the argument A passes, while a
    // bare ? is refused because one bound value would face two markers.
    if (uses > 1 && holdsMarker(arguments[k])) return true;
  }
  return false;
}

// One argument as read from the list, with nested clauses already replaced by their translation
// but not yet trimmed or stripped of parentheses.
struct Argument {
  String text;
  bool hasClause = false;  // an escape clause of its own was translated into it
};

// What the parsing half (callClause, fnClause, arguments) hands to the emitting half
// (emitFunction). Nothing is written to the output until the whole clause has been read, since the
// pattern may reorder or repeat arguments.
struct FunctionCall {
  const EscapeRow* row = nullptr;  // null: an unlisted function, or a CALL
  String name;                     // as it goes to the server
  bool hasList = false;
  Vector<Argument> arguments;
  String trailing;      // between the list's ")" and the closing delimiter
  bool closed = false;  // the list ended with the closing delimiter itself
  bool isCall = false;
};

// A recursive descent over the statement. Methods that take `text` by reference consume it from
// the front and append their result to `out`; a failure is returned at once through every level.
// whole() copies plain text and hands each clause to clause(), which picks a method by keyword.
// Each nested clause gets a Translator of its own, one level deeper, over the same EscapeScan.
class Translator {
 public:
  Translator(EscapeScan& scan, int depth)
      : scan_(scan), server_(scan.dbc.cliServerType), depth_(depth) {}

  SQLRETURN whole(std::string_view text, String& out);
  // `text` begins just after an opening delimiter; the clause is read through its closing one.
  SQLRETURN clause(std::string_view& text, Delimiter form, String& out);

 private:
  // Malformed clauses, unsupported forms and exceeded limits all end here, so the application sees
  // one message for them.
  SQLRETURN syntax() { return fail(scan_.diag, Msg::InvalidSqlSyntax); }
  bool velmoran() const { return server_.has(ServerType::Velmoran); }
  // Derby reads TIMESTAMPADD and TIMESTAMPDIFF itself and wants the interval by its name.
  bool namesIntervals() const { return server_.has(ServerType::Derby); }
  const EscapeRow* find(std::string_view name) const { return CLI_scnFindEscape(name, server_); }

  bool takeRegion(std::string_view& text, String* out);
  void takeChar(std::string_view& text, String* out);
  SQLRETURN nested(std::string_view& text, Delimiter form, String& out);
  SQLRETURN close(std::string_view& text, Delimiter form);
  SQLRETURN bodyUntilClose(std::string_view& text, Delimiter form, bool nestedAllowed,
                           String& body);

  SQLRETURN countRewrite(std::string_view& text, String& out, bool& rewritten);
  SQLRETURN nativeBody(std::string_view& text, String& out);
  SQLRETURN droppedBody(std::string_view& text);
  SQLRETURN hint(std::string_view& text, String& out);
  SQLRETURN unlistedClause(std::string_view keyword, std::string_view& text, String& out);
  SQLRETURN literalClause(EscapeFn fn, std::string_view& text, Delimiter form, String& out);
  SQLRETURN shapeTimestamp(String& literal);
  SQLRETURN outerJoin(std::string_view& text, Delimiter form, String& out);
  SQLRETURN returnCall(std::string_view& text, Delimiter form, String& out);
  SQLRETURN callClause(std::string_view& text, Delimiter form, String& out);
  SQLRETURN fnClause(std::string_view& text, Delimiter form, String& out);
  SQLRETURN arguments(std::string_view& text, Delimiter form, FunctionCall& call);
  // For a name without parentheses: everything up to the closing delimiter is kept as trailing
  // text, and a nested clause in it is refused.
  SQLRETURN listless(std::string_view& text, Delimiter form, FunctionCall& call) {
    if (auto rc = bodyUntilClose(text, form, false, call.trailing); rc != SQL_SUCCESS) return rc;
    return close(text, form);
  }
  SQLRETURN addArgument(Argument&& argument, FunctionCall& call);
  SQLRETURN prepare(const Argument& argument, bool mayWrap, String& prepared);
  SQLRETURN emitFunction(const FunctionCall& call, String& out);
  SQLRETURN prepareArguments(const FunctionCall& call, Vector<String>& prepared);
  SQLRETURN convertTarget(std::string_view text, String& prepared);
  SQLRETURN addCallMarkers(Vector<String>& prepared);
  SQLRETURN emitRepeat(const FunctionCall& call, String& out);
  String concatenation() const;
  SQLRETURN interval(const String& argument, EscapeFn fn, String& prepared);

  // Shared with the nested translators, so a diagnostic or return marker recorded at any depth
  // reaches the caller.
  EscapeScan& scan_;
  const Flags<ServerType> server_;
  const int depth_;
};

// Copies (or passes over, without `out`) a literal, a delimited name or a comment.
bool Translator::takeRegion(std::string_view& text, String* out) {
  // Without this test a clause opened by "--(*" would be taken for a "--" comment and copied
  // untranslated.
  if (openingAt(text) == Delimiter::Long) return false;
  std::string_view rest = text;
  // The skip works on a copy, so `text` is unchanged when no region starts here and the caller can
  // try something else.
  if (CLI_scnSkipCommentOrQuote(scan_.map, rest, true) == Region::None) return false;
  if (out) out->append(text.substr(0, text.size() - rest.size()));
  text = rest;
  return true;
}

void Translator::takeChar(std::string_view& text, String* out) {
  // Steps by the character map instead of by byte, so that part of a longer character is not
  // examined as if it were a delimiter or quote.
  const std::string_view character = CLI_scnStepChar(scan_.map, text);
  if (out) out->append(character);
}

SQLRETURN Translator::whole(std::string_view text, String& out) {
  const bool rewriteCount = scan_.dbc.flPatch1.has(Patch1::RewriteCount);
  while (!text.empty()) {
    // The order of the tests matters. Delimiters come before regions because the long form looks
    // like a comment, and regions come before the COUNT rewrite so that COUNT(x) inside a literal
    // stays untouched.
    if (const Delimiter form = openingAt(text); form != Delimiter::None) {
      text.remove_prefix(widthOf(form));
      if (auto rc = clause(text, form, out); rc != SQL_SUCCESS) return rc;
      continue;
    }
    // clause() consumes its own closing delimiter, so one met here has no opening partner.
    if (closingAt(text) != Delimiter::None) return syntax();
    if (takeRegion(text, &out)) continue;
    bool rewritten = false;
    if (rewriteCount) {
      // Applied to text outside clauses only; the bodies of clauses are collected by other methods
      // that do not call it.
      if (auto rc = countRewrite(text, out, rewritten); rc != SQL_SUCCESS) return rc;
    }
    if (!rewritten) takeChar(text, &out);
  }
  return SQL_SUCCESS;
}

SQLRETURN Translator::nested(std::string_view& text, Delimiter form, String& out) {
  text.remove_prefix(widthOf(form));
  // The outermost clause is at depth 0, so clause() still accepts depth 64 and refuses depth 65.
  // The calls that prepare() wraps count towards the same limit.
  return Translator(scan_, depth_ + 1).clause(text, form, out);
}

SQLRETURN Translator::close(std::string_view& text, Delimiter form) {
  if (closingAt(text) != form) return syntax();
  text.remove_prefix(widthOf(form));
  return SQL_SUCCESS;
}

// The rest of a clause, up to (not through) its closing delimiter.
SQLRETURN Translator::bodyUntilClose(std::string_view& text, Delimiter form, bool nestedAllowed,
                                     String& body) {
  for (;;) {
    // Running out of text means that the clause was never closed.
    if (text.empty()) return syntax();
    if (const Delimiter closing = closingAt(text); closing != Delimiter::None) {
      // The delimiter is left in place for close(), so callers can finish with the body first. A
      // closer of the other kind is an error, not text.
      return closing == form ? SQL_SUCCESS : syntax();
    }
    if (const Delimiter opening = openingAt(text); opening != Delimiter::None) {
      if (!nestedAllowed) return syntax();
      if (auto rc = nested(text, opening, body); rc != SQL_SUCCESS) return rc;
      continue;
    }
    // Taking literals and comments whole keeps a brace inside them from ending the clause: in {d
    // '}'} the first brace is data.
    if (!takeRegion(text, &body)) takeChar(text, &body);
  }
}

SQLRETURN Translator::clause(std::string_view& text, Delimiter form, String& out) {
  if (depth_ > deepestNesting) return syntax();
  // A long clause may name a vendor. Native and Drop finish it here; with any other outcome it
  // goes on to the keyword below, like a short clause.
  if (form == Delimiter::Long) {
    VendorOutcome outcome{};
    if (auto rc = CLI_scnParseVendorClause(text, outcome, scan_.diag); rc != SQL_SUCCESS) {
      return rc;
    }
    if (outcome == VendorOutcome::Native) return nativeBody(text, out);
    if (outcome == VendorOutcome::Drop) return droppedBody(text);
  }
  // Tested before the keyword is looked up, because a directive has no keyword and must not have
  // its contents translated.
  if (velmoran() && form == Delimiter::Short && text.starts_with('+')) return hint(text, out);

  text = trimLeft(text, " \t");
  // The quote and the equals sign end a keyword too, so {d'2024-01-31'} and {?=call p} need no
  // space after it.
  const size_t end = text.find_first_of(" \t'=}");
  if (end == text.npos) return syntax();
  const std::string_view keyword = text.substr(0, end);
  const String name = asciiUpper(keyword);
  const EscapeRow* row = find(name);
  // Function names share the table with the keywords, so finding a row is not enough: a clause
  // that starts with a function name instead of fn is not a known clause.
  if (!row || !opensClause(row->fn)) {
    return velmoran() && form == Delimiter::Short ? unlistedClause(name, text, out) : syntax();
  }
  text.remove_prefix(end);
  switch (row->fn) {
    case OuterJoin: return outerJoin(text, form, out);
    case ReturnCall: return returnCall(text, form, out);
    case Call: return callClause(text, form, out);
    case Fn: return fnClause(text, form, out);
    default: return literalClause(row->fn, text, form, out);
  }
}

// --*(VENDOR(JVQ),PRODUCT(ZN8) ... )*-- is our own SQL: it goes as written.
SQLRETURN Translator::nativeBody(std::string_view& text, String& out) {
  // Nested escape clauses are still translated; only the text around them goes unchanged.
  if (auto rc = bodyUntilClose(text, Delimiter::Long, true, out); rc != SQL_SUCCESS) return rc;
  return close(text, Delimiter::Long);
}

// Another vendor's clause: nothing of it is sent.
SQLRETURN Translator::droppedBody(std::string_view& text) {
  for (;;) {
    if (text.empty()) return syntax();
    if (closingAt(text) == Delimiter::Long) {
      text.remove_prefix(widthOf(Delimiter::Long));
      return SQL_SUCCESS;
    }
    // An inner long clause is run through the translator and its result thrown away, so that its
    // closing delimiter does not end the outer one. An error inside it is still returned. Short
    // braces need no such care and are passed over as characters.
    if (openingAt(text) == Delimiter::Long) {
      String discarded;
      if (auto rc = nested(text, Delimiter::Long, discarded); rc != SQL_SUCCESS) return rc;
      continue;
    }
    if (!takeRegion(text, nullptr)) takeChar(text, nullptr);
  }
}

// A Velmoran optimizer directive {+ ...} goes as written, braces included.
SQLRETURN Translator::hint(std::string_view& text, String& out) {
  // The plus sign is dropped because it is written again with the brace: {+ordered} becomes {+
  // ordered}. One space after the closing brace goes along with it.
  text.remove_prefix(1);
  out += "{+ ";
  size_t end = text.find('}');
  // Without a closing brace the rest of the text belongs to the directive, and no error is raised.
  end = end == text.npos ? text.size() : end + 1;
  if (end < text.size() && text[end] == ' ') ++end;
  out.append(text.substr(0, end));
  text.remove_prefix(end);
  return SQL_SUCCESS;
}

// A Velmoran server knows clauses of its own: they go as written.
SQLRETURN Translator::unlistedClause(std::string_view keyword, std::string_view& text,
                                     String& out) {
  const size_t end = scan_.map.find(text, '}');
  if (end == text.npos) return syntax();
  // `text` still begins with the keyword as the application wrote it, while `keyword` is the
  // upper-case copy of equal length. For "set x}" the result is "{ SET x}".
  out += concat("{ ", keyword, text.substr(keyword.size(), end + 1 - keyword.size()));
  text.remove_prefix(end + 1);
  return SQL_SUCCESS;
}

// Where the parts of yyyy-mm-dd hh:mm:ss stand.
constexpr size_t dateLength = 10;
// With the values here the time starts at 11, the separators stand at 13 and 16, and the whole is
// 19 long, as in 2024-01-31 10:20:30.
constexpr size_t timeStart = dateLength + 1;
constexpr size_t timeLength = 8;
constexpr size_t timestampLength = timeStart + timeLength;
constexpr size_t minuteSeparator = timeStart + 2;
constexpr size_t secondSeparator = minuteSeparator + 3;

// A timestamp at midnight, or on the base date, may be sent as the date or the time alone.
EscapeFn timestampAsDateOrTime(Flags<Patch1> patch1, String& literal) {
  // Only the exact length qualifies, so a timestamp with a fraction is never cut down and loses no
  // digits.
  if (literal.size() != timestampLength) return Timestamp;
  const std::string_view time = std::string_view(literal).substr(timeStart, timeLength);
  const std::string_view date = std::string_view(literal).substr(0, dateLength);
  // Midnight is tested before the base date, so with both patches set 1900-01-01 00:00:00 is sent
  // as a date.
  if (patch1.has(Patch1::MidnightTimestampAsDate) && (time == "00:00:00" || time == "00.00.00")) {
    literal = String(date);
    return Date;
  }
  if (patch1.has(Patch1::BaseDateTimestampAsTime) &&
      (date == "1899-12-30" || date == "1900-01-01")) {
    literal = String(time);
    return Time;
  }
  return Timestamp;
}

// {d '...'}, {t '...'}, {ts '...'} and {escape '...'}.
SQLRETURN Translator::literalClause(EscapeFn fn, std::string_view& text, Delimiter form,
                                    String& out) {
  String body;
  if (auto rc = bodyUntilClose(text, form, true, body); rc != SQL_SUCCESS) return rc;
  if (auto rc = close(text, form); rc != SQL_SUCCESS) return rc;
  String literal(trimArgument(body));
  if (literal.empty()) return syntax();
  // The quotes are taken off because the checks and positions below count from the first digit. An
  // ESCAPE literal keeps its quotes.
  if (fn != Escape && literal.starts_with('\'')) {
    if (literal.size() < 2 || !literal.ends_with('\'')) return syntax();
    literal = literal.substr(1, literal.size() - 2);
  }
  if (fn == Timestamp) fn = timestampAsDateOrTime(scan_.dbc.flPatch1, literal);
  // The row is looked up again by kind, since a timestamp may have just become a date or a time
  // and then needs that pattern instead.
  const EscapeRow* row = find(fn == Date ? "D" : fn == Time ? "T" : fn == Escape ? "ESCAPE" : "TS");
  if (!row) return syntax();
  if (fn == Timestamp) {
    if (auto rc = shapeTimestamp(literal); rc != SQL_SUCCESS) return rc;
  }
  out += fill(row->pattern, std::span(&literal, 1));
  return SQL_SUCCESS;
}

// The server's form of a timestamp: yyyy-mm-dd-hh.mm.ss, or for Velmoran the text unquoted in
// DATETIME (...), which may hold nothing but a timestamp's characters.
SQLRETURN Translator::shapeTimestamp(String& literal) {
  if (velmoran()) {
    // This text goes out without quotes, so any character beyond these could be read as SQL. At
    // least a full date is required as well.
    const bool plain = std::ranges::all_of(literal, [](char c) {
      return isAsciiDigit(c) || c == ' ' || c == '-' || c == ':' || c == '.';
    });
    return literal.size() < dateLength || !plain ? syntax() : SQL_SUCCESS;
  }
  // 2024-01-31 10:20:30.5 becomes 2024-01-31-10.20.30.5. The size tests keep the writes inside the
  // text, and a date alone is left as it is.
  if (literal.size() > timeStart) literal[dateLength] = '-';
  if (literal.size() >= timestampLength) literal[minuteSeparator] = literal[secondSeparator] = '.';
  return SQL_SUCCESS;
}

// The join is already valid SQL for the server, so only the delimiters and the keyword are
// removed. A clause nested in it is refused.
SQLRETURN Translator::outerJoin(std::string_view& text, Delimiter form, String& out) {
  String body;
  if (auto rc = bodyUntilClose(text, form, false, body); rc != SQL_SUCCESS) return rc;
  out += body;
  return close(text, form);
}

// {? = call p(...)}: the first marker takes the procedure's return value.
SQLRETURN Translator::returnCall(std::string_view& text, Delimiter form, String& out) {
  text = trimLeft(text, " \t");
  if (!text.starts_with('=')) return syntax();
  text = trimLeft(text.substr(1), " \t");
  // A search without a hit yields npos, which is cut to the size so that remove_prefix stays
  // within the text.
  const size_t end = std::min(text.find_first_of(" \t()}"), text.size());
  if (!equalsIgnoringCase(text.substr(0, end), "CALL")) return syntax();
  text.remove_prefix(end);
  // Recorded on the scan even when there is no statement; the statement gets its own flag only if
  // there is one.
  scan_.fReturnMarker = true;
  if (scan_.stmt) scan_.stmt->fReturnMarker = true;
  return callClause(text, form, out);
}

SQLRETURN Translator::callClause(std::string_view& text, Delimiter form, String& out) {
  text = trimLeft(text, " \t");
  size_t end = 0;
  for (bool quoted = false; end < text.size(); ++end) {
    const char c = text[end];
    // Quotes keep a space inside the name, as in "MY PROC"(?). Without them the name would end at
    // MY.
    if (c == '"') quoted = !quoted;
    if (c == '\t' || c == '(' || c == ')' || c == '}' || (c == ' ' && !quoted)) break;
  }
  // A name that reaches the end of the text has no closing delimiter after it.
  if (end == text.size()) return syntax();
  FunctionCall call;
  // "CALL " is made part of the name and `row` stays null, so emitFunction() writes the call by
  // the same path as an unlisted function.
  call.name = concat("CALL ", text.substr(0, end));
  call.isCall = true;
  // A name with "!" cannot be described by the server as it stands.
  const std::string_view name = text.substr(0, end);
  if (cliStmt* stmt = scan_.stmt; stmt && stmt->fCallDescribe &&
                                  scan_.dbc.can(Capability::CallDescribe) &&
                                  name.find('!') != name.npos && name.find('"') == name.npos) {
    stmt->fCallDescribe = false;
  }
  if (end == 0) return syntax();
  text = trimLeft(text.substr(end), " \t");
  if (text.starts_with('(')) {
    text.remove_prefix(1);
    call.hasList = true;
    if (auto rc = arguments(text, form, call); rc != SQL_SUCCESS) return rc;
  } else {
    // One semicolon or line break directly after the name is dropped, so it does not reach the
    // server as trailing text.
    if (text.starts_with(';') || text.starts_with('\n')) text.remove_prefix(1);
    if (auto rc = listless(text, form, call); rc != SQL_SUCCESS) return rc;
  }
  return emitFunction(call, out);
}

SQLRETURN Translator::fnClause(std::string_view& text, Delimiter form, String& out) {
  text = trimLeft(text, " \t");
  size_t end = 0;
  for (bool quoted = false; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '"') quoted = !quoted;
    // Any closing delimiter ends the name, so a function without parentheses, as in {fn NAME}, is
    // not read together with its brace.
    if (c == '\t' || c == '(' || (c == ' ' && !quoted) ||
        closingAt(text.substr(end)) != Delimiter::None) {
      break;
    }
  }
  if (end == text.size() || end == 0) return syntax();
  FunctionCall call;
  call.name = asciiUpper(text.substr(0, end));
  // An unlisted name is no error: `row` stays null and the call goes to the server under its
  // upper-case name.
  call.row = find(call.name);
  if (call.row && !isFunction(call.row->fn)) return syntax();
  text = trimLeft(text.substr(end), " \t");
  if (text.starts_with('(')) {
    text.remove_prefix(1);
    call.hasList = true;
    if (auto rc = arguments(text, form, call); rc != SQL_SUCCESS) return rc;
  } else if (call.row) {
    return syntax();  // a known function needs its parentheses, as in {fn CURDATE()}
  } else if (auto rc = listless(text, form, call); rc != SQL_SUCCESS) {
    return rc;
  }
  return emitFunction(call, out);
}

// Reads the argument list after its "(", then the clause through its closing delimiter.
SQLRETURN Translator::arguments(std::string_view& text, Delimiter form, FunctionCall& call) {
  // Counts open parentheses, starting with the list's own. In "a, f(b,c))" the second comma is met
  // at depth 2 and stays in its argument, so the list holds two arguments.
  int depth = 1;
  Argument current;
  while (!call.closed) {
    if (text.empty()) return syntax();
    if (const Delimiter closing = closingAt(text); closing != Delimiter::None) {
      // ")*--" may end the list and the clause at once.
      if (depth != 1 || closing != form || !text.starts_with(')')) return syntax();
      text.remove_prefix(widthOf(closing));
      call.closed = true;
      return addArgument(std::move(current), call);
    }
    if (const Delimiter opening = openingAt(text); opening != Delimiter::None) {
      // The translation joins the argument's text, so {fn ...} inside a larger expression keeps
      // its surroundings. The flag then stops prepare() from translating the result a second time.
      if (auto rc = nested(text, opening, current.text); rc != SQL_SUCCESS) return rc;
      current.hasClause = true;
      continue;
    }
    if (takeRegion(text, &current.text)) continue;
    const char c = text.front();
    if (c == '(') ++depth;
    // The decrement sits in the condition and takes place for each ")", including those that only
    // close an inner call and are then copied below.
    if ((c == ')' && --depth == 0) || (c == ',' && depth == 1)) {
      text.remove_prefix(1);
      if (auto rc = addArgument(std::move(current), call); rc != SQL_SUCCESS) return rc;
      current = Argument{};
      if (c == ')') break;
      continue;
    }
    takeChar(text, &current.text);
  }
  // What follows the list inside the clause is kept for emitFunction() to place.
  if (auto rc = bodyUntilClose(text, form, false, call.trailing); rc != SQL_SUCCESS) return rc;
  return close(text, form);
}

SQLRETURN Translator::addArgument(Argument&& argument, FunctionCall& call) {
  const EscapeFn fn = call.row ? call.row->fn : Other;
  // "()" arrives here as one blank argument. It is dropped for functions without arguments, kept
  // for RAND and LOCATE and for calls without a row, and refused for other listed functions.
  if (trimArgument(argument.text).empty()) {
    if (takesNoArguments(fn)) return SQL_SUCCESS;
    if (call.row && fn != Rand && fn != Locate) return syntax();
  }
  // Checked before the push, so the list never grows past the count in the row; too few can only
  // be seen at the end, in emitFunction().
  if (call.row && call.row->arguments != anyArguments &&
      call.arguments.size() >= call.row->arguments) {
    return syntax();
  }
  call.arguments.push_back(std::move(argument));
  return SQL_SUCCESS;
}

// Enclosing parentheses go (those of a subquery stay), and a function call that the application
// wrote without a clause of its own is translated as if it had one.
SQLRETURN Translator::prepare(const Argument& argument, bool mayWrap, String& prepared) {
  std::string_view text = trimArgument(argument.text);
  for (;;) {
    // Each round removes one pair, so ((A)) becomes A.
    if (!text.starts_with('(') || !text.ends_with(')')) break;
    int depth = 0;
    size_t match = 0;
    for (std::string_view rest = text; !rest.empty();) {
      // A parenthesis inside a literal must not be counted.
      if (takeRegion(rest, nullptr)) continue;
      const char c = rest.front();
      rest.remove_prefix(1);
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        // The position of the partner of the first parenthesis. In "(a)+(b)" it is 2 while the
        // last character is at 6, so the pair does not enclose the whole and must stay.
        match = text.size() - rest.size() - 1;
        break;
      }
    }
    // Further opening parentheses are skipped as well, so ((SELECT ...)) is recognised as a
    // subquery from its outermost pair.
    const std::string_view inner = trimLeft(text.substr(1), " \t(");
    if (match != text.size() - 1 || startsWithWord(inner, "SELECT")) break;
    text = trimArgument(text.substr(1, text.size() - 2));
  }
  prepared.assign(text);
  size_t word = 0;
  // The leading name is put in upper case for the lookup and stays so in the result. Quoted names
  // and literals are not changed, as a quote is not a word byte.
  while (word < prepared.size() && (isWordByte(prepared[word]) || prepared[word] == '.')) {
    prepared[word] = asciiUpper(prepared[word]);
    ++word;
  }
  const EscapeRow* row = find(std::string_view(prepared).substr(0, word));
  const bool isCall = trimLeft(std::string_view(prepared).substr(word), " \t").starts_with('(');
  if (!mayWrap || argument.hasClause || !row || !isFunction(row->fn) || !isCall) {
    return SQL_SUCCESS;
  }
  String wrapped;
  // The argument is written as a clause and sent through whole(): length(x) becomes {fn
  // LENGTH(x)}. Text after the call, such as " + 1", is read as the clause's trailing text. The
  // deeper level keeps this recursion bounded.
  const String clause = concat("{fn ", prepared, "}");
  if (auto rc = Translator(scan_, depth_ + 1).whole(clause, wrapped); rc != SQL_SUCCESS) return rc;
  prepared = concat(wrapped, " ");
  return SQL_SUCCESS;
}

// The interval may be written bare or in single quotes. TIMESTAMPADD gets the suffix that follows
// its count, TIMESTAMPDIFF the code, and Derby the name itself.
SQLRETURN Translator::interval(const String& argument, EscapeFn fn, String& prepared) {
  String name = asciiUpper(trimArgument(argument));
  if (name.starts_with('\'')) {
    if (name.size() < 2 || !name.ends_with('\'')) return syntax();
    name = name.substr(1, name.size() - 2);
  }
  const std::optional<Interval> found = CLI_scnFindInterval(name);
  if (!found) return syntax();
  if (namesIntervals()) {
    prepared = name;
  } else {
    prepared = fn == TimestampAdd ? String(found->suffix) : concat(found->code);
  }
  return SQL_SUCCESS;
}

// A count of several tokens is multiplied as a whole.
String parenthesizedCount(const cliDbc& dbc, const CharMap& map, const String& count) {
  std::string_view rest = count;
  int tokens = 0;
  while (!CLI_scnNextToken(dbc, rest, map).empty()) ++tokens;
  return tokens > 1 ? concat("(", count, ")") : count;
}

SQLRETURN Translator::emitFunction(const FunctionCall& call, String& out) {
  const EscapeFn fn = call.row ? call.row->fn : Other;
  if (call.row && call.row->arguments != anyArguments &&
      call.arguments.size() < call.row->arguments &&
      !(fn == Locate && call.arguments.size() == 2) && !takesNoArguments(fn)) {
    return syntax();  // too few arguments
  }
  // Decided before the arguments are prepared, since emitRepeat() prepares the value itself and
  // needs the count as it was written.
  if (fn == Repeat && (call.row->pattern.empty() || !scan_.dbc.can(Capability::RepeatFunction))) {
    return emitRepeat(call, out);
  }
  // Sized in advance, because prepareArguments() assigns by index.
  Vector<String> prepared(call.arguments.size());
  if (auto rc = prepareArguments(call, prepared); rc != SQL_SUCCESS) return rc;
  if (call.isCall) {
    if (auto rc = addCallMarkers(prepared); rc != SQL_SUCCESS) return rc;
  }
  if (!call.row) {  // a CALL or an unlisted function: the list is built here
    out += call.name;
    if (!call.hasList) {
      out += call.trailing;
      return SQL_SUCCESS;
    }
    out += '(';
    for (size_t k = 0; k < prepared.size(); ++k) out += concat(k ? "," : "", prepared[k]);
    out += concat(call.trailing, ")");
    return SQL_SUCCESS;
  }
  String pattern(call.row->pattern);
  // The type overwrites the start of the pattern. Both "CHAR  " and "DOUBLE" are six characters
  // long, so a CONVERT pattern has to begin with a slot of that width.
  if (fn == Convert) pattern.replace(0, prepared[1].size(), prepared[1]);
  // The comma travels with the optional argument, so the pattern must not hold one before ?3; with
  // two arguments neither appears.
  if (fn == Locate && prepared.size() == 3) prepared[2] = concat(", ", prepared[2]);
  // A suffix that begins with "*" multiplies the count. For A + 1 the parentheses are needed, or
  // only the 1 would be multiplied.
  if (fn == TimestampAdd && prepared.size() > 1 && prepared[0].starts_with('*')) {
    prepared[1] = parenthesizedCount(scan_.dbc, scan_.map, prepared[1]);
  }
  // Tested after the arguments have taken their final form and before anything is written.
  if (repeatsAMarker(pattern, prepared)) return syntax();
  out += concat(fill(pattern, prepared), call.trailing);
  return SQL_SUCCESS;
}

// Each argument as it goes into the pattern: intervals and CONVERT's target are words of their own.
SQLRETURN Translator::prepareArguments(const FunctionCall& call, Vector<String>& prepared) {
  const EscapeFn fn = call.row ? call.row->fn : Other;
  // A function call in an argument of Mdy is left untranslated, though trimming and upper case
  // still apply.
  const bool mayWrap = fn != Mdy;
  for (size_t k = 0; k < call.arguments.size(); ++k) {
    const String& text = call.arguments[k].text;
    SQLRETURN rc = SQL_SUCCESS;
    if (k == 0 && (fn == TimestampAdd || fn == TimestampDiff)) {
      rc = interval(text, fn, prepared[k]);
    } else if (k == 1 && fn == Convert) {
      rc = convertTarget(text, prepared[k]);
    } else {
      rc = prepare(call.arguments[k], mayWrap, prepared[k]);
    }
    if (rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

// CONVERT goes to text (SQL_CHAR, or its number) or to a double (SQL_DOUBLE).
SQLRETURN Translator::convertTarget(std::string_view text, String& prepared) {
  constexpr std::string_view charType = "SQL_CHAR";
  constexpr std::string_view doubleType = "SQL_DOUBLE";
  const std::string_view target = trimLeft(text, " \t");
  const bool toChar =
      target.starts_with("1") || equalsIgnoringCase(target.substr(0, charType.size()), charType);
  if (!toChar && !equalsIgnoringCase(target.substr(0, doubleType.size()), doubleType)) {
    return syntax();
  }
  prepared = toChar ? "CHAR  " : "DOUBLE";
  return SQL_SUCCESS;
}

// Each argument of a CALL is passed on with its position, counted from 1. Without a statement both
// pointers are null.
SQLRETURN Translator::addCallMarkers(Vector<String>& prepared) {
  for (size_t k = 0; k < prepared.size(); ++k) {
    if (auto rc =
            CLI_scnAddParamMarker(scan_.stmt, scan_.stmt ? &scan_.stmt->scanInfo : nullptr,
                                  static_cast<int32_t>(k + 1), prepared[k], scan_.map, &scan_.diag);
        rc != SQL_SUCCESS) {
      return rc;
    }
  }
  return SQL_SUCCESS;
}

// What joins two strings on this server: the text between the markers of its CONCAT.
String Translator::concatenation() const {
  const EscapeRow* row = find("CONCAT");
  const std::string_view pattern = row ? row->pattern : "?1 CONCAT ?2";
  // In "?1 CONCAT ?2" this is 2 and the second marker is at 10, which leaves " CONCAT " with its
  // spaces. The pattern must hold both markers in this order.
  const size_t first = pattern.find("?1") + 2;
  return String(pattern.substr(first, pattern.find("?2") - first));
}

// REPEAT for servers without it: the string concatenated with itself.
SQLRETURN Translator::emitRepeat(const FunctionCall& call, String& out) {
  String value;
  // Both arguments are read by index, so the row for REPEAT has to require two of them for the
  // check in emitFunction() to cover this.
  if (auto rc = prepare(call.arguments[0], true, value); rc != SQL_SUCCESS) return rc;
  const std::string_view count = trimLeft(call.arguments[1].text, " \t");
  int64_t times = 0;
  // The count must be a plain integer, since the text is expanded here; a parameter marker or an
  // expression is refused. The conversion skips no leading blanks, hence the trim above.
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), times);
  const std::string_view after(end, count.data() + count.size());
  const String joint = concatenation();
  const auto grown = [&] { return static_cast<uint64_t>(times) * (value.size() + joint.size()); };
  if (error != std::errc{} || !trimLeft(after, " \t").empty() ||
      static_cast<uint64_t>(times) > longestTranslation || grown() > longestTranslation) {
    return syntax();
  }
  if (times > 1 && holdsMarker(value)) return syntax();  // as repeatsAMarker
  out += value;
  // The value is already written once, so the loop starts at 1: 'ab' three times gives 'ab' CONCAT
  // 'ab' CONCAT 'ab' where the joint is " CONCAT ".
  for (int64_t k = 1; k < times; ++k) out += concat(joint, value);
  out += call.trailing;
  return SQL_SUCCESS;
}

// With the COUNT rewrite, COUNT(expression) counts rows: COUNT(*). COUNT(DISTINCT ...) stays.
SQLRETURN Translator::countRewrite(std::string_view& text, String& out, bool& rewritten) {
  const std::string_view word = CLI_scnCountAggregate().name;
  // The character before is taken from the output, because the input has already moved past it.
  // Returning success with `rewritten` still false tells whole() to copy the character as usual.
  if (!startsWithWord(text, word) || (!out.empty() && isWordByte(out.back()))) return SQL_SUCCESS;
  std::string_view rest = trimLeft(text.substr(word.size()), " ");
  if (!rest.starts_with('(')) return SQL_SUCCESS;
  std::string_view inner = trimLeft(rest.substr(1), " ");
  if (inner.starts_with('*') || startsWithWord(inner, "DISTINCT")) return SQL_SUCCESS;
  const size_t innerStart = text.size() - inner.size();
  int depth = 1;
  // Looks for the parenthesis that ends COUNT, passing over inner pairs and literals. The
  // expression is dropped unread, including any escape clause in it.
  while (depth > 0) {
    if (inner.empty()) return syntax();
    if (takeRegion(inner, nullptr)) continue;
    const char c = inner.front();
    inner.remove_prefix(1);
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
  }
  // "COUNT( a+b ) FROM T" gives "COUNT( *)": the text up to the expression is kept as written, and
  // scanning resumes at " FROM T".
  out.append(text.substr(0, innerStart));
  out += "*)";
  text = inner;
  rewritten = true;
  return SQL_SUCCESS;
}

}  // namespace

// Empty text succeeds with an empty result. After an error `out` may hold the part translated so
// far, so callers must go by the return code. `text` must not point into `out`, which is cleared
// first.
SQLRETURN CLI_scnTranslateEscapes(EscapeScan& scan, std::string_view text, String& out) {
  out.clear();
  return Translator(scan, 0).whole(text, out);
}

}  // namespace zn8
