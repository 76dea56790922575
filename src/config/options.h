// What the driver does with the options of a connection and of a statement (blocks/attr.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "blocks/attr.h"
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

// The value nearest to `value` that a field of type T holds.
template <class T>
constexpr int64_t CLI_optNearest(int64_t value) {
  return std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// A time-out comes as an SQLULEN and is kept in seconds of 32 bits: a longer one is the longest.
constexpr int32_t CLI_optTimeoutSeconds(int64_t value) {
  return value < 0 || value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// Gives a new connection the defaults that follow from its environment and the process: `options`,
// `savedOptions`, and the keyword settings that depend on either. Both sets are as their type
// makes them, as in a block just made.
void CLI_optInitConnectOptions(cliDbc& dbc);
// The same for a connection that was used: both sets start again from the type's defaults.
void CLI_optResetConnectOptions(cliDbc& dbc);

}  // namespace zn8
