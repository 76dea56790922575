// The number value type and the stores that every numeric output converter shares.
#include "convert/output_numbers.h"

#include <zn8cli.h>

#include <charconv>
#include <cstring>

#include "convert/input_source.h"
#include "convert/plain_text.h"
#include "platform/decimal/decimal.h"
#include "platform/nls/nls.h"

namespace zn8 {
namespace {

// Digits of 0 count as none, so that a precision of 0 holds only 0.
int significantDigits(uint128 magnitude) { return magnitude == 0 ? 0 : digitCount(magnitude); }

void storeLittleEndian(uint8_t* to, uint128 value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i, value >>= 8) to[i] = uint8_t(value);
}

}  // namespace

Zrc storeFixed(OutputValue& out, ByteView bytes) {
  if (!out.target.data()) return Zrc::Ok;
  if (out.target.size() < bytes.size()) return Zrc::OutOfRange;
  std::memcpy(out.target.data(), bytes.data(), bytes.size());
  out.iTargetBytesWritten = bytes.size();
  return Zrc::Ok;
}

Zrc storeInteger(OutputValue& out, CType target, const Number& value) {
  switch (target) {
    case CType::Short: return clientboStoreInteger<int16_t>(out, value);
    case CType::UShort: return clientboStoreInteger<uint16_t>(out, value);
    case CType::Long: return clientboStoreInteger<int32_t>(out, value);
    case CType::ULong: return clientboStoreInteger<uint32_t>(out, value);
    case CType::BigInt: return clientboStoreInteger<int64_t>(out, value);
    case CType::UBigInt: return clientboStoreInteger<uint64_t>(out, value);
    case CType::TinyInt: return clientboStoreInteger<int8_t>(out, value);
    case CType::UTinyInt: return clientboStoreInteger<uint8_t>(out, value);
    case CType::Bit: return clientboStoreInteger<uint8_t, true>(out, value);
    default: return Zrc::UnsupportedConversion;
  }
}

Zrc clientboToNumeric(OutputValue& out, const Number& value, NumericRules rules) {
  out.iValueLength = sizeof(SQL_NUMERIC_STRUCT);
  const int precision = out.TargetPrecision, scale = int{out.TargetScale};
  if (scale > precision) return rules.scaleAbovePrecision;
  if (scale < 0) return Zrc::InvalidPrecision;
  const auto exact = value.toExact();
  if (!exact) return Zrc::OutOfRange;
  bool dropped = false;
  if (exact->overflow) return Zrc::OutOfRange;
  const auto scaled = exact->at(scale, dropped);
  // A value that needs no more than 39 digits at the scale is merely out of range.
  constexpr int mostDigits = maxExactDigits + 1;
  if (!scaled)
    return digitCount(exact->coefficient) + (scale - exact->scale) <= mostDigits
               ? Zrc::OutOfRange
               : rules.scalingOverflow;
  if (significantDigits(*scaled) > precision) return Zrc::OutOfRange;

  std::array<uint8_t, sizeof(SQL_NUMERIC_STRUCT)> bytes{};
  bytes[offsetof(SQL_NUMERIC_STRUCT, precision)] = uint8_t(precision);
  bytes[offsetof(SQL_NUMERIC_STRUCT, scale)] = uint8_t(scale);
  const bool positive = !exact->negative || (rules.zeroIsPositive && *scaled == 0);
  bytes[offsetof(SQL_NUMERIC_STRUCT, sign)] = positive ? 1 : 0;
  storeLittleEndian(&bytes[offsetof(SQL_NUMERIC_STRUCT, val)], *scaled, SQL_MAX_NUMERIC_LEN);
  const Zrc rc = storeFixed(out, bytes);
  return failed(rc) ? rc : dropped ? Zrc::FractionDropped : Zrc::Ok;
}

Zrc clientboToPacked(OutputValue& out, const Number& value) {
  const int precision = out.TargetPrecision, scale = int{out.TargetScale};
  const size_t width = size_t(precision) / 2 + 1;
  out.iValueLength = int64_t(width);
  if (scale < 0 || scale > precision || precision > int(mostPackedDigits))
    return Zrc::InvalidPrecision;
  const auto exact = value.toExact();
  if (!exact) return Zrc::OutOfRange;
  bool dropped = false;
  auto digits = exact->at(scale, dropped);
  if (!digits || significantDigits(*digits) > precision) return Zrc::OutOfRange;

  std::array<uint8_t, mostPackedDigits / 2 + 1> packed{};
  const ByteSpan bytes = std::span(packed).first(width);
  bytes[width - 1] = exact->negative && *digits != 0 ? packedMinus : packedPlus;
  for (size_t nibble = 1; *digits != 0; ++nibble, *digits /= 10) {
    const size_t at = width - 1 - nibble / 2;
    bytes[at] |= uint8_t(*digits % 10) << (nibble % 2 == 0 ? 0 : 4);
  }
  return storeFixed(out, bytes);
}

