// Server packed and zoned decimals into the application's C types.
#include <algorithm>
#include <bit>
#include <cstring>

#include "convert/numeric_out.h"
#include "convert/output_numbers.h"
#include "platform/nls/nls.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Room for a sign, a leading zero, the separator and the most digits that a decimal has.
constexpr size_t decimalTextRoom = 1 + 1 + 1 + mostPackedDigits;

// A scale above the precision, or more digits than any decimal has, is a descriptor that makes no
// sense; its text would not fit `decimalTextRoom` either.
bool isSoundDecimal(int precision, int scale) {
  return scale <= precision && precision <= int(mostPackedDigits);
}

// A decimal as the application reads it: no plus sign, no leading zeros but one before the
// separator, the fraction at the value's scale. `digits` are those of the unscaled value, without
// leading zeros: "0" for zero.
std::string_view decimalText(const OutputValue& out, bool negative, std::string_view digits,
                             int precision, int scale, std::span<char, decimalTextRoom> room) {
  const auto options = out.parms.OutputOptions;
  const char configured = out.parms.cDecimalSeparator;
  const char separator = configured == 0 ? '.' : configured;

  size_t at = 0;
  if (negative) room[at++] = '-';
  const size_t wholeDigits = digits.size() > size_t(scale) ? digits.size() - size_t(scale) : 0;
  const bool hasWhole = wholeDigits != 0 && digits[0] != '0';
  if (hasWhole) at += digits.copy(room.data() + at, wholeDigits);
  if (scale > 0) {
    if (!hasWhole && precision != scale && !options.has(OutputOption::NoLeadingZero))
      room[at++] = '0';
    room[at++] = separator;
    for (size_t pad = digits.size(); pad < size_t(scale); ++pad) room[at++] = '0';
    at += digits.substr(wholeDigits).copy(room.data() + at, size_t(scale));
    if (options.has(OutputOption::NoTrailingZeros))
      while (room[at - 1] == '0') --at;
    if (room[at - 1] == separator) --at;
  } else if (!hasWhole) {
    room[at++] = '0';
  }
  // A text with no digit left is 0.
  const std::string_view text(room.data(), at);
  if (std::ranges::none_of(text, isAsciiDigit)) return "0";
  return text;
}

std::string_view decimalText(const OutputValue& out, const Number& value, int precision, int scale,
                             std::span<char, decimalTextRoom> room) {
  std::array<char, 40> digitRoom;
  return decimalText(out, value.negative, digitsOf(value.coefficient, digitRoom), precision, scale,
                     room);
}

// Each byte of a packed decimal's digits as their text, and whether a nibble is not a digit.
struct PackedPair {
  char digits[2];
  uint8_t bad;
};
constexpr auto packedPairs = [] {
  constexpr size_t nibble = 16, highestDigit = 9;
  std::array<PackedPair, nibble * nibble> pairs{};
  for (size_t high = 0; high < nibble; ++high) {
    for (size_t low = 0; low < nibble; ++low) {
      pairs[(high * nibble) + low] = {{char('0' + high), char('0' + low)},
                                      uint8_t(high > highestDigit || low > highestDigit)};
    }
  }
  return pairs;
}();

// Four bytes of a packed decimal's digits as their eight characters, in the order in which they
// stand, and the lanes of those whose nibble is not a digit: one word does what the table does a
// byte.
struct PackedFour {
  uint64_t characters;
  uint64_t notDigits;
};
PackedFour packedFour(const uint8_t* bytes) {
  constexpr uint64_t nibbles = 0x0F0F0F0F0F0F0F0F, tens = 0x1010101010101010;
  constexpr uint64_t sixes = 0x0606060606060606, zeros = 0x3030303030303030;
  // Each byte to the even byte of a lane of two, little end first: its high digit stays there and
  // its low digit moves to the odd byte.
  uint64_t spread = loadNumber<uint32_t>(bytes, ByteOrder::LittleEndian);
  spread = (spread | (spread << 16)) & 0x0000FFFF0000FFFF;
  spread = (spread | (spread << 8)) & 0x00FF00FF00FF00FF;
  const uint64_t digits = ((spread >> 4) | (spread << 8)) & nibbles;
  return {digits + zeros, (digits + sixes) & tens};
}

