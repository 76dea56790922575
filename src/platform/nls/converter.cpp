// Conversion between code pages: directly among the Unicode forms and ASCII, else through iconv.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/nls/pages.h"

namespace zn8 {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t invalid = invalidCharacter;
constexpr char32_t leadSurrogates = 0xD800;
constexpr char32_t trailSurrogates = 0xDC00;
constexpr char32_t surrogateSpan = 0x400;
constexpr char32_t supplementary = 0x10000;
constexpr char32_t lastCharacter = 0x10FFFF;
constexpr uint8_t asciiEnd = 0x80;
constexpr uint8_t continuation = 0x80;  // a UTF-8 trail byte holds six bits above this
constexpr uint8_t continuationSpan = 64;

bool isSurrogate(char32_t c) { return c - leadSurrogates < 2 * surrogateSpan; }

}  // namespace

Decoded decodeUtf8(ByteView text) {
  const uint8_t first = text[0];
  if (first < asciiEnd) return {first, 1};
  const auto width = static_cast<size_t>(std::countl_one(first));
  if (width < 2 || width > 4) return {invalid, 1};
  char32_t c = first % (asciiEnd >> width);
  for (size_t i = 1; i < width; ++i) {
    if (i == text.size()) return {invalid, 0};
    if (static_cast<uint8_t>(text[i] - continuation) >= continuationSpan) return {invalid, i};
    c = c * continuationSpan + (text[i] - continuation);
  }
  constexpr char32_t least[] = {0, 0, asciiEnd, 0x800, supplementary};
  return {c < least[width] || c > lastCharacter || isSurrogate(c) ? invalid : c, width};
}

size_t encodeUtf8(char32_t c, ByteSpan out) {
  const size_t width = c < asciiEnd ? 1 : c < 0x800 ? 2 : c < supplementary ? 3 : 4;
  if (width > out.size()) return 0;
  for (size_t i = width - 1; i > 0; --i, c /= continuationSpan) {
    out[i] = static_cast<uint8_t>(continuation + c % continuationSpan);
  }
  constexpr uint8_t lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<uint8_t>(lead[width] + c);
  return width;
}

namespace {

Decoded decodeUtf16(ByteView text, size_t high) {
  const auto unit = [&](size_t at) { return char32_t(text[at + high] << 8 | text[at + 1 - high]); };
  if (text.size() < 2) return {invalid, 0};
  const char32_t first = unit(0);
  if (!isSurrogate(first)) return {first, 2};
  if (first >= trailSurrogates) return {invalid, 2};
  if (text.size() < 4) return {invalid, 0};
  const char32_t rest = unit(2) - trailSurrogates;
  if (rest >= surrogateSpan) return {invalid, 2};
  return {supplementary + (first - leadSurrogates) * surrogateSpan + rest, 4};
}

char32_t repertoireEnd(CodePage page) {
  return page == cpAscii ? asciiEnd : page == cpLatin1 ? 0x100 : lastCharacter + 1;
}

Decoded decode(ByteView text, CodePage page) {
  if (page == cpUtf8) return decodeUtf8(text);
  if (isUtf16(page)) return decodeUtf16(text, page == cpUtf16LE ? 1 : 0);
  return {text[0] < repertoireEnd(page) ? text[0] : invalid, 1};
}

size_t encodeUtf16(char32_t c, ByteSpan out, size_t high) {
  const auto put = [&](size_t at, char32_t unit) {
    out[at + high] = static_cast<uint8_t>(unit >> 8);
    out[at + 1 - high] = static_cast<uint8_t>(unit);
  };
  const size_t width = c < supplementary ? 2 : 4;
  if (width > out.size()) return 0;
  put(0, width == 2 ? c : leadSurrogates + (c - supplementary) / surrogateSpan);
  if (width == 4) put(2, trailSurrogates + c % surrogateSpan);
  return width;
}

// The bytes written; 0 when the character doesn't fit. One that the page lacks is substituted.
size_t encode(char32_t c, ByteSpan out, CodePage page) {
  if (page == cpUtf8) return encodeUtf8(c == invalid ? replacement : c, out);
  if (isUtf16(page)) {
    return encodeUtf16(c == invalid ? replacement : c, out, page == cpUtf16LE ? 1 : 0);
  }
  if (out.empty()) return 0;
  out[0] = c < repertoireEnd(page) ? static_cast<uint8_t>(c) : sqlnls_SetSbcsSub(page);
  return 1;
}

constexpr uint64_t asciiWordMask = 0x8080808080808080;

// Four bytes of ASCII as four UTF-16 units in the machine's order, high bytes zero.
constexpr uint64_t unitsOf(uint32_t bytes) {
  uint64_t units = bytes;
  units = (units | units << 16) & 0x0000FFFF0000FFFF;
  return (units | units << 8) & 0x00FF00FF00FF00FF;
}

}  // namespace

