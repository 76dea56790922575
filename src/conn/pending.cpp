// Not built yet: client reroute notices and the deferred connect of an enlistment in a
// distributed transaction.
#include "conn/internal.h"
#include "conn/session.h"

namespace zn8 {
namespace {

SQLRETURN notCapable(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

}  // namespace

bool takeRerouteNotice(cliDbc&) { return false; }

SQLRETURN CLI_xaConnectDTC(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }

}  // namespace zn8
