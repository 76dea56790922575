// What is known of each code page, and the maps of their characters' widths.
#include "platform/nls/pages.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

enum class Leads : uint8_t { None, Utf8, ShiftJis, EucJp, EucTw, High, Gb18030 };

struct PageRow {
  CodePage page;
  const char* name;
  Encoding encoding;
  Leads leads = Leads::None;
  CodePage graphic = 0;
  uint16_t dbcsBlank = 0;
};

using enum Encoding;

// Pages that are not here are opened as CPnnn, and have one byte a character.
constexpr PageRow pageRows[] = {
    {cpUtf8, "UTF-8", Utf8, Leads::Utf8, cpUtf16BE, 0x0020},
    {cpUtf16BE, "UTF-16BE", Utf16, Leads::None, cpUtf16BE, 0x0020},
    {cpUtf16LE, "UTF-16LE", Utf16, Leads::None, cpUtf16LE, 0x2000},
    {cpUcs2, "UTF-16BE", Utf16, Leads::None, cpUcs2, 0x0020},
    {cpUcs2Euro, "UTF-16BE", Utf16, Leads::None, cpUcs2Euro, 0x0020},
    {cpAscii, "US-ASCII", SingleByte},
    {cpLatin1, "ISO-8859-1", SingleByte},
    {912, "ISO-8859-2", SingleByte},
    {915, "ISO-8859-5", SingleByte},
    {1089, "ISO-8859-6", SingleByte},
    {813, "ISO-8859-7", SingleByte},
    {916, "ISO-8859-8", SingleByte},
    {920, "ISO-8859-9", SingleByte},
    {921, "ISO-8859-13", SingleByte},
    {923, "ISO-8859-15", SingleByte},
    {878, "KOI8-R", SingleByte},
    {1168, "KOI8-U", SingleByte},
    {5348, "CP1252", SingleByte},
    {932, "CP932", MultiByte, Leads::ShiftJis, 301, 0x8140},
    {942, "CP932", MultiByte, Leads::ShiftJis, 301, 0x8140},
    {943, "CP932", MultiByte, Leads::ShiftJis, 941, 0x8140},
    {5039, "SHIFT_JIS", MultiByte, Leads::ShiftJis, 1351, 0x8140},
    {954, "EUC-JP", MultiByte, Leads::EucJp, 952, 0xA1A1},
    {964, "EUC-TW", MultiByte, Leads::EucTw, 960, 0xA1A1},
    {970, "EUC-KR", MultiByte, Leads::High, 971, 0xA1A1},
    {949, "CP949", MultiByte, Leads::High, 951, 0xA1A1},
    {1363, "CP949", MultiByte, Leads::High, 1362, 0xA1A1},
    {950, "BIG5", MultiByte, Leads::High, 947, 0xA140},
    {1375, "BIG5-HKSCS", MultiByte, Leads::High, 1374, 0xA140},
    {1381, "GB2312", MultiByte, Leads::High, 1380, 0xA1A1},
    {1383, "GB2312", MultiByte, Leads::High, 1382, 0xA1A1},
    {1386, "GBK", MultiByte, Leads::High, 1385, 0xA1A1},
    {936, "GBK", MultiByte, Leads::High, 1385, 0xA1A1},
    {1392, "GB18030", MultiByte, Leads::Gb18030, 1385, 0xA1A1},
    {5488, "GB18030", MultiByte, Leads::Gb18030, 1385, 0xA1A1},
    {930, "CP930", EbcdicMixed, Leads::None, 300, 0x4040},
    {933, "CP933", EbcdicMixed, Leads::None, 834, 0x4040},
    {935, "CP935", EbcdicMixed, Leads::None, 837, 0x4040},
    {937, "CP937", EbcdicMixed, Leads::None, 835, 0x4040},
    {939, "CP939", EbcdicMixed, Leads::None, 300, 0x4040},
    {1364, "CP1364", EbcdicMixed, Leads::None, 4930, 0x4040},
    {1371, "CP1371", EbcdicMixed, Leads::None, 9027, 0x4040},
    {1388, "CP1388", EbcdicMixed, Leads::None, 4933, 0x4040},
    {1390, "CP1390", EbcdicMixed, Leads::None, 16684, 0x4040},
    {1399, "CP1399", EbcdicMixed, Leads::None, 16684, 0x4040},
    {cpEbcdic, "CP500", Ebcdic},
};

constexpr uint8_t ebcdicBlank = 0x40;
constexpr uint8_t shiftOut = 0x0E;
constexpr uint8_t shiftIn = 0x0F;

