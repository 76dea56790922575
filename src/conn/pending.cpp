// Not built yet: client reroute notices, the query trap, attachments and the enlistment
// in distributed transactions.
#include "conn/internal.h"
#include "conn/session.h"

namespace zn8 {
namespace {

SQLRETURN notCapable(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

}  // namespace

bool takeRerouteNotice(cliDbc&) { return false; }

SQLRETURN CLI_csiSetQueryTrap(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }

SQLRETURN CLI_conAttach(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaConnectDTC(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaEnlistInDTC(cliDbc&, void*, cliDiagArea& diag) { return notCapable(diag); }

}  // namespace zn8
