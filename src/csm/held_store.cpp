// Where a static cursor keeps its rows: pages of row positions and the buffers of rows, written out
// to a private spill file, oldest first, once memory holds more than its share, and read back when
// a rowset needs them.
#include <algorithm>

#include "csm/held_rows.h"

namespace zn8 {
namespace {

uint64_t packed(DataPosition at) { return uint64_t{at.iCDBNumber} << 32 | uint32_t(at.offset); }
DataPosition unpacked(uint64_t word) { return {uint32_t(word >> 32), size_t(uint32_t(word))}; }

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

std::optional<uint64_t> HeldRows::append(ByteView bytes) {
  if (!file_) file_ = SpillFile::create(directory_, "zn8rows");
  if (!file_ || !file_.append(bytes)) return std::nullopt;
  return std::exchange(fileSize_, fileSize_ + bytes.size());
}

bool HeldRows::writeOut(Page& page) {
  const auto at = append(wordBytes(page.positions));
  if (!at) return false;
  page.writtenAt = *at;
  Vector<uint64_t>().swap(page.positions);
  return true;
}

bool HeldRows::writeOut(CDB& buffer) {
  if (buffer.writtenAt == notWritten) {
    const auto at = append(buffer.data);
    if (!at) return false;
    buffer.writtenAt = *at;
    buffer.length = buffer.data.size();
  }
  memoryBytes_ -= std::min(memoryBytes_, letGo(buffer));
  return true;
}

bool HeldRows::push(DataPosition at) {
  if (count_ % pageRows == 0) {
    // The pages before the one that is filled are full, and the oldest of them goes first.
    if (pagesHeld_ == pagesInMemory) {
      Page& oldest = pages_[nextPageToWrite_++];
      if (!writeOut(oldest)) return false;
      --pagesHeld_;
    }
    pages_.emplace_back().positions.reserve(pageRows);
    ++pagesHeld_;
  }
  pages_.back().positions.push_back(packed(at));
  ++count_;
  return true;
}

std::optional<DataPosition> HeldRows::at(int64_t row) {
  const auto index = size_t(row - 1);
  Page& page = pages_[index / pageRows];
  if (page.positions.empty()) {
    const size_t number = index / pageRows;
    if (loadedPage_) Vector<uint64_t>().swap(pages_[*loadedPage_].positions);
    loadedPage_.reset();
    page.positions.resize(pageRows);
    const auto bytes = std::span(reinterpret_cast<uint8_t*>(page.positions.data()),
                                 page.positions.size() * sizeof(uint64_t));
    const auto read = file_.readAt(page.writtenAt, bytes);
    if (!read || *read != bytes.size()) {
      Vector<uint64_t>().swap(page.positions);
      return std::nullopt;
    }
    loadedPage_ = number;
  }
  return unpacked(page.positions[index % pageRows]);
}

bool HeldRows::load(CDBList& buffers, uint32_t first, uint32_t last) {
  for (uint32_t number = first; number <= last; ++number) {
    CDB* buffer = buffers.find(number);
    if (!buffer || !buffer->data.empty() || buffer->writtenAt == notWritten) continue;
    buffer->storage.resize(buffer->length);
    const auto read = file_.readAt(buffer->writtenAt, buffer->storage);
    if (!read || *read != buffer->length) {
      letGo(*buffer);
      return false;
    }
    buffer->data = buffer->storage;
    memoryBytes_ += buffer->length;
    behind_.push_back(number);
  }
  return true;
}

bool HeldRows::trim(CDBList& buffers, Pinned pinned, size_t bound) {
  if (memoryBytes_ <= bound) return true;
  const auto stays = [&](uint32_t number) {
    return number >= pinned.keepFrom || (number >= pinned.first && number <= pinned.last);
  };
  // Those behind the oldest that has not been written go first: most of them are written already.
  bool written = true;
  std::erase_if(behind_, [&](uint32_t number) {
    CDB* buffer = buffers.find(number);
    if (!buffer || buffer->data.empty()) return true;
    if (!written || stays(number)) return false;
    written = writeOut(*buffer);
    return written;
  });
  for (; written && memoryBytes_ > bound && nextBufferToWrite_ < pinned.keepFrom;
       ++nextBufferToWrite_) {
    CDB* buffer = buffers.find(nextBufferToWrite_);
    if (!buffer || buffer->data.empty()) continue;
    if (stays(nextBufferToWrite_)) {
      behind_.push_back(nextBufferToWrite_);
      continue;
    }
    written = writeOut(*buffer);
  }
  return written;
}

void HeldRows::letGoFrom(CDBList& buffers, uint32_t first) {
  for (uint32_t number = first; number < buffers.nextNumber(); ++number) {
    CDB* buffer = buffers.find(number);
    if (buffer && !buffer->data.empty()) memoryBytes_ -= std::min(memoryBytes_, letGo(*buffer));
  }
}

void HeldRows::clear() {
  pages_.clear();
  count_ = 0;
  pagesHeld_ = 0;
  nextPageToWrite_ = 0;
  loadedPage_.reset();
  behind_.clear();
  nextBufferToWrite_ = 1;
  memoryBytes_ = 0;
  bytesReceived_ = 0;
  file_ = SpillFile();
  fileSize_ = 0;
}

}  // namespace zn8
