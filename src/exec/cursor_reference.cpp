// The cursor that a positioned UPDATE or DELETE names: found among the connection's statements, and
// renamed in the text to the name that the server knows it by.
#include <algorithm>
#include <charconv>

#include "capture/capture.h"
#include "exec/internal.h"
#include "platform/text.h"
#include "request/request.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

constexpr size_t longestName = 128;
constexpr char quote = '"';
constexpr std::string_view generatedPrefix = "SQL_CUR";
constexpr size_t packageLetters = 5;  // of the package name, from its fourth character
constexpr size_t packageLettersFrom = 3;
constexpr unsigned char firstNonAscii = 0x80;

struct NameInText {
  size_t start = 0;
  size_t length = 0;
};

// The name that a quoted reference gives: its doubled quotes stand for one.
String unquoted(std::string_view reference) {
  String name;
  for (size_t at = 1; at + 1 < reference.size(); ++at) {
    name += reference[at];
    if (reference[at] == quote) ++at;
  }
  return name;
}

// A quoted name keeps its case; a bare one is folded to upper case.
std::optional<NameInText> findName(std::string_view text, int32_t from, String& name) {
  const std::optional<std::string_view> reference = CLI_scnCursorNameAt(text, from);
  if (!reference || *reference == std::string_view("\"\"")) return std::nullopt;
  name = reference->front() == quote ? unquoted(*reference) : asciiUpper(*reference);
  // A character of several bytes cannot name one of the driver's cursors.
  if (std::ranges::any_of(name,
                          [](char c) { return static_cast<unsigned char>(c) >= firstNonAscii; })) {
    return std::nullopt;
  }
  if (name.size() > longestName) name.resize(longestName);
  return NameInText{static_cast<size_t>(reference->data() - text.data()), reference->size()};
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

// The open cursor of the section that the positioned statement names.
cliStmt* openCursorOf(const cliStmt& stmt) {
  if (!stmt.pCursorSectionId) return nullptr;
  for (const Owned<cliStmt>& other : stmt.pDbcInfo->stmtSlots) {
    if (other && other.get() != &stmt && other->isCursorOpen() &&
        other->sectionId == *stmt.pCursorSectionId) {
      return other.get();
    }
  }
  return nullptr;
}

}  // namespace

SQLRETURN CLI_execPlaceNamedCursor(cliStmt& stmt, cliDiagArea& diag) {
  cliStmt* cursor = openCursorOf(stmt);
  return cursor ? CLI_sqlPlaceForChange(*cursor, diag) : SQL_SUCCESS;
}

SQLRETURN CLI_execResolveCursorRef(cliStmt& stmt, cliDiagArea& diag) {
  if (stmt.iCursorNamePos < 0) return fail(diag, Msg::InvalidCursorName);
  String name;
  const std::optional<NameInText> found = findName(stmt.pszSqlStmt, stmt.iCursorNamePos, name);
  if (!found) return fail(diag, Msg::InvalidCursorName);
  const cliStmt* cursor = findCursor(stmt, name);
  if (!cursor) return fail(diag, Msg::InvalidCursorName);

  stmt.pCursorSectionId = cursor->sectionId;
  String& text = stmt.pszSqlStmt;
  // A captured section's package declares its cursor under the name that the capture gave it.
  const String declared =
      CLI_capDeclaredCursorName(*cursor).value_or(serverName(*stmt.pCursorSectionId));
  text.replace(found->start, found->length, declared);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return SQL_SUCCESS;
}

}  // namespace zn8
