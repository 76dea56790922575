// Who the server is told its client is: user, workstation, application and the like.
#pragma once

#include <string_view>

#include "config/options.h"

namespace zn8 {

// The value that the server has or is about to get; empty before a connect.
std::string_view CLI_utlGetClientInfo(const cliDbc& dbc, ClientInfo item);

// Keeps a value in the connection's options and, once connected, sends it with the next request.
void CLI_utlSetClientInfo(cliDbc& dbc, ClientInfo item, std::string_view value);

// Hands a new connection the values that were given before the connect.
void CLI_utlSetClientInfoFromEnv(cliDbc& dbc);

}  // namespace zn8
