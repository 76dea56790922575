// The operating system, as far as the driver needs it: latches, the clock, identities and files.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/os/memory.h"

namespace zn8 {

// A mutual-exclusion latch whose free lock and unlock are an atomic instruction each, as every
// exported call takes one; a thread that finds it held sleeps in the kernel until it is let go.
class Latch {
 public:
  constexpr Latch() noexcept = default;
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void lock() noexcept {
    if (!try_lock()) waitAndLock();
  }
  bool try_lock() noexcept {
    uint32_t expected = Free;
    return state_.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  // One atomic subtraction when nobody waits: a latch that was contended is left held (1) by it,
  // and is let go and a waiter woken after, which a waiter that comes between finds still held.
  void unlock() noexcept {
    if (state_.fetch_sub(1, std::memory_order_release) != Held) [[unlikely]]
      releaseContended();
  }

 private:
  enum : uint32_t { Free = 0, Held = 1, Contended = 2 };  // Contended: held, and maybe waited on
  void waitAndLock() noexcept;
  void wakeOne() noexcept;
  void releaseContended() noexcept;

  std::atomic<uint32_t> state_ = Free;
};

// ---- Clock and identities ----

struct WallTime {
  int64_t seconds;
  int32_t microseconds;
};

WallTime sqloGetGMTTime();
String sqlotims(WallTime time);   // local time, as 2024-02-29-13.05.59.000123
String sqlrxf2a(double seconds);  // as +1.250000E-03

uint32_t processId();
uint32_t threadId();
String hostName();  // these are empty when unknown
String userName();
String driverPath();        // of this library
String currentDirectory();  // empty when unknown

// The operating system's name, release, version and machine, as the kernel reports them.
struct OsInfo {
  String name;
  String release;
  String version;
  String machine;
};
OsInfo operatingSystem();
// The numeric address (dotted or colon form) that a host name resolves to first; nothing when it
// can't be resolved.
std::optional<String> numericHostAddress(std::string_view host);

std::optional<std::string_view> environmentValue(const char* name);
// The locale that the environment names for the process (LC_ALL, LC_CTYPE, then LANG), as
// language_TERRITORY.charset@modifier; empty when none does.
std::string_view environmentLocale();

// ---- Files ----

// An open file, which other programs don't inherit. Those it creates are private to the user.
// Who may read a file that is written again: as before, or the user alone.
enum class FileAccess { AsBefore, Private };

class File {
 public:
  // Create makes a file that must not exist yet; Continue writes at the end of one that must.
  // AppendPrivate appends to a file that holds statements, values or server texts: a file of its
  // own is made the user's alone, new or not, and one that can't be is not opened. Neither it nor
  // ReadPrivate opens a path that ends in a symbolic link, whose target might be any file of the
  // user's.
  enum class Mode { Read, Append, Replace, Create, Continue, AppendPrivate, ReadPrivate };
  // Why an open failed: the file is refused (it exists, or may not be written), a folder of its
  // path is missing, or something else.
  enum class OpenFailure { None, Refused, NoSuchPlace, Other };

  File() = default;
  File(std::string_view path, Mode mode);
  File(File&& other) noexcept
      : descriptor_(std::exchange(other.descriptor_, -1)), failure_(other.failure_) {}
  File& operator=(File other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    std::swap(failure_, other.failure_);
    return *this;
  }
  ~File();

  explicit operator bool() const { return descriptor_ >= 0; }
  OpenFailure failure() const { return failure_; }
  bool write(std::string_view bytes) const noexcept;
  bool seekToEnd() const noexcept;
  bool seekTo(uint64_t offset) const noexcept;
  // As many bytes as fit and are left (0 at the end); nothing on a failure.
  std::optional<size_t> read(std::span<uint8_t> to) const noexcept;
  std::optional<uint64_t> size() const noexcept;
  std::optional<String> readToEnd() const;

 private:
  friend bool replaceFile(std::string_view path, std::string_view contents, FileAccess readers);
  int descriptor_ = -1;
  OpenFailure failure_ = OpenFailure::None;
};

// A private scratch file for bytes that outgrow memory. It has no name from the start, so
// nothing is left behind, whatever becomes of the process.
class SpillFile {
 public:
  SpillFile() = default;
  SpillFile(SpillFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  SpillFile& operator=(SpillFile other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~SpillFile();

  // In `directory`, under a unique name that begins with `prefix`; closed when it can't be made.
  static SpillFile create(std::string_view directory, std::string_view prefix);

  explicit operator bool() const { return descriptor_ >= 0; }
  bool append(std::span<const uint8_t> bytes) const noexcept;
  // The bytes at `offset`, as many as fit and are there; nothing on a failure.
  std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> to) const noexcept;

 private:
  int descriptor_ = -1;
};

// Nothing when it can't be read, or, by ReadPrivate, when the path ends in a link.
std::optional<String> readFile(std::string_view path, File::Mode mode = File::Mode::Read);
// All or nothing: a file beside it is written and renamed. Links stay, and so do permissions
// unless the file is to be the user's alone; such a file is never written through a link.
bool replaceFile(std::string_view path, std::string_view contents,
                 FileAccess access = FileAccess::AsBefore);

bool ossPathExists(std::string_view path);
bool ossIsFile(std::string_view path);
bool ossIsLink(std::string_view path);  // the last component of the path is a symbolic link
bool ossIsDirectory(std::string_view path);
bool ossDirectoryCreate(std::string_view path);  // with its parents; true if it exists afterwards
std::string_view ossDirectoryName(std::string_view path);
String joinPath(std::string_view directory, std::string_view name);

}  // namespace zn8
