// The tagged allocator, and the containers and owners that draw on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zn8 {

// Never returns null: it throws std::bad_alloc, which the API frame reports as HY001.
[[nodiscard]] void* CLI_memAlloc(size_t size,
                                 std::source_location tag = std::source_location::current());
// Resizes a block; on failure it throws and the block stays as it was.
[[nodiscard]] void* CLI_memReAlloc(void* block, size_t size,
                                   std::source_location tag = std::source_location::current());
void CLI_memFree(void* block) noexcept;

// Blocks allocated and not yet freed, in the whole process, and the most there were at once.
uint32_t CLI_memBlockCount();
uint32_t CLI_memPeakBlockCount();

// For tests of running out of memory: the `ordinal`th allocation or resize from now fails, once.
// 0 disarms it. Nothing in the driver calls these.
void CLI_memFailAfter(uint64_t ordinal);
// Whether the failure that was armed is still to come.
bool CLI_memFailurePending();

// The allocator as a resource for containers.
std::pmr::memory_resource& defaultPool();

// Constructs an element without a value, as `new T` does: a byte so made is not cleared. A
// container that assigns one rather than constructing it gets a cleared value.
struct DefaultInit {
  template <class T>
  constexpr operator T() const noexcept {
    return T();
  }
};

// Stateless, so that a container needs no argument to use the pool and moves never copy.
template <class T>
struct Allocator {
  using value_type = T;

  constexpr Allocator() = default;
  template <class U>
  constexpr Allocator(const Allocator<U>&) noexcept {}

  T* allocate(size_t n) { return static_cast<T*>(defaultPool().allocate(n * sizeof(T))); }
  void deallocate(T* block, size_t n) noexcept { defaultPool().deallocate(block, n * sizeof(T)); }
  // Every other construction is the container's usual one, which clears a byte.
  template <class U>
  void construct(U* place, DefaultInit) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  friend constexpr bool operator==(Allocator, Allocator) { return true; }
};

using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;
using WideString = std::basic_string<char16_t, std::char_traits<char16_t>, Allocator<char16_t>>;
template <class T>
using Vector = std::vector<T, Allocator<T>>;
template <class Key, class Value, class Less = std::less<>>
using Map = std::map<Key, Value, Less, Allocator<std::pair<const Key, Value>>>;

using Bytes = Vector<uint8_t>;
using ByteSpan = std::span<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Grows `bytes` by `count` bytes that are not cleared, and returns them, for a caller that writes
// every one of them before anything reads them (a read from the socket). The growth is geometric,
// as `resize`'s, up to `atMost` bytes in all when the caller knows where the bytes end.
ByteSpan growForOverwrite(Bytes& bytes, size_t count, size_t atMost = SIZE_MAX);

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct PoolDelete {
  template <class T>
  void operator()(T* object) const noexcept {
    void* block = object;
    if constexpr (std::is_polymorphic_v<T>) block = dynamic_cast<void*>(object);
    object->~T();
    CLI_memFree(block);
  }
};

template <class T>
using Owned = std::unique_ptr<T, PoolDelete>;

template <class T, class... Args>
Owned<T> make(Args&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  std::unique_ptr<void, decltype(&CLI_memFree)> block(CLI_memAlloc(sizeof(T)), CLI_memFree);
  Owned<T> object(new (block.get()) T(std::forward<Args>(args)...));
  static_cast<void>(block.release());
  return object;
}

template <class T, class... Args>
std::shared_ptr<T> makeShared(Args&&... args) {
  return std::allocate_shared<T>(Allocator<T>(), std::forward<Args>(args)...);
}

// What the driver keeps for the process: made in place and never destroyed. An application may
// free its last handles from an exit handler or a global's destructor, which run after the
// driver's own statics have ended when the driver was loaded later than they were set; those
// calls still find it whole. What it holds goes when the last environment is freed.
template <class T>
class Lasting {
 public:
  template <class... Args>
  constexpr explicit Lasting(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;
  ~Lasting() {}

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace zn8
