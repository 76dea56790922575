// Writing values into the request. Its buffer grows as needed, so no write can fail or be split.
#pragma once

#include <cstring>

#include "convert/byte_order.h"
#include "platform/drda/drda.h"
#include "platform/nls/nls.h"

namespace zn8 {

// The byte that leads a nullable value.
enum class WireIndicator : uint8_t {
  Present = 0x00,
  Unassigned = 0xF9,
  Default = 0xFB,
  EndOfChain = 0xFD,
  Null = 0xFF,
};

// Lengths are the callers' to check against the column.
class ValueWriter {
 public:
  explicit ValueWriter(zn8UCinterface& uci) : uci_(uci) {}

  // The next byte to write, and how many have been written: together they find a value's bytes
  // after the request has moved to a larger buffer.
  const uint8_t* position() const { return uci_.writeWindow.next; }
  size_t written() const { return written_; }
  size_t roomLeft() const { return uci_.writeWindow.room(); }

  // Room for a value that is formatted or converted in place; `advance` then keeps what was used.
  // The span lasts until the next write.
  ByteSpan room(size_t count) { return {sqljcWriteGetPtrInt(uci_, count).next, count}; }
  void advance(size_t count) {
    uci_.writeWindow.next += count;
    written_ += count;
  }
  ByteSpan claim(size_t count) {
    const ByteSpan bytes = room(count);
    advance(count);
    return bytes;
  }

  template <class Number>
  void number(Number value, ByteOrder order = ByteOrder::LittleEndian) {
    storeNumber(claim(sizeof value).data(), value, order);
  }
  void indicator(WireIndicator value) { number(value); }

  void clientbiWriteBytes(ByteView bytes) {
    const ByteSpan to = claim(bytes.size());
    if (!bytes.empty()) std::memcpy(to.data(), bytes.data(), bytes.size());
  }

  void clientbiWritePadded(ByteView bytes, size_t width, uint8_t pad = ' ') {
    clientbiWriteBytes(bytes);
    if (width > bytes.size()) std::ranges::fill(claim(width - bytes.size()), pad);
  }

  void clientbiWriteVarLength(ByteView bytes) {
    number(uint16_t(bytes.size()), ByteOrder::BigEndian);
    clientbiWriteBytes(bytes);
  }

  // Pads to `width` bytes with the double-byte blank of `page`.
  void clientbiWriteGraphicPadded(ByteView bytes, size_t width, CodePage page);
  // Turns UTF-16 text into the other byte order; an odd last byte is refused.
  Zrc clientbiWriteBytesSwapped(ByteView bytes);
  // A nullable count: -1 is null, and anything below it is out of range.
  Zrc CLI_biPutNullableInt64(int64_t value);

 private:
  zn8UCinterface& uci_;
  size_t written_ = 0;
};

}  // namespace zn8