const PageRow* rowOf(CodePage page) {
  const auto* row = std::ranges::find(pageRows, page, &PageRow::page);
  return row == std::end(pageRows) ? nullptr : row;
}

// A double-byte page is the graphic half of a mixed one.
const PageRow* mixedRowOf(CodePage graphic) {
  const auto* row = std::ranges::find(pageRows, graphic, &PageRow::graphic);
  return graphic == 0 || row == std::end(pageRows) ? nullptr : row;
}

// Asks the C library how the page writes a blank.
Encoding probeEncoding(CodePage page) {
  iconv_t handle = iconv_open(iconvName(page).c_str(), "US-ASCII");
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return Unknown;
  }
  char blank = ' ';
  char converted = 0;
  char* in = &blank;
  char* out = &converted;
  size_t inLeft = 1;
  size_t outLeft = 1;
  iconv(handle, &in, &inLeft, &out, &outLeft);
  iconv_close(handle);
  return converted == ebcdicBlank ? Ebcdic : SingleByte;
}

uint8_t widthOf(Leads leads, uint8_t first) {
  const auto in = [first](uint8_t low, uint8_t high) { return first >= low && first <= high; };
  switch (leads) {
    case Leads::Utf8: return in(0xC2, 0xDF) ? 2 : in(0xE0, 0xEF) ? 3 : in(0xF0, 0xF4) ? 4 : 1;
    case Leads::ShiftJis: return in(0x81, 0x9F) || in(0xE0, 0xFC) ? 2 : 1;
    case Leads::EucJp: return first == 0x8F ? 3 : first == 0x8E || in(0xA1, 0xFE) ? 2 : 1;
    case Leads::EucTw: return first == 0x8E ? 4 : in(0xA1, 0xFE) ? 2 : 1;
    case Leads::High:
    case Leads::Gb18030: return in(0x81, 0xFE) ? 2 : 1;
    case Leads::None: break;
  }
  return 1;
}

// Whether a byte can stand in place `at` (from 1) of a character of more than one byte. None of
// the ASCII punctuation that statements are made of can, so a page's stray bytes never hide it.
bool isTrailByte(Leads leads, size_t at, uint8_t byte) {
  const auto in = [byte](uint8_t low, uint8_t high) { return byte >= low && byte <= high; };
  switch (leads) {
    case Leads::Utf8: return in(0x80, 0xBF);
    case Leads::ShiftJis: return in(0x40, 0x7E) || in(0x80, 0xFC);
    case Leads::EucJp:
    case Leads::EucTw: return in(0xA1, 0xFE);
    case Leads::High: return in(0x40, 0x7E) || in(0x80, 0xFE);
    case Leads::Gb18030:
      return at % 2 == 1 ? in(0x30, 0x39) || in(0x40, 0x7E) || in(0x80, 0xFE) : in(0x81, 0xFE);
    case Leads::None: break;
  }
  return false;
}

// The width that the first character claims, which a cut text may not have.
size_t claimedWidth(Leads leads, ByteView text) {
  const size_t width = widthOf(leads, text[0]);
  const bool fourBytes = leads == Leads::Gb18030 && width == 2 && text.size() > 1 &&
                         isAsciiDigit(static_cast<char>(text[1]));
  return fourBytes ? 4 : width;
}

size_t wholeUtf16(ByteView text, CodePage page) {
  const size_t even = text.size() - text.size() % 2;
  if (even == 0) return 0;
  const uint8_t high = text[even - (page == cpUtf16LE ? 1 : 2)];
  const bool endsInLeadSurrogate = high >= 0xD8 && high <= 0xDB;
  return endsInLeadSurrogate ? even - 2 : even;
}

size_t wholeShifted(ByteView text) {
  const size_t shift = asText(text).find_last_of("\x0E\x0F");
  if (shift == std::string_view::npos || text[shift] == shiftIn) return text.size();
  static_assert(shiftOut == '\x0E');
  return text.size() - (text.size() - shift - 1) % 2;
}

String withoutPunctuation(std::string_view name) {
  String plain = asciiUpper(name);
  std::erase_if(plain, [](char c) { return c == '-' || c == '_'; });
  return plain;
}

// ---- Upper case ----

// Appends the upper case of a character in UTF-8, one character or more (the sharp s is SS);
// false, and nothing appended, where it has no other.
bool appendUpperUtf8(char32_t c, String& out) {
  const std::u32string_view longer = longerUpperCaseOf(c);
  const char32_t capital = upperCaseOf(c);
  if (longer.empty() && capital == c) return false;
  for (const char32_t each : longer.empty() ? std::u32string_view(&capital, 1) : longer) {
    std::array<uint8_t, 4> bytes;
    out += asText({bytes.data(), encodeUtf8(each, bytes)});
  }
  return true;
}

