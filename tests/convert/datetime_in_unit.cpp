// Date and time parameter values as they are written into a request.
#include "convert/input_cases.h"

namespace zn8 {
namespace {

// The second number of date, time and timestamp is the width of the text expected for them: 10
// characters for 2024-02-29, 8 for 07:05:09, 26 for a timestamp with six fraction digits. The
// option timestamp12 raises the last to 32 although the entry still says 26, so the entry alone
// doesn't settle the length.
constexpr DDEntry date{SQLDD_DATE, 10, 1208}, time{SQLDD_TIME, 8, 1208},
    timestamp{SQLDD_TIMESTAMP, 26, 1208}, zoned{SQLDD_TIMESTAMP_TIMEZONE, 160, 1208};
// Twelve fraction digits leave room for every nanosecond, so 123456789 is written as 123456789000
// and nothing is lost.
constexpr Options twelve{.timestamp12 = true};
// Turns a refused loss into a shortened value: where the default gives DatetimeOverflow and no
// text, these options give FractionDropped and the text that fits. Digits are cut, not rounded, so
// .123456789 becomes .123456.
constexpr Options warns{.set = InputOption::TruncWarning};

// The fraction counts nanoseconds, not microseconds: 8000 is written as .000008. Leaving it out
// means a whole second.
std::string ts(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
               uint32_t fraction = 0) {
  return bytesOf(TimestampStruct{y, mo, d, h, mi, s, fraction});
}

// The parameter pico counts picoseconds below the nanosecond held in t, so a fraction of 1 with a
// pico of 7 reads .000000001007. A zone west of Greenwich needs its sign on both parts: -5 and -30
// for -05:30.
std::string tsTz(TimestampStruct t, uint32_t pico, int16_t zoneHour, int16_t zoneMinute) {
  return bytesOf(TimestampExtTzStruct{{t, pico}, zoneHour, zoneMinute});
}

// The forms have fixed widths, so small fields are filled with zeros (year 7 becomes 0007), while
// year 10000, month 100 or hour 100 would need a digit too many and is refused.
TEST(DatetimeInput, StructuresAreWrittenInTheServersFormsAndOverWideFieldsRefused) {
  using enum CType;
  const auto D = SQLDD_DATE, T = SQLDD_TIME, S = SQLDD_TIMESTAMP;
  // A row gives the parameter's type, the C type, the entry, the source bytes and the expected
  // text; the result code and options follow where they differ from Ok and the defaults. A refused
  // row expects empty text. A zone given for a timestamp without one counts as a loss and isn't
  // applied: with warns, an offset of one hour leaves 03.04.05 as it was, and a zero offset passes
  // without a warning. A fraction of 1000000000 is a whole second, hence invalid and not an
  // overflow.
  expectWrites({
      {D, Date, date, bytesOf(DateStruct{2024, 2, 29}), "2024-02-29"},
      {D, Date, date, bytesOf(DateStruct{10000, 1, 1}), "", Zrc::InvalidDatetime},
      {D, Date, date, bytesOf(DateStruct{2024, 100, 1}), "", Zrc::InvalidDatetime},
      {D, Date, date, bytesOf(DateStruct{-1, 1, 1}), "", Zrc::InvalidDatetime},
      {T, Time, time, bytesOf(TimeStruct{7, 5, 9}), "07:05:09"},
      {T, Time, time, bytesOf(TimeStruct{100, 5, 9}), "", Zrc::InvalidDatetime},
      {S, Timestamp, timestamp, ts(2024, 1, 2, 3, 4, 5, 123456000), "2024-01-02-03.04.05.123456"},
      // A field of microseconds can't carry nanoseconds.
      {S, Timestamp, timestamp, ts(2024, 1, 2, 3, 4, 5, 123456789), "", Zrc::DatetimeOverflow},
      {S, Timestamp, timestamp, ts(2024, 1, 2, 3, 4, 5, 123456789), "2024-01-02-03.04.05.123456",
       Zrc::FractionDropped, warns},
      {S, Timestamp, timestamp, ts(7, 10, 20, 0, 59, 9, 8000), "0007-10-20-00.59.09.000008"},
      {S, Timestamp, timestamp, ts(2024, 1, 2, 3, 4, 5, 123456789),
       "2024-01-02-03.04.05.123456789000", Zrc::Ok, twelve},
      {S, Timestamp, timestamp, ts(2024, 1, 2, 3, 4, 5, 1000000000), "", Zrc::InvalidDatetime},
      {S, TimestampExt, timestamp, bytesOf(TimestampExtStruct{{2024, 1, 2, 3, 4, 5, 1}, 7}),
       "2024-01-02-03.04.05.000000001007", Zrc::Ok, twelve},
      {S, TimestampExtTz, timestamp, tsTz({2024, 1, 2, 3, 4, 5, 0}, 0, 1, 0), "",
       Zrc::DatetimeOverflow},
      {S, TimestampExtTz, timestamp, tsTz({2024, 1, 2, 3, 4, 5, 0}, 0, 1, 0),
       "2024-01-02-03.04.05.000000", Zrc::FractionDropped, warns},
      {S, TimestampExtTz, timestamp, tsTz({2024, 1, 2, 3, 4, 5, 0}, 0, 0, 0),
       "2024-01-02-03.04.05.000000"},
  });
}

// What no calendar has never reaches the server, which might store another date in its place: a
// text's field beyond its range is an overflow, a day that its month lacks no date at all, and so
// is a structure with any field beyond its range (its hour ends at 23).
TEST(DatetimeInput, DatesAndTimesThatDoNotExistAreRefusedOnEveryPath) {
  using enum CType;
  const auto D = SQLDD_DATE, T = SQLDD_TIME, S = SQLDD_TIMESTAMP;
  // The two codes aren't interchangeable: month 13 is overflow in the text 2001-13-01 but invalid
  // in a DateStruct.
  const auto invalid = Zrc::InvalidDatetime, overflow = Zrc::DatetimeOverflow;
  // The leap years cover the whole rule: 2000 divides by 400 and has a February 29, 1900 divides
  // only by 100 and has none, nor has 2001. Text, unlike a structure, may say 24:00:00, which is
  // kept and not turned into the next day's midnight, but one second or half a second more makes
  // it invalid. The text 13/01/2001 overflows because slashes put the month first.
  expectWrites({
      {D, Date, date, bytesOf(DateStruct{2000, 2, 29}), "2000-02-29"},
      {D, Date, date, bytesOf(DateStruct{2001, 2, 29}), "", invalid},
      {D, Date, date, bytesOf(DateStruct{1900, 2, 29}), "", invalid},
      {D, Date, date, bytesOf(DateStruct{2001, 4, 31}), "", invalid},
      {D, Date, date, bytesOf(DateStruct{2001, 13, 1}), "", invalid},
      {D, Date, date, bytesOf(DateStruct{2001, 1, 0}), "", invalid},
      {D, Date, date, bytesOf(DateStruct{0, 1, 1}), "", invalid},
      {T, Time, time, bytesOf(TimeStruct{24, 0, 0}), "", invalid},
      {T, Time, time, bytesOf(TimeStruct{24, 0, 1}), "", invalid},
      {T, Time, time, bytesOf(TimeStruct{25, 0, 0}), "", invalid},
      {T, Time, time, bytesOf(TimeStruct{10, 60, 0}), "", invalid},
      {T, Time, time, bytesOf(TimeStruct{23, 59, 59}), "23:59:59"},
      {S, Timestamp, timestamp, ts(2001, 2, 29, 1, 2, 3), "", invalid},
      {S, Timestamp, timestamp, ts(2000, 2, 29, 1, 2, 3), "2000-02-29-01.02.03.000000"},
      {S, Timestamp, timestamp, ts(2001, 4, 31, 1, 2, 3), "", invalid},
      {S, Timestamp, timestamp, ts(2001, 13, 1, 1, 2, 3), "", invalid},
      {S, Timestamp, timestamp, ts(0, 1, 1, 1, 2, 3), "", invalid},
      {S, Timestamp, timestamp, ts(9999, 12, 31, 23, 59, 59, 999999000),
       "9999-12-31-23.59.59.999999"},
      {S, Timestamp, timestamp, ts(2001, 2, 28, 24, 0, 0), "", invalid},
      {S, Timestamp, timestamp, ts(2001, 2, 28, 24, 0, 0, 1000), "", invalid},
      {S, Timestamp, timestamp, ts(2001, 2, 28, 23, 0, 61), "", invalid},
      {D, Timestamp, date, ts(2001, 2, 29, 0, 0, 0), "", invalid},
      {S, Date, timestamp, bytesOf(DateStruct{2001, 13, 1}), "", invalid},
      {S, Time, timestamp, bytesOf(TimeStruct{25, 0, 0}), "", invalid},
      {D, Char, date, "2001-02-29", "", invalid},
      {D, Char, date, "2001-2-30", "", invalid},
      {D, Char, date, "02/29/2001", "", invalid},
      {D, Char, date, "29.02.2001", "", invalid},
      {D, Char, date, "2001-13-01", "", overflow},
      {D, Char, date, "{d '2001-02-29'}", "", invalid},
      {D, Char, date, "2001-02-29 00:00:00", "", invalid},
      {D, WChar, date, wide("2001-02-29"), "", invalid},
      {T, Char, time, "24:00:00", "24:00:00"},
      {T, Char, time, "24.00.01", "", invalid},
      {T, Char, time, "25:00", "", overflow},
      {T, Char, time, "{t '10:61:00'}", "", overflow},
      {S, Char, timestamp, "2001-02-29 10:00:00", "", invalid},
      {S, Char, timestamp, "2001-02-03-25.00.00.000000", "", overflow},
      {S, Char, timestamp, "2001-02-03 24:00:00", "2001-02-03-24.00.00.000000"},
      {S, Char, timestamp, "2001-02-03 24:00:00.5", "", invalid},
      {S, Char, timestamp, "13/01/2001", "", overflow},
  });
}

// A part that the target can't hold is a loss only if it isn't zero, with one exception: a time
// taken from a timestamp drops the date without complaint.
TEST(DatetimeInput, OtherKindsLoseNothingUnnoticed) {
  using enum CType;
  const auto D = SQLDD_DATE, T = SQLDD_TIME, S = SQLDD_TIMESTAMP;
  // One nanosecond is enough to refuse a timestamp for a date, and a zone of 30 minutes to refuse
  // one for a time. An OleDate counts days from 1899-12-30, and its fraction is the time of day
  // even below zero: -1.25 is day -1, 1899-12-29, plus a quarter day, 06.00.00. Plain subtraction
  // would wrongly give 18.00.00 on the 28th. Times from an OleDate have dots, those from
  // structures colons.
  expectWrites({
      {D, Timestamp, date, ts(2001, 2, 3, 0, 0, 0), "2001-02-03"},
      {D, Timestamp, date, ts(2001, 2, 3, 4, 0, 0), "", Zrc::DatetimeOverflow},
      {D, Timestamp, date, ts(2001, 2, 3, 4, 0, 0), "2001-02-03", Zrc::FractionDropped, warns},
      {D, Timestamp, date, ts(2001, 2, 3, 0, 0, 0, 1), "", Zrc::DatetimeOverflow},
      {T, Timestamp, time, ts(2001, 2, 3, 10, 11, 12), "10:11:12"},
      {T, Timestamp, time, ts(2001, 2, 3, 10, 11, 12, 5), "", Zrc::DatetimeOverflow},
      {T, TimestampExtTz, time, tsTz({2001, 2, 3, 10, 11, 12, 0}, 0, 0, 0), "10:11:12"},
      {T, TimestampExtTz, time, tsTz({2001, 2, 3, 10, 11, 12, 0}, 0, 0, 30), "",
       Zrc::DatetimeOverflow},
      {S, Date, timestamp, bytesOf(DateStruct{2001, 2, 3}), "2001-02-03-00.00.00.000000"},
      {S, Date, timestamp, bytesOf(DateStruct{2001, 2, 3}), "2001-02-03-00.00.00.000000000000",
       Zrc::Ok, twelve},
      {S, Date, timestamp, bytesOf(DateStruct{20245, 2, 3}), "", Zrc::InvalidDatetime},
      {S, OleDate, timestamp, bytesOf(36526.5), "2000-01-01-12.00.00.000000"},
      {S, OleDate, timestamp, bytesOf(36526.5), "2000-01-01-12.00.00.000000000000", Zrc::Ok,
       twelve},
      {S, OleDate, timestamp, bytesOf(-1.25), "1899-12-29-06.00.00.000000"},
      {D, OleDate, date, bytesOf(0.0), "1899-12-30"},
      {T, OleDate, time, bytesOf(0.75), "18.00.00"},
      {S, OleDate, timestamp, bytesOf(1e300), "", Zrc::DatetimeOverflow},
  });
}

// The value starts with a two-byte length, high byte first: 0x26 is 38, the 32 characters of the
// timestamp and 6 of the zone.
TEST(DatetimeInput, ZonedTimestampsCarryTheirZoneInOneForm) {
  using enum CType;
  const auto Z = SQLDD_TIMESTAMP_TIMEZONE;
  // The connection's zone serves sources that have none of their own. Its one-digit hour is filled
  // up, so +2:00 is written as +02:00.
  constexpr Options east{.timestamp12 = true, .zone = "+2:00"};
  // Leaves out the zone, which each row appends for itself.
  const std::string text = "2024-01-02-03.04.05.123456789000";
  // The suffix s keeps the zero byte that starts the prefix; as a plain C string the literal would
  // end there. An hour of 0 can't show a sign, so for 0 and -30 the minus comes from the minutes:
  // -00:30. Hours and minutes of opposite sign are refused, as is 14:01. A Timestamp has no zone:
  // with the default options it is unsupported, and with a malformed connection zone invalid.
  expectWrites({
      {Z, TimestampExtTz, zoned, tsTz({2024, 1, 2, 3, 4, 5, 123456789}, 0, -5, -30),
       "\0\x26"s + text + "-05:30", Zrc::Ok, twelve},
      {Z, TimestampExtTz, zoned, tsTz({2024, 1, 2, 3, 4, 5, 123456789}, 0, 0, -30),
       "\0\x26"s + text + "-00:30", Zrc::Ok, twelve},
      {Z, TimestampExtTz, zoned, tsTz({2024, 1, 2, 3, 4, 5, 0}, 0, 5, -30), "",
       Zrc::InvalidDatetime, twelve},
      {Z, TimestampExtTz, zoned, tsTz({2024, 1, 2, 3, 4, 5, 0}, 0, 14, 1), "", Zrc::InvalidDatetime,
       twelve},
      {Z, Timestamp, zoned, ts(2024, 1, 2, 3, 4, 5, 123456789), "\0\x26"s + text + "+02:00",
       Zrc::Ok, east},
      {Z, Timestamp, zoned, ts(2024, 1, 2, 3, 4, 5), "", Zrc::UnsupportedConversion},
      {Z,
       Timestamp,
       zoned,
       ts(2024, 1, 2, 3, 4, 5),
       "",
       Zrc::InvalidDatetime,
       {.timestamp12 = true, .zone = "+2:0x"}},
  });
}

// Without a pattern, accepted date text keeps its own digits and is filled with blanks to 10
// characters. With a pattern it is taken apart and written anew as year, month and day.
TEST(DatetimeInput, DateTextIsCheckedAndRebuiltByTheConnectionsPattern) {
  using enum CType;
  const auto D = SQLDD_DATE;
  // The length is that of a full 02/03/2001, yet the shorter 2/3/2001 is accepted too, since the
  // slashes separate its fields.
  constexpr Options mdy{.datePattern = "MDY4/", .datePatternLength = 10};
  // Nothing separates the fields here, so all six digits must be present: 010203 is 2001-02-03,
  // but 01023 can't be divided and is invalid.
  constexpr Options packed{.datePattern = "Y2MD0", .datePatternLength = 6};
  // The wrappers DATE('...') and {d '...'} are removed, and one left open is invalid. A time after
  // the date is no loss while it is zero; otherwise it overflows, or is dropped under warns. A
  // malformed tail comes before that: thirteen fraction digits are invalid even though all are
  // zero and the time itself would overflow.
  expectWrites({
      {D, Char, date, "2001-02-03", "2001-02-03"},
      {D, Char, date, "2001-2-3", "2001-2-3  "},
      {D, Char, date, "DATE('2001-02-03')", "2001-02-03"},
      {D, Char, date, "{d '2001-02-03'}", "2001-02-03"},
      {D, Char, date, "{d '2001-02-03-04'}", "", Zrc::InvalidDatetime},
      {D, Char, date, "DATE(2001-02-13", "", Zrc::InvalidDatetime},
      {D, Char, date, "", "", Zrc::InvalidDatetime},
      {D, Char, date, "2001-02-03-00.00.00.000000", "2001-02-03"},
      {D, Char, date, "2001-02-03 00:00:00", "2001-02-03"},
      {D, Char, date, "2001-02-03-04.05.06.000000", "", Zrc::DatetimeOverflow},
      {D, Char, date, "2001-02-03-00.00.00.000001", "", Zrc::DatetimeOverflow},
      {D, Char, date, "2001-02-03-04.05.06.000000", "2001-02-03", Zrc::FractionDropped, warns},
      {D, Char, date, "2001-02-03-04.05.06.0000000000000", "", Zrc::InvalidDatetime},
      {D, Char, date, "02/03/2001", "2001-02-03", Zrc::Ok, mdy},
      {D, Char, date, "2/3/2001", "2001-02-03", Zrc::Ok, mdy},
      {D, Char, date, "010203", "2001-02-03", Zrc::Ok, packed},
      {D, Char, date, "01023", "", Zrc::InvalidDatetime, packed},
      {D, Char, date, "01/034", "01/034    ", Zrc::Ok, {.set = InputOption::DateJul}},
      {D, WChar, date, wide("2001-02-03"), "2001-02-03"},
      {D, Binary, date, "2001-02-03", "2001-02-03"},
  });
}

// The separators of the source survive: 10:11:12 keeps its colons, and a time cut from
// 2001-02-03-10.11.12.000000 keeps its dots.
TEST(DatetimeInput, TimeTextKeepsItsFormAndLosesNoFraction) {
  using enum CType;
  const auto T = SQLDD_TIME;
  // A time without seconds is filled with blanks to 8 characters, not with :00. The same text 1:2
  // gives different codes by C type: InvalidDatetime for Char, OutOfRange for Binary. A fraction
  // of .000 is dropped freely, while .5 overflows.
  expectWrites({
      {T, Char, time, "10:11", "10:11   "},
      {T, Char, time, "10:11:12", "10:11:12"},
      {T, Char, time, "2001-02-03-10.11.12.000000", "10.11.12"},
      {T, Char, time, "2001-02-03-10.11.12.500000", "", Zrc::DatetimeOverflow},
      {T, Char, time, "2001-02-03-10.11.12.500000", "10.11.12", Zrc::FractionDropped, warns},
      {T, Char, time, "1:2", "", Zrc::InvalidDatetime},
      {T, Binary, time, "1:2", "", Zrc::OutOfRange},
      {T, Char, time, "{t '10:11:12 PM'}", "", Zrc::InvalidDatetime},
      {T, Char, time, "{t '10:11:12.000'}", "10:11:12"},
      {T, Char, time, "{t '10:11:12.5'}", "", Zrc::DatetimeOverflow},
      {T, Char, time, "TIME('10.11.12')", "10.11.12"},
  });
}

// Missing seconds, fractions and whole times are filled with zeros, and the separators become the
// server's, unlike in date and time parameters, where the source's form can stay.
TEST(DatetimeInput, TimestampTextIsCompletedToTheServersForm) {
  using enum CType;
  const auto S = SQLDD_TIMESTAMP, Z = SQLDD_TIMESTAMP_TIMEZONE;
  // The wrapper brings this to 246 characters. Its size decides the result, so OutOfRange is
  // expected and not InvalidDatetime.
  const std::string longTime = "{t '" + std::string(240, '1') + "'}";
  // Slashes mean month first and dots day first, so 02/03/2001 and 03.02.2001 are both February 3.
  // A seventh fraction digit is a loss only if it isn't zero: .1234560 passes, .1234567 overflows.
  // Zoned text isn't completed, only filled with blanks to 38 characters. Its length prefix is a
  // literal of its own because a hex escape takes in every hex digit after it, here the 2024.
  expectWrites({
      {S, Char, timestamp, "2001-02-03 04:05:06.123", "2001-02-03-04.05.06.123000"},
      {S, Char, timestamp, "1998-05-13 00:01:00", "1998-05-13-00.01.00.000000"},
      {S, Char, timestamp, "{ts '1998-05-13 00:01'}", "1998-05-13-00.01.00.000000"},
      {S, Char, timestamp, "1998-05-13-00.01.00", "1998-05-13-00.01.00.000000"},
      {S, Char, timestamp, "1998-05-13 00:01:00", "1998-05-13-00.01.00.000000000000", Zrc::Ok,
       twelve},
      {S, Char, timestamp, "2001-02-03-04.05.06.123456", "2001-02-03-04.05.06.123456"},
      {S, Char, timestamp, "2001-02-03", "2001-02-03-00.00.00.000000"},
      {S, Char, timestamp, "02/03/2001", "2001-02-03-00.00.00.000000"},
      {S, Char, timestamp, "03.02.2001", "2001-02-03-00.00.00.000000"},
      {S, Char, timestamp, "12/3/", "", Zrc::InvalidDatetime},
      {S, Char, timestamp, "2001/12/3", "", Zrc::InvalidDatetime},
      {S, Char, timestamp, "2001-02-03-04.05.06.1234567", "", Zrc::DatetimeOverflow},
      {S, Char, timestamp, "2001-02-03-04.05.06.1234560", "2001-02-03-04.05.06.123456"},
      {S, Char, timestamp, "2001-02-03 04:05:06.1234567", "2001-02-03-04.05.06.123456",
       Zrc::FractionDropped, warns},
      {S, Char, timestamp, "2001-02-03-04.05.06.1234567", "2001-02-03-04.05.06.123456700000",
       Zrc::Ok, twelve},
      {S, Char, timestamp, longTime, "", Zrc::OutOfRange},
      {S, Char, timestamp, "{d '" + std::string(200, '2') + "'}", "", Zrc::OutOfRange},
      {Z, Char, zoned, "2024-01-02-03.04.05.123456789000+01:00",
       "\0\x26"
       "2024-01-02-03.04.05.123456789000+01:00"s},
      {Z, Char, zoned, "2024-01-02",
       "\0\x26"
       "2024-01-02                            "s},
      {Z, Char, zoned, std::string(40, '1'), "", Zrc::OutOfRange},
  });
}

// Today's date is part of a time given for a timestamp.
TEST(DatetimeInput, ATimeForATimestampIsToday) {
  // The table is indexed by the parameter's type, then by the C type. This test calls the
  // converter directly because the expected text holds the current date, which a fixed row can't.
  const CLIENT_CONV_ENTRY& cell = baseTemplate()[SQLDD_TIMESTAMP][CType::Char];
  // The member time is what follows the ten characters of the date: a dash and the time with
  // seconds. Noon and midnight are the special cases of the twelve-hour clock: 12:15 PM stays 12,
  // 12:15 AM becomes 00.
  const struct {
    std::string_view source, time;
  } cases[] = {{"10:30 PM", "-22.30.00"},
               {"12:15 PM", "-12.15.00"},
               {"12:15 AM", "-00.15.00"},
               {"10.30", "-10.30.00"},
               {"10:30:15", "-10.30.15"}};
  for (const auto& c : cases) {
    // Each case gets a fresh zeroed buffer and writer, so its text starts at the first byte and
    // nothing of the previous case remains.
    std::array<uint8_t, 64> request{};
    zn8UCinterface uci;
    uci.writeWindow = {request.data(), request.data() + request.size()};
    ValueWriter writer(uci);
    CLIENTBI_PARMS parms;
    InputValue value{
        parms, timestamp, cell, writer, asBytes(c.source).data(), int64_t(c.source.size())};
    // ASSERT ends the test at the first failure, so a request that wasn't filled is never
    // compared.
    ASSERT_EQ(inputConverterFor(cell)(value), Zrc::Ok) << c.source;
    // 26 characters are the ten of the date, a dash, eight of the time, a dot and six fraction
    // digits.
    const std::string_view written = asText(ByteView(request).first(26));
    EXPECT_EQ(written.substr(10, 9), c.time) << written;
    // Only the century is checked, so the test gives the same result on any day until the end of
    // 2099, even if midnight passes while it runs.
    EXPECT_EQ(written.substr(0, 2), "20");
  }
}

// Unlike datetime parameters, character parameters take the style from the options, and the
// entry's length decides whether the text fits, is filled up or is refused.
TEST(DatetimeInput, StructuresForCharacterParametersFollowTheConnectionsStyles) {
  using enum CType;
  const auto V = SQLDD_VCMIXED;
  // The lengths are chosen at the edges: 29 is exactly 19 characters, a dot and nine digits; 5 is
  // too short for a timestamp; 12 leaves blanks to be added after a date or a time.
  constexpr DDEntry vc{SQLDD_VCMIXED, 40, 1208}, vc29{SQLDD_VCMIXED, 29, 1208},
      vc5{SQLDD_VCMIXED, 5, 1208}, fc12{SQLDD_FCSBCS, 12, 1208},
      fixedGraphic{SQLDD_FCDBCS, 12, 1200};
  constexpr Options usa{.set = {InputOption::DateUsa, InputOption::TimeUsa}};
  constexpr Options eur{.set = {InputOption::DateEur, InputOption::TimeEur}};
  // The ISO style reaches timestamps too: they get a dash and dots in place of the default's space
  // and colons.
  const Options iso{.set = {InputOption::DateIso, InputOption::TimeIso}};
  // Varying types carry a two-byte length of the text alone, 0x0A for a date of 10 characters;
  // fixed types have none and are filled with blanks. Graphic characters take two bytes, high byte
  // first, so the 12 of fixedGraphic make 24 bytes. Its literal is split wherever a digit follows
  // \0, since the two would otherwise be read as one octal escape.
  expectWrites({
      {V, Date, vc, bytesOf(DateStruct{2000, 2, 29}),
       "\0\x0A"
       "2000-02-29"s},
      {V, Date, vc, bytesOf(DateStruct{2001, 2, 29}), "", Zrc::InvalidDatetime},
      {V, Date, vc, bytesOf(DateStruct{1900, 2, 29}), "", Zrc::InvalidDatetime},
      {V, Time, vc, bytesOf(TimeStruct{24, 0, 0}), "", Zrc::InvalidDatetime},
      {V, Time, vc, bytesOf(TimeStruct{24, 0, 1}), "", Zrc::InvalidDatetime},
      {V, Timestamp, vc, ts(2001, 2, 3, 4, 5, 6, 123456789),
       "\0\x1A"
       "2001-02-03 04:05:06.123456"s},
      {V, Timestamp, vc29, ts(2001, 2, 3, 4, 5, 6, 123456789),
       "\0\x1D"
       "2001-02-03 04:05:06.123456789"s,
       Zrc::Ok, twelve},
      {V, Timestamp, vc, ts(2001, 2, 3, 4, 5, 6, 999999500), "", Zrc::InvalidDatetime},
      {V, Timestamp, vc5, ts(2001, 2, 3, 4, 5, 6), "", Zrc::ValueTooLong},
      {SQLDD_FCSBCS, Date, fc12, bytesOf(DateStruct{2001, 2, 3}), "2001-02-03  "},
      {SQLDD_FCDBCS, Time, fixedGraphic, bytesOf(TimeStruct{1, 2, 3}),
       "\0"
       "0\0"
       "1\0:\0"
       "0\0"
       "2\0:\0"
       "0\0"
       "3\0 \0 \0 \0 "s},
  });
  // The USA time has no seconds and treats exact midnight on its own: 0:00:00 is 00:00 AM, but
  // five minutes later is 12:05 AM. The prefix follows the text's real length: 0x13 is 19 for a
  // whole second, 0x1A is 26 once a fraction such as 7000 nanoseconds, .000007, is added.
  expectWrites({
      {V, Date, vc, bytesOf(DateStruct{2001, 2, 3}),
       "\0\x0A"
       "02/03/2001"s,
       Zrc::Ok, usa},
      {V, Time, vc, bytesOf(TimeStruct{24, 0, 0}), "", Zrc::InvalidDatetime, usa},
      {V, Time, vc, bytesOf(TimeStruct{0, 0, 0}),
       "\0\x08"
       "00:00 AM"s,
       Zrc::Ok, usa},
      {V, Time, vc, bytesOf(TimeStruct{0, 5, 0}),
       "\0\x08"
       "12:05 AM"s,
       Zrc::Ok, usa},
      {V, Time, vc, bytesOf(TimeStruct{13, 5, 0}),
       "\0\x08"
       "01:05 PM"s,
       Zrc::Ok, usa},
      {V, Date, vc, bytesOf(DateStruct{2001, 2, 3}),
       "\0\x0A"
       "03.02.2001"s,
       Zrc::Ok, eur},
      {V, Time, vc, bytesOf(TimeStruct{1, 2, 3}),
       "\0\x08"
       "01.02.03"s,
       Zrc::Ok, iso},
      // Whole seconds are written without a fraction, which a timestamp's 19 characters lack.
      {V, Timestamp, vc, ts(2001, 2, 3, 4, 5, 6),
       "\0\x13"
       "2001-02-03-04.05.06"s,
       Zrc::Ok, iso},
      {V, Timestamp, vc, ts(2001, 2, 3, 4, 5, 6, 7000),
       "\0\x1A"
       "2001-02-03-04.05.06.000007"s,
       Zrc::Ok, iso},
  });
}

}  // namespace
}  // namespace zn8
