// Numeric parameter values: any application number, text or OLE DB value into a server integer,
// floating-point, DECIMAL or DECFLOAT value, and numbers into character parameters.
//
// Every source is read into the one Number and stored through the one range-checked template; what
// differs between sources (which syntax a text has, whether a dropped fraction warns) is said by
// the reader.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "convert/convert.h"
#include "convert/datetime.h"
#include "convert/input_source.h"
#include "convert/numbers.h"
#include "platform/text.h"

namespace zn8 {
namespace {

struct Source {
  Number number;
  // Text is a numeric literal: a DECIMAL that can't hold its fraction refuses it (22001), an
  // integer only warns of the fraction that it drops (01004).
  bool refusesCutFraction = false;
  bool warnsOnFraction = false;
  bool fractionCut = false;      // digits of the fraction went already as the text was read
  bool warnsOnRounding = false;  // decimal digits that a DECFLOAT rounds are worth a warning
  // A packed decimal of more digits than `number` holds keeps them all for decimal targets.
  std::optional<DecimalDigits> digits;

  Zrc toDigits(DecimalDigits& result) const {
    if (!digits) return number.toDigits(result);
    result = *digits;
    return Zrc::Ok;
  }
};

// The longest text of a number that is read, after its terminator and trailing blanks go.
constexpr size_t numberTextRoom = 512;

// The server type that a value is stored as, from its data descriptor entry.
enum class Target { Int2, Int4, Int8, Real, Double, Decimal, Decfloat, Zoned, TruthValue, Other };

Target targetOf(const DDEntry& entry) {
  switch (baseType(entry.type)) {
    case SQLDD_INT2_BE:
    case SQLDD_INT2_LE:
    case SQLDD_BOOL: return Target::Int2;
    case SQLDD_INT4_BE:
    case SQLDD_INT4_LE: return Target::Int4;
    case SQLDD_INT8_BE:
    case SQLDD_INT8_LE: return Target::Int8;
    case SQLDD_FLT4_IEEE_BE:
    case SQLDD_FLT4_IEEE_LE: return Target::Real;
    case SQLDD_FLT8_IEEE_BE:
    case SQLDD_FLT8_IEEE_LE: return Target::Double;
    case SQLDD_DECIMAL: return Target::Decimal;
    case SQLDD_ZONED:
    case SQLDD_ZONED2: return Target::Zoned;
    case SQLDD_DECFLOAT: return Target::Decfloat;
    case SQLDD_BOOLEAN: return Target::TruthValue;
    default: return Target::Other;
  }
}

ByteOrder orderOf(const DDEntry& entry) {
  switch (baseType(entry.type)) {
    case SQLDD_INT2_BE:
    case SQLDD_INT4_BE:
    case SQLDD_INT8_BE:
    case SQLDD_FLT4_IEEE_BE:
    case SQLDD_FLT8_IEEE_BE: return ByteOrder::BigEndian;
    default: return ByteOrder::LittleEndian;
  }
}

// ---- Text ----

Zrc numberText(InputValue& value, bool wide, std::span<char> room, std::string_view& text) {
  if (Zrc rc = asciiSourceText(value, wide, room, text); failed(rc)) return rc;
  if (value.parms.InputOptions.has(InputOption::DecimalComma)) {
    if (const size_t comma = text.find(','); comma != text.npos) room[comma] = '.';
  }
  return Zrc::Ok;
}

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

// A double the way the exact parser reads it: a sign, digits, a point and an exponent; no
// hexadecimal, infinity or NaN.
Zrc parseDouble(std::string_view text, double& result) {
  text = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  result = 0;
  if (text.empty()) return Zrc::NotANumber;
  const bool negative = text.front() == '-';
  if (text.front() == '+' || negative) text.remove_prefix(1);
  if (text.empty() || !(isAsciiDigit(text.front()) || text.front() == '.')) return Zrc::NotANumber;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (end == text.data()) return Zrc::NotANumber;
  if (!isBlank({end, size_t(text.data() + text.size() - end)})) return Zrc::NotANumber;
  if (error == std::errc::result_out_of_range) return Zrc::OutOfRange;
  if (negative) result = -result;
  return Zrc::Ok;
}

Zrc readText(InputValue& value, bool wide, Target target, Source& source) {
  std::array<char, numberTextRoom> room;
  std::string_view text;
  if (Zrc rc = numberText(value, wide, room, text); failed(rc))
    return rc == Zrc::InvalidCharacters ? Zrc::NotANumber : rc;
  if (target == Target::Real || target == Target::Double) {
    double real = 0;
    if (Zrc rc = parseDouble(text, real); failed(rc)) return rc;
    source.number = Number::floating(real);
    return Zrc::Ok;
  }
  // Empty or blank text is no number: an empty field of a form is not a zero.
  if (isBlank(text)) return Zrc::NotANumber;
  DecimalDigits digits;
  bool inexact = false;
  const Zrc rc = decimalFromText(text, DecimalSyntax::Exponent, digits, &inexact);
  if (rc == Zrc::InvalidCharacters) return Zrc::NotANumber;
  if (failed(rc)) return rc;
  source.number = Number::fromDigits(digits, inexact);
  source.refusesCutFraction = target == Target::Decimal || target == Target::Zoned;
  source.warnsOnFraction = !source.refusesCutFraction;
  source.fractionCut = inexact;
  source.warnsOnRounding = true;
  return Zrc::Ok;
}

// ---- Structures ----

// A scale below 0 multiplies the magnitude.
Number fromMagnitude(uint128 magnitude, bool negative, int scale) {
  if (scale >= 0) return Number::exact(negative, magnitude, scale);
  DecimalDigits digits;
  decimalFromMagnitude(magnitude, negative, int16_t(scale), digits);
  return Number::fromDigits(digits);
}

// One structure is one number, whatever the column that it is for.
Source readNumeric(const InputValue& value) {
  const auto numeric = sourceStruct<NumericStruct>(value);
  return {fromMagnitude(magnitudeOf(numeric), numeric.sign != 1, scaleOf(value, numeric))};
}

Source readOleDecimal(const InputValue& value) {
  const auto decimal = sourceStruct<OleDecimal>(value);
  return {.number = fromMagnitude(magnitudeOf(decimal), decimal.sign != 0, decimal.scale),
          .warnsOnRounding = true};
}

Zrc readPacked(const InputValue& value, Source& source) {
  DecimalDigits digits;
  const auto packed = packedSource(value);
  // A damaged packed number is as unusable as one out of range.
  if (!packed || failed(decimalFromPacked(*packed, uint8_t(value.SourceScale), digits)))
    return Zrc::OutOfRange;
  source.number = Number::fromDigits(digits);
  source.warnsOnRounding = true;
  if (digits.count > maxExactDigits) source.digits = digits;
  return Zrc::Ok;
}

Zrc readDecfloat(const InputValue& value, int width, Source& source) {
  OSSDecfloat decfloat(width);
  if (decfloat.fromDecPacked({value.pSourceBuff, decfloat.byteSize()}) != 0) return Zrc::OutOfRange;
  std::array<char, OSSDecfloat::longestText + 1> text;
  size_t length = 0;
  DecimalDigits digits;
  if (decfloat.toString(text, length) != 0 ||
      failed(decimalFromText({text.data(), length}, DecimalSyntax::Exponent, digits)))
    return Zrc::OutOfRange;  // infinity and NaN have no place in a fixed-point value
  source.number = Number::fromDigits(digits);
  source.warnsOnRounding = true;
  return Zrc::Ok;
}

// A 16-digit decimal float for a SMALLINT is rounded by the connection's mode; every other
// decimal float is truncated, as the other numbers are.
Zrc roundDecfloat(const InputValue& value, Source& source) {
  OSSDecfloat decfloat(64);
  if (const auto mode = OSSDecfloat::roundingOf(value.parms.iDecfloatRounding))
    decfloat.rounding = *mode;
  int32_t rounded = 0;
  if (decfloat.fromDecPacked({value.pSourceBuff, decfloat.byteSize()}) != 0 ||
      decfloat.toSInt32(rounded) != 0)
    return Zrc::OutOfRange;
  source.number = Number::integer(rounded);
  return Zrc::Ok;
}

// ---- OLE Automation dates ----

// A date, time or timestamp structure as an OLE Automation date; a time alone is of day 0.
Zrc oleDateOf(const InputValue& value, CType type, double& date) {
  constexpr int16_t dayZeroYear = 1899;
  constexpr uint16_t dayZeroMonth = 12, dayZeroDay = 30;
  const DateTimeStruct layout = *layoutOf(type);
  DateTimeFields fields = readStruct(layout, value.pSourceBuff);
  if (layout == DateTimeStruct::Time) {
    fields.year = dayZeroYear, fields.month = dayZeroMonth, fields.day = dayZeroDay;
  } else if (fields.month < 1 || fields.month > 12) {
    return Zrc::InvalidDatetime;
  }
  date = clientboTimestampToOleDate(fields);
  return Zrc::Ok;
}

// ---- Reading any source ----

template <class Raw>
Number integerOf(const InputValue& value) {
  const Raw raw = loadNumber<Raw>(value.pSourceBuff);
  if constexpr (std::is_signed_v<Raw>)
    return Number::integer(raw);
  else
    return Number::unsignedInteger(raw);
}

Zrc readSource(InputValue& value, CType type, Target target, Source& source) {
  switch (type) {
    case CType::Short: source.number = integerOf<int16_t>(value); return Zrc::Ok;
    case CType::UShort: source.number = integerOf<uint16_t>(value); return Zrc::Ok;
    case CType::Long: source.number = integerOf<int32_t>(value); return Zrc::Ok;
    case CType::ULong: source.number = integerOf<uint32_t>(value); return Zrc::Ok;
    case CType::BigInt: source.number = integerOf<int64_t>(value); return Zrc::Ok;
    case CType::UBigInt: source.number = integerOf<uint64_t>(value); return Zrc::Ok;
    case CType::TinyInt:
    case CType::Bit: source.number = integerOf<int8_t>(value); return Zrc::Ok;
    case CType::UTinyInt: source.number = integerOf<uint8_t>(value); return Zrc::Ok;
    case CType::Float:
      source.number = Number::floating(loadNumber<float>(value.pSourceBuff), true);
      return Zrc::Ok;
    case CType::Double:
      source.number = Number::floating(loadNumber<double>(value.pSourceBuff));
      return Zrc::Ok;
    case CType::Numeric: source = readNumeric(value); return Zrc::Ok;
    case CType::OleDecimal: source = readOleDecimal(value); return Zrc::Ok;
    case CType::PackedDecimal: return readPacked(value, source);
    case CType::OleBool:
      source.number = Number::integer(loadNumber<int16_t>(value.pSourceBuff) != 0 ? -1 : 0);
      return Zrc::Ok;
    case CType::Char: return readText(value, false, target, source);
    case CType::WChar:
    case CType::DbChar: return readText(value, true, target, source);
    case CType::Decimal64:
      if (target == Target::Int2) return roundDecfloat(value, source);
      return readDecfloat(value, 64, source);
    case CType::Decimal128: return readDecfloat(value, 128, source);
    case CType::Date:
    case CType::Time:
    case CType::Timestamp: {
      if (!value.parms.InputOptions.has(InputOption::OleDbApp)) return Zrc::UnsupportedConversion;
      double date = 0;
      if (Zrc rc = oleDateOf(value, type, date); failed(rc)) return rc;
      source.number = Number::floating(date);
      return Zrc::Ok;
    }
    default: return Zrc::UnsupportedConversion;
  }
}

// ---- Storing ----

// What a dropped fraction makes of a stored value.
Zrc afterFraction(const Source& source, bool dropped) {
  if (!dropped && !source.fractionCut) return Zrc::Ok;
  return source.refusesCutFraction ? Zrc::ValueTooLong
         : source.warnsOnFraction  ? Zrc::Truncated
                                   : Zrc::Ok;
}

template <class Target>
Zrc storeAs(InputValue& value, const Source& source) {
  Target stored{};
  const auto [rc, dropped] = storeChecked<InputRules>(source.number, stored);
  if (failed(rc)) return rc;
  const Zrc fraction = afterFraction(source, dropped);
  if (failed(fraction) && !isWarning(fraction)) return fraction;
  value.writer.number(stored, orderOf(value.entry));
  return fraction;
}

// ODBC's rule for a number as a truth value: 0 and 1 are false and true; one above 0 and below 2,
// other than 1, loses its fraction (22001); one below 0, or of 2 and above, is out of range
// (22003). An OLE DB true (-1) is true.
Zrc truthOf(const Source& source, CType type, bool& isTrue) {
  const Number& number = source.number;
  isTrue = !number.isZero();
  if (type == CType::OleBool || !isTrue) return Zrc::Ok;
  if (number.negative || number.overflow) return Zrc::OutOfRange;
  if (number.kind == Number::Kind::Real) {
    if (!std::isfinite(number.real) || number.real >= 2) return Zrc::OutOfRange;
    return number.real == 1 ? Zrc::Ok : Zrc::ValueTooLong;
  }
  if (number.whole() >= 2) return Zrc::OutOfRange;
  const bool fraction = number.hasFraction() || number.lostFraction || source.fractionCut;
  return fraction || number.whole() == 0 ? Zrc::ValueTooLong : Zrc::Ok;
}

// A BOOLEAN is one byte, 0 or 1; a parameter bound as SQL_BIT for a server that takes no BOOLEAN
// is a small integer of the same value.
Zrc storeTruthValue(InputValue& value, CType type, Target target, const Source& source) {
  bool isTrue = false;
  if (const Zrc rc = truthOf(source, type, isTrue); failed(rc)) return rc;
  if (target == Target::TruthValue) {
    const uint8_t byte = isTrue ? 1 : 0;
    value.writer.clientbiWriteBytes({&byte, 1});
    return Zrc::Ok;
  }
  return storeAs<int16_t>(value, {Number::integer(isTrue ? 1 : 0)});
}

// The digits of a value for a packed or zoned entry, whose precision and scale must be sound.
Zrc decimalDigitsFor(const InputValue& value, const Source& source, DecimalDigits& digits) {
  if (Zrc rc = source.toDigits(digits); failed(rc)) return rc;
  const unsigned precision = value.entry.precision(), scale = value.entry.scale();
  return precision == 0 || scale > precision ? Zrc::InvalidValue : Zrc::Ok;
}

Zrc storePacked(InputValue& value, const Source& source) {
  DecimalDigits digits;
  if (Zrc rc = decimalDigitsFor(value, source, digits); failed(rc)) return rc;
  const unsigned precision = value.entry.precision(), scale = value.entry.scale();
  std::array<uint8_t, packedSize(UINT8_MAX)> packed;
  const ByteSpan field(packed.data(), packedSize(precision));
  bool dropped = false;
  if (Zrc rc = decimalToPacked(digits, precision, scale, field, &dropped); failed(rc)) return rc;
  if (Zrc rc = afterFraction(source, dropped); failed(rc)) return rc;
  value.writer.clientbiWriteBytes(field);
  return Zrc::Ok;
}

// Plain text, [-]digits[.digits] and blanks after it, read in one pass into the nibbles of a
// packed decimal of up to 2 * sizeof(Word) - 1 digits. A terminator inside the given length ends
// the text, as it would for any C string. Nothing for a text of any other form, one with more
// digits on either side of the point than the column has, or one that the general reader would
// not take.
template <class Word>
class PlainDecimalText {
 public:
  PlainDecimalText(ByteView bytes, bool decimalComma)
      : at_(reinterpret_cast<const char*>(bytes.data())),
        end_(at_ + bytes.size()),
        decimalComma_(decimalComma) {}

