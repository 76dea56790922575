// Preparing a statement again after the server refused it with an SQLCODE that a new prepare cures.
#include <algorithm>

#include "exec/internal.h"
#include "request/cursor_rules.h"
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Prepares a refused statement again, sometimes with a weaker cursor or with a CALL switched to
// the CALL request. The first negative SQLCODE in the diagnostics, translated from server-specific
// codes to common ones, selects a remedy from a table, and RePreparation carries it out. The
// diagnostics must therefore still hold the refused execution's records on entry. Nothing is
// executed here: on success the caller runs the statement itself.
enum class Remedy { None, Prepare, WithoutUpdate, WithoutScrolling, AsCall };

struct RefusalRow {
  int32_t sqlcode;
  Remedy remedy;
};

// A code without a row gets no remedy. Each code that the retry rules send to a new prepare needs
// a row here, or the retry ends with SQL_ERROR.
constexpr RefusalRow refusals[] = {
    {-514, Remedy::Prepare},       {-518, Remedy::Prepare},       {-312, Remedy::Prepare},
    {-228, Remedy::WithoutUpdate}, {-118, Remedy::WithoutUpdate}, {-511, Remedy::WithoutUpdate},
    {-150, Remedy::WithoutUpdate}, {-243, Remedy::WithoutUpdate}, {-270, Remedy::WithoutScrolling},
    {-440, Remedy::AsCall},
};

// A Velmoran server gives some of these conditions codes of its own.
struct Alias {
  int32_t own;
  int32_t common;
};
// Has no row in `refusals`, so it never leads to a new prepare; the retry rules treat it as a
// fault of the parameter binding.
constexpr int32_t bindingError = -302;
// Velmoran's -611, for instance, becomes -270 and so leads to a cursor without scrolling.
constexpr Alias velmoranAliases[] = {
    {-258, -518},          {-611, -270},          {-9635, bindingError}, {-9632, bindingError},
    {-9602, bindingError}, {-9457, bindingError}, {-1260, bindingError}, {-1210, bindingError},
    {-617, bindingError},  {-609, bindingError},  {-608, bindingError},
};

// Derby's conditions that other servers give an SQLCODE of their own.
struct StateAlias {
  std::string_view sqlstate;
  int32_t common;
};
constexpr int32_t notPrepared = -514;
constexpr StateAlias derbyAliases[] = {
    {"XCL10", notPrepared},  // compiled again with parameters of other types: prepare it again
};

// Passes over warnings and zero codes. The 0 returned when no record is negative has no row in the
// table, so it means no remedy.
int32_t firstRefusal(const cliDbc& dbc, const cliDiagArea& diag) {
  for (const auto& record : diag.records) {
    if (const int32_t sqlcode = refusalCodeOf(dbc, record); sqlcode < 0) return sqlcode;
  }
  return 0;
}

Remedy remedyFor(int32_t sqlcode) {
  const auto found = std::ranges::find(refusals, sqlcode, &RefusalRow::sqlcode);
  return found == std::end(refusals) ? Remedy::None : found->remedy;
}

// Only the FOR UPDATE that the scanner appended goes: the application's own text stays whole,
// and so do the clauses that the scanner placed after it.
void dropAddedForUpdate(cliStmt& stmt) {
  constexpr std::string_view added = " FOR UPDATE";
  // The offset is good for one use: taking it out makes a second call do nothing. The bound
  // checked next keeps substr from throwing, and the comparison guards against text that has
  // changed since.
  const int32_t at = std::exchange(stmt.iUpdateClauseAt, -1);
  if (at < 0 || size_t(at) > stmt.pszSqlStmt.size() ||
      std::string_view(stmt.pszSqlStmt).substr(size_t(at), added.size()) != added) {
    return;
  }
  // In "SELECT A FROM T FOR UPDATE WITH UR" the offset is 15; erasing 11 characters leaves "SELECT
  // A FROM T WITH UR".
  stmt.pszSqlStmt.erase(size_t(at), added.size());
}

// An open cursor is judged by the attributes it was opened with, otherwise by the kind that the
// current options ask for.
bool isScrollable(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> word =
      stmt.isCursorOpen() ? options.flOpenCursorAttrs : cursorKindOf(options).word;
  return word.has(CursorAttr::Scrollable);
}

// Looks at the requested options only, even with a cursor open. A static cursor counts only when
// it is also sensitive.
bool isUpdatableScrollable(const cliStmt& stmt) {
  const cliStmtOptions& options = stmt.stmtOptions;
  const Flags<CursorAttr> word = cursorKindOf(options).word;
  return word.has(CursorAttr::Scrollable) &&
         (word.has(CursorAttr::Dynamic) ||
          (word.has(CursorAttr::Static) && word.any(CursorAttr::Sensitive)));
}

class RePreparation {
 public:
  RePreparation(cliStmt& stmt, cliDiagArea& diag) : stmt_(stmt), dbc_(*stmt.pDbcInfo), diag_(diag) {
    firstFailure_.pEnv = diag.pEnv;
    firstFailure_.pDbc = diag.pDbc;
  }

