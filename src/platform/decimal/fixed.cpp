// Fixed-point decimal kernels: text, packed and zoned forms and binary numbers, all through
// DecimalDigits.
#include <charconv>
#include <cmath>

#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends a digit, dropping the leading zeros of the integer part.
class DigitSink {
 public:
  // Clears the number first, so anything set on it directly, such as the sign, must come after the
  // sink is built.
  explicit DigitSink(DecimalDigits& number) : number_(number) { number_ = {}; }

  // False when an integer digit has no room left.
  bool integerDigit(uint8_t digit) {
    // A leading zero is accepted though nothing is stored, so a field of any width reads as long
    // as its significant digits fit.
    if (digit == 0 && number_.count == 0) return true;
    if (number_.count == DecimalDigits::capacity) return false;
    number_.digits[number_.count++] = digit;
    return true;
  }
  void fractionDigit(uint8_t digit) {
    // A full buffer drops the digit and leaves the scale alone, so the digits already kept hold
    // their value.
    if (number_.count == DecimalDigits::capacity) {
      inexact_ = inexact_ || digit != 0;
      return;
    }
    // The scale grows even for a leading zero that is not stored: 0.05 ends with the single digit
    // 5 and scale 2.
    ++number_.scale;
    if (digit == 0 && number_.count == 0) return;
    number_.digits[number_.count++] = digit;
  }
  bool inexact() const { return inexact_; }

 private:
  DecimalDigits& number_;
  bool inexact_ = false;
};

// Moves the point by an exponent, within the range that a scale can hold.
bool applyExponent(DecimalDigits& number, int64_t exponent) {
  // A positive exponent lowers the scale. 1.5E-3 has scale 1 and exponent -3, so the scale becomes
  // 4 and the digits 15 read as 0.0015.
  const int64_t scale = int64_t{number.scale} - exponent;
  // Zero stays zero under any exponent, so it passes with its scale unchanged where another number
  // fails.
  if (scale < INT16_MIN || scale > INT16_MAX) return number.isZero();
  number.scale = int16_t(scale);
  if (number.isZero()) number.scale = std::max<int16_t>(number.scale, 0);
  return true;
}

// Whether the digits before the point of `number`, seen at `scale`, fit `integerRoom` digits.
bool integerFits(const DecimalDigits& number, unsigned integerRoom) {
  return number.integerDigits() <= int(integerRoom);
}

// The digit of `number` at the decimal place of 10^-place (place 0 is units, -1 tens).
uint8_t digitAt(const DecimalDigits& number, int place) {
  // The last stored digit sits at place `scale`. For 12.50 (digits 1250, scale 2) place 0 gives
  // index 1, the 2, and place 1 gives index 2, the 5. Places outside the stored digits read as 0,
  // which the writers use as padding on both sides.
  const int index = number.count - 1 - (number.scale - place);
  return index >= 0 && index < number.count ? number.digits[size_t(index)] : 0;
}

// Whether a nonzero digit lies below 10^-scale.
bool dropsDigits(const DecimalDigits& number, unsigned scale) {
  for (int place = int(scale) + 1; place <= number.scale; ++place)
    if (digitAt(number, place) != 0) return true;
  return false;
}

// Calls `put(position, digit)` for each of `width` digits of the number at `scale`, most
// significant first.
template <class Put>
void eachDigit(const DecimalDigits& number, unsigned width, unsigned scale, Put put) {
  // The last position lands on place `scale`: with width 5 and scale 2 the places run from -2, the
  // hundreds, to 2. Integer digits further left would be lost silently, so the writers call
  // integerFits first.
  for (unsigned position = 0; position < width; ++position)
    put(position, digitAt(number, int(scale) - int(width - 1 - position)));
}

// The minus survives only if some written digit is not zero: -0.004 at scale 2 becomes a positive
// zero, while -0.014 keeps its sign.
bool keepsSign(const DecimalDigits& number, unsigned scale) {
  if (!number.negative) return false;
  for (int place = -number.integerDigits(); place <= int(scale); ++place)
    if (digitAt(number, place) != 0) return true;
  return false;
}

}  // namespace