  std::optional<Word> pack(unsigned precision, unsigned scale) {
    const char* const start = at_;
    negative_ = at_ < end_ && *at_ == '-';
    at_ += negative_;
    const char* const first = at_;
    while (at_ < end_ && *at_ == '0') ++at_;
    Word packed = 0;
    size_t whole = 0, fraction = 0;
    if (!digits(packed, whole, precision - scale)) return std::nullopt;
    const bool point = at_ < end_ && (*at_ == '.' || (*at_ == ',' && decimalComma_));
    at_ += point;
    if (point && !digits(packed, fraction, scale)) return std::nullopt;
    const char* const textEnd = at_;
    while (at_ < end_ && *at_ == ' ') ++at_;
    if ((at_ != end_ && *at_ != '\0') || textEnd == first + point) return std::nullopt;
    if (size_t(textEnd - start) > numberTextRoom) return std::nullopt;
    // A negative zero keeps whatever sign the general reader gives it.
    if (negative_ && packed == 0) return std::nullopt;
    // The fraction is filled out to the column's scale.
    packed <<= 4 * (scale - fraction);
    return packed << 4 | (negative_ ? packedMinus : packedPlus);
  }

 private:
  // The digits up to the next other character, into `packed`: false where they are more than
  // `most`.
  bool digits(Word& packed, size_t& count, size_t most) {
    for (; at_ < end_ && isAsciiDigit(*at_); ++at_, ++count) {
      if (count == most) return false;
      packed = packed << 4 | Word(*at_ - '0');
    }
    return true;
  }