Zrc clientboToOleDecimal(OutputValue& out, const Number& value) {
  constexpr int maxScale = 28;
  constexpr uint128 limit = uint128(1) << 96;
  out.iValueLength = sizeof(OleDecimal);
  auto exact = value.toExact();
  if (!exact || exact->overflow) return Zrc::OutOfRange;
  bool dropped = exact->lostFraction;
  while (exact->coefficient >= limit || exact->scale > maxScale) {
    if (exact->scale == 0) return Zrc::OutOfRange;
    dropped |= exact->coefficient % 10 != 0;
    exact->coefficient /= 10;
    --exact->scale;
  }
  if (!out.target.data()) return Zrc::Ok;
  if (out.target.size() < sizeof(OleDecimal)) return Zrc::OutOfRange;
  // The reserved bytes are the consumer's own.
  constexpr uint8_t oleNegative = 0x80;
  uint8_t* to = out.target.data();
  to[offsetof(OleDecimal, scale)] = uint8_t(exact->scale);
  to[offsetof(OleDecimal, sign)] = exact->negative ? oleNegative : 0;
  storeNumber(to + offsetof(OleDecimal, high), uint32_t(exact->coefficient >> 64));
  storeNumber(to + offsetof(OleDecimal, low), uint64_t(exact->coefficient));
  out.iTargetBytesWritten = sizeof(OleDecimal);
  return dropped ? Zrc::FractionDropped : Zrc::Ok;
}

Zrc clientboToCurrency(OutputValue& out, const Number& value) {
  constexpr int currencyScale = 4;
  out.iValueLength = sizeof(int64_t);
  const auto exact = value.toExact();
  if (!exact) return Zrc::OutOfRange;
  bool dropped = false;
  const auto scaled = exact->at(currencyScale, dropped);
  const uint128 highest = exact->negative ? uint128(1) << 63 : uint128(INT64_MAX);
  if (!scaled || *scaled > highest) return Zrc::OutOfRange;
  const auto units = int64_t(exact->negative ? 0 - uint64_t(*scaled) : uint64_t(*scaled));
  const Zrc rc = storeFixedNumber(out, units);
  return failed(rc) ? rc : dropped ? Zrc::FractionDropped : Zrc::Ok;
}

Zrc clientboToOleBool(OutputValue& out, bool isTrue) {
  out.iValueLength = sizeof(int16_t);
  return storeFixedNumber(out, int16_t(isTrue ? -1 : 0));
}

void putAsciiText(OutputValue& out, std::string_view text, bool wide, size_t nulSize,
                  char separator) {
  uint8_t* to = out.target.data();
  if (!wide && separator == 0) {
    std::memcpy(to, text.data(), text.size());
  } else if (!wide) {
    for (size_t i = 0; i < text.size(); ++i) to[i] = uint8_t(text[i] == '.' ? separator : text[i]);
  } else if (separator == 0 &&
             copyAsciiUnits(asBytes(text), out.target, text.size(),
                            out.parms.wideOrder() != ByteOrder::BigEndian) == text.size()) {
    // Widened a word at a time.
  } else {
    // Each character's byte and the zero beside it, in the wide code page's order.
    const size_t low = out.parms.wideOrder() == ByteOrder::BigEndian ? 1 : 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i] == '.' && separator != 0 ? separator : text[i];
      to[2 * i + low] = uint8_t(c);
      to[2 * i + 1 - low] = 0;
    }
  }
  out.iTargetBytesWritten = (wide ? 2 : 1) * text.size();
  putTerminator(to + out.iTargetBytesWritten, nulSize);
}

Zrc placeNumericText(OutputValue& out, std::string_view text, bool wide) {
  const size_t unit = wide ? 2 : 1;
  const size_t nulSize = unit * size_t(out.parms.NulSize());
  const size_t length = unit * text.size();
  out.iValueLength = int64_t(length);
  if (!out.target.data()) return Zrc::Ok;

  size_t count = text.size();
  Zrc rc = Zrc::Ok;
  if (length + nulSize > out.target.size()) {
    const bool mayCut = out.parms.OutputOptions.has(OutputOption::OleDbTextCut);
    if (!mayCut || out.target.size() < unit || text.empty()) return Zrc::OutOfRange;
    count = out.target.size() / unit;
    rc = Zrc::Truncated;
  }
  // A text that was cut has no terminator.
  putAsciiText(out, text.substr(0, count), wide, rc == Zrc::Ok ? nulSize : 0,
               out.parms.cDecimalSeparator);
  return rc;
}

std::optional<Number> readPacked(ByteView bytes, int precision, int scale) {
  DecimalDigits digits;
  if (bytes.size() != packedSize(unsigned(precision))) return std::nullopt;
  if (failed(decimalFromPacked(bytes, unsigned(scale), digits))) return std::nullopt;
  return Number::fromDigits(digits);
}

std::optional<Number> readZoned(ByteView bytes, int scale) {
  DecimalDigits digits;
  if (failed(decimalFromZoned(bytes, unsigned(scale), digits))) return std::nullopt;
  return Number::fromDigits(digits);
}

}  // namespace zn8
