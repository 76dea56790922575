// What the connections ask of the driver above them: the blocks of the physical connections that a
// shared set opens and frees.
#pragma once

#include <zn8cli.h>

#include "api/upcall.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;
struct cliEnv;

// driver/upcalls.cpp fills it in before the first environment is made.
struct ConnUpcalls {
  // Makes a connection block of the environment (CLI_drvNewConnect), and frees one
  // (CLI_drvFreeConnect).
  Upcall<cliDbc*(cliEnv& env, cliDiagArea& diag)> newConnection{"conn.newConnection"};
  Upcall<SQLRETURN(cliDbc& dbc)> freeConnection{"conn.freeConnection"};
};
extern ConnUpcalls connUpcalls;

}  // namespace zn8
