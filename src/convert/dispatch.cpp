// From a matrix cell to its converter: the one output dispatch and the one input dispatch. The
// output dispatch carries the fast arms itself (numbers in the client's byte order, date and time
// text into the ODBC structures, locators, pointers and DATALINK structures) and hands every other
// cell to the family that owns it.
#include <charconv>
#include <cmath>
#include <limits>

#include "convert/codes.h"
#include "convert/converters.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

template <class Value>
using ConverterOf = Zrc (*)(Value&);

template <class Value>
ConverterOf<Value> choose(
    const CLIENT_CONV_ENTRY& cell,
    std::initializer_list<ConverterOf<Value> (*)(const CLIENT_CONV_ENTRY&)> families) {
  if (!cell.convertible()) return [](Value&) { return Zrc::UnsupportedConversion; };
  for (auto family : families)
    if (const auto converter = family(cell)) return converter;
  return [](Value&) { return Zrc::NotSupported; };
}

// ---- Numbers as they arrive ----

template <bool reversed>
Zrc copyNumber(OutputValue& value) {
  const ByteView bytes = value.source;
  value.iValueLength = int64_t(bytes.size());
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < bytes.size()) return Zrc::InvalidArgument;
  if constexpr (reversed) {
    std::reverse_copy(bytes.begin(), bytes.end(), value.target.begin());
  } else {
    std::ranges::copy(bytes, value.target.begin());
  }
  value.iTargetBytesWritten = value.iSourceBytesConsumed = bytes.size();
  return Zrc::Ok;
}

template <class Number>
Zrc store(OutputValue& value, Number number) {
  value.iValueLength = sizeof number;
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < sizeof number) return Zrc::InvalidArgument;
  storeNumber(value.target.data(), number);
  value.iTargetBytesWritten = sizeof number;
  value.iSourceBytesConsumed = value.source.size();
  return Zrc::Ok;
}

Zrc hexDouble(OutputValue& value) { return store(value, CLI_boShiftDigits(value.source)); }

// A magnitude that a float cannot hold is out of range; it never becomes infinity.
Zrc hexFloat(OutputValue& value) {
  const double number = CLI_boShiftDigits(value.source);
  if (std::isnan(number) || std::fabs(number) > std::numeric_limits<float>::max())
    return Zrc::OutOfRange;
  return store(value, float(number));
}

Zrc locator(OutputValue& value) {
  if (value.source.size() != sizeof(uint32_t)) return Zrc::MalformedValue;
  return store(value, loadNumber<uint32_t>(value.source.data(), value.numberOrder));
}

// The address of the value where it lies in the reply; it lasts until the next fetch.
Zrc pointerTo(OutputValue& value) {
  value.iValueLength = int64_t(value.source.size());
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < sizeof(void*)) return Zrc::InvalidArgument;
  storeNumber(value.target.data(), reinterpret_cast<uintptr_t>(value.source.data()));
  value.iTargetBytesWritten = sizeof(void*);
  return Zrc::Ok;
}

// Packed decimal repacked to the target's precision and scale; dropped fraction digits are cut.
Zrc repackDecimal(OutputValue& value) {
  const unsigned precision = value.TargetPrecision, scale = uint8_t(value.TargetScale);
  value.iValueLength = int64_t(packedSize(precision));
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < packedSize(precision)) return Zrc::InvalidArgument;
  DecimalDigits number;
  if (Zrc rc = decimalFromPacked(value.source, value.entry.scale(), number); failed(rc))
    return Zrc::OutOfRange;
  if (Zrc rc = decimalToPacked(number, precision, scale, value.target.first(packedSize(precision)));
      failed(rc))
    return Zrc::OutOfRange;
  value.iTargetBytesWritten = packedSize(precision);
  value.iSourceBytesConsumed = value.source.size();
  return Zrc::Ok;
}

// ---- Date and time text ----

// The text in ASCII; a text in another encoding is converted into `scratch` first.
std::optional<std::string_view> asciiText(const OutputValue& value, std::span<char> scratch) {
  const ByteView text = value.source;
  const CodePage page = value.entry.ccsid;
  const Encoding encoding = sqlnls_Encoding2(page);
  const bool ascii = page == 0 || page == cpUtf8 || page == value.parms.AppCodepage ||
                     (encoding != Encoding::Ebcdic && encoding != Encoding::EbcdicMixed &&
                      encoding != Encoding::Utf16);
  if (ascii) return std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
  std::optional<Converter> own;
  Converter& converter =
      value.converters ? value.converters->get(page, cpUtf8) : own.emplace(page, cpUtf8);
  converter.reset();
  const auto target = std::as_writable_bytes(scratch);
  const Converted step =
      converter.sqlocpcv(text, {reinterpret_cast<uint8_t*>(target.data()), target.size()});
  if (step.status != ConvertStatus::Complete) return std::nullopt;
  return std::string_view(scratch.data(), step.written);
}