size_t copyAsciiBytes(ByteView source, ByteSpan target, size_t count) {
  size_t at = 0;
  for (uint64_t word = 0; at + sizeof word <= count; at += sizeof word) {
    std::memcpy(&word, source.data() + at, sizeof word);
    if ((word & asciiWordMask) != 0) break;
    std::memcpy(target.data() + at, &word, sizeof word);
  }
  for (; at < count && source[at] < asciiEnd; ++at) target[at] = source[at];
  return at;
}

size_t countAsciiBytes(ByteView source) {
  size_t at = 0;
  for (uint64_t word = 0; at + sizeof word <= source.size(); at += sizeof word) {
    std::memcpy(&word, source.data() + at, sizeof word);
    if ((word & asciiWordMask) != 0) break;
  }
  while (at < source.size() && source[at] < asciiEnd) ++at;
  return at;
}

namespace {

// Whether no byte of `text` is above ASCII: a word at a time, the last word read over the one
// before it rather than a byte at a time.
bool isAscii(ByteView text) {
  uint64_t seen = 0, word = 0;
  size_t at = 0;
  for (; at + sizeof word <= text.size(); at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    seen |= word;
  }
  if (at < text.size() && text.size() >= sizeof word) {
    std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word);
    seen |= word;
  } else {
    for (; at < text.size(); ++at) seen |= text[at];
  }
  return (seen & asciiWordMask) == 0;
}

}  // namespace

bool isWellFormed(ByteView text, CodePage page) {
  if (!isDirect(page) || page == cpLatin1) return true;
  if (!isUtf16(page) && isAscii(text)) return true;
  const bool asciiRuns = !isUtf16(page);
  for (size_t at = 0; at < text.size();) {
    if (asciiRuns && (at += countAsciiBytes(text.subspan(at))) == text.size()) break;
    const Decoded decoded = decode(text.subspan(at), page);
    if (decoded.character == invalid || decoded.width == 0) return false;
    at += decoded.width;
  }
  return true;
}

