// SQLSetCursorName and SQLGetCursorName: the names by which positioned statements name a cursor.
#include <algorithm>

#include "api/frame.h"
#include "csm/csm.h"
#include "exec/exec.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr size_t longestName = 128;
constexpr std::string_view keptPrefix =
    "SQLCURJ";  // a name of the driver's that the application may use
constexpr std::string_view reservedPrefixes[] = {"SQLCUR", "SQL_CUR"};
// A statement that holds no section is named for its handle; a section's name goes on from the
// package's letters, which never begin with a T.
constexpr std::string_view handleNamePrefix = "SQL_CURSTMT";
constexpr size_t shortestReservedName = 6;
constexpr char quote = '"';

const StateCheck<cliStmt> cursorClosed{[](const cliStmt& stmt) { return !stmt.isCursorOpen(); },
                                       Msg::InvalidCursorState};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isIdentifier(std::string_view name) {
  return !name.empty() && isLetter(name[0]) && std::ranges::all_of(name.substr(1), [](char c) {
    return isLetter(c) || isAsciiDigit(c) || c == '_';
  });
}

// Leading blanks and tabs, and trailing blanks, are not part of the name. In the text's UTF-8 no
// byte of a multi-byte character is a blank.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The name as it will be kept, or the message that refuses it.
std::optional<Msg> normalise(std::string_view given, String& name) {
  if (given.size() > longestName) return Msg::InvalidCursorName;
  const std::string_view text = trimmed(given);
  if (!text.empty() && text.front() == quote) {
    if (text.size() < 2 || text.back() != quote) return Msg::InvalidCursorName;
    name = String(text.substr(1, text.size() - 2));
    return std::nullopt;
  }
  name = asciiUpper(text);
  if (name.size() >= shortestReservedName && name.starts_with(keptPrefix)) return std::nullopt;
  if (name.size() >= shortestReservedName &&
      std::ranges::any_of(reservedPrefixes,
                          [&](std::string_view prefix) { return name.starts_with(prefix); })) {
    return Msg::InvalidCursorName;
  }
  if (!isIdentifier(name)) return Msg::InvalidCursorName;
  return std::nullopt;
}

bool usedByAnother(const cliStmt& stmt, std::string_view name) {
  if (stmt.fAppSuppliedSection) return false;
  return std::ranges::any_of(stmt.pDbcInfo->stmtSlots, [&](const Owned<cliStmt>& other) {
    return other && other.get() != &stmt && !other->fAppSuppliedSection && other->pCursorName &&
           *other->pCursorName == name;
  });
}

SQLRETURN CLI_execSetCursorName(cliStmt& stmt, AppText given) {
  if (given.isNull()) return fail(stmt.diag, Msg::InvalidArgument);
  if (given.hasBadLength()) return fail(stmt.diag, Msg::InvalidLength);
  String text;
  if (const SQLRETURN rc = postText(stmt.diag, given.read(*stmt.pDbcInfo, cpUtf8, text));
      failed(rc)) {
    return rc;
  }
  String name;
  if (const std::optional<Msg> refusal = normalise(text, name)) return fail(stmt.diag, *refusal);
  if (usedByAnother(stmt, name)) return fail(stmt.diag, Msg::InvalidCursorName);
  stmt.pCursorName = std::move(name);
  stmt.fAppCursorName = true;
  return SQL_SUCCESS;
}

bool runsAsCall(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::Call || (stmt.sStmtType == StmtType::AnonymousBlock &&
                                              stmt.pDbcInfo->can(Capability::AnonBlockAsCall));
}

