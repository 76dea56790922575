// The client of the exports that reads client optimization's documents from a repository database.
#pragma once

#include <string_view>

#include "capture/upcalls.h"

namespace zn8 {

// Connects to the repository that the connection string names, on an environment of its own;
// null when the connect fails.
Owned<RepositoryConnection> openRepository(std::string_view connectionString);

}  // namespace zn8
