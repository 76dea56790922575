// What exists once in the process: its settings, its count of environments and its latches.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/flags.h"
#include "platform/os/os.h"

namespace zn8 {

struct cliEnv;

// The driver's own level, as traces and monitors are told it.
inline constexpr std::string_view driverPlatformName = "QZN8/LINUXX8664";
inline constexpr std::string_view driverProductLevel = "ZN8 v10.1.0.0";
inline constexpr std::string_view driverLevelIdentifier = "0A010000";
inline constexpr std::string_view driverModuleToken = "zn8cli";
inline constexpr uint64_t driverFixpack = 0;
// As the capture document's origin, the capture log's banner and the connection report show it.
inline constexpr std::string_view driverLevel = "ZN8 v10.5.6";

enum class ThreadMode : uint8_t { Latched = 0, None = 1 };

// The handles after whose release the allocator's state is logged.
enum class MemDebug : uint32_t { Env = 0x1, Dbc = 0x2, Stmt = 0x4, Desc = 0x8 };

struct ProcessControlBlock {
  // Read without a latch; they are settled before the first connection exists.
  std::atomic<bool> fProcessInit = false;
  std::atomic<ThreadMode> cThreadMode = ThreadMode::Latched;
  std::atomic<bool> fPerConnectionLatching = true;  // off: `globalLatch` guards every handle
  std::atomic<bool> fMultiConnect = false;
  std::atomic<Flags<MemDebug>> iMemDebug{};
  bool fCheckForFork = false;
  bool fMixedOdbcVersion = true;
  bool fReadCommonOnNullConnect = false;
  std::atomic<int32_t> iQueryTimeoutInterval = 1;  // seconds; the watchdog reads it
  int32_t iDumpSqlcodesInterval = 0;

  // Set by environment attributes and by each new environment.
  std::atomic<int32_t> iMsgLineLength = 0;
  std::atomic<int32_t> iTraceStartupSize = 0;  // MB
  std::atomic<bool> fXaAssociated = true;
  std::atomic<bool> fTraceNoHeader = false;

  // Guarded by `globalLatch`.
  int32_t cEnv = 0;            // environment allocations not yet freed
  int32_t cSharedEnvRefs = 0;  // those of them that name `pSharedEnv`
  cliEnv* pSharedEnv = nullptr;
  bool fSeparateEnv = false;          // the next environment gets a block of its own
  bool fTraceSizeNotApplied = false;  // for the next environment to report

  // Lock order: `globalLatch`, a connection's latch, then the others, which are leaves.
  Latch globalLatch;
  Latch connListLatch;  // each environment's `dbcList` and count of open connections
};

inline constinit ProcessControlBlock cliGlobalCB;

}  // namespace zn8
