// The diagnostic log, and the product trace: a ring of probes in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

// ---- Diagnostic log ----

enum class LogLevel { Severe = 1, Error = 2, Warning = 3, Info = 4 };

// Records up to this level are written: DIAGLEVEL. NOTIFYLEVEL may raise it.
void setDiagLevel(int32_t level);
void setNotifyLevel(int32_t level);
int32_t getDiagLevel();
int32_t getNotifyLevel();
// The log is zn8diag.log in this directory. Without one nothing is logged.
void setDiagPath(std::string_view directory);
String sqltGetDiagPath();

void pdLog(LogLevel level, std::string_view where, std::string_view message) noexcept;

// ---- The word that every call reads first ----

// What makes the driver's calls less than plain, in one word that a call reads once: each setting
// that watches or steers every call has a bit of the low half, which its owner sets and clears
// (the product trace's below), and the driver counts the threads that lend a latch in its upper
// bits (api/handle_table.h). The upper half is the driver's to count its calls with.
enum class CallCondition : uint64_t {
  Probed = 0x1,          // the product trace records probes
  Traced = 0x2,          // the CLI trace writes each call
  Monitored = 0x4,       // a monitoring library is loaded
  ProcessLatched = 0x8,  // the process-wide latch guards every handle
  ForkChecked = 0x10,    // each call checks that the process has not forked since the connect
};
inline constexpr uint64_t callConditionBits = 0xFFFFFFFF;
inline constinit std::atomic<uint64_t> callConditions = 0;

inline bool callsAre(CallCondition condition) {
  return (callConditions.load(std::memory_order_relaxed) & uint64_t(condition)) != 0;
}
// Whether the condition held.
inline bool setCallCondition(CallCondition condition, bool on) {
  const uint64_t bit = uint64_t(condition);
  const uint64_t was = on ? callConditions.fetch_or(bit) : callConditions.fetch_and(~bit);
  return (was & bit) != 0;
}

// ---- Product trace ----

inline bool isProbing() { return callsAre(CallCondition::Probed); }

// Starts the trace with a ring of this size, unless it runs already.
void sqltTraceFacilityCLICreate(size_t bytes);
size_t sqltInquireTraceBufferSize();  // 0 while there is no ring
void stopProductTrace();
// Appends what the ring holds to a file, oldest first.
bool sqlt_dump_trace(std::string_view path);
// The same from inside a signal handler: nothing when the ring is being written just now.
void dumpProductTraceInHandler(int descriptor) noexcept;

void recordProbe(std::string_view kind, std::string_view where, std::string_view data) noexcept;

inline void pdtData(std::string_view where, std::string_view data) noexcept {
  if (isProbing()) recordProbe("data", where, data);
}

// Records the entry and the exit of a function.
class Probe {
 public:
  explicit Probe(const char* function) : function_(isProbing() ? function : nullptr) {
    if (function_) recordProbe("entry", function_, {});
  }
  Probe(const Probe&) = delete;
  ~Probe() {
    if (function_) recordProbe("exit", function_, {});
  }

 private:
  const char* function_;
};

}  // namespace zn8
