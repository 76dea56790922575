// Not built yet: the connect dialog, client reroute, the query trap, shared connections,
// attachments, distributed transactions and administration.
#include "conn/internal.h"
#include "conn/prompt.h"
#include "conn/session.h"

namespace zn8 {
namespace {

SQLRETURN notCapable(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

}  // namespace

bool canPrompt() { return false; }

SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest&, PromptAnswer&) {
  return notCapable(dbc.diag);
}

bool takeRerouteNotice(cliDbc&) { return false; }

SQLRETURN CLI_csiSetQueryTrap(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }

bool CLI_conSharesConnections() noexcept { return false; }
SQLRETURN CLI_conGetSecondConnection(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_conAttach(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaConnectDTC(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaEnlistInDTC(cliDbc&, void*, cliDiagArea& diag) { return notCapable(diag); }

SQLRETURN CLI_conCreateDbInt(cliDbc& dbc, std::string_view, std::string_view, std::string_view) {
  return notCapable(dbc.diag);
}

SQLRETURN CLI_conDropDbInt(cliDbc& dbc, std::string_view) { return notCapable(dbc.diag); }

}  // namespace zn8
