// Not built yet: the connect dialog, and client reroute.
#include "api/handles.h"
#include "conn/conn.h"
#include "conn/prompt.h"
#include "diag/diag.h"

namespace zn8 {

bool canPrompt() { return false; }

SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest&, PromptAnswer&) {
  return fail(dbc.diag, Msg::NotCapable);
}

bool takeRerouteNotice(cliDbc&) { return false; }

bool detectsReadOnlyTransactions(const cliDbc&) { return false; }

}  // namespace zn8
