// Numbers for character, graphic and binary parameters: the application's number is written as
// text, and the text is framed as the parameter's entry says.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "convert/input_source.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

// Holds the text of any number; the longest is a NUMERIC of 39 digits at the largest scale.
struct NumberText {
  // Each builder starts from an empty text and appends to it, or sets `size` itself; characters
  // past `size` are never read, so `chars` needs no clearing.
  std::array<char, 200> chars;
  size_t size = 0;
  // fitText takes this as the least length that a NUMERIC may be cut to. Other types leave it 0.
  size_t integerSize = 0;  // NUMERIC only: the sign and the digits before the separator

  std::string_view view() const { return {chars.data(), size}; }
  // Neither `put` checks the room: what one builder writes must stay within the 200 characters.
  void put(char c) { chars[size++] = c; }
  void put(std::string_view text) {
    std::ranges::copy(text, chars.begin() + ptrdiff_t(size));
    size += text.size();
  }
};

// Writes from the start of the text and sets `size` outright, so nothing may be put before it. The
// 8-bit types come out as digits too, not as characters.
template <class Integer>
void integerText(const InputValue& value, NumberText& text) {
  const auto number = loadNumber<Integer>(value.pSourceBuff);
  text.size =
      size_t(std::to_chars(text.chars.data(), text.chars.data() + text.chars.size(), number).ptr -
             text.chars.data());
}

// "%1.14e" and "%1.6e", with the exponent's leading zeros removed: 1.50000000000000E+0.
void floatingText(double number, int digits, char separator, NumberText& text) {
  std::array<char, 48> raw;
  const auto end = std::to_chars(raw.data(), raw.data() + raw.size(), number,
                                 std::chars_format::scientific, digits)
                       .ptr;
  std::string_view formatted(raw.data(), size_t(end - raw.data()));
  const size_t e = formatted.find('e');
  if (e == formatted.npos) {  // infinity and NaN, as the runtime spells them
    text.put(formatted);
    return;
  }
  std::string_view mantissa = formatted.substr(0, e), exponent = formatted.substr(e + 1);
  for (char c : mantissa) text.put(c == '.' ? separator : c);
  text.put('E');
  // The sign of the exponent stays even when it is a plus; only the zeros behind it go.
  if (exponent.front() == '-' || exponent.front() == '+') {
    text.put(exponent.front());
    exponent.remove_prefix(1);
  }
  // For "05" this leaves "5". For "00" nothing but zeros is found, the search gives npos, and the
  // min turns that into an empty rest, which is then written as "0".
  exponent = exponent.substr(std::min(exponent.find_first_not_of('0'), exponent.size()));
  text.put(exponent.empty() ? std::string_view("0") : exponent);
}

// Trailing zeros of the fraction go, at most `scale` of them.
void dropTrailingZeros(NumberText& text, size_t scale) {
  for (size_t dropped = 0; dropped < scale && text.size > 0 && text.chars[text.size - 1] == '0';
       ++dropped)
    --text.size;
}

// Puts the separator `s` digits from the end: 12345 at scale 2 gives "123.45" with an integerSize
// of 3.
void numericText(const InputValue& value, NumberText& text) {
  const auto numeric = sourceStruct<NumericStruct>(value);
  std::array<char, 40> room;
  const std::string_view digits = digitsOf(magnitudeOf(numeric), room);
  const size_t n = digits.size();
  const size_t s = size_t(std::max(scaleOf(value, numeric), 0));
  const char separator = value.parms.cDecimalSeparator;
  // In a NUMERIC a sign of 1 means positive, the reverse of the OLE decimal below, where a nonzero
  // sign means negative.
  if (numeric.sign != 1) text.put('-');
  text.integerSize = text.size;
  if (s < n) {
    text.put({digits.data(), n - s});
    text.integerSize = text.size;
    if (s == 0) return;
    text.put(separator);
    text.put({digits.data() + n - s, s});
    dropTrailingZeros(text, s);
    // A fraction of zeros alone leaves a bare separator: 1200 at scale 2 goes from "12.00" to
    // "12." and here to "12".
    if (text.chars[text.size - 1] == separator) --text.size;
    return;
  }
  // No digit stands before the separator, so a zero is written there and more fill the gap: 5 at
  // scale 3 gives "0.005". integerSize still counts the sign at most.
  text.put('0');
  text.put(separator);
  for (size_t i = n; i < s; ++i) text.put('0');
  text.put({digits.data(), n});
  dropTrailingZeros(text, s);
}

