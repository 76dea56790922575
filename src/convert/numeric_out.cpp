// Server integers and binary floating-point numbers into the application's C types, and the choice
// of every numeric output converter.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "convert/datetime.h"
#include "convert/numeric_out.h"
#include "convert/output_numbers.h"
#include "platform/nls/nls.h"

namespace zn8 {
namespace {

bool isBigEndian(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_INT2_BE:
    case SQLDD_INT4_BE:
    case SQLDD_INT8_BE:
    case SQLDD_BOOL:
    case SQLDD_CURSOR_BE:
    case SQLDD_FLT4_IEEE_BE:
    case SQLDD_FLT8_IEEE_BE: return true;
    default: return false;
  }
}

ByteOrder orderOf(const OutputValue& out) {
  return isBigEndian(out.entry.type) ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
}

// A date structure from an OLE Automation date, which only the OLE DB row worker asks for.
Zrc dateFromOleDate(OutputValue& out, CType target, double date) {
  const DateTimeStruct layout = *layoutOf(target);
  out.iValueLength = int64_t(sizeOf(layout));
  if (!out.parms.OutputOptions.has(OutputOption::OleDbDates)) return Zrc::UnsupportedConversion;
  if (!isOleDateInRange(date)) return Zrc::OutOfRange;
  std::array<uint8_t, timestampStructSize> bytes;
  writeStruct(layout, clientbiOleDateToTimestamp(date), bytes.data());
  return storeFixed(out, std::span(bytes).first(sizeOf(layout)));
}

Zrc oleDate(OutputValue& out, double date) {
  out.iValueLength = sizeof(double);
  if (!isOleDateInRange(date)) return Zrc::OutOfRange;
  return storeFixedNumber(out, date);
}

// "True" or "False"; a buffer too small for the word and its terminator is refused, not cut.
Zrc booleanText(OutputValue& out, int64_t value, bool wide) {
  if (value != -1 && value != 0) return Zrc::OutOfRange;
  const std::string_view word = value == -1 ? "True" : "False";
  const size_t unit = wide ? 2 : 1;
  out.iValueLength = int64_t(unit * word.size());
  if (out.target.data() && unit * (word.size() + size_t(out.parms.NulSize())) > out.target.size())
    return Zrc::OutOfRange;
  return placeNumericText(out, word, wide);
}

template <size_t Width>
int64_t loadInteger(ByteView bytes, ByteOrder order) {
  if constexpr (Width == 2) return loadNumber<int16_t>(bytes.data(), order);
  if constexpr (Width == 4) return loadNumber<int32_t>(bytes.data(), order);
  return loadNumber<int64_t>(bytes.data(), order);
}

template <size_t Width>
Zrc clientboConvertInt(OutputValue& out) {
  if (out.source.size() != Width) return Zrc::MalformedValue;
  const int64_t v = loadInteger<Width>(out.source, orderOf(out));
  const Number value = Number::integer(v);
  const CLIENT_CONV_CODE conv = out.cell.conv;
  if (conv == convCode("BOOL_X_CHAR") || conv == convCode("BOOL_X_WCHAR"))
    return booleanText(out, v, conv == convCode("BOOL_X_WCHAR"));

  const CType target = targetOf(conv);
  switch (target) {
    case CType::Char:
    case CType::WChar: {
      std::array<char, 24> text;
      const auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
      return placeNumericText(out, {text.data(), size_t(end - text.data())},
                              target == CType::WChar);
    }
    case CType::Binary: {
      out.iValueLength = Width;
      std::array<uint8_t, Width> bytes;
      for (size_t i = 0; i < Width; ++i) bytes[i] = uint8_t(uint64_t(v) >> (8 * i));
      return storeFixed(out, bytes);
    }
    case CType::Float: return storeReal<float>(out, double(v), false);
    case CType::Double: return storeReal<double>(out, double(v), false);
    case CType::Numeric:
      return clientboToNumeric(out, value, {.scaleAbovePrecision = Zrc::InvalidPrecision});
    case CType::OleBool: return clientboToOleBool(out, v != 0);
    case CType::OleDate: return oleDate(out, double(v));
    case CType::Date:
    case CType::Time:
    case CType::Timestamp: return dateFromOleDate(out, target, double(v));
    default: return deliverNumber(out, target, value);
  }
}

// The double of a floating-point value of any of the server's forms.
double readFloat(const OutputValue& out) {
  switch (baseType(out.entry.type)) {
    case SQLDD_FLT8_QXR:
    case SQLDD_FLT4_QXR: return CLI_boShiftDigits(out.source);
    case SQLDD_FLT8_IEEE_BE:
    case SQLDD_FLT8_IEEE_LE: return loadNumber<double>(out.source.data(), orderOf(out));
    default: return loadNumber<float>(out.source.data(), orderOf(out));
  }
}

// d.ddddddddddddddE+ddd for doubles, d.ddddddE+dd for singles, as their C formatting writes them.
std::string_view exponentText(double d, bool eightByte, std::span<char, 40> room) {
  const int digits = eightByte ? 14 : 6;
  const size_t exponentDigits = eightByte ? 3 : 2;
  char* const begin = room.data();
  char* end =
      std::to_chars(begin, begin + room.size(), d, std::chars_format::scientific, digits).ptr;
  const auto e = std::find(begin, end, 'e');
  if (e == end) return {begin, size_t(end - begin)};  // inf and nan
  *e = 'E';
  char* const firstDigit = e + 2;
  size_t given = size_t(end - firstDigit);
  if (given > exponentDigits && *firstDigit == '0') {
    std::copy(firstDigit + 1, end, firstDigit);
    --end;
    --given;
  }
  if (given < exponentDigits) {
    const size_t pad = exponentDigits - given;
    std::copy_backward(firstDigit, end, end + pad);
    std::fill_n(firstDigit, pad, '0');
    end += pad;
  }
  return {begin, size_t(end - begin)};
}

// The shortest text that reads back as the same number, plain or with an exponent, whichever is
// shorter: 0.25, -1234.5, 1E-300.
std::string_view shortestText(double d, bool eightByte, std::span<char, 40> room) {
  char* const begin = room.data();
  char* const end = eightByte ? std::to_chars(begin, begin + room.size(), d).ptr
                              : std::to_chars(begin, begin + room.size(), float(d)).ptr;
  std::replace(begin, end, 'e', 'E');
  return {begin, size_t(end - begin)};
}

// A floating-point number whose text its buffer can't hold whole is cut, with 01004, where the
// digits before its point fit: written plainly, as far as the buffer goes. Its length is that of
// the plain text, whose first characters the buffer holds.
Zrc cutToWholeDigits(OutputValue& out, double d, bool eightByte, bool wide) {
  std::array<char, 400> room;  // the plain text of the largest and the smallest doubles
  char* const begin = room.data();
  const auto [end, error] =
      eightByte ? std::to_chars(begin, begin + room.size(), d, std::chars_format::fixed)
                : std::to_chars(begin, begin + room.size(), float(d), std::chars_format::fixed);
  if (error != std::errc()) return Zrc::OutOfRange;
  const std::string_view plain(begin, size_t(end - begin));
  const size_t whole = std::min(plain.find('.'), plain.size());
  const size_t unit = wide ? 2 : 1;
  const size_t nul = size_t(out.parms.NulSize());
  const size_t characters = out.target.size() / unit;
  if (characters < whole + nul) return Zrc::OutOfRange;
  putAsciiText(out, plain.substr(0, characters - nul), wide, unit * nul,
               out.parms.cDecimalSeparator);
  out.iValueLength = int64_t(unit * plain.size());
  return Zrc::Truncated;
}

template <size_t Width>
Zrc clientboConvertFloat(OutputValue& out) {
  constexpr bool eightByte = Width == 8;
  if (out.source.size() != Width) return Zrc::MalformedValue;
  const double d = readFloat(out);
  const Number value = Number::floating(d, !eightByte);
  const CType target = targetOf(out.cell.conv);
  switch (target) {
    case CType::Float: return storeReal<float>(out, d, eightByte);
    case CType::Double: return storeReal<double>(out, d, false);
    case CType::Char:
    case CType::WChar: {
      std::array<char, 40> room;
      const bool wide = target == CType::WChar;
      const std::string_view text = exponentText(d, eightByte, room);
      const Zrc rc = placeNumericText(out, text, wide);
      if (rc != Zrc::OutOfRange || !out.target.data() || !std::isfinite(d)) return rc;
      // A buffer too small for the full form takes the shortest one where it fits whole: the
      // length told is always that of the text that the buffer holds, or holds the start of.
      const Zrc shortest = placeNumericText(out, shortestText(d, eightByte, room), wide);
      if (shortest != Zrc::OutOfRange) return shortest;
      return cutToWholeDigits(out, d, eightByte, wide);
    }
    case CType::Binary:
      if constexpr (eightByte) {
        out.iValueLength = sizeof(double);
        return storeFixedNumber(out, d);
      } else {
        return storeReal<float>(out, d, true);
      }
    case CType::Numeric: return clientboToNumeric(out, value);
    case CType::OleBool: return clientboToOleBool(out, d != 0);
    case CType::OleDate: return oleDate(out, d);
    case CType::Date:
    case CType::Time:
    case CType::Timestamp: return dateFromOleDate(out, target, d);
    default: return deliverNumber(out, target, value);
  }
}

}  // namespace

