// A procedure call that the driver makes on its own account.
#pragma once

#include <zn8cli.h>

#include <span>
#include <string_view>

#include "blocks/internal_parameter.h"

namespace zn8 {

struct cliDbc;
struct cliDiagArea;

// Prepares, binds and executes `text` on an internal statement, whose records go to `diag`.
SQLRETURN CLI_execCallInternal(cliDbc& dbc, std::string_view text,
                               std::span<const InternalParameter> parameters, cliDiagArea& diag);

}  // namespace zn8
