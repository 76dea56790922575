// Opening the monitoring library, and the rule for what its failures switch off.
#include "monitor/library.h"

#include <dlfcn.h>

#include "blocks/handles.h"
#include "config/files.h"
#include "platform/log/log.h"
#include "platform/text.h"

namespace zn8 {
namespace {

static_assert(sizeof(cscGlobalRecord) == 1288 && offsetof(cscGlobalRecord, monitorLevel) == 4 &&
              offsetof(cscGlobalRecord, libraryName) == 743 &&
              offsetof(cscGlobalRecord, libraryVersion) == 872 &&
              offsetof(cscGlobalRecord, monitorPropsPending) == 1024 &&
              offsetof(cscGlobalRecord, refusalToken) == 1032);
static_assert(sizeof(cliCscStmtData) == 1856 && offsetof(cliCscStmtData, STATEMENTID) == 128 &&
              offsetof(cliCscStmtData, collection) == 1160 &&
              offsetof(cliCscStmtData, sectionNumber) == 1324 &&
              offsetof(cliCscStmtData, identityFlags) == 1848);
static_assert(offsetof(cliCscTxnData, pushed) == 128 &&
              offsetof(cliCscTxnData, returnedNumber) == 220 &&
              offsetof(cliCscTxnData, clientInfoFilled) == 224);
static_assert(sizeof(cscAppError_1) == 32 && offsetof(cscAppError_1, nativeError) == 24);
static_assert(sizeof(cscPushDownErrors_1) == 40 && offsetof(cscPushDownErrors_1, details) == 32);
static_assert(sizeof(cliCscConnData) == 560 && offsetof(cliCscConnData, keywords) == 528 &&
              offsetof(cliCscConnData, gatewayLevel) == 552);

constexpr std::string_view where = "CLI_cscLoadLibrary";

MonitorLibrary library;  // what `loadedMonitor` points to while a library is open

template <class Call>
bool find(void* module, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(module, name));
  if (!call) pdLog(LogLevel::Error, where, concat("The monitoring library has no ", name));
  return call != nullptr;
}

// A call that the library may lack: the driver then does without what it would carry.
template <class Call>
void findOptional(void* module, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(module, name));
  if (!call) pdLog(LogLevel::Info, where, concat("The monitoring library has no ", name));
}

bool findAll(MonitorLibrary& found) {
  void* module = found.module;
  found.global = static_cast<cscGlobalRecord*>(dlsym(module, "cscGlobalInfo"));
  if (!found.global) pdLog(LogLevel::Error, where, "The monitoring library has no cscGlobalInfo");
  // Every name is looked for, so that the log lists all that are missing.
  bool all = found.global != nullptr;
  all &= find(module, "sqlofmblkEx", found.freeBlock);
  all &= find(module, "sqle_cscDoPreConnectProcessing", found.preConnect);
  all &= find(module, "sqle_cscInvokeFreeConnectionToken", found.freeConnectionToken);
  all &= find(module, "sqle_cscInvokeIsMonitorEnabled", found.isMonitorEnabled);
  all &= find(module, "sqle_cscInvokeConnectCompleted", found.connectCompleted);
  all &= find(module, "sqle_cscInvokeTxnStart", found.txnStart);
  all &= find(module, "sqle_cscInvokeTxnComplete", found.txnComplete);
  all &= find(module, "sqle_cscInvokeStmtComplete", found.stmtComplete);
  findOptional(module, "sqle_cscInvokeSendApplicationErrors", found.sendApplicationErrors);
  findOptional(module, "sqle_cscGetDatabaseProperties", found.databaseProperties);
  findOptional(module, "sqle_cscGetConnCount", found.connectionCount);
  findOptional(module, "sqle_cscInvokeFreeCSCProperties", found.freeProperties);
  findOptional(module, "sqle_cscGetDataSourceProperties", found.dataSourceProperties);
  findOptional(module, "sqle_cscGetDriverProperties", found.driverProperties);
  findOptional(module, "sqle_cscInvokeSendPushDownErrors", found.sendPushDownErrors);
  findOptional(module, "sqle_cscInvokeGetConnectionProperties", found.connectionProperties);
  findOptional(module, "sqle_cscInvokeUpdateConnectionProperties",
               found.updateConnectionProperties);
  findOptional(module, "sqle_cscInvokeGetConnectionToken", found.getConnectionToken);
  findOptional(module, "sqle_cscInvokeUpdateMonitorProperties", found.updateMonitorProperties);
  findOptional(module, "sqle_cscInvokeUpdateConfiguration", found.updateConfiguration);
  findOptional(module, "sqle_cscIsRoutineIdPresent", found.isRoutineIdPresent);
  return all;
}

