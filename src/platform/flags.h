// A word of named bits. The enumerators keep their numeric values, as dumps and peers show them.
#pragma once

#include <initializer_list>
#include <type_traits>

namespace zn8 {

template <class Enum>
class Flags {
 public:
  using Word = std::underlying_type_t<Enum>;

  constexpr Flags() = default;
  constexpr Flags(Enum bit) : word_(static_cast<Word>(bit)) {}
  constexpr Flags(std::initializer_list<Enum> bits) {
    for (Enum bit : bits) set(bit);
  }

  static constexpr Flags fromBits(Word word) { return Flags(static_cast<Enum>(word)); }
  constexpr Word bits() const { return word_; }

  constexpr bool has(Enum bit) const { return any(bit); }
  constexpr bool any(Flags other) const { return (word_ & other.word_) != 0; }
  constexpr bool all(Flags other) const { return (word_ & other.word_) == other.word_; }
  constexpr bool any() const { return word_ != 0; }
  constexpr bool none() const { return word_ == 0; }

  constexpr void set(Flags other) { word_ |= other.word_; }
  constexpr void clear(Flags other) { word_ &= static_cast<Word>(~other.word_); }
  constexpr void clear() { word_ = 0; }
  constexpr void assign(Flags other, bool on) { on ? set(other) : clear(other); }

  friend constexpr Flags operator|(Flags a, Flags b) { return fromBits(a.word_ | b.word_); }
  friend constexpr Flags operator&(Flags a, Flags b) { return fromBits(a.word_ & b.word_); }
  friend constexpr bool operator==(Flags, Flags) = default;

 private:
  Word word_ = 0;
};

}  // namespace zn8
