// Date and time text in and out of fields, the structures' layouts, the calendar and the OLE
// Automation date formula. The servers' own forms are read in one pass in datetime_server.cpp.
#include "convert/datetime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>

#include "convert/byte_order.h"
#include "convert/plain_text.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// A field of `width` characters: optional blanks and a sign, then digits to its end.
std::optional<int> field(std::string_view text, size_t at, size_t width) {
  if (at + width > text.size()) return std::nullopt;
  std::string_view chars = trimLeading(text.substr(at, width));
  bool negative = false;
  if (!chars.empty() && (chars[0] == '+' || chars[0] == '-')) {
    negative = chars[0] == '-';
    chars.remove_prefix(1);
  }
  if (chars.empty()) return std::nullopt;
  int value = 0;
  for (char c : chars) {
    if (!isAsciiDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool blanksFrom(std::string_view text, size_t at) {
  return at >= text.size() || trimLeading(text.substr(at)).empty();
}

bool at(std::string_view text, size_t index, char c) {
  return index < text.size() && text[index] == c;
}

bool digitAt(std::string_view text, size_t index) {
  return index < text.size() && isAsciiDigit(text[index]);
}

constexpr Zrc invalid = Zrc::InvalidDatetime;

Zrc checkDate(int year, int month, int day, DateTimeFields& fields) {
  if (!isValidDate(year, month, day)) return invalid;
  fields.year = int16_t(year);
  fields.month = uint16_t(month);
  fields.day = uint16_t(day);
  return Zrc::Ok;
}

// The three orders of four-digit-year dates; where the fields are, by the character at index 2.
struct DatePlaces {
  size_t year, month, day;
};
constexpr DatePlaces isoPlaces{0, 5, 8}, usaPlaces{6, 0, 3}, eurPlaces{6, 3, 0};

Zrc readDate(std::string_view text, DatePlaces places, size_t yearWidth, DateTimeFields& fields) {
  const auto year = field(text, places.year, yearWidth);
  const auto month = field(text, places.month, 2);
  const auto day = field(text, places.day, 2);
  if (!year || !month || !day) return invalid;
  return checkDate(*year, *month, *day, fields);
}

enum class TimeForm : uint8_t { Period, Colon, TwelveHour };

struct ParsedTime {
  TimeForm form;
  int hour, minute, second;
};

// The forms of a time text; the fields are not yet range-checked.
std::optional<ParsedTime> parseTimeForm(std::string_view t) {
  if (t.size() < 5 || !isAsciiDigit(t[0])) return std::nullopt;
  const auto twelveHour = [&](size_t hourWidth, size_t marker) -> std::optional<ParsedTime> {
    const char m = marker < t.size() ? t[marker] : 0;
    if (m != 'A' && m != 'P' && m != 'a' && m != 'p') return std::nullopt;
    if (marker + 1 < t.size() && t[marker + 1] != 'M' && t[marker + 1] != 'm' &&
        t[marker + 1] != ' ')
      return std::nullopt;
    if (!blanksFrom(t, marker + 2)) return std::nullopt;
    const auto hour = field(t, 0, hourWidth), minute = field(t, hourWidth + 1, 2);
    if (!hour || !minute) return std::nullopt;
    int h = *hour;
    if ((m == 'P' || m == 'p') && h >= 1 && h <= 11) h += 12;
    if ((m == 'A' || m == 'a') && h == 12) h = 0;
    return ParsedTime{TimeForm::TwelveHour, h, *minute, 0};
  };

  // h:mm AM
  if (t[1] == ':') {
    if (!digitAt(t, 2) || !digitAt(t, 3) || !at(t, 4, ' ')) return std::nullopt;
    return twelveHour(1, 5);
  }
  if (!isAsciiDigit(t[1]) || !digitAt(t, 3) || !digitAt(t, 4)) return std::nullopt;
  const char separator = t[2];
  if (separator != '.' && separator != ':') return std::nullopt;
  const auto hour = field(t, 0, 2), minute = field(t, 3, 2);
  const TimeForm form = separator == '.' ? TimeForm::Period : TimeForm::Colon;
  if (t.size() == 5) return ParsedTime{form, *hour, *minute, 0};
  if (t[5] == ' ') {
    // hh:mm or hh.mm and blanks, or the 12-hour hh:mm AM
    if (blanksFrom(t, 6)) return ParsedTime{form, *hour, *minute, 0};
    return separator == ':' ? twelveHour(2, 6) : std::nullopt;
  }
  if (t[5] != separator || !digitAt(t, 6) || !digitAt(t, 7) || !blanksFrom(t, 8))
    return std::nullopt;
  return ParsedTime{form, *hour, *minute, *field(t, 6, 2)};
}

Zrc checkTime(const ParsedTime& time, DateTimeFields& fields) {
  if (!isValidTime(time.hour, time.minute, time.second)) return invalid;
  fields.hour = uint16_t(time.hour);
  fields.minute = uint16_t(time.minute);
  fields.second = uint16_t(time.second);
  return Zrc::Ok;
}

// The fraction from index 19 on: ".digits" or blanks.
Zrc readFraction(std::string_view t, DateTimeFields& fields, bool keepsPicoseconds) {
  constexpr size_t point = 19, first = point + 1, most = 12, nanoDigits = 9;
  fields.fraction = fields.picoseconds = 0;
  if (t.size() <= point) return Zrc::Ok;
  if (t[point] != '.' && t[point] != ' ') return invalid;
  if (t[point] == ' ') return blanksFrom(t, first) ? Zrc::Ok : invalid;
  size_t end = first;
  while (end < t.size() && isAsciiDigit(t[end])) ++end;
  if (!blanksFrom(t, end) || end - first > most) return invalid;

  // The digits that are there, then zeros to the width of each field.
  constexpr uint32_t powersOfTen[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
  const size_t count = end - first;
  const auto digitsOf = [&](size_t from, size_t to) {
    uint32_t value = 0;
    const size_t present = std::clamp(count, from, to);
    for (size_t i = from; i < present; ++i) value = value * 10 + uint32_t(t[first + i] - '0');
    return value * powersOfTen[to - present];
  };
  fields.fraction = digitsOf(0, nanoDigits);
  if (keepsPicoseconds) fields.picoseconds = digitsOf(nanoDigits, most);
  // A digit below the nanoseconds is dropped, whatever it is.
  return !keepsPicoseconds && count > nanoDigits ? Zrc::FractionDropped : Zrc::Ok;
}

constexpr int64_t oleEpochDay = -25569;  // 1899-12-30, in days from 1970-01-01

// Writes `value` in `width` digits; false when it has more or is negative.
bool digits(std::span<char, dateTimeTextRoom> room, size_t& at, int value, int width) {
  if (value < 0) return false;
  for (int i = width - 1; i >= 0; --i, value /= 10) room[at + size_t(i)] = char('0' + value % 10);
  at += size_t(width);
  return value == 0;
}

}  // namespace

void writeStruct(DateTimeStruct layout, const DateTimeFields& f, uint8_t* to) {
  // The fields of a timestamp lie as its structure's do: a fetch writes one in every row.
  static_assert(offsetof(DateTimeFields, fraction) + sizeof f.fraction == timestampStructSize &&
                offsetof(DateTimeFields, second) == 10);
  if (layout == DateTimeStruct::Timestamp) {
    std::memcpy(to, &f, timestampStructSize);
    return;
  }
  if (layout == DateTimeStruct::Time) {
    storeNumber(to, f.hour);
    storeNumber(to + 2, f.minute);
    storeNumber(to + 4, f.second);
    return;
  }
  storeNumber(to, f.year);
  storeNumber(to + 2, f.month);
  storeNumber(to + 4, f.day);
  if (layout == DateTimeStruct::Date) return;
  storeNumber(to + 6, f.hour);
  storeNumber(to + 8, f.minute);
  storeNumber(to + 10, f.second);
  storeNumber(to + 12, f.fraction);
  if (layout == DateTimeStruct::Timestamp) return;
  storeNumber(to + 16, f.picoseconds);
  if (layout == DateTimeStruct::TimestampExt) return;
  storeNumber(to + 20, f.zoneHours);
  storeNumber(to + 22, f.zoneMinutes);
}

DateTimeFields readStruct(DateTimeStruct layout, const uint8_t* from) {
  DateTimeFields f;
  if (layout == DateTimeStruct::Time) {
    f.hour = loadNumber<uint16_t>(from);
    f.minute = loadNumber<uint16_t>(from + 2);
    f.second = loadNumber<uint16_t>(from + 4);
    return f;
  }
  f.year = loadNumber<int16_t>(from);
  f.month = loadNumber<uint16_t>(from + 2);
  f.day = loadNumber<uint16_t>(from + 4);
  if (layout == DateTimeStruct::Date) return f;
  f.hour = loadNumber<uint16_t>(from + 6);
  f.minute = loadNumber<uint16_t>(from + 8);
  f.second = loadNumber<uint16_t>(from + 10);
  f.fraction = loadNumber<uint32_t>(from + 12);
  if (layout == DateTimeStruct::Timestamp) return f;
  f.picoseconds = loadNumber<uint32_t>(from + 16);
  if (layout == DateTimeStruct::TimestampExt) return f;
  f.zoneHours = loadNumber<int16_t>(from + 20);
  f.zoneMinutes = loadNumber<int16_t>(from + 22);
  return f;
}

std::optional<DateTimeStruct> layoutOf(CType target) {
  switch (target) {
    case CType::Date: return DateTimeStruct::Date;
    case CType::Time: return DateTimeStruct::Time;
    case CType::Timestamp: return DateTimeStruct::Timestamp;
    case CType::TimestampExt: return DateTimeStruct::TimestampExt;
    case CType::TimestampExtTz: return DateTimeStruct::TimestampExtTz;
    default: return std::nullopt;
  }
}

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, DateTimeFields& f) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  f.day = uint16_t(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  f.month = uint16_t(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  f.year = int16_t(yearOfEra + era * 400 + (f.month <= 2));
}

Zrc clientboParseDate(std::string_view text, DateTimeFields& fields) {
  constexpr size_t length = 10;
  const std::string_view t = trimLeading(text);
  if (t.size() < length || !blanksFrom(t, length)) return invalid;
  if (isAsciiDigit(t[2])) {
    if (t[4] != '-' || t[7] != '-') return invalid;
    return readDate(t, isoPlaces, 4, fields);
  }
  if (t[2] != '/' && t[2] != '.') return invalid;
  if (t[5] != t[2]) return invalid;
  return readDate(t, t[2] == '/' ? usaPlaces : eurPlaces, 4, fields);
}

Zrc clientboParseDateFormatted(const DateTimeFormat& format, std::string_view text,
                               DateTimeFields& fields) {
  using enum DateTimeFormat::DateStyle;
  constexpr size_t shortest = 6, longest = 10;
  const std::string_view t = trimLeading(text);
  if (t.size() < shortest || !blanksFrom(t, longest)) return invalid;
  const char separator = format.dateSeparator;
  if (t.size() >= longest && (isAsciiDigit(t[2]) || format.date == Iso || format.date == None)) {
    if (!at(t, 4, '-') || !at(t, 7, '-')) return invalid;
    return readDate(t, isoPlaces, 4, fields);
  }
  if (format.date == Usa || format.date == Eur) {
    const char expected = format.date == Usa ? '/' : '.';
    if (!at(t, 2, expected) || !at(t, 5, expected)) return invalid;
    return readDate(t, format.date == Usa ? usaPlaces : eurPlaces, 4, fields);
  }
  // Two-digit years stand for 1940 to 2039.
  const auto fullYear = [](std::optional<int> year) -> std::optional<int> {
    if (!year || *year < 0 || *year > 99) return std::nullopt;
    return *year < 40 ? 2000 + *year : 1900 + *year;
  };
  if (format.date == Mdy || format.date == Dmy || format.date == Ymd) {
    constexpr size_t length = 8;
    if (!at(t, 2, separator) || !at(t, 5, separator) || !blanksFrom(t, length)) return invalid;
    const DatePlaces places = format.date == Mdy   ? DatePlaces{6, 0, 3}
                              : format.date == Dmy ? DatePlaces{6, 3, 0}
                                                   : DatePlaces{0, 3, 6};
    const auto year = fullYear(field(t, places.year, 2));
    const auto month = field(t, places.month, 2), day = field(t, places.day, 2);
    if (!year || !month || !day) return invalid;
    return checkDate(*year, *month, *day, fields);
  }
  if (format.date == Jul) {
    if (!at(t, 2, separator) || !blanksFrom(t, shortest)) return invalid;
    const auto year = fullYear(field(t, 0, 2));
    const auto dayOfYear = field(t, 3, 3);
    if (!year || !dayOfYear) return invalid;
    const int leap = isLeapYear(*year) ? 1 : 0;
    if (*dayOfYear < 1 || *dayOfYear > 365 + leap) return invalid;
    DateTimeFields date;
    civilFromDays(daysFromCivil(*year, 1, 1) + *dayOfYear - 1, date);
    return checkDate(date.year, date.month, date.day, fields);
  }
  return invalid;
}

Zrc clientboParseTime(std::string_view text, DateTimeFields& fields) {
  const auto time = parseTimeForm(trimLeading(text));
  return time ? checkTime(*time, fields) : invalid;
}

Zrc clientboParseTimeFormatted(const DateTimeFormat& format, std::string_view text,
                               DateTimeFields& fields) {
  using enum DateTimeFormat::TimeStyle;
  const std::string_view t = trimLeading(text);
  if (format.time == Hms && format.timeSeparator != ':' && t.size() >= 5 &&
      at(t, 2, format.timeSeparator)) {
    // The server's own separator: read the text as the colon form.
    std::array<char, plainTextRoom> copy;
    const size_t count = t.copy(copy.data(), copy.size());
    for (size_t i : {size_t(2), size_t(5)})
      if (i < count && copy[i] == format.timeSeparator) copy[i] = ':';
    return clientboParseTimeFormatted({format.date, Jis, format.dateSeparator, ':'},
                                      {copy.data(), count}, fields);
  }
  const auto time = parseTimeForm(t);
  if (!time) return invalid;
  // The colon form is always the server's; the others must be the connection's style.
  const bool allowed = time->form == TimeForm::Colon    ? true
                       : time->form == TimeForm::Period ? format.time == Eur || format.time == Iso
                                                        : format.time == Usa;
  if (!allowed) return invalid;
  return checkTime(*time, fields);
}

Zrc clientboParseTimestamp(std::string_view text, DateTimeFields& fields, bool keepsPicoseconds) {
  const std::string_view t = trimLeading(text);
  if (Zrc rc = readServerTimestamp(t, fields); rc != Zrc::NotSupported) return rc;
  return readTimestampFields(t, fields, keepsPicoseconds);
}

Zrc readTimestampFields(std::string_view text, DateTimeFields& fields, bool keepsPicoseconds) {
  constexpr size_t shortest = 19;
  const std::string_view t = trimLeading(text);
  if (t.size() < shortest || (t[10] != '-' && t[10] != ' ')) return invalid;
  DateTimeFields parsed;
  if (Zrc rc = clientboParseDate(t.substr(0, 10), parsed); failed(rc)) return rc;
  if (Zrc rc = clientboParseTime(t.substr(11, 8), parsed); failed(rc)) return rc;
  const Zrc rc = readFraction(t, parsed, keepsPicoseconds);
  if (failed(rc) && !isWarning(rc)) return rc;
  if (parsed.hour == 24 && (parsed.fraction != 0 || parsed.picoseconds != 0)) return invalid;
  fields = parsed;
  return rc;
}

Zrc clientboParseTimestampTZ(std::string_view text, DateTimeFields& fields) {
  constexpr size_t shortest = 25, zoneStart = 19, zoneLength = 6;
  const std::string_view t = trimLeading(text);
  if (t.size() < shortest) return invalid;
  const size_t sign = t.find_first_of("+-", zoneStart);
  if (sign == t.npos || t.size() - sign != zoneLength || t[sign + 3] != ':') return invalid;
  const auto hours = field(t, sign + 1, 2), minutes = field(t, sign + 4, 2);
  if (!hours || !minutes || *hours < 0 || *minutes < 0) return invalid;
  DateTimeFields parsed;
  const Zrc rc = clientboParseTimestamp(trimTrailing(t.substr(0, sign)), parsed, true);
  if (failed(rc)) return rc;
  const int direction = t[sign] == '-' ? -1 : 1;
  parsed.zoneHours = int16_t(direction * *hours);
  parsed.zoneMinutes = int16_t(direction * *minutes);
  fields = parsed;
  return Zrc::Ok;
}

std::optional<std::string_view> writeDate(const DateTimeFields& f, DateOrder order,
                                          std::span<char, dateTimeTextRoom> room) {
  size_t at = 0;
  const auto put = [&](int value, int width, char after) {
    const bool fits = digits(room, at, value, width);
    if (after != 0) room[at++] = after;
    return fits;
  };
  bool fits = true;
  switch (order) {
    case DateOrder::Iso:
      fits = put(f.year, 4, '-') && put(f.month, 2, '-') && put(f.day, 2, 0);
      break;
    case DateOrder::Usa:
      fits = put(f.month, 2, '/') && put(f.day, 2, '/') && put(f.year, 4, 0);
      break;
    case DateOrder::Eur:
      fits = put(f.day, 2, '.') && put(f.month, 2, '.') && put(f.year, 4, 0);
      break;
  }
  if (!fits) return std::nullopt;
  return std::string_view(room.data(), at);
}

std::optional<std::string_view> writeTime(const DateTimeFields& f, char separator, bool twelveHour,
                                          std::span<char, dateTimeTextRoom> room) {
  size_t at = 0;
  const auto put = [&](int value, char after) {
    const bool fits = digits(room, at, value, 2);
    if (after != 0) room[at++] = after;
    return fits;
  };
  if (!twelveHour) {
    if (!(put(f.hour, separator) && put(f.minute, separator) && put(f.second, 0)))
      return std::nullopt;
    return std::string_view(room.data(), at);
  }
  // Midnight on the dot stays 00:00; other hours count from 12 in each half of the day.
  const int h = f.hour;
  const int shown = h == 0 && f.minute == 0 ? 0 : h % 12 == 0 ? 12 : h % 12;
  if (h > 24 || !(put(shown, ':') && put(f.minute, 0))) return std::nullopt;
  const bool afternoon = h >= 12 && h < 24;
  for (char c : std::string_view(afternoon ? " PM" : " AM")) room[at++] = c;
  return std::string_view(room.data(), at);
}

double clientboTimestampToOleDate(const DateTimeFields& f) {
  const int64_t days = daysFromCivil(f.year, std::clamp<int>(f.month, 1, 12), f.day) - oleEpochDay;
  const double time = (f.hour * 3600.0 + f.minute * 60.0 + f.second + f.fraction / 1e9) / 86400.0;
  return days >= 0 ? double(days) + time : double(days) - time;
}

DateTimeFields oleDateFields(double date, int64_t unitsPerSecond) {
  const double whole = std::trunc(date);
  const int64_t unitsPerDay = 86400 * unitsPerSecond;
  auto units = int64_t(std::llround(std::fabs(date - whole) * double(unitsPerDay)));
  auto days = int64_t(whole);
  if (units >= unitsPerDay) {
    units -= unitsPerDay;
    days += date < 0 ? -1 : 1;
  }
  DateTimeFields f;
  civilFromDays(days + oleEpochDay, f);
  const int64_t seconds = units / unitsPerSecond;
  f.hour = uint16_t(seconds / 3600);
  f.minute = uint16_t(seconds / 60 % 60);
  f.second = uint16_t(seconds % 60);
  f.fraction = uint32_t(units % unitsPerSecond * (1'000'000'000 / unitsPerSecond));
  return f;
}

DateTimeFields clientbiOleDateToTimestamp(double date) { return oleDateFields(date, 1000); }

bool isOleDateInRange(double date) {
  constexpr double earliest = -657434.0;  // 0100-01-01
  constexpr double latest = 2958466.0;    // 10000-01-01
  return date >= earliest && date < latest;
}

DateTimeFields today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  DateTimeFields f;
  f.year = int16_t(local.tm_year + 1900);
  f.month = uint16_t(local.tm_mon + 1);
  f.day = uint16_t(local.tm_mday);
  return f;
}

void clientZone(DateTimeFields& fields) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  fields.zoneHours = int16_t(offsetMinutes / 60);
  fields.zoneMinutes = int16_t(offsetMinutes % 60);
}

}  // namespace zn8
