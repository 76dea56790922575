// What a static cursor holds of its rows: where each row begins, and the buffers that they lie in,
// in memory up to a bound and in a private spill file beyond it, so that a result of any size
// scrolls in bounded memory.
#pragma once

#include <optional>

#include "csm/buffers.h"
#include "platform/os/os.h"

namespace zn8 {

class HeldRows {
  static uint64_t packed(DataPosition at) {
    return uint64_t{at.iCDBNumber} << 32 | uint32_t(at.offset);
  }

 public:
  // Rows are counted from 1.
  int64_t size() const { return int64_t(positions_.size()); }
  bool empty() const { return positions_.size() == 0; }

  // False when a page of positions that memory has no room for can't be written out.
  bool push(DataPosition at) { return positions_.push(packed(at), spill_); }
  // Nothing when the spill file can't be read back.
  std::optional<DataPosition> at(int64_t row) {
    const std::optional<uint64_t> word = positions_.at(size_t(row - 1), spill_);
    if (!word) return std::nullopt;
    return DataPosition{uint32_t(*word >> 32), size_t(uint32_t(*word))};
  }

  // Reads back into memory, set aside, the buffers [first, last] that were written out; false when
  // the spill file fails them.
  bool load(CDBList& buffers, uint32_t first, uint32_t last);
  // Lets go of buffers, those set aside first and then the oldest, writing out those not written
  // yet, until memory holds no more than `bound` bytes of them. The buffers from `keepFrom` on and
  // those of [first, last] stay in memory. False when the spill file fails, which leaves the rest
  // in memory.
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
    return empty() ? std::nullopt : std::optional(int64_t(bytesReceived_) / size());
  }

  // Where the spill file is made, when it is first needed.
  void setDirectory(std::string_view directory) { spill_.setDirectory(directory); }
  // As new; the buffers set aside go too.
  void clear(CDBList& buffers);

 private:
  static constexpr uint64_t notWritten = UINT64_MAX;

  // The private file that positions and buffers are written to, grown at its end.
  class Spill {
   public:
    void setDirectory(std::string_view directory) { directory_ = directory; }
    // Where the bytes went; nothing when the file can't be made or written.
    std::optional<uint64_t> append(ByteView bytes);
    bool read(uint64_t at, std::span<uint8_t> bytes) const;
    void clear();

   private:
    String directory_;
    SpillFile file_;
    uint64_t size_ = 0;
  };

  // Words pushed one after another and found again by their index, a page at a time: memory keeps
  // the newest pages and one read back, the spill file the rest, so that what memory holds of them
  // is the same at any count, but for a word a page of where it lies.
  class PagedWords {
   public:
    explicit PagedWords(size_t pagesInMemory) : pagesInMemory_(pagesInMemory) {}
    size_t size() const { return size_; }
    bool push(uint64_t word, Spill& spill);
    // Nothing when the spill file can't be read back.
    std::optional<uint64_t> at(size_t index, const Spill& spill) {
      const size_t page = index / pageWords;
      if (page < writtenAt_.size()) return readBack(page, index % pageWords, spill);
      return newest_[page - writtenAt_.size()][index % pageWords];
    }
    void clear();

   private:
    static constexpr size_t pageWords = 4096;

    std::optional<uint64_t> readBack(size_t page, size_t index, const Spill& spill);

    size_t pagesInMemory_;
    size_t size_ = 0;
    Vector<uint64_t> writtenAt_;       // of the oldest pages, in the spill file
    Vector<Vector<uint64_t>> newest_;  // the pages after them, in memory
    Vector<uint64_t> loaded_;          // a page read back, which the next one read replaces
    size_t loadedPage_ = SIZE_MAX;
  };

  // A buffer's copy in the spill file, and its length: two words a buffer.
  bool recordBuffer(const CDB* buffer);
  std::optional<std::pair<uint64_t, size_t>> recordOf(uint32_t number);

  Spill spill_;
  PagedWords positions_{4};  // buffer number and offset, one word a row
  PagedWords records_{1};    // of the buffers from `firstRecorded_` to `nextBufferToWrite_`
  // Buffers from `nextBufferToWrite_` on are in memory, in the order of the list; those before it
  // have been written out, and memory holds those of them that the list has set aside.
  uint32_t firstRecorded_ = 0;
  uint32_t nextBufferToWrite_ = 0;
  size_t memoryBytes_ = 0;
  uint64_t bytesReceived_ = 0;
};

}  // namespace zn8