// Differs from numericText in three ways: the separator is always a point, zeros at the end of the
// fraction stay (1500 at scale 2 is "15.00"), and a value below one has no zero before the point.
Zrc oleDecimalText(const InputValue& value, NumberText& text) {
  constexpr uint8_t mostScale = 28;
  const auto decimal = sourceStruct<OleDecimal>(value);
  if (decimal.scale > mostScale) return Zrc::OutOfRange;
  const uint128 magnitude = magnitudeOf(decimal);
  // Handled first, so that zero has neither sign nor fraction, whatever its scale.
  if (magnitude == 0) {
    text.put('0');
    return Zrc::Ok;
  }
  std::array<char, 40> room;
  const std::string_view digits = digitsOf(magnitude, room);
  const size_t n = digits.size();
  const size_t scale = decimal.scale;
  if (decimal.sign != 0) text.put('-');
  if (scale == 0) {
    text.put({digits.data(), n});
    return Zrc::Ok;
  }
  // 12345 at scale 2 writes "123", then ".45". 5 at scale 3 writes no whole part, then ".", two
  // zeros and "5".
  if (scale < n) text.put({digits.data(), n - scale});
  text.put('.');
  for (size_t i = n; i < scale; ++i) text.put('0');
  text.put({digits.data() + (scale < n ? n - scale : 0), std::min(scale, n)});
  return Zrc::Ok;
}

// The packed bytes carry no scale of their own here: it comes from SourceScale. The separator is
// always a point, and a failure in any step is reported as OutOfRange.
Zrc packedText(const InputValue& value, NumberText& text) {
  DecimalDigits number;
  const auto packed = packedSource(value);
  if (!packed || failed(decimalFromPacked(*packed, uint8_t(value.SourceScale), number)))
    return Zrc::OutOfRange;
  const auto size = decimalToText(number, '.', text.chars);
  if (!size) return Zrc::OutOfRange;
  text.size = *size;
  return Zrc::Ok;
}

// `width` is in bits, 64 or 128, and settles how many bytes are read from the application's
// buffer. The text is asked for only once the bytes have been taken in.
Zrc decfloatText(const InputValue& value, int width, NumberText& text) {
  OSSDecfloat number(width);
  if (number.fromDecPacked({value.pSourceBuff, number.byteSize()}) != 0 ||
      number.toString(text.chars, text.size) != 0)
    return Zrc::OutOfRange;
  return Zrc::Ok;
}

// Chooses the builder by the application's C type. Only floating and NUMERIC values take the
// application's decimal separator; packed and OLE decimals don't.
Zrc buildText(const InputValue& value, CType type, NumberText& text) {
  const char separator = value.parms.cDecimalSeparator;
  switch (type) {
    case CType::Long: integerText<int32_t>(value, text); return Zrc::Ok;
    case CType::ULong: integerText<uint32_t>(value, text); return Zrc::Ok;
    case CType::Short: integerText<int16_t>(value, text); return Zrc::Ok;
    case CType::UShort: integerText<uint16_t>(value, text); return Zrc::Ok;
    case CType::UBigInt: integerText<uint64_t>(value, text); return Zrc::Ok;
    case CType::BigInt: integerText<int64_t>(value, text); return Zrc::Ok;
    // SQL_C_BIT shares the signed byte's path, so its value is written as a number and isn't
    // checked to be 0 or 1.
    case CType::TinyInt:
    case CType::Bit: integerText<int8_t>(value, text); return Zrc::Ok;
    case CType::UTinyInt: integerText<uint8_t>(value, text); return Zrc::Ok;
    // Six digits after the point make seven significant ones for a float; the fourteen below make
    // fifteen for a double.
    case CType::Float:
      floatingText(loadNumber<float>(value.pSourceBuff), 6, separator, text);
      return Zrc::Ok;
    case CType::Double:
      floatingText(loadNumber<double>(value.pSourceBuff), 14, separator, text);
      return Zrc::Ok;
    case CType::PackedDecimal: return packedText(value, text);
    case CType::Numeric: numericText(value, text); return Zrc::Ok;
    case CType::OleDecimal: return oleDecimalText(value, text);
    // An OLE boolean holds -1 for true; any other nonzero value is written as -1 too.
    case CType::OleBool:
      text.put(loadNumber<int16_t>(value.pSourceBuff) != 0 ? "-1" : "0");
      return Zrc::Ok;
    case CType::Decimal64: return decfloatText(value, 64, text);
    case CType::Decimal128: return decfloatText(value, 128, text);
    default: return Zrc::UnsupportedConversion;
  }
}

