// Where a static cursor keeps its rows: pages of row positions, the buffers of rows and the records
// of where those lie, written out to a private spill file, oldest first, once memory holds more
// than its share, and read back when a rowset needs them.
#include <algorithm>

#include "csm/held_rows.h"

namespace zn8 {
namespace {

ByteView wordBytes(const Vector<uint64_t>& words) {
  return {reinterpret_cast<const uint8_t*>(words.data()), words.size() * sizeof(uint64_t)};
}

// Lets go of a buffer's storage, which its copy in the file stands for.
size_t letGo(CDB& buffer) {
  const size_t length = buffer.room();
  Bytes().swap(buffer.storage);
  buffer.data = {};
  return length;
}

}  // namespace

std::optional<uint64_t> HeldRows::Spill::append(ByteView bytes) {
  if (!file_) file_ = SpillFile::create(directory_, "zn8rows");
  if (!file_ || !file_.append(bytes)) return std::nullopt;
  return std::exchange(size_, size_ + bytes.size());
}

bool HeldRows::Spill::read(uint64_t at, std::span<uint8_t> bytes) const {
  const auto read = file_.readAt(at, bytes);
  return read && *read == bytes.size();
}

void HeldRows::Spill::clear() {
  file_ = SpillFile();
  size_ = 0;
}

bool HeldRows::PagedWords::push(uint64_t word, Spill& spill) {
  if (size_ % pageWords == 0) {
    // The pages before the one begun are full, and the oldest of them goes first; its storage
    // takes the new page.
    if (newest_.size() == pagesInMemory_) {
      const auto at = spill.append(wordBytes(newest_.front()));
      if (!at) return false;
      writtenAt_.push_back(*at);
      std::rotate(newest_.begin(), newest_.begin() + 1, newest_.end());
      newest_.back().clear();
    } else {
      newest_.emplace_back();
    }
  }
  newest_.back().push_back(word);
  ++size_;
  return true;
}

std::optional<uint64_t> HeldRows::PagedWords::readBack(size_t page, size_t index,
                                                       const Spill& spill) {
  if (loadedPage_ != page) {
    loadedPage_ = SIZE_MAX;
    loaded_.resize(pageWords);
    const auto bytes =
        std::span(reinterpret_cast<uint8_t*>(loaded_.data()), loaded_.size() * sizeof(uint64_t));
    if (!spill.read(writtenAt_[page], bytes)) return std::nullopt;
    loadedPage_ = page;
  }
  return loaded_[index];
}

void HeldRows::PagedWords::clear() {
  // Most cursors hold no rows, and never pushed a word.
  if (size_ == 0 && writtenAt_.empty() && newest_.empty() && loaded_.capacity() == 0) return;
  size_ = 0;
  writtenAt_.clear();
  newest_.clear();
  Vector<uint64_t>().swap(loaded_);
  loadedPage_ = SIZE_MAX;
}

bool HeldRows::recordBuffer(const CDB* buffer) {
  uint64_t at = notWritten;
  size_t length = 0;
  if (buffer && !buffer->data.empty()) {
    const auto written = spill_.append(buffer->data);
    if (!written) return false;
    at = *written;
    length = buffer->data.size();
  }
  return records_.push(at, spill_) && records_.push(length, spill_);
}

std::optional<std::pair<uint64_t, size_t>> HeldRows::recordOf(uint32_t number) {
  const size_t index = 2 * size_t(number - firstRecorded_);
  const std::optional<uint64_t> at = records_.at(index, spill_);
  const std::optional<uint64_t> length = at ? records_.at(index + 1, spill_) : std::nullopt;
  if (!length) return std::nullopt;
  return std::pair{*at, size_t(*length)};
}

bool HeldRows::load(CDBList& buffers, uint32_t first, uint32_t last) {
  for (uint32_t number = std::max(first, firstRecorded_);
       number <= last && number < nextBufferToWrite_; ++number) {
    if (const CDB* buffer = buffers.find(number); buffer && !buffer->data.empty()) continue;
    const auto record = recordOf(number);
    if (!record) return false;
    if (record->first == notWritten) continue;
    Bytes bytes;
    bytes.resize(record->second);
    if (!spill_.read(record->first, bytes)) return false;
    memoryBytes_ += bytes.capacity();
    buffers.setAside(number, std::move(bytes));
  }
  return true;
}

bool HeldRows::trim(CDBList& buffers, Pinned pinned, size_t bound) {
  if (memoryBytes_ <= bound) return true;
  const auto stays = [&](uint32_t number) {
    return number >= pinned.keepFrom || (number >= pinned.first && number <= pinned.last);
  };
  // Those set aside go first, oldest first: they are written already.
  buffers.letGoAside([&](uint32_t number, CDB& buffer) {
    if (memoryBytes_ <= bound || stays(number)) return false;
    memoryBytes_ -= std::min(memoryBytes_, buffer.room());
    return true;
  });
  // Then those not written yet, in the order of their numbers, so that the records of where they
  // lie are pushed in that order; those that stay are written too, and set aside.
  if (records_.size() == 0) {
    nextBufferToWrite_ =
        std::max(nextBufferToWrite_, buffers.nextNumber() - uint32_t(buffers.size()));
    firstRecorded_ = nextBufferToWrite_;
  }
  for (; memoryBytes_ > bound && nextBufferToWrite_ < pinned.keepFrom; ++nextBufferToWrite_) {
    CDB* buffer = buffers.find(nextBufferToWrite_);
    if (!recordBuffer(buffer)) break;
    if (buffer && !buffer->data.empty() && !stays(nextBufferToWrite_))
      memoryBytes_ -= std::min(memoryBytes_, letGo(*buffer));
  }
  buffers.retireBefore(nextBufferToWrite_);
  return memoryBytes_ <= bound || nextBufferToWrite_ == pinned.keepFrom;
}

void HeldRows::letGoFrom(CDBList& buffers, uint32_t first) {
  for (uint32_t number = first; number < buffers.nextNumber(); ++number) {
    CDB* buffer = buffers.find(number);
    if (buffer && !buffer->data.empty()) memoryBytes_ -= std::min(memoryBytes_, letGo(*buffer));
  }
}

void HeldRows::clear(CDBList& buffers) {
  buffers.letGoAside([](uint32_t, CDB&) { return true; });
  positions_.clear();
  records_.clear();
  spill_.clear();
  firstRecorded_ = 0;
  nextBufferToWrite_ = 0;
  memoryBytes_ = 0;
  bytesReceived_ = 0;
}

}  // namespace zn8
