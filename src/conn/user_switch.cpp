// The switch of user on a trusted connection. The protocol layer makes it ahead of the next
// request, with the password when one is given; the connection begins again as a connect of the new
// user leaves it: no statements, no explicit descriptors, the options of the connect, and the
// session settings sent again before the next statement.
#include "conn/conn.h"
#include "conn/internal.h"
#include "csm/csm.h"
#include "request/client_info.h"

namespace zn8 {

SQLRETURN CLI_conSwitchTrustedUser(cliDbc& dbc, std::optional<std::string_view> user) {
  zn8UCinterface& uci = *dbc.pConHandle;
  // Without a user the connection goes back to the one that made it.
  if (user) {
    drdaSwitchUser(uci, *user, {});
  } else {
    drdaSwitchUser(uci, dbc.userId, dbc.keptPassword.view());
  }
  return CLI_conResetAfterUserSwitch(dbc);
}

SQLRETURN CLI_conSetTrustedPassword(cliDbc& dbc, std::string_view password, cliDiagArea& diag) {
  zn8UCinterface& uci = *dbc.pConHandle;
  const std::optional<std::string_view> user = drdaPendingUser(uci);
  if (!user || user->empty()) return fail(diag, Msg::TrustedUserMissing);
  drdaSwitchUser(uci, String(*user), password);
  return SQL_SUCCESS;
}

SQLRETURN CLI_conResetAfterUserSwitch(cliDbc& dbc) {
  csmEndTransactionCursors(*dbc.pConHandle, CursorEvent::Rollback);
  CLI_allocFreeChildren(dbc);
  CLI_conForgetOldSession(dbc);
  if (dbc.snapshotOptions) dbc.options = *dbc.snapshotOptions;
  dbc.fSettingsPending = true;
  CLI_utlSetClientInfoFromEnv(dbc);
  return SQL_SUCCESS;
}

}  // namespace zn8
