// Placing text in an application's buffer: room, truncation and the terminator.
#include "convert/converters.h"

namespace zn8 {
namespace {

ByteSpan roomOf(const OutputValue& value, size_t nulSize) {
  return value.target.first(value.target.size() - std::min(nulSize, value.target.size()));
}

Zrc terminate(OutputValue& value, size_t nulSize) {
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < nulSize) return Zrc::Truncated;
  std::ranges::fill(value.target.subspan(value.iTargetBytesWritten, nulSize), 0);
  return int64_t(value.iTargetBytesWritten) < value.iValueLength ? Zrc::Truncated : Zrc::Ok;
}

}  // namespace

Zrc deliverText(OutputValue& value, ByteView text, CodePage page, size_t nulSize) {
  const ByteSpan room = roomOf(value, nulSize);
  const size_t count =
      text.size() <= room.size() ? text.size() : sqlnlsFixDangling(text.first(room.size()), page);
  std::copy_n(text.begin(), count, room.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = count;
  value.iValueLength = int64_t(text.size());
  return terminate(value, nulSize);
}

Zrc deliverConvertedText(OutputValue& value, ByteView text, Converter& converter, size_t nulSize) {
  converter.reset();
  Converted step = converter.sqlocpcv(text, roomOf(value, nulSize));
  value.iTargetBytesWritten = step.written;
  value.iSourceBytesConsumed = step.consumed;
  value.iValueLength = int64_t(step.written);
  value.substituted = step.substituted;

  // What does not fit is converted only to be measured.
  for (std::array<uint8_t, 1024> discarded; step.status == ConvertStatus::TargetFull;) {
    text = text.subspan(step.consumed);
    step = converter.sqlocpcv(text, discarded);
    value.iValueLength += int64_t(step.written);
  }
  if (step.status == ConvertStatus::Unsupported) return Zrc::UnsupportedConversion;
  if (value.substituted && value.cell.convFunction == CLIENT_CONV_XML_STRING_CONVERSIONS)
    return Zrc::XmlSubstitution;
  return terminate(value, nulSize);
}

}  // namespace zn8
