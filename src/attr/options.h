// What attr does with the options of a connection and of a statement (attr/state.h).
#pragma once

#include <cstdint>

#include "attr/state.h"
#include "platform/flags.h"

namespace zn8 {

struct cliDbc;

// Sets the concentrator's execute options for `setting`, which count only where the server
// `offered` one.
inline void applyConcentrator(Flags<ExecOption>& options, int64_t setting, bool offered) {
  options.assign(ExecOption::ConcentratorOff, offered && setting == StmtConcentrator::off);
  options.assign(ExecOption::ConcentratorWithLiterals,
                 offered && setting == StmtConcentrator::withLiterals);
}

// Gives a new or re-used connection the defaults that follow from its environment and the process:
// `options`, `savedOptions`, and the keyword settings that depend on either.
void CLI_optInitConnectOptions(cliDbc& dbc);

}  // namespace zn8
