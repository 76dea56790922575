// Statement forms that need more than classification: XQUERY expressions, SET statements of the
// special registers that the driver tracks, and the target of an INSERT.
#include <charconv>

#include "api/util.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

using enum StmtType;

// The word counts only with a blank and at least one more byte after it: "XQUERY 1" has 8 bytes
// and passes, while "XQUERY " has 7 and does not. The size test comes first, so text[word.size()]
// stays within the text.
bool beginsWithXquery(std::string_view text) {
  constexpr std::string_view word = "XQUERY";
  text = trimLeft(text, " \t\r\n");
  return text.size() > word.size() + 1 && equalsIgnoringCase(text.substr(0, word.size()), word) &&
         isSqlBlank(text[word.size()]);
}

// A name's position here is the number that CLI_scnNoteSpecialRegister stores, so the order is
// part of the result: ROUND_CEILING gives 3. Reordering the names changes the stored values.
constexpr std::string_view roundingModeNames[] = {"ROUND_HALF_EVEN", "ROUND_HALF_UP", "ROUND_DOWN",
                                                  "ROUND_CEILING", "ROUND_FLOOR"};

// The words that name each register, before its value.
struct RegisterForm {
  StmtType type;
  // The five words of the DECFLOAT form fill the array, so a reader must also stop at its end and
  // not count on an empty word.
  std::array<std::string_view, 5> words;  // up to the first empty one
};

// One type may have several forms, and valueOf tries each of them. The words follow the SET rows
// of the full table in tables.cpp; a type with a row there but no form here is classified, yet
// valueOf finds no value for it.
constexpr RegisterForm registerForms[] = {
    {SetCurrentQueryOpt, {"SET", "CURRENT", "QUERY", "OPTIMIZATION"}},
    {SetSchema, {"SET", "CURRENT", "SCHEMA"}},
    {SetSchema, {"SET", "SCHEMA"}},
    {SetSqlid, {"SET", "CURRENT", "SQLID"}},
    {SetPackagePath, {"SET", "CURRENT", "PACKAGE", "PATH"}},
    {SetDecfloatRounding, {"SET", "CURRENT", "DECFLOAT", "ROUNDING", "MODE"}},
    {SetImplicitXmlparse, {"SET", "CURRENT", "IMPLICIT", "XMLPARSE", "OPTION"}},
    {SetPath, {"SET", "CURRENT", "PATH"}},
    {SetPath, {"SET", "CURRENT", "FUNCTION", "PATH"}},
};

// The text after the words that name the register and after "=", or nothing when the statement
// has another form.
std::optional<std::string_view> valueOf(const cliDbc& dbc, std::string_view text,
                                        const CharMap& map, StmtType type) {
  for (const RegisterForm& form : registerForms) {
    if (form.type != type) continue;
    // Each form starts again from the whole text, because the token calls move `rest` forward even
    // when a later word differs.
    std::string_view rest = text;
    bool matches = true;
    for (std::string_view word : form.words) {
      if (word.empty()) break;
      if (!equalsIgnoringCase(CLI_scnNextToken(dbc, rest, map), word)) {
        matches = false;
        break;
      }
    }
    if (!matches) continue;
    // After the last word only a blank, "=" or the end may follow, so SET SCHEMA'ABC' yields
    // nothing.
    if (!rest.empty() && !isSqlBlank(rest.front()) && rest.front() != '=') return std::nullopt;
    rest = trimLeft(rest, " \t\r\n");
    // The "=" is optional: " = 'ABC' " and " 'ABC' " both give 'ABC' with its quotes. When nothing
    // follows, the result is an empty view rather than nullopt, and the caller has to test for
    // both.
    if (rest.starts_with('=')) rest = trimLeft(rest.substr(1), " \t\r\n");
    return trimRight(rest, " \t\r\n");
  }
  return std::nullopt;
}

std::string_view firstWord(std::string_view value) {
  return value.substr(0, std::min(value.find_first_of(" \t\r\n"), value.size()));
}

}  // namespace

