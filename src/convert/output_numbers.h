// Numbers on their way to the application: every numeric source is read into one value type, and
// every integer target is stored through one range-checked template. Private to this folder.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "convert/converters.h"
#include "convert/input_source.h"
#include "convert/numbers.h"

namespace zn8 {

// The C type that a conversion code delivers to: the one named after the last "_X_" of its name.
inline CType targetOf(CLIENT_CONV_CODE code) { return sourceTypeOf(code); }

inline constexpr int maxExactDigits = 38;  // every number of so many digits fits 128 bits

// 10 to the power `exponent`, for 0 to 38.
uint128 powerOf10(int exponent);
// The decimal digits of a magnitude; 1 for 0.
int digitCount(uint128 magnitude);

// A number as its source gives it.
struct NumberValue {
  enum class Kind : uint8_t {
    Exact,  // plus or minus `coefficient` / 10^`scale`: integers, decimals and text
    Real,   // a binary floating-point number, `real`
  };
  Kind kind = Kind::Exact;
  bool negative = false;
  bool overflow = false;      // an exact magnitude too large for 128 bits
  bool lostFraction = false;  // digits of a fraction beyond those that 128 bits hold, not all 0
  uint128 coefficient = 0;
  int32_t scale = 0;  // not negative
  double real = 0;
  bool single = false;  // `real` came from a single-precision number

  static NumberValue integer(int64_t value) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    return {Kind::Exact, negative, false, false, magnitude, 0, double(value)};
  }
  static NumberValue exact(bool negative, uint128 coefficient, int32_t scale) {
    return {Kind::Exact, negative, false, false, coefficient, scale, 0};
  }
  static NumberValue floating(double value, bool single = false) {
    return {Kind::Real, std::signbit(value), false, false, 0, 0, value, single};
  }

  bool isZero() const { return kind == Kind::Real ? real == 0 : coefficient == 0 && !overflow; }
  // The magnitude without its fraction.
  uint128 whole() const;
  // A fraction that is not 0.
  bool hasFraction() const;
  double toDouble() const;
  // An exact value at no more than the digits that the text of a double needs; nothing for an
  // infinity or NaN.
  std::optional<NumberValue> toExact() const;
};

// Text of a number: blanks, an optional sign, digits with one optional point, an optional exponent
// and blanks. Not hexadecimal, not "inf", not the locale's separator.
std::optional<NumberValue> parseNumberText(std::string_view text);

// ---- Integer targets ----

// How the target's range is tested: exact values by their whole part (the fraction is dropped
// with 01S07); binary floating point by the value itself, inclusive.
template <class Int, bool isBit = false>
Zrc clientboToInteger(const NumberValue& value, Int& result) {
  using Limits = std::numeric_limits<Int>;
  constexpr double low = isBit ? 0.0 : double(Limits::min());
  constexpr double high = isBit ? 1.0 : double(Limits::max());
  if (value.kind == NumberValue::Kind::Real) {
    const double d = value.real;
    if (std::isnan(d) || d < low || (isBit ? d >= 2.0 : d > high)) return Zrc::OutOfRange;
    const double truncated = std::trunc(d);
    // The largest 64-bit values have no double; their nearest double passes and is stored as the
    // largest integer.
    result = truncated >= high ? Limits::max() : Int(truncated);
    if (isBit) result = Int(truncated);
    return truncated != d ? Zrc::FractionDropped : Zrc::Ok;
  }
  if (value.overflow) return Zrc::OutOfRange;
  const auto stored = numbers::integerInRange<Int, isBit>(value.negative, value.whole());
  if (!stored) return Zrc::OutOfRange;
  result = *stored;
  return value.hasFraction() ? Zrc::FractionDropped : Zrc::Ok;
}

// Stores `bytes` at the start of a fixed-width target; a buffer too small for them is refused.
Zrc storeFixed(OutputValue& out, ByteView bytes);

template <class Number>
Zrc storeFixedNumber(OutputValue& out, Number number) {
  std::array<uint8_t, sizeof(Number)> bytes;
  std::memcpy(bytes.data(), &number, sizeof number);
  return storeFixed(out, bytes);
}

// The one store of every integer target: the range test, then the value in the target's width.
template <class Int, bool isBit = false>
Zrc clientboStoreInteger(OutputValue& out, const NumberValue& value) {
  out.iValueLength = sizeof(Int);
  Int result{};
  const Zrc rc = clientboToInteger<Int, isBit>(value, result);
  if (failed(rc) && !isWarning(rc)) return rc;
  const Zrc stored = storeFixedNumber(out, result);
  return failed(stored) ? stored : rc;
}

// The C types that `storeInteger` stores.
constexpr bool isIntegerTarget(CType type) {
  switch (type) {
    case CType::Short:
    case CType::UShort:
    case CType::Long:
    case CType::ULong:
    case CType::BigInt:
    case CType::UBigInt:
    case CType::TinyInt:
    case CType::UTinyInt:
    case CType::Bit: return true;
    default: return false;
  }
}

// Chooses the store by the integer C type that the code names after "_X_"; any other
// is refused.
Zrc storeInteger(OutputValue& out, CType target, const NumberValue& value);

// ---- Other targets ----

// A double or single; with `checked`, a value that is not 0 must be a normal finite number of the
// target type.
template <class Real>
Zrc storeReal(OutputValue& out, double value, bool checked) {
  out.iValueLength = sizeof(Real);
  if (checked && !numbers::fitsReal<Real>(value)) return Zrc::OutOfRange;
  return storeFixedNumber(out, Real(value));
}

// How the numeric structure treats what its sources differ in.
struct NumericRules {
  Zrc scaleAbovePrecision = Zrc::OutOfRange;
  bool zeroIsPositive = true;  // else the sign follows the source, also for 0
  bool warnsDroppedDigits = true;
  Zrc scalingOverflow = Zrc::OutOfRange;  // the digits and the scale need more than 128 bits
};
// SQL_C_NUMERIC at the target's precision and scale; fraction digits beyond the scale are dropped
// with 01S07.
Zrc clientboToNumeric(OutputValue& out, const NumberValue& value, NumericRules rules = {});

// SQL_C_DECIMAL_JVQ at the target's precision and scale; fraction digits beyond the scale are
// dropped silently.
Zrc clientboToPacked(OutputValue& out, const NumberValue& value);

// OLE DB DBTYPE_DECIMAL: 96 bits at a scale of at most 28.
Zrc clientboToOleDecimal(OutputValue& out, const NumberValue& value);

// OLE DB DBTYPE_CY: the value times 10,000.
Zrc clientboToCurrency(OutputValue& out, const NumberValue& value);

// OLE DB DBTYPE_BOOL: -1 for anything but 0.
Zrc clientboToOleBool(OutputValue& out, bool isTrue);

// ---- Text ----

// Writes ASCII text into the application's character or wide buffer, in the wide code page's byte
// order. It fits whole with its terminator, or (under the OLE DB row worker) is cut with 01004, or
// fails with 22003.
Zrc placeNumericText(OutputValue& out, std::string_view text, bool wide);

// The decimal digits of a magnitude, in `room`, which holds at least 39 characters.
std::string_view digitsOf(uint128 magnitude, std::span<char> room);

// A packed decimal of `precision` digits at `scale`: p/2 + 1 bytes, the sign in the last nibble.
std::optional<NumberValue> readPacked(ByteView bytes, int precision, int scale);
// A zoned decimal with the sign in the zone of its last byte.
std::optional<NumberValue> readZoned(ByteView bytes, int scale);

}  // namespace zn8