// A character of a page in upper case, through UTF-8 and back.
class UpperThroughUtf8 {
 public:
  explicit UpperThroughUtf8(CodePage page) : in_(page, cpUtf8), out_(cpUtf8, page) {}

  // Nothing where the character has no other upper case in its page; the upper case may be of
  // another width, or more than one character.
  std::optional<String> upper(std::string_view character) {
    const std::optional<String> utf8 = convert(in_, character);
    if (!utf8 || utf8->empty()) return std::nullopt;
    const Decoded decoded = decodeUtf8(asBytes(*utf8));
    String capitals;
    if (decoded.width != utf8->size() || !appendUpperUtf8(decoded.character, capitals)) {
      return std::nullopt;
    }
    return convert(out_, capitals);
  }

 private:
  static std::optional<String> convert(Converter& converter, std::string_view text) {
    std::array<uint8_t, 16> room;
    const Converted converted = converter.sqlocpcv(asBytes(text), room);
    converter.reset();
    if (converted.status != ConvertStatus::Complete || converted.substituted) return std::nullopt;
    return String(asText({room.data(), converted.written}));
  }

  Converter in_;
  Converter out_;
};

// The upper case of each byte of a page, standing alone; a byte whose upper case is two bytes (the
// sharp s, SS) stays in `upper`, and has them in `doubled`.
struct PageLetters {
  CodePage page = 0;
  Encoding encoding = Unknown;
  std::array<uint8_t, 256> upper{};
  std::array<std::array<char, 2>, 256> doubled{};
  bool anyDoubled = false;
};

PageLetters workOutLetters(CodePage page) {
  PageLetters letters{page, sqlnls_Encoding2(page)};
  // A page that the C library doesn't convert keeps the ASCII letters' cases, where it has them.
  const bool asciiBased = letters.encoding != Ebcdic && letters.encoding != EbcdicMixed;
  UpperThroughUtf8 through(page);
  for (size_t byte = 0; byte < letters.upper.size(); ++byte) {
    const char c = static_cast<char>(byte);
    const auto upper = through.upper(std::string_view(&c, 1));
    const char unconverted = asciiBased ? asciiUpper(c) : c;
    const bool single = upper && upper->size() == 1;
    letters.upper[byte] = static_cast<uint8_t>(single ? (*upper)[0] : unconverted);
    if (upper && upper->size() == 2) {
      letters.doubled[byte] = {(*upper)[0], (*upper)[1]};
      letters.anyDoubled = true;
    }
  }
  return letters;
}

// Appends a byte of a page, standing alone, in upper case.
void appendUpperByte(char c, const PageLetters& letters, String& out) {
  const auto byte = static_cast<uint8_t>(c);
  const std::array<char, 2>& doubled = letters.doubled[byte];
  if (doubled[0] != 0) {
    out.append(doubled.data(), doubled.size());
  } else {
    out += static_cast<char>(letters.upper[byte]);
  }
}

void upperSingleByte(String& text, const PageLetters& letters) {
  if (!letters.anyDoubled) {
    for (char& c : text) c = static_cast<char>(letters.upper[static_cast<uint8_t>(c)]);
    return;
  }
  String upper;
  upper.reserve(text.size());
  for (const char c : text) appendUpperByte(c, letters, upper);
  text = std::move(upper);
}

// Worked out at a page's first use: an application has few pages, and any beyond those kept are
// worked out each time.
PageLetters lettersOf(CodePage page) {
  constexpr size_t keptPages = 8;
  static std::mutex latch;
  static std::array<PageLetters, keptPages> kept;
  static size_t keptCount = 0;
  const auto known = [&] {
    return std::ranges::find(kept.begin(), kept.begin() + keptCount, page, &PageLetters::page);
  };
  {
    const std::lock_guard held(latch);
    if (const auto found = known(); found != kept.begin() + keptCount) return *found;
  }
  const PageLetters letters = workOutLetters(page);
  const std::lock_guard held(latch);
  if (known() == kept.begin() + keptCount && keptCount < keptPages) kept[keptCount++] = letters;
  return letters;
}

