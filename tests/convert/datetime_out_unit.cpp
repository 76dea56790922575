// Dates and times from the reply into the application's structures, OLE dates and text.
#include <cmath>
#include <random>

#include "convert/datetime.h"
#include "output_support.h"

namespace zn8 {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using namespace testing_output;

// Each entry gives the server's SQL type, the declared length and the code page that convert is
// told the wire text has. The tests share them as constants and vary the wire text and parms
// instead; a test that needs another length or page makes its own entry.
const DDEntry date{SQLDD_DATE, 10, cpUtf8}, time{SQLDD_TIME, 8, cpUtf8},
    timestamp{SQLDD_TIMESTAMP, 26, cpUtf8}, zoned{SQLDD_TIMESTAMP_TIMEZONE, 160, cpUtf8};

// Builds the expected bytes of a structure with the same writeStruct that lays out any
// DateTimeFields, so tests can compare whole structures as strings. A failure therefore points at
// the fields read, the status or the size, not at a layout spelled out by hand here.
std::string structBytes(DateTimeStruct layout, DateTimeFields fields) {
  // The zero fill gives a known value to any byte that writeStruct doesn't set.
  std::string bytes(sizeOf(layout), '\0');
  writeStruct(layout, fields, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// GoogleTest constructs a new fixture object for each test, so settings held in it don't carry
// over from one test to the next. Within one test they do, which matters for the loops below that
// change parms on each round.
class DateTimeOutput : public testing::Test, protected Output {};

TEST_F(DateTimeOutput, TextFollowsTheConnectionsStyles) {
  // A timestamp doesn't follow the order of the date style: under the USA and EUR styles its date
  // still begins with the year. In this table only the ISO pair gives a timestamp the hyphen and
  // periods; the others give it a blank and colons.
  const struct {
    Flags<OutputOption> dateStyle;
    Flags<OutputMode> timeStyle;
    std::string date, time, timestamp;
  } cases[] = {
      {OutputOption::DateJis, OutputMode::TimeJis, "2024-03-05", "13:45:10",
       "2024-03-05 13:45:10.123456"},
      {OutputOption::DateIso, OutputMode::TimeIso, "2024-03-05", "13.45.10",
       "2024-03-05-13.45.10.123456"},
      {OutputOption::DateUsa, OutputMode::TimeUsa, "03/05/2024", "01:45 PM",
       "2024-03-05 13:45:10.123456"},
      {OutputOption::DateEur, OutputMode::TimeEur, "05.03.2024", "13.45.10",
       "2024-03-05 13:45:10.123456"},
  };
  for (const auto& c : cases) {
    // All cases share one parms, so the whole group of date styles is cleared before the next is
    // set. Without this the style of the case before could stay in force beside the new one. The
    // time styles below need the same.
    parms.OutputOptions.clear(OutputOption::DateStyle);
    parms.OutputOptions.set(c.dateStyle);
    parms.OutputModes.clear(OutputMode::TimeStyle);
    parms.OutputModes.set(c.timeStyle);
    // The terminator is part of the expected text, so a result without it, or with anything after
    // the date, doesn't match.
    EXPECT_EQ(convert(date, CType::Char, "2024-03-05").text(), c.date + '\0');
    EXPECT_EQ(convert(time, CType::Char, "13.45.10").text(), c.time + '\0');
    EXPECT_EQ(convert(timestamp, CType::Char, "2024-03-05-13.45.10.123456").text(),
              c.timestamp + '\0');
  }
  // The EUR styles of the last case are still set here. Under them the same wire text has just
  // come out with a blank and colons, so the periods expected now are due to this option alone.
  parms.OutputOptions.set(OutputOption::ServerTimestampSeparators);
  EXPECT_EQ(convert(timestamp, CType::Char, "2024-03-05-13.45.10.123456").text(),
            "2024-03-05-13.45.10.123456\0"s);
}

TEST_F(DateTimeOutput, TwelveHourTimesCountFromTwelve) {
  parms.OutputModes = OutputMode::TimeUsa;
  // Midnight to the second is written 00:00 AM, but any later minute of that hour counts from
  // twelve, so 00.05.00 becomes 12:05 AM. The seconds are cut off and not rounded: 23.59.59 stays
  // at 11:59 PM.
  for (auto [server, text] : {std::pair{"00.00.00", "00:00 AM"},
                              {"00.05.00", "12:05 AM"},
                              {"12.30.00", "12:30 PM"},
                              {"23.59.59", "11:59 PM"}}) {
    // The s suffix keeps the zero byte in the suffix string; a plain "\0" taken as a C string
    // would be empty and the terminator would go unchecked.
    EXPECT_EQ(convert(time, CType::Char, server).text(), text + "\0"s) << server;
  }
  // The other direction: twelve-hour text from the server is read and written in 24-hour form. 12
  // AM becomes hour 0, while 3 PM gains twelve and becomes 15.
  parms.OutputModes = OutputMode::TimeJis;
  EXPECT_EQ(convert(time, CType::Char, "03:30 PM").text(), "15:30:00\0"s);
  EXPECT_EQ(convert(time, CType::Char, "12:10 AM").text(), "00:10:00\0"s);
}

TEST_F(DateTimeOutput, TextNeedsRoomForItsWholeDateAndTime) {
  const std::string stamp = "2024-03-05-13.45.10.123456";
  // A timestamp may lose digits of its fraction but nothing before it: its 19 characters and a
  // terminator need 20 bytes, so 19 bytes are refused. With 21 bytes only the point would fit, so
  // it is left out too; 23 bytes hold the point and two digits. A date needs 11 bytes and a time
  // 9, with no shorter form. A zoned value that is cut keeps the wire's own separators, and one
  // that is no timestamp, such as "24", passes through unchanged.
  const struct {
    DDEntry entry;
    std::string wire;
    size_t size;
    Zrc rc;
    std::string text;
  } cases[] = {
      {timestamp, stamp, 21, Zrc::Truncated, "2024-03-05 13:45:10\0"s},
      {timestamp, stamp, 23, Zrc::Truncated, "2024-03-05 13:45:10.12\0"s},
      {timestamp, stamp, 19, Zrc::OutOfRange, ""},
      {time, "13.45.10", 8, Zrc::OutOfRange, ""},
      {time, "13.45.10", 9, Zrc::Ok, "13:45:10\0"s},
      {date, "2024-03-05", 10, Zrc::OutOfRange, ""},
      {zoned, "2024-03-05-13.45.10.123456+05.30", 40, Zrc::Ok,
       "2024-03-05 13:45:10.123456+05:30\0"s},
      {zoned, "2024-03-05-13.45.10.123456+05:30", 27, Zrc::Truncated,
       "2024-03-05-13.45.10.12345\0"s},
      {zoned, "2024-03-05-13.45.10.123456+05:30", 25, Zrc::OutOfRange, ""},
      {zoned, "24", 10, Zrc::Ok, "24\0"s},
  };
  for (const auto& [entry, wire, size, rc, text] : cases) {
    const Result result = convert(entry, CType::Char, wire, size);
    EXPECT_EQ(result.rc, rc) << wire << " into " << size;
    EXPECT_EQ(result.text(), text) << wire << " into " << size;
    // The length tells the size of the whole value and not of what was written: the timestamp cut
    // to 21 bytes still reports 26, and a refused conversion reports its length as well.
    EXPECT_EQ(result.length, int64_t(wire.size()));
  }
}

TEST_F(DateTimeOutput, WideTextIsTheSameTextInTheWideByteOrder) {
  parms.WideCodepage = cpUtf16BE;
  // Eight characters and a terminator of two bytes each make exactly 18 bytes.
  const Result result = convert(time, CType::WChar, "13.45.10", 18);
  EXPECT_EQ(result.rc, Zrc::Ok);
  // The literal is broken up so that no \0 is followed directly by a digit: "\01" would be one
  // octal escape, the byte 1, and not a zero byte and the character 1. Escapes are read before
  // adjacent literals are joined, so the pieces stay apart. A colon can follow \0 without a break.
  EXPECT_EQ(result.bytes,
            "\0"
            "1\0"
            "3\0:\0"
            "4\0"
            "5\0:\0"
            "1\0"
            "0\0\0"s);
  // The length is in bytes, 8 characters times 2, and leaves out the terminator.
  EXPECT_EQ(result.length, 16);
  // One byte less leaves half a terminator, and a time has no shorter form to fall back on.
  EXPECT_EQ(convert(time, CType::WChar, "13.45.10", 17).rc, Zrc::OutOfRange);
  parms.WideCodepage = cpUtf16LE;
  EXPECT_EQ(convert(date, CType::WChar, "2024-03-05", 22).bytes.substr(0, 4),
            "2\0"
            "0\0"s);
}

TEST_F(DateTimeOutput, StructuresTakeWhatTheyHoldAndWarnOfTheRest) {
  // A time converted into a timestamp structure takes the current date, so the expected year,
  // month and day of that case have to be worked out at run time.
  const DateTimeFields now = today();
  // The warning depends on whether something other than zero is lost. A timestamp into a date
  // warns for 13.45.10.123456 but not for midnight, and into a time it warns for a fraction of one
  // microsecond but not for the date it leaves out. A zone's offset is also left out without a
  // warning. Of a twelve-digit fraction the first nine digits go to fraction and the last three to
  // picoseconds, so ...789012 gives 123456789 and 12.
  const struct {
    DDEntry entry;
    CType type;
    std::string wire;
    Zrc rc;
    DateTimeStruct layout;
    DateTimeFields fields;
  } cases[] = {
      {date, CType::Date, "2024-02-29", Zrc::Ok, DateTimeStruct::Date, {2024, 2, 29}},
      {date, CType::Timestamp, "2024-03-05", Zrc::Ok, DateTimeStruct::Timestamp, {2024, 3, 5}},
      {time, CType::Time, "13.45.10", Zrc::Ok, DateTimeStruct::Time, {0, 0, 0, 13, 45, 10}},
      {time,
       CType::Timestamp,
       "13.45.10",
       Zrc::Ok,
       DateTimeStruct::Timestamp,
       {now.year, now.month, now.day, 13, 45, 10}},
      {timestamp,
       CType::Date,
       "2024-03-05-13.45.10.123456",
       Zrc::FractionDropped,
       DateTimeStruct::Date,
       {2024, 3, 5}},
      {timestamp,
       CType::Date,
       "2024-03-05-00.00.00.000000",
       Zrc::Ok,
       DateTimeStruct::Date,
       {2024, 3, 5}},
      {timestamp,
       CType::Time,
       "2024-03-05-13.45.10.000000",
       Zrc::Ok,
       DateTimeStruct::Time,
       {0, 0, 0, 13, 45, 10}},
      {timestamp,
       CType::Time,
       "2024-03-05-13.45.10.000001",
       Zrc::FractionDropped,
       DateTimeStruct::Time,
       {0, 0, 0, 13, 45, 10}},
      {timestamp,
       CType::Timestamp,
       "2024-03-05-13.45.10.123456",
       Zrc::Ok,
       DateTimeStruct::Timestamp,
       {2024, 3, 5, 13, 45, 10, 123456000}},
      {zoned,
       CType::TimestampExtTz,
       "2024-03-05-13.45.10.123456789012-08:00",
       Zrc::Ok,
       DateTimeStruct::TimestampExtTz,
       {2024, 3, 5, 13, 45, 10, 123456789, 12, -8, 0}},
      {zoned,
       CType::Timestamp,
       "2024-03-05-13.45.10+05:30",
       Zrc::Ok,
       DateTimeStruct::Timestamp,
       {2024, 3, 5, 13, 45, 10}},
      {zoned,
       CType::Date,
       "2024-03-05-13.45.10.123456789012-08:00",
       Zrc::FractionDropped,
       DateTimeStruct::Date,
       {2024, 3, 5}},
  };
  for (const auto& [entry, type, wire, rc, layout, fields] : cases) {
    const Result result = convert(entry, type, wire);
    EXPECT_EQ(result.rc, rc) << wire;
    // The result holds the whole output buffer, which is larger than the structure, so only the
    // structure's own bytes are compared.
    EXPECT_EQ(result.bytes.substr(0, sizeOf(layout)), structBytes(layout, fields)) << wire;
    EXPECT_EQ(result.length, int64_t(sizeOf(layout)));
  }
  // A value declared with a time zone must carry one, even where the target has no place for it.
  EXPECT_EQ(convert(zoned, CType::Date, "2024-03-05-13.45.10").rc, Zrc::InvalidDatetime);

  // The timestamp structure from every form that the parser reads, in any page.
  const DDEntry ebcdicStamp{SQLDD_TIMESTAMP, 26, 37};
  // The text is put into page 37 by hand: hyphen is 0x60, period 0x4B, and the digits run from
  // 0xF0, so '5' becomes 0xF5. Whatever isn't one of the two separators is taken for a digit, so
  // the literal can't gain another kind of character without another case here.
  std::string ebcdic;
  for (const char c : std::string_view("2024-03-05-13.45.10.123456"))
    ebcdic += c == '-' ? '\x60' : c == '.' ? '\x4B' : char(0xF0 + (c - '0'));
  // Hour 24 is kept as 24 and not carried into the next day, which the last day of year 9999 would
  // not have. The year 0 is refused, and a trailing blank is ignored.
  const struct {
    DDEntry entry;
    std::string wire;
    Zrc rc;
    DateTimeFields fields;
  } stamps[] = {
      {timestamp, "2024-03-05 13:45:10.123456789", Zrc::Ok, {2024, 3, 5, 13, 45, 10, 123456789}},
      {timestamp, "2024-03-05-13.45.10.123456 ", Zrc::Ok, {2024, 3, 5, 13, 45, 10, 123456000}},
      {timestamp,
       "2024-03-05-13.45.10.1234567891",
       Zrc::FractionDropped,
       {2024, 3, 5, 13, 45, 10, 123456789}},
      {timestamp, "0001-01-01-00.00.00", Zrc::Ok, {1, 1, 1}},
      {timestamp, "9999-12-31-24.00.00", Zrc::Ok, {9999, 12, 31, 24}},
      {timestamp, "0000-12-31-00.00.00", Zrc::InvalidDatetime, {}},
      {ebcdicStamp, ebcdic, Zrc::Ok, {2024, 3, 5, 13, 45, 10, 123456000}},
  };
  for (const auto& [entry, wire, rc, fields] : stamps) {
    const Result result = convert(entry, CType::Timestamp, wire);
    EXPECT_EQ(result.rc, rc) << wire;
    // A refusal is a failure that isn't a warning. FractionDropped still delivers a structure, so
    // its bytes and length are checked below; only for a refusal is there nothing to compare.
    if (failed(rc) && !isWarning(rc)) continue;
    EXPECT_EQ(result.bytes.substr(0, timestampStructSize),
              structBytes(DateTimeStruct::Timestamp, fields))
        << wire;
    EXPECT_EQ(result.length, int64_t(timestampStructSize));
  }
  // The structure is written whole or not at all, so a buffer of 8 bytes is out of range and
  // doesn't get a part of it.
  EXPECT_EQ(convert(timestamp, CType::Timestamp, "2024-03-05-13.45.10.123456", 8).rc,
            Zrc::OutOfRange);
  // With the last argument false, the status and the length must still be those of a full
  // conversion.
  const Result lengthOnly =
      convert(timestamp, CType::Timestamp, "2024-03-05-13.45.10.123456", 40, false);
  EXPECT_EQ(lengthOnly.rc, Zrc::Ok);
  EXPECT_EQ(lengthOnly.length, int64_t(timestampStructSize));
  // A date column's value of 161 characters is malformed rather than an invalid date. A character
  // column differs: 300 digits there are reported as InvalidDatetime, as a later test shows.
  EXPECT_EQ(convert(date, CType::Date, std::string(161, '1')).rc, Zrc::MalformedValue);
}

// The servers' own layout is read at once; any other text that the parser takes must come out as
// the general reader makes it.
TEST(TimestampText, EveryFormOfTheFractionReadsAsTheGeneralParserReadsIt) {
  // The fraction counts in billionths, so its digits are scaled by their place: ".5" is 500000000,
  // ".05" is 50000000, and a point with no digits is 0. The separators of the time must agree with
  // each other, so 10:11.12 is refused, though periods may follow a blank. Hour 24 is valid only
  // when all after it is zero. The misplaced letters stand in different parts of the text, so that
  // each part is seen to check its digits.
  const struct {
    std::string_view text;
    Zrc rc;
    uint16_t hour;
    uint32_t fraction;
  } cases[] = {
      {"2024-12-25-10.11.12", Zrc::Ok, 10, 0},
      {"2024-12-25-10.11.12.", Zrc::Ok, 10, 0},
      {"2024-12-25-10.11.12.5", Zrc::Ok, 10, 500000000},
      {"2024-12-25-10.11.12.05", Zrc::Ok, 10, 50000000},
      {"2024-12-25-10.11.12.1234567", Zrc::Ok, 10, 123456700},
      {"2024-12-25-10.11.12.12345678", Zrc::Ok, 10, 123456780},
      {"2024-12-25-10.11.12.000000001", Zrc::Ok, 10, 1},
      {"2024-12-25 10.11.12.999999999", Zrc::Ok, 10, 999999999},
      {"2024-12-25-10.11.12.123456", Zrc::Ok, 10, 123456000},
      {"2024-12-25 10:11:12.123456789", Zrc::Ok, 10, 123456789},
      {"2024-12-25-10.11.12.1234567891", Zrc::FractionDropped, 10, 123456789},
      {"2024-12-25-10.11.12.123  ", Zrc::Ok, 10, 123000000},
      {"  2024-12-25-10.11.12.25", Zrc::Ok, 10, 250000000},
      {"12/25/2024-10.11.12.5", Zrc::Ok, 10, 500000000},
      {"2024-12-25-24.00.00.000000", Zrc::Ok, 24, 0},
      {"2024-12-25-24.00.00.000001", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.11.12.12x", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.11.12 1", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10:11.12.1", Zrc::InvalidDatetime, 0, 0},
      {"2024-02-30-10.11.12.1", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.60.12.1", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.11.12.1234x6789", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.11.12.x23456789", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-2x-10.11.12.123456789", Zrc::InvalidDatetime, 0, 0},
      {"2024-13-25-10.11.12", Zrc::InvalidDatetime, 0, 0},
      {"2024-12-25-10.11.12/123456", Zrc::InvalidDatetime, 0, 0},
  };
  for (const auto& c : cases) {
    // The fields are made anew for each text, so nothing read from the one before can satisfy the
    // checks.
    DateTimeFields fields;
    EXPECT_EQ(clientboParseTimestamp(c.text, fields), c.rc) << c.text;
    if (failed(c.rc) && !isWarning(c.rc)) continue;
    EXPECT_EQ(fields.year, 2024) << c.text;
    EXPECT_EQ(fields.day, 25) << c.text;
    EXPECT_EQ(fields.hour, c.hour) << c.text;
    EXPECT_EQ(fields.fraction, c.fraction) << c.text;
    // A tenth digit is dropped and doesn't move into picoseconds: 1234567891 leaves 123456789 and
    // 0.
    EXPECT_EQ(fields.picoseconds, 0U) << c.text;
  }
}

// The servers' own forms of a timestamp, a date and a time are read in one pass. Every text of
// their lengths, from valid ones at the calendar's edges with each character replaced in turn, and
// with a few replaced at once at random, must read through the conversion, the one pass on its own
// (for a timestamp the step to a row in hand) and the text parser as the general reader, field by
// field, reads it: the same structure, or the same refusal, and nothing written where the one pass
// leaves the text to the general reader. A date and a time into text are the general writer's
// text of the fields read, under the connection's default styles.
TEST_F(DateTimeOutput, TheServersFormReadsInOnePassAsTheGeneralReaderReadsIt) {
  using Reader = Zrc (*)(std::string_view, DateTimeFields&);
  using OnePass = bool (*)(ByteView, uint8_t*);
  const struct {
    std::vector<std::string_view> valid;
    size_t shortest;    // the lengths read: from this to the longest valid text's and one more
    int fewestChanges;  // of the characters of a text changed at random, of at most two more
    bool asText;        // converted into SQL_C_CHAR too
    SqlddType type;
    DateTimeStruct layout;
    CType target;
    // The general reader supplies the expected status and fields, and the parser is held against
    // it. For a timestamp these are two functions; a date and a time have one function in both
    // places.
    Reader general, parser;
    // Returns true when it has read the text and written the structure, and false when it leaves
    // the text to the general reader, in which case the output must not have been touched.
    OnePass onePass;
  } forms[] = {
      {{"2024-02-29-23.59.59.987654321", "2023-02-28-24.00.00.000000000",
        "2000-02-29-00.00.00.000000001", "1900-02-28-12.30.45.500000000",
        "0001-01-01-00.00.00.000000000", "9999-12-31-09.09.09.090909090",
        "2024-04-30-19.09.58.123456789", "2024-12-31 10:11:12.123456789",
        "2024-11-30 20:21:22.000000000"},
       19,
       2,
       false,
       SQLDD_TIMESTAMP,
       DateTimeStruct::Timestamp,
       CType::Timestamp,
       [](std::string_view text, DateTimeFields& fields) {
         return readTimestampFields(text, fields);
       },
       [](std::string_view text, DateTimeFields& fields) {
         return clientboParseTimestamp(text, fields);
       },
       timestampInHand},
      {{"2024-02-29", "2023-02-28", "1900-02-28", "0001-01-01", "9999-12-31", "2024-04-30",
        "2024-11-30", "2000-10-19"},
       10,
       1,
       true,
       SQLDD_DATE,
       DateTimeStruct::Date,
       CType::Date,
       clientboParseDate,
       clientboParseDate,
       readServerDateInto},
      {{"23.59.59", "24.00.00", "00.00.00", "12.30.45", "09.09.09", "19:09:58", "20:21:22",
        "24:00:00"},
       8,
       1,
       true,
       SQLDD_TIME,
       DateTimeStruct::Time,
       CType::Time,
       clientboParseTime,
       clientboParseTime,
       [](ByteView text, uint8_t* to) { return readServerTimeInto(text, to, true); }},
  };
  // Digits, separators of every form, their neighbours in ASCII, and bytes of 8-bit pages (0xB0 to
  // 0xB9 are digits with the top bit set).
  const std::string replacements = "0123456789-.: /x+,;"s + "\x80\xb0\xb5\xb9\xff"s + '\0';
  // The first 19 characters of replacements are its ASCII digits, separators and neighbours; the
  // five high bytes and the zero byte come after them. The count must change with that list, since
  // compare decides by it which pages a text is tried in.
  const std::string ascii = replacements.substr(0, 19);

  for (const auto& form : forms) {
    // The UTF-8 entry has to stay first: the conversion into text below takes inPage[0], and texts
    // with bytes outside ascii are tried with that entry alone.
    const DDEntry inPage[] = {
        {form.type, 29, cpUtf8}, {form.type, 29, cpLatin1}, {form.type, 29, 943}};
    const size_t size = sizeOf(form.layout);
    size_t compared = 0, read = 0;
    // Runs one text through each path and holds the results against the general reader. asciiOnly
    // tells that the text has only characters from ascii, so that its bytes mean the same in all
    // three pages.
    const auto compare = [&](std::string_view text, bool asciiOnly) {
      ++compared;
      DateTimeFields general;
      const Zrc expected = form.general(text, general);
      const bool readable = !failed(expected) || isWarning(expected);
      // Adds one for a text that was read and nothing for a refused one. The final check uses the
      // count to make sure that the changed texts aren't nearly all refusals.
      read += readable;
      // Empty for a refused text, so a one pass that claims to have read such a text can't match
      // it.
      const std::string structure = readable ? structBytes(form.layout, general) : std::string();

      // The parser of character values, and the conversion of the server's value in its pages.
      DateTimeFields parsed;
      EXPECT_EQ(form.parser(text, parsed), expected) << text;
      if (readable) {
        EXPECT_EQ(structBytes(form.layout, parsed), structure) << text;
      }
      for (const DDEntry& entry : inPage) {
        // A byte outside ascii could be another character in another page, so the general reader's
        // answer for the raw bytes would be no measure there.
        if (entry.ccsid != cpUtf8 && !asciiOnly) continue;
        const Result result = convert(entry, form.target, text);
        // A byte that isn't ASCII may not even be text in the value's page, and the conversion
        // takes the blanks off a text's end before it reads it: such a text, where it is refused,
        // may be refused as not a timestamp at all.
        if (readable || (asciiOnly && text.find(' ') == text.npos)) {
          EXPECT_EQ(result.rc, expected) << text << " in page " << entry.ccsid;
        } else {
          EXPECT_TRUE(failed(result.rc) && !isWarning(result.rc)) << text;
        }
        if (readable) {
          EXPECT_EQ(result.bytes.substr(0, size), structure) << text << " in page " << entry.ccsid;
        }
      }

      if (form.asText) {
        const Result text8 = convert(inPage[0], CType::Char, text);
        if (readable) {
          std::array<char, dateTimeTextRoom> room;
          const auto written = form.layout == DateTimeStruct::Date
                                   ? writeDate(general, DateOrder::Iso, room)
                                   : writeTime(general, ':', false, room);
          // Dates and times in this test have no fraction to lose, so a readable one must convert
          // with Ok and not merely with a warning.
          EXPECT_EQ(text8.rc, Zrc::Ok) << text;
          EXPECT_EQ(text8.text(), std::string(*written) + '\0') << text;
        } else {
          EXPECT_TRUE(failed(text8.rc) && !isWarning(text8.rc)) << text;
        }
      }

      // The one pass reads only what the general reader reads the same, and leaves what it
      // doesn't read untouched.
      std::string onePass(size, '#');
      if (form.onePass(asBytes(text), reinterpret_cast<uint8_t*>(onePass.data()))) {
        // The one pass has no way to report a warning, so it may accept only what the general
        // reader takes with Ok. A timestamp with a tenth digit of the fraction has to be left to
        // that reader.
        EXPECT_EQ(expected, Zrc::Ok) << text;
        EXPECT_EQ(onePass, structure) << text;
      } else {
        // Declining is allowed for any text, even a valid one, as long as every byte of the fill
        // is still there.
        EXPECT_EQ(onePass, std::string(size, '#')) << text;
      }
    };

    size_t longest = 0;
    for (const std::string_view whole : form.valid) {
      longest = std::max(longest, whole.size());
      // For a timestamp the lengths run from 19, without a fraction, to 30; for a date they are 10
      // and 11, for a time 8 and 9.
      for (size_t length = form.shortest; length <= whole.size() + 1; ++length) {
        // The longest has one more digit: a timestamp's tenth of the fraction, which is dropped
        // with a warning; one that no date or time has.
        const std::string base =
            length > whole.size() ? std::string(whole) + "7" : std::string(whole.substr(0, length));
        compare(base, true);
        // Each position takes each of the 25 replacements in turn. A date gives 1 + 10 * 25 = 251
        // texts at length 10 and 276 at length 11, so the eight dates make 4216 before the random
        // ones.
        for (size_t at = 0; at < base.size(); ++at)
          for (const char c : replacements) {
            // A fresh copy for each replacement, so that exactly one position differs from the
            // base. The replacement may equal the character it replaces, which only repeats the
            // base.
            std::string text = base;
            text[at] = c;
            compare(text, ascii.find(c) != std::string::npos);
          }
      }
    }
    // The seed is fixed and std::mt19937 has a sequence set by the standard, so a failing text
    // comes up again on the next run. The remainders below keep that true on every platform, which
    // the standard distributions don't promise. Each form starts again from the same seed.
    std::mt19937 random(70);
    for (int i = 0; i < 20000; ++i) {
      const std::string_view whole = form.valid[random() % form.valid.size()];
      // The + 1 makes the full length possible and keeps the divisor above zero: for a date the
      // shortest and the full length are both 10, so the remainder is taken by 1 and the whole
      // text is used.
      std::string text(
          whole.substr(0, form.shortest + random() % (whole.size() - form.shortest + 1)));
      // Two to four changes for a timestamp and one to three for a date or a time. The same
      // position can be picked twice, so fewer characters may differ in the end.
      const int changes = form.fewestChanges + int(random() % 3);
      for (int change = 0; change < changes; ++change)
        text[random() % text.size()] = ascii[random() % ascii.size()];
      compare(text, true);
    }
    // Most were refused, but not all: a tenth or more of them read.
    EXPECT_GT(read, compared / 10) << read << " of " << compared << " of length " << longest;
  }

  // A time with periods is the server's own but where the connection's style of time writes hours,
  // minutes and seconds with its own separator: there the general reader refuses it, and the one
  // pass leaves it to that reader.
  std::string untouched(sizeof(SQL_TIME_STRUCT), '#');
  EXPECT_FALSE(readServerTimeInto(asBytes("12.34.56"sv),
                                  reinterpret_cast<uint8_t*>(untouched.data()), false));
  EXPECT_EQ(untouched, std::string(sizeof(SQL_TIME_STRUCT), '#'));
  // With this style both colons and the chosen comma are read as separators, while periods are
  // refused.
  parms.OutputModes = {OutputMode::TimeHms, OutputMode::TimeSepComma};
  EXPECT_TRUE(failed(convert(time, CType::Time, "12.34.56").rc));
  EXPECT_EQ(convert(time, CType::Time, "12:34:56").bytes.substr(0, sizeof(SQL_TIME_STRUCT)),
            structBytes(DateTimeStruct::Time, {.hour = 12, .minute = 34, .second = 56}));
  EXPECT_EQ(convert(time, CType::Time, "12,34,56").bytes.substr(0, sizeof(SQL_TIME_STRUCT)),
            structBytes(DateTimeStruct::Time, {.hour = 12, .minute = 34, .second = 56}));
}

TEST_F(DateTimeOutput, TwoDigitYearDatesAreReadByTheirFormat) {
  const DDEntry shortDate{SQLDD_DATE, 8, cpUtf8};
  // The format decides what the parts mean: in this one 03/05 is the fifth of March. The century
  // follows from the two digits of the year, 24 giving 2024 and 99 giving 1999.
  parms.OutputModes = {OutputMode::DateMdy, OutputMode::DateSepSlash};
  EXPECT_EQ(convert(shortDate, CType::Date, "03/05/24").bytes.substr(0, 6),
            structBytes(DateTimeStruct::Date, {2024, 3, 5}));
  EXPECT_EQ(convert(shortDate, CType::Date, "03/05/99").bytes.substr(0, 6),
            structBytes(DateTimeStruct::Date, {1999, 3, 5}));
  // Into text the value keeps its two-digit year and isn't turned into an ISO date.
  EXPECT_EQ(convert(shortDate, CType::Char, "03/05/24").text(), "03/05/24\0"s);
}

TEST_F(DateTimeOutput, DatePatternsRearrangeTheDate) {
  parms.OutputModes = OutputMode::DatePattern;
  // The letters give the order of the parts, the digit after Y the number of digits in the year,
  // and the last character the separator, where 0 means none. So Y4MD0 yields 20240305 and MDY2/
  // yields 03/05/24.
  for (auto [pattern, text] :
       {std::pair{"DMY4.", "05.03.2024"}, {"Y4MD0", "20240305"}, {"MDY2/", "03/05/24"}}) {
    // The copy overwrites only the start of the field and clears nothing. That works because all
    // three patterns are five characters long; a shorter one would keep the tail of the one
    // before.
    std::ranges::copy(std::string_view(pattern), parms.szDatePattern.begin());
    EXPECT_EQ(convert(date, CType::Char, "2024-03-05").text(), text + "\0"s) << pattern;
  }
}

// The connection's date format also serves as its local template: an ISO date is laid out by it,
// and the rest of the buffer is blank up to the terminator.
TEST_F(DateTimeOutput, TheLocalDateTemplateLaysOutIsoDates) {
  parms.iDatePatternLength = 10;
  for (auto [pattern, text] :
       {std::pair{"DMY4.", "05.03.2024"}, {"Y2MD-", "24-03-05"}, {"MDY40", "03052024"}}) {
    std::ranges::fill(parms.szDatePattern, '\0');
    std::ranges::copy(std::string_view(pattern), parms.szDatePattern.begin());
    const Result result = convert(date, CType::Char, "2024-03-05", 14);
    // In 14 bytes the text is padded to 13 characters and the last byte is the terminator:
    // 24-03-05 is followed by five blanks.
    EXPECT_EQ(result.bytes.substr(0, 14), text + std::string(13 - strlen(text), ' ') + '\0')
        << pattern;
    // The reported length counts the text alone, 8 for 24-03-05, and not the blanks after it.
    EXPECT_EQ(result.length, int64_t(strlen(text))) << pattern;
  }
  // Text in another style is left as it is.
  parms.OutputOptions.clear(OutputOption::DateStyle);
  // The last template, MDY40, is still set and would have given 03052024. The slashes show that it
  // isn't applied to the USA style.
  parms.OutputOptions.set(OutputOption::DateUsa);
  EXPECT_EQ(convert(date, CType::Char, "2024-03-05").text(), "03/05/2024\0"s);
}

TEST_F(DateTimeOutput, OleDatesCountDaysFrom1899) {
  // Before day 0 the whole part counts backwards, but the fraction still counts forwards from
  // midnight: six in the morning of 1899-12-29 is day -1 and a quarter of a day, written -1.25 and
  // not -0.75.
  const struct {
    DDEntry entry;
    std::string wire;
    double ole;
  } cases[] = {
      {date, "1899-12-30", 0.0},
      {date, "1900-01-01", 2.0},
      {date, "2000-01-01", 36526.0},
      {timestamp, "1899-12-29-06.00.00.000000", -1.25},
      {timestamp, "2000-01-01-12.00.00.000000", 36526.5},
  };
  for (const auto& [entry, wire, ole] : cases) {
    const Result result = convert(entry, CType::OleDate, wire);
    EXPECT_EQ(result.rc, Zrc::Ok) << wire;
    EXPECT_EQ(result.bytes.substr(0, 8), le(ole)) << wire;
  }
}

TEST(OleDate, RoundsToTheMillisecondBothWays) {
  // Days 60 and 61 are 28 February and 1 March 1900, since 1900 was not a leap year, while 36585
  // is the 29 February that 2000 does have.
  const struct {
    double ole;
    DateTimeFields fields;
  } cases[] = {
      {0.0, {1899, 12, 30}},   {36526.5, {2000, 1, 1, 12}}, {60.0, {1900, 2, 28}},
      {61.0, {1900, 3, 1}},    {36585.0, {2000, 2, 29}},    {-1.25, {1899, 12, 29, 6}},
      {45356.0, {2024, 3, 5}},
  };
  for (const auto& [ole, fields] : cases) {
    const DateTimeFields back = clientbiOleDateToTimestamp(ole);
    EXPECT_EQ(structBytes(DateTimeStruct::Timestamp, back),
              structBytes(DateTimeStruct::Timestamp, fields))
        << ole;
    // Exact equality is right here, because the fractions used, a half and a quarter, have exact
    // binary forms.
    EXPECT_EQ(clientboTimestampToOleDate(fields), ole);
  }
  // 0.99999999 of a day is 86399.999136 seconds, which rounds to .999 and stays in the day.
  // 0.999999995 is 86399.999568 seconds, which rounds up to a full day and has to carry into the
  // date, leaving midnight of the 31st.
  EXPECT_EQ(structBytes(DateTimeStruct::Timestamp, clientbiOleDateToTimestamp(0.99999999)),
            structBytes(DateTimeStruct::Timestamp, {1899, 12, 30, 23, 59, 59, 999000000}));
  EXPECT_EQ(structBytes(DateTimeStruct::Timestamp, clientbiOleDateToTimestamp(0.999999995)),
            structBytes(DateTimeStruct::Timestamp, {1899, 12, 31}));
}

// A character column, for the tests in which the application asks for a date or time from plain
// text.
const DDEntry varchar{SQLDD_VCMIXED, 300, cpUtf8};

TEST_F(DateTimeOutput, CharacterValuesAreParsedStrictly) {
  // Blanks around the text are ignored, but a month, day, minute or second needs both its digits;
  // only the hour before AM or PM is seen here with one. A fraction may have up to twelve digits:
  // the thirteenth makes the text invalid. For the plain timestamp a tenth digit brings the
  // warning even when it is 0, while TimestampExt has room for it and returns Ok.
  const struct {
    CType type;
    std::string text;
    Zrc rc;
    // The default lets the rows of refused texts leave out their fields.
    DateTimeFields fields = {};
  } cases[] = {
      {CType::Date, "2024-03-05", Zrc::Ok, {2024, 3, 5}},
      {CType::Date, "03/05/2024  ", Zrc::Ok, {2024, 3, 5}},
      {CType::Date, " 05.03.2024", Zrc::Ok, {2024, 3, 5}},
      {CType::Date, "2024-3-05", Zrc::InvalidDatetime},
      {CType::Date, "2024-02-29", Zrc::Ok, {2024, 2, 29}},
      {CType::Date, "2023-02-29", Zrc::InvalidDatetime},
      {CType::Date, "1900-02-29", Zrc::InvalidDatetime},
      {CType::Date, "2024-13-01", Zrc::InvalidDatetime},
      {CType::Date, "2024-03-05-12.00.00", Zrc::InvalidDatetime},
      {CType::Time, "13.45.10", Zrc::Ok, {0, 0, 0, 13, 45, 10}},
      {CType::Time, "13:45", Zrc::Ok, {0, 0, 0, 13, 45}},
      {CType::Time, "13.45", Zrc::Ok, {0, 0, 0, 13, 45}},
      {CType::Time, "01:30 PM", Zrc::Ok, {0, 0, 0, 13, 30}},
      {CType::Time, "12:30 PM", Zrc::Ok, {0, 0, 0, 12, 30}},
      {CType::Time, "12:10 AM", Zrc::Ok, {0, 0, 0, 0, 10}},
      {CType::Time, "1:05 PM", Zrc::Ok, {0, 0, 0, 13, 5}},
      {CType::Time, "24.00.00", Zrc::Ok, {0, 0, 0, 24}},
      {CType::Time, "24.00.01", Zrc::InvalidDatetime},
      {CType::Time, "12:3", Zrc::InvalidDatetime},
      {CType::Time, "12:34:5", Zrc::InvalidDatetime},
      {CType::Time, "12:60:00", Zrc::InvalidDatetime},
      {CType::Timestamp,
       "2024-03-05-13.45.10.123456",
       Zrc::Ok,
       {2024, 3, 5, 13, 45, 10, 123456000}},
      {CType::Timestamp, "2024-03-05 13:45:10", Zrc::Ok, {2024, 3, 5, 13, 45, 10}},
      {CType::Timestamp,
       "2024-03-05-13.45.10.1234567890",
       Zrc::FractionDropped,
       {2024, 3, 5, 13, 45, 10, 123456789}},
      {CType::Timestamp, "2024-03-05-24.00.00.000001", Zrc::InvalidDatetime},
      {CType::Timestamp, "2023-02-29-13.45.10", Zrc::InvalidDatetime},
      {CType::Timestamp, "2024-03-05 13:60:10", Zrc::InvalidDatetime},
      {CType::Timestamp, "2024-03-05-13.45:10", Zrc::InvalidDatetime},
      {CType::Timestamp, "2024-03-05-13.45.10.1234567890123", Zrc::InvalidDatetime},
      {CType::TimestampExt,
       "2024-03-05-13.45.10.1234567890",
       Zrc::Ok,
       {2024, 3, 5, 13, 45, 10, 123456789, 0}},
      {CType::TimestampExtTz,
       "2024-03-05-13.45.10.5-08:00",
       Zrc::Ok,
       {2024, 3, 5, 13, 45, 10, 500000000, 0, -8, 0}},
      {CType::TimestampExtTz,
       "2024-03-05-13.45.10+05:30",
       Zrc::Ok,
       {2024, 3, 5, 13, 45, 10, 0, 0, 5, 30}},
  };
  for (const auto& [type, text, rc, fields] : cases) {
    // Any type not named here is taken for TimestampExtTz, so a case with a new target type needs
    // its own branch first.
    const DateTimeStruct layout = type == CType::Date           ? DateTimeStruct::Date
                                  : type == CType::Time         ? DateTimeStruct::Time
                                  : type == CType::Timestamp    ? DateTimeStruct::Timestamp
                                  : type == CType::TimestampExt ? DateTimeStruct::TimestampExt
                                                                : DateTimeStruct::TimestampExtTz;
    const Result result = convert(varchar, type, text);
    EXPECT_EQ(result.rc, rc) << text;
    // The structure's size is reported for refused texts too.
    EXPECT_EQ(result.length, int64_t(sizeOf(layout)));
    if (!failed(rc) || isWarning(rc)) {
      EXPECT_EQ(result.bytes.substr(0, sizeOf(layout)), structBytes(layout, fields)) << text;
    } else {
      // A refused text must leave the whole buffer of 40 bytes with the fill it had before the
      // call.
      EXPECT_EQ(result.bytes, std::string(40, '#')) << text;
    }
  }
}

TEST_F(DateTimeOutput, CharacterValuesBecomeOleDates) {
  EXPECT_EQ(convert(varchar, CType::OleDate, "2024-03-05").bytes.substr(0, 8), le(45356.0));
  const Result stamp = convert(varchar, CType::OleDate, "2024-03-05-13.45.10.5");
  double ole = 0;
  std::memcpy(&ole, stamp.bytes.data(), sizeof ole);
  // 13:45:10.5 is 49510.5 of 86400 seconds, about 0.573038 of a day. That has no exact binary
  // form, so the comparison allows a small difference.
  EXPECT_NEAR(ole, 45356.573038, 1e-6);
  // A time of day is a time of today.
  const Result timeOfDay = convert(varchar, CType::OleDate, "12:00:00");
  std::memcpy(&ole, timeOfDay.bytes.data(), sizeof ole);
  // Noon adds exactly half a day to today's midnight.
  EXPECT_EQ(ole, clientboTimestampToOleDate(today()) + 0.5);
  EXPECT_EQ(convert(varchar, CType::Date, std::string(300, '1')).rc, Zrc::InvalidDatetime);
  // The ten characters and 290 blanks fill the column's full 300, so the length alone is no reason
  // to refuse a text once its blanks are taken off.
  EXPECT_EQ(convert(varchar, CType::Date, "2024-03-05" + std::string(290, ' ')).rc, Zrc::Ok);
}

TEST_F(DateTimeOutput, MidrangeFormatsAreTheServersOwn) {
  // The Julian form counts days within the year: 31 in January and 29 in February 2024 make 60, so
  // day 65 is 5 March. Day 366 is refused for 2023, which has only 365.
  parms.OutputModes = {OutputMode::DateFormatSet, OutputMode::DateJul, OutputMode::DateSepSlash};
  EXPECT_EQ(convert(varchar, CType::Date, "24/065").bytes.substr(0, 6),
            structBytes(DateTimeStruct::Date, {2024, 3, 5}));
  EXPECT_EQ(convert(varchar, CType::Date, "23/366").rc, Zrc::InvalidDatetime);
  // Once a time format is set, a character value has to be in it: 13.45.10 is refused under USA
  // and 01:30 PM under EUR, although the strict test above reads both without such a setting.
  parms.OutputModes = {OutputMode::TimeFormatSet, OutputMode::TimeUsa};
  EXPECT_EQ(convert(varchar, CType::Time, "13.45.10").rc, Zrc::InvalidDatetime);
  parms.OutputModes = {OutputMode::TimeFormatSet, OutputMode::TimeEur};
  EXPECT_EQ(convert(varchar, CType::Time, "01:30 PM").rc, Zrc::InvalidDatetime);
  EXPECT_EQ(convert(varchar, CType::Time, "13.45.10").rc, Zrc::Ok);
}

}  // namespace
}  // namespace zn8