Zrc decimalFromText(std::string_view text, DecimalSyntax syntax, DecimalDigits& number,
                    bool* inexact) {
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  skipBlanks();
  DigitSink sink(number);
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';

  // Tracked apart from the digit count, as zeros store nothing: "0" and "." both leave the count
  // at 0, but only the first is a number.
  bool anyDigit = false;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    anyDigit = true;
    if (!sink.integerDigit(uint8_t(text[at] - '0'))) return Zrc::OutOfRange;
  }
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && isDigit(text[at]); ++at) {
      anyDigit = true;
      sink.fractionDigit(uint8_t(text[at] - '0'));
    }
  }
  if (!anyDigit) return Zrc::InvalidCharacters;

  if (syntax == DecimalSyntax::Exponent && at < text.size() &&
      (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    int64_t exponent = 0;
    const size_t first = at;
    // The cap keeps a long exponent from overflowing. A capped one is far outside the range of a
    // scale, so a nonzero number still ends as OutOfRange.
    for (; at < text.size() && isDigit(text[at]); ++at)
      exponent = std::min<int64_t>(exponent * 10 + (text[at] - '0'), INT32_MAX);
    if (at == first) return Zrc::InvalidCharacters;
    if (!applyExponent(number, negative ? -exponent : exponent)) return Zrc::OutOfRange;
    // An exponent adds integer digits without storing any: 1E79 has 80 and passes, 1E80 has 81 and
    // fails.
    if (number.integerDigits() > int(DecimalDigits::capacity)) return Zrc::OutOfRange;
  }
  skipBlanks();
  if (at != text.size()) return Zrc::InvalidCharacters;
  if (inexact) *inexact = sink.inexact();
  return Zrc::Ok;
}

std::optional<size_t> decimalToText(const DecimalDigits& number, char separator,
                                    std::span<char> room) {
  const int integers = std::max(number.integerDigits(), 1);
  const int fraction = std::max<int>(number.scale, 0);
  // Worked out before anything is written, so a short buffer stays untouched. -12.50 needs 1 + 2 +
  // 1 + 2 = 6 characters; a negative zero loses its sign.
  const size_t size = size_t(number.negative && !number.isZero()) + size_t(integers) +
                      (fraction > 0 ? 1 + size_t(fraction) : 0);
  if (size > room.size()) return std::nullopt;
  char* out = room.data();
  if (number.negative && !number.isZero()) *out++ = '-';
  for (int place = -(integers - 1); place <= 0; ++place)
    *out++ = char('0' + digitAt(number, place));
  if (fraction > 0) *out++ = separator;
  for (int place = 1; place <= fraction; ++place) *out++ = char('0' + digitAt(number, place));
  return size;
}

Zrc decimalFromPacked(ByteView packed, unsigned scale, DecimalDigits& number) {
  if (packed.empty()) return Zrc::InvalidValue;
  DigitSink sink(number);
  const auto put = [&](uint8_t digit) {
    if (digit > 9) return Zrc::InvalidValue;
    return sink.integerDigit(digit) ? Zrc::Ok : Zrc::OutOfRange;
  };
  for (size_t i = 0; i < packed.size(); ++i) {
    if (Zrc rc = put(packed[i] >> 4); failed(rc)) return rc;
    if (i + 1 == packed.size()) break;  // its low half byte is the sign
    if (Zrc rc = put(packed[i] & 0xF); failed(rc)) return rc;
  }
  const uint8_t sign = packed.back() & 0xF;
  if (sign < lowestPackedSign) return Zrc::InvalidValue;
  number.negative = isPackedMinus(sign);
  number.scale = int16_t(scale);
  return Zrc::Ok;
}

Zrc decimalToPacked(const DecimalDigits& number, unsigned precision, unsigned scale,
                    ByteSpan packed, bool* dropped) {
  if (packed.size() != packedSize(precision) || scale > precision) return Zrc::InvalidArgument;
  if (!integerFits(number, precision - scale)) return Zrc::OutOfRange;
  if (dropped) *dropped = dropsDigits(number, scale);
  std::ranges::fill(packed, 0);
  // An even precision leaves the first half byte empty.
  const unsigned width = 2 * unsigned(packed.size()) - 1;
  // Precisions 4 and 5 both give 3 bytes and width 5. The last position is even, so its digit
  // takes the high half and leaves the low one for the sign: 12.5 at precision 4 and scale 1
  // becomes 00 12 5C.
  eachDigit(number, width, scale, [&](unsigned position, uint8_t digit) {
    packed[position / 2] |= position % 2 == 0 ? uint8_t(digit << 4) : digit;
  });
  packed.back() |= keepsSign(number, scale) ? packedMinus : packedPlus;
  return Zrc::Ok;
}

Zrc decimalFromZoned(ByteView zoned, unsigned scale, DecimalDigits& number) {
  if (zoned.empty()) return Zrc::InvalidValue;
  DigitSink sink(number);
  for (const uint8_t byte : zoned) {
    if ((byte & 0xF) > 9) return Zrc::InvalidValue;
    if (!sink.integerDigit(byte & 0xF)) return Zrc::OutOfRange;
  }
  for (const uint8_t byte : zoned.first(zoned.size() - 1))
    if (byte >> 4 != 0xF && byte >> 4 != 0x3) return Zrc::InvalidValue;
  const uint8_t sign = zoned.back() >> 4;
  // Both styles are read without being told which: D or B is the EBCDIC minus, 7 the ASCII one.
  number.negative = sign == 0xB || sign == 0xD || sign == 0x7;
  number.scale = int16_t(scale);
  return Zrc::Ok;
}

