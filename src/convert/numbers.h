// The one value type that numeric converters of both directions read into, and the one
// range-checked store that brings it to a target type. Private to this folder.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "platform/decimal/decimal.h"

namespace zn8 {

using uint128 = unsigned __int128;

inline constexpr int maxExactDigits = 38;  // every number of so many digits fits 128 bits

// The decimal digits of a magnitude; 1 for 0.
int digitCount(uint128 magnitude);
// The decimal digits of a magnitude, in `room`, which holds at least 39 characters.
std::string_view digitsOf(uint128 magnitude, std::span<char> room);

// A number as its source gives it: integers, decimals and text exactly, binary floating point as
// a double.
struct Number {
  enum class Kind : uint8_t {
    Exact,  // plus or minus `coefficient` / 10^`scale`
    Real,   // a binary floating-point number, `real`
  };
  Kind kind = Kind::Exact;
  bool negative = false;
  bool overflow = false;      // an exact magnitude too large for 128 bits; `real` approximates it
  bool lostFraction = false;  // digits of a fraction beyond those that 128 bits hold, not all 0
  uint128 coefficient = 0;
  int32_t scale = 0;  // not negative
  double real = 0;
  bool single = false;  // `real` came from a single-precision number

  static Number integer(int64_t value) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    return {Kind::Exact, negative, false, false, magnitude, 0, double(value)};
  }
  static Number unsignedInteger(uint64_t value) {
    return {Kind::Exact, false, false, false, value, 0, double(value)};
  }
  static Number exact(bool negative, uint128 coefficient, int32_t scale) {
    return {Kind::Exact, negative, false, false, coefficient, scale, 0};
  }
  static Number floating(double value, bool single = false) {
    return {Kind::Real, std::signbit(value), false, false, 0, 0, value, single};
  }
  // Digits beyond the first 38 are dropped from the end; `inexact` says that some already were.
  static Number fromDigits(const DecimalDigits& digits, bool inexact = false);

  bool isZero() const { return kind == Kind::Real ? real == 0 : coefficient == 0 && !overflow; }
  // The magnitude without its fraction.
  uint128 whole() const;
  // A fraction that is not 0.
  bool hasFraction() const;
  double toDouble() const;
  // An exact value at no more than the digits that the text of a double needs; nothing for an
  // infinity or NaN.
  std::optional<Number> toExact() const;
  // The magnitude at `scale`: digits beyond it are dropped and reported in `dropped`; nothing
  // when it needs more than 128 bits.
  std::optional<uint128> at(int32_t scale, bool& dropped) const;
  // The decimal digits of the value; an infinity, NaN or overflow gives OutOfRange.
  Zrc toDigits(DecimalDigits& digits) const;
  // An exact value that did not overflow as its digits and exponent, "-12345E-2", in `room`: the
  // form that the readers of doubles and decimal floats take exactly.
  std::string_view exponentText(std::span<char, 64> room) const;
};

// Text of a number: blanks, an optional sign, digits with one optional point, an optional exponent
// and blanks. Not hexadecimal, not "inf", not the locale's separator.
std::optional<Number> parseNumberText(std::string_view text);

// What storing lost; the caller decides whether that is worth a warning (01004 for parameters,
// 01S07 for results).
struct Stored {
  Zrc rc = Zrc::Ok;
  bool fractionDropped = false;
};

// How each direction judges binary floating point against a target's range.
//
// Parameters test the whole part, so that a value refused is one at or above 2^bits; a float or
// double of 2^bits stands for the largest value where that value has no float or double of its
// own; a double target takes subnormal values.
struct InputRules {
  static constexpr bool testsWholePart = true;
  static constexpr bool topBySourcePrecision = true;
  static constexpr bool subnormalDoubles = true;
};
// Results test the value itself, inclusive of the largest value's nearest double, and every
// target takes only normal magnitudes.
struct OutputRules {
  static constexpr bool testsWholePart = false;
  static constexpr bool topBySourcePrecision = false;
  static constexpr bool subnormalDoubles = false;
};

