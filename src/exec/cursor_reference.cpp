// The cursor that a positioned UPDATE or DELETE names: found among the connection's statements, and
// renamed in the text to the name that the server knows it by.
#include <algorithm>
#include <charconv>

#include "exec/internal.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr size_t longestName = 128;
constexpr char quote = '"';
constexpr std::string_view generatedPrefix = "SQL_CUR";
constexpr size_t packageLetters = 5;  // of the package name, from its fourth character
constexpr size_t packageLettersFrom = 3;
constexpr unsigned char firstNonAscii = 0x80;

bool endsName(char c) { return c == ' ' || c == '\t' || c == ')'; }

struct NameInText {
  size_t start = 0;
  size_t length = 0;
};

// A quoted name runs to its closing quote and keeps its case; a bare one is folded to upper case.
std::optional<NameInText> findName(std::string_view text, size_t from, String& name) {
  size_t start = text.find_first_not_of(" \t", std::min(from, text.size()));
  if (start == std::string_view::npos) return std::nullopt;
  size_t length = 0;
  if (text[start] == quote) {
    const size_t closing = text.find(quote, start + 1);
    if (closing == std::string_view::npos || closing == start + 1) return std::nullopt;
    length = closing + 1 - start;
    name = String(text.substr(start + 1, length - 2));
  } else {
    while (start + length < text.size() && !endsName(text[start + length])) ++length;
    name = asciiUpper(text.substr(start, length));
  }
  if (length == 0) return std::nullopt;
  // A character of several bytes cannot name one of the driver's cursors.
  if (std::ranges::any_of(name,
                          [](char c) { return static_cast<unsigned char>(c) >= firstNonAscii; })) {
    return std::nullopt;
  }
  if (name.size() > longestName) name.resize(longestName);
  return NameInText{start, length};
}

const cliStmt* findCursor(const cliStmt& stmt, std::string_view name) {
  for (const Owned<cliStmt>& other : stmt.pDbcInfo->stmtSlots) {
    if (!other || other.get() == &stmt || other->fStaticStmt || !other->pProgramId ||
        !other->pCursorName) {
      continue;
    }
    if (std::string_view(*other->pCursorName) == name) return other.get();
  }
  return nullptr;
}

// The name under which the server declared the cursor of that section.
String serverName(const cliSectionId& section) {
  String name(generatedPrefix);
  const std::string_view package = section.package;
  if (package.size() > packageLettersFrom) {
    name += package.substr(packageLettersFrom, packageLetters);
  }
  name += 'C';
  char digits[8];
  name.append(digits, std::to_chars(std::begin(digits), std::end(digits), section.number).ptr);
  return name;
}

}  // namespace

SQLRETURN CLI_execResolveCursorRef(cliStmt& stmt, cliDiagArea& diag) {
  if (stmt.iCursorNamePos < 0) return fail(diag, Msg::InvalidCursorName);
  String name;
  const std::optional<NameInText> found =
      findName(stmt.pszSqlStmt, size_t(stmt.iCursorNamePos), name);
  if (!found) return fail(diag, Msg::InvalidCursorName);
  const cliStmt* cursor = findCursor(stmt, name);
  if (!cursor) return fail(diag, Msg::InvalidCursorName);

  stmt.pCursorSectionId = cursor->sectionId;
  String& text = stmt.pszSqlStmt;
  text.replace(found->start, found->length, serverName(*stmt.pCursorSectionId));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return SQL_SUCCESS;
}

}  // namespace zn8
