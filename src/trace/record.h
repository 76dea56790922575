// The trace's settings, and the record through which each thread writes. Private to the folder.
#pragma once

#include <bitset>
#include <memory>

#include "platform/os/os.h"
#include "trace/trace.h"

namespace zn8 {

enum class TimeStamp : uint8_t { None = 0, SecondsAndDate = 1, Seconds = 2, Date = 3 };

// The keywords that shape a trace.
struct TraceSettings {
  static constexpr size_t minDataBlkSize = 8;
  static constexpr size_t functionNumbers = 3045;

  // These keep their value when a later reading doesn't name them.
  int32_t flush = 0;                    // after every so many entry and end lines
  size_t dataBlkSize = minDataBlkSize;  // blocks of a long value that are shown
  TimeStamp timeStamp = TimeStamp::None;
  bool pidTid = false;
  bool stmtOnly = false;
  bool errImmediate = false;
  bool transactTime = false;
  bool flushOnError = false;
  std::bitset<functionNumbers> apiList;

  bool allFunctions = true;  // `apiList` is not consulted
  bool comm = false;
  bool sqlca = false;
  bool sqldd = false;
  bool descriptors = false;
  bool locks = false;
  bool time = true;
  bool diffMask = false;  // leaves out what differs from run to run
  size_t memSize = 0;     // 0: every line goes straight to the file
};

// A thread's trace file and the state of its call lines. An asynchronous listener shares the record
// of the thread that posted its call, and a writer keeps the record alive when the trace ends.
class cliTraceRecord {
 public:
  cliTraceRecord(String fileName, File file, const TraceSettings& settings);
  ~cliTraceRecord();

  const TraceSettings settings;
  const uint32_t process = processId();
  const uint32_t thread = threadId();
  std::atomic<std::chrono::steady_clock::time_point> unitOfWorkStart =
      std::chrono::steady_clock::now();

  // Names the function that the following lines belong to; a forced one passes any TraceApiList.
  void CLI_utlTraceSetFunctionId(int16_t number, bool forced = false);
  bool isCallTraced() const { return callTraced_; }

  // "name( arguments )", then the time that the application took, or else the return code.
  void writeCall(std::string_view name, std::string_view arguments, std::optional<SQLRETURN> rc);
  void write(std::string_view text);
  void CLI_utlTraceFlush();

 private:
  String prefix(WallTime now) const;
  String CLI_utlTraceApiEntry(WallTime now);
  String CLI_utlTraceApiEnd(WallTime now, SQLRETURN rc);
  void put(std::string_view text, int32_t lines);
  void writePending() noexcept;
  void reopen();

  const String fileName_;
  std::atomic<bool> callTraced_;

  Latch latch_;  // guards the rest
  File file_;
  String pending_;
  int64_t linesSinceFlush_ = 0;
  WallTime lastEvent_ = sqloGetGMTTime();
  bool returnTimeKnown_ = false;
};

using TraceRecord = std::shared_ptr<cliTraceRecord>;

// The calling thread's record, opened on first use; null while the trace is off.
TraceRecord CLI_utlGetThreadTraceRec();

// Whether the calling thread's trace is on and has this switch set.
bool isSwitchedOn(bool TraceSettings::*setting) noexcept;

String CLI_utlTraceHeader(const TraceFiles& files);

// A trace that runs out of memory goes without the line; the application's call goes on.
void ignoringFailure(const auto& write) noexcept {
  try {
    write();
  } catch (const std::bad_alloc&) {
    return;
  }
}

}  // namespace zn8