namespace numbers {

// The one range test of integer targets, in both directions: a sign and a magnitude into `Int`, or
// nothing when it lies outside; a Bit target holds 0 and 1. Minus zero is zero.
template <std::integral Int, bool isBit = false>
std::optional<Int> integerInRange(bool negative, uint128 magnitude) {
  using Limits = std::numeric_limits<Int>;
  const uint128 highest = isBit ? 1 : uint128(Limits::max());
  const uint128 lowest =
      isBit || !Limits::is_signed ? 0 : uint128(0) - uint128(int64_t(Limits::min()));
  if (magnitude != 0 && (negative ? magnitude > lowest : magnitude > highest)) return std::nullopt;
  return negative ? Int(0 - uint64_t(magnitude)) : Int(uint64_t(magnitude));
}

// Whether a floating-point target holds `value`: zero, or a normal finite magnitude of its type.
template <std::floating_point Real>
bool fitsReal(double value) {
  using Limits = std::numeric_limits<Real>;
  const double magnitude = std::fabs(value);
  return value == 0 || (magnitude >= double(Limits::min()) && magnitude <= double(Limits::max()));
}

// 2^bits as a double, exactly.
constexpr double powerOfTwo(int bits) { return bits == 0 ? 1.0 : 2.0 * powerOfTwo(bits - 1); }

// The bounds are tested in the double domain, so an out-of-range value is never cast. A Bit takes
// anything from 0 to below 2.
template <class Rules, std::integral Int, bool isBit>
Stored fromReal(double value, bool single, Int& target) {
  using Limits = std::numeric_limits<Int>;
  if (std::isnan(value)) return {Zrc::OutOfRange};
  constexpr int bits = isBit ? 1 : Limits::digits;
  constexpr double highest = isBit ? 1.0 : double(Limits::max());  // 2^bits from 54 bits on
  constexpr double lowest = isBit || !Limits::is_signed ? 0.0 : -powerOfTwo(bits);
  const double whole = std::trunc(value);
  const double tested = Rules::testsWholePart || isBit ? whole : value;
  const int sourceBits = Rules::topBySourcePrecision && single
                             ? std::numeric_limits<float>::digits
                             : std::numeric_limits<double>::digits;
  const bool top = bits > sourceBits && tested == powerOfTwo(bits);
  if (!top && !(tested >= lowest && tested <= highest)) return {Zrc::OutOfRange};
  if (isBit && value < 0) return {Zrc::OutOfRange};
  target = top || whole >= highest ? (isBit ? Int(whole) : Limits::max()) : Int(whole);
  return {Zrc::Ok, whole != value};
}

}  // namespace numbers

// Integers are range-checked and truncated toward zero, exact values by their whole part; what
// differs between the directions is said by `Rules`. A float target takes zero or a magnitude from
// the smallest normal to the largest float; a double target any finite value the rules allow.
template <class Rules, class Target, bool isBit = false>
requires std::integral<Target> || std::floating_point<Target> Stored
storeChecked(const Number& number, Target& target) {
  if constexpr (std::integral<Target>) {
    if (number.kind == Number::Kind::Real)
      return numbers::fromReal<Rules, Target, isBit>(number.real, number.single, target);
    if (number.overflow) return {Zrc::OutOfRange};
    const auto stored = numbers::integerInRange<Target, isBit>(number.negative, number.whole());
    if (!stored) return {Zrc::OutOfRange};
    target = *stored;
    return {Zrc::Ok, number.hasFraction()};
  } else {
    const double value = number.toDouble();
    if (!std::isfinite(value)) return {Zrc::OutOfRange};
    if constexpr (std::same_as<Target, float> || !Rules::subnormalDoubles) {
      if (!numbers::fitsReal<Target>(value)) return {Zrc::OutOfRange};
    }
    target = Target(value);
    return {};
  }
}

}  // namespace zn8
