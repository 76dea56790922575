// The connection's internal savepoint, which lets cursors survive a rollback: a rollback goes back
// to it, and every end of a unit of work sets it again.
#include "blocks/process.h"
#include "request/internal.h"

namespace zn8 {
namespace {

enum SavepointSection : uint16_t {
  SetSavepoint = 17,
  RollBackToSavepoint = 18,
  ReleaseSavepoint = 19
};

constexpr std::string_view savepointModule = "SQLRRSVP";
constexpr int32_t cancelledSqlcode = -952;

// While the routine runs, commits and rollbacks are real ones, and set no savepoint themselves.
class SavepointNotNeeded {
 public:
  explicit SavepointNotNeeded(cliDbc& dbc)
      : dbc_(dbc), needed_(std::exchange(dbc.fRetainCursorsOnRollback, false)) {}
  ~SavepointNotNeeded() { dbc_.fRetainCursorsOnRollback = needed_; }

 private:
  cliDbc& dbc_;
  bool needed_;
};

SQLRETURN runSection(cliDbc& dbc, SavepointSection section, cliDiagArea& diag) {
  SessionStatement statement(dbc);
  return statement.runSection(section, nullptr, diag);
}

bool reportsCancel(const cliDiagArea& diag) {
  return std::ranges::any_of(diag.records, [](const cliDiagRecord& record) {
    return nativeErrorOf(record) == cancelledSqlcode;
  });
}

// Under MultiConnect the work of the others is committed, and the savepoint set again.
SQLRETURN afterRollBack(cliDbc& dbc, cliDiagArea& diag) {
  if (!cliGlobalCB.fMultiConnect) return runSection(dbc, ReleaseSavepoint, diag);
  if (const SQLRETURN rc = CLI_sqlCommit(dbc, diag); failed(rc)) return rc;
  const SQLRETURN rc = runSection(dbc, SetSavepoint, diag);
  if (SQL_SUCCEEDED(rc)) dbc.fSavepointSet = true;
  return rc;
}

}  // namespace

SQLRETURN CLI_csiRestartSavepoint(cliDbc& dbc, Savepoint mode, cliDiagArea& diag) {
  const SavepointNotNeeded whileHere(dbc);
  if (mode == Savepoint::RollBackTo && !dbc.fSavepointSet) {
    if (const SQLRETURN rc = CLI_sqlRollback(dbc, diag); failed(rc)) return rc;
    mode = Savepoint::Set;
  }
  const bool set = mode == Savepoint::Set;
  SQLRETURN rc = runSection(dbc, set ? SetSavepoint : RollBackToSavepoint, diag);
  if (!SQL_SUCCEEDED(rc)) return rc;

  // A cancelled compound statement is reported as such, once.
  const bool cancelled = std::exchange(dbc.fReportCancel, false) && !reportsCancel(diag);
  dbc.fSavepointSet = set;
  if (!set) rc = worse(rc, afterRollBack(dbc, diag));
  if (!cancelled) return rc;
  CLI_errPostSqlca(CLI_errInitSqlca(savepointModule, cancelledSqlcode), diag);
  return SQL_ERROR;
}

SQLRETURN CLI_csiReleaseSavepoint(cliDbc& dbc, cliDiagArea& diag) {
  const SQLRETURN rc = runSection(dbc, ReleaseSavepoint, diag);
  if (SQL_SUCCEEDED(rc)) dbc.fSavepointSet = false;
  return rc;
}

}  // namespace zn8