// The name that the statement's cursor is known by, if it has one.
std::optional<std::string_view> nameOf(const cliStmt& stmt) {
  const auto own = [&]() -> std::optional<std::string_view> {
    if (!stmt.pCursorName) return std::nullopt;
    return std::string_view(*stmt.pCursorName);
  };
  const auto serverName = [&]() -> std::optional<std::string_view> {
    if (!stmt.pCCB) return std::nullopt;
    return std::string_view(stmt.pCCB->szCursorName);
  };
  if (stmt.fAppCursorName) return own();
  if ((stmt.pCursorName && stmt.pCursorName->starts_with(keptPrefix)) ||
      stmt.flState.has(cliStmtState::StmtMatched)) {
    return own();
  }
  if (runsAsCall(stmt)) return serverName();
  if (stmt.Section > 0) return own();
  if (stmt.Section == 0 && stmt.fStaticStmt) return serverName();
  if (stmt.Section == 0) return own();
  return std::nullopt;
}

// A cursor has a name before it opens, and whatever the statement runs, for the application to
// build its positioned statements with; a section taken later keeps it.
String handleName(const cliStmt& stmt) {
  return String(handleNamePrefix) + String(std::to_string(slotOf(stmt.hStmt)));
}

SQLRETURN CLI_execGetCursorName(cliStmt& stmt, const OutText& out) {
  if (out.data() && out.capacity() < 0) return fail(stmt.diag, Msg::InvalidLength);
  if (!stmt.pCursorName && !runsAsCall(stmt)) stmt.pCursorName = handleName(stmt);
  // Without a buffer the name's length is still told, so that it can be asked for first.
  const std::optional<std::string_view> name = nameOf(stmt);
  if (!name || name->empty()) return fail(stmt.diag, Msg::NoCursorName);
  return postText(stmt.diag, out.write(*stmt.pDbcInfo, *name, cpUtf8));
}

SQLRETURN setCursorName(const ApiFunction& api, SQLHSTMT hStmt, AppText name) {
  return onStatement(
      {api,
       {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, cursorClosed,
        Check::noDataNeeded}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt).text("pszCursor", name).integer("cbCursor", name.length());
      },
      [&](cliStmt& stmt) { return CLI_execSetCursorName(stmt, name); });
}

SQLRETURN getCursorName(const ApiFunction& api, SQLHSTMT hStmt, const OutText& out,
                        SQLSMALLINT* length) {
  return onStatement(
      {api, {Check::sessionAlive, Check::noOpenChain, Check::noLoadRunning, Check::noDataNeeded}},
      hStmt,
      [&](TraceArgs& t) {
        t.handle("hStmt", hStmt)
            .pointer("pszCursor", out.data())
            .integer("cbCursorMax", out.capacity())
            .pointer("pcbCursor", length)
            .outText("pszCursor", out)
            .outInteger("pcbCursor", length);
      },
      [&](cliStmt& stmt) { return CLI_execGetCursorName(stmt, out); });
}

}  // namespace
}  // namespace zn8

using namespace zn8;

extern "C" {

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT hStmt, SQLCHAR* pszCursor, SQLSMALLINT cbCursor) {
  return setCursorName(Api::SetCursorName, hStmt,
                       AppText::narrow(pszCursor, cbCursor).toTerminator());
}

SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT hStmt, SQLWCHAR* pszCursor, SQLSMALLINT cchCursor) {
  return setCursorName(Api::SetCursorNameW, hStmt,
                       AppText::wide(pszCursor, cchCursor).toTerminator());
}

SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT hStmt, SQLCHAR* pszCursor, SQLSMALLINT cbCursorMax,
                                   SQLSMALLINT* pcbCursor) {
  return getCursorName(Api::GetCursorName, hStmt,
                       OutText::narrow(pszCursor, cbCursorMax, pcbCursor), pcbCursor);
}

SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT hStmt, SQLWCHAR* pszCursor, SQLSMALLINT cchCursorMax,
                                    SQLSMALLINT* pcchCursor) {
  return getCursorName(Api::GetCursorNameW, hStmt,
                       OutText::wide(pszCursor, cchCursorMax, pcchCursor), pcchCursor);
}

}  // extern "C"