  const char* at_;
  const char* const end_;
  const bool decimalComma_;
  bool negative_ = false;
};

// The packed form's bytes, most significant first.
template <class Word>
void writePacked(InputValue& value, Word packed, unsigned precision) {
  const size_t size = packedSize(precision);
  const ByteSpan field = value.writer.room(size);
  if constexpr (sizeof(Word) == sizeof(uint64_t)) {
    // All of them by one store: the word's top bytes are the field's.
    std::array<uint8_t, sizeof(uint64_t)> bytes;
    storeNumber(bytes.data(), uint64_t(packed) << (CHAR_BIT * (sizeof(uint64_t) - size)),
                ByteOrder::BigEndian);
    if (size == bytes.size()) {
      std::memcpy(field.data(), bytes.data(), bytes.size());
    } else {
      std::memcpy(field.data(), bytes.data(), size);
    }
  } else {
    for (size_t i = size; i-- > 0; packed >>= CHAR_BIT) field[i] = uint8_t(packed);
  }
  value.writer.advance(size);
}

template <class Word>
std::optional<Zrc> packPlainText(InputValue& value, ByteView bytes, unsigned precision,
                                 unsigned scale) {
  const bool decimalComma = value.parms.InputOptions.has(InputOption::DecimalComma);
  const std::optional<Word> packed =
      PlainDecimalText<Word>(bytes, decimalComma).pack(precision, scale);
  if (!packed) return std::nullopt;
  writePacked(value, *packed, precision);
  return Zrc::Ok;
}

// Plain text with no more digits on either side of the point than the column has, laid straight
// into the packed decimal in one pass over the application's bytes: an array insert meets it in
// every row. Nothing for any other text, which the general reader takes, and refuses, rounds or
// warns of.
std::optional<Zrc> storePlainTextPacked(InputValue& value) {
  constexpr unsigned digitsInLong = 2 * sizeof(uint64_t) - 1,
                     digitsInWide = 2 * sizeof(uint128) - 1;
  const unsigned precision = value.entry.precision(), scale = value.entry.scale();
  if (precision == 0 || scale > precision || precision > digitsInWide) return std::nullopt;
  ByteView bytes;
  if (failed(sourceText(value, 1, bytes))) return std::nullopt;
  return precision <= digitsInLong ? packPlainText<uint64_t>(value, bytes, precision, scale)
                                   : packPlainText<uint128>(value, bytes, precision, scale);
}

// ZONED travels one digit a byte, in the zones of its kind.
Zrc storeZoned(InputValue& value, const Source& source) {
  DecimalDigits digits;
  if (Zrc rc = decimalDigitsFor(value, source, digits); failed(rc)) return rc;
  const unsigned precision = value.entry.precision(), scale = value.entry.scale();
  const ZoneStyle style =
      baseType(value.entry.type) == SQLDD_ZONED ? ZoneStyle::Ebcdic : ZoneStyle::Ascii;
  bool dropped = false;
  if (Zrc rc = decimalToZoned(digits, style, scale, value.writer.room(precision), &dropped);
      failed(rc))
    return rc;
  if (Zrc rc = afterFraction(source, dropped); failed(rc)) return rc;
  value.writer.advance(precision);
  return Zrc::Ok;
}

Zrc writeDecfloat(InputValue& value, const OSSDecfloat& decfloat) {
  std::array<uint8_t, 16> bytes;
  const ByteSpan field(bytes.data(), decfloat.byteSize());
  if (decfloat.toDecPacked(field) != 0) return Zrc::OutOfRange;
  std::ranges::reverse(field);  // the server's order: most significant byte first
  value.writer.clientbiWriteBytes(field);
  return Zrc::Ok;
}

// The width in bits of a DECFLOAT that takes `bytes`; none for a length that no DECFLOAT has.
std::optional<int> decfloatWidth(size_t bytes) {
  if (bytes != shortDecfloat.bytes && bytes != longDecfloat.bytes) return std::nullopt;
  return int(bytes * CHAR_BIT);
}

Zrc storeDecfloat(InputValue& value, CType type, const Source& source) {
  const std::optional<int> width = decfloatWidth(value.entry.length);
  if (!width) return Zrc::InvalidValue;
  OSSDecfloat decfloat(*width);
  if (const auto mode = OSSDecfloat::roundingOf(value.parms.iDecfloatRounding))
    decfloat.rounding = *mode;

  const Number& number = source.number;
  int failure = 0;
  if (number.kind == Number::Kind::Real) {
    failure = decfloat.fromDouble(number.real);
  } else if (!source.digits && number.scale == 0 && !number.overflow &&
             number.coefficient <= UINT64_MAX) {
    const auto magnitude = uint64_t(number.coefficient);
    failure = !number.negative          ? decfloat.fromUInt64(magnitude)
              : magnitude <= 1ull << 63 ? decfloat.fromSInt64(int64_t(0 - magnitude))
                                        : 1;
  } else {
    failure = 1;
  }
  if (failure != 0 && number.kind == Number::Kind::Exact) {
    DecimalDigits digits;
    std::array<char, DecimalDigits::capacity + 8> text;
    const auto length =
        failed(source.toDigits(digits)) ? std::nullopt : decimalToText(digits, '.', text);
    failure = length ? decfloat.fromString({text.data(), *length}) : 1;
  }
  if (failure != 0) return Zrc::OutOfRange;
  const Zrc rc = writeDecfloat(value, decfloat);
  // Binary numbers and NUMERIC structures are rounded to the target's digits without a warning.
  const bool warns = type != CType::Numeric && source.warnsOnRounding;
  if (failed(rc) || !warns || (decfloat.status & OSSDecfloat::inexact) == 0) return rc;
  return Zrc::Truncated;
}

// DECFLOAT text is read by the decimal floating-point reader itself, and decimal floating point is
// moved between widths by it, so that nothing is rounded twice.
Zrc convertToDecfloat(InputValue& value, CType type) {
  const std::optional<int> bits = decfloatWidth(value.entry.length);
  if (!bits) return Zrc::InvalidValue;
  const int width = *bits;
  OSSDecfloat target(width);
  const auto mode = OSSDecfloat::roundingOf(value.parms.iDecfloatRounding);
  if (mode) target.rounding = *mode;

  if (type == CType::Char || type == CType::WChar || type == CType::DbChar) {
    std::array<char, numberTextRoom> room;
    std::string_view text;
    const bool wide = type != CType::Char;
    if (Zrc rc =
            wide ? asciiSourceText(value, true, room, text) : numberText(value, false, room, text);
        failed(rc))
      return rc;
    if (isBlank(text)) return Zrc::NotANumber;
    if (target.fromString(text) != 0) return Zrc::OutOfRange;
  } else if (type == CType::Decimal64 || type == CType::Decimal128) {
    OSSDecfloat source(type == CType::Decimal64 ? 64 : 128);
    if (source.fromDecPacked({value.pSourceBuff, source.byteSize()}) != 0) return Zrc::OutOfRange;
    if (source.width() == width) {
      target = source;
      target.status = 0;
    } else if ((width == 64 ? source.toDecfloat16(target) : source.toDecfloat34(target)) != 0) {
      return Zrc::OutOfRange;
    }
  } else {
    Source source;
    if (Zrc rc = readSource(value, type, Target::Decfloat, source); failed(rc)) return rc;
    return storeDecfloat(value, type, source);
  }
  const Zrc rc = writeDecfloat(value, target);
  if (failed(rc) || (target.status & OSSDecfloat::inexact) == 0) return rc;
  return Zrc::Truncated;
}

Zrc copyBinary(InputValue& value, size_t size) {
  if (value.iSourceByteLength != int64_t(size)) return Zrc::OutOfRange;
  value.writer.clientbiWriteBytes({value.pSourceBuff, size});
  return Zrc::Ok;
}

Zrc convertToNumber(InputValue& value) {
  const CType type = sourceTypeOf(value.cell.conv);
  const Target target = targetOf(value.entry);
  if (target == Target::Decfloat) return convertToDecfloat(value, type);

  static constexpr size_t widths[] = {2, 4, 8, 4, 8};
  if (type == CType::Binary) {
    if (target == Target::Decimal) return copyBinary(value, packedSize(value.entry.precision()));
    if (target == Target::Zoned) return copyBinary(value, value.entry.precision());
    if (target == Target::TruthValue) return copyBinary(value, 1);
    if (target == Target::Other) return Zrc::UnsupportedConversion;
    return copyBinary(value, widths[size_t(target)]);
  }
  if (type == CType::Char && target == Target::Decimal) {
    if (const auto stored = storePlainTextPacked(value)) return *stored;
  }
  Source source;
  if (Zrc rc = readSource(value, type, target, source); failed(rc)) return rc;
  if (value.truthValue && target == Target::Int2)
    return storeTruthValue(value, type, target, source);
  switch (target) {
    case Target::Int2: return storeAs<int16_t>(value, source);
    case Target::Int4: return storeAs<int32_t>(value, source);
    case Target::Int8: return storeAs<int64_t>(value, source);
    case Target::Real: return storeAs<float>(value, source);
    case Target::Double: return storeAs<double>(value, source);
    case Target::Decimal: return storePacked(value, source);
    case Target::Zoned: return storeZoned(value, source);
    case Target::TruthValue: return storeTruthValue(value, type, target, source);
    default: return Zrc::UnsupportedConversion;
  }
}

// SQL_C_CHAR text into DECIMAL, which an array insert meets in every row: the source's type is
// known with the converter, so the plain text's way is tried before the general one's choices.
Zrc textToDecimal(InputValue& value) {
  if (baseType(value.entry.type) == SQLDD_DECIMAL) {
    if (const auto stored = storePlainTextPacked(value)) return *stored;
  }
  return convertToNumber(value);
}

// ---- The same representation on both sides ----

template <size_t size>
Zrc copyAsStored(InputValue& value) {
  value.writer.clientbiWriteBytes({value.pSourceBuff, size});
  return Zrc::Ok;
}

template <size_t size>
Zrc copyReversed(InputValue& value) {
  std::array<uint8_t, size> bytes;
  std::reverse_copy(value.pSourceBuff, value.pSourceBuff + size, bytes.begin());
  value.writer.clientbiWriteBytes(bytes);
  return Zrc::Ok;
}

// Packed decimal is copied when the bound precision and scale are the column's, else rescaled.
Zrc copyPacked(InputValue& value) {
  const unsigned precision = value.entry.precision(), scale = value.entry.scale();
  const auto packed = packedSource(value);
  if (packed && value.SourcePrecision == precision && uint8_t(value.SourceScale) == scale) {
    value.writer.clientbiWriteBytes(*packed);
    return Zrc::Ok;
  }
  Source source;
  if (Zrc rc = readPacked(value, source); failed(rc)) return rc;
  return storePacked(value, source);
}

}  // namespace

size_t bytesCopiedAsStored(InputConverter converter) {
  if (converter == copyAsStored<2>) return 2;
  if (converter == copyAsStored<4>) return 4;
  if (converter == copyAsStored<8>) return 8;
  return 0;
}

InputConverter numericInputConverter(const CLIENT_CONV_ENTRY& cell) {
  switch (int32_t{cell.conv}) {
    case convCode("INT4_X_LONG"):
    case convCode("FLT4_IEEE_X_FLOAT"):
    case convCode("FLT4_QXR_X_FLOAT"): return copyAsStored<4>;
    case convCode("INT2_X_SHORT"): return copyAsStored<2>;
    case convCode("INT8_X_BIGINT"):
    case convCode("FLT8_IEEE_X_DOUBLE"):
    case convCode("FLT8_QXR_X_DOUBLE"): return copyAsStored<8>;
    case convCode("INT4_X_LONG_BR"):
    case convCode("FLT4_IEEE_X_FLOAT_BR"): return copyReversed<4>;
    case convCode("INT2_X_SHORT_BR"): return copyReversed<2>;
    case convCode("INT8_X_BIGINT_BR"):
    case convCode("FLT8_IEEE_X_DOUBLE_BR"): return copyReversed<8>;
    case convCode("DECIMAL_X_DECIMAL_JVQ"): return copyPacked;
    default: break;
  }
  switch (cell.convFunction) {
    case CLIENT_CONV_DECIMAL_CONVERSIONS:
      return sourceTypeOf(cell.conv) == CType::Char ? textToDecimal : convertToNumber;
    case CLIENT_CONV_INT2_CONVERSIONS:
    case CLIENT_CONV_INT4_CONVERSIONS:
    case CLIENT_CONV_INT8_CONVERSIONS:
    case CLIENT_CONV_FLOAT8_CONVERSIONS:
    case CLIENT_CONV_FLOAT4_CONVERSIONS:
    case CLIENT_CONV_ZONED_CONVERSIONS:
    case CLIENT_CONV_DECFLOAT_CONVERSIONS: return convertToNumber;
    default: return numberTextInputConverter(cell);
  }
}

}  // namespace zn8