size_t copyAsciiUnits(ByteView source, ByteSpan target, size_t count, bool littleEndian) {
  size_t at = 0;
  // Sixteen bytes at a time, where none of them is above ASCII.
  const auto widenBlock = [&](size_t from) {
    uint64_t words[2];
    std::memcpy(words, source.data() + from, sizeof words);
    if (((words[0] | words[1]) & asciiWordMask) != 0) return false;
    SixteenBytes bytes;
    std::memcpy(&bytes, source.data() + from, sizeof bytes);
    widenSixteen(bytes, target.data() + 2 * from, littleEndian);
    return true;
  };
  // Of eight to fifteen bytes, the first eight and the last eight, over each other.
  const auto widenHalves = [&] {
    uint64_t halves[2];
    std::memcpy(&halves[0], source.data(), sizeof halves[0]);
    std::memcpy(&halves[1], source.data() + count - sizeof halves[1], sizeof halves[1]);
    if (((halves[0] | halves[1]) & asciiWordMask) != 0) return false;
    SixteenBytes bytes;
    std::memcpy(&bytes, halves, sizeof bytes);
    std::array<uint8_t, 2 * sizeof bytes> units;
    widenSixteen(bytes, units.data(), littleEndian);
    std::memcpy(target.data(), units.data(), sizeof units / 2);
    std::memcpy(target.data() + 2 * (count - sizeof halves[1]), units.data() + sizeof units / 2,
                sizeof units / 2);
    return true;
  };
  // On a little-endian machine a word's units lie in memory as the little-endian page has them;
  // shifted by a byte, as the big-endian one has them.
  const unsigned shift = littleEndian ? 0 : 8;
  // Of a text shorter than a word, its first four bytes and its last four, over each other.
  const auto widenShort = [&] {
    uint32_t first, last;
    std::memcpy(&first, source.data(), sizeof first);
    std::memcpy(&last, source.data() + count - sizeof last, sizeof last);
    if (((first | last) & uint32_t(asciiWordMask)) != 0) return false;
    const std::array<uint64_t, 2> units{unitsOf(first) << shift, unitsOf(last) << shift};
    std::memcpy(target.data(), &units[0], sizeof units[0]);
    std::memcpy(target.data() + 2 * (count - sizeof last), &units[1], sizeof units[1]);
    return true;
  };
  constexpr size_t block = sizeof(SixteenBytes);
  if (count >= block) {
    while (at + block <= count && widenBlock(at)) at += block;
    // The last units: the text's last block, over the units before it.
    if (at != count && at + block > count && widenBlock(count - block)) at = count;
  } else if (count >= sizeof(uint64_t)) {
    if (widenHalves()) at = count;
  } else if constexpr (std::endian::native == std::endian::little) {
    if (count >= sizeof(uint32_t) && widenShort()) at = count;
  }
  const size_t high = littleEndian ? 1 : 0;
  for (; at < count && source[at] < asciiEnd; ++at) {
    target[2 * at + high] = 0;
    target[2 * at + 1 - high] = source[at];
  }
  return at;
}

namespace {

// A run of ASCII is the same characters in every direct page: a byte each in the 8-bit ones, a
// unit each in UTF-16. Gives the characters copied, as many as lead the source and fit.
size_t copyAsciiRun(ByteView source, ByteSpan target, CodePage to) {
  if (!isUtf16(to)) return copyAsciiBytes(source, target, std::min(source.size(), target.size()));
  const size_t count = std::min(source.size(), target.size() / 2);
  return copyAsciiUnits(source, target, count, to == cpUtf16LE);
}

Converted convertDirectly(ByteView source, CodePage from, ByteSpan target, CodePage to,
                          bool isLast) {
  Converted result{ConvertStatus::Complete};
  const bool asciiRuns = !isUtf16(from);
  const size_t unit = isUtf16(to) ? 2 : 1;
  while (result.consumed < source.size()) {
    if (asciiRuns) {
      const size_t run =
          copyAsciiRun(source.subspan(result.consumed), target.subspan(result.written), to);
      result.consumed += run;
      result.written += run * unit;
      if (result.consumed == source.size()) break;
    }
    auto [c, width] = decode(source.subspan(result.consumed), from);
    if (width == 0 && !isLast) break;
    const size_t written = encode(c, target.subspan(result.written), to);
    if (written == 0) {
      result.status = ConvertStatus::TargetFull;
      return result;
    }
    result.substituted |= c >= repertoireEnd(to);
    if (c == invalid) (width == 0 ? result.cut : result.malformed) = true;
    result.consumed = width == 0 ? source.size() : result.consumed + width;
    result.written += written;
  }
  return result;
}

// Text kept in its page is copied as it stands; what of it is no character of a page that the
// converter reads itself is told, as a conversion tells it.
Converted copyWholeCharacters(ByteView source, ByteSpan target, CodePage page) {
  const bool fits = source.size() <= target.size();
  const size_t count = fits ? source.size() : sqlnlsFixDangling(source.first(target.size()), page);
  std::copy_n(source.begin(), count, target.begin());
  Converted copied{fits ? ConvertStatus::Complete : ConvertStatus::TargetFull, count, count};
  if (!isDirect(page) || page == cpLatin1 || isWellFormed(source.first(count), page)) return copied;
  for (size_t at = 0; at < count;) {
    const Decoded decoded = decode(source.subspan(at, count - at), page);
    if (decoded.character == invalid) (decoded.width == 0 ? copied.cut : copied.malformed) = true;
    at += decoded.width == 0 ? count - at : decoded.width;
  }
  copied.substituted = copied.malformed || copied.cut;
  return copied;
}

}  // namespace

