// XA connections: their open string and the table of their verbs.
#pragma once

#include <optional>
#include <string_view>

#include "platform/os/memory.h"
#include "zn8xa.h"

namespace zn8 {

struct XaOpenParts {
  std::string_view dataSource;
  std::string_view user;      // empty: not given
  std::string_view password;  // empty: not given
  bool localCommits = false;  // XALCS
  int32_t timeout = 0;        // XATIMEOUT, in seconds; 0: none
  std::optional<uint32_t> node;
  bool convertWideToDbCodePage = false;
};

// What the resource manager's open is told; nothing when a part would add an option of its own
// (a comma or an equals sign in it) or the whole is beyond 256 characters.
std::optional<String> CLI_xaOpenString(const XaOpenParts& parts);

// The verbs that SQL_ATTR_GET_XA_RESOURCE hands out, the same for every connection.
const zn8XaResourceTable& CLI_xaResourceTable();

struct cliDbc;
// Whether a branch that the connection started is still open at the server with its locks:
// associated, suspended, or ended and not yet prepared, committed or rolled back.
bool CLI_xaHoldsOpenBranch(const cliDbc& dbc);
// A connection that goes leaves nothing of the record behind for its handle's next owner.
void CLI_xaForgetBranchesOf(const cliDbc& dbc);

}  // namespace zn8
