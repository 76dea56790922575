// Date and time parameter values: structures, OLE DB dates and text into the server's DATE, TIME,
// TIMESTAMP and TIMESTAMP WITH TIME ZONE forms, and structures into character parameters.
//
// One parser reads date and time text, and one writer formats every date and time; nothing here
// goes through printf.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "convert/datetime.h"
#include "convert/input_source.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr size_t dateWidth = 10, timeWidth = 8, timestampWidth = 26, timestamp12Width = 32;
constexpr size_t timestamp9Width = 29;
constexpr size_t zonedTimestampWidth = 38, longestZonedTimestamp = 39;
// The shortest timestamp is "yyyy-mm-dd hh:mm"; one as long as "yyyy-mm-dd hh:mm:ss." may have a
// fraction.
constexpr size_t shortestTimestamp = 16, shortestWithFraction = 20;
constexpr uint32_t mostNanoseconds = 999'999'999, mostPicoseconds = 999;

size_t timestampWidthOf(const CLIENTBI_PARMS& parms) {
  return parms.fTimestamp12 ? timestamp12Width : timestampWidth;
}

// A server that holds nine digits reads a timestamp field with room for them.
bool hasNanosecondField(const InputValue& value) {
  return value.parms.fTimestamp9 && value.entry.length >= timestamp9Width;
}

// It takes them where the parameter carries them too.
bool takesNanoseconds(const InputValue& value) {
  return hasNanosecondField(value) && value.entry.fractionDigits == 0;
}

// The width of the text whose digits the parameter carries.
size_t timestampWidthOf(const InputValue& value) {
  return takesNanoseconds(value) ? timestamp9Width : timestampWidthOf(value.parms);
}

// The width of the field, which digits that the parameter doesn't carry fill with zeros.
size_t fieldWidthOf(const InputValue& value) {
  return hasNanosecondField(value) ? timestamp9Width : timestampWidthOf(value.parms);
}

// ---- Fields and their text ----

using Fields = DateTimeFields;

// "00" to "99", so that a number is written two digits at a time.
constexpr auto digitPairs = [] {
  constexpr size_t pairs = 100, ten = 10;
  std::array<std::array<char, 2>, pairs> table{};
  for (size_t n = 0; n < pairs; ++n) table[n] = {char('0' + n / ten), char('0' + n % ten)};
  return table;
}();

// yyyy-mm-dd-hh.mm.ss, of fields that fit their digits: every timestamp parameter begins so, and is
// written a pair of digits at a time.
constexpr size_t timestampSecondsWidth = 19;
void writeTimestampSeconds(char* out, const Fields& f) {
  constexpr int32_t pair = 100;
  const auto digits = [out](size_t at, int32_t number) {
    std::memcpy(out + at, digitPairs[size_t(number)].data(), 2);
  };
  digits(0, f.year / pair);
  digits(2, f.year % pair);
  out[4] = '-';
  digits(5, f.month);
  out[7] = '-';
  digits(8, f.day);
  out[10] = '-';
  digits(11, f.hour);
  out[13] = '.';
  digits(14, f.minute);
  out[16] = '.';
  digits(17, f.second);
}

// Text built in place, for values of up to 64 characters.
class Text {
 public:
  // The last `width` digits of a number.
  Text& digits(int64_t number, int width) {
    constexpr int64_t pair = 100;
    if (number < 0) return signedDigits(number, width);
    size_t at = size_ + size_t(width);
    size_ = at;
    for (; width >= 2; width -= 2, number /= pair) {
      at -= 2;
      std::memcpy(&chars_[at], digitPairs[size_t(number % pair)].data(), 2);
    }
    if (width == 1) chars_[at - 1] = char('0' + number % 10);
    return *this;
  }
  Text& put(char c) {
    chars_[size_++] = c;
    return *this;
  }
  Text& put(std::string_view text) {
    for (char c : text) put(c);
    return *this;
  }
  Text& blanksTo(size_t width) {
    while (size_ < width) put(' ');
    return *this;
  }
  // A timestamp's fraction is filled out with zeros: every server takes those, where some refuse
  // a fraction of blanks.
  Text& zerosTo(size_t width) {
    while (size_ < width) put('0');
    return *this;
  }
  // Dates and times go through the one writer; every caller has checked that the fields fit
  // their digits, which is all that the writer can refuse.
  Text& date(const Fields& f, DateOrder order = DateOrder::Iso) {
    std::array<char, dateTimeTextRoom> room;
    return put(writeDate(f, order, room).value_or(std::string_view()));
  }
  Text& time(const Fields& f, char separator, bool twelveHour = false) {
    std::array<char, dateTimeTextRoom> room;
    return put(writeTime(f, separator, twelveHour, room).value_or(std::string_view()));
  }
  Text& timestamp(const Fields& f) {
    writeTimestampSeconds(&chars_[size_], f);
    size_ += timestampSecondsWidth;
    return *this;
  }

  std::string_view view() const { return {chars_.data(), size_}; }
  size_t size() const { return size_; }
  void resize(size_t size) { size_ = size; }

 private:
  // What the callers checked keeps out: the digits of a negative number, one at a time.
  Text& signedDigits(int64_t number, int width) {
    for (int i = width - 1; i >= 0; --i, number /= 10)
      chars_[size_ + size_t(i)] = char('0' + number % 10);
    size_ += size_t(width);
    return *this;
  }

  std::array<char, 64> chars_;
  size_t size_ = 0;
};

// Whether every field fits the digits that its form gives it.
bool fitsItsDigits(const Fields& f) {
  const auto twoDigits = [](int32_t field) { return field >= 0 && field <= 99; };
  return f.year >= 0 && f.year <= 9999 && twoDigits(f.month) && twoDigits(f.day) &&
         twoDigits(f.hour) && twoDigits(f.minute) && twoDigits(f.second) &&
         f.fraction <= mostNanoseconds && f.picoseconds <= mostPicoseconds;
}

// ---- The calendar ----