// A number of digits at a place; nothing when they are not all digits.
std::optional<int> digitsAt(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int number = 0;
  const char* first = text.data() + at;
  const auto [end, ec] = std::from_chars(first, first + count, number);
  if (ec != std::errc() || end != first + count) return std::nullopt;
  return number;
}

struct DateFields {
  int year = 0, month = 0, day = 0;
};

int fullYear(int twoDigits) { return twoDigits < 40 ? 2000 + twoDigits : 1900 + twoDigits; }

// A day of the year into its month and day.
std::optional<DateFields> fromJulian(int year, int dayOfYear) {
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  for (int month = 0; month < 12; ++month) {
    const int days = monthDays[month] + (month == 1 && leap ? 1 : 0);
    if (dayOfYear <= days) return DateFields{year, month + 1, dayOfYear};
    dayOfYear -= days;
  }
  return std::nullopt;
}

// The forms of 10 characters tell themselves apart by their separator; the short forms of 8 and
// 6 characters have two-digit years and are read by the connection's date format.
std::optional<DateFields> parseDate(std::string_view text, Flags<OutputMode> modes) {
  using enum OutputMode;
  if (text.size() >= 10) {
    const char separator = text[2];
    std::optional<int> a = digitsAt(text, 0, 2), b = digitsAt(text, 3, 2), y = digitsAt(text, 6, 4);
    if (separator == '/') return a && b && y ? std::optional(DateFields{*y, *a, *b}) : std::nullopt;
    if (separator == '.' || separator == '-')
      return a && b && y ? std::optional(DateFields{*y, *b, *a}) : std::nullopt;
    y = digitsAt(text, 0, 4), a = digitsAt(text, 5, 2), b = digitsAt(text, 8, 2);
    return y && a && b ? std::optional(DateFields{*y, *a, *b}) : std::nullopt;
  }
  if (text.size() == 8) {
    const auto first = digitsAt(text, 0, 2), second = digitsAt(text, 3, 2),
               third = digitsAt(text, 6, 2);
    if (!first || !second || !third) return std::nullopt;
    if (modes.has(DateDmy)) return DateFields{fullYear(*third), *second, *first};
    if (modes.has(DateYmd)) return DateFields{fullYear(*first), *second, *third};
    return DateFields{fullYear(*third), *first, *second};
  }
  if (text.size() == 6) {
    const auto year = digitsAt(text, 0, 2), day = digitsAt(text, 3, 3);
    if (!year || !day) return std::nullopt;
    return fromJulian(fullYear(*year), *day);
  }
  return std::nullopt;
}

struct TimeFields {
  int hour = 0, minute = 0, second = 0;
};

// hh:mm:ss or hh.mm.ss, or hh:mm AM and hh:mm PM, where 12 AM is 0 and 12 PM is 12.
std::optional<TimeFields> parseTime(std::string_view text) {
  const auto hour = digitsAt(text, 0, 2), minute = digitsAt(text, 3, 2);
  if (!hour || !minute) return std::nullopt;
  if (text.size() >= 7 && text[5] == ' ' && (text[6] == 'A' || text[6] == 'P')) {
    if (*hour < 1 || *hour > 12) return std::nullopt;
    const int base = *hour % 12;
    return TimeFields{text[6] == 'P' ? base + 12 : base, *minute, 0};
  }
  const auto second = digitsAt(text, 6, 2);
  if (!second) return std::nullopt;
  return TimeFields{*hour, *minute, *second};
}

void storeDate(uint8_t* to, const DateFields& date) {
  storeNumber(to, int16_t(date.year));
  storeNumber(to + 2, uint16_t(date.month));
  storeNumber(to + 4, uint16_t(date.day));
}

void storeTime(uint8_t* to, const TimeFields& time) {
  storeNumber(to, uint16_t(time.hour));
  storeNumber(to + 2, uint16_t(time.minute));
  storeNumber(to + 4, uint16_t(time.second));
}

// The structure that a date, time or timestamp text fills; bigger ones hold more of the text.
enum class StampSize : uint8_t { Date, Time, Plain, Ext, ExtTz };

constexpr size_t bytesOf(StampSize size) {
  constexpr size_t sizes[] = {6, 6, 16, 20, 24};
  return sizes[size_t(size)];
}

constexpr size_t shortestTimestamp = 19, longestTimestamp = 160;
constexpr size_t fractionStart = 20, nanoDigits = 9, picoDigits = 3;

