// SQLExtendedPrepare: a prepare whose caller says what the statement is, how many markers it has
// and which statement attributes it runs with, so the driver's scan of the text is skipped.
#include <algorithm>

#include "exec/internal.h"
#include "exec/upcalls.h"
#include "scan/scan.h"

namespace zn8 {
namespace {

constexpr std::string_view xqueryPrefix = "XQUERY ";

// The kinds of query that the prepare and execute workers know as a plain SELECT.
constexpr StmtType selectForms[] = {
    StmtType::SelectForUpdate, StmtType::SelectForFetch,         StmtType::With,
    StmtType::Values,          StmtType::SelectOptimizeForNrows, StmtType::SelectInto};

StmtType mapped(StmtType given) {
  return std::ranges::count(selectForms, given) != 0 ? StmtType::Select : given;
}

// Whether a "--" comment outside quotes runs to the end of the text, so that a clause appended
// after it would be part of the comment.
bool endsInLineComment(std::string_view text) {
  char quote = 0;
  bool inComment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inComment) {
      inComment = c != '\n';
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      inComment = true;
      ++i;
    }
  }
  return inComment;
}

bool allowsOpenCursor(const cliStmt& stmt, StmtType type) {
  return stmt.stmtOptions.iCloseOpen != 0 || type == StmtType::Call ||
         (type == StmtType::AnonymousBlock && stmt.pDbcInfo->can(Capability::AnonBlockAsCall));
}

// The override file's entry for the text: its replacement, if it has one, and its attributes.
void applyOverride(cliStmt& stmt, String& text) {
  for (const cliSqlOverride& entry : stmt.pDbcInfo->sqlOverrides) {
    if (entry.stmtIn != text) continue;
    if (!entry.stmtOut.empty()) text = entry.stmtOut;
    execUpcalls.applyStatementAttributes(stmt, entry.stmtAttr);
    return;
  }
}

// A warning of one attribute is kept and the others are still set; an error ends the call.
SQLRETURN setAttributes(cliStmt& stmt, std::span<const ExtendedAttribute> attributes,
                        cliDiagArea& diag) {
  SQLRETURN result = SQL_SUCCESS;
  for (const ExtendedAttribute& attribute : attributes) {
    const auto value = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(attribute.value));
    const SQLRETURN rc =
        execUpcalls.setStatementAttribute(stmt, attribute.id, value, SQL_IS_INTEGER, diag);
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) return rc;
    result = worse(result, rc);
  }
  return result;
}

}  // namespace

SQLRETURN CLI_execExtendedPrepare(cliStmt& stmt, const ExtendedPrepare& call, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  stmt.flState.clear(cliStmtState::ExecDirect);
  const StmtType type = mapped(call.type);
  if (stmt.isCursorOpen() && !allowsOpenCursor(stmt, type))
    return fail(diag, Msg::InvalidCursorState);
  if (call.text.isNull()) return fail(diag, Msg::InvalidArgument);
  if (call.text.hasBadLength() || call.markers < 0) return fail(diag, Msg::InvalidLength);

  String text;
  const CodePage page = textPageOf(dbc, call.text);
  if (const SQLRETURN rc = postText(diag, call.text.read(AppCodePages(dbc), page, text));
      failed(rc))
    return rc;
  applyOverride(stmt, text);
  if (call.type == StmtType::Xquery && !beginsWithXqueryKeyword(text)) text.insert(0, xqueryPrefix);
  // A clause appended after the text must not become part of its closing comment.
  if (endsInLineComment(text)) text += '\n';

  stmt.sStmtSubType = call.type;
  stmt.sStmtType = call.type == StmtType::Xquery ? StmtType::Select : type;
  stmt.iNumParams = stmt.iParamsExpected = call.markers;
  stmt.flState = Flags<cliStmtState>{cliStmtState::Allocated, cliStmtState::ExtendedPrepare} |
                 (stmt.flState & cliStmtState::DefPrep);
  stmt.iRowCount = StmtExecution::noRowCount;
  if (!stmt.fStaticStmt) stmt.fCursorRefResolved = false;

  const SQLRETURN attributes = setAttributes(stmt, call.attributes, diag);
  if (failed(attributes)) return attributes;
  bool changed = false;
  if (const SQLRETURN rc =
          CLI_scnAddRowLimitClause(dbc, &stmt, text, page, stmt.sStmtType, changed);
      failed(rc))
    return rc;
  const SQLRETURN rc = CLI_execPrepare(stmt, text, diag, page);
  return failed(rc) ? rc : worse(rc, attributes);
}

}  // namespace zn8
