// Numbers on their way to the application: every numeric source is read into the one number type,
// and every integer and floating-point target is stored through the one range-checked template.
// Private to this folder.
#pragma once

#include <bit>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "convert/converters.h"
#include "convert/input_source.h"
#include "convert/numbers.h"

namespace zn8 {

// The C type that a conversion code delivers to: the one named after the last "_X_" of its name.
inline CType targetOf(CLIENT_CONV_CODE code) { return sourceTypeOf(code); }

// ---- Integer targets ----

// The range test of results: exact values by their whole part (the fraction is dropped with
// 01S07); binary floating point by the value itself, inclusive.
template <class Int, bool isBit = false>
Zrc clientboToInteger(const Number& value, Int& result) {
  const Stored stored = storeChecked<OutputRules, Int, isBit>(value, result);
  if (failed(stored.rc)) return stored.rc;
  return stored.fractionDropped ? Zrc::FractionDropped : Zrc::Ok;
}

// Stores `bytes` at the start of a fixed-width target; a buffer too small for them is refused.
Zrc storeFixed(OutputValue& out, ByteView bytes);

template <class Value>
Zrc storeFixedNumber(OutputValue& out, Value number) {
  std::array<uint8_t, sizeof(Value)> bytes;
  std::memcpy(bytes.data(), &number, sizeof number);
  return storeFixed(out, bytes);
}

// The one store of every integer target: the range test, then the value in the target's width.
template <class Int, bool isBit = false>
Zrc clientboStoreInteger(OutputValue& out, const Number& value) {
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
Zrc storeInteger(OutputValue& out, CType target, const Number& value);

// ---- Other targets ----

// A double or single; with `checked`, a value that is not 0 must be a normal finite number of the
// target type.
template <class Real>
Zrc storeReal(OutputValue& out, double value, bool checked) {
  out.iValueLength = sizeof(Real);
  Real result = Real(value);
  if (checked) {
    if (Zrc rc = storeChecked<OutputRules>(Number::floating(value), result).rc; failed(rc))
      return rc;
  }
  return storeFixedNumber(out, result);
}

// How the numeric structure treats what its sources differ in.
struct NumericRules {
  Zrc scaleAbovePrecision = Zrc::OutOfRange;
  bool zeroIsPositive = true;             // else the sign follows the source, also for 0
  Zrc scalingOverflow = Zrc::OutOfRange;  // the digits and the scale need more than 128 bits
};
// SQL_C_NUMERIC at the target's precision and scale; fraction digits beyond the scale are dropped
// with 01S07.
Zrc clientboToNumeric(OutputValue& out, const Number& value, NumericRules rules = {});

// SQL_C_DECIMAL_JVQ at the target's precision and scale; fraction digits beyond the scale are
// dropped silently.
Zrc clientboToPacked(OutputValue& out, const Number& value);

// OLE DB DBTYPE_DECIMAL: 96 bits at a scale of at most 28.
Zrc clientboToOleDecimal(OutputValue& out, const Number& value);

// OLE DB DBTYPE_CY: the value times 10,000.
Zrc clientboToCurrency(OutputValue& out, const Number& value);

// OLE DB DBTYPE_BOOL: -1 for anything but 0.
Zrc clientboToOleBool(OutputValue& out, bool isTrue);

// ---- Text ----

// Writes a terminator of `nulSize` bytes at `at`: the one or two bytes of most texts are stored as
// such, not through a call.
inline void putTerminator(uint8_t* at, size_t nulSize) {
  if (nulSize == 1) {
    at[0] = 0;
  } else if (nulSize == 2) {
    at[0] = at[1] = 0;
  } else {
    std::fill_n(at, nulSize, 0);
  }
}

// Copies `count` bytes, at most `most` (a power of two up to 64), as two moves of a fixed size over
// each other, or one byte; without a call.
template <size_t size>
[[gnu::always_inline]] inline void twoMovesOver(uint8_t* to, const uint8_t* from, size_t count) {
  std::memcpy(to, from, size);
  std::memcpy(to + count - size, from + count - size, size);
}
template <size_t most>
[[gnu::always_inline]] inline void copyAtMost(uint8_t* to, const uint8_t* from, size_t count) {
  static_assert(most <= 64 && std::has_single_bit(most));
  if (most > 32 && count >= 32) {
    twoMovesOver<32>(to, from, count);
  } else if (most > 16 && count >= 16) {
    twoMovesOver<16>(to, from, count);
  } else if (count >= 8) {
    twoMovesOver<8>(to, from, count);
  } else if (count >= 4) {
    twoMovesOver<4>(to, from, count);
  } else if (count >= 2) {
    twoMovesOver<2>(to, from, count);
  } else if (count == 1) {
    *to = *from;
  }
}
[[gnu::always_inline]] inline void copyUpTo64(uint8_t* to, const uint8_t* from, size_t count) {
  copyAtMost<64>(to, from, count);
}

// Writes ASCII text at the start of the target, which holds it and `nulSize` bytes of terminator
// after it: a byte a character, or with `wide` a unit in the wide code page's byte order. A '.' is
// written as `separator` where that is not 0.
void putAsciiText(OutputValue& out, std::string_view text, bool wide, size_t nulSize,
                  char separator = 0);

// Writes ASCII text into the application's character or wide buffer, in the wide code page's byte
// order. It fits whole with its terminator, or (under the OLE DB row worker) is cut with 01004, or
// fails with 22003.
Zrc placeNumericText(OutputValue& out, std::string_view text, bool wide);

// A packed decimal of `precision` digits at `scale`: p/2 + 1 bytes, the sign in the last nibble.
std::optional<Number> readPacked(ByteView bytes, int precision, int scale);
// A zoned decimal with the sign in the zone of its last byte.
std::optional<Number> readZoned(ByteView bytes, int scale);

}  // namespace zn8