// Digits scaled as a fraction of `width` digits: 5 in "5" of width 3 is 500.
uint32_t fraction(std::string_view digits, size_t width) {
  uint32_t number = 0;
  for (size_t index = 0; index < width; ++index)
    number = number * 10 + (index < digits.size() ? uint32_t(digits[index] - '0') : 0);
  return number;
}

struct Timestamp {
  DateFields date;
  TimeFields time;
  std::string_view fractionDigits;
  int zoneHour = 0, zoneMinute = 0;
};

Zrc parseTimestamp(std::string_view text, bool zoned, Timestamp& stamp) {
  if (text.size() < shortestTimestamp || text.size() > longestTimestamp) return Zrc::MalformedValue;
  const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2),
             second = digitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return Zrc::InvalidDatetime;
  stamp.date = {*year, *month, *day};
  stamp.time = {*hour, *minute, *second};

  size_t end = text.size();
  if (const size_t sign = text.find_first_of("+-", shortestTimestamp); sign != text.npos) {
    const auto zoneHour = digitsAt(text, sign + 1, 2), zoneMinute = digitsAt(text, sign + 4, 2);
    if (!zoneHour || !zoneMinute) return Zrc::InvalidDatetime;
    const int direction = text[sign] == '-' ? -1 : 1;
    stamp.zoneHour = direction * *zoneHour;
    stamp.zoneMinute = direction * *zoneMinute;
    end = sign;
  } else if (zoned) {
    return Zrc::InvalidDatetime;
  }
  if (end > fractionStart) stamp.fractionDigits = text.substr(fractionStart, end - fractionStart);
  if (!std::ranges::all_of(stamp.fractionDigits, [](char c) { return c >= '0' && c <= '9'; }))
    return Zrc::InvalidDatetime;
  return Zrc::Ok;
}

template <StampSize size>
Zrc dateTimeStructure(OutputValue& value) {
  value.iValueLength = int64_t(bytesOf(size));
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < bytesOf(size)) return Zrc::InvalidArgument;
  std::array<char, longestTimestamp + 1> scratch;
  const auto text = asciiText(value, scratch);
  if (!text) return Zrc::InvalidDatetime;
  uint8_t* to = value.target.data();
  value.iTargetBytesWritten = bytesOf(size);
  value.iSourceBytesConsumed = value.source.size();

  if constexpr (size == StampSize::Date) {
    const auto date = parseDate(*text, value.parms.OutputModes);
    if (!date) return Zrc::InvalidDatetime;
    storeDate(to, *date);
    return Zrc::Ok;
  } else if constexpr (size == StampSize::Time) {
    const auto time = parseTime(*text);
    if (!time) return Zrc::InvalidDatetime;
    storeTime(to, *time);
    return Zrc::Ok;
  } else {
    const bool zoned = baseType(value.entry.type) == SQLDD_TIMESTAMP_TIMEZONE;
    Timestamp stamp;
    if (baseType(value.entry.type) == SQLDD_DATE) {
      // A date is a timestamp at midnight.
      const auto date = parseDate(*text, value.parms.OutputModes);
      if (!date) return Zrc::InvalidDatetime;
      stamp.date = *date;
    } else if (Zrc rc = parseTimestamp(*text, zoned, stamp); failed(rc)) {
      return rc;
    }
    storeDate(to, stamp.date);
    storeTime(to + 6, stamp.time);
    const std::string_view digits = stamp.fractionDigits;
    storeNumber(to + 12, fraction(digits, nanoDigits));
    if constexpr (size != StampSize::Plain) {
      const std::string_view beyond = digits.size() > nanoDigits ? digits.substr(nanoDigits) : "";
      storeNumber(to + 16, fraction(beyond, picoDigits));
      if constexpr (size == StampSize::ExtTz) {
        storeNumber(to + 20, int16_t(stamp.zoneHour));
        storeNumber(to + 22, int16_t(stamp.zoneMinute));
      }
      return digits.size() > nanoDigits + picoDigits ? Zrc::FractionDropped : Zrc::Ok;
    }
    return digits.size() > nanoDigits ? Zrc::FractionDropped : Zrc::Ok;
  }
}

// The text as it stands; a buffer that cannot hold all of it is out of range.
Zrc dateTimeBytes(OutputValue& value) {
  const ByteView text = value.source;
  value.iValueLength = int64_t(text.size());
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < text.size()) return Zrc::OutOfRange;
  std::ranges::copy(text, value.target.begin());
  value.iTargetBytesWritten = value.iSourceBytesConsumed = text.size();
  return Zrc::Ok;
}

// ---- DATALINK ----

