// Decimal floating point over the binary-integer decimal library: the value is kept in the
// library's encoding and turned into the densely packed interchange form at the edges.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/decimal/decimal.h"
#include "platform/text.h"

extern "C" {
#include <bid_conf.h>
#include <bid_functions.h>
}

namespace zn8 {
namespace {

// The library only adds bits to a flag word and never clears them, so each conversion below starts
// with a word of zero.
constexpr _IDEC_flags invalidFlag = 0x01, overflowFlag = 0x08, inexactFlag = 0x20;

// For 2.5, HalfEven gives 2 and HalfUp 3; for -2.5, Ceiling gives -2 and Floor -3. HalfEven leaves
// the switch for the common return, which also serves a value outside the enumeration.
_IDEC_round libraryRounding(OSSDecfloat::Rounding mode) {
  using enum OSSDecfloat::Rounding;
  switch (mode) {
    case Ceiling: return BID_ROUNDING_UP;
    case HalfUp: return BID_ROUNDING_TIES_AWAY;
    case Down: return BID_ROUNDING_TO_ZERO;
    case Floor: return BID_ROUNDING_DOWN;
    case HalfEven: break;
  }
  return BID_ROUNDING_TO_NEAREST;
}

// The library's index constants pick the halves, as their order in `w` depends on the machine's
// byte order.
BID_UINT128 wide(uint64_t low, uint64_t high) {
  BID_UINT128 value;
  value.w[BID_LOW_128W] = low;
  value.w[BID_HIGH_128W] = high;
  return value;
}

void unwide(const BID_UINT128& value, uint64_t& low, uint64_t& high) {
  low = value.w[BID_LOW_128W];
  high = value.w[BID_HIGH_128W];
}

// Asks about the form alone. Text that decimalFromText faults for another reason passes, and the
// library then decides whether the value fits.
bool isNumberText(std::string_view text) {
  DecimalDigits ignored;
  return decimalFromText(text, DecimalSyntax::Exponent, ignored) != Zrc::InvalidCharacters;
}

bool isSpecialText(std::string_view text) {
  text = trimRight(trimLeft(text, " "));
  // One sign at most, directly before the name: "-INF" passes, "- INF" and a NaN with digits after
  // it don't.
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  constexpr std::string_view names[] = {"INF", "INFINITY", "NAN", "SNAN"};
  return std::ranges::any_of(names, [&](auto name) { return equalsIgnoringCase(text, name); });
}

// The library's "+1234E-2" as coefficient digits and exponent.
struct Scientific {
  bool negative;
  std::string_view coefficient;
  int exponent;
};

// The library puts a sign before every value, so the first character is dropped unseen. Infinity
// and NaN have no 'E' and give nothing. The coefficient is a view into `text` and lives no longer
// than that buffer.
std::optional<Scientific> splitLibraryText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  const size_t e = text.find('E');
  if (e == text.npos) return std::nullopt;
  int exponent = 0;
  std::string_view digits = text.substr(e + 1);
  // std::from_chars reads a minus but no plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  return Scientific{negative, text.substr(0, e), exponent};
}

// Room for the longest text of a value, filled piece by piece.
class ValueText {
 public:
  // Checks no room. The longest text, 34 digits with sign, point and exponent, takes 42 of the 80
  // characters.
  void put(std::string_view piece) {
    std::memcpy(text_.data() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  void putZeros(int count) {
    for (int i = 0; i < count; ++i) put("0");
  }
  std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, 80> text_;
  size_t size_ = 0;
};

// The lowest exponent of the first digit that is still written without an exponent: 0.000001.
constexpr int lowestPlainExponent = -6;

// An integer, or a fraction with at most five zeros after the point, is written plainly.
void putPlain(std::string_view coefficient, int exponent, ValueText& out) {
  // The number of digits before the point. 1234 with exponent -2 has 2 and gives "12.34"; 5 with
  // exponent -3 has -2, so two zeros follow the point: "0.005".
  const int integers = int(coefficient.size()) + exponent;
  if (integers <= 0) {
    out.put("0.");
    out.putZeros(-integers);
    out.put(coefficient);
    return;
  }
  // Counts on an exponent of at most 0, which putNumber ensures; a positive one would need zeros
  // added at the end.
  out.put(coefficient.substr(0, size_t(integers)));
  if (exponent < 0) {
    out.put(".");
    out.put(coefficient.substr(size_t(integers)));
  }
}

// One digit before the point, and the exponent of that digit: "1.5E+7", "2E-9".
void putWithExponent(std::string_view coefficient, int adjusted, ValueText& out) {
  out.put(coefficient.substr(0, 1));
  if (coefficient.size() > 1) {
    out.put(".");
    out.put(coefficient.substr(1));
  }
  char digits[16];
  const auto end = std::to_chars(digits, std::end(digits), adjusted).ptr;
  // std::to_chars writes the minus itself, so only a plus has to be added.
  out.put(adjusted >= 0 ? "E+" : "E");
  out.put({digits, end});
}

void putNumber(const Scientific& number, ValueText& out) {
  const auto& [negative, coefficient, exponent] = number;
  if (negative) out.put("-");
  // The power of ten of the first digit: 15 with exponent 6 gives 6 + 2 - 1 = 7, hence "1.5E+7".
  const int adjusted = exponent + int(coefficient.size()) - 1;
  // A positive exponent is never written out: "1E+3" as "1000" would claim four known digits.
  // Trailing zeros of the coefficient stay for the same reason, so 150 with exponent -2 is "1.50".
  if (exponent <= 0 && adjusted >= lowestPlainExponent) {
    putPlain(coefficient, exponent, out);
  } else {
    putWithExponent(coefficient, adjusted, out);
  }
}

}  // namespace

std::optional<OSSDecfloat::Rounding> OSSDecfloat::roundingOf(int32_t mode) {
  // The position in this array is the mode's number, so the order must not change.
  constexpr Rounding modes[] = {Rounding::HalfEven, Rounding::HalfUp, Rounding::Down,
                                Rounding::Ceiling, Rounding::Floor};
  if (mode < 0 || mode >= int32_t(std::size(modes))) return std::nullopt;
  return modes[mode];
}

// Any width other than 128 gives the 64-bit form.
OSSDecfloat::OSSDecfloat(int width) : wide_(width == 128) { fromSInt32(0); }

OSSDecfloat::OSSDecfloat(int64_t value, int width) : wide_(width == 128) { fromSInt64(value); }

int OSSDecfloat::fromString(std::string_view text) { return fromString(text, rounding); }

int OSSDecfloat::fromString(std::string_view text, Rounding mode) {
  // The library turns text that it can't read into a NaN without failing, so the form has to be
  // checked first.
  if (!isNumberText(text) && !isSpecialText(text)) return 1;
  // The library reads no blanks.
  text = trimRight(trimLeft(text, " "));
  std::array<char, 512> terminated;
  // One place is kept for the terminating zero: 511 characters pass, 512 are refused.
  if (text.size() >= terminated.size()) return 1;
  std::memcpy(terminated.data(), text.data(), text.size());
  terminated[text.size()] = 0;
  _IDEC_flags flags = 0;
  if (wide_) {
    const BID_UINT128 value = bid128_from_string(terminated.data(), libraryRounding(mode), &flags);
    unwide(value, low_, high_);
  } else {
    low_ = bid64_from_string(terminated.data(), libraryRounding(mode), &flags);
  }
  // A finite text that overflows would otherwise be kept as infinity.
  if ((flags & (overflowFlag | invalidFlag)) != 0) return 1;
  // Lost digits are noted and are no failure. The bit is only ever added here, so it outlasts
  // later exact conversions until someone clears it.
  if ((flags & inexactFlag) != 0) status |= inexact;
  return 0;
}

int OSSDecfloat::fromSInt32(int32_t value) { return fromSInt64(value); }

int OSSDecfloat::fromSInt64(int64_t value) {
  _IDEC_flags flags = 0;
  // 34 digits hold any 64-bit integer, so only the narrow form, with 16, can round: under HalfEven
  // 12345678901234567 becomes 1.234567890123457E+16 and sets `inexact`.
  if (wide_) {
    const BID_UINT128 result = bid128_from_int64(value);
    unwide(result, low_, high_);
  } else {
    low_ = bid64_from_int64(value, libraryRounding(rounding), &flags);
  }
  if ((flags & inexactFlag) != 0) status |= inexact;
  return 0;
}

int OSSDecfloat::fromUInt64(uint64_t value) {
  _IDEC_flags flags = 0;
  if (wide_) {
    const BID_UINT128 result = bid128_from_uint64(value);
    unwide(result, low_, high_);
  } else {
    low_ = bid64_from_uint64(value, libraryRounding(rounding), &flags);
  }
  if ((flags & inexactFlag) != 0) status |= inexact;
  return 0;
}

int OSSDecfloat::fromDouble(double value) {
  // Through the shortest text that reads back as the double, so 0.1 loads as 0.1.
  std::array<char, 32> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  // The text may have 17 digits, one more than the narrow form holds, so this can round and set
  // `inexact`. An infinity arrives as "inf", which isSpecialText lets through.
  return fromString({text.data(), end});
}

// The low word comes first, each word in the machine's byte order; toDecPacked writes the same
// layout. `status` stays as it was.
int OSSDecfloat::fromDecPacked(ByteView bytes) {
  if (bytes.size() != byteSize()) return 1;
  uint64_t low = 0, high = 0;
  std::memcpy(&low, bytes.data(), sizeof low);
  if (wide_) {
    std::memcpy(&high, bytes.data() + sizeof low, sizeof high);
    const BID_UINT128 value = bid_dpd_to_bid128(wide(low, high));
    unwide(value, low_, high_);
  } else {
    low_ = bid_dpd_to_bid64(low);
  }
  return 0;
}

void OSSDecfloat::toScientific(std::span<char, scientificRoom> room) const {
  _IDEC_flags flags = 0;
  if (wide_)
    bid128_to_string(room.data(), wide(low_, high_), &flags);
  else
    bid64_to_string(room.data(), low_, &flags);
}

int OSSDecfloat::toString(std::span<char> room, size_t& length) const {
  std::array<char, scientificRoom> raw{};
  toScientific(raw);
  const std::string_view text(raw.data());

  ValueText out;
  if (const auto parts = splitLibraryText(text)) {
    putNumber(*parts, out);
  } else {
    // Infinity and NaN, as the library spells them, without a plus sign.
    out.put(text.starts_with('+') ? text.substr(1) : text);
  }
  const std::string_view result = out.view();
  // The terminating zero needs a place too, so "12.34" takes 6. On failure neither `room` nor
  // `length` is touched, and `length` leaves the zero out.
  if (result.size() + 1 > room.size()) return 1;
  std::memcpy(room.data(), result.data(), result.size());
  room[result.size()] = 0;
  length = result.size();
  return 0;
}

int OSSDecfloat::toSInt64(int64_t& value) const {
  _IDEC_flags flags = 0;
  // The value is first rounded to an integer in its own mode, so the conversion after it has no
  // fraction left to cut: 2.5 gives 2 under HalfEven and 3 under HalfUp. Both steps share one flag
  // word, where NaN, infinity and a value out of range show as invalid. A lost fraction isn't
  // reported.
  const _IDEC_round mode = libraryRounding(rounding);
  if (wide_)
    value =
        bid128_to_int64_int(bid128_round_integral_exact(wide(low_, high_), mode, &flags), &flags);
  else
    value = bid64_to_int64_int(bid64_round_integral_exact(low_, mode, &flags), &flags);
  return (flags & invalidFlag) != 0 ? 1 : 0;
}

int OSSDecfloat::toUInt64(uint64_t& value) const {
  _IDEC_flags flags = 0;
  const _IDEC_round mode = libraryRounding(rounding);
  if (wide_)
    value =
        bid128_to_uint64_int(bid128_round_integral_exact(wide(low_, high_), mode, &flags), &flags);
  else
    value = bid64_to_uint64_int(bid64_round_integral_exact(low_, mode, &flags), &flags);
  // A value that rounds to a negative integer, such as -1, is invalid too.
  return (flags & invalidFlag) != 0 ? 1 : 0;
}

int OSSDecfloat::toSInt32(int32_t& value) const {
  int64_t wider = 0;
  // The range is tested after rounding: 2147483647.5 fails under HalfUp, which makes it
  // 2147483648, but passes under Down. On failure `value` is left alone.
  if (toSInt64(wider) != 0 || wider < INT32_MIN || wider > INT32_MAX) return 1;
  value = int32_t(wider);
  return 0;
}

int OSSDecfloat::toUInt32(uint32_t& value) const {
  uint64_t wider = 0;
  if (toUInt64(wider) != 0 || wider > UINT32_MAX) return 1;
  value = uint32_t(wider);
  return 0;
}

int OSSDecfloat::toDouble(double& value) const {
  _IDEC_flags flags = 0;
  if (wide_)
    value = bid128_to_binary64(wide(low_, high_), BID_ROUNDING_TO_NEAREST, &flags);
  else
    value = bid64_to_binary64(low_, BID_ROUNDING_TO_NEAREST, &flags);
  // Rounding is to nearest whatever the object's mode. Only a finite value can fail, as 1E+400
  // does by overflow; infinity and NaN have their counterparts in a double.
  return (flags & (overflowFlag | invalidFlag)) != 0 && isFinite() ? 1 : 0;
}

int OSSDecfloat::toDecPacked(ByteSpan bytes) const {
  if (bytes.size() != byteSize()) return 1;
  if (wide_) {
    const BID_UINT128 value = bid_to_dpd128(wide(low_, high_));
    std::memcpy(bytes.data(), &value.w[BID_LOW_128W], sizeof(uint64_t));
    std::memcpy(bytes.data() + sizeof(uint64_t), &value.w[BID_HIGH_128W], sizeof(uint64_t));
  } else {
    const uint64_t value = bid_to_dpd64(low_);
    std::memcpy(bytes.data(), &value, sizeof value);
  }
  return 0;
}

int OSSDecfloat::toDecfloat16(OSSDecfloat& target) const {
  if (target.wide_) return 1;
  _IDEC_flags flags = 0;
  // The target's rounding mode applies, not the source's. The result is stored before the flags
  // are looked at, so a failed call has already changed the target.
  target.low_ =
      wide_ ? bid128_to_bid64(wide(low_, high_), libraryRounding(target.rounding), &flags) : low_;
  if ((flags & (overflowFlag | invalidFlag)) != 0 && isFinite()) return 1;
  if ((flags & inexactFlag) != 0) target.status |= inexact;
  return 0;
}

int OSSDecfloat::toDecfloat34(OSSDecfloat& target) const {
  if (!target.wide_) return 1;
  _IDEC_flags flags = 0;
  // Every 64-bit value fits the wide form exactly, so there is no rounding to note and the flags
  // go unread.
  const BID_UINT128 value = wide_ ? wide(low_, high_) : bid64_to_bid128(low_, &flags);
  unwide(value, target.low_, target.high_);
  return 0;
}

bool OSSDecfloat::isFinite() const {
  return wide_ ? bid128_isFinite(wide(low_, high_)) != 0 : bid64_isFinite(low_) != 0;
}

}  // namespace zn8