bool isValidDate(const Fields& f) { return zn8::isValidDate(f.year, f.month, f.day); }
bool isValidTime(const Fields& f) { return zn8::isValidTime(f.hour, f.minute, f.second); }

// Every field of a text within its range, or the value is an overflow (22008); fields each in
// range that make no date, as 29 February of a common year or 31 April do, are no date at all
// (22007). Both are refused here: a server may roll such a date over into another one and store
// that. A structure's fields meet checkStructFields first.
Zrc checkDate(const Fields& f) {
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31)
    return Zrc::DatetimeOverflow;
  return isValidDate(f) ? Zrc::Ok : Zrc::InvalidDatetime;
}

// 24:00:00 is the end of a day, and has neither seconds nor fraction.
Zrc checkTime(const Fields& f) {
  if (f.hour > 24 || f.minute > 59 || f.second > 59) return Zrc::DatetimeOverflow;
  const bool endOfDay = f.hour == 24;
  if (endOfDay && (!isValidTime(f) || f.fraction != 0 || f.picoseconds != 0))
    return Zrc::InvalidDatetime;
  return Zrc::Ok;
}

Zrc checkTimestamp(const Fields& f) {
  const Zrc date = checkDate(f);
  return failed(date) ? date : checkTime(f);
}

// The checks that the fields of a C type are under; a count of days is always some date.
Zrc checkFields(CType type, const Fields& f) {
  switch (type) {
    case CType::Date: return checkDate(f);
    case CType::Time: return checkTime(f);
    case CType::OleDate: return Zrc::Ok;
    default: return checkTimestamp(f);
  }
}

// A structure's fields each keep to their ranges, or it holds no date or time at all (22007):
// no year 0, no month 13, no hour 24, no minute 60. A text may name the end of a day as 24:00;
// a structure's hour ends at 23.
Zrc checkStructFields(CType type, const Fields& f) {
  constexpr uint16_t lastHour = 23, lastMinute = 59, lastSecond = 59;
  if (type == CType::OleDate) return Zrc::Ok;  // a count of days is always some date
  const bool date = type == CType::Time || isValidDate(f);
  const bool time = type == CType::Date ||
                    (f.hour <= lastHour && f.minute <= lastMinute && f.second <= lastSecond);
  return date && time ? Zrc::Ok : Zrc::InvalidDatetime;
}

// -12:00 to +14:00; hour and minute have one sign.
bool isValidZone(int32_t hour, int32_t minute) {
  if (hour < -12 || hour > 14 || minute < -59 || minute > 59) return false;
  if (hour == 14 && minute != 0) return false;
  return !(hour < 0 && minute > 0) && !(hour > 0 && minute < 0);
}

// OLE Automation dates within the years 100 to 9999.
Zrc fieldsOfOleDate(double date, Fields& f) {
  constexpr double mostDays = 2958465.0;    // 9999-12-31
  constexpr double fewestDays = -657434.0;  // 0100-01-01
  if (!std::isfinite(date) || date > mostDays + 1 || date < fewestDays - 1)
    return Zrc::DatetimeOverflow;
  f = oleDateFields(date, 1'000'000);  // to the microsecond
  return Zrc::Ok;
}

// ---- Loss of fields ----

// A field that the target cannot hold is an error, or only a warning when the connection asks.
Zrc lossOf(const CLIENTBI_PARMS& parms, bool lost) {
  if (!lost) return Zrc::Ok;
  return parms.InputOptions.has(InputOption::TruncWarning) ? Zrc::FractionDropped
                                                           : Zrc::DatetimeOverflow;
}

Zrc writeFixed(InputValue& value, std::string_view text, Zrc rc = Zrc::Ok) {
  value.writer.clientbiWriteBytes(asBytes(text));
  return rc;
}

Zrc writeVarying(InputValue& value, std::string_view text, Zrc rc = Zrc::Ok) {
  value.writer.clientbiWriteVarLength(asBytes(text));
  return rc;
}

// ---- Structures into DATE, TIME and TIMESTAMP ----

// The structure of the application's buffer, read as the output side reads its own.
Fields readAnyStruct(const InputValue& value, CType type) {
  switch (type) {
    case CType::Date: return readStruct(DateTimeStruct::Date, value.pSourceBuff);
    case CType::Time: return readStruct(DateTimeStruct::Time, value.pSourceBuff);
    case CType::Timestamp: return readStruct(DateTimeStruct::Timestamp, value.pSourceBuff);
    case CType::TimestampExt: return readStruct(DateTimeStruct::TimestampExt, value.pSourceBuff);
    case CType::TimestampExtTz:
      return readStruct(DateTimeStruct::TimestampExtTz, value.pSourceBuff);
    default: return {};
  }
}

// An out-of-range fraction still has to be written in its digits.
Fields clampedFraction(Fields f) {
  f.fraction = std::min(f.fraction, mostNanoseconds);
  f.picoseconds = std::min(f.picoseconds, mostPicoseconds);
  return f;
}

// The usual width goes straight into the request, to the microsecond, and zeros to the field's.
void writeTimestampToMicroseconds(InputValue& value, const Fields& f) {
  constexpr uint32_t nanosecondsPerMicrosecond = 1000, pair = 100;
  const size_t width = fieldWidthOf(value);
  const ByteSpan field = value.writer.room(width);
  char* const out = reinterpret_cast<char*>(field.data());
  writeTimestampSeconds(out, f);
  out[timestampSecondsWidth] = '.';
  const uint32_t microseconds = f.fraction / nanosecondsPerMicrosecond;
  std::memcpy(out + timestampSecondsWidth + 1, digitPairs[microseconds / (pair * pair)].data(), 2);
  std::memcpy(out + timestampSecondsWidth + 3, digitPairs[microseconds / pair % pair].data(), 2);
  std::memcpy(out + timestampSecondsWidth + 5, digitPairs[microseconds % pair].data(), 2);
  std::fill(out + timestampWidth, out + width, '0');
  value.writer.advance(width);
}

