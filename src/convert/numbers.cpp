// The number value type that numeric converters of both directions share.
#include "convert/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "convert/plain_text.h"

namespace zn8 {
namespace {

// Entry i is 10 to the power i. The last, 10 to the 38th, still fits in 128 bits; one more would
// wrap.
constexpr auto powersOf10 = [] {
  std::array<uint128, maxExactDigits + 1> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

constexpr uint128 maxUint128 = ~uint128(0);

}  // namespace

// Zero counts as one digit, 999 as three, 1000 as four. The bound is tested before the table is
// read, so a value of 10 to the 38th or more ends at 39.
int digitCount(uint128 magnitude) {
  int digits = 1;
  while (digits <= maxExactDigits && magnitude >= powersOf10[digits]) ++digits;
  return digits;
}

// Fills `room` from its end, so the view starts somewhere inside it and lives no longer than it
// does. The room needs 39 characters for the largest value. Zero gives "0", as the loops run at
// least once.
std::string_view digitsOf(uint128 magnitude, std::span<char> room) {
  size_t at = room.size();
  // Dividing 128 bits is a library call; most values fit in 64, where it is an instruction.
  if (magnitude <= std::numeric_limits<uint64_t>::max()) {
    uint64_t small = uint64_t(magnitude);
    do {
      room[--at] = char('0' + int(small % 10));
      small /= 10;
    } while (small != 0);
    return {room.data() + at, room.size() - at};
  }
  do {
    room[--at] = char('0' + int(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return {room.data() + at, room.size() - at};
}

// The coefficient as it would be at scale `target`, cut and not rounded: 12345 at scale 2 gives
// 123 for target 0, with `dropped` set, and 1234500 for target 4. No value means that it doesn't
// fit in 128 bits.
std::optional<uint128> Number::at(int32_t target, bool& dropped) const {
  dropped = lostFraction;
  if (overflow) return std::nullopt;
  if (scale >= target) {
    const int32_t cut = scale - target;
    // Past the table's end; 10 to the 39th exceeds every 128-bit coefficient, so nothing is left
    // of it.
    if (cut > maxExactDigits) {
      dropped |= coefficient != 0;
      return uint128(0);
    }
    dropped |= coefficient % powersOf10[cut] != 0;
    return coefficient / powersOf10[cut];
  }
  const int32_t added = target - scale;
  // Zero fits at any scale, so it must pass before the test that refuses large ones.
  if (coefficient == 0) return uint128(0);
  // Compared by division, since the product itself would wrap unnoticed. The first test also keeps
  // the index within the table.
  if (added > maxExactDigits || coefficient > maxUint128 / powersOf10[added]) return std::nullopt;
  return coefficient * powersOf10[added];
}

// The magnitude without its fraction or sign: -2.9 gives 2. An exact number's scale must not be
// negative, as it indexes the table; fromDigits sees to that.
uint128 Number::whole() const {
  if (kind == Kind::Real) {
    constexpr double beyond = 340282366920938463463374607431768211456.0;  // 2^128
    const double magnitude = std::trunc(std::fabs(real));
    if (std::isnan(magnitude)) return 0;
    // Converting a double of 2^128 or more, infinity included, would be undefined, so it gives the
    // largest value instead.
    return magnitude >= beyond ? maxUint128 : uint128(magnitude);
  }
  if (scale == 0) return coefficient;
  if (scale > maxExactDigits) return 0;
  // The same shortcut as in digitsOf: 64-bit division when both sides fit.
  if (coefficient <= std::numeric_limits<uint64_t>::max() &&
      powersOf10[scale] <= std::numeric_limits<uint64_t>::max())
    return uint64_t(coefficient) / uint64_t(powersOf10[scale]);
  return coefficient / powersOf10[scale];
}

bool Number::hasFraction() const {
  if (kind == Kind::Real) return std::trunc(real) != real;
  // Digits dropped earlier no longer show in the coefficient, so the flag answers for them.
  if (lostFraction) return true;
  if (scale == 0) return false;
  return scale > maxExactDigits ? coefficient != 0 : coefficient % powersOf10[scale] != 0;
}

double Number::toDouble() const {
  // A number that overflowed keeps its approximate value in `real`, and its coefficient is of no
  // use.
  if (kind == Kind::Real || overflow) return real;
  // The digits with their exponent: the parser rounds them correctly.
  std::array<char, 64> room;
  const std::string_view text = exponentText(room);
  double result = 0;
  // An out-of-range result leaves `result` untouched, so the outcome is chosen by the scale: a
  // positive one means too small, hence a signed zero, otherwise too large, hence infinity.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error == std::errc::result_out_of_range)
    return scale > 0 ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  return result;
}

// 12345 at scale 2 becomes "12345E-2". The scale is widened before it is negated, so its lowest
// value can't overflow.
std::string_view Number::exponentText(std::span<char, 64> room) const {
  size_t at = 0;
  if (negative) room[at++] = '-';
  std::array<char, 40> digitRoom;
  const std::string_view digits = digitsOf(coefficient, digitRoom);
  at += digits.copy(room.data() + at, digits.size());
  room[at++] = 'E';
  const char* end = std::to_chars(room.data() + at, room.data() + room.size(), -int64_t(scale)).ptr;
  return {room.data(), size_t(end - room.data())};
}

// Goes through text so that 0.1 becomes 1 at scale 1, not the long binary expansion. A `single` is
// printed as a float, or the digits gained by widening would appear. A finite but huge value comes
// back with `overflow` set, which toDigits checks.
std::optional<Number> Number::toExact() const {
  if (kind == Kind::Exact) return *this;
  if (!std::isfinite(real)) return std::nullopt;
  // The shortest text that reads back as the same double.
  std::array<char, 32> text;
  const auto end = single ? std::to_chars(text.data(), text.data() + text.size(), float(real)).ptr
                          : std::to_chars(text.data(), text.data() + text.size(), real).ptr;
  return parseNumberText({text.data(), size_t(end - text.data())});
}

Zrc Number::toDigits(DecimalDigits& digits) const {
  const auto exact = toExact();
  if (!exact || exact->overflow) return Zrc::OutOfRange;
  decimalFromMagnitude(exact->coefficient, exact->negative, int16_t(exact->scale), digits);
  return Zrc::Ok;
}

// Takes up to 38 digits, which always fit the coefficient, and leaves a scale of 0 or more. 40
// digits at scale 3 keep 38 at scale 1.
Number Number::fromDigits(const DecimalDigits& digits, bool inexact) {
  Number value = exact(digits.negative, 0, 0);
  const size_t taken = std::min<size_t>(digits.count, maxExactDigits);
  for (size_t i = 0; i < taken; ++i) value.coefficient = value.coefficient * 10 + digits.digits[i];
  bool dropped = inexact;
  for (size_t i = taken; i < digits.count; ++i) dropped |= digits.digits[i] != 0;
  // Digits beyond the first 38 are dropped from the end, which moves the point.
  const int64_t scale = int64_t(digits.scale) - int64_t(digits.count - taken);
  if (scale >= 0) {
    value.scale = int32_t(scale);
    value.lostFraction = dropped;
    return value;
  }
  // A negative scale is multiplied out: 12 at scale -3 becomes 12000 at scale 0.
  const Number unscaled = exact(value.negative, value.coefficient, 0);
  bool ignored = false;
  const auto larger = unscaled.at(int32_t(-scale), ignored);
  value.coefficient = larger.value_or(0);
  if (!larger) {
    value.overflow = true;
    if (failed(decimalToDouble(digits, value.real)))
      value.real = digits.negative ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

// No value means that the text isn't a number. One too large is still a number, returned with
// `overflow` set and an infinite `real`, so callers can tell the two apart.
std::optional<Number> parseNumberText(std::string_view text) {
  // The decimal parser passes over blanks only; tabs and line ends are white space here too.
  text = trimTrailing(trimLeading(text));
  DecimalDigits digits;
  bool inexact = false;
  const Zrc rc = decimalFromText(text, DecimalSyntax::Exponent, digits, &inexact);
  if (rc == Zrc::OutOfRange) {
    // Only the sign is taken from `digits` after this failure.
    Number tooLarge = Number::exact(digits.negative, 0, 0);
    tooLarge.overflow = true;
    tooLarge.real = digits.negative ? -HUGE_VAL : HUGE_VAL;
    return tooLarge;
  }
  if (failed(rc)) return std::nullopt;
  return Number::fromDigits(digits, inexact);
}

}  // namespace zn8
