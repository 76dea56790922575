// The signal layer. Nothing here allocates or waits once a handler is running.
#include "platform/os/signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

namespace zn8 {

// Installing a handler keeps the former action in a PreviousAction, and its `saved` flag lets
// restoring or passing on use that action only once. FixedText assembles text in the caller's
// buffer, always leaving room for the terminator, and writeAll sends such text to a descriptor.
// openPrivateForAppend relies on makePrivate, since the mode given to open counts only for a file
// it creates.
bool installSignalHandler(int signal, SignalHandler handler, PreviousAction& previous) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigemptyset(&action.sa_mask);
  previous.saved = sigaction(signal, &action, &previous.action) == 0;
  return previous.saved;
}

void restoreSignalHandler(int signal, PreviousAction& previous) {
  if (!previous.saved) return;
  sigaction(signal, &previous.action, nullptr);
  previous.saved = false;
}

void passOnSignal(int signal, const siginfo_t* info, PreviousAction& previous) {
  // A second pass finds `saved` false and falls back to the default action, so a signal can't
  // circle between handlers.
  if (previous.saved) {
    sigaction(signal, &previous.action, nullptr);
    previous.saved = false;
  } else {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
  }
  // A fault comes back by itself when its instruction runs again; a sent signal doesn't.
  const bool sent = info == nullptr || info->si_code <= 0;
  // On Linux, kill gives an si_code of 0, which is raised here; an unmapped address gives 1, which
  // is not.
  if (sent) raise(signal);
}

FixedText& FixedText::clear() {
  length_ = 0;
  if (size_ > 0) buffer_[0] = '\0';
  return *this;
}

FixedText& FixedText::add(std::string_view text) {
  for (const char c : text) {
    // Adding to the length, rather than taking 1 from `size_`, keeps a size of 0 from wrapping. A
    // buffer of 4 takes "abc" and drops the rest.
    if (length_ + 1 >= size_) break;
    buffer_[length_++] = c;
  }
  if (size_ > 0) buffer_[length_] = '\0';
  return *this;
}

FixedText& FixedText::add(uint64_t value) {
  std::array<char, 24> digits{};
  size_t at = digits.size();
  // Digits fill the array from its end; testing after the first round makes 0 come out as "0".
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return add(std::string_view(digits.data() + at, digits.size() - at));
}

FixedText& FixedText::add(int64_t value) {
  if (value < 0) add("-");
  // Negating as unsigned also holds for the smallest value, whose magnitude, 9223372036854775808,
  // has no int64_t form.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
  return add(magnitude);
}

FixedText& FixedText::pad(size_t length, char c) {
  while (length_ < length) add(std::string_view(&c, 1));
  return *this;
}

int openPrivateForAppend(const char* path) noexcept {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0 || makePrivate(descriptor)) return descriptor;
  close(descriptor);
  return -1;
}

bool makePrivate(int descriptor) noexcept {
  constexpr mode_t userOnly = S_IRUSR | S_IWUSR;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return false;
  // Mode 0644 leaves 0044 here and is changed; 0600 leaves 0 and needs no call.
  if (!S_ISREG(status.st_mode) || (status.st_mode & ALLPERMS & ~userOnly) == 0) return true;
  return fchmod(descriptor, userOnly) == 0;
}

bool writeAll(int descriptor, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop might never end.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void closeDescriptor(int descriptor) noexcept {
  if (descriptor >= 0) close(descriptor);
}

uint32_t rawThreadId() noexcept { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int64_t secondsSinceEpoch() noexcept { return static_cast<int64_t>(time(nullptr)); }

void prepareStackWalk() noexcept {
  std::array<void*, 2> frames{};
  backtrace(frames.data(), static_cast<int>(frames.size()));
}

void writeStackFrames(int descriptor) noexcept {
  constexpr int depth = 64;
  static std::array<void*, depth> frames;  // not on a stack that may have overflowed
  const int count = backtrace(frames.data(), depth);
  // This writes straight to the descriptor, where backtrace_symbols would allocate its result.
  backtrace_symbols_fd(frames.data(), count, descriptor);
}

}  // namespace zn8