// The room of a packed decimal's text: its digits are copied in blocks of a fixed width, which may
// run past the text's end.
constexpr size_t copyBlock = 32;
using PackedTextRoom = std::array<char, decimalTextRoom + 2 * copyBlock>;

// Copies `count` characters, at most two blocks, as whole blocks; both ends have room for them.
void copyDigits(char* to, const char* from, size_t count) {
  std::memcpy(to, from, copyBlock);
  if (count > copyBlock) std::memcpy(to + copyBlock, from + copyBlock, copyBlock);
}

using PackedDigits = std::array<char, 2 * maxExactDigits + 2 * copyBlock>;

// The digits of a packed decimal as characters, two a byte but for the last, whose low nibble is
// the sign; gives the sign, or nothing where a nibble is not what its place holds.
std::optional<uint8_t> unpackDigits(ByteView bytes, PackedDigits& digits) {
  constexpr uint8_t highestDigit = 9;
  const size_t last = bytes.size() - 1;
  uint64_t bad = 0;
  const auto putFour = [&](size_t at, uint64_t digitLanes) {
    const PackedFour four = packedFour(&bytes[at]);
    bad |= four.notDigits & digitLanes;
    storeNumber(reinterpret_cast<uint8_t*>(&digits[2 * at]), four.characters,
                ByteOrder::LittleEndian);
  };
  if (bytes.size() >= sizeof(uint32_t)) {
    // Words of four bytes, the last of them ending at the sign's byte, over the one before it
    // where they overlap. The sign's lane is no digit's; the end of the digits is written over it.
    constexpr uint64_t everyLane = ~uint64_t{0}, allButSign = everyLane >> 8;
    for (size_t i = 0; i + sizeof(uint32_t) < bytes.size(); i += sizeof(uint32_t))
      putFour(i, everyLane);
    putFour(bytes.size() - sizeof(uint32_t), allButSign);
  } else {
    for (size_t i = 0; i < last; ++i) {
      const PackedPair& pair = packedPairs[bytes[i]];
      bad |= pair.bad;
      std::memcpy(&digits[2 * i], pair.digits, 2);
    }
    digits[2 * last] = char('0' + (bytes[last] >> 4));
    bad |= uint64_t((bytes[last] >> 4) > highestDigit);
  }
  const uint8_t sign = bytes[last] & 0xF;
  if (bad != 0 || sign < lowestPackedSign) return std::nullopt;
  return sign;
}

// The first digit of the whole part that is not 0, found eight digits at a time, or the end of
// the whole part; what follows the `count` digits ends a run of zeros.
size_t firstSignificantDigit(PackedDigits& digits, size_t count, size_t wholeDigits) {
  constexpr uint64_t eightZeros = 0x3030303030303030;
  std::memset(&digits[count], 0, sizeof eightZeros);
  size_t first = 0;
  while (first < wholeDigits) {
    const uint64_t differs = loadNumber<uint64_t>(reinterpret_cast<const uint8_t*>(&digits[first]),
                                                  ByteOrder::LittleEndian) ^
                             eightZeros;
    if (differs != 0) {
      first += size_t(std::countr_zero(differs)) / 8;
      break;
    }
    first += sizeof eightZeros;
  }
  return std::min(first, wholeDigits);
}

// A packed decimal as text, written from its digits pair by pair: the fetch of a DECIMAL column
// into text meets it in every row. Nothing for a value that is not a valid packed decimal, has more
// digits than a number holds (which the general reader refuses or rounds), or is asked for without
// its leading or trailing zeros.
std::optional<std::string_view> packedText(const CLIENTBO_PARMS& parms, ByteView bytes,
                                           int precision, int scale, PackedTextRoom& room) {
  constexpr Flags<OutputOption> zerosDropped{OutputOption::NoLeadingZero,
                                             OutputOption::NoTrailingZeros};
  if (precision > maxExactDigits || bytes.size() != packedSize(unsigned(precision)) ||
      parms.OutputOptions.any(zerosDropped))
    return std::nullopt;
  PackedDigits digits;
  const std::optional<uint8_t> sign = unpackDigits(bytes, digits);
  if (!sign) return std::nullopt;
  const size_t count = 2 * bytes.size() - 1;
  const size_t wholeDigits = count - size_t(scale);
  const size_t first = firstSignificantDigit(digits, count, wholeDigits);

  // No plus sign; a 0 before the separator only where the whole part could have digits.
  size_t at = 0;
  if (isPackedMinus(*sign)) room[at++] = '-';
  if (first < wholeDigits) {
    copyDigits(&room[at], &digits[first], wholeDigits - first);
    at += wholeDigits - first;
  } else if (scale == 0 || precision != scale) {
    room[at++] = '0';
  }
  if (scale > 0) {
    const char configured = parms.cDecimalSeparator;
    room[at++] = configured == 0 ? '.' : configured;
    copyDigits(&room[at], &digits[wholeDigits], size_t(scale));
    at += size_t(scale);
  }
  return std::string_view(room.data(), at);
}

