// The blocks' own initialisation: a block knows its handle, its owner and where its diagnostics
// point. What a connection or a statement starts with is given to it where it is made, in driver/.
#include "blocks/handles.h"

namespace zn8 {

cliDbc::cliDbc(cliEnv& env, HandleValue handle) : hDbc(handle), pEnvInfo(&env) {
  diag.pEnv = &env;
  diag.pDbc = this;
}

cliDbc::~cliDbc() = default;

cliStmt::cliStmt(cliDbc& dbc, HandleValue handle) : hStmt(handle), pDbcInfo(&dbc) {
  diag.pEnv = dbc.pEnvInfo;
  diag.pDbc = &dbc;
}

cliStmt::~cliStmt() = default;

}  // namespace zn8
