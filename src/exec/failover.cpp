// The seamless failover gate: after each attempt of a call that reaches the server, whether a
// -30108 (the connection was lost and made again to a server) lets the call run again there
// unnoticed, or reaches the application.
#include "blocks/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "exec/internal.h"
#include "exec/upcalls.h"
#include "platform/drda/drda.h"
#include "platform/log/log.h"
#include "platform/sqlca.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

using enum RerouteState;

constexpr int32_t tooManyReroutes = -20542;
constexpr int32_t communicationFailure = -30081;
constexpr int32_t replaysPerCall = 1;
constexpr std::string_view gateModule = "SQLCLIRR";
constexpr std::string_view resetByPeer = "10054";
// A reroute that a member's routing asked for, as the third token of the -30108 tells.
constexpr std::string_view routedReasons[] = {"3", "4"};

const cliCondition* reroutedCondition(const cliDiagArea& diag) {
  for (const cliDiagRecord& record : diag.records) {
    if (record.condition && record.condition->ca.sqlcode == Sqlcode::rerouted) {
      return record.condition.get();
    }
  }
  return nullptr;
}

std::string_view tokenAt(std::string_view tokens, size_t index) {
  for (; index > 0; --index) {
    const size_t separator = tokens.find(sqlcaTokenSeparator);
    if (separator == tokens.npos) return {};
    tokens.remove_prefix(separator + 1);
  }
  return tokens.substr(0, tokens.find(sqlcaTokenSeparator));
}

bool routedByMember(const cliDiagArea& diag) {
  for (const cliDiagRecord& record : diag.records) {
    if (!record.condition || record.condition->ca.sqlcode != Sqlcode::rerouted) continue;
    const std::string_view reason = tokenAt(tokensOf(record.condition->ca), 2);
    if (std::ranges::find(routedReasons, reason) != std::end(routedReasons)) return true;
  }
  return false;
}

void postSqlcode(cliDiagArea& diag, int32_t sqlcode, Tokens tokens = {}) {
  CLI_errClearDiags(diag);
  sqlca ca = emptySqlca();
  sqlzSqlcodeToSqlca(ca, gateModule, sqlcode, tokens);
  CLI_errPostSqlca(ca, diag);
}

// The application hears of a lost connection rather than of a reroute, as the settings ask. The
// new session ends, and the connection is left as a lost one: its handles stay valid, as the call
// that reports this still runs on one of them, and SQLDisconnect releases them.
void reportAsLost(cliDbc& dbc, cliDiagArea& diag) {
  const String host = dbc.serverAddress ? dbc.serverAddress->szHostName : String();
  const String protocol = concat(static_cast<unsigned>(
      dbc.serverAddress ? dbc.serverAddress->protocolCode : ProtocolCode::NotGiven));
  sqlca ended = emptySqlca();
  sqleUCappConnectReset(*dbc.pConHandle, ended, DisconnectMode::Rollback);
  CLI_sqlTerminateReply(dbc, diag);
  postSqlcode(diag, communicationFailure, {resetByPeer, "*", "*", protocol, " ", host, " "});
}

// Whether nothing of the unit of work that the loss rolled back would be missing from a replay.
bool startsItsUnitOfWork(const cliDbc& dbc) {
  const Flags<RerouteState> state = dbc.flRerouteState;
  const bool firstSql = !state.has(InUnitOfWork);
  return firstSql || state.has(ReadOnlyTxn) || dbc.fAtUowBoundary;
}

}  // namespace

void CLI_execBeginReroutableCall(cliDbc& dbc) {
  dbc.fSeamlessFailoverOccurred = false;
  CLI_dbcRefreshRequestFlags(dbc);
}

void CLI_dbcRefreshRequestFlags(cliDbc& dbc) {
  Flags<RerouteState>& state = dbc.flRerouteState;
  state.clear(InterruptSeamless);
  const zn8UCinterface* uci = dbc.pConHandle.get();
  if (dbc.fConnectWithXa) return;  // a transaction manager's connection is never replayed
  state.assign(InUnitOfWork, uci && uci->unitOfWork != UnitOfWork::None);
  state.assign(TransportReuse, uci && drdaCanReuseTransport(*uci));
}

bool CLI_execSeamlessFailoverCheck(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts) {
  return CLI_execSeamlessFailoverCheck(dbc, diag, attempts, Msg::CompletionUnknownAfterReroute);
}

bool CLI_execSeamlessFailoverCheck(cliDbc& dbc, cliDiagArea& diag, int16_t& attempts,
                                   Msg whenCommitLost) {
  if (!dbc.pConHandle || diag.records.empty()) return false;
  const bool rerouted = reroutedCondition(diag) != nullptr;
  const Flags<RerouteState> state = dbc.flRerouteState;
  const bool interrupted = state.has(InterruptSeamless);
  // The lost server may have done the work and committed it: a replay could do it twice, and the
  // -30108's rolled back would not be true.
  const bool commitLost = rerouted && drdaTakeCommitLostInReroute(*dbc.pConHandle);
  ++attempts;

  // The new session starts as a connect's does, whether the call runs again or not.
  if (rerouted && std::exchange(dbc.fSessionRestartPending, false)) execUpcalls.restartSession(dbc);

  bool replay = false;
  const RerouteSettings* settings = drdaRerouteSettings(*dbc.pConHandle);
  if (attempts > replaysPerCall && rerouted && !interrupted) {
    pdLog(LogLevel::Error, __func__,
          concat("The statement was not executed because the maximum number of client reroute "
                 "seamless failover attempts has exceeded the max limit of : ",
                 replaysPerCall));
    postSqlcode(diag, tooManyReroutes);
  } else if (rerouted) {
    const bool wanted = settings && settings->seamless && startsItsUnitOfWork(dbc) &&
                        state.has(TransportReuse) && !interrupted && !dbc.fConnectWithXa &&
                        !commitLost;
    const bool routed = routedByMember(diag);
    if (wanted && (!routed || settings->seamlessWhenRouted)) {
      CLI_errClearDiags(diag);
      replay = true;
    } else if (settings && settings->lossWhenNotRepeated && !(wanted && routed)) {
      reportAsLost(dbc, diag);
    } else if (commitLost) {
      CLI_errClearDiags(diag);
      fail(diag, whenCommitLost);
    }
  }

  if (rerouted) dbc.flRerouteState.clear(ReadOnlyTxn);
  if (replay && dbc.options.fReportSeamlessFailoverWarning) dbc.fSeamlessFailoverOccurred = true;
  return replay;
}

void CLI_execReportUnrepeatedReroute(cliDbc& dbc, cliDiagArea& diag) {
  if (!dbc.pConHandle || !reroutedCondition(diag)) return;
  if (!drdaTakeCommitLostInReroute(*dbc.pConHandle)) return;
  CLI_errClearDiags(diag);
  fail(diag, Msg::CompletionUnknownAfterReroute);
}

}  // namespace zn8
