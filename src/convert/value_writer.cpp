// The writes into the request that pad, swap or frame a value.
#include "convert/value_writer.h"

namespace zn8 {

// A value longer than `width` is written whole, not cut.
void ValueWriter::clientbiWriteGraphicPadded(ByteView bytes, size_t width, CodePage page) {
  clientbiWriteBytes(bytes);
  if (width <= bytes.size()) return;
  const auto blank = sqlnls_SetDbcsBlank(page);
  const ByteSpan pad = claim(width - bytes.size());
  for (size_t i = 0; i < pad.size(); ++i) pad[i] = blank[i % blank.size()];
}

Zrc ValueWriter::clientbiWriteBytesSwapped(ByteView bytes) {
  // Checked before anything is claimed, so a refused value leaves the request unchanged.
  if (bytes.size() % 2 != 0) return Zrc::InvalidValue;
  const ByteSpan swapped = claim(bytes.size());
  // `i ^ 1` pairs 0 with 1 and 2 with 3.
  for (size_t i = 0; i < bytes.size(); ++i) swapped[i] = bytes[i ^ 1];
  return Zrc::Ok;
}

// Null takes one byte, 0xFF; any other count takes 0x00 and 8 little-endian bytes.
Zrc ValueWriter::CLI_biPutNullableInt64(int64_t value) {
  if (value < SQL_NULL_DATA) return Zrc::OutOfRange;
  indicator(value == SQL_NULL_DATA ? WireIndicator::Null : WireIndicator::Present);
  if (value != SQL_NULL_DATA) number(value);
  return Zrc::Ok;
}

}  // namespace zn8
