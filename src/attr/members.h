// The member of a clustered server that a connection uses, as the connection attributes report it.
#pragma once

#include <zn8cli.h>

#include <optional>

#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;

// The numeric address of the member that the connection last used, a colon and its port;
// nothing when it can't be told.
std::optional<String> CLI_optGetLatestMember(const cliDbc& dbc);
// The member's name in the configuration file's list of alternate servers.
SQLRETURN CLI_optGetLatestMemberName(cliDbc& dbc, String& name);

}  // namespace zn8