namespace {

// The converters that iconv opened and that no converter uses now, kept for the next of the same
// pages: opening one reads the character set's module and tables, some thousand instructions, and
// a connect converts a dozen names. Each is used by one converter at a time, and goes back in its
// initial shift state. They are iconv's memory, not the pools', and stay for the process.
class OpenedConverters {
 public:
  iconv_t take(CodePage from, CodePage to) {
    {
      const std::lock_guard guard(latch_);
      for (Kept& kept : kept_) {
        if (kept.handle != nullptr && kept.from == from && kept.to == to)
          return std::exchange(kept.handle, nullptr);
      }
    }
    return iconv_open(iconvName(to).c_str(), iconvName(from).c_str());
  }

  void give(CodePage from, CodePage to, iconv_t handle) noexcept {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    {
      const std::lock_guard guard(latch_);
      for (Kept& kept : kept_) {
        if (kept.handle == nullptr && !closed_) {
          kept = {from, to, handle};
          return;
        }
      }
    }
    iconv_close(handle);
  }

  // Those kept are closed, and later ones are closed when they are given back.
  void close() noexcept {
    const std::lock_guard guard(latch_);
    for (Kept& kept : kept_) {
      if (kept.handle != nullptr) iconv_close(std::exchange(kept.handle, nullptr));
    }
    closed_ = true;
  }

 private:
  struct Kept {
    CodePage from = 0;
    CodePage to = 0;
    iconv_t handle = nullptr;  // none kept here
  };
  std::mutex latch_;
  std::array<Kept, 16> kept_;
  bool closed_ = false;
};

// Closed when the driver's statics end, at exit or at unload, but never destroyed, so that a
// conversion that comes after them still finds it.
class LastingConverters {
 public:
  LastingConverters() = default;
  LastingConverters(const LastingConverters&) = delete;
  ~LastingConverters() { opened_->close(); }

  OpenedConverters* operator->() { return &*opened_; }

 private:
  Lasting<OpenedConverters> opened_;
};

constinit LastingConverters openedConverters;

}  // namespace

struct Converter::Iconv {
  Iconv(CodePage from, CodePage to)
      : source(from),
        target(to),
        targetHasEveryCharacter(to == cpUtf8 || isAnyUtf16(to) || isUtf32(to)),
        handle(openedConverters->take(from, to)) {
    if (!isOpen() && errno == ENOMEM) throw std::bad_alloc();
  }
  Iconv(const Iconv&) = delete;
  ~Iconv() {
    if (isOpen()) openedConverters->give(source, target, handle);
  }
  bool isOpen() const { return handle != reinterpret_cast<iconv_t>(-1); }

  // Moves both spans on, and gives iconv's error number. No source ends the shift state.
  int run(ByteView* in, ByteSpan& out) const {
    uint8_t none = 0;
    char* inAt = in ? const_cast<char*>(asText(*in).data()) : nullptr;
    char* outAt = reinterpret_cast<char*>(out.empty() ? &none : out.data());
    size_t inLeft = in ? in->size() : 0;
    size_t outLeft = out.size();
    const bool done = iconv(handle, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1);
    if (in) *in = in->last(inLeft);
    out = out.last(outLeft);
    return done ? 0 : errno;
  }

