// Not built yet: the connect dialog, client reroute, session settings, the internal savepoint,
// shared connections, attachments, distributed transactions and administration.
#include "conn/internal.h"
#include "conn/prompt.h"
#include "conn/session.h"

namespace zn8 {
namespace {

SQLRETURN notCapable(cliDiagArea& diag) { return fail(diag, Msg::NotCapable); }

bool hasSettingsToSend(const cliDbc& dbc) {
  const cliConnectOptions& options = dbc.options;
  const ServerAttributes& server = dbc.pConHandle->server;
  const auto sent = [&](const String& value, Capability capability) {
    return !value.empty() && dbc.can(capability);
  };
  const bool takesSchema = dbc.can(Capability::SetSchema) || dbc.can(Capability::SetSqlId);
  return !options.pszCurrentPackagePath.empty() || !options.pszTransformGroup.empty() ||
         !dbc.currentFunctionPath.empty() ||
         (takesSchema && (dbc.fCurrentSchemaGiven || !dbc.currentSqlId.empty())) ||
         sent(dbc.degree, Capability::SetDegree) ||
         sent(dbc.currentRefreshAge, Capability::SetRefreshAge) ||
         sent(dbc.lockTimeout, Capability::SetLockTimeout) ||
         sent(dbc.currentOptimizationProfile, Capability::SetOptProfile) ||
         sent(dbc.currentMaintainedTableTypes, Capability::SetMaintainedTypes) ||
         sent(options.pszImplicitXmlParseOption, Capability::SetXmlParse) ||
         (options.iZn8Explain != 0 && server.has(ServerFeature::Explain)) ||
         (options.iDecfloatRoundingMode != 0 && server.has(ServerFeature::Decfloat)) ||
         (!dbc.sessionTimeZone.empty() && server.has(ServerFeature::TimeZones));
}

}  // namespace

bool canPrompt() { return false; }

SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest&, PromptAnswer&) {
  return notCapable(dbc.diag);
}

bool takeRerouteNotice(cliDbc&) { return false; }

bool detectsReadOnlyTransactions(const cliDbc&) { return false; }

SQLRETURN CLI_csiSendSessionSettings(cliDbc& dbc, cliDiagArea& diag) {
  if (hasSettingsToSend(dbc)) return notCapable(diag);
  if (dbc.currentSchema.empty()) dbc.currentSchema = dbc.currentSqlId;
  if (dbc.currentSchema.empty()) dbc.currentSchema = dbc.userId;
  return SQL_SUCCESS;
}

SQLRETURN CLI_csiSetLibraryList(cliDbc&, cliDiagArea& diag, std::string_view, std::string_view) {
  return notCapable(diag);
}

SQLRETURN CLI_csiSetDateTimeFormat(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetQueryTrap(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }

SQLRETURN CLI_csiSetExplain(cliDbc&, int32_t, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetPackagePath(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetTransformGroup(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetImplicitXmlParseOption(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetDecfloatRoundingMode(cliDbc&, int32_t, cliDiagArea& diag) {
  return notCapable(diag);
}
SQLRETURN CLI_csiSetSessionTimeZone(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_csiSetSysNaming(cliDbc&, bool, cliDiagArea& diag) { return notCapable(diag); }

// Before a connect there is nothing to send: the connect takes the option as it stands.
SQLRETURN CLI_csiSetSSA(cliDbc& dbc, bool, cliDiagArea& diag) {
  return dbc.isConnected() ? notCapable(diag) : SQLRETURN{SQL_SUCCESS};
}

SQLRETURN CLI_csiRestartSavepoint(cliDbc&, Savepoint, cliDiagArea& diag) {
  return notCapable(diag);
}

SQLRETURN CLI_csiEndTranStatements(cliStmt&, cliDbc& dbc) { return notCapable(dbc.diag); }

SQLRETURN CLI_conGetSecondConnection(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_conAttach(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaOpen(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaClose(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaConnectDTC(cliDbc&, cliDiagArea& diag) { return notCapable(diag); }
SQLRETURN CLI_xaEnlistInDTC(cliDbc&, void*, cliDiagArea& diag) { return notCapable(diag); }

SQLRETURN CLI_conCreateDbInt(cliDbc& dbc, std::string_view, std::string_view, std::string_view) {
  return notCapable(dbc.diag);
}

SQLRETURN CLI_conDropDbInt(cliDbc& dbc, std::string_view) { return notCapable(dbc.diag); }

}  // namespace zn8