bool speaksOurVersion(void* module) {
  decltype(&zn8MonitorInterfaceVersion) version = nullptr;
  if (!find(module, "zn8MonitorInterfaceVersion", version)) return false;
  const int theirs = version();
  if (theirs == ZN8_MONITOR_VERSION) return true;
  pdLog(LogLevel::Error, where,
        concat("The monitoring library speaks version ", theirs, " of the interface, not ",
               ZN8_MONITOR_VERSION, "; monitoring is off"));
  return false;
}

std::atomic_ref<uint8_t> byteOf(const MonitorLibrary& loaded, uint8_t cscGlobalRecord::*field) {
  return std::atomic_ref<uint8_t>(loaded.global->*field);
}
int32_t wordOf(const MonitorLibrary& loaded, int32_t cscGlobalRecord::*field) {
  return std::atomic_ref<int32_t>(loaded.global->*field).load(std::memory_order_acquire);
}

}  // namespace

void CLI_cscLoadLibrary() {
  if (monitorLibrary()) return;
  const String path = CLI_rccGetMonitorLibrary().value_or("");
  if (path.empty()) return;
  // Never searched for: a bare name could load whatever the library path offers.
  if (!path.starts_with('/')) {
    pdLog(LogLevel::Error, where,
          concat("connectionSupervisorLibrary must be an absolute path, not ", path,
                 "; monitoring is off"));
    return;
  }
  MonitorLibrary found;
  found.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!found.module) {
    const char* reason = dlerror();
    pdLog(LogLevel::Error, where,
          concat("The monitoring library ", path, " cannot be loaded (", reason ? reason : "",
                 "); monitoring is off"));
    return;
  }
  if (!speaksOurVersion(found.module) || !findAll(found)) {
    pdLog(LogLevel::Error, where, concat("The monitoring library ", path, " is not used"));
    dlclose(found.module);
    return;
  }
  library = found;
  loadedMonitor.store(&library, std::memory_order_release);
  setCallCondition(CallCondition::Monitored, true);
  pdLog(LogLevel::Info, where, concat("Monitoring with ", path));
}

void CLI_cscUnloadLibrary() {
  if (!monitorLibrary()) return;
  loadedMonitor.store(nullptr, std::memory_order_release);
  setCallCondition(CallCondition::Monitored, false);
  dlclose(library.module);
  library = {};
}

bool cscLibraryActive(const MonitorLibrary& loaded) {
  return byteOf(loaded, &cscGlobalRecord::active).load(std::memory_order_acquire) != 0 &&
         byteOf(loaded, &cscGlobalRecord::switchedOff).load(std::memory_order_acquire) == 0;
}
int32_t cscLevel(const MonitorLibrary& loaded) {
  return wordOf(loaded, &cscGlobalRecord::monitorLevel);
}
int32_t cscSubLevel(const MonitorLibrary& loaded) {
  return wordOf(loaded, &cscGlobalRecord::monitorSubLevel);
}
int32_t cscPropsPending(const MonitorLibrary& loaded) {
  return wordOf(loaded, &cscGlobalRecord::monitorPropsPending);
}
int32_t cscPropertiesMode(const MonitorLibrary& loaded) {
  return wordOf(loaded, &cscGlobalRecord::propertiesMode);
}

std::string_view cutAtCharacter(std::string_view utf8, size_t bytes) {
  if (utf8.size() <= bytes) return utf8;
  while (bytes > 0 && (static_cast<unsigned char>(utf8[bytes]) & 0xC0U) == 0x80U) --bytes;
  return utf8.substr(0, bytes);
}

bool CLI_cscCheckMonitorRc(cliDbc& dbc, int rc) {
  constexpr int offForEnvironment = -2;
  constexpr int offForConnection = -3;
  if (rc == offForEnvironment) {
    dbc.pEnvInfo->fCscOff = true;
    pdLog(LogLevel::Error, "CLI_cscCheckMonitorRc",
          concat("CSC Monitoring disabled in driver for rc = ", rc, " and reason code = ", 0));
  } else if (rc == offForConnection) {
    if (dbc.csc) dbc.csc->state = CscState::Off;
    pdLog(LogLevel::Error, "CLI_cscCheckMonitorRc",
          concat("CSC Monitoring disabled for connection = ", reinterpret_cast<uintptr_t>(&dbc),
                 " for rc = ", rc, " and reason code = ", 0));
  }
  return rc == 0;
}

}  // namespace zn8