// UTF-8 is read where it stands, without the C library; ASCII is upper-cased in place.
void upperUtf8(String& text) {
  const auto beyondAscii = std::ranges::find_if(text, [](char c) { return uint8_t(c) >= 0x80; });
  for (auto c = text.begin(); c != beyondAscii; ++c) *c = asciiUpper(*c);
  if (beyondAscii == text.end()) return;
  const size_t start = size_t(beyondAscii - text.begin());
  String upper(std::string_view(text).substr(0, start));
  for (size_t at = start; at < text.size();) {
    if (static_cast<uint8_t>(text[at]) < 0x80) {
      upper += asciiUpper(text[at++]);
      continue;
    }
    const Decoded decoded = decodeUtf8(asBytes(text).subspan(at));
    const size_t width = decoded.width == 0 ? text.size() - at : decoded.width;
    if (decoded.width == 0 || !appendUpperUtf8(decoded.character, upper)) {
      upper += std::string_view(text).substr(at, width);
    }
    at += width;
  }
  text = std::move(upper);
}

// A character of more than one byte goes through UTF-8; a trail byte is never taken for a letter.
void upperMultiByte(String& text, CodePage page, const PageLetters& letters) {
  const CharMap map(page);
  std::optional<UpperThroughUtf8> through;
  String upper;
  upper.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const std::string_view character =
        std::string_view(text).substr(at, map.widthAt(std::string_view(text).substr(at)));
    if (character.size() == 1) {
      appendUpperByte(character[0], letters, upper);
    } else {
      if (!through) through.emplace(page);
      const auto capital = through->upper(character);
      upper += capital ? std::string_view(*capital) : character;
    }
    at += character.size();
  }
  text = std::move(upper);
}

// Between a shift out and a shift in each pair of bytes is a character, read between the shifts.
void upperShifted(String& text, CodePage page, const PageLetters& letters) {
  std::optional<UpperThroughUtf8> through;
  bool shifted = false;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte == shiftOut || byte == shiftIn) {
      shifted = byte == shiftOut;
      ++at;
    } else if (!shifted) {
      text[at++] = static_cast<char>(letters.upper[byte]);
    } else if (at + 1 == text.size()) {
      break;  // a character cut in two
    } else {
      if (!through) through.emplace(page);
      String framed(1, static_cast<char>(shiftOut));
      framed += std::string_view(text).substr(at, 2);
      framed += static_cast<char>(shiftIn);
      // Only a character of two bytes between the shifts takes the place of one.
      const auto upper = through->upper(framed);
      if (upper && upper->size() == framed.size() && (*upper)[0] == shiftOut) {
        std::copy_n(upper->begin() + 1, 2, text.begin() + at);
      }
      at += 2;
    }
  }
}

}  // namespace

String iconvName(CodePage page) {
  if (const PageRow* row = rowOf(page)) return row->name;
  // The double-byte half of an ASCII-based page is written as in the mixed page.
  const PageRow* mixed = mixedRowOf(page);
  if (mixed && mixed->encoding == MultiByte) return mixed->name;
  return concat("CP", page < 100 ? "0" : "", page);
}

Encoding sqlnls_Encoding2(CodePage page) {
  if (const PageRow* row = rowOf(page)) return row->encoding;
  const PageRow* mixed = mixedRowOf(page);
  return mixed && mixed->encoding == MultiByte ? MultiByte : probeEncoding(page);
}

CodePage sqlnlsGetEquivalentCP(CodePage page) {
  // The Windows pages have a second number for their edition with the euro sign.
  constexpr CodePage euroEdition = 4096;
  if (page >= 1250 + euroEdition && page <= 1258 + euroEdition) return page - euroEdition;
  return isUtf16(page) && page != cpUtf16LE ? cpUtf16BE : page;
}

CodePage graphicCodePageOf(CodePage page) {
  const PageRow* row = rowOf(page);
  return row ? row->graphic : 0;
}

namespace {

CodePage pageOfCodeset(std::string_view name) {
  const String codeset = withoutPunctuation(name);
  for (const PageRow& row : pageRows) {
    if (codeset == withoutPunctuation(row.name)) return row.page;
  }
  return codeset.starts_with("CP") ? leadingInteger(codeset.substr(2)) : cpUtf8;
}

}  // namespace

CodePage sqlogetcpcc() {
  if (const auto setting = environmentValue("ZN8CODEPAGE"); setting && !setting->empty()) {
    return static_cast<CodePage>(leadingInteger(*setting));
  }
  // The thread's locale names its character set; the page of the name last asked for is kept.
  struct Known {
    std::array<char, 32> codeset{};
    CodePage page = 0;
  };
  thread_local Known known;
  const std::string_view codeset = nl_langinfo(CODESET);
  if (codeset.size() >= known.codeset.size()) return pageOfCodeset(codeset);
  if (known.page == 0 || codeset != std::string_view(known.codeset.data())) {
    known.page = pageOfCodeset(codeset);
    known.codeset.fill('\0');
    codeset.copy(known.codeset.data(), codeset.size());
  }
  return known.page;
}

