// What the descriptors ask of the statements above them: the chain of executions that an array
// size set on the application's parameter descriptor begins or ends.
#pragma once

#include <zn8cli.h>

#include "api/upcall.h"

namespace zn8 {

struct cliDiagArea;
struct cliStmt;

// driver/upcalls.cpp fills it in before the first environment is made.
struct DescrUpcalls {
  // Begins a chain of executions on the statement (CLI_execBeginChain), and ends the one that it
  // holds (CLI_execEndChain).
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> beginChain{"descr.beginChain"};
  Upcall<SQLRETURN(cliStmt& stmt, cliDiagArea& diag)> endChain{"descr.endChain"};
};
extern DescrUpcalls descrUpcalls;

}  // namespace zn8