Zrc writeTimestampFields(InputValue& value, const Fields& f, bool withPicoseconds) {
  if (!value.parms.fTimestamp12 && !takesNanoseconds(value)) {
    writeTimestampToMicroseconds(value, f);
    return Zrc::Ok;
  }
  Text text;
  text.timestamp(f).put('.').digits(f.fraction, 9);
  if (withPicoseconds && value.parms.fTimestamp12) text.digits(f.picoseconds, 3);
  return writeFixed(value, text.zerosTo(fieldWidthOf(value)).view());
}

// A fraction that the server's field can't carry: 22008, or only a warning where the connection
// asks for one, by the keyword or by its attribute.
Zrc fractionBeyondTheField(const CLIENTBI_PARMS& parms) {
  const bool warns =
      parms.fTimestampTruncWarning || parms.InputOptions.has(InputOption::TruncWarning);
  return warns ? Zrc::FractionDropped : Zrc::DatetimeOverflow;
}

// Digits of the fraction that the server's field has no room for: beyond the microsecond, or the
// nanosecond where it holds nine digits, unless it holds twelve.
bool beyondTheField(const InputValue& value, const Fields& f) {
  constexpr uint32_t nanosecondsPerMicrosecond = 1000;
  if (value.parms.fTimestamp12) return false;
  return f.picoseconds != 0 ||
         (!takesNanoseconds(value) && f.fraction % nanosecondsPerMicrosecond != 0);
}

// A structure of the target's own kind.
Zrc convertStructure(InputValue& value, CType type) {
  const Fields fields = readAnyStruct(value, type);
  if (Zrc rc = checkStructFields(type, fields); failed(rc)) return rc;
  Fields checked = clampedFraction(fields);
  if (!fitsItsDigits(checked)) return Zrc::DatetimeOverflow;
  if (Zrc rc = checkFields(type, checked); failed(rc)) return rc;
  const bool fractionLost = fields.fraction > mostNanoseconds ||
                            fields.picoseconds > mostPicoseconds || beyondTheField(value, fields);
  const bool truncWarns = value.parms.fTimestampTruncWarning;
  Zrc rc = Zrc::Ok;
  switch (type) {
    case CType::Date: return writeFixed(value, Text().date(fields).view());
    case CType::Time: return writeFixed(value, Text().time(fields, ':').view());
    case CType::Timestamp:
    case CType::TimestampExt:
      if (fractionLost)
        rc = truncWarns                      ? Zrc::FractionDropped
             : beyondTheField(value, fields) ? fractionBeyondTheField(value.parms)
                                             : Zrc::InvalidDatetime;
      break;
    case CType::TimestampExtTz:
      // The zone is not sent, so a zone that is not UTC is lost like a fraction.
      rc = lossOf(value.parms, fractionLost || fields.zoneHours != 0 || fields.zoneMinutes != 0);
      break;
    default: return Zrc::UnsupportedConversion;
  }
  if (failed(rc) && !isWarning(rc)) return rc;
  const Zrc written = writeTimestampFields(value, checked, type != CType::Timestamp);
  return failed(written) ? written : rc;
}

// ---- TIMESTAMP WITH TIME ZONE: 32 characters and the zone, sign hh:mm ----

// The zone as sign hh:mm, or sign hhmm without `colon`; hour and minute have one sign.
void putZone(Text& text, int32_t hour, int32_t minute, bool colon = true) {
  const bool negative = hour < 0 || (hour == 0 && minute < 0);
  text.put(negative ? '-' : '+').digits(std::abs(hour), 2);
  if (colon) text.put(':');
  text.digits(std::abs(minute), 2);
}

// "+5:30", "-08:00" and "+05" all become the six-character form.
std::optional<std::pair<int32_t, int32_t>> parseZone(std::string_view zone) {
  zone = trimRight(trimLeft(zone, " "), " ");
  int32_t sign = 1;
  if (!zone.empty() && (zone.front() == '+' || zone.front() == '-')) {
    sign = zone.front() == '-' ? -1 : 1;
    zone.remove_prefix(1);
  }
  int32_t hour = 0, minute = 0;
  const auto [hourEnd, hourError] = std::from_chars(zone.data(), zone.data() + zone.size(), hour);
  if (hourError != std::errc() || hourEnd - zone.data() > 2) return std::nullopt;
  zone.remove_prefix(size_t(hourEnd - zone.data()));
  if (!zone.empty()) {
    if (zone.front() != ':') return std::nullopt;
    zone.remove_prefix(1);
    const auto [minuteEnd, minuteError] =
        std::from_chars(zone.data(), zone.data() + zone.size(), minute);
    if (minuteError != std::errc() || minuteEnd != zone.data() + zone.size() || zone.size() > 2)
      return std::nullopt;
  }
  if (!isValidZone(sign * hour, sign * minute)) return std::nullopt;
  return std::pair{sign * hour, sign * minute};
}

// The connection's client zone, else the local one.
Zrc zoneOfClient(const InputValue& value, Fields& f) {
  if (value.parms.clientTimeZone.empty()) {
    clientZone(f);
    return Zrc::Ok;
  }
  const auto zone = parseZone(value.parms.clientTimeZone);
  if (!zone) return Zrc::InvalidDatetime;
  f.zoneHours = int16_t(zone->first);
  f.zoneMinutes = int16_t(zone->second);
  return Zrc::Ok;
}

