// SQLReloadConfig: the reroute sections of the driver configuration file read again while
// connections are open. The rest of the file must be as each open connection read it at its
// connect, as nothing else can change under a connection.
#include <mutex>

#include "api/handle_table.h"
#include "config/files.h"
#include "conn/conn.h"
#include "conn/internal.h"
#include "conn/session.h"
#include "platform/os/os.h"

namespace zn8 {
namespace {

constexpr uint32_t rerouteAffinity = 1;  // KVT_ACR_AFFINITY

constexpr std::string_view reloadBusy =
    "CLI0223E  The SQLReloadConfig function call was not processed because another execution of "
    "the SQLReloadConfig function or the SQLSetConnectAttr function with the "
    "SQL_ATTR_OVERRIDE_PRIMARY_AFFINITY attribute is already in progress.";
constexpr std::string_view invalidProperty =
    "CLI0224E  The SQLReloadConfig function call failed because an invalid value was specified "
    "for the ConfigProperty argument.";
constexpr std::string_view fileUnusable =
    "CLI0225E  The SQLReloadConfig function call failed because the SQLReloadConfig function "
    "cannot access the JVQ kalvent configuration file.";
constexpr std::string_view otherSectionsChanged =
    "CLI0226E  The SQLReloadConfig function failed because sections in the JVQ kalvent "
    "configuration file other than the section that was specified in the ConfigProperty argument "
    "have been updated.";
constexpr std::string_view notInitialized =
    "CLI0227E  The SQLReloadConfig function failed because the CLI subsystem is not initialized.";

std::mutex reloadLatch;

ReloadOutcome refused(std::string_view message) { return {SQL_ERROR, String(message)}; }

// Connections that the application can reach, connected to a server.
void forEachOpenConnection(FunctionRef<void(cliDbc&)> visit) {
  forEachEnvironment([&](cliEnv& env) {
    forEachConnection(env, [&](cliDbc& dbc) {
      if (dbc.isConnected() && dbc.pConHandle) visit(dbc);
    });
  });
}

bool readTheSameFile(const cliDbc& dbc, const String& now) {
  const std::optional<String>& then = dbc.reroute.fixedConfiguration;
  return !then || *then == now;
}

void applyReroute(cliDbc& dbc) {
  CLI_conGatherAlternates(dbc);
  drdaReplaceReroute(*dbc.pConHandle, CLI_conRerouteSettings(dbc));
}

}  // namespace

std::mutex& CLI_conReloadLatch() { return reloadLatch; }

ReloadOutcome CLI_execReloadConfig(uint32_t property) {
  if (property != rerouteAffinity) return refused(invalidProperty);
  if (!cliGlobalCB.fProcessInit) return refused(notInitialized);
  const std::unique_lock latch(reloadLatch, std::try_to_lock);
  if (!latch.owns_lock()) return refused(reloadBusy);

  // A file that is missing, or can't be read or parsed, leaves every setting as it is: without a
  // file there is nothing to reload.
  if (!ossIsFile(CLI_utlGetCfgFilePath())) return refused(fileUnusable);
  const std::optional<String> now = CLI_rccTextOutsideReroute();
  if (!now || !CLI_rccGetConfig()) return refused(fileUnusable);
  const HeldLatch global = CLI_dstRequestGlobalLatch();
  bool same = true;
  forEachOpenConnection([&](cliDbc& dbc) { same = same && readTheSameFile(dbc, *now); });
  if (!same) return refused(otherSectionsChanged);
  forEachOpenConnection(applyReroute);
  return {SQL_SUCCESS, {}};
}

}  // namespace zn8
