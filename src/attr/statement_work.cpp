// The statement attributes that start work of their own: the chain of executions that
// SQL_ATTR_CHAINING_BEGIN opens and SQL_ATTR_CHAINING_END sends, and the host's load utility.
#include "attr/statement.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "exec/exec.h"

namespace zn8 {
namespace {

// Both attributes take only 1: a chain is begun or ended, never switched off.
SQLRETURN chaining(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value, cliDiagArea& diag) {
  const cliDbc& dbc = *stmt.pDbcInfo;
  const bool begin = attribute == SQL_ATTR_CHAINING_BEGIN;
  const bool misplaced = begin ? dbc.pChainStmt != nullptr : dbc.pChainStmt != &stmt;
  if (misplaced) return fail(diag, Msg::FunctionSequenceError);
  if (reinterpret_cast<intptr_t>(value) != 1) return fail(diag, Msg::InvalidAttributeValue);
  return begin ? CLI_execBeginChain(stmt, diag) : CLI_execEndChain(stmt, diag);
}

// Only the host level that has the load procedures runs a load, which is begun with 1.
SQLRETURN hostLoad(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value, cliDiagArea& diag) {
  if (attribute == SQL_ATTR_ZN8ZLOAD_END) return CLI_optEndHostLoad(stmt, diag);
  if (!stmt.pDbcInfo->serverIs(ServerType::HostV12)) return fail(diag, Msg::NotCapable);
  if (reinterpret_cast<intptr_t>(value) != 1) return fail(diag, Msg::InvalidAttributeValue);
  return CLI_optBeginHostLoad(stmt, diag);
}

}  // namespace

SQLRETURN CLI_optStartStmtWork(cliStmt& stmt, SQLINTEGER attribute, SQLPOINTER value,
                               cliDiagArea& diag) {
  switch (attribute) {
    case SQL_ATTR_CHAINING_BEGIN:
    case SQL_ATTR_CHAINING_END: return chaining(stmt, attribute, value, diag);
    case SQL_ATTR_ZN8ZLOAD_BEGIN:
    case SQL_ATTR_ZN8ZLOAD_END: return hostLoad(stmt, attribute, value, diag);
    default: return fail(diag, Msg::InvalidOption);
  }
}

}  // namespace zn8