Zrc deliverNumber(OutputValue& out, CType target, const Number& value) {
  if (isIntegerTarget(target)) return storeInteger(out, target, value);
  switch (target) {
    case CType::Float: return storeReal<float>(out, value.toDouble(), false);
    case CType::Double: return storeReal<double>(out, value.toDouble(), false);
    case CType::Numeric: return clientboToNumeric(out, value);
    case CType::PackedDecimal: return clientboToPacked(out, value);
    case CType::OleDecimal: return clientboToOleDecimal(out, value);
    case CType::OleCurrency: return clientboToCurrency(out, value);
    case CType::Decimal64:
    case CType::Decimal128: return clientboToDecfloat(out, target, value);
    default: return Zrc::UnsupportedConversion;
  }
}

OutputConverter numericOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  // The codes of single pairs, such as INT4_X_LONG, are the dispatch's own fast arms.
  switch (cell.convFunction) {
    case CLIENT_CONV_INT2_CONVERSIONS: return clientboConvertInt<2>;
    case CLIENT_CONV_INT4_CONVERSIONS: return clientboConvertInt<4>;
    case CLIENT_CONV_INT8_CONVERSIONS: return clientboConvertInt<8>;
    case CLIENT_CONV_FLOAT8_CONVERSIONS: return clientboConvertFloat<8>;
    case CLIENT_CONV_FLOAT4_CONVERSIONS: return clientboConvertFloat<4>;
    case CLIENT_CONV_DECIMAL_CONVERSIONS:
      return targetOf(cell.conv) == CType::Char    ? clientboConvertDecimalToText<false>
             : targetOf(cell.conv) == CType::WChar ? clientboConvertDecimalToText<true>
                                                   : clientboConvertDecimal;
    case CLIENT_CONV_ZONED_CONVERSIONS: return clientboConvertZoned;
    case CLIENT_CONV_STRINGNUM_CONVERSIONS: return clientboConvertStringNum;
    case CLIENT_CONV_DECFLOAT_CONVERSIONS: return clientboConvertDecfloat;
    default: return nullptr;
  }
}

}  // namespace zn8
