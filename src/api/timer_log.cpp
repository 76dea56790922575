// Keeping the timing log: one line for each of the latest timed calls.
#include "api/timer_log.h"

#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

struct TimerLog {
  size_t capacity;
  String fileName;
  Vector<String> lines;
  std::chrono::steady_clock::time_point start;
};

constinit Latch latch;
// No destructor: a call after the driver's statics have ended still finds it. It is released
// with the last environment.
constinit TimerLog* timerLog = nullptr;

}  // namespace

void openTimerLog(size_t lines, std::string_view fileName) {
  const std::lock_guard guard(latch);
  if (!timerLog) timerLog = make<TimerLog>(TimerLog{lines, String(fileName)}).release();
}

void startTimer() {
  const std::lock_guard guard(latch);
  if (timerLog) timerLog->start = std::chrono::steady_clock::now();
}

void stopTimer(const ApiFunction& api) {
  const std::lock_guard guard(latch);
  if (!timerLog) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - timerLog->start;
  if (timerLog->lines.size() == timerLog->capacity) timerLog->lines.clear();
  timerLog->lines.push_back(
      concat("SQL_API_", asciiUpper(api.name), " took ", sqlrxf2a(elapsed.count()), " seconds\n"));
}

void closeTimerLog() {
  const std::lock_guard guard(latch);
  const Owned<TimerLog> log(std::exchange(timerLog, nullptr));
  if (!log) return;
  const File file(log->fileName, File::Mode::AppendPrivate);
  for (const String& line : log->lines) file.write(line);
}

}  // namespace zn8
