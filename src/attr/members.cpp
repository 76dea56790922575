// Which member of a clustered server the connection uses. The protocol layer routes to no member
// and records no member affinity, so the latest member is the server that the connection reached.
#include "attr/members.h"

#include <charconv>

#include "api/handles.h"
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

}  // namespace

std::optional<String> CLI_optGetLatestMember(const cliDbc& dbc) {
  if (!dbc.serverAddress) return std::nullopt;
  const std::string_view host =
      std::string_view(dbc.serverAddress->szHostName).substr(0, longestHost);
  const std::string_view port =
      std::string_view(dbc.serverAddress->szServiceName).substr(0, longestPort);
  if (host.empty() || port.empty()) return std::nullopt;
  std::optional<String> address;
  if (isDottedAddress(host) || isColonAddress(host)) {
    address = String(host);
  } else {
    address = numericHostAddress(host);
  }
  if (!address) return std::nullopt;
  return *address + ':' + String(port);
}

SQLRETURN CLI_optGetLatestMemberName(cliDbc& dbc, String&) {
  return fail(dbc.diag, Msg::NoAffinityList);
}

}  // namespace zn8