Zrc convertToZonedTimestamp(InputValue& value) {
  // Without twelve fraction digits the server takes no zoned timestamp at all.
  if (!value.parms.fTimestamp12) return Zrc::UnsupportedConversion;
  const CType type = sourceTypeOf(value.cell.conv);
  Fields f = readAnyStruct(value, type);
  if (type == CType::Date) f.hour = f.minute = f.second = 0;
  if (type == CType::Time) {
    const Fields today = zn8::today();
    f.year = today.year, f.month = today.month, f.day = today.day;
  }
  if (f.fraction > mostNanoseconds || f.picoseconds > mostPicoseconds) return Zrc::InvalidDatetime;
  if (Zrc rc = checkStructFields(type, f); failed(rc)) return rc;
  if (!fitsItsDigits(f)) return Zrc::DatetimeOverflow;
  if (Zrc rc = checkFields(type, f); failed(rc)) return rc;
  if (type == CType::TimestampExtTz) {
    if (!isValidZone(f.zoneHours, f.zoneMinutes)) return Zrc::InvalidDatetime;
  } else if (Zrc rc = zoneOfClient(value, f); failed(rc)) {
    return rc;
  }
  Text text;
  text.timestamp(f).put('.').digits(f.fraction, 9).digits(f.picoseconds, 3);
  putZone(text, f.zoneHours, f.zoneMinutes);
  return writeVarying(value, text.view());
}

// ---- Other structures and OLE DB dates into DATE, TIME and TIMESTAMP ----

Zrc convertOtherKind(InputValue& value, SqlddType target) {
  const CType type = sourceTypeOf(value.cell.conv);
  Fields f;
  if (type == CType::OleDate) {
    if (Zrc rc = fieldsOfOleDate(loadNumber<double>(value.pSourceBuff), f); failed(rc)) return rc;
  } else {
    f = readAnyStruct(value, type);
    if (Zrc rc = checkStructFields(type, f); failed(rc)) return rc;
  }
  if (type == CType::Time) {
    const Fields today = zn8::today();
    f.year = today.year, f.month = today.month, f.day = today.day;
  }
  if (!fitsItsDigits(f)) return Zrc::DatetimeOverflow;
  if (Zrc rc = checkFields(type, f); failed(rc)) return rc;
  const bool zoneLost = f.zoneHours != 0 || f.zoneMinutes != 0;
  const bool fractionLost = f.fraction != 0 || f.picoseconds != 0 || zoneLost;
  const bool timeLost = f.hour != 0 || f.minute != 0 || f.second != 0 || fractionLost;
  const bool fromOleDate = type == CType::OleDate;
  switch (target) {
    case SQLDD_DATE:
      return writeFixed(value, Text().date(f).view(),
                        fromOleDate ? Zrc::Ok : lossOf(value.parms, timeLost));
    case SQLDD_TIME:
      return writeFixed(value, Text().time(f, fromOleDate ? '.' : ':').view(),
                        fromOleDate ? Zrc::Ok : lossOf(value.parms, fractionLost));
    case SQLDD_TIMESTAMP: {
      // The value fills the width that the descriptor announces.
      Text text;
      text.timestamp(f).put('.').digits(f.fraction / 1000, 6);
      return writeFixed(value, text.zerosTo(fieldWidthOf(value)).view());
    }
    default: return Zrc::UnsupportedConversion;
  }
}

// ---- Text: one parser for every target ----

struct Literal {
  std::string_view text;
  LiteralKind kind;
};

Zrc readLiteral(InputValue& value, std::span<char> room, Literal& literal) {
  const CType type = sourceTypeOf(value.cell.conv);
  const bool wide = type == CType::WChar || type == CType::DbChar;
  std::string_view text;
  if (Zrc rc = asciiSourceText(value, wide, room, text); failed(rc)) return rc;
  const auto stripped = clientbiStripDateTimeLiteral(text);
  if (!stripped) return Zrc::InvalidDatetime;
  literal = {stripped->text, stripped->kind};
  return Zrc::Ok;
}

// The number that leads a field; a field without digits counts as 0.
int64_t fieldNumber(std::string_view field) {
  int64_t number = 0;
  for (char c : field) {
    if (!isAsciiDigit(c)) break;
    number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
  }
  return number;
}

// ---- The fields of a text, for the calendar's checks ----

