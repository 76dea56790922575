// The row that a static SELECT INTO selects, kept as its reply brought it and opened as a result
// set of one row built on the client, so that the application fetches it as it fetches any result.
#include <new>

#include "callback/output.h"
#include "csm/csm.h"
#include "platform/drda/drda.h"
#include "platform/sqlca.h"
#include "request/client_result.h"
#include "request/internal.h"

namespace zn8 {
namespace {

// Beyond the reply's bytes, the kept row has room for the group that ends the rows.
constexpr size_t endOfDataRoom = 386;
// The rows of a SELECT INTO that found none: the group that ends them.
constexpr size_t noRowsCapacity = 256;
// The reply's bytes go as they came: they hold their own indicators.
constexpr uint8_t asTheyCame = 0;

// The row of the reply without the SQLCA group that leads it, or empty when the group can't be
// read.
ByteView afterSqlca(zn8UCinterface& uci, ByteView reply) {
  std::optional<sqlca> ca;
  return failed(drdaReadSqlcaGroup(uci, *uci.replyDD, reply, ca)) ? ByteView() : reply;
}

}  // namespace

bool keepsReplyRow(const cliStmt& stmt) {
  return stmt.sStmtType == StmtType::SelectInto &&
         (stmt.fStaticStmt || stmt.stmtOptions.fSqljPackage);
}

void CLI_sqlReleaseKeptRow(cliStmt& stmt) {
  if (!keepsReplyRow(stmt)) return;
  csmDropCursor(stmt);  // the rows that it read are to be replaced
  if (stmt.pClientResultSet) *stmt.pClientResultSet = {};
}

Zrc CLI_sqlKeepExecuteOutput(zn8UCinterface& uci) {
  cliStmt& stmt = CLI_boReceivingStmt(*uci.owner);
  if (!keepsReplyRow(stmt)) return CLI_callbDrdaExecuteOutput(uci);
  // The reply's values lie in one window, the SQLCA group and the row in the form of query data;
  // what the bind-out consumes of them is kept.
  const uint8_t* first = uci.readWindow.next;
  cliClientResultSet* block = nullptr;
  try {
    if (!stmt.pClientResultSet) stmt.pClientResultSet = make<cliClientResultSet>();
    block = stmt.pClientResultSet.get();
    *block = {};
    block->pDD = makeShared<dataDescriptor>(*uci.replyDD);
    block->buffer.reserve(size_t(uci.readWindow.end - first) + endOfDataRoom);
  } catch (const std::bad_alloc&) {
    if (block) *block = {};
    return Zrc::NoMemory;
  }
  const Zrc rc = CLI_callbDrdaExecuteOutput(uci);
  // The SQLCA's condition is the execute's, which the bind-out has posted: the row is kept without
  // it, so that its fetch doesn't report it again.
  const ByteView reply(first, uci.readWindow.next);
  const ByteView row = afterSqlca(uci, reply);
  if (row.empty())
    CLI_frsAppendData(*block, reply, asTheyCame);
  else
    CLI_frsAppendData(*block, row, startsRow);
  return rc;
}

Zrc CLI_sqlKeepExecuteOutputLob(zn8UCinterface& uci, LobBytes&& value) {
  cliStmt& stmt = CLI_boReceivingStmt(*uci.owner);
  if (!keepsReplyRow(stmt)) return CLI_callbDrdaExecuteOutputLob(uci, std::move(value));
  // The row's own LOB values that followed it come to the cursor over the row as they would have
  // come to a server's cursor.
  if (!stmt.pClientResultSet) return Zrc::Ok;
  try {
    stmt.pClientResultSet->following.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    return Zrc::NoMemory;
  }
  return Zrc::Ok;
}

SQLRETURN CLI_sqlOpenKeptRow(cliStmt& stmt, SQLRETURN rc) {
  if (!keepsReplyRow(stmt)) return rc;
  cliClientResultSet* block = stmt.pClientResultSet.get();
  const bool kept = block && block->pDD && !block->opened;
  // A section of a bound package that finds no row gives a result set without rows, not the end
  // of the data.
  const bool noRow = rc == SQL_NO_DATA && stmt.fStaticStmt;
  if (!SQL_SUCCEEDED(rc) && !noRow) {
    if (kept) *block = {};
    return rc;
  }
  if (kept) {
    stmt.pResultDD.reset();
    stmt.pDescribeDD.reset();
    block->cursorAttributes = clientResultAttributes(stmt);
    CLI_frsOpenResultSet(stmt);
    zn8UCinterface& uci = *stmt.pDbcInfo->pConHandle;
    for (LobBytes& value : block->following) csmStoreLobData(uci, std::move(value));
    block->following.clear();
  } else if (noRow) {
    beginClientResultSet(stmt, {}, noRowsCapacity);
    CLI_frsOpenResultSet(stmt);
  }
  return noRow ? SQL_SUCCESS : rc;
}

}  // namespace zn8
