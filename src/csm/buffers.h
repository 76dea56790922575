// The row data that a cursor has received and not yet let go of.
#pragma once

#include <cstdint>
#include <deque>
#include <new>

#include "platform/os/memory.h"

namespace zn8 {

// One buffer of rows, unparsed. A row may begin in one buffer and end in a later one.
struct CDB {
  Bytes storage;  // empty when the data belong to the creator of the result set
  ByteView data;  // empty once a cursor that holds its rows has let go of them

  // The bytes of memory that the buffer takes.
  size_t room() const { return storage.empty() ? data.size() : storage.capacity(); }
};

// Buffers in the order of their arrival. Their numbers start at 1 and are never used again, so a
// number can name a buffer that is gone, or one that is yet to come. Beside them lie a few older
// buffers set aside, in memory on their own: those of rows that a cursor holds, read back from its
// spill file or still in use, so that the list keeps a record of no buffer that memory doesn't
// hold.
class CDBList {
 public:
  uint32_t nextNumber() const { return firstNumber_ + static_cast<uint32_t>(buffers_.size()); }
  // Of those in order, not those set aside.
  size_t size() const { return buffers_.size(); }

  const CDB* find(uint32_t number) const {
    const uint32_t index = number - firstNumber_;
    return index < buffers_.size() ? &buffers_[index] : findAside(number);
  }

  // The oldest buffer, when it is the one numbered `number`: where a cursor that lets go of what it
  // has read stands.
  const CDB* findFirst(uint32_t number) const { return firstIs(number) ? &first() : nullptr; }
  // The same as a test, and the buffer that it found: the step to a row in hand tests no pointer.
  bool firstIs(uint32_t number) const { return number == firstNumber_ && !buffers_.empty(); }
  const CDB& first() const { return buffers_.front(); }

  CDB* find(uint32_t number) {
    const uint32_t index = number - firstNumber_;
    return index < buffers_.size() ? &buffers_[index] : findAside(number);
  }

  // Sets aside a buffer older than those in order, read back into `bytes`.
  void setAside(uint32_t number, Bytes&& bytes) {
    Aside& aside = aside_.emplace_back(Aside{number, CDB{std::move(bytes), {}}});
    aside.buffer.data = aside.buffer.storage;
  }
  // Lets go of the buffers set aside that `goes` picks, given the oldest first.
  template <class Goes>
  void letGoAside(Goes&& goes) {
    std::erase_if(aside_, [&](Aside& aside) { return goes(aside.number, aside.buffer); });
  }
  // Lets go of the records of the buffers before `number`, which a cursor that holds its rows has
  // written out; those whose data it still reads are set aside.
  void retireBefore(uint32_t number) {
    for (; firstNumber_ < number && !buffers_.empty(); ++firstNumber_) {
      if (!buffers_.front().data.empty())
        aside_.push_back({firstNumber_, std::move(buffers_.front())});
      buffers_.pop_front();
    }
  }

  void adopt(Bytes&& bytes) {
    CDB& buffer = buffers_.emplace_back(CDB{std::move(bytes), {}});
    buffer.data = buffer.storage;
  }
  void refer(ByteView bytes) { buffers_.push_back({{}, bytes}); }

  // As new, keeping the storage of the list itself. Most lists of inserted rows never held one,
  // which costs the checks inline.
  void clear() {
    firstNumber_ = 1;
    if (!buffers_.empty() || !aside_.empty() || !spares_.empty()) clearBuffers();
  }

  // Offers the storage of a buffer let go of to `take`, which gives whether it took it: the next
  // block is received into it. The list keeps no more of them than it held buffers at once.
  template <class Take>
  void offerSpare(Take&& take) {
    if (!spares_.empty() && take(spares_.back())) spares_.pop_back();
  }

  // Offers the storage of the newest buffer to `take`, as a spare is offered: the list is about to
  // be cleared, and the next cursor's first block can be received into it.
  template <class Take>
  void offerNewest(Take&& take) {
    if (!buffers_.empty() && buffers_.back().storage.capacity() != 0) take(buffers_.back().storage);
  }

  // Mostly there is nothing to let go of, which costs one comparison.
  void releaseBefore(uint32_t number) {
    if (firstNumber_ != number) releaseUpTo(number);
  }

 private:
  struct Aside {
    uint32_t number = 0;
    CDB buffer;
  };

  [[gnu::noinline]] void clearBuffers() {
    // Most queries' rows come in one block, whose buffer goes as a clear would let it go.
    if (!buffers_.empty() && std::next(buffers_.begin()) == buffers_.end()) {
      buffers_.pop_back();
    } else {
      buffers_.clear();
    }
    aside_.clear();
    spares_.clear();
  }

  // Mostly there are none, which costs one comparison.
  const CDB* findAside(uint32_t number) const {
    return aside_.empty() ? nullptr : searchAside(number);
  }
  CDB* findAside(uint32_t number) {
    return aside_.empty() ? nullptr : const_cast<CDB*>(searchAside(number));
  }
  [[gnu::noinline]] const CDB* searchAside(uint32_t number) const {
    for (const Aside& aside : aside_) {
      if (aside.number == number) return &aside.buffer;
    }
    return nullptr;
  }

  [[gnu::noinline]] void releaseUpTo(uint32_t number) {
    for (; firstNumber_ != number && !buffers_.empty(); ++firstNumber_) {
      keepSpare(buffers_.front().storage);
      buffers_.pop_front();
    }
  }

  // A block's storage, not a small piece of one.
  void keepSpare(Bytes& storage) noexcept {
    constexpr size_t smallestSpare = 4096, mostSpares = 64;
    if (storage.capacity() < smallestSpare || spares_.size() == mostSpares) return;
    try {
      spares_.push_back(std::move(storage));
    } catch (const std::bad_alloc&) {
      // the storage is freed with its buffer
    }
  }

  std::deque<CDB, Allocator<CDB>> buffers_;
  Vector<Aside> aside_;   // numbered before `firstNumber_`, oldest first
  Vector<Bytes> spares_;  // storage of buffers let go of, for the blocks to come
  uint32_t firstNumber_ = 1;
};

// A place in a cursor's data.
struct DataPosition {
  uint32_t iCDBNumber = 1;
  size_t offset = 0;
  bool inserted = false;  // among the rows that the application added, not the server's
};

}  // namespace zn8