// The numbers of a text of `count` numbers that are separated by `separator`, each of at most
// `widest` digits (the first of at most `widestFirst`). Nothing comes back for a text of another
// shape: the server judges that, as it always has.
template <size_t count>
std::optional<std::array<uint16_t, count>> numbersOf(std::string_view text, char separator,
                                                     size_t widestFirst, size_t widest) {
  std::array<uint16_t, count> numbers{};
  text = trimRight(text, " ");
  for (size_t i = 0; i < count; ++i) {
    const size_t end = i + 1 < count ? text.find(separator) : text.size();
    if (end == text.npos) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    if (digits.empty() || digits.size() > (i == 0 ? widestFirst : widest) ||
        digits.find_first_not_of("0123456789") != digits.npos)
      return std::nullopt;
    numbers[i] = uint16_t(fieldNumber(digits));
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return numbers;
}

// yyyy-mm-dd, mm/dd/yyyy or dd.mm.yyyy, also with one-digit months and days.
Zrc checkDateText(std::string_view text) {
  Fields f;
  if (const auto iso = numbersOf<3>(text, '-', 4, 2)) {
    f.year = int16_t((*iso)[0]), f.month = (*iso)[1], f.day = (*iso)[2];
  } else if (const auto usa = numbersOf<3>(text, '/', 2, 4)) {
    f.month = (*usa)[0], f.day = (*usa)[1], f.year = int16_t((*usa)[2]);
  } else if (const auto eur = numbersOf<3>(text, '.', 2, 4)) {
    f.day = (*eur)[0], f.month = (*eur)[1], f.year = int16_t((*eur)[2]);
  } else {
    return Zrc::Ok;
  }
  return checkDate(f);
}

// hh:mm[:ss] or hh.mm[.ss], and a fraction after a period that follows the seconds.
Zrc checkTimeText(std::string_view text) {
  const char separator = text.find(':') != text.npos ? ':' : '.';
  constexpr size_t periodsWithFraction = 3;
  const size_t fractionAt = separator == ':'                                       ? text.find('.')
                            : std::ranges::count(text, '.') == periodsWithFraction ? text.rfind('.')
                                                                                   : text.npos;
  Fields f;
  if (fractionAt != text.npos) {
    f.fraction = fieldNumber(text.substr(fractionAt + 1)) != 0 ? 1 : 0;
    text = text.substr(0, fractionAt);
  }
  if (const auto full = numbersOf<3>(text, separator, 2, 2)) {
    f.hour = (*full)[0], f.minute = (*full)[1], f.second = (*full)[2];
  } else if (const auto hourAndMinute = numbersOf<2>(text, separator, 2, 2)) {
    f.hour = (*hourAndMinute)[0], f.minute = (*hourAndMinute)[1];
  } else {
    return Zrc::Ok;
  }
  return checkTime(f);
}

bool isTimestampLength(size_t n, const CLIENTBI_PARMS& parms) {
  return n >= shortestTimestamp && n <= timestampWidthOf(parms);
}

// The time of a timestamp text for a DATE: every field must be zero.
Zrc timePartIsZero(const CLIENTBI_PARMS& parms, std::string_view text) {
  const auto part = clientbiFindTimePart(text);
  if (!part) return Zrc::InvalidDatetime;
  std::string_view time = text.substr(part->start);
  bool lost = false;
  if (const size_t point = time.rfind('.'); point != time.npos && part->separator == ':') {
    lost = fieldNumber(time.substr(point + 1)) != 0;
    time = time.substr(0, point);
  }
  for (size_t from = 0; from <= time.size() && !lost;) {
    const size_t next = std::min(time.find_first_of(":.", from), time.size());
    lost = fieldNumber(time.substr(from, next - from)) != 0;
    from = next + 1;
  }
  return lossOf(parms, lost);
}

// Rebuilds yyyy-mm-dd from a text under the connection's Dbdate pattern.
Zrc dateByPattern(const CLIENTBI_PARMS& parms, std::string_view text, Text& out) {
  const auto& pattern = parms.szDatePattern;
  const char separator = pattern[4];
  if (separator == '0' && text.size() != parms.iDatePatternLength) return Zrc::InvalidDatetime;
  std::array<char, 4> year{}, month{}, day{};
  size_t at = 0;
  const auto take = [&](std::span<char> field, size_t count) {
    for (char& c : field.first(count)) {
      if (at >= text.size() || !isAsciiDigit(text[at])) return false;
      c = text[at++];
    }
    return true;
  };
  for (size_t p = 0; p < 4 && pattern[p] != 0; ++p) {
    bool read = false;
    if (pattern[p] == 'Y') {
      const bool twoDigits = p + 1 < 4 && pattern[p + 1] == '2';
      if (twoDigits) year[0] = '2', year[1] = '0';
      read = twoDigits ? take(std::span(year).subspan(2), 2) : take(year, 4);
      ++p;
    } else if (pattern[p] == 'M' || pattern[p] == 'D') {
      auto& field = pattern[p] == 'M' ? month : day;
      const bool oneDigit = at + 1 >= text.size() || text[at + 1] == separator;
      if (oneDigit) field[0] = '0';
      read = oneDigit ? take(std::span(field).subspan(1), 1) : take(field, 2);
    } else {
      return Zrc::InvalidDatetime;
    }
    if (!read) return Zrc::InvalidDatetime;
    if (separator != '0' && at < text.size()) ++at;
  }
  out.put({year.data(), 4}).put('-').put({month.data(), 2}).put('-').put({day.data(), 2});
  return Zrc::Ok;
}

Zrc textToDate(InputValue& value, const Literal& literal) {
  const CLIENTBI_PARMS& parms = value.parms;
  const std::string_view text = literal.text;
  const size_t n = text.size();
  const bool byPattern = parms.InputOptions.has(InputOption::DatePattern);
  const size_t length = byPattern ? parms.iDatePatternLength : dateWidth;
  const bool isDate = literal.kind == LiteralKind::Date || (n + 2 >= length && n <= length) ||
                      (parms.InputOptions.has(InputOption::DateJul) && n == 6);
  Text out;
  if (isDate) {
    // A date cannot be longer than its form; cutting it would send another date.
    if (n > length) return Zrc::InvalidDatetime;
    if (!byPattern) {
      out.put(text);
    } else if (Zrc rc = dateByPattern(parms, text, out); failed(rc)) {
      return rc;
    }
    if (Zrc rc = checkDateText(out.view()); failed(rc)) return rc;
    return writeFixed(value, out.blanksTo(dateWidth).view());
  }
  if (!isTimestampLength(n, parms)) return Zrc::InvalidDatetime;
  const Zrc loss = timePartIsZero(parms, text);
  if (failed(loss) && !isWarning(loss)) return loss;
  const size_t hourStart = clientbiFindTimePart(text)->start;
  out.put(text.substr(0, std::min(hourStart - 1, dateWidth)));
  if (Zrc rc = checkDateText(out.view()); failed(rc)) return rc;
  return writeFixed(value, out.blanksTo(dateWidth).view(), loss);
}

// A time's fraction, after the last period, must be zero; the rest is the time.
Zrc withoutFraction(const CLIENTBI_PARMS& parms, std::string_view& time, size_t point) {
  const std::string_view fraction = time.substr(point + 1);
  if (fraction.find_first_not_of("0123456789") != fraction.npos) return Zrc::InvalidDatetime;
  time = time.substr(0, point);
  return lossOf(parms, fieldNumber(fraction) != 0);
}

Zrc textToTime(InputValue& value, const Literal& literal) {
  const CLIENTBI_PARMS& parms = value.parms;
  std::string_view text = literal.text;
  const size_t n = text.size();
  Zrc loss = Zrc::Ok;
  // A text too short for any time is judged as a time, by its length.
  if (literal.kind == LiteralKind::Time || n <= timeWidth) {
    if (n > timeWidth) {
      const size_t point = text.rfind('.');
      if (point > timeWidth) return Zrc::InvalidDatetime;  // also when there is none
      loss = withoutFraction(parms, text, point);
    }
  } else {
    if (literal.kind != LiteralKind::Timestamp && !isTimestampLength(n, parms))
      return Zrc::InvalidDatetime;
    const auto part = clientbiFindTimePart(text);
    if (!part) return Zrc::InvalidDatetime;
    text = text.substr(part->start);
    if (n >= shortestWithFraction) {
      if (const size_t point = text.rfind('.'); point != text.npos && point >= 5)
        loss = withoutFraction(parms, text, point);
    }
  }
  if (failed(loss) && !isWarning(loss)) return loss;
  if (text.size() < 4) {
    const bool binary = value.cell.conv == convCode("TIME_X_BINARY");
    return binary ? Zrc::OutOfRange : Zrc::InvalidDatetime;
  }
  if (text.size() > timeWidth) return Zrc::InvalidDatetime;
  if (Zrc rc = checkTimeText(text); failed(rc)) return rc;
  return writeFixed(value, Text().put(text).blanksTo(timeWidth).view(), loss);
}

// hh:mm AM and hh:mm PM, with one blank before the marker.
Zrc twelveHourTime(std::string_view time, Text& out) {
  const size_t blank = time.find(' ');
  if (blank == time.npos || blank + 3 != time.size()) return Zrc::InvalidDatetime;
  const std::string_view marker = time.substr(blank + 1);
  const bool am = equalsIgnoringCase(marker, "AM");
  if (!am && !equalsIgnoringCase(marker, "PM")) return Zrc::InvalidDatetime;
  const size_t colon = time.find(':');
  const int64_t hour = fieldNumber(time.substr(0, colon));
  const int64_t minute = fieldNumber(time.substr(colon + 1));
  if (hour < 1 || hour > 12 || minute > 59 || colon > 2) return Zrc::InvalidDatetime;
  // 12 AM is midnight, 12 PM noon.
  const int64_t hour24 = am ? hour % 12 : hour % 12 + 12;
  out.put(' ').digits(hour24, 2).put(':').digits(minute, 2).put(":00");
  return Zrc::Ok;
}

// A date of month/day/year or day.month.year.
Zrc numericDate(std::string_view text, Text& out) {
  const bool usa = text.find('/') != text.npos;
  const char separator = usa ? '/' : '.';
  int64_t numbers[3] = {};
  size_t from = 0;
  for (int64_t& number : numbers) {
    if (from > text.size()) return Zrc::InvalidDatetime;
    const size_t end = std::min(text.find(separator, from), text.size());
    const std::string_view field = text.substr(from, end - from);
    if (field.empty() || field.size() > 4 || field.find_first_not_of("0123456789") != field.npos)
      return Zrc::InvalidDatetime;
    number = fieldNumber(field);
    from = end + 1;
  }
  if (from <= text.size()) return Zrc::InvalidDatetime;
  const int64_t month = usa ? numbers[0] : numbers[1], day = usa ? numbers[1] : numbers[0];
  if (month > 99 || day > 99) return Zrc::InvalidDatetime;
  out.digits(numbers[2], 4)
      .put('-')
      .digits(month, 2)
      .put('-')
      .digits(day, 2)
      .put("-00.00.00.000000");
  return Zrc::Ok;
}

// yyyy-mm-dd-hh.mm[.ss[.f]] to the full width, the seconds and fraction that it lacks in zeros.
Text completedTimestamp(std::string_view stamp, std::string_view time, size_t width) {
  Text text;
  text.put(stamp);
  const auto periods = std::ranges::count(time, '.');
  if (periods == 1) text.put(".00");
  if (periods <= 2) text.put('.');
  text.zerosTo(width);
  return text;
}

// Fraction digits of a timestamp's text beyond the server's field: zeros go, others are lost.
Zrc fractionInTheField(const CLIENTBI_PARMS& parms, std::string_view& text, size_t width) {
  const size_t point = text.rfind('.');
  if (text.size() <= width || point == text.npos || point >= width) return Zrc::Ok;
  const std::string_view beyond = text.substr(width);
  if (beyond.find_first_not_of("0123456789") != beyond.npos ||
      text.substr(point + 1).find_first_not_of("0123456789") != beyond.npos)
    return Zrc::Ok;  // no fraction: refused as too long below
  const Zrc rc =
      beyond.find_first_not_of('0') == beyond.npos ? Zrc::Ok : fractionBeyondTheField(parms);
  if (!failed(rc) || isWarning(rc)) text = text.substr(0, width);
  return rc;
}

Zrc textToTimestamp(InputValue& value, const Literal& literal) {
  const size_t width = timestampWidthOf(value);
  std::string_view text = literal.text;
  const Zrc lost = fractionInTheField(value.parms, text, width);
  if (failed(lost) && !isWarning(lost)) return lost;
  const size_t n = text.size();
  // Whatever the text is extended by, the result must fit the form.
  const auto fits = [&](size_t size) { return size <= width; };
  Text out;
  if (literal.kind == LiteralKind::Timestamp || (n >= shortestTimestamp && n <= width)) {
    if (!fits(n)) return Zrc::OutOfRange;
    out.put(text);
  } else if (literal.kind == LiteralKind::Time || (n >= 4 && n <= timeWidth)) {
    if (!fits(dateWidth + 1 + n + 3)) return Zrc::OutOfRange;
    out.date(today());
    if (text.find('.') != text.npos) {
      out.put('-').put(text);
      if (n < 6) out.put(".00");
    } else {
      const size_t colon = text.find(':');
      if (colon == text.npos) return Zrc::InvalidDatetime;
      if (text.find('M', colon + 2) != text.npos || text.find('m', colon + 2) != text.npos) {
        if (Zrc rc = twelveHourTime(text, out); failed(rc)) return rc;
      } else {
        out.put(' ').put(text);
        if (n < 6) out.put(":00");
      }
    }
  } else if (literal.kind == LiteralKind::Date || (n >= 8 && n <= dateWidth)) {
    if (!fits(n + 16)) return Zrc::OutOfRange;
    if (text.find('-') != text.npos) {
      out.put(text).put("-00.00.00.000000");
    } else if (Zrc rc = numericDate(text, out); failed(rc)) {
      return rc;
    }
  } else {
    if (!fits(n)) return Zrc::OutOfRange;
    out.put(text);
  }
  if (!fits(out.size())) return Zrc::OutOfRange;

  std::array<char, 64> edited;
  const std::string_view built = out.view();
  std::ranges::copy(built, edited.begin());
  const auto part = clientbiFindTimePart(built);
  if (!part) return Zrc::InvalidDatetime;
  edited[part->start - 1] = '-';
  if (part->separator == ':') {
    std::replace(edited.begin() + ptrdiff_t(part->start), edited.begin() + ptrdiff_t(built.size()),
                 ':', '.');
  }
  const std::string_view stamp{edited.data(), built.size()};
  const std::string_view time = stamp.substr(part->start);
  if (Zrc rc = checkDateText(stamp.substr(0, part->start - 1)); failed(rc)) return rc;
  if (Zrc rc = checkTimeText(time); failed(rc)) return rc;
  return writeFixed(value, completedTimestamp(stamp, time, fieldWidthOf(value)).view(), lost);
}

Zrc textToZonedTimestamp(InputValue& value, const Literal& literal) {
  if (literal.text.size() > longestZonedTimestamp) return Zrc::OutOfRange;
  return writeVarying(value, Text().put(literal.text).blanksTo(zonedTimestampWidth).view());
}

Zrc convertText(InputValue& value, SqlddType target) {
  std::array<char, 255> room;
  Literal literal;
  if (Zrc rc = readLiteral(value, room, literal); failed(rc)) return rc;
  switch (target) {
    case SQLDD_DATE: return textToDate(value, literal);
    case SQLDD_TIME: return textToTime(value, literal);
    case SQLDD_TIMESTAMP: return textToTimestamp(value, literal);
    case SQLDD_TIMESTAMP_TIMEZONE: return textToZonedTimestamp(value, literal);
    default: return Zrc::UnsupportedConversion;
  }
}

Zrc convertToDatetime(InputValue& value) {
  const SqlddType target = baseType(value.entry.type);
  switch (sourceTypeOf(value.cell.conv)) {
    case CType::Char:
    case CType::Binary:
    case CType::WChar:
    case CType::DbChar: return convertText(value, target);
    default: break;
  }
  if (target == SQLDD_TIMESTAMP_TIMEZONE) return convertToZonedTimestamp(value);
  const CType type = sourceTypeOf(value.cell.conv);
  const bool ownKind =
      (target == SQLDD_DATE && type == CType::Date) ||
      (target == SQLDD_TIME && type == CType::Time) ||
      (target == SQLDD_TIMESTAMP &&
       (type == CType::Timestamp || type == CType::TimestampExt || type == CType::TimestampExtTz));
  return ownKind ? convertStructure(value, type) : convertOtherKind(value, target);
}

// A timestamp of a date and a time of day that are sound, to the microsecond: what nearly every
// row's structure holds, written by one test of its fields. Any other, a fraction lost, 24:00 or a
// field out of range among them, is left to the general way, which tells its faults apart.
bool isPlainTimestamp(const Fields& f) {
  constexpr uint16_t daysInEveryMonth = 28, lastHour = 23, lastMinute = 59, lastSecond = 59;
  constexpr uint16_t lastMonth = 12;
  constexpr int16_t lastYear = 9999;
  constexpr uint32_t nanosecondsPerMicrosecond = 1000;
  const bool fieldsFit =
      f.year >= 1 && f.year <= lastYear && f.month >= 1 && f.month <= lastMonth && f.day >= 1 &&
      f.hour <= lastHour && f.minute <= lastMinute && f.second <= lastSecond &&
      f.fraction <= mostNanoseconds && f.fraction % nanosecondsPerMicrosecond == 0;
  return fieldsFit && (f.day <= daysInEveryMonth || isValidDate(f));
}

// SQL_TIMESTAMP_STRUCT into TIMESTAMP, which nearly every timestamp parameter is: the choice that
// the general converter makes for each value is made once, with the converter.
Zrc timestampStructToTimestamp(InputValue& value) {
  if (baseType(value.entry.type) != SQLDD_TIMESTAMP) return convertToDatetime(value);
  if (!value.parms.fTimestamp12 && !takesNanoseconds(value)) {
    const Fields fields = readStruct(DateTimeStruct::Timestamp, value.pSourceBuff);
    if (isPlainTimestamp(fields)) {
      writeTimestampToMicroseconds(value, fields);
      return Zrc::Ok;
    }
  }
  return convertStructure(value, CType::Timestamp);
}

// ---- Structures into character parameters, in the connection's styles ----

int fractionDigits(const CLIENTBI_PARMS& parms, CType type, size_t width, int& extra) {
  extra = 0;
  if (type == CType::TimestampExtTz) {
    if (width <= 32) return 6;
    if (width <= 35) return int(width) - 26;
    extra = std::min(int(width) - 35, 3);
    return 9;
  }
  if (!parms.fTimestamp12) return 6;
  if (width < 27) return 6;
  if (width <= 29) return int(width) - 20;
  if (type == CType::TimestampExt) extra = std::min(int(width) - 29, 3);
  return 9;
}

void putStyledDate(Text& text, const Flags<InputOption> options, const Fields& f) {
  if (options.has(InputOption::DateUsa) && !options.has(InputOption::DateFormatSet)) {
    text.date(f, DateOrder::Usa);
  } else if (options.has(InputOption::DateEur) && !options.has(InputOption::DateFormatSet)) {
    text.date(f, DateOrder::Eur);
  } else {
    text.date(f);  // ISO and JIS, and the styles that have no text form of their own
  }
}

void putStyledTime(Text& text, const Flags<InputOption> options, const Fields& f) {
  if (options.has(InputOption::TimeJis) || options.has(InputOption::TimeFormatSet))
    text.time(f, ':');
  else if (options.has(InputOption::TimeIso) || options.has(InputOption::TimeEur))
    text.time(f, '.');
  else if (options.has(InputOption::TimeUsa))
    text.time(f, ':', true);
  else
    text.time(f, ':');
}

Zrc styledText(const InputValue& value, CType type, Text& text) {
  const Flags<InputOption> options = value.parms.InputOptions;
  Fields f;
  if (type == CType::OleDate) {
    if (Zrc rc = fieldsOfOleDate(loadNumber<double>(value.pSourceBuff), f); failed(rc)) return rc;
    type = CType::Timestamp;
  } else {
    f = readAnyStruct(value, type);
    if (Zrc rc = checkStructFields(type, f); failed(rc)) return rc;
  }
  if (type == CType::Date) {
    if (!isValidDate(f)) return Zrc::InvalidDatetime;
    putStyledDate(text, options, f);
    return Zrc::Ok;
  }
  if (type == CType::Time) {
    if (!isValidTime(f)) return Zrc::InvalidDatetime;
    putStyledTime(text, options, f);
    return Zrc::Ok;
  }
  if (!isValidDate(f)) return Zrc::InvalidDatetime;
  if (!isValidTime(f))
    return type == CType::TimestampExtTz ? Zrc::DatetimeOverflow : Zrc::InvalidDatetime;
  const uint32_t mostFraction =
      type == CType::Timestamp && !value.parms.fTimestamp12 ? 999'999'000 : mostNanoseconds;
  if (f.fraction > mostFraction || f.picoseconds > mostPicoseconds ||
      (f.hour == 24 && (f.fraction != 0 || f.picoseconds != 0)))
    return Zrc::InvalidDatetime;
  if (type == CType::TimestampExtTz && !isValidZone(f.zoneHours, f.zoneMinutes))
    return Zrc::InvalidDatetime;

  int extra = 0;
  const int digits = fractionDigits(value.parms, type, value.entry.length, extra);
  const bool jis = options.has(InputOption::DateJis) || options.has(InputOption::TimeJis) ||
                   type == CType::TimestampExtTz;
  text.date(f).put(jis ? ' ' : '-').time(f, jis ? ':' : '.');
  // A timestamp without a fraction is written without one, so that its text fits the 19
  // characters of a column made for it.
  const bool wholeSeconds = f.fraction == 0 && f.picoseconds == 0 && type != CType::TimestampExtTz;
  if (wholeSeconds) return Zrc::Ok;
  text.put('.');
  text.digits(f.fraction / uint32_t(std::pow(10, 9 - digits)), digits);
  if (digits == 9 && extra > 0)
    text.digits(f.picoseconds / uint32_t(std::pow(10, 3 - extra)), extra);
  if (type == CType::TimestampExtTz) putZone(text, f.zoneHours, f.zoneMinutes, extra > 0);
  return Zrc::Ok;
}

Zrc clientbiConvertStringDate(InputValue& value) {
  const CType type = sourceTypeOf(value.cell.conv);
  Text text;
  if (Zrc rc = styledText(value, type, text); failed(rc)) return rc;
  if (text.size() > value.entry.length) return Zrc::ValueTooLong;
  const std::string_view bytes = text.view();
  ValueWriter& writer = value.writer;
  switch (baseType(value.entry.type)) {
    case SQLDD_FCSBCS:
    case SQLDD_FCMIXED:
      writer.clientbiWritePadded(asBytes(bytes), value.entry.length);
      return Zrc::Ok;
    case SQLDD_VCSBCS:
    case SQLDD_LVCSBCS:
    case SQLDD_VCMIXED:
    case SQLDD_LVCMIXED: writer.clientbiWriteVarLength(asBytes(bytes)); return Zrc::Ok;
    case SQLDD_FCDBCS:
    case SQLDD_VCDBCS:
    case SQLDD_LVCDBCS: {
      const bool fixed = baseType(value.entry.type) == SQLDD_FCDBCS;
      if (!fixed) writer.number(uint16_t(bytes.size()), ByteOrder::BigEndian);
      Converter converter(cpUtf8, value.entry.ccsid);
      const Converted result =
          converter.sqlocpcv(asBytes(bytes), writer.room(4 * bytes.size() + 4));
      if (result.status != ConvertStatus::Complete) return Zrc::UnsupportedConversion;
      writer.advance(result.written);
      value.substituted = result.substituted;
      const size_t width = 2 * size_t(value.entry.length);
      if (fixed && width > result.written)
        writer.clientbiWriteGraphicPadded({}, width - result.written, value.entry.ccsid);
      return Zrc::Ok;
    }
    default: return Zrc::UnsupportedConversion;
  }
}

}  // namespace