// Marks the statement as a query of type Select with subtype Xquery. `stmt` may be null, as it is
// when CLI_scnNativeText calls; then only `result` is filled. Empty text is refused before
// `result` is touched.
SQLRETURN CLI_scnPrefixXQuery(cliDbc& dbc, cliStmt* stmt, std::string_view text, ScanResult& result,
                              cliDiagArea& diag) {
  if (text.empty()) {
    CLI_errPostSqlca(CLI_errInitSqlca("SQLCLIXQ", Sqlcode::emptyStatement), diag);
    return SQL_ERROR;
  }
  result.type = Select;
  result.subType = Xquery;
  result.fQuery = true;
  if (stmt) stmt->fQuery = true;
  // The text ends up with the keyword exactly once: "xquery 1" stays as it is, and "for $i in x"
  // becomes "XQUERY for $i in x".
  result.text = beginsWithXquery(text) ? String(text) : concat("XQUERY ", text);
  (void)dbc;
  return SQL_SUCCESS;
}

// Works without a statement handle. Text that already begins with XQUERY skips the ordinary scan,
// and `page` plays no part for it.
SQLRETURN CLI_scnNativeText(cliDbc& dbc, std::string_view text, CodePage page, ScanResult& result,
                            cliDiagArea& diag) {
  if (beginsWithXquery(text)) return CLI_scnPrefixXQuery(dbc, nullptr, text, result, diag);
  return CLI_scnScanStatement(dbc, nullptr, text, page, true, result, diag);
}

// Keeps what the statement assigns, until it has run: a SET that fails or never runs changes
// nothing, and a marker's value is not known here.
SQLRETURN CLI_scnNoteSpecialRegister(cliStmt& stmt, std::string_view text, StmtType type,
                                     const CharMap& map) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // Both are cleared before anything else, so that each early return and each type without a case
  // leaves no value from a statement scanned earlier on the same handle.
  stmt.scannedRegisters = {};
  stmt.iScannedRegisterValue.reset();
  const std::optional<std::string_view> found = valueOf(dbc, text, map, type);
  if (!found || found->empty() || found->starts_with('?')) return SQL_SUCCESS;
  const std::string_view value = *found;
  ScannedRegisters& registers = stmt.scannedRegisters;
  switch (type) {
    case SetCurrentQueryOpt: {
      const std::string_view level = firstWord(value);
      int32_t number = 0;
      // from_chars must consume the whole word, so "5" is taken while "5x" and "+5" are not, and a
      // number too large for int32_t is reported as an error. In these cases the value stays unset
      // and the call still succeeds.
      const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), number);
      // Ten characters hold the largest int32_t, 2147483647. Leading zeros count towards the
      // limit.
      constexpr size_t longestLevel = 10;
      if (error == std::errc{} && end == level.data() + level.size() &&
          level.size() <= longestLevel) {
        stmt.iScannedRegisterValue = number;
      }
      break;
    }
    case SetSchema:
    case SetSqlid: {
      std::string_view name = value;
      if (name.starts_with('\'')) {
        // Takes what lies between the first and the last quote: in 'ABC' the last quote is at 4,
        // so substr(1, 3) gives ABC. With an opening quote alone rfind gives 0, and the rest of
        // the text is taken.
        name = name.substr(1, name.rfind('\'') > 0 ? name.rfind('\'') - 1 : name.size());
      }
      if (name.empty()) break;
      if (equalsIgnoringCase(name, "USER")) {
        // USER stands for the authorization id of the connection. While that is not known, the
        // schema stays empty instead of becoming the word USER.
        if (dbc.currentAuthId.empty()) break;
        registers.schema = dbc.currentAuthId;
      } else {
        registers.schema = String(name);
      }
      break;
    }
    // The two paths and the XMLPARSE option are kept as written, with their quotes and the commas
    // of a list.
    case SetPackagePath: registers.packagePath = String(value); break;
    case SetImplicitXmlparse: registers.implicitXmlParse = String(value); break;
    case SetPath: registers.functionPath = String(value); break;
    case SetDecfloatRounding: {
      // 'round_down' becomes 'ROUND_DOWN', then loses the opening quote and all from the next
      // quote on, which leaves ROUND_DOWN and the value 2.
      String name = asciiUpper(firstWord(value));
      if (name.starts_with('\'')) name = String(std::string_view(name).substr(1));
      if (const size_t quote = name.find('\''); quote != name.npos) name.resize(quote);
      const auto* known = std::ranges::find(roundingModeNames, std::string_view(name));
      if (known != std::end(roundingModeNames)) {
        stmt.iScannedRegisterValue = static_cast<int32_t>(known - std::begin(roundingModeNames));
      }
      // ROUND_HALF_EVEN, the longest known name, has 15 characters. An unknown name up to that
      // length still sets roundingModeGiven but leaves iScannedRegisterValue empty, so the two
      // together tell an unknown mode from none.
      constexpr size_t longestName = 15;
      registers.roundingModeGiven = !name.empty() && name.size() <= longestName;
      break;
    }
    default: break;
  }
  return SQL_SUCCESS;
}