  SQLRETURN run() {
    const int32_t sqlcode = commonSqlcode(dbc_, firstRefusal(dbc_, diag_));
    SQLRETURN rc = SQL_ERROR;
    switch (remedyFor(sqlcode)) {
      // The diagnostics are untouched at this point, so the caller still has the server's own
      // error to report.
      case Remedy::None: return SQL_ERROR;
      case Remedy::Prepare: rc = prepareAgain(sqlcode); break;
      case Remedy::WithoutUpdate:
        dropAddedForUpdate(stmt_);
        // Any other cursor has no concurrency to give up here, so no second prepare is tried.
        if (!isUpdatableScrollable(stmt_)) return SQL_ERROR;
        weaken(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY);
        rc = prepareAgain(sqlcode);
        break;
      case Remedy::WithoutScrolling:
        dropAddedForUpdate(stmt_);
        if (!isScrollable(stmt_)) return SQL_ERROR;
        weaken(SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE);
        rc = prepareAgain(sqlcode);
        break;
      case Remedy::AsCall: rc = runAsCall(sqlcode); break;
    }
    return finish(rc);
  }

 private:
  // The server would not prepare the CALL as a statement: the CALL request runs it instead.
  SQLRETURN runAsCall(int32_t sqlcode) {
    // Unless all three hold, there is no CALL request to fall back on and an ordinary prepare is
    // tried.
    if (!stmt_.fCallAsExecute || !dbc_.can(Capability::CallDescribe) ||
        stmt_.sStmtType != StmtType::Call) {
      return prepareAgain(sqlcode);
    }
    stmt_.fCallAsExecute = false;
    if (stmt_.Section > 0) CLI_csrFreeSection(stmt_);
    // No prepare takes place on this path, yet the retry goes on only with a statement marked as
    // prepared.
    stmt_.flState.set(cliStmtState::Prepared);
    CLI_errMergeDiags(firstFailure_, diag_);
    return SQL_SUCCESS;
  }

  // Remembers the change so that finish() can tell the application that its option did not hold.
  void weaken(SQLINTEGER attribute, int64_t value) {
    CLI_optAdjustCursorAttrs(stmt_, attribute, value);
    changed_ = true;
  }

  SQLRETURN prepareAgain(int32_t sqlcode) {
    // The refusal must be saved before the diagnostics are cleared for the new prepare, since
    // finish() may have to report it.
    CLI_errMergeDiags(firstFailure_, diag_);
    traceNote("Re-preparing since original execute got SQLCODE", sqlcode);
    CLI_errClearDiags(diag_);
    // The server compiles the statement anew, whose markers may have changed with their tables; a
    // CALL's description may come from the catalog, and stays.
    if (stmt_.sStmtType != StmtType::Call) {
      // Compared before the described descriptor is reset, while the two can still be recognized
      // as one. An input descriptor that is a different object stays.
      if (stmt_.pInputDD == stmt_.pDescribedInputDD) stmt_.pInputDD.reset();
      stmt_.pDescribedInputDD.reset();
      stmt_.invalidateInputDD();
    }
    SQLRETURN rc = CLI_sqlPrepare(stmt_, diag_);
    // Only a successful prepare shows the result columns. If they include a LOB, the scrollable
    // cursor is given up and the statement prepared a second time.
    if (rc == SQL_SUCCESS && stmt_.sStmtType == StmtType::Select && isScrollable(stmt_) &&
        stmt_.pDescribeDD && stmt_.pDescribeDD->lobCount > 0) {
      weaken(SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE);
      rc = CLI_sqlPrepare(stmt_, diag_);
    }
    return rc;
  }

  SQLRETURN finish(SQLRETURN rc) {
    // Only a plain success gains the warning about the changed option; a failure leaves with the
    // new prepare's own records.
    if (rc == SQL_SUCCESS && changed_) {
      stmt_.fOptionChangeReported = true;
      rc = warn(diag_, Msg::OptionValueChanged);
    }
    if (SQL_SUCCEEDED(rc) && dbc_.fReportRetryErrors) {
      // The first failure's records follow whatever the new prepare posted, and the result becomes
      // SQL_SUCCESS_WITH_INFO to make the application look at them.
      CLI_errMergeDiags(diag_, firstFailure_);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  }

  cliStmt& stmt_;
  cliDbc& dbc_;
  cliDiagArea& diag_;
  cliDiagArea firstFailure_;
  bool changed_ = false;
};

}  // namespace

// Codes without an alias, 0 among them, pass unchanged, as do all codes from other servers. On
// Velmoran -9635 comes back as -302.
int32_t commonSqlcode(const cliDbc& dbc, int32_t sqlcode) {
  if (!dbc.serverIs(ServerType::Velmoran)) return sqlcode;
  const auto found = std::ranges::find(velmoranAliases, sqlcode, &Alias::own);
  return found == std::end(velmoranAliases) ? sqlcode : found->common;
}

int32_t refusalCodeOf(const cliDbc& dbc, const cliDiagRecord& record) {
  const int32_t sqlcode = nativeErrorOf(record);
  // The condition must be present before its SQLSTATE is read below. Codes of 0 and above are
  // never translated, so a warning cannot turn into a refusal.
  if (!record.condition || sqlcode >= 0 || !dbc.serverIs(ServerType::Derby)) return sqlcode;
  const std::string_view state = sqlstateOf(record.condition->ca);
  const auto found = std::ranges::find(derbyAliases, state, &StateAlias::sqlstate);
  return found == std::end(derbyAliases) ? sqlcode : found->common;
}

SQLRETURN CLI_execRePrepare(cliStmt& stmt, cliDiagArea& diag) {
  return RePreparation(stmt, diag).run();
}

}  // namespace zn8
