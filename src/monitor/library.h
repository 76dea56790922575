// The monitoring library that the driver configuration file names, and the calls into it.
#pragma once

#include <zn8monitor.h>

#include <atomic>
#include <string_view>

namespace zn8 {

struct cliDbc;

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
  decltype(&sqle_cscInvokeFreeCSCProperties) freeProperties = nullptr;
  decltype(&sqle_cscInvokeSendPushDownErrors) sendPushDownErrors = nullptr;
  decltype(&sqle_cscInvokeGetConnectionProperties) connectionProperties = nullptr;
};

// Null while no library is loaded: the one test that each event costs then.
inline constinit std::atomic<const MonitorLibrary*> loadedMonitor = nullptr;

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
int32_t cscPropsPending(const MonitorLibrary& library);
int32_t cscPropertiesMode(const MonitorLibrary& library);

// Applies what a nonzero result of a monitor call switches off, and tells whether it succeeded.
bool CLI_cscCheckMonitorRc(cliDbc& dbc, int rc);

}  // namespace zn8
