// The member of a clustered server that a connection uses, as the connection attributes report it.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;

// The numeric address of the member that the connection last used, a colon and its port;
// nothing when it can't be told.
std::optional<String> CLI_optGetLatestMember(const cliDbc& dbc);
// The member's name in the configuration file's list of alternate servers.
SQLRETURN CLI_optGetLatestMemberName(cliDbc& dbc, String& name);
// The name of the member that a reroute tries first.
SQLRETURN CLI_optGetCurrentPrimaryName(cliDbc& dbc, String& name);
// Makes the member the one that a reroute tries first; none gives the place back to the server of
// the connect. SQL_SUCCESS_WITH_INFO when it is the primary already, or the connection is
// elsewhere.
SQLRETURN CLI_optSetPrimaryAffinity(cliDbc& dbc, std::optional<std::string_view> memberName);

}  // namespace zn8
