// The monitoring library that the driver configuration file names, and the calls into it.
#pragma once

#include <zn8monitor.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string_view>

#include "monitor/monitor.h"
#include "platform/drda/transport_pool.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliStmt;
struct cliCscStmtInfo;

// The calls of a library that has every one of them, at the version that the driver speaks.
struct MonitorLibrary {
  void* module = nullptr;
  cscGlobalRecord* global = nullptr;
  decltype(&sqlofmblkEx) freeBlock = nullptr;
  decltype(&sqle_cscDoPreConnectProcessing) preConnect = nullptr;
  decltype(&sqle_cscInvokeFreeConnectionToken) freeConnectionToken = nullptr;
  decltype(&sqle_cscInvokeIsMonitorEnabled) isMonitorEnabled = nullptr;
  decltype(&sqle_cscInvokeConnectCompleted) connectCompleted = nullptr;
  decltype(&sqle_cscInvokeTxnStart) txnStart = nullptr;
  decltype(&sqle_cscInvokeTxnComplete) txnComplete = nullptr;
  decltype(&sqle_cscInvokeStmtComplete) stmtComplete = nullptr;
  // Optional calls: null when the library has none.
  decltype(&sqle_cscInvokeSendApplicationErrors) sendApplicationErrors = nullptr;
  decltype(&sqle_cscGetDatabaseProperties) databaseProperties = nullptr;
  decltype(&sqle_cscGetConnCount) connectionCount = nullptr;
  decltype(&sqle_cscInvokeFreeCSCProperties) freeProperties = nullptr;
  decltype(&sqle_cscGetDataSourceProperties) dataSourceProperties = nullptr;
  decltype(&sqle_cscGetDriverProperties) driverProperties = nullptr;
  decltype(&sqle_cscInvokeSendPushDownErrors) sendPushDownErrors = nullptr;
  decltype(&sqle_cscInvokeGetConnectionProperties) connectionProperties = nullptr;
  decltype(&sqle_cscInvokeUpdateConnectionProperties) updateConnectionProperties = nullptr;
  decltype(&sqle_cscInvokeGetConnectionToken) getConnectionToken = nullptr;
  decltype(&sqle_cscInvokeUpdateMonitorProperties) updateMonitorProperties = nullptr;
  decltype(&sqle_cscInvokeUpdateConfiguration) updateConfiguration = nullptr;
  decltype(&sqle_cscIsRoutineIdPresent) isRoutineIdPresent = nullptr;
};

inline const MonitorLibrary* monitorLibrary() {
  return loadedMonitor.load(std::memory_order_acquire);
}

// Opens the library that the configuration file names, if any; a library that cannot be used is
// logged and left alone. The caller holds the process-wide latch.
void CLI_cscLoadLibrary();
void CLI_cscUnloadLibrary();

// The global record's words, which the library may change at any time.
bool cscLibraryActive(const MonitorLibrary& library);
int32_t cscLevel(const MonitorLibrary& library);
int32_t cscSubLevel(const MonitorLibrary& library);
int32_t cscPropsPending(const MonitorLibrary& library);
int32_t cscPropertiesMode(const MonitorLibrary& library);

// The longest start of a UTF-8 text that fits in `bytes` without splitting a character: a text
// handed to the library loses its end, never its form.
std::string_view cutAtCharacter(std::string_view utf8, size_t bytes);

// The driver and system properties text that the connect-completed event carries, in braces,
// at most 1,023 characters.
String CLI_cscBuildDriverProperties(const MonitorLibrary& library);

// Fills the identity of a statement that completes, as the monitor's mask and identity flags ask;
// false when its text can't be given in UTF-8, and then no event is sent.
bool CLI_cscBuildStmtIdentity(const cliStmt& stmt, cliCscStmtInfo& block, int64_t mask,
                              int64_t flags, int32_t level);
// Forgets the texts that the identity's pointers lead to.
void CLI_cscReleaseIdentityTexts(cliCscStmtInfo& block);

struct ConnectTarget;
// Fills the settings of the target's transport pool that a list of the monitor's database
// properties gives, through the pool's setters, which refuse what is out of range; whether any of
// the list's names is one of them.
bool CLI_cscBuildTransportPoolConfig(const cscProperties_1* list, const ConnectTarget& target,
                                     sqeuTransportPoolConfig& config);

// The lists of properties that the driver builds for the monitor, from its own allocator.
// A node with its kind, and nothing else; freed with the list that it joins.
int CLI_cscNewPropertyNode(int32_t kind, cscProperties_1** node);
void CLI_cscFreePropertyList(cscProperties_1* list);
// The transport pool's settings in force for the connection's target, as text, four nodes; none
// while the connection has no link to a server. 0.
int CLI_cscBuildPoolSettingsList(const cliDbc& dbc, cscProperties_1** list);

// Applies what a nonzero result of a monitor call switches off, and tells whether it succeeded.
bool CLI_cscCheckMonitorRc(cliDbc& dbc, int rc);

}  // namespace zn8