// The result is a view into `text` and lives no longer than it does. A position equal to the size
// is allowed and gives nullopt, as there is no name left to read.
std::optional<std::string_view> CLI_scnCursorNameAt(std::string_view text, int32_t at) {
  if (at < 0 || static_cast<size_t>(at) > text.size()) return std::nullopt;
  std::string_view rest = trimLeft(text.substr(static_cast<size_t>(at)), " \t\r\n");
  if (rest.starts_with('"')) {
    for (size_t end = 1; end < rest.size(); ++end) {
      if (rest[end] != '"') continue;
      if (end + 1 < rest.size() && rest[end + 1] == '"') {
        ++end;  // a doubled quote is part of the name
        continue;
      }
      // The quotes stay in the result: for "a""b" the loop passes the pair at 2 and 3, stops at 5
      // and returns all six characters. A name whose quote is never closed gives nullopt.
      return rest.substr(0, end + 1);
    }
    return std::nullopt;
  }
  const std::string_view name =
      rest.substr(0, std::min(rest.find_first_of(" \t\r\n;)"), rest.size()));
  return name.empty() ? std::nullopt : std::optional(name);
}

std::optional<InsertTarget> CLI_scnGetInsertTable(const cliDbc& dbc, std::string_view text,
                                                  bool valuesForm) {
  const CharMap map(dbc.fUnicodeApp ? cpUtf8 : dbc.cpLocalChar);
  std::string_view rest = text;
  if (!equalsIgnoringCase(CLI_scnNextToken(dbc, rest, map), "INSERT") ||
      !equalsIgnoringCase(CLI_scnNextToken(dbc, rest, map), "INTO")) {
    return std::nullopt;
  }
  const std::string_view table = CLI_scnNextToken(dbc, rest, map);
  if (table.empty()) return std::nullopt;
  const std::string_view ending = valuesForm ? "VALUES" : "SELECT";
  // Inside parentheses the ending word does not count, so a column named VALUES in the column list
  // does not end the target.
  int depth = 0;
  for (;;) {
    const std::string_view token = CLI_scnNextToken(dbc, rest, map);
    // An empty token means the end of the text; without this test the loop would not end for a
    // statement that lacks the ending word.
    if (token.empty()) return std::nullopt;
    if (token == "(") ++depth;
    if (token == ")") --depth;
    if (depth <= 0 && equalsIgnoringCase(token, ending)) {
      // Tokens are views into `text`, so subtracting pointers gives offsets. In INSERT INTO T (A)
      // VALUES (1), `from` is 12 and `to` is 18, and the target is "T (A) ", with the column list
      // and the blank before VALUES.
      const size_t from = static_cast<size_t>(table.data() - text.data());
      const size_t to = static_cast<size_t>(token.data() - text.data());
      return InsertTarget{from, text.substr(from, to - from)};
    }
  }
}

}  // namespace zn8
