// Not built yet: client reroute, the query trap, shared connections,
// attachments, and distributed transactions.
#include "conn/internal.h"
#include "conn/session.h"

namespace zn8 {
namespace {

SQLRETURN notCapable(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

}  // namespace

bool takeRerouteNotice(cliDbc&) { return false; }

SQLRETURN CLI_csiSetQueryTrap(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }

SQLRETURN CLI_csiEndTranStatements(cliStmt&, cliDbc& dbc) { return notCapable(dbc.diag); }

bool CLI_conSharesConnections() noexcept { return false; }
SQLRETURN CLI_conGetSecondConnection(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_conAttach(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaConnectDTC(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaEnlistInDTC(cliDbc&, void*, cliDiagArea& diag) { return notCapable(diag); }

}  // namespace zn8
