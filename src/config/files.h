// The ini files and the driver configuration file.
#pragma once

#include <sql.h>

#include <string_view>

#include "api/secret.h"

namespace zn8 {

struct cliDbc;

// The lines of a section of zn8cli.ini (its name in upper case), then those of [COMMON], as
// keyword=value pairs ended by ";". Empty when there is neither.
Secret CLI_iniReadSection(cliDbc& dbc, std::string_view section);

// Gives `text` the keyword=value pairs that the configuration file holds for a data source or a
// database (either may be empty), at the host and port of `dbc.serverAddress`. Posts its errors.
SQLRETURN CLI_rccBuildConnStr(cliDbc& dbc, std::string_view dataSource, std::string_view database,
                              Secret& text);

}  // namespace zn8
