// What a static cursor holds of its rows: where each row begins, and the buffers that they lie in,
// in memory up to a bound and in a private spill file beyond it, so that a result of any size
// scrolls in bounded memory.
#pragma once

#include <optional>

#include "csm/buffers.h"
#include "platform/os/os.h"

namespace zn8 {

class HeldRows {
 public:
  // Rows are counted from 1.
  int64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // False when a page of positions that memory has no room for can't be written out.
  bool push(DataPosition at);
  // Nothing when the spill file can't be read back.
  std::optional<DataPosition> at(int64_t row);

  // Reads back into memory the buffers [first, last] that were written out; false when the spill
  // file fails them.
  bool load(CDBList& buffers, uint32_t first, uint32_t last);
  // Writes buffers out, oldest first, until memory holds no more than `bound` bytes of them. The
  // buffers from `keepFrom` on and those of [pinnedFirst, pinnedLast] stay. False when the spill
  // file fails, which leaves the rest in memory.
  struct Pinned {
    uint32_t keepFrom = 0;
    uint32_t first = 0;
    uint32_t last = 0;
  };
  bool trim(CDBList& buffers, Pinned pinned, size_t bound);
  // Lets go of the buffers from `first` on, which hold rows fetched from the server as they were
  // and none of those held.
  void letGoFrom(CDBList& buffers, uint32_t first);
  // The bytes of a block that came in, for the account of what memory holds.
  void noteReceived(size_t bytes) {
    memoryBytes_ += bytes;
    bytesReceived_ += bytes;
  }
  // The bytes of a row held, on average; nothing before the first.
  std::optional<int64_t> bytesPerRow() const {
    return count_ == 0 ? std::nullopt : std::optional(int64_t(bytesReceived_) / count_);
  }

  // Where the spill file is made, when it is first needed.
  void setDirectory(std::string_view directory) { directory_ = directory; }
  void clear();

 private:
  static constexpr int64_t pageRows = 4096;
  static constexpr size_t pagesInMemory = 4;
  static constexpr uint64_t notWritten = UINT64_MAX;

  struct Page {
    Vector<uint64_t> positions;  // buffer number and offset, one word a row
    uint64_t writtenAt = notWritten;
  };

  bool writeOut(Page& page);
  bool writeOut(CDB& buffer);
  std::optional<uint64_t> append(ByteView bytes);

  Vector<Page> pages_;
  int64_t count_ = 0;
  size_t pagesHeld_ = 0;              // of `pages_`, those in memory
  size_t nextPageToWrite_ = 0;        // the oldest that may still be in memory
  std::optional<size_t> loadedPage_;  // a page read back, which the next one read replaces
  // Buffers in memory before `nextBufferToWrite_`: read back, or passed over while a rowset held
  // them. They are the first to go.
  Vector<uint32_t> behind_;
  uint32_t nextBufferToWrite_ = 1;
  size_t memoryBytes_ = 0;
  uint64_t bytesReceived_ = 0;
  String directory_;
  SpillFile file_;
  uint64_t fileSize_ = 0;
};

}  // namespace zn8
