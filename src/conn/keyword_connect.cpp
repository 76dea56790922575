// A connect from beginning to end: read the keywords, connect, and finish what had to wait for it.
#include "config/files.h"
#include "config/processing.h"
#include "conn/internal.h"
#include "conn/prompt.h"
#include "monitor/monitor.h"

namespace zn8 {
namespace {

// Runs a keyword connect as one attempt, with at most one repeat. An attempt reads the keywords,
// settles the address, connects, and then applies what had to wait for the server. An empty
// optional travels up from connect through attempt to CLI_conProcessKeywords and asks for the
// second attempt, which starts from a new KeywordProcessing. An attempt that fails, throws or is
// to be repeated gives up its connection before control leaves it.
constexpr int32_t sqlcodeSecurityFailure = -30082;
constexpr int32_t sqlcodePasswordChangeFailed = -30083;
constexpr int32_t sqlcodePasswordExpired = -1404;
constexpr int32_t sqlcodePasswordWithoutUser = -1425;

// Whether the user is asked for other credentials after the server has refused these.
bool deservesRetry(const KeywordProcessing& processing) {
  // A second attempt is never repeated, so a user who is refused twice gets the error.
  // SQL_DRIVER_NOPROMPT rules prompting out except for a trusted connection without
  // fNoPromptWhenService.
  const cliDbc& dbc = processing.dbc;
  if (processing.fRetry || !canPrompt()) return false;
  const bool mayPrompt = processing.fDriverCompletion != SQL_DRIVER_NOPROMPT ||
                         (processing.trustedConnection && !dbc.fNoPromptWhenService);
  const int32_t sqlcode = dbc.sqlcaConn.sqlcode;
  return mayPrompt &&
         (passwordHasExpired(dbc.sqlcaConn) || sqlcode == sqlcodePasswordChangeFailed ||
          sqlcode == sqlcodePasswordWithoutUser ||
          (sqlcode == sqlcodeSecurityFailure && processing.trustedConnection));
}

SQLRETURN finishConnect(KeywordProcessing& processing, SQLRETURN rc) {
  // Both steps can still fail the connect although the server has accepted it; attempt then
  // disconnects. The options are saved last, so a failure here saves none.
  if (failed(rc = worse(rc, applyAfterConnect(processing)))) return rc;
  if (failed(rc = worse(rc, writeOutputString(processing)))) return rc;
  if (processing.invalidKeyword) {
    processing.post(Msg::InvalidConnectionKeyword, processing.invalidKeywordName);
  }
  if (processing.invalidKeyword || processing.warned) rc = SQL_SUCCESS_WITH_INFO;
  saveConnectedOptions(processing);
  return rc;
}

// Nothing when the attempt is to be made again.
std::optional<SQLRETURN> connect(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  // Anything but plain success ends the attempt here, even a result that is no failure, while the
  // two steps below stop it only on failure.
  if (auto rc = readKeywords(processing); rc != SQL_SUCCESS) return rc;
  if (auto rc = settleAddress(processing); failed(rc)) return rc;
  if (auto rc = checkCertificateKeywords(processing); failed(rc)) return rc;

  const SQLRETURN rc =
      CLI_conDoConnect(dbc, {processing.dataSource, processing.userId, processing.password.view(),
                             processing.newPassword.view()});
  if (!failed(rc)) return finishConnect(processing, rc);

  // A file data source is worth saving even when the server refuses the credentials.
  if (processing.saveFile && dbc.sqlcaConn.sqlcode == sqlcodeSecurityFailure) {
    // The result stays the refusal's or worse, so writing the string cannot turn the refused
    // connect into a success, and no retry follows.
    return worse(rc, writeOutputString(processing));
  }
  return deservesRetry(processing) ? std::nullopt : std::optional(rc);
}

void abandonConnect(cliDbc& dbc) {
  dbc.fAttach = false;
  if (dbc.pConHandle) CLI_conDisconnectInt(dbc);
}

std::optional<SQLRETURN> attempt(cliDbc& dbc, const ConnectArguments& arguments, bool isRetry) {
  const ConnectReadsConfigFileOnce configFile(dbc);
  KeywordProcessing processing(dbc, arguments, isRetry);
  std::optional<SQLRETURN> rc;
  try {
    rc = connect(processing);
  } catch (...) {
    // An exception would otherwise skip the clean-up below and leave the protocol handle on the
    // connection, which a later connect refuses as in use.
    abandonConnect(dbc);
    throw;
  }
  if (!rc || failed(*rc)) abandonConnect(dbc);
  // An attempt that is to be repeated has no result yet, so only the final one is reported.
  if (rc && dbc.pEnvInfo->sAppType != AppType::AdoNet) {
    CLI_cscConnectCompleted(dbc, *rc, processing.dataSourceKey, processing.unknownPushedDown);
  }
  return rc;
}

}  // namespace

bool passwordHasExpired(const sqlca& ca) {
  constexpr std::string_view expiredReason = "1";
  const std::string_view tokens = tokensOf(ca);
  // The reason is the first token; without a separator find gives npos and the whole text is
  // taken. "10" is therefore not taken for "1".
  const std::string_view reason = tokens.substr(0, tokens.find(sqlcaTokenSeparator));
  return ca.sqlcode == sqlcodePasswordExpired ||
         (ca.sqlcode == sqlcodeSecurityFailure && reason == expiredReason);
}

SQLRETURN CLI_conProcessKeywords(cliDbc& dbc, const ConnectArguments& arguments) {
  if (dbc.connState != ConnState::Allocated || dbc.fBrowsePending || dbc.pConHandle) {
    return fail(dbc.diag, Msg::ConnectionInUse);
  }
  if (arguments.fDriverCompletion > SQL_DRIVER_COMPLETE_REQUIRED) {
    return fail(dbc.diag, Msg::InvalidDriverCompletion);
  }

  std::optional<SQLRETURN> rc = attempt(dbc, arguments, false);
  if (!rc) {
    // The refusal that led to the retry must not show up among the diagnostics of the second
    // attempt.
    CLI_errClearDiags(dbc.diag);
    rc = attempt(dbc, arguments, true);
  }
  const SQLRETURN outcome = rc.value_or(SQL_ERROR);
  // The notice is taken last, so it is left untouched when the connect failed or the option is
  // off.
  if (outcome != SQL_ERROR && dbc.isConnected() && dbc.options.fReportSeamlessFailoverWarning &&
      takeRerouteNotice(dbc)) {
    return warn(dbc.diag, Msg::SeamlessFailover);
  }
  return outcome;
}

}  // namespace zn8