  // Converts the source page's own substitution character, which keeps shift states right.
  bool substitute(ByteSpan& out) const {
    std::array<uint8_t, 2> sub{};
    const size_t width = isUtf16(source) ? 2 : 1;
    sub[isUtf16(source) && source != cpUtf16LE ? 1 : 0] = sqlnls_SetSbcsSub(source);
    ByteView in(sub.data(), width);
    return run(&in, out) != E2BIG;
  }

  size_t widthToSkip(ByteView in) const {
    const size_t width =
        isDirect(source) ? decode(in, source).width : CharMap(source).widthAt(asText(in));
    return width == 0 ? in.size() : width;
  }

  Converted convert(const ByteView all, const ByteSpan room, bool isLast) const {
    ByteView in = all;
    ByteSpan out = room;
    bool substituted = false, malformed = false, cut = false;
    int error = 0;
    while (!in.empty() && (error = run(&in, out)) != 0) {
      if (error == E2BIG || (error == EINVAL && !isLast)) break;
      if (!substitute(out)) {
        error = E2BIG;
        break;
      }
      substituted = true;
      // A target that has every character lacks none: what it can't take is no character.
      if (error == EINVAL) {
        cut = true;
      } else if (targetHasEveryCharacter) {
        malformed = true;
      }
      in = in.subspan(error == EINVAL ? in.size() : widthToSkip(in));
    }
    if (error != E2BIG && isLast) error = run(nullptr, out);
    return {error == E2BIG ? ConvertStatus::TargetFull : ConvertStatus::Complete,
            all.size() - in.size(),
            room.size() - out.size(),
            substituted,
            malformed,
            cut};
  }

  CodePage source;
  CodePage target;
  bool targetHasEveryCharacter;
  iconv_t handle;
};

Converter::Converter(CodePage source, CodePage target) : source_(source), target_(target) {
  if (source == target || (isDirect(source) && isDirect(target))) {
    supported_ = isKnownCodePage(source);
  } else {
    iconv_ = make<Iconv>(source, target);
    supported_ = iconv_->isOpen();
  }
}

Converter::~Converter() = default;

void Converter::reset() {
  carriedCount_ = 0;
  if (iconv_ && supported_) iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
}

// Stops before a cut character at the end of the source, unless that is the last.
Converted Converter::convertRun(ByteView source, ByteSpan target, bool isLast) {
  if (iconv_) return iconv_->convert(source, target, isLast);
  if (source_ != target_) return convertDirectly(source, source_, target, target_, isLast);
  const size_t whole = isLast ? source.size() : sqlnlsFixDangling(source, source_);
  return copyWholeCharacters(source.first(whole), target, source_);
}

// Completes the carried character from the source, a byte at a time.
Converted Converter::convertCarried(ByteView source, ByteSpan target, bool isLast) {
  Converted total{ConvertStatus::Complete};
  while (carriedCount_ > 0) {
    const bool exhausted = total.consumed == source.size();
    const bool final = (exhausted && isLast) || carriedCount_ == carried_.size();
    const Converted step =
        convertRun({carried_.data(), carriedCount_}, target.subspan(total.written), final);
    total = {step.status,
             total.consumed,
             total.written + step.written,
             total.substituted || step.substituted,
             total.malformed || step.malformed,
             total.cut || step.cut};
    std::shift_left(carried_.begin(), carried_.end(), static_cast<ptrdiff_t>(step.consumed));
    carriedCount_ -= step.consumed;
    if (step.status != ConvertStatus::Complete || exhausted) break;
    if (carriedCount_ > 0) carried_[carriedCount_++] = source[total.consumed++];
  }
  return total;
}

