// The chain of executions that an application holds open: executes queued without being sent, and
// the flush that sends them together.
#include "request/internal.h"

namespace zn8 {
namespace {

constexpr std::string_view chainModule = "SQLCLICH";

// The parameter data that one send of an array-input chain carries when ArrayInputChain gives no
// count of its own.
constexpr uint64_t chainBytes = 32767;

int32_t chainSize(const cliDbc& dbc, const cliStmt& stmt) {
  if (dbc.iArrayInputChain > 0) return dbc.iArrayInputChain;
  const uint64_t row = stmt.pInputDD ? CLI_sqlRowRequestSize(*stmt.pInputDD) : 1;
  return int32_t(std::max<uint64_t>(chainBytes / std::max<uint64_t>(row, 1), 1));
}

// Under autocommit the chain's work is committed when it is sent, unless a compound statement
// holds the unit of work open.
bool commitsWithChain(const cliDbc& dbc) {
  const cliStmt* owner = dbc.pChainStmt;
  return dbc.options.fAutoCommit && !dbc.fCompoundOpen && owner && owner->fAppStmt &&
         owner->sStmtType != StmtType::Call;
}

}  // namespace

uint64_t CLI_sqlRowRequestSize(const dataDescriptor& dd) {
  uint64_t size = 0;
  for (const DDEntry& entry : dd.entries) {
    const WireLayout layout = wireLayout(entry);
    size += 1;
    switch (layout.kind) {
      case WireLayout::Varying: size += 2 + uint64_t{entry.length} * layout.bytes; break;
      case WireLayout::ShortVarying: size += 1 + uint64_t{entry.length}; break;
      case WireLayout::Lob: size += 4; break;
      default: size += layout.bytes; break;
    }
  }
  return size;
}

SQLRETURN CLI_sqlExecuteChained(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (std::exchange(dbc.fChainSetupPending, false)) {
    if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) return rc;
    dbc.iChainSize = chainSize(dbc, stmt);
    dbc.iChainCountdown = dbc.iChainSize;
  }
  const SQLRETURN queued = CLI_sqlExecute(stmt, diag);
  if (failed(queued)) return queued;
  ++dbc.iChainRows;
  if (--dbc.iChainCountdown > 0) return queued;
  dbc.iChainCountdown = dbc.iChainSize;
  // The chain goes on after this send, so its unit of work stays open.
  bool& autoCommit = dbc.options.fAutoCommit;
  const bool wasOn = std::exchange(autoCommit, false);
  const SQLRETURN rc = CLI_sqlEndChain(dbc, diag);
  autoCommit = wasOn;
  CLI_sqlOpenChain(dbc, ChainReason::Application);
  return worse(queued, rc);
}

SQLRETURN CLI_sqlEndChain(cliDbc& dbc, cliDiagArea& diag) {
  return CLI_sqlSendChain(dbc, commitsWithChain(dbc), diag);
}

SQLRETURN CLI_sqlSendChain(cliDbc& dbc, bool commit, cliDiagArea& diag) {
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  zn8UCinterface& uci = *dbc.pConHandle;
  if (!dbc.replyQueue.isWaiting()) {
    uci.request.clear({RequestFlag::Chain, RequestFlag::EndUnitOfWork});
    dbc.replyQueue.reset();
    return SQL_SUCCESS;
  }
  Request request(dbc, diag, dbc.pChainStmt);
  if (commit) request.endUnitOfWork();
  uci.request.clear(RequestFlag::Chain);
  dbc.replyQueue.releaseAll();
  return request.finish(drdaFlush(uci), chainModule, StmtType::Undefined);
}

}  // namespace zn8
