// A LOB value as it came from the server. A small one is held in memory whole; past a threshold
// its bytes go to a private spill file as they arrive and are read back in windows of bounded
// size, so that a value of any size costs bounded memory on the way to the application.
#pragma once

#include <optional>

#include "platform/function_ref.h"
#include "platform/os/memory.h"
#include "platform/os/os.h"
#include "platform/zrc.h"

namespace zn8 {

class LobBytes {
 public:
  // What memory holds of a value before it goes to a spill file.
  static constexpr size_t spillThreshold = 256 * 1024;
  // The most that is read back from the spill file at once.
  static constexpr size_t windowSize = 256 * 1024;

  LobBytes() = default;
  explicit LobBytes(Bytes whole) : memory_(std::move(whole)), size_(memory_.size()) {}
  LobBytes(SpillFile file, uint64_t size) : file_(std::move(file)), size_(size) {}

  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool spilled() const { return static_cast<bool>(file_); }
  // The whole value, when it is not spilled.
  ByteView memory() const { return memory_; }

  // At most `count` bytes from `offset` on, as far as one window reaches; empty only at the end.
  // The bytes stay valid until the next call. Nothing comes back when the spill file fails.
  std::optional<ByteView> at(uint64_t offset, size_t count) const;

 private:
  Bytes memory_;
  SpillFile file_;
  uint64_t size_ = 0;
  mutable Bytes window_;
  mutable uint64_t windowAt_ = 0;
};

// A part of a value: a LOB value without the null indicator that leads it.
class LobRange {
 public:
  LobRange() = default;
  // Bytes in memory pass as a range of their own.
  LobRange(ByteView bytes) : view_(bytes), length_(bytes.size()) {}  // NOLINT(*-explicit-*)
  LobRange(const LobBytes& value, uint64_t offset)
      : source_(&value), offset_(std::min(offset, value.size())), length_(value.size() - offset_) {
    if (!value.spilled()) view_ = value.memory().subspan(size_t(offset_));
  }

  uint64_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool inMemory() const { return !source_ || !source_->spilled(); }
  // The whole range, when it is in memory.
  ByteView memory() const { return view_; }

  // As `LobBytes::at`, counted from the start of the range.
  std::optional<ByteView> at(uint64_t offset, size_t count) const;
  // Hands every byte to `sink` in order, in pieces of bounded size. A failure of the sink ends
  // the walk and is the result, as is SpillFileFailed when the file cannot be read.
  Zrc forEachPiece(FunctionRef<Zrc(ByteView)> sink) const;
  // The range whole in `whole`, for a conversion that cannot go in pieces.
  Zrc copyInto(Bytes& whole) const;

 private:
  const LobBytes* source_ = nullptr;
  ByteView view_;
  uint64_t offset_ = 0;
  uint64_t length_ = 0;
};

// Receives a value into a `LobBytes`: in memory up to the threshold, then in a spill file in
// `directory`. A spill file that cannot be made leaves the value in memory.
class LobBytesBuilder {
 public:
  explicit LobBytesBuilder(std::string_view directory) : directory_(directory) {}

  // Room for at most `count` more bytes, never empty for a positive count, which the caller
  // fills and keeps before the next call.
  ByteSpan room(size_t count);
  // Keeps the `count` bytes that the last `room` lent; false when the spill file fails.
  bool keep(size_t count);
  LobBytes finish();

 private:
  void spill();

  std::string_view directory_;
  Bytes memory_;
  Bytes staging_;
  SpillFile file_;
  uint64_t size_ = 0;
  bool spillRefused_ = false;
};

// Where values that outgrow memory are spilled unless a setting says: the directory that the
// environment variable TEMP names, else the working directory, as for the values given at
// execution.
std::string_view lobSpillDirectory();

}  // namespace zn8