// The whole text if it fits with its terminator; else its whole part at least, cut with 01004.
Zrc placeDecimalText(OutputValue& out, std::string_view text, bool wide) {
  const size_t unit = wide ? 2 : 1;
  const size_t nulSize = unit * size_t(out.parms.NulSize());
  out.iValueLength = int64_t(unit * text.size());
  if (!out.target.data()) return Zrc::Ok;
  const size_t size = out.target.size() / unit * unit;
  const char separator = out.parms.cDecimalSeparator == 0 ? '.' : out.parms.cDecimalSeparator;

  size_t count = text.size();
  bool cut = false;
  if (unit * text.size() + nulSize > out.target.size()) {
    const size_t whole = text.find(separator);
    if (whole == text.npos) return Zrc::OutOfRange;
    const bool wholeFits = nulSize != 0 ? unit * whole < size : unit * whole <= size;
    if (!wholeFits) return Zrc::OutOfRange;
    count = size / unit - (nulSize != 0 ? 1 : 0);
    cut = true;
  }
  putAsciiText(out, text.substr(0, count), wide, nulSize);
  return cut ? Zrc::Truncated : Zrc::Ok;
}

// What packed and zoned values share once they are read.
Zrc decimalOut(OutputValue& out, const Number& value, int precision, int scale) {
  const CType target = targetOf(out.cell.conv);
  switch (target) {
    case CType::Char:
    case CType::WChar: {
      std::array<char, decimalTextRoom> room;
      return placeDecimalText(out, decimalText(out, value, precision, scale, room),
                              target == CType::WChar);
    }
    case CType::Numeric: return clientboToNumeric(out, value, {.zeroIsPositive = false});
    case CType::OleDate:
    case CType::OleBool:
    case CType::OleCurrency: return Zrc::UnsupportedConversion;
    default: return deliverNumber(out, target, value);
  }
}

Zrc copyBytes(OutputValue& out, ByteView bytes) {
  out.iValueLength = int64_t(bytes.size());
  return storeFixed(out, bytes);
}

// ZONED2 keeps its sign in the zone of its first byte, where ZONED keeps it in its last.
std::optional<Number> readLeadingSignZoned(ByteView bytes, int precision, int scale) {
  if (bytes.size() != size_t(precision) || bytes.empty()) return std::nullopt;
  std::array<uint8_t, 64> swapped;
  if (bytes.size() > swapped.size()) return std::nullopt;
  std::ranges::copy(bytes, swapped.begin());
  const auto zoneOf = [](uint8_t byte) { return byte & 0xF0; };
  const auto digitOf = [](uint8_t byte) { return byte & 0x0F; };
  uint8_t& first = swapped[0];
  uint8_t& last = swapped[bytes.size() - 1];
  const uint8_t signZone = uint8_t(zoneOf(first)), lastZone = uint8_t(zoneOf(last));
  first = uint8_t(lastZone | digitOf(first));
  last = uint8_t(signZone | digitOf(last));
  return readZoned(std::span(swapped).first(bytes.size()), scale);
}

}  // namespace

Zrc clientboConvertDecimal(OutputValue& out) {
  constexpr uint8_t unsignedSign = 0x0F;
  const int precision = out.entry.precision(), scale = out.entry.scale();
  if (!isSoundDecimal(precision, scale)) return Zrc::MalformedValue;
  const CType target = targetOf(out.cell.conv);
  const auto value = readPacked(out.source, precision, scale);
  if (!value) return Zrc::OutOfRange;
  if (target == CType::Binary) {
    // The bytes as they came, but for an unsigned sign, which becomes the preferred plus.
    std::array<uint8_t, packedSize(mostPackedDigits)> bytes;
    if (out.source.size() > bytes.size()) return Zrc::MalformedValue;
    std::ranges::copy(out.source, bytes.begin());
    uint8_t& last = bytes[out.source.size() - 1];
    if ((last & 0x0F) == unsignedSign) last = uint8_t((last & 0xF0) | packedPlus);
    return copyBytes(out, std::span(bytes).first(out.source.size()));
  }
  return decimalOut(out, *value, precision, scale);
}

