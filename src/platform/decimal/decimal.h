// Fixed-point decimal numbers (packed, zoned and text) and decimal floating point.
//
// Every fixed-point form is read into `DecimalDigits` and written from it, so each conversion is
// one read and one write. Nothing here allocates or looks at the locale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/os/memory.h"
#include "platform/zrc.h"

namespace zn8 {

// A number as sign, digits and scale: the value is digits × 10^-scale. Leading zeros are dropped,
// so zero has no digits; trailing zeros are kept, as they carry the scale.
struct DecimalDigits {
  static constexpr size_t capacity = 80;

  bool negative = false;
  int16_t scale = 0;  // may be negative: 12 with scale -3 is 12000
  uint8_t count = 0;
  std::array<uint8_t, capacity> digits{};  // most significant first, values 0 to 9

  // Digits before the point (0 for a pure fraction).
  int integerDigits() const { return count > scale ? count - scale : 0; }
  bool isZero() const { return count == 0; }
};

// The last half byte of a packed number is its sign: 0xA to 0xF, of which 0xB and 0xD are minus.
// Writers use 0xC and 0xD.
inline constexpr uint8_t lowestPackedSign = 0xA, packedPlus = 0xC, packedMinus = 0xD;
constexpr bool isPackedMinus(uint8_t sign) { return sign == 0xB || sign == packedMinus; }

// ---- Text ----

enum class DecimalSyntax : uint8_t {
  Plain,     // blanks, sign, digits with at most one point, blanks
  Exponent,  // the same, and an exponent: 1.5E-3
};

// Reads a number; a text that is not one gives InvalidCharacters, and one whose digits exceed the
// capacity before the point OutOfRange. Fraction digits beyond the capacity are dropped, and
// `inexact` says whether any of them was not zero.
Zrc decimalFromText(std::string_view text, DecimalSyntax syntax, DecimalDigits& number,
                    bool* inexact = nullptr);
// Writes plain text: "-12.50", "0.5" and "0". Nothing comes back when `room` is too small.
std::optional<size_t> decimalToText(const DecimalDigits& number, char separator,
                                    std::span<char> room);

// ---- Packed decimal: two digits a byte, the sign in the last half byte ----

inline constexpr unsigned mostPackedDigits = 63;  // of a packed or a zoned decimal
constexpr size_t packedSize(unsigned precision) { return precision / 2 + 1; }

// A digit above 9 or a sign that is not A to F gives InvalidValue, and more significant digits
// than `DecimalDigits::capacity` OutOfRange.
Zrc decimalFromPacked(ByteView packed, unsigned scale, DecimalDigits& number);
// Writes `packedSize(precision)` bytes: fraction digits beyond `scale` are dropped (`dropped` says
// whether one was not zero); too many digits before the point give OutOfRange.
Zrc decimalToPacked(const DecimalDigits& number, unsigned precision, unsigned scale,
                    ByteSpan packed, bool* dropped = nullptr);

// ---- Zoned decimal: a digit a byte, the sign in the zone of the last ----

enum class ZoneStyle : uint8_t {
  Ebcdic,  // zones F; the last C (positive) or D (negative)
  Ascii,   // zones 3; the last 3 (positive) or 7 (negative)
};

// A digit above 9 or a zone that is not F or 3 gives InvalidValue, and more significant digits
// than `DecimalDigits::capacity` OutOfRange.
Zrc decimalFromZoned(ByteView zoned, unsigned scale, DecimalDigits& number);
Zrc decimalToZoned(const DecimalDigits& number, ZoneStyle style, unsigned scale, ByteSpan zoned,
                   bool* dropped = nullptr);

// ---- Binary numbers ----

void decimalFromInteger(__int128 value, int16_t scale, DecimalDigits& number);
void decimalFromMagnitude(unsigned __int128 magnitude, bool negative, int16_t scale,
                          DecimalDigits& number);
// The integer part; OutOfRange when it has more than 38 digits.
Zrc decimalToInteger(const DecimalDigits& number, __int128& value, bool* fractionDropped = nullptr);
// The nearest double; a magnitude beyond the largest double gives OutOfRange.
Zrc decimalToDouble(const DecimalDigits& number, double& value);
// The shortest decimal that reads back as `value`; infinity and NaN give OutOfRange.
Zrc decimalFromDouble(double value, DecimalDigits& number);

// ---- Decimal floating point: IEEE 754 decimal64 and decimal128 ----

// Operations return 0 on success. The interchange bytes are densely packed decimal, least
// significant byte first (the reverse of the server's order).
class OSSDecfloat {
 public:
  enum class Rounding : uint8_t { Ceiling = 0, HalfUp = 2, HalfEven = 3, Down = 5, Floor = 6 };
  static constexpr uint32_t inexact = 0x20;
  static constexpr size_t longestText = 44;  // "-1.234567890123456789012345678901234E-6143"

  // The rounding that a connection's DECFLOAT rounding mode (0 to 4) names.
  static std::optional<Rounding> roundingOf(int32_t mode);

  explicit OSSDecfloat(int width = 64);  // 64 or 128 bits: 16 or 34 digits
  OSSDecfloat(int64_t value, int width);

  int width() const { return wide_ ? 128 : 64; }
  int digits() const { return wide_ ? 34 : 16; }
  size_t byteSize() const { return wide_ ? 16 : 8; }

  Rounding rounding = Rounding::HalfEven;
  uint32_t status = 0;  // `inexact` once digits were rounded away

  int fromString(std::string_view text);  // the object's rounding
  int fromString(std::string_view text, Rounding mode);
  int fromSInt32(int32_t value);
  int fromSInt64(int64_t value);
  int fromUInt64(uint64_t value);
  int fromDouble(double value);
  int fromDecPacked(ByteView bytes);  // 8 or 16 bytes, as `byteSize`

  // Plain text while the exponent is small, else "d.dddE+n"; terminated. `length` leaves out the
  // terminator.
  int toString(std::span<char> room, size_t& length) const;
  // The coefficient and exponent as they are kept, "+1234E-2", terminated; as a trace shows them.
  static constexpr size_t scientificRoom = 64;
  void toScientific(std::span<char, scientificRoom> room) const;
  // Integer results are rounded by `rounding`; a value outside the type fails.
  int toSInt32(int32_t& value) const;
  int toSInt64(int64_t& value) const;
  int toUInt32(uint32_t& value) const;
  int toUInt64(uint64_t& value) const;
  int toDouble(double& value) const;
  int toDecPacked(ByteSpan bytes) const;
  // Into an object of the other width: narrowing rounds by `target.rounding` and may be inexact.
  int toDecfloat16(OSSDecfloat& target) const;
  int toDecfloat34(OSSDecfloat& target) const;

  bool isFinite() const;

 private:
  bool wide_;
  uint64_t low_ = 0;  // the binary encoding; `high_` only for 128 bits
  uint64_t high_ = 0;
};

}  // namespace zn8
