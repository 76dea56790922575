// Signals, and what a signal handler may do: no heap, no latch, only calls that are safe there.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zn8 {

using SignalHandler = void (*)(int signal, siginfo_t* info, void* context);

// What a signal did before a handler was put in its place.
struct PreviousAction {
  struct sigaction action {};
  bool saved = false;
};

// The handler also runs for a signal raised while it runs (so a fault inside it can be caught).
bool installSignalHandler(int signal, SignalHandler handler, PreviousAction& previous);
// Puts the previous action back; nothing when none was saved.
void restoreSignalHandler(int signal, PreviousAction& previous);
// Hands a signal to the action that was there before: that action becomes the signal's again, and
// a signal that was sent (rather than caused by the instruction, which runs again on return) is
// raised again, to be delivered once the current handler returns.
void passOnSignal(int signal, const siginfo_t* info, PreviousAction& previous);

// Text built in a fixed buffer; what doesn't fit is dropped. Every part is safe in a handler.
class FixedText {
 public:
  FixedText(char* buffer, size_t size) : buffer_(buffer), size_(size) { clear(); }
  FixedText& clear();
  FixedText& add(std::string_view text);
  FixedText& add(uint64_t value);
  FixedText& add(int64_t value);
  FixedText& add(int32_t value) { return add(static_cast<int64_t>(value)); }
  FixedText& add(uint32_t value) { return add(static_cast<uint64_t>(value)); }
  FixedText& pad(size_t length, char c);  // up to that length
  std::string_view view() const { return {buffer_, length_}; }
  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// Opens a file private to the user for writing at its end, creating it, and making an existing
// one the user's alone; -1 when that fails.
int openPrivateForAppend(const char* path) noexcept;
// Makes a regular file that others may read or write the user's alone; devices and pipes are not
// the driver's to change. False when it stays readable by others.
bool makePrivate(int descriptor) noexcept;
bool writeAll(int descriptor, std::string_view bytes) noexcept;
void closeDescriptor(int descriptor) noexcept;
uint32_t rawThreadId() noexcept;  // without the C library's caches
int64_t secondsSinceEpoch() noexcept;

// Writes the calling thread's stack frames, one a line. The first call must come before any
// handler needs it: it loads what the walk needs, which may allocate.
void prepareStackWalk() noexcept;
void writeStackFrames(int descriptor) noexcept;

}  // namespace zn8
