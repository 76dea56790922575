// Where a connection goes when its server is lost or out of reach at the connect: the database's
// alternate servers in the driver configuration file, then AltHostName and AltPort, with the
// settings of its ACR group.
#include <charconv>

#include "config/files.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr std::string_view rerouteGroup = "ACR";

// The settings of the group, with their defaults. A value that cannot be read keeps the default.
struct RerouteParameter {
  std::string_view name;
  void (*apply)(DbcReroute& reroute, std::string_view value);
};

std::optional<bool> truthOf(std::string_view value) {
  if (equalsIgnoringCase(value, "true") || value == "1") return true;
  if (equalsIgnoringCase(value, "false") || value == "0") return false;
  return std::nullopt;
}

std::optional<uint32_t> countOf(std::string_view value) {
  constexpr uint32_t mostRetries = 10000;
  uint32_t count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count > mostRetries) {
    return std::nullopt;
  }
  return count;
}

template <bool RerouteSettings::*field>
void setTruth(DbcReroute& reroute, std::string_view value) {
  if (const auto truth = truthOf(value)) reroute.settings.*field = *truth;
}

constexpr RerouteParameter rerouteParameters[] = {
    {"enableAcr",
     [](DbcReroute& reroute, std::string_view value) {
       reroute.enabled = truthOf(value).value_or(reroute.enabled);
       reroute.refused = truthOf(value) == false;
     }},
    {"maxAcrRetries",
     [](DbcReroute& reroute, std::string_view value) {
       if (const auto retries = countOf(value)) reroute.settings.rounds = 1 + *retries;
     }},
    {"acrRetryInterval",
     [](DbcReroute& reroute, std::string_view value) {
       if (const auto seconds = countOf(value))
         reroute.settings.interval = std::chrono::seconds(*seconds);
     }},
    {"enableSeamlessAcr", setTruth<&RerouteSettings::seamless>},
    {"acrAsCommunicationError", setTruth<&RerouteSettings::lossWhenNotRepeated>},
    {"enableSeamlessAcrForRouting", setTruth<&RerouteSettings::seamlessWhenRouted>},
};

void applyGroup(DbcReroute& reroute, const rccGroup& group) {
  for (const rccParamEntry& element : group.elements) {
    for (const RerouteParameter& parameter : rerouteParameters) {
      if (equalsIgnoringCase(element.name, parameter.name)) parameter.apply(reroute, element.value);
    }
  }
}

void addConfiguredServers(DbcReroute& reroute, const cliServerAddress& address,
                          const std::optional<rccConfig>& config) {
  if (!config) return;
  const rccDBEntry* database =
      config->findDb({address.szDatabase, address.szHostName, address.szServiceName});
  if (database) reroute.servers = database->alternateServers;
}

}  // namespace

// The old session's savepoint and settings went with it; the registers that the application set
// come back as far as the reapplying of registers restores them.
void CLI_conRestartSession(cliDbc& dbc) {
  dbc.fSavepointSet = false;
  dbc.fReportCancel = false;
  if (dbc.isConnected()) CLI_conStartSession(dbc);
}

void CLI_conGatherAlternates(cliDbc& dbc) {
  DbcReroute& reroute = dbc.reroute;
  reroute = {};
  // The file is read once for what a reload compares, the servers and the parameters; one that
  // can't be used is read again for the parameters, which log why as the servers did.
  rccConfigAndText read = CLI_rccGetConfigAndText(dbc);
  reroute.fixedConfiguration = std::move(read.textOutsideReroute);
  if (!dbc.serverAddress) return;
  const cliServerAddress& address = *dbc.serverAddress;
  const std::optional<rccConfig>& config = read.config;
  addConfiguredServers(reroute, address, config);
  if (!address.szAltHostName.empty()) {
    const String port = address.szAltPort.empty() ? address.szServiceName : address.szAltPort;
    reroute.servers.push_back({{}, address.szAltHostName, port});
  }
  reroute.enabled = !reroute.servers.empty();
  if (const std::optional<rccList> parameters =
          config ? CLI_rccGetConnParams(dbc, *config) : CLI_rccGetConnParams(dbc)) {
    if (const rccGroup* group = parameters->getGroup(rerouteGroup)) applyGroup(reroute, *group);
  }
  for (const rccAlternateServer& server : reroute.servers) {
    reroute.addresses.push_back({server.host, server.port});
  }
  reroute.settings.alternates = reroute.addresses;
  reroute.settings.withoutAlternates = reroute.enabled;
}

const RerouteSettings* CLI_conRerouteSettings(const cliDbc& dbc) {
  return dbc.reroute.refused ? nullptr : &dbc.reroute.settings;
}

bool takeRerouteNotice(cliDbc& dbc) {
  return dbc.pConHandle && drdaTakeConnectReroute(*dbc.pConHandle);
}

}  // namespace zn8
