// Connection and statement blocks that a unit program or a fuzz target makes by hand, outside the
// handle table, started and released as the driver starts and releases the blocks that it makes.
#pragma once

#include "blocks/handles.h"
#include "conn/conn.h"
#include "csm/csm.h"
#include "driver/handles.h"

namespace zn8 {

struct StartedDbc : cliDbc {
  StartedDbc(cliEnv& env, HandleValue handle) : cliDbc(env, handle) { CLI_allocInitConnect(*this); }
  ~StartedDbc() { CLI_allocFreeChildren(*this); }
};

struct StartedStmt : cliStmt {
  StartedStmt(cliDbc& dbc, HandleValue handle) : cliStmt(dbc, handle) { CLI_drvStartStmt(*this); }
  // As the statement's release does, its cursor goes first, with the cursor's links to it.
  ~StartedStmt() {
    if (pCCB != nullptr && pDbcInfo->pConHandle) csmDropCursor(*this);
  }
};

}  // namespace zn8
