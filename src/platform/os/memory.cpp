// The tagged allocator: the C library's heap, with a count of live blocks.
#include "platform/os/memory.h"

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace zn8 {
namespace {

std::atomic<uint32_t> liveBlocks;
std::atomic<uint32_t> peakBlocks;

// A new peak is rare once the process runs, so the common path is one load.
void notePeak(uint32_t live) {
  uint32_t peak = peakBlocks.load(std::memory_order_relaxed);
  while (live > peak && !peakBlocks.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}
// Allocations left before the one that fails; 0 when no failure is armed.
std::atomic<uint64_t> failureCountdown;

// Only a test arms it, so the common path is one load.
bool injectedFailure() {
  uint64_t left = failureCountdown.load(std::memory_order_relaxed);
  while (left != 0) {
    if (failureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

// Names the allocation that failed to whoever logs the exception.
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::source_location tag) : tag_(tag) {}
  const char* what() const noexcept override { return tag_.function_name(); }

 private:
  std::source_location tag_;
};

class Pool final : public std::pmr::memory_resource {
  void* do_allocate(size_t size, size_t) override { return CLI_memAlloc(size); }
  void do_deallocate(void* block, size_t, size_t) override { CLI_memFree(block); }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

// Containers with static lifetime free through it at unload.
constinit Lasting<Pool> pool;

}  // namespace

// Outside the unnamed namespace, so that the operators that the library may never call raise no
// warning of unused functions.
namespace detail {

// The elements `growForOverwrite` inserts: each one asks the allocator for a byte left as it is.
struct Uncleared {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = DefaultInit;
  using difference_type = std::ptrdiff_t;
  using pointer = const DefaultInit*;
  using reference = DefaultInit;

  difference_type index;

  DefaultInit operator*() const { return {}; }
  DefaultInit operator[](difference_type) const { return {}; }
  Uncleared& operator++() { return ++index, *this; }
  Uncleared operator++(int) { return {index++}; }
  Uncleared& operator--() { return --index, *this; }
  Uncleared operator--(int) { return {index--}; }
  Uncleared& operator+=(difference_type n) { return index += n, *this; }
  Uncleared& operator-=(difference_type n) { return index -= n, *this; }
  friend Uncleared operator+(Uncleared at, difference_type n) { return {at.index + n}; }
  friend Uncleared operator+(difference_type n, Uncleared at) { return {at.index + n}; }
  friend Uncleared operator-(Uncleared at, difference_type n) { return {at.index - n}; }
  friend difference_type operator-(Uncleared a, Uncleared b) { return a.index - b.index; }
  friend auto operator<=>(Uncleared, Uncleared) = default;
};

}  // namespace detail

ByteSpan growForOverwrite(Bytes& bytes, size_t count, size_t atMost) {
  const size_t before = bytes.size();
  const auto uncleared = [](Bytes& into, size_t more) {
    into.insert(into.end(), detail::Uncleared{0},
                detail::Uncleared{static_cast<std::ptrdiff_t>(more)});
  };
  if (bytes.capacity() - before >= count) {
    uncleared(bytes, count);
  } else {
    // A vector moves its elements one by one when it grows, since the allocator is not the
    // standard one; a buffer of a large object is moved in one copy instead.
    Bytes grown;
    grown.reserve(std::max(before + count, std::min(2 * bytes.capacity(), atMost)));
    uncleared(grown, before + count);
    if (before != 0) std::memcpy(grown.data(), bytes.data(), before);
    bytes.swap(grown);
  }
  return ByteSpan(bytes).subspan(before);
}

void* CLI_memAlloc(size_t size, std::source_location tag) {
  return CLI_memReAlloc(nullptr, size, tag);
}

void* CLI_memReAlloc(void* block, size_t size, std::source_location tag) {
  const bool isNew = block == nullptr;
  size = std::max<size_t>(size, 1);
  if (injectedFailure()) throw OutOfMemory(tag);
  void* resized = isNew ? std::malloc(size) : std::realloc(block, size);
  if (resized == nullptr) throw OutOfMemory(tag);
  if (isNew) notePeak(liveBlocks.fetch_add(1, std::memory_order_relaxed) + 1);
  return resized;
}

void CLI_memFree(void* block) noexcept {
  if (block == nullptr) return;
  std::free(block);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t CLI_memBlockCount() { return liveBlocks.load(std::memory_order_relaxed); }

uint32_t CLI_memPeakBlockCount() { return peakBlocks.load(std::memory_order_relaxed); }

void CLI_memFailAfter(uint64_t ordinal) {
  failureCountdown.store(ordinal, std::memory_order_relaxed);
}

bool CLI_memFailurePending() { return failureCountdown.load(std::memory_order_relaxed) != 0; }

std::pmr::memory_resource& defaultPool() { return *pool; }

}  // namespace zn8
