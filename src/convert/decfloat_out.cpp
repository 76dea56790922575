// Server DECFLOAT values into the application's C types, and any number into SQL_C_DECIMAL64 and
// SQL_C_DECIMAL128.
#include "convert/numeric_out.h"
#include "convert/output_numbers.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

// Moves decimal floating-point values of 8 or 16 bytes out to the application, and turns a Number
// into such a value. The server path reverses the source bytes, loads them into an OSSDecfloat and
// branches on the target: integers and reals use that class's own conversions, exact decimals pass
// through its text, and a decfloat target is copied or changed in width. The Number path fills an
// OSSDecfloat from a double or from text and packs it. Both paths build their values through one
// helper, so the connection's rounding setting applies to each.
constexpr size_t narrowBytes = 8, wideBytes = 16;

// When the setting maps to no mode, the value keeps the rounding it was constructed with.
OSSDecfloat decfloatOf(const CLIENTBO_PARMS& parms, size_t bytes) {
  OSSDecfloat value(bytes == wideBytes ? 128 : 64);
  if (const auto mode = OSSDecfloat::roundingOf(parms.iDecfloatRounding)) value.rounding = *mode;
  return value;
}

// The value's text as a number; NaN and the infinities have none.
std::optional<Number> exactOf(const OSSDecfloat& value) {
  std::array<char, OSSDecfloat::longestText + 1> text;
  size_t length = 0;
  if (value.toString(text, length) != 0) return std::nullopt;
  return parseNumberText({text.data(), length});
}

// Range is judged in two steps: `converted` tells whether the value fitted Int, then storeInteger
// gets the number together with the real target. An unsigned value above the int64_t range, such
// as 9223372036854775808, is not negative and so goes through Number::exact with its magnitude
// intact.
template <class Int>
Zrc storeWhole(OutputValue& out, bool converted, Int whole, CType target) {
  if (!converted) {
    // storeInteger is not reached here, so the length is set from the target's fixed size.
    out.iValueLength = fixedSizeOf(targetOf(out.cell.conv));
    return Zrc::OutOfRange;
  }
  const Number value =
      whole < 0 ? Number::integer(int64_t(whole)) : Number::exact(false, uint64_t(whole), 0);
  return storeInteger(out, target, value);
}

Zrc integerOf(OutputValue& out, const OSSDecfloat& value, CType target) {
  // The argument `whole` picks Int and is also the variable that the member function fills.
  const auto store = [&]<class Int>(auto convert, Int whole) {
    const bool converted = (value.*convert)(whole) == 0;
    return storeWhole(out, converted, whole, target);
  };
  switch (target) {
    // Targets narrower than 32 bits are read as int32_t: 40000 for a Short converts here and
    // reaches storeInteger as 40000, while 3000000000 already fails the conversion.
    case CType::Short: return store(&OSSDecfloat::toSInt32, int32_t{});
    case CType::UShort: return store(&OSSDecfloat::toSInt32, int32_t{});
    case CType::TinyInt: return store(&OSSDecfloat::toSInt32, int32_t{});
    case CType::UTinyInt: return store(&OSSDecfloat::toSInt32, int32_t{});
    case CType::Bit: return store(&OSSDecfloat::toSInt32, int32_t{});
    case CType::Long: return store(&OSSDecfloat::toSInt64, int64_t{});
    case CType::ULong: return store(&OSSDecfloat::toUInt32, uint32_t{});
    case CType::BigInt: return store(&OSSDecfloat::toSInt64, int64_t{});
    default: return store(&OSSDecfloat::toUInt64, uint64_t{});
  }
}