Zrc decimalToZoned(const DecimalDigits& number, ZoneStyle style, unsigned scale, ByteSpan zoned,
                   bool* dropped) {
  if (zoned.empty() || scale > zoned.size()) return Zrc::InvalidArgument;
  if (!integerFits(number, unsigned(zoned.size()) - scale)) return Zrc::OutOfRange;
  if (dropped) *dropped = dropsDigits(number, scale);
  const uint8_t zone = style == ZoneStyle::Ebcdic ? 0xF0 : 0x30;
  eachDigit(number, unsigned(zoned.size()), scale,
            [&](unsigned position, uint8_t digit) { zoned[position] = zone | digit; });
  const bool negative = keepsSign(number, scale);
  const uint8_t signZone =
      style == ZoneStyle::Ebcdic ? (negative ? 0xD0 : 0xC0) : (negative ? 0x70 : 0x30);
  // The last byte already has a plain zone, so only its digit is kept. -12.5 in four bytes at
  // scale 1 ends as F0 F1 F2 D5 in Ebcdic style and 30 31 32 75 in Ascii.
  zoned.back() = uint8_t(signZone | (zoned.back() & 0xF));
  return Zrc::Ok;
}

void decimalFromInteger(__int128 value, int16_t scale, DecimalDigits& number) {
  // Negating as unsigned wraps instead of overflowing, so even the lowest __int128, whose
  // magnitude has no signed form, converts correctly.
  const auto magnitude = static_cast<unsigned __int128>(value);
  decimalFromMagnitude(value < 0 ? -magnitude : magnitude, value < 0, scale, number);
}

void decimalFromMagnitude(unsigned __int128 magnitude, bool negative, int16_t scale,
                          DecimalDigits& number) {
  number = {};
  number.negative = negative;
  // Division yields the lowest digit first, hence the reversal. The largest magnitude has 39
  // digits, and zero leaves the count at 0.
  std::array<uint8_t, 40> reversed{};
  size_t count = 0;
  for (; magnitude != 0; magnitude /= 10) reversed[count++] = uint8_t(magnitude % 10);
  for (size_t i = 0; i < count; ++i) number.digits[i] = reversed[count - 1 - i];
  number.count = uint8_t(count);
  number.scale = scale;
}

Zrc decimalToInteger(const DecimalDigits& number, __int128& value, bool* fractionDropped) {
  // The largest __int128 has 39 digits, so no number of 38 can overflow the sum below.
  constexpr int mostDigits = 38;
  const int integers = number.integerDigits();
  if (integers > mostDigits) return Zrc::OutOfRange;
  __int128 result = 0;
  for (int place = -(integers - 1); place <= 0; ++place)
    result = result * 10 + digitAt(number, place);
  value = number.negative ? -result : result;
  if (fractionDropped) *fractionDropped = dropsDigits(number, 0);
  return Zrc::Ok;
}

Zrc decimalToDouble(const DecimalDigits& number, double& value) {
  // Digits and an exponent, read by the exact parser.
  std::array<char, DecimalDigits::capacity + 16> text;
  char* out = text.data();
  if (number.negative) *out++ = '-';
  *out++ = '0';
  // The '0' already written gives zero, which has no digits, something to parse; 12.50 becomes
  // 01250e-2.
  for (size_t i = 0; i < number.count; ++i) *out++ = char('0' + number.digits[i]);
  *out++ = 'e';
  out = std::to_chars(out, text.data() + text.size(), -int32_t{number.scale}).ptr;
  const auto [end, error] = std::from_chars(text.data(), out, value);
  // from_chars reports overflow and underflow with the same code and leaves `value` alone, so the
  // integer digits tell the two apart.
  if (error == std::errc::result_out_of_range) {
    // Tiny values underflow to zero; huge ones are out of range.
    if (number.integerDigits() > 0) return Zrc::OutOfRange;
    value = number.negative ? -0.0 : 0.0;
  }
  return end == out || error == std::errc::result_out_of_range ? Zrc::Ok : Zrc::InvalidValue;
}

Zrc decimalFromDouble(double value, DecimalDigits& number) {
  if (!std::isfinite(value)) return Zrc::OutOfRange;
  std::array<char, 32> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  // The exponent syntax is needed because to_chars picks the shorter form, such as 1e+23. A
  // magnitude of 1E80 or more also gives OutOfRange, as its integer digits exceed the capacity.
  return decimalFromText({text.data(), end}, DecimalSyntax::Exponent, number);
}

}  // namespace zn8