// Two numbers of five digits with four bytes between them, then the link: at most what the
// structure holds of it.
Zrc datalinkStructure(OutputValue& value) {
  constexpr size_t headerLength = 14, structureSize = 256, linkStart = 16;
  constexpr size_t linkRoom = structureSize - linkStart;
  const ByteView text = value.source;
  value.iValueLength = int64_t(structureSize);
  if (text.size() < headerLength) return Zrc::MalformedValue;
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < structureSize) return Zrc::InvalidArgument;

  const std::string_view chars(reinterpret_cast<const char*>(text.data()), text.size());
  const auto first = digitsAt(chars, 0, 5), third = digitsAt(chars, 9, 5);
  if (!first || !third) return Zrc::InvalidCharacters;
  uint8_t* to = value.target.data();
  storeNumber(to, uint32_t(*first));
  std::copy_n(text.begin() + 5, 4, to + 4);
  storeNumber(to + 8, uint32_t(*third));
  const int64_t rest = int64_t(text.size()) - *third - 22;
  storeNumber(to + 12, uint32_t(std::max<int64_t>(rest, 0)));
  const ByteView link = text.subspan(headerLength);
  const size_t copied = std::min(link.size(), linkRoom);
  std::copy_n(link.begin(), copied, to + linkStart);
  value.iTargetBytesWritten = structureSize;
  value.iSourceBytesConsumed = headerLength + copied;
  return copied < link.size() ? Zrc::Truncated : Zrc::Ok;
}

// ---- The arms ----

struct Arm {
  CLIENT_CONV_CODE code;
  OutputConverter converter;
};

constexpr Arm inlineArms[] = {
    {convCode("INT4_X_LONG"), copyNumber<false>},
    {convCode("INT2_X_SHORT"), copyNumber<false>},
    {convCode("INT8_X_BIGINT"), copyNumber<false>},
    {convCode("FLT8_IEEE_X_DOUBLE"), copyNumber<false>},
    {convCode("FLT4_IEEE_X_FLOAT"), copyNumber<false>},
    {convCode("INT4_X_LONG_BR"), copyNumber<true>},
    {convCode("INT2_X_SHORT_BR"), copyNumber<true>},
    {convCode("INT8_X_BIGINT_BR"), copyNumber<true>},
    {convCode("FLT8_IEEE_X_DOUBLE_BR"), copyNumber<true>},
    {convCode("FLT4_IEEE_X_FLOAT_BR"), copyNumber<true>},
    {convCode("DECIMAL_X_DECIMAL_JVQ"), repackDecimal},
    {convCode("FLT8_QXR_X_DOUBLE"), hexDouble},
    {convCode("FLT4_QXR_X_FLOAT"), hexFloat},
    {convCode("DATE_X_TYPE_DATE"), dateTimeStructure<StampSize::Date>},
    {convCode("TIME_X_TYPE_TIME"), dateTimeStructure<StampSize::Time>},
    {convCode("TIMESTAMP_X_TYPE_TIMESTAMP"), dateTimeStructure<StampSize::Plain>},
    {convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP"), dateTimeStructure<StampSize::Plain>},
    {convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"), dateTimeStructure<StampSize::Ext>},
    {convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP_EXT"), dateTimeStructure<StampSize::Ext>},
    {convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT_TZ"), dateTimeStructure<StampSize::ExtTz>},
    {convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP_EXT_TZ"), dateTimeStructure<StampSize::ExtTz>},
    {convCode("DATE_X_BINARY"), dateTimeBytes},
    {convCode("TIME_X_BINARY"), dateTimeBytes},
    {convCode("TIMESTAMP_X_BINARY"), dateTimeBytes},
    {convCode("LOBBLOC_X_BLOB_LOCATOR"), locator},
    {convCode("LOBCLOC_X_CLOB_LOCATOR"), locator},
    {convCode("LOBCDBCSLOC_X_DBCLOB_LOCATOR"), locator},
    {convCode("FIXED_X_CPTR"), pointerTo},
    {convCode("VARIABLE_X_CPTR"), pointerTo},
    {convCode("SBCSDLINK_X_DATALINK"), datalinkStructure},
    {convCode("MIXEDDLINK_X_DATALINK"), datalinkStructure},
};

constexpr auto inlineConverters = [] {
  std::array<OutputConverter, convCodeCount> table{};
  for (const Arm& arm : inlineArms) table[arm.code] = arm.converter;
  return table;
}();

OutputConverter inlineOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  const CLIENT_CONV_CODE code = cell.convFunction;
  return code >= 0 && code < convCodeCount ? inlineConverters[size_t(code)] : nullptr;
}

}  // namespace

OutputConverter outputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<OutputValue>(cell, {inlineOutputConverter, textOutputConverter,
                                    numericOutputConverter, datetimeOutputConverter});
}

InputConverter inputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<InputValue>(cell,
                            {textInputConverter, numericInputConverter, datetimeInputConverter});
}

}  // namespace zn8
