// The vendor clause of a long-form escape: --(*VENDOR(name),PRODUCT(name) ... *)--
#include "diag/diag.h"
#include "platform/text.h"
#include "scan/escapes.h"

namespace zn8 {
namespace {

void skipBlanks(std::string_view& text) { text = trimLeft(text, " \t"); }

// Blanks before the word go even when it doesn't match; the word itself goes only on a match. What
// follows the word isn't looked at here: both callers go on to takeName, which demands "(", so
// VENDORX( still ends as a syntax error.
bool takeWord(std::string_view& text, std::string_view word) {
  skipBlanks(text);
  if (text.size() < word.size() || !equalsIgnoringCase(text.substr(0, word.size()), word)) {
    return false;
  }
  text.remove_prefix(word.size());
  return true;
}

// "(" name ")", with the name trimmed and upper-cased.
std::optional<String> takeName(std::string_view& text) {
  skipBlanks(text);
  if (!text.starts_with('(')) return std::nullopt;
  text.remove_prefix(1);
  skipBlanks(text);
  // The name ends at the first ")", so it can't hold one itself. Blanks inside it stay: "( a b )"
  // gives "A B", and "()" gives an empty name, not nullopt.
  const size_t close = text.find(')');
  if (close == text.npos) return std::nullopt;
  String name = asciiUpper(trimRight(text.substr(0, close), " \t"));
  text.remove_prefix(close + 1);
  return name;
}

}  // namespace

SQLRETURN CLI_scnParseVendorClause(std::string_view& text, VendorOutcome& outcome,
                                   cliDiagArea& diag) {
  // Parsing moves a copy, so a syntax error leaves the caller's text and outcome untouched.
  std::string_view rest = text;
  if (!takeWord(rest, "VENDOR")) return fail(diag, Msg::InvalidSqlSyntax);
  const std::optional<String> vendor = takeName(rest);
  skipBlanks(rest);
  if (!vendor || !rest.starts_with(',')) return fail(diag, Msg::InvalidSqlSyntax);
  rest.remove_prefix(1);
  if (!takeWord(rest, "PRODUCT")) return fail(diag, Msg::InvalidSqlSyntax);
  const std::optional<String> product = takeName(rest);
  if (!product) return fail(diag, Msg::InvalidSqlSyntax);

  // takeName has upper-cased both names, so product(odbc) matches too.
  if (*vendor == "JVQ" && *product == "ZN8") {
    outcome = VendorOutcome::Native;
  } else if (*vendor == "MICROSOFT" && *product == "ODBC") {
    outcome = VendorOutcome::Translate;
  } else {
    outcome = VendorOutcome::Drop;
  }
  text = rest;
  return SQL_SUCCESS;
}

}  // namespace zn8