InputConverter datetimeInputConverter(const CLIENT_CONV_ENTRY& cell) {
  if (cell.convFunction == CLIENT_CONV_STRINGDATE_CONVERSIONS) return clientbiConvertStringDate;
  if (cell.conv == convCode("TIMESTAMP_X_TYPE_TIMESTAMP")) return timestampStructToTimestamp;
  if (cell.convFunction == CLIENT_CONV_DATETIME_CONVERSIONS) return convertToDatetime;
  switch (int32_t{cell.conv}) {
    case convCode("DATE_X_TYPE_DATE"):
    case convCode("TIME_X_TYPE_TIME"):
    case convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT"):
    case convCode("TIMESTAMP_X_TYPE_TIMESTAMP_EXT_TZ"):
    case convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP_EXT_TZ"):
    case convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP"):
    case convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP_EXT"):
    case convCode("DATE_X_BINARY"):
    case convCode("DATE_X_CHAR"):
    case convCode("TIME_X_BINARY"):
    case convCode("TIME_X_CHAR"):
    case convCode("TIMESTAMP_X_BINARY"):
    case convCode("TIMESTAMP_X_CHAR"):
    case convCode("TIMESTAMP_TZ_X_CHAR"): return convertToDatetime;
    default: return nullptr;
  }
}

}  // namespace zn8
