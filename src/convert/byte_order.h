// Numbers at any alignment and in either byte order.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/drda/data_descriptor.h"

namespace zn8 {

// Reads and writes trivially copyable numbers at any address, in the byte order the caller names.
// Both directions copy the bytes with memcpy, because a cast pointer would need an aligned
// address, and reverse them only for ByteOrder::BigEndian. Little-endian data thus pass unchanged,
// which is right only on a little-endian machine, as this assertion requires.
static_assert(std::endian::native == std::endian::little);

namespace detail {

// The unsigned word of a number's size, which the compiler swaps in one instruction.
template <size_t Size>
struct WordOf {};
template <>
struct WordOf<1> {
  using type = uint8_t;
};
template <>
struct WordOf<2> {
  using type = uint16_t;
};
template <>
struct WordOf<4> {
  using type = uint32_t;
};
template <>
struct WordOf<8> {
  using type = uint64_t;
};

template <class Word>
constexpr Word swapped(Word word) {
  if constexpr (sizeof(Word) == 1) {
    return word;
  } else if constexpr (sizeof(Word) == 2) {
    return __builtin_bswap16(word);
  } else if constexpr (sizeof(Word) == 4) {
    return __builtin_bswap32(word);
  } else {
    return __builtin_bswap64(word);
  }
}

// False for a size without a WordOf specialization, such as 16 bytes; loadNumber and storeNumber
// then reverse a byte array instead of failing to compile.
template <class Number>
concept HasWord = requires {
  typename WordOf<sizeof(Number)>::type;
};

}  // namespace detail

template <class Number>
Number loadNumber(const uint8_t* from, ByteOrder order = ByteOrder::LittleEndian) {
  if constexpr (detail::HasWord<Number>) {
    typename detail::WordOf<sizeof(Number)>::type word;
    std::memcpy(&word, from, sizeof word);
    // The bytes 00 00 01 02 load as the word 0x02010000; swapped, it is 0x00000102, or 258.
    if (order == ByteOrder::BigEndian) word = detail::swapped(word);
    return std::bit_cast<Number>(word);
  } else {
    std::array<uint8_t, sizeof(Number)> bytes;
    std::memcpy(bytes.data(), from, bytes.size());
    if (order == ByteOrder::BigEndian) std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<Number>(bytes);
  }
}

template <class Number>
void storeNumber(uint8_t* to, Number value, ByteOrder order = ByteOrder::LittleEndian) {
  if constexpr (detail::HasWord<Number>) {
    auto word = std::bit_cast<typename detail::WordOf<sizeof(Number)>::type>(value);
    // The swap is made on the integer word, before the copy, so a floating-point value never
    // exists with its bytes reversed.
    if (order == ByteOrder::BigEndian) word = detail::swapped(word);
    std::memcpy(to, &word, sizeof word);
  } else {
    auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Number)>>(value);
    if (order == ByteOrder::BigEndian) std::reverse(bytes.begin(), bytes.end());
    std::memcpy(to, bytes.data(), bytes.size());
  }
}

}  // namespace zn8
