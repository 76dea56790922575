// Writing the diagnostic log, and keeping the product trace's ring of probes.
#include "platform/log/log.h"

#include <algorithm>

#include "platform/os/os.h"
#include "platform/os/signals.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constinit std::atomic<int32_t> diagLevel = static_cast<int32_t>(LogLevel::Warning);
constinit std::atomic<int32_t> notifyLevel = 0;

constinit Latch latch;  // guards the rest

// A fixed buffer, so that no block stays allocated after the last environment.
constinit std::array<char, 4096> diagPath{};

struct Ring {
  Vector<char> bytes;
  size_t total = 0;  // ever written
};
constinit Lasting<Ring> ring;

String stamp() {
  return concat(sqlotims(sqloGetGMTTime()), " pid ", processId(), " tid ", threadId(), ' ');
}

std::string_view levelName(LogLevel level) {
  constexpr std::string_view names[] = {"Severe", "Error", "Warning", "Info"};
  return names[static_cast<size_t>(level) - 1];
}

}  // namespace

void setDiagLevel(int32_t level) { diagLevel = level; }
void setNotifyLevel(int32_t level) { notifyLevel = level; }
int32_t getDiagLevel() { return diagLevel; }
int32_t getNotifyLevel() { return notifyLevel; }

void setDiagPath(std::string_view directory) {
  const std::lock_guard guard(latch);
  diagPath.fill(0);
  if (directory.size() < diagPath.size()) directory.copy(diagPath.data(), directory.size());
}

String sqltGetDiagPath() {
  const std::lock_guard guard(latch);
  return diagPath.data();
}

void pdLog(LogLevel level, std::string_view where, std::string_view message) noexcept try {
  pdtData(where, message);
  if (static_cast<int32_t>(level) > std::max(diagLevel.load(), notifyLevel.load())) return;
  const String directory = sqltGetDiagPath();
  if (directory.empty() || !ossDirectoryCreate(directory)) return;
  File(joinPath(directory, "zn8diag.log"), File::Mode::AppendPrivate)
      .write(concat(stamp(), levelName(level), ' ', where, ": ", message, '\n'));
} catch (const std::bad_alloc&) {
  // A record is not worth failing a call for.
}

void sqltTraceFacilityCLICreate(size_t bytes) {
  const std::lock_guard guard(latch);
  if (ring->bytes.empty()) ring->bytes.resize(bytes);
  setCallCondition(CallCondition::Probed, !ring->bytes.empty());
}

size_t sqltInquireTraceBufferSize() {
  const std::lock_guard guard(latch);
  return ring->bytes.size();
}

void stopProductTrace() {
  const std::lock_guard guard(latch);
  setCallCondition(CallCondition::Probed, false);
  *ring = {};
}

void recordProbe(std::string_view kind, std::string_view where, std::string_view data) noexcept
    try {
  const String line = concat(stamp(), kind, ' ', where, data.empty() ? "" : ": ", data, '\n');
  const std::lock_guard guard(latch);
  if (ring->bytes.empty()) return;
  for (const char c : line) ring->bytes[ring->total++ % ring->bytes.size()] = c;
} catch (const std::bad_alloc&) {
  // As above.
}

bool sqlt_dump_trace(std::string_view path) {
  const File file(path, File::Mode::AppendPrivate);
  const std::lock_guard guard(latch);
  const std::string_view bytes(ring->bytes.data(), ring->bytes.size());
  if (!file || bytes.empty()) return false;
  if (ring->total <= bytes.size()) return file.write(bytes.substr(0, ring->total));
  const size_t oldest = ring->total % bytes.size();
  return file.write(bytes.substr(oldest)) && file.write(bytes.substr(0, oldest));
}

void dumpProductTraceInHandler(int descriptor) noexcept {
  if (!latch.try_lock()) return;  // never wait for a latch the trapping thread may hold
  const std::string_view bytes(ring->bytes.data(), ring->bytes.size());
  if (ring->total <= bytes.size()) {
    writeAll(descriptor, bytes.substr(0, ring->total));
  } else {
    const size_t oldest = ring->total % bytes.size();
    writeAll(descriptor, bytes.substr(oldest));
    writeAll(descriptor, bytes.substr(0, oldest));
  }
  latch.unlock();
}

}  // namespace zn8
