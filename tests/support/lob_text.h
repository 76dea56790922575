// Text for LOB values whose pieces may end inside a character: the seed holds characters of one,
// two, three and four bytes in UTF-8, the last of them a pair of UTF-16 units.
#pragma once

#include <string>

namespace zn8::test {

inline const std::u32string lobTextSeed = U"ab\u00e9c\u20acd\U0001D11Eef\u00df";

// The text of `units` UTF-16 units, as the server counts a CLOB's length. The seed's pair sits at
// units 6 and 7 of every 11: a size that leaves 7 over would cut it.
inline std::u32string lobTextOf(size_t units) {
  std::u32string text;
  for (size_t counted = 0; counted < units;) {
    const char32_t c = lobTextSeed[text.size() % lobTextSeed.size()];
    text += c;
    counted += c < 0x10000 ? 1 : 2;
  }
  return text;
}

inline std::string utf8Of(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += char(c);
      continue;
    }
    const int trail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    bytes += char(((0xFF00 >> (trail + 1)) & 0xFF) | (c >> (6 * trail)));
    for (int i = trail - 1; i >= 0; --i) bytes += char(0x80 | ((c >> (6 * i)) & 0x3F));
  }
  return bytes;
}

inline std::string utf16leOf(const std::u32string& text) {
  std::string bytes;
  const auto unit = [&](uint32_t u) { bytes += char(u & 0xFF), bytes += char(u >> 8); };
  for (const char32_t c : text) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

}  // namespace zn8::test