// A NUMERIC may lose fraction digits to the parameter's length, with a warning; anything else
// must fit whole.
Zrc fitText(const InputValue& value, CType type, NumberText& text) {
  const size_t room = value.entry.length;
  if (text.size <= room) return Zrc::Ok;
  if (type != CType::Numeric) return Zrc::ValueTooLong;
  if (room < text.integerSize) return Zrc::OutOfRange;
  text.size = room;
  return Zrc::FractionDropped;
}

// `entry.length` counts two-byte characters here, so `width` is twice that in bytes.
Zrc writeGraphic(InputValue& value, std::string_view text, bool fixed) {
  const size_t width = 2 * size_t(value.entry.length);
  // The count is in characters, not bytes, and has to precede the text; it is taken before the
  // conversion, as one character of number text makes one of graphic text.
  if (!fixed) value.writer.number(uint16_t(text.size()), ByteOrder::BigEndian);
  Converter converter(cpUtf8, value.entry.ccsid);
  const ByteSpan room = value.writer.room(2 * text.size() + 2);
  const Converted result = converter.sqlocpcv(asBytes(text), room);
  if (result.status != ConvertStatus::Complete) return Zrc::UnsupportedConversion;
  // The converter wrote straight into the writer's room, so the writer moves on by what was really
  // written, not by what was asked for.
  value.writer.advance(result.written);
  value.substituted = result.substituted;
  // A text of 12 characters in a parameter of 20 has written 24 of 40 bytes and is padded with 16.
  // The min keeps the unsigned difference from wrapping.
  if (fixed)
    value.writer.clientbiWriteGraphicPadded({}, width - std::min(width, result.written),
                                            value.entry.ccsid);
  return Zrc::Ok;
}

// Builds the text, fits it to the length, then frames it by the parameter's type. Nothing is
// written until the first two have succeeded, so a value refused there leaves no bytes in the
// request.
Zrc clientbiConvertStringNum(InputValue& value) {
  const CType type = sourceTypeOf(value.cell.conv);
  NumberText text;
  if (Zrc rc = buildText(value, type, text); failed(rc)) return rc;
  const Zrc fit = fitText(value, type, text);
  if (failed(fit) && !isWarning(fit)) return fit;

  ValueWriter& writer = value.writer;
  Zrc rc = Zrc::Ok;
  switch (baseType(value.entry.type)) {
    case SQLDD_FBYTES:
    case SQLDD_FCSBCS:
    case SQLDD_FCMIXED:
      // Padded, so that the values behind it stay in their places.
      writer.clientbiWritePadded(asBytes(text.view()), value.entry.length);
      break;
    case SQLDD_VBYTES:
    case SQLDD_LVBYTES:
    case SQLDD_VCSBCS:
    case SQLDD_LVCSBCS:
    case SQLDD_VCMIXED:
    case SQLDD_LVCMIXED: writer.clientbiWriteVarLength(asBytes(text.view())); break;
    case SQLDD_FCDBCS: rc = writeGraphic(value, text.view(), true); break;
    case SQLDD_VCDBCS:
    case SQLDD_LVCDBCS: rc = writeGraphic(value, text.view(), false); break;
    default: return Zrc::UnsupportedConversion;
  }
  // An error in framing outranks the warning about lost fraction digits, which is otherwise
  // returned though the value was written.
  return failed(rc) ? rc : fit;
}

}  // namespace

// Gives nullptr for a cell of another conversion function.
InputConverter numberTextInputConverter(const CLIENT_CONV_ENTRY& cell) {
  return cell.convFunction == CLIENT_CONV_STRINGNUM_CONVERSIONS ? clientbiConvertStringNum
                                                                : nullptr;
}

}  // namespace zn8