String localeCharacterSet() { return nl_langinfo(CODESET); }

char localeDecimalSeparator() { return *nl_langinfo(RADIXCHAR) == ',' ? ',' : '.'; }

uint8_t sbcsBlank(CodePage page) { return isEbcdic(page) ? ebcdicBlank : ' '; }
uint8_t sqlnls_SetSbcsSub(CodePage page) { return isEbcdic(page) ? 0x3F : 0x1A; }

std::array<uint8_t, 2> sqlnls_SetDbcsBlank(CodePage page) {
  const PageRow* row = rowOf(page) ? rowOf(page) : mixedRowOf(page);
  if (row == nullptr || row->dbcsBlank == 0) return {sbcsBlank(page), sbcsBlank(page)};
  return {static_cast<uint8_t>(row->dbcsBlank >> 8), static_cast<uint8_t>(row->dbcsBlank)};
}

CharMap::CharMap(CodePage page) {
  const PageRow* row = rowOf(page);
  const Leads leads = row ? row->leads : Leads::None;
  for (size_t first = 0; first < widths_.size(); ++first) {
    const auto byte = static_cast<uint8_t>(first);
    widths_[first] = widthOf(leads, byte);
    trailPlaces_[first] = uint8_t((isTrailByte(leads, 2, byte) ? evenPlace : 0) |
                                  (isTrailByte(leads, 1, byte) ? oddPlace : 0));
  }
  singleByte_ = leads == Leads::None;
  digitsMakeFourBytes_ = leads == Leads::Gb18030;
}

size_t CharMap::widthAt(std::string_view text) const {
  const size_t width = digitsMakeFourBytes_ ? claimedWidth(Leads::Gb18030, asBytes(text))
                                            : widths_[static_cast<uint8_t>(text[0])];
  // A first byte without the trail bytes it claims stands alone, and what follows is read afresh.
  for (size_t at = 1; at < std::min(width, text.size()); ++at) {
    if ((trailPlaces_[static_cast<uint8_t>(text[at])] & (at % 2 == 1 ? oddPlace : evenPlace)) == 0)
      return 1;
  }
  return std::min(width, text.size());
}

size_t widestCharacter(CodePage page) {
  const PageRow* row = rowOf(page);
  const Leads leads = row ? row->leads : Leads::None;
  constexpr size_t gb18030Widest = 4;  // its digits make characters of four bytes
  if (leads == Leads::Gb18030) return gb18030Widest;
  uint8_t widest = 1;
  for (unsigned first = 0x80; first <= 0xFF; ++first)
    widest = std::max(widest, widthOf(leads, uint8_t(first)));
  return widest;
}

size_t CharMap::find(std::string_view text, char c, size_t from) const {
  if (singleByte_) return text.find(c, from);
  for (size_t at = from; at < text.size(); at += widthAt(text.substr(at))) {
    if (text[at] == c) return at;
  }
  return text.npos;
}

size_t sqlnlsFixDangling(ByteView text, CodePage page) {
  if (isUtf16(page)) return wholeUtf16(text, page);
  const PageRow* row = rowOf(page);
  if (row == nullptr) return mixedRowOf(page) ? text.size() - text.size() % 2 : text.size();
  if (row->encoding == EbcdicMixed) return wholeShifted(text);
  if (row->leads == Leads::None) return text.size();

  // UTF-8 can be entered anywhere; the others only at their start.
  size_t at = row->leads == Leads::Utf8 && text.size() > 3 ? text.size() - 3 : 0;
  while (at < text.size()) {
    const size_t width = claimedWidth(row->leads, text.subspan(at));
    if (at + width > text.size()) break;
    at += width;
  }
  return at;
}

String sqlnlstoup(std::string_view text, CodePage page) {
  String upper(text);
  if (page == cpUtf8) {
    upperUtf8(upper);
    return upper;
  }
  const PageLetters letters = lettersOf(page);
  switch (letters.encoding) {
    case MultiByte: upperMultiByte(upper, page, letters); break;
    case EbcdicMixed: upperShifted(upper, page, letters); break;
    case Utf16: break;  // never the page of an application's 8-bit strings
    default: upperSingleByte(upper, letters);
  }
  return upper;
}

}  // namespace zn8
