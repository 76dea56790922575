// Runs one output conversion over hand-made reply bytes, into a buffer with guard bytes around it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "convert/convert.h"
#include "convert/converters.h"

namespace zn8::testing_output {

struct Result {
  Zrc rc = Zrc::Ok;
  std::string bytes;  // the whole target buffer; '#' where nothing was written
  int64_t length = 0;

  // The text before the first byte that was not written.
  std::string text() const { return bytes.substr(0, bytes.find('#')); }
};

// Little-endian bytes of a number, as the application's buffer holds it.
template <class Number>
std::string le(Number number) {
  std::string bytes(sizeof number, '\0');
  std::memcpy(bytes.data(), &number, sizeof number);
  return bytes;
}

template <class Number>
std::string be(Number number) {
  std::string bytes = le(number);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

class Output {
 public:
  CLIENTBO_PARMS parms;
  uint8_t precision = 0;
  int8_t scale = 0;
  const CLIENT_CONV_MATRIX* matrix = &baseTemplate();

  // `size` bytes of target at an odd address, and 8 guard bytes after them.
  Result convert(DDEntry entry, CType type, std::string_view wire, size_t size = 40,
                 bool withTarget = true) {
    constexpr size_t guard = 8, offset = 1;
    std::string buffer(offset + size + guard, '#');
    const CLIENT_CONV_ENTRY& cell = (*matrix)[entry.type][type];
    auto* data = reinterpret_cast<uint8_t*>(buffer.data()) + offset;
    OutputValue value{parms, entry, cell, withTarget ? ByteSpan(data, size) : ByteSpan()};
    value.TargetPrecision = precision;
    value.TargetScale = scale;
    value.source = asBytes(wire);
    Result result;
    result.rc = outputConverterFor(cell)(value);
    result.length = value.iValueLength;
    EXPECT_EQ(buffer.substr(0, offset), "#") << "written before the buffer";
    EXPECT_EQ(buffer.substr(offset + size), std::string(guard, '#')) << "written after it";
    result.bytes = buffer.substr(offset, size);
    return result;
  }
};

}  // namespace zn8::testing_output