// The same width is copied; the other is widened or rounded by the connection's mode.
Zrc decfloatInto(OutputValue& out, const OSSDecfloat& value, ByteView reversed, CType target) {
  const size_t bytes = target == CType::Decimal64 ? narrowBytes : wideBytes;
  out.iValueLength = int64_t(bytes);
  // `reversed` is already in the packed order that storeFixed gets below, so equal widths need no
  // conversion and no rounding.
  if (reversed.size() == bytes) return storeFixed(out, reversed);
  OSSDecfloat other = decfloatOf(out.parms, bytes);
  const int converted =
      bytes == narrowBytes ? value.toDecfloat16(other) : value.toDecfloat34(other);
  std::array<uint8_t, wideBytes> result{};
  if (converted != 0 || other.toDecPacked(std::span(result).first(bytes)) != 0)
    return Zrc::OutOfRange;
  return storeFixed(out, std::span(result).first(bytes));
}

}  // namespace

Zrc clientboConvertDecfloat(OutputValue& out) {
  const size_t bytes = out.source.size();
  // This also keeps the reversal below within its 16-byte array.
  if (bytes != narrowBytes && bytes != wideBytes) return Zrc::MalformedValue;
  std::array<uint8_t, wideBytes> reversed{};
  // An 8-byte source 01 02 ... 08 becomes 08 ... 02 01 at the front of the array; the rest stays
  // zero and is left out of `loaded`.
  std::reverse_copy(out.source.begin(), out.source.end(), reversed.begin());
  const ByteView loaded = std::span(reversed).first(bytes);
  OSSDecfloat value = decfloatOf(out.parms, bytes);
  if (value.fromDecPacked(loaded) != 0) return Zrc::MalformedValue;

  const CType target = targetOf(out.cell.conv);
  if (isIntegerTarget(target)) return integerOf(out, value, target);
  switch (target) {
    case CType::Float:
    case CType::Double: {
      double d = 0;
      out.iValueLength = target == CType::Float ? sizeof(float) : sizeof(double);
      if (value.toDouble(d) != 0) return Zrc::OutOfRange;
      return target == CType::Float ? storeReal<float>(out, d, true)
                                    : storeReal<double>(out, d, true);
    }
    case CType::Char:
    case CType::WChar: {
      std::array<char, OSSDecfloat::longestText + 1> text;
      size_t length = 0;
      if (value.toString(text, length) != 0) return Zrc::OutOfRange;
      return placeNumericText(out, {text.data(), length}, target == CType::WChar);
    }
    case CType::Numeric:
    case CType::PackedDecimal: {
      const auto exact = exactOf(value);
      if (!exact) {
        // Neither converter below runs for NaN or an infinity, so the target's length is set here.
        out.iValueLength = target == CType::Numeric ? int64_t(sizeof(SQL_NUMERIC_STRUCT))
                                                    : int64_t(packedSize(out.TargetPrecision));
        return Zrc::OutOfRange;
      }
      const Zrc rc = target == CType::Numeric
                         ? clientboToNumeric(out, *exact, {.zeroIsPositive = false})
                         : clientboToPacked(out, *exact);
      // Success and warnings pass through unchanged; every other failure is reported as
      // OutOfRange.
      return failed(rc) && !isWarning(rc) ? Zrc::OutOfRange : rc;
    }
    case CType::Decimal64:
    case CType::Decimal128: return decfloatInto(out, value, loaded, target);
    default: return Zrc::UnsupportedConversion;
  }
}

Zrc clientboToDecfloat(OutputValue& out, CType target, const Number& number) {
  const size_t bytes = target == CType::Decimal64 ? narrowBytes : wideBytes;
  out.iValueLength = int64_t(bytes);
  OSSDecfloat value = decfloatOf(out.parms, bytes);
  int loaded = 0;
  // Only a Real starts from its double; other kinds go through decimal text, so their digits never
  // pass through binary floating point.
  if (number.kind == Number::Kind::Real) {
    loaded = value.fromDouble(number.real);
  } else {
    if (number.overflow) return Zrc::OutOfRange;
    std::array<char, 64> room;
    loaded = value.fromString(number.exponentText(room));
  }
  std::array<uint8_t, wideBytes> result{};
  if (loaded != 0 || value.toDecPacked(std::span(result).first(bytes)) != 0) return Zrc::OutOfRange;
  return storeFixed(out, std::span(result).first(bytes));
}

}  // namespace zn8
