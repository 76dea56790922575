// LOB values in memory or in a spill file.
#include "platform/os/lob_bytes.h"

#include <algorithm>

namespace zn8 {

// Gathers a LOB value and serves it in pieces, from memory or a spill file. The builder's room and
// keep alternate, spill moves the bytes out once they would pass the threshold, and finish hands
// over the result. Reading a spilled value goes through one window, loaded again from the wanted
// offset when that lies outside it. LobRange adds its own start to offsets and reads through the
// same window, so ranges over one value invalidate each other's pieces.
std::optional<ByteView> LobBytes::at(uint64_t offset, size_t count) const {
  if (offset >= size_) return ByteView();
  count = size_t(std::min<uint64_t>(count, size_ - offset));
  if (!file_)
    return memory_.empty() ? ByteView() : ByteView(memory_).subspan(size_t(offset), count);
  const bool inWindow = offset >= windowAt_ && offset < windowAt_ + window_.size();
  if (!inWindow) {
    const size_t wanted = size_t(std::min<uint64_t>(windowSize, size_ - offset));
    if (window_.size() != wanted) window_.resize(wanted);
    const std::optional<size_t> read = file_.readAt(offset, window_);
    // A short read counts as failure too. Clearing the window keeps later calls from taking
    // half-overwritten bytes for those at windowAt_.
    if (!read || *read != wanted) {
      window_.clear();
      return std::nullopt;
    }
    windowAt_ = offset;
  }
  const auto from = size_t(offset - windowAt_);
  // With a window of 262144 bytes at 0, asking for 1000 bytes at 262000 gives 144.
  return ByteView(window_).subspan(from, std::min(count, window_.size() - from));
}

std::optional<ByteView> LobRange::at(uint64_t offset, size_t count) const {
  if (inMemory()) {
    if (offset >= length_) return ByteView();
    return view_.subspan(size_t(offset), size_t(std::min<uint64_t>(count, length_ - offset)));
  }
  if (offset >= length_) return ByteView();
  return source_->at(offset_ + offset, size_t(std::min<uint64_t>(count, length_ - offset)));
}

Zrc LobRange::forEachPiece(FunctionRef<Zrc(ByteView)> sink) const {
  for (uint64_t done = 0; done < length_;) {
    const std::optional<ByteView> piece = at(done, LobBytes::windowSize);
    // An empty piece would never advance done, so it ends the walk as a failure.
    if (!piece || piece->empty()) return Zrc::SpillFileFailed;
    if (const Zrc rc = sink(*piece); failed(rc)) return rc;
    done += piece->size();
  }
  return Zrc::Ok;
}

Zrc LobRange::copyInto(Bytes& whole) const {
  whole.clear();
  whole.reserve(size_t(length_));
  return forEachPiece([&](ByteView piece) {
    whole.insert(whole.end(), piece.begin(), piece.end());
    return Zrc::Ok;
  });
}

ByteSpan LobBytesBuilder::room(size_t count) {
  // Spills before lending: 262000 bytes held and 200 asked for make 262200, above 262144.
  if (!file_ && !spillRefused_ && memory_.size() + count > LobBytes::spillThreshold) spill();
  if (!file_) return growForOverwrite(memory_, count);
  if (staging_.empty()) staging_.resize(LobBytes::windowSize);
  // May be less than asked for, so the caller keeps this much and asks again.
  return ByteSpan(staging_).first(std::min(count, staging_.size()));
}

bool LobBytesBuilder::keep(size_t count) {
  size_ += count;
  return !file_ || file_.append(ByteView(staging_).first(count));
}

void LobBytesBuilder::spill() {
  SpillFile file = SpillFile::create(directory_, "zn8lob");
  if (!file || !file.append(ByteView(memory_).first(size_t(size_)))) {
    // Also stops room from trying again on each call.
    spillRefused_ = true;  // the value stays in memory
    return;
  }
  file_ = std::move(file);
  // Assigning a new vector frees the block, where clear would hold on to its capacity.
  memory_ = Bytes();
}

LobBytes LobBytesBuilder::finish() {
  if (file_) return LobBytes(std::move(file_), size_);
  // Cuts off room that was lent last but not kept.
  memory_.resize(size_t(size_));
  return LobBytes(std::move(memory_));
}

// The view refers to the environment's own text, so it holds only while TEMP is left unchanged.
std::string_view lobSpillDirectory() {
  const std::optional<std::string_view> temp = environmentValue("TEMP");
  return temp && !temp->empty() ? *temp : std::string_view(".");
}

}  // namespace zn8
