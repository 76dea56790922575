// SQLJPrepare: a statement of a package that was bound beforehand. Its section is the package's;
// only positioned updates and deletes and CALL are prepared at the server, the rest are ready to
// run as they are.
#include "exec/internal.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr StmtType preparedAtServer[] = {StmtType::DeletePositioned, StmtType::UpdatePositioned,
                                         StmtType::Call};

void useSection(cliStmt& stmt, const StaticSection& section) {
  cliSectionId id{.collection = section.collection,
                  .package = section.package,
                  .token = section.token,
                  .number = section.number};
  cliProgramId program{section.package, section.token};
  CLI_csrFreeSection(stmt);
  stmt.sectionId = std::move(id);
  stmt.pProgramId = std::move(program);
  stmt.Section = static_cast<int16_t>(section.number);
  stmt.fAppSuppliedSection = true;
}

}  // namespace

void leaveBoundPackage(cliStmt& stmt) noexcept {
  if (!stmt.fStaticStmt) return;
  if (stmt.stmtOptions.fSqljPackage) {
    stmt.fStaticStmt = false;
    return;
  }
  stmt.fAppSuppliedSection = false;
  CLI_csrFreeSection(stmt);
}

SQLRETURN CLI_execStaticPrepare(cliStmt& stmt, const StaticPrepare& call, cliDiagArea& diag) {
  // A statement without a section of its package would run in none.
  if (!call.section && !stmt.fAppSuppliedSection && !runsOnClient(call.type)) {
    return fail(diag, Msg::NoStaticPackage);
  }
  if (call.section) useSection(stmt, *call.section);
  stmt.iNumParams = stmt.iParamsExpected = call.markers;
  stmt.sStmtType = stmt.sStmtSubType = call.type;
  stmt.flState.clear({cliStmtState::Executed, cliStmtState::Fetched});
  stmt.fStaticStmt = true;
  if (std::ranges::count(preparedAtServer, call.type) == 0) {
    stmt.flState.set(cliStmtState::Prepared);
    stmt.flState.clear(cliStmtState::DefPrep);
    return SQL_SUCCESS;
  }

  stmt.fCursorRefResolved = true;
  const bool wasPrepared = stmt.flState.has(cliStmtState::Prepared);
  const bool wasDeferred = stmt.flState.has(cliStmtState::DefPrep);
  String text;
  SQLRETURN rc = SQL_SUCCESS;
  if (call.text.isNull() || call.text.hasBadLength()) {
    rc = fail(diag, Msg::InvalidArgument);
  } else if (const cliDbc& dbc = *stmt.pDbcInfo; !failed(
                 rc = postText(diag, call.text.read(AppCodePages(dbc), dbc.cpLocalChar, text)))) {
    rc = CLI_execPrepare(stmt, text, diag);
  }
  if (failed(rc)) {
    stmt.flState.assign(cliStmtState::Prepared, wasPrepared);
    stmt.flState.assign(cliStmtState::DefPrep, wasDeferred);
  } else if (call.type == StmtType::Call) {
    // The section is the package's, ready to run: nothing was prepared.
    stmt.flState.clear(cliStmtState::DefPrep);
    stmt.flState.set(cliStmtState::Prepared);
  } else if (!stmt.flState.has(cliStmtState::Prepared)) {
    // A positioned statement that the server hasn't prepared yet is prepared with its first
    // execution; one prepared at once is not prepared again.
    stmt.flState.set(cliStmtState::DefPrep);
  }
  return rc;
}

}  // namespace zn8
