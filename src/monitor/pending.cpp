// Not built yet: a pool of transports shared by the connections to one database.
#include "monitor/library.h"
#include "platform/log/log.h"
#include "platform/text.h"

namespace zn8 {

int CLI_cscApplyTransportPool(const TransportPoolConfig& config) {
  // Each connection has a transport of its own, so the settings have nowhere to go: the log says
  // which were given, and the connect goes on.
  String settings;
  for (size_t i = 0; i < config.settings.size(); ++i) {
    if (config.settings[i]) {
      settings += concat(" ", TransportPoolConfig::names[i], "=", *config.settings[i]);
    }
  }
  pdLog(LogLevel::Warning, "CLI_cscPushDownTransportPool",
        concat("The driver pools no transports; not applied for database '", config.database,
               "' at ", config.host, ":", config.port, ":", settings));
  constexpr int notApplied = -1;
  return notApplied;
}

}  // namespace zn8