Converted Converter::sqlocpcv(ByteView source, ByteSpan target, bool isLast) {
  if (!supported_) return {ConvertStatus::Unsupported};
  const Converted head = convertCarried(source, target, isLast);
  if (head.status != ConvertStatus::Complete || carriedCount_ > 0) return head;

  Converted result =
      convertRun(source.subspan(head.consumed), target.subspan(head.written), isLast);
  result.consumed += head.consumed;
  result.written += head.written;
  result.substituted |= head.substituted;
  result.malformed |= head.malformed;
  result.cut |= head.cut;
  while (result.status == ConvertStatus::Complete && result.consumed < source.size() &&
         carriedCount_ < carried_.size()) {
    carried_[carriedCount_++] = source[result.consumed++];
  }
  return result;
}

namespace {

// ASCII lies at fixed places in code page 500, in which the protocol's own names travel: text of
// ASCII alone goes into it and out of it by a table, with no converter opened.
constexpr std::array<uint8_t, asciiEnd> cp500OfAscii = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x4F, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0xE0, 0x5A, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0xBB, 0xD0, 0xA1, 0x07,
};

constexpr uint8_t notAscii = 0xFF;

constexpr std::array<uint8_t, 256> asciiOfCp500 = [] {
  std::array<uint8_t, 256> ascii{};
  ascii.fill(notAscii);
  for (size_t c = 0; c < cp500OfAscii.size(); ++c) ascii[cp500OfAscii[c]] = uint8_t(c);
  return ascii;
}();

constexpr bool isAsciiPage(CodePage page) {
  return page == cpUtf8 || page == cpAscii || page == cpLatin1;
}

// Nothing where the text holds more than ASCII, which the converter then takes. Between two pages
// that hold ASCII in its own places the text stays as it is.
std::optional<String> recodedByTable(std::string_view text, CodePage source, CodePage target) {
  if (isAsciiPage(source) && isAsciiPage(target)) {
    if (!std::ranges::all_of(text, [](char c) { return uint8_t(c) < asciiEnd; }))
      return std::nullopt;
    return String(text);
  }
  const bool intoCp500 = target == cpEbcdic && isAsciiPage(source);
  if (!intoCp500 && !(source == cpEbcdic && isAsciiPage(target))) return std::nullopt;
  const auto recoded = [&](uint8_t c) { return intoCp500 ? cp500OfAscii[c] : asciiOfCp500[c]; };
  const auto fits = [&](char c) {
    return intoCp500 ? uint8_t(c) < asciiEnd : asciiOfCp500[uint8_t(c)] != notAscii;
  };
  // Looked over before anything is written, so that no part of a password is left behind.
  if (!std::ranges::all_of(text, fits)) return std::nullopt;
  String converted(text.size(), '\0');
  std::ranges::transform(text, converted.begin(),
                         [&](char c) { return char(recoded(uint8_t(c))); });
  return converted;
}

std::optional<String> convertWhole(std::string_view text, CodePage source, CodePage target,
                                   bool exactly) {
  if (std::optional<String> recoded = recodedByTable(text, source, target)) return recoded;
  Converter converter(source, target);
  // Room for any text at once, so that growing leaves no copy of a password behind.
  constexpr size_t mostGrowth = 6;
  constexpr size_t shiftBytes = 4;
  String converted(source == target ? text.size() : text.size() * mostGrowth + shiftBytes, '\0');
  const Converted result = converter.sqlocpcv(
      asBytes(text), {reinterpret_cast<uint8_t*>(converted.data()), converted.size()});
  if (result.status != ConvertStatus::Complete || (exactly && result.substituted)) {
    return std::nullopt;
  }
  converted.resize(result.written);
  return converted;
}

}  // namespace

std::optional<String> convertText(std::string_view text, CodePage source, CodePage target) {
  return convertWhole(text, source, target, false);
}

std::optional<String> convertTextExactly(std::string_view text, CodePage source, CodePage target) {
  return convertWhole(text, source, target, true);
}

}  // namespace zn8
