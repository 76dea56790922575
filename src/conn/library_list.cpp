// The library list of a midrange server's job, set by a command that the server runs for us.
#include "conn/session.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "request/request.h"

namespace zn8 {
namespace {

// The families whose servers have no library list.
constexpr Flags<ServerType> withoutLibraryList{ServerType::Host, ServerType::Open,
                                               ServerType::Derby, ServerType::Velmoran};

}  // namespace

SQLRETURN CLI_csiSetLibraryList(cliDbc& dbc, cliDiagArea& diag, std::string_view command,
                                std::string_view libraries) {
  if (dbc.connState != ConnState::Allocated && dbc.serverIs(withoutLibraryList)) {
    return warn(diag, Msg::NotCapable);
  }
  // The command is a literal of the CALL, so a quote in the list cannot end it.
  String text = "CALL QSYS2.QCMDEXC(";
  text += sqlLiteral(String(command) + ' ' + String(libraries));
  text += ") ";
  SessionStatement statement(dbc);
  cliStmt& stmt = statement.stmt();
  const SQLRETURN prepared = CLI_execPrepare(stmt, text, diag);
  if (failed(prepared)) return prepared;
  return worse(prepared, CLI_execExecute(stmt, diag));
}

}  // namespace zn8
