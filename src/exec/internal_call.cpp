// The driver's own procedure calls, on a statement that lives for one call.
#include "exec/internal_call.h"
#include "exec/bind.h"
#include "exec/internal.h"

namespace zn8 {
namespace {

// Allocates a statement that no handle reaches, and drops it at the end of the scope.
class InternalStatement {
 public:
  explicit InternalStatement(cliDbc& dbc) : stmt_(CLI_allocInternalStmt(dbc)) {}
  InternalStatement(const InternalStatement&) = delete;
  ~InternalStatement() {
    cliDiagArea ignored;
    CLI_allocFreeStmt(stmt_, FreeStmt::Drop, ignored);
  }
  cliStmt& operator*() const { return stmt_; }

 private:
  cliStmt& stmt_;
};

}  // namespace

SQLRETURN CLI_execCallInternal(cliDbc& dbc, std::string_view text,
                               std::span<const InternalParameter> parameters, cliDiagArea& diag) {
  if (!dbc.isConnected()) return fail(diag, Msg::ConnectionClosed);
  const InternalStatement internal(dbc);
  cliStmt& stmt = *internal;
  for (size_t index = 0; index < parameters.size(); ++index) {
    const auto number = static_cast<SQLUSMALLINT>(index + 1);
    if (const SQLRETURN rc = CLI_execBindParameter(stmt, number, parameters[index], diag);
        failed(rc)) {
      return rc;
    }
  }
  // The driver's texts are not scanned, so their kind is given here.
  stmt.sStmtType = StmtType::Call;
  stmt.sStmtSubType = StmtType::Call;
  stmt.iNumParams = static_cast<int32_t>(parameters.size());
  stmt.iParamsExpected = stmt.iNumParams;
  return CLI_execExecDirect(stmt, text, diag);
}

}  // namespace zn8
