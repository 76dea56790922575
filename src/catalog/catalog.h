// What the driver tells of itself and of its server.
#pragma once

#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;

// The KEYWORD=value entries that SQL_CONFIG_KEYWORDS reports; no password is among them.
Vector<String> configKeywordEntries(const cliDbc& dbc);

}  // namespace zn8
