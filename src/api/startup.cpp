// Setting up what the process keeps, from zn8cli.ini: the logs, traces, latching and trap handler.
#include "api/startup.h"

#include "api/handle_table.h"
#include "api/timer_log.h"
#include "api/upcalls.h"
#include "config/files.h"
#include "platform/drda/server_notes.h"
#include "platform/drda/transport_pool.h"
#include "platform/log/log.h"
#include "platform/text.h"
#include "trace/trace.h"

// Marks the library as one of the product's.
extern "C" const int32_t sqlzThisIsAZN8Library = 1;

namespace zn8 {
namespace {

constexpr size_t megabyte = size_t{1} << 20;
constexpr int32_t largestTraceSize = 1024;  // MB
constexpr int32_t notSet = -1;

enum class ProcessControl : int32_t { NoThread = 0x1, NoFork = 0x2 };

void setUpDiagnosticLog() {
  int32_t level = CLI_iniScanCommonLong("DIAGLEVEL", notSet);
  if (const auto configured = CLI_rccGetDiagLevel(); level == notSet && configured) {
    level = leadingInteger(*configured);
  }
  setNotifyLevel(CLI_iniScanCommonLong("NOTIFYLEVEL", getNotifyLevel()));
  if (level != notSet) setDiagLevel(level);

  const std::string_view path = environmentValue("ZN8_DIAGPATH").value_or("");
  setDiagPath(path.empty() ? CLI_iniScanCommonStr("DIAGPATH") : path);
}

void setUpProductTrace() {
  const String configured = CLI_rccGetTraceStartupSize().value_or("");
  int32_t wanted =
      configured.empty() ? cliGlobalCB.iTraceStartupSize.load() : leadingInteger(configured);
  if (wanted < 1 || wanted > largestTraceSize) wanted = 0;

  if (wanted > 0) {
    const auto present = static_cast<int32_t>(sqltInquireTraceBufferSize() / megabyte);
    cliGlobalCB.fTraceSizeNotApplied = present > 0 && !configured.empty() && wanted >= 2 * present;
    sqltTraceFacilityCLICreate(static_cast<size_t>(wanted) * megabyte);
  }
  // What a start-up that goes well settled is information, not a fault.
  if (!configured.empty()) {
    pdLog(LogLevel::Info, "startup",
          concat("zn8trcStartupSize in zn8kalvent.cfg file = ", configured, " MB"));
  }
  pdLog(LogLevel::Info, "startup",
        concat("Effective value of zn8trcStartupSize = ", sqltInquireTraceBufferSize() / megabyte,
               " MB, Return Code = 0"));
}

void chooseLatching() {
  auto& process = cliGlobalCB;
  if (CLI_iniScanCommonLong("DISABLEMULTITHREAD", 0) == 1) process.fPerConnectionLatching = false;
  const auto control = Flags<ProcessControl>::fromBits(CLI_iniScanCommonLong("PROCESSCONTROL", 0));
  if (control.has(ProcessControl::NoThread)) declareSingleThreaded();
  process.fCheckForFork =
      CLI_iniScanCommonLong("CHECKFORFORK", 0) != 0 && !control.has(ProcessControl::NoFork);

  const std::string_view setting = environmentValue("ZN8CLI_DISABLEMULTITHREAD").value_or("");
  if (setting.starts_with('1')) process.fPerConnectionLatching = false;
  if (setting.starts_with('0')) process.fPerConnectionLatching = true;
  settleLatchingConditions();
}

void setUpTrapHandler(const CommonSettings& common) {
  const String signals = common.text("EventLogSignal");
  if (signals.empty()) return;
  const String functions = common.text("EventLogFunction");
  if (!functions.empty()) CLI_elInstall(signals, functions);
}

void setUpTimerLog(const CommonSettings& common) {
  const int32_t lines = common.number("TimerSize", 0);
  if (lines <= 0) return;
  const String fileName = common.text("TimerFileName");
  if (!fileName.empty()) openTimerLog(static_cast<size_t>(lines), fileName);
}

}  // namespace

void CLI_allocReadProcessConfig() {
  auto& process = cliGlobalCB;
  if (process.fProcessInit) return;
  setUpDiagnosticLog();
  setUpProductTrace();
  const String interval = CLI_rccGetDumpSQLCodesInterval().value_or("");
  if (std::ranges::all_of(interval, isAsciiDigit)) {
    process.iDumpSqlcodesInterval = leadingInteger(interval);
  }
  process.iQueryTimeoutInterval = CLI_iniScanCommonLong("QUERYTIMEOUTINTERVAL", 1);
  process.fMixedOdbcVersion =
      static_cast<uint8_t>(CLI_iniScanCommonLong("MIXEDODBCVERSION", 1)) != 0;
  process.fReadCommonOnNullConnect =
      CLI_iniScanCommonLong("READCOMMONSECTIONONNULLCONNECT", 0) != 0;
  chooseLatching();
  process.fProcessInit = true;
}

void declareSingleThreaded() {
  cliGlobalCB.fPerConnectionLatching = false;
  cliGlobalCB.cThreadMode = ThreadMode::None;
  settleLatchingConditions();
}

SQLRETURN prepareForEnvironment() noexcept try {
  const HeldLatch latch = CLI_dstRequestGlobalLatch();
  rememberFileLocations();
  CLI_allocReadProcessConfig();
  apiUpcalls.loadMonitor();
  {
    const CommonSettings common;
    setUpTrapHandler(common);
    setUpTimerLog(common);
  }
  startTimer();
  return CLI_iniHandTraceSettings();
} catch (const std::exception&) {
  return SQL_ERROR;  // there is no handle yet to say why
}

void terminateIfUnused() noexcept try {
  HeldLatch latch = CLI_dstRequestGlobalLatch();
  if (cliGlobalCB.cEnv > 0) return;
  // The threads may wait for the process-wide latch, so they are joined without it; what they
  // read goes only after they have ended.
  if (latch.owns_lock()) latch.unlock();
  apiUpcalls.stopQueryTimeoutThread();
  CLI_utlStopTraceRefreshThread();
  drdaCloseTransportPools();
  if (cliGlobalCB.cThreadMode != ThreadMode::None) latch.lock();
  if (cliGlobalCB.cEnv > 0) return;
  apiUpcalls.endCapture();
  CLI_iniTerm();
  drdaForgetServerNotes();
  CLI_utlTraceTerm();
  CLI_elUninstall();
  closeTimerLog();
  apiUpcalls.unloadMonitor();
} catch (const std::exception&) {
  // The environment is gone, and its caller can do nothing about a log that wasn't written.
}

void logLiveBlocks(const char* title) {
  pdLog(LogLevel::Severe, title, concat(CLI_memBlockCount(), " blocks are allocated"));
}

}  // namespace zn8
