// Which member of a clustered server the connection uses. The members are the named alternate
// servers of the connection's database in the driver configuration file; the protocol layer keeps
// the server that the connection is on and the one that a reroute tries first.
#include "attr/members.h"

#include <charconv>
#include <mutex>

#include "blocks/handles.h"
#include "conn/conn.h"
#include "diag/diag.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

constexpr size_t longestHost = 256;
constexpr size_t longestPort = 15;

bool isDottedAddress(std::string_view host) {
  constexpr unsigned largestPart = 255;
  constexpr size_t longestPart = 3;
  constexpr int partsOfAnAddress = 4;
  int parts = 0;
  for (size_t start = 0; start <= host.size(); ++parts) {
    const size_t end = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, end - start);
    unsigned value = largestPart + 1;
    const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > longestPart || error != std::errc() || rest != part.end() ||
        value > largestPart) {
      return false;
    }
    start = end + 1;
  }
  return parts == partsOfAnAddress;
}

bool isColonAddress(std::string_view host) {
  return host.find(':') != std::string_view::npos &&
         host.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
}

std::optional<String> numericAddressOf(std::string_view host) {
  if (isDottedAddress(host) || isColonAddress(host)) return String(host);
  return numericHostAddress(host);
}

// The server that the connection is on: the one a reroute moved it to, else its target.
std::optional<AlternateServer> latestServer(const cliDbc& dbc) {
  if (dbc.pConHandle) {
    if (const auto current = drdaCurrentServer(*dbc.pConHandle)) return current;
  }
  if (!dbc.serverAddress) return std::nullopt;
  return AlternateServer{dbc.serverAddress->szHostName, dbc.serverAddress->szServiceName};
}

// Only the configuration file names members, so only its list gives affinity.
bool hasMemberList(const cliDbc& dbc) {
  return std::ranges::any_of(dbc.reroute.servers,
                             [](const rccAlternateServer& server) { return !server.name.empty(); });
}

// The member at an address and port: its host resolved, or as written where it cannot be, equals
// the address byte for byte, and its port text the port.
const rccAlternateServer* CLI_optFindAlternateServer(const cliDbc& dbc, const AlternateServer& at) {
  for (const rccAlternateServer& server : dbc.reroute.servers) {
    if (server.name.empty() || server.port != at.service) continue;
    const std::optional<String> address = numericHostAddress(server.host);
    const std::string_view host = address ? std::string_view(*address) : server.host;
    if (host == at.host || server.host == at.host) return &server;
  }
  return nullptr;
}

const rccAlternateServer* CLI_optFindAlternateServer(const cliDbc& dbc, std::string_view name) {
  const auto found = std::ranges::find(dbc.reroute.servers, name, &rccAlternateServer::name);
  return found == dbc.reroute.servers.end() ? nullptr : &*found;
}

// The member of a server that the connection knows by its host name or address.
const rccAlternateServer* memberOf(const cliDbc& dbc, const AlternateServer& server) {
  if (const rccAlternateServer* member = CLI_optFindAlternateServer(dbc, server)) return member;
  const std::optional<String> address = numericAddressOf(server.host);
  return address ? CLI_optFindAlternateServer(dbc, {*address, server.service}) : nullptr;
}

SQLRETURN changePrimary(cliDbc& dbc, const AlternateServer& server) {
  switch (drdaSetPrimaryServer(*dbc.pConHandle, server)) {
    case PrimaryChange::AlreadyThere: return SQL_SUCCESS;
    case PrimaryChange::AtNextReroute: return warn(dbc.diag, Msg::PrimaryChangeDeferred);
    case PrimaryChange::NotListed: break;
  }
  return fail(dbc.diag, Msg::PrimaryNotSet);
}

}  // namespace

std::optional<String> CLI_optGetLatestMember(const cliDbc& dbc) {
  const std::optional<AlternateServer> server = latestServer(dbc);
  if (!server) return std::nullopt;
  const std::string_view host = server->host.substr(0, longestHost);
  const std::string_view port = server->service.substr(0, longestPort);
  if (host.empty() || port.empty()) return std::nullopt;
  const std::optional<String> address = numericAddressOf(host);
  if (!address) return std::nullopt;
  return *address + ':' + String(port);
}

SQLRETURN CLI_optGetLatestMemberName(cliDbc& dbc, String& name) {
  if (!hasMemberList(dbc)) return fail(dbc.diag, Msg::NoAffinityList);
  const std::optional<AlternateServer> server = latestServer(dbc);
  const rccAlternateServer* member = server ? memberOf(dbc, *server) : nullptr;
  if (!member) return SQL_ERROR;  // the lookup failed: no record, as for a failed resolution
  name = member->name;
  return SQL_SUCCESS;
}

SQLRETURN CLI_optGetCurrentPrimaryName(cliDbc& dbc, String& name) {
  if (!hasMemberList(dbc) || !dbc.pConHandle) return fail(dbc.diag, Msg::AffinityNotEnabled);
  const std::optional<AlternateServer> primary = drdaPrimaryServer(*dbc.pConHandle);
  const rccAlternateServer* member = primary ? memberOf(dbc, *primary) : nullptr;
  if (!member) return SQL_ERROR;
  name = member->name;
  return SQL_SUCCESS;
}

SQLRETURN CLI_optSetPrimaryAffinity(cliDbc& dbc, std::optional<std::string_view> memberName) {
  // Changes of the primary member are made one at a time in the process, and not during a reload.
  const std::unique_lock latch(CLI_conReloadLatch(), std::try_to_lock);
  if (!latch.owns_lock()) return fail(dbc.diag, Msg::AffinityChangeInProgress);
  if (!memberName) return dbc.pConHandle ? changePrimary(dbc, {}) : SQL_SUCCESS;

  String primary;
  if (const SQLRETURN rc = CLI_optGetCurrentPrimaryName(dbc, primary); failed(rc)) return rc;
  if (primary == *memberName) return warn(dbc.diag, Msg::AlreadyPrimary);
  const rccAlternateServer* member = CLI_optFindAlternateServer(dbc, *memberName);
  if (!member) return fail(dbc.diag, Msg::PrimaryNotFound);
  return changePrimary(dbc, {member->host, member->port});
}

}  // namespace zn8
