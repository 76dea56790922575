// Dates and times: the C structures, the one parser of date and time text, the one writer of it,
// and the one OLE Automation date formula. Both directions use them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "blocks/c_types.h"
#include "platform/zrc.h"

namespace zn8 {

// Every field that any of the date, time and timestamp structures has.
struct DateTimeFields {
  int16_t year = 0;
  uint16_t month = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0;
  uint32_t fraction = 0;     // nanoseconds
  uint32_t picoseconds = 0;  // beyond the nanoseconds, 0 to 999
  int16_t zoneHours = 0, zoneMinutes = 0;

  bool hasTime() const { return hour != 0 || minute != 0 || second != 0 || fraction != 0; }
  bool hasDate() const { return year != 0 || month != 0 || day != 0; }
  bool hasZone() const { return zoneHours != 0 || zoneMinutes != 0; }
};

// The C layouts, in the client's byte order.
inline constexpr size_t dateStructSize = 6;
inline constexpr size_t timeStructSize = 6;
inline constexpr size_t timestampStructSize = 16;
inline constexpr size_t timestampExtSize = 20;
inline constexpr size_t timestampExtTzSize = 24;

enum class DateTimeStruct : uint8_t { Date, Time, Timestamp, TimestampExt, TimestampExtTz };
// Every value of a date or time column asks it, more than once.
constexpr size_t sizeOf(DateTimeStruct layout) {
  constexpr size_t sizes[] = {dateStructSize, timeStructSize, timestampStructSize, timestampExtSize,
                              timestampExtTzSize};
  return sizes[size_t(layout)];
}
// Writes the structure at `to`, which holds at least its size, at any alignment.
void writeStruct(DateTimeStruct layout, const DateTimeFields& fields, uint8_t* to);
DateTimeFields readStruct(DateTimeStruct layout, const uint8_t* from);
// The structure of a date or time C type; nothing for another type.
std::optional<DateTimeStruct> layoutOf(CType type);

// Here, so that the one-pass readers, which check every row's date or time, have them in line.
inline bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
inline int daysInMonth(int year, int month) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}
// A date of the years 1 to 9999; a time of day, 24:00:00 included.
inline bool isValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= daysInMonth(year, month);
}
inline bool isValidTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  return hour != 24 || (minute == 0 && second == 0);
}
// Days from 1970-01-01 in the proleptic Gregorian calendar, and back into the date fields.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
void civilFromDays(int64_t days, DateTimeFields& fields);

// ---- The parser ----

// How the two-digit-year and midrange forms are read; the plain parsers need none of it.
struct DateTimeFormat {
  enum class DateStyle : uint8_t { None, Iso, Usa, Eur, Mdy, Dmy, Ymd, Jul };
  enum class TimeStyle : uint8_t { None, Iso, Usa, Eur, Jis, Hms };
  DateStyle date = DateStyle::None;
  TimeStyle time = TimeStyle::None;
  char dateSeparator = '/';
  char timeSeparator = ':';
};

// Each fails with 22007 (Zrc::InvalidDatetime) for a text that is not of its forms or whose fields
// are out of range; leading white space is passed over, trailing white space must be gone.
// yyyy-mm-dd, mm/dd/yyyy or dd.mm.yyyy
Zrc clientboParseDate(std::string_view text, DateTimeFields& fields);
// The date as a midrange server sends it under the connection's date format.
Zrc clientboParseDateFormatted(const DateTimeFormat& format, std::string_view text,
                               DateTimeFields& fields);
// hh.mm.ss, hh:mm:ss, hh:mm, hh.mm, hh:mm AM, h:mm PM
Zrc clientboParseTime(std::string_view text, DateTimeFields& fields);
Zrc clientboParseTimeFormatted(const DateTimeFormat& format, std::string_view text,
                               DateTimeFields& fields);
// yyyy-mm-dd-hh.mm.ss[.f...], with up to twelve fraction digits. With `keepsPicoseconds` false a
// tenth to twelfth digit is dropped with 01S07.
Zrc clientboParseTimestamp(std::string_view text, DateTimeFields& fields,
                           bool keepsPicoseconds = false);
// The same read field by field, the date, the time and the fraction each by its own parser,
// without the one-pass reader below, whose every answer must be this one's.
Zrc readTimestampFields(std::string_view text, DateTimeFields& fields,
                        bool keepsPicoseconds = false);
// The one form that servers send, yyyy-mm-dd-hh.mm.ss (or with a blank and colons) and up to nine
// fraction digits that end the text, read in one pass: a fetch meets it in every row. NotSupported
// for another form, which clientboParseTimestamp reads.
Zrc readServerTimestamp(std::string_view text, DateTimeFields& fields);
// The same text, as the reply's bytes hold it, straight into the SQL_TIMESTAMP_STRUCT at `to`, at
// any alignment: false, having written nothing, wherever readServerTimestamp gives anything but Ok.
bool readServerTimestampInto(std::span<const uint8_t> bytes, uint8_t* to);
// A server's DATE of the form that servers send, yyyy-mm-dd, straight into the SQL_DATE_STRUCT at
// `to`, and its TIME, hh:mm:ss (or hh.mm.ss, where `periods` are taken), into the SQL_TIME_STRUCT:
// false, having written nothing, for any other text, or a date or time that is none, which the
// general readers (clientboParseDate, clientboParseTime) then read and report.
bool readServerDateInto(std::span<const uint8_t> bytes, uint8_t* to);
bool readServerTimeInto(std::span<const uint8_t> bytes, uint8_t* to, bool periods);
// The same with a zone, +hh:mm or -hh:mm, at its end.
Zrc clientboParseTimestampTZ(std::string_view text, DateTimeFields& fields);

// ---- The writer ----

// Room for any text that the writer makes.
inline constexpr size_t dateTimeTextRoom = 48;

// yyyy-mm-dd, mm/dd/yyyy, dd.mm.yyyy; each field must fit its digits (else 22008).
enum class DateOrder : uint8_t { Iso, Usa, Eur };
std::optional<std::string_view> writeDate(const DateTimeFields& fields, DateOrder order,
                                          std::span<char, dateTimeTextRoom> room);
// hh:mm:ss or hh.mm.ss; the 12-hour form hh:mm AM with `twelveHour`.
std::optional<std::string_view> writeTime(const DateTimeFields& fields, char separator,
                                          bool twelveHour, std::span<char, dateTimeTextRoom> room);

// ---- OLE Automation dates ----

// Days since 1899-12-30, with the time of day as the fraction.
double clientboTimestampToOleDate(const DateTimeFields& fields);
// The fields of an OLE Automation date, the time of day rounded to 1/`unitsPerSecond` seconds.
// The fraction counts from midnight also before 1899-12-30.
DateTimeFields oleDateFields(double date, int64_t unitsPerSecond);
// Rounded to the millisecond.
DateTimeFields clientbiOleDateToTimestamp(double date);
// Whether an OLE Automation date lies within the years 100 to 9999.
bool isOleDateInRange(double date);

// Today in the client's local time, and the client's zone.
DateTimeFields today();
void clientZone(DateTimeFields& fields);

}  // namespace zn8
