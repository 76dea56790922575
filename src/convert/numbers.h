// The one value type that numeric converters of both directions read into, and the one
// range-checked store that brings it to a target type. Private to this folder.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <variant>

#include "platform/decimal/decimal.h"

namespace zn8 {

// Integers keep their sign's range, text and decimals keep their digits, floating point is double.
using Number = std::variant<int64_t, uint64_t, double, DecimalDigits>;

// What storing lost; the caller decides whether that is worth a warning.
struct Stored {
  Zrc rc = Zrc::Ok;
  bool fractionDropped = false;
};

using uint128 = unsigned __int128;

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

template <std::integral Target>
Stored fromInteger(__int128 value, Target& target) {
  const bool negative = value < 0;
  const auto stored =
      integerInRange<Target>(negative, negative ? uint128(0) - uint128(value) : uint128(value));
  if (!stored) return {Zrc::OutOfRange};
  target = *stored;
  return {};
}

// The bounds are tested in the double domain, so an out-of-range value is never cast.
template <std::integral Target>
Stored fromDouble(double value, Target& target) {
  if (std::isnan(value)) return {Zrc::OutOfRange};
  constexpr int bits = std::numeric_limits<Target>::digits;
  constexpr double above = powerOfTwo(bits);
  constexpr double below = std::is_signed_v<Target> ? -powerOfTwo(bits) : 0.0;
  const double whole = std::trunc(value);
  if (!(whole >= below && whole < above)) return {Zrc::OutOfRange};
  target = Target(whole);
  return {Zrc::Ok, whole != value};
}

}  // namespace numbers

// Integers are range-checked and truncated toward zero. A float target takes zero or a magnitude
// from the smallest normal to the largest float; a double target any finite value.
template <class Target>
requires std::integral<Target> || std::floating_point<Target> Stored
storeChecked(const Number& number, Target& target) {
  if constexpr (std::integral<Target>) {
    if (const auto* value = std::get_if<int64_t>(&number))
      return numbers::fromInteger(*value, target);
    if (const auto* value = std::get_if<uint64_t>(&number))
      return numbers::fromInteger(*value, target);
    if (const auto* value = std::get_if<double>(&number))
      return numbers::fromDouble(*value, target);
    __int128 whole = 0;
    bool dropped = false;
    if (Zrc rc = decimalToInteger(std::get<DecimalDigits>(number), whole, &dropped); failed(rc))
      return {rc};
    Stored stored = numbers::fromInteger(whole, target);
    stored.fractionDropped = dropped;
    return stored;
  } else {
    double value = 0;
    if (const auto* integer = std::get_if<int64_t>(&number)) {
      value = double(*integer);
    } else if (const auto* unsignedInteger = std::get_if<uint64_t>(&number)) {
      value = double(*unsignedInteger);
    } else if (const auto* real = std::get_if<double>(&number)) {
      value = *real;
    } else if (Zrc rc = decimalToDouble(std::get<DecimalDigits>(number), value); failed(rc)) {
      return {rc};
    }
    if (!std::isfinite(value)) return {Zrc::OutOfRange};
    if constexpr (std::same_as<Target, float>) {
      if (!numbers::fitsReal<float>(value)) return {Zrc::OutOfRange};
    }
    target = Target(value);
    return {};
  }
}

}  // namespace zn8
