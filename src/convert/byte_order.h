// Numbers at any alignment and in either byte order.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/drda/data_descriptor.h"

namespace zn8 {

static_assert(std::endian::native == std::endian::little);

template <class Number>
Number loadNumber(const uint8_t* from, ByteOrder order = ByteOrder::LittleEndian) {
  std::array<uint8_t, sizeof(Number)> bytes;
  std::memcpy(bytes.data(), from, bytes.size());
  if (order == ByteOrder::BigEndian) std::reverse(bytes.begin(), bytes.end());
  return std::bit_cast<Number>(bytes);
}

template <class Number>
void storeNumber(uint8_t* to, Number value, ByteOrder order = ByteOrder::LittleEndian) {
  auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Number)>>(value);
  if (order == ByteOrder::BigEndian) std::reverse(bytes.begin(), bytes.end());
  std::memcpy(to, bytes.data(), bytes.size());
}

}  // namespace zn8