namespace {

// The first `size` bytes at `bytes`, from one to eight, in memory's order from the low end of a
// word, the rest of it zeros: loads of a fixed size over each other, without a call.
[[gnu::always_inline]] inline uint64_t firstBytes(const uint8_t* bytes, size_t size) {
  const auto at = [&](uint64_t word, size_t from) { return word << (8 * from); };
  if (size >= 8) return loadNumber<uint64_t>(bytes, ByteOrder::LittleEndian);
  if (size >= 4)
    return loadNumber<uint32_t>(bytes, ByteOrder::LittleEndian) |
           at(loadNumber<uint32_t>(bytes + size - 4, ByteOrder::LittleEndian), size - 4);
  if (size >= 2)
    return loadNumber<uint16_t>(bytes, ByteOrder::LittleEndian) |
           at(loadNumber<uint16_t>(bytes + size - 2, ByteOrder::LittleEndian), size - 2);
  return bytes[0];
}

// The sixteen nibbles of eight bytes in memory's order, one a lane, each byte's high nibble first:
// the nibbles of a packed decimal as its digits stand.
[[gnu::always_inline]] inline SixteenBytes nibbleLanes(uint64_t bytes) {
  using TwoWords = uint64_t __attribute__((vector_size(16)));
  const SixteenBytes both = std::bit_cast<SixteenBytes>(TwoWords{bytes, 0});
  const SixteenBytes high = (both >> 4) & 0x0F, low = both & 0x0F;
  return __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

// The top bit of each of sixteen lanes, the first lane's lowest.
[[gnu::always_inline]] inline uint32_t topBitsOf(SixteenBytes lanes) {
#if defined(__SSE2__)
  using Chars = char __attribute__((vector_size(16)));
  return uint32_t(__builtin_ia32_pmovmskb128(std::bit_cast<Chars>(lanes)));
#else
  uint32_t bits = 0;
  for (unsigned lane = 0; lane < sizeof lanes; ++lane) bits |= uint32_t(lanes[lane] >> 7) << lane;
  return bits;
#endif
}

// The nibbles of a packed decimal of at most eight bytes, or sixteen with `twoWords`, one a lane
// in the order in which they stand (the sign's among them, and zeros after it); the lanes whose
// nibble is above 9, and those whose nibble is not 0, as bits, the first lane's lowest.
template <bool twoWords>
struct PackedLanes {
  SixteenBytes first, second;
  uint32_t aboveNine = 0, notZero = 0;
};
template <bool twoWords>
[[gnu::always_inline]] inline PackedLanes<twoWords> packedLanesOf(ByteView bytes) {
  constexpr size_t wordBytes = sizeof(uint64_t), half = 2 * wordBytes;
  // A nibble above 9 has its lane's top bit set by adding 118, one above 0 by adding 127.
  constexpr uint8_t toAboveNine = 118, toNotZero = 127;
  PackedLanes<twoWords> lanes;
  if constexpr (!twoWords) {
    lanes.first = nibbleLanes(firstBytes(bytes.data(), bytes.size()));
    lanes.aboveNine = topBitsOf(lanes.first + toAboveNine);
    lanes.notZero = topBitsOf(lanes.first + toNotZero);
  } else {
    lanes.first = nibbleLanes(loadNumber<uint64_t>(bytes.data(), ByteOrder::LittleEndian));
    lanes.second = nibbleLanes(firstBytes(bytes.data() + wordBytes, bytes.size() - wordBytes));
    lanes.aboveNine = topBitsOf(lanes.first + toAboveNine) | topBitsOf(lanes.second + toAboveNine)
                                                                 << half;
    lanes.notZero = topBitsOf(lanes.first + toNotZero) | topBitsOf(lanes.second + toNotZero)
                                                             << half;
  }
  return lanes;
}

// The text made in a room of its own, `length` characters and its terminator, put into the
// buffer by one copy; into SQL_C_WCHAR (at most 17 characters and the terminator), widened first
// in two vectors of units. `twoWords`: a text of more than 31 bytes with its terminator.
template <bool wide, bool twoWords>
[[gnu::always_inline]] inline void putMadeText(const CLIENTBO_PARMS& parms, const uint8_t* text,
                                               size_t length, size_t nulSize, ByteSpan target) {
  constexpr size_t wordDigits = 2 * sizeof(uint64_t);
  if constexpr (wide) {
    const bool littleEndian = parms.wideOrder() != ByteOrder::BigEndian;
    uint8_t units[4 * wordDigits];
    SixteenBytes characters;
    std::memcpy(&characters, text, sizeof characters);
    widenSixteen(characters, units, littleEndian);
    std::memcpy(&characters, text + wordDigits, sizeof characters);
    widenSixteen(characters, units + 2 * wordDigits, littleEndian);
    copyUpTo64(target.data(), units, 2 * length + nulSize);
  } else {
    copyAtMost<twoWords ? 64 : 32>(target.data(), text, length + nulSize);
  }
}

// What the writes in line take from a packed decimal's entry and the settings, the same for each
// of a column's values: seven bytes, kept in the column's view, read where they lie.
class PackedShape {
 public:
  using Bytes = std::array<uint8_t, 7>;
  // The bytes of a value that they take, every bit flipped, so that the zeros kept before the
  // first value, and a shape that takes none, hold a size that no packed value of an entry has.
  enum Byte : uint8_t {
    FlippedSize,
    SignLane,     // the digits' count, after which the sign's nibble stands; not 0 once made
    WholeDigits,  // the digits before the point
    MostLead,     // the zeros before the point that may be left out
    Fraction,     // the point and the digits after it
    NulSize,      // bytes
    Separator
  };
  static constexpr uint8_t noSignLane = 0xFF;  // of a shape that takes no value
  explicit PackedShape(const Bytes& bytes) : bytes_(bytes) {}
  size_t size() const { return uint8_t(~bytes_[FlippedSize]); }
  size_t operator[](Byte byte) const { return bytes_[byte]; }

 private:
  const Bytes& bytes_;
};

// Whether the writes in line take a value of `size` bytes: of one word, or into SQL_C_CHAR of two.
template <bool wide>
constexpr bool takesInLine(size_t size) {
  return size != 0 && size <= (wide ? 1 : 2) * sizeof(uint64_t);
}

// None for a scale above the precision, more digits than the writes in line take, or a text
// asked for without its leading or trailing zeros.
template <bool wide>
[[gnu::always_inline]] inline PackedShape::Bytes packedShapeOf(const CLIENTBO_PARMS& parms,
                                                               int precision, int scale) {
  constexpr Flags<OutputOption> zerosDropped{OutputOption::NoLeadingZero,
                                             OutputOption::NoTrailingZeros};
  using enum PackedShape::Byte;
  PackedShape::Bytes shape{};
  shape[SignLane] = PackedShape::noSignLane;
  const size_t size = packedSize(unsigned(precision));
  if (!takesInLine<wide>(size) || scale > precision || parms.OutputOptions.any(zerosDropped))
    return shape;
  const size_t count = 2 * size - 1, wholeDigits = count - size_t(scale);
  // One 0 is kept before the point where the whole part could have digits.
  const size_t kept = precision > scale || scale == 0 ? 1 : 0;
  shape[FlippedSize] = uint8_t(~size);
  shape[SignLane] = uint8_t(count);
  shape[WholeDigits] = uint8_t(wholeDigits);
  shape[MostLead] = uint8_t(wholeDigits - kept);
  shape[Fraction] = uint8_t(scale > 0 ? 1 + scale : 0);
  shape[NulSize] = uint8_t((wide ? 2 : 1) * parms.NulSize());
  shape[Separator] = uint8_t(parms.cDecimalSeparator == 0 ? '.' : parms.cDecimalSeparator);
  return shape;
}

// A packed decimal of at most sixteen bytes, of the shape's size (which is never 0), into text,
// written where it fits whole with its terminator: the text that packedText writes, made in a room
// of its own by moves of a fixed size (its nibbles spread one a lane, tested and counted as
// vectors, turned to ASCII and put down where the whole part begins, so that its leading zeros fall
// before the text; its fraction put down once more a byte further on, after the point), then put
// into the buffer by one copy of its length. Nothing, having written nothing, for any other value
// or a buffer that does not hold it, which the converter then takes: a text has one character at
// least. `twoWords`: of more than eight bytes. `wide`: into SQL_C_WCHAR, the text widened in a room
// of its own before the copy, for a value of one word. In line with its callers.
template <bool twoWords, bool wide = false>
[[gnu::always_inline]] inline size_t packedTextOf(const CLIENTBO_PARMS& parms, PackedShape shape,
                                                  ByteView bytes, ByteSpan target) {
  using enum PackedShape::Byte;
  constexpr size_t wordDigits = 2 * sizeof(uint64_t);
  const PackedLanes<twoWords> lanes = packedLanesOf<twoWords>(bytes);
  // Every digit's nibble at most 9, and the sign's, which follows them, above it.
  if (lanes.aboveNine != uint32_t{1} << shape[SignLane]) return 0;
  // 0xB and 0xD, the signs of a negative value, as bits of a word that stands for every 16 nibbles.
  constexpr uint32_t minusSigns = 0x28002800;
  const bool minus = ((minusSigns >> (bytes[bytes.size() - 1] & 0x1F)) & 1) != 0;
  // The sign's nibble is not 0: the zeros end before it.
  const size_t lead = std::min(size_t(unsigned(__builtin_ctz(lanes.notZero))), shape[MostLead]);
  const size_t point = size_t(minus) + shape[WholeDigits] - lead;
  const size_t length = point + shape[Fraction];
  if (length == 0) __builtin_unreachable();  // a digit at least, or the point and one
  static_assert(!(wide && twoWords), "a wide text of two words does not fit one copy");
  constexpr size_t unit = wide ? 2 : 1;
  if (!target.data() || unit * length + shape[NulSize] > target.size()) return 0;

  // The fraction that follows the whole part is moved on past the point by one move of all the
  // digits' size, read whole before it is written.
  constexpr size_t digitsSize = (twoWords ? 2 : 1) * wordDigits;
  uint8_t room[digitsSize + 2 + digitsSize + digitsSize];
  uint8_t* const text = room + digitsSize;
  const SixteenBytes head = lanes.first | '0';
  std::memcpy(text + size_t(minus) - lead, &head, sizeof head);
  if constexpr (twoWords) {
    const SixteenBytes tail = lanes.second | '0';
    std::memcpy(text + size_t(minus) - lead + wordDigits, &tail, sizeof tail);
  }
  if (shape[Fraction] != 0) {
    uint8_t moved[digitsSize];
    std::memcpy(moved, text + point, sizeof moved);
    std::memcpy(text + point + 1, moved, sizeof moved);
    text[point] = uint8_t(shape[Separator]);
  }
  if (minus) text[0] = '-';
  text[length] = 0;
  putMadeText<wide, twoWords>(parms, text, length, shape[NulSize], target);
  return unit * length;
}

// A value of the shape's size, of one word or of two; the bytes written before the terminator, 0
// for none.
template <bool wide>
[[gnu::always_inline]] inline size_t packedTextInLine(const CLIENTBO_PARMS& parms,
                                                      PackedShape shape, ByteView bytes,
                                                      ByteSpan target) {
  if (bytes.size() <= sizeof(uint64_t))
    return packedTextOf<false, wide>(parms, shape, bytes, target);
  if constexpr (!wide) return packedTextOf<true>(parms, shape, bytes, target);
  return 0;
}

// Any other through the characters of packedText, as the converter writes them.
[[gnu::noinline]] std::optional<size_t> packedTextThroughCharacters(const CLIENTBO_PARMS& parms,
                                                                    ByteView source, int precision,
                                                                    int scale, ByteSpan target,
                                                                    bool wide) {
  PackedTextRoom room;
  const auto text = packedText(parms, source, precision, scale, room);
  const size_t unit = wide ? 2 : 1;
  const size_t nulSize = unit * size_t(parms.NulSize());
  if (!text || !target.data() || unit * text->size() + nulSize > target.size()) return std::nullopt;
  // As putAsciiText writes it, without a value's frame.
  if (!wide) {
    std::memcpy(target.data(), text->data(), text->size());
  } else if (copyAsciiUnits(asBytes(*text), target, text->size(),
                            parms.wideOrder() != ByteOrder::BigEndian) != text->size()) {
    return std::nullopt;
  }
  putTerminator(target.data() + unit * text->size(), nulSize);
  return unit * text->size();
}

}  // namespace

std::optional<size_t> packedTextInHand(const CLIENTBO_PARMS& parms, const DDEntry& entry,
                                       ByteView source, ByteSpan target, bool wide) {
  const int precision = entry.precision(), scale = entry.scale();
  const auto inLine = [&]<bool wideText>() -> std::optional<size_t> {
    const PackedShape::Bytes bytes = packedShapeOf<wideText>(parms, precision, scale);
    const PackedShape shape(bytes);
    if (shape.size() != source.size()) return std::nullopt;
    const size_t written = packedTextInLine<wideText>(parms, shape, source, target);
    return written != 0 ? std::optional(written) : std::nullopt;
  };
  if (wide && takesInLine<true>(source.size())) return inLine.template operator()<true>();
  if (!wide && takesInLine<false>(source.size())) return inLine.template operator()<false>();
  if (!isSoundDecimal(precision, scale)) return std::nullopt;
  return packedTextThroughCharacters(parms, source, precision, scale, target, wide);
}

namespace {

// Any decimal into text that the writes in line do not take: through packedText's characters, or
// the general reading of a decimal, which also cuts and refuses.
template <bool wide>
[[gnu::noinline]] Zrc decimalTextByCharacters(OutputValue& out) {
  const int precision = out.entry.precision(), scale = out.entry.scale();
  if (!isSoundDecimal(precision, scale)) return clientboConvertDecimal(out);
  PackedTextRoom room;
  const auto text = packedText(out.parms, out.source, precision, scale, room);
  if (!text) return clientboConvertDecimal(out);
  // A text that fits whole with its terminator is the application's at once; anything else is cut
  // or refused by the general placing.
  const size_t unit = wide ? 2 : 1;
  const size_t nulSize = unit * size_t(out.parms.NulSize());
  if (!out.target.data() || unit * text->size() + nulSize > out.target.size())
    return placeDecimalText(out, *text, wide);
  putAsciiText(out, *text, wide, nulSize);
  out.iValueLength = int64_t(unit * text->size());
  return Zrc::Ok;
}

// A value whose view has no shape kept yet, or a shape that does not take it.
template <bool wide>
[[gnu::noinline]] Zrc decimalTextOfNewShape(OutputValue& out) {
  if (out.kept[PackedShape::SignLane] == 0)
    out.kept = packedShapeOf<wide>(out.parms, out.entry.precision(), out.entry.scale());
  const PackedShape shape(out.kept);
  const size_t written = shape.size() == out.source.size()
                             ? packedTextInLine<wide>(out.parms, shape, out.source, out.target)
                             : 0;
  if (written == 0) return decimalTextByCharacters<wide>(out);
  out.iTargetBytesWritten = written;
  out.iValueLength = int64_t(written);
  return Zrc::Ok;
}

}  // namespace

// The common decimal that fits whole with its terminator, straight into the buffer by the shape
// that the column's view keeps.
template <bool wide>
Zrc clientboConvertDecimalToText(OutputValue& out) {
  const PackedShape shape(out.kept);
  if (shape.size() != out.source.size()) [[unlikely]]
    return decimalTextOfNewShape<wide>(out);
  const size_t written = packedTextInLine<wide>(out.parms, shape, out.source, out.target);
  if (written == 0) [[unlikely]]
    return decimalTextByCharacters<wide>(out);
  out.iTargetBytesWritten = written;
  out.iValueLength = int64_t(written);
  return Zrc::Ok;
}
template Zrc clientboConvertDecimalToText<false>(OutputValue& out);
template Zrc clientboConvertDecimalToText<true>(OutputValue& out);

Zrc clientboConvertZoned(OutputValue& out) {
  const int precision = out.entry.precision(), scale = out.entry.scale();
  if (!isSoundDecimal(precision, scale)) return Zrc::MalformedValue;
  const bool leadingSign = baseType(out.entry.type) == SQLDD_ZONED2;
  const auto value = leadingSign ? readLeadingSignZoned(out.source, precision, scale)
                                 : readZoned(out.source, scale);
  if (!value) return Zrc::OutOfRange;
  if (targetOf(out.cell.conv) == CType::Binary) return copyBytes(out, out.source);
  return decimalOut(out, *value, precision, scale);
}

}  // namespace zn8
