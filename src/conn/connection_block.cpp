// Connection blocks: the settings they start with, and the release of their statements and
// descriptors.
#include "api/handle_table.h"
#include "api/util.h"
#include "capture/xml_conn.h"
#include "config/options.h"
#include "conn/conn.h"
#include "convert/convert.h"
#include "descr/descr.h"
#include "diag/diag.h"
#include "exec/async.h"
#include "exec/exec.h"
#include "platform/drda/drda.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Gives a connection block its starting settings and drops its statements and descriptors. Both
// ways of preparing a block, for a new one and for a disconnected one, take code pages from the
// environment, then set the options, and last copy over the client information that the
// environment holds. That order is needed because the copied values must land on options that are
// already initialised. A table of member pointers pairs each client information item with its
// source and its target.
struct ClientInfoDefault {
  ClientInfo item;
  String cliEnv::*from;
  String cliConnectOptions::*to;
};

constexpr ClientInfoDefault clientInfoDefaults[] = {
    {ClientInfo::UserId, &cliEnv::pszInfoUserId, &cliConnectOptions::pszInfoUserid},
    {ClientInfo::WrkstnName, &cliEnv::pszInfoWrkstnName, &cliConnectOptions::pszInfoWrkstnName},
    {ClientInfo::ApplName, &cliEnv::pszInfoApplName, &cliConnectOptions::pszInfoApplName},
    {ClientInfo::AcctStr, &cliEnv::pszInfoAcctStr, &cliConnectOptions::pszInfoAcctStr},
    {ClientInfo::CorrelationToken, &cliEnv::pszInfoCrrTkn, &cliConnectOptions::pszInfoCrrtkn},
};

void inheritClientInfo(const cliEnv& env, cliConnectOptions& options) {
  for (const auto& [item, from, to] : clientInfoDefaults) {
    // An item that was not set on the environment leaves the option and its flag as the
    // initialisation made them.
    if (!env.fInfoSet.has(item)) continue;
    options.*to = env.*from;
    options.flClientInfoSet.set(item);
  }
  options.fWrkstnNameDefaulted = env.fWrkstnFromHost;
}

void setUpFromEnvironment(cliDbc& dbc) {
  const cliEnv& env = *dbc.pEnvInfo;
  dbc.cpLocalChar = env.cpApp;
  dbc.cpLocalGraphic = graphicCodePageOf(env.cpApp);
  dbc.cpUnicode = AppCodePages(env).wide;
  // The server's code page is not known until a connect.
  dbc.cpServer = 0;
  // Numbers as text are numeric literals, with a period; Patch2=66 takes the locale's mark.
  dbc.cDecimalSeparator = '.';
  dbc.fXaConHandle = cliGlobalCB.fXaAssociated;
}

}  // namespace

void CLI_allocInitConnect(cliDbc& dbc) {
  setUpFromEnvironment(dbc);
  CLI_optInitConnectOptions(dbc);
  inheritClientInfo(*dbc.pEnvInfo, dbc.options);
  CLI_boSetUpBidi(dbc);
}

void CLI_allocRenewConnect(cliDbc& dbc) {
  setUpFromEnvironment(dbc);
  // Comes before inheritClientInfo, whose values a later reset could undo.
  CLI_optResetConnectOptions(dbc);
  inheritClientInfo(*dbc.pEnvInfo, dbc.options);
}

void CLI_allocFreeChildren(cliDbc& dbc) {
  for (auto& stmt : dbc.stmtSlots) {
    if (stmt) CLI_allocFreeStmt(*stmt, FreeStmt::DropLocally, dbc.diag);
  }
  // The loop relies on CLI_allocFreeStmt taking the statement out of internalStmts; otherwise it
  // would not end.
  while (!dbc.internalStmts.empty()) {
    CLI_allocFreeStmt(*dbc.internalStmts.back(), FreeStmt::DropLocally, dbc.diag);
  }
  dbc.stmtSlots.clear();
  dbc.cachedStmt = 0;
  CLI_descrReleaseAll(dbc);
}

}  // namespace zn8
