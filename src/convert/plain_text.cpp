// Numbers, dates and times arrive as text in the column's code page; their parsers read ASCII.
#include "convert/plain_text.h"

#include "platform/nls/nls.h"

namespace zn8 {
namespace {

// The characters that number, date and time texts use are the same in every EBCDIC page.
constexpr auto ebcdicToAscii = [] {
  std::array<char, 256> table{};
  table.fill(notAscii);
  const auto run = [&](uint8_t from, std::string_view chars) {
    for (char c : chars) table[from++] = c;
  };
  run(0x40, " ");
  run(0x4B, ".<(+");
  run(0x60, "-/");
  run(0x6B, ",%_>?");
  run(0x7A, ":#@'=\"");
  run(0x81, "abcdefghi");
  run(0x91, "jklmnopqr");
  run(0xA2, "stuvwxyz");
  run(0xC1, "ABCDEFGHI");
  run(0xD1, "JKLMNOPQR");
  run(0xE2, "STUVWXYZ");
  run(0xF0, "0123456789");
  table[0x05] = '\t';
  table[0x25] = '\n';
  table[0x0D] = '\r';
  table[0x00] = '\0';
  return table;
}();

// Double-byte EBCDIC pages keep the single-byte characters in their row 0x42.
constexpr uint8_t ebcdicDoubleByteRow = 0x42;

}  // namespace

bool isAsciiCompatible(CodePage page) {
  if (page == 0 || page == cpUtf8 || page == cpAscii || page == cpLatin1) return true;
  switch (sqlnls_Encoding2(page)) {
    case Encoding::SingleByte:
    case Encoding::MultiByte:
    case Encoding::Utf8: return true;
    default: return false;
  }
}

std::optional<std::string_view> PlainText::of(ByteView value, CodePage page, bool graphic) {
  size_t count = 0;
  const auto put = [&](char c) {
    if (count < room_.size()) {
      room_[count++] = c;
      return true;
    }
    return isWhiteSpace(c);  // beyond the room only white space may follow
  };

  if (!graphic && isAsciiCompatible(page)) {
    const auto text = asText(value);
    if (text.size() <= room_.size() || trimTrailing(text).size() <= room_.size())
      return trimTrailing(text).substr(0, room_.size());
    return std::nullopt;
  }

  const bool ebcdic = isEbcdic(page);
  if (!graphic && ebcdic) {
    for (uint8_t byte : value)
      if (!put(ebcdicToAscii[byte])) return std::nullopt;
    return trimTrailing({room_.data(), count});
  }

  if (graphic || isUtf16(page)) {
    const bool littleEndian = page == cpUtf16LE;
    for (size_t at = 0; at + 1 < value.size(); at += 2) {
      const uint8_t high = value[at + (littleEndian ? 1 : 0)];
      const uint8_t low = value[at + (littleEndian ? 0 : 1)];
      char c = notAscii;
      if (ebcdic) {
        if (high == ebcdicDoubleByteRow) c = ebcdicToAscii[low];
      } else if (high == 0 && low < 0x80) {
        c = char(low);
      }
      if (!put(c)) return std::nullopt;
    }
    return trimTrailing({room_.data(), count});
  }

  // A page of its own kind: the rare case, converted through the code-page converter.
  Converter converter(page, cpUtf8);
  const Converted step =
      converter.sqlocpcv(value, ByteSpan(reinterpret_cast<uint8_t*>(room_.data()), room_.size()));
  if (step.status == ConvertStatus::Unsupported) return std::nullopt;
  if (step.consumed < value.size()) return std::nullopt;
  return trimTrailing({room_.data(), step.written});
}

}  // namespace zn8
