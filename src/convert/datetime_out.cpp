// Server dates, times and timestamps, and character values that hold them, into the application's
// structures, OLE Automation dates and text.
#include "convert/datetime.h"
#include "convert/output_numbers.h"
#include "convert/plain_text.h"
#include "platform/nls/nls.h"

namespace zn8 {
namespace {

using Text = std::array<char, dateTimeTextRoom>;

// A server's timestamp text has at most so many characters.
constexpr size_t longestTimestamp = 160;

DateTimeFormat formatOf(const CLIENTBO_PARMS& parms) {
  using D = DateTimeFormat::DateStyle;
  using T = DateTimeFormat::TimeStyle;
  const auto options = parms.OutputOptions;
  const auto modes = parms.OutputModes;
  DateTimeFormat format;
  format.date = modes.has(OutputMode::DateMdy)       ? D::Mdy
                : modes.has(OutputMode::DateDmy)     ? D::Dmy
                : modes.has(OutputMode::DateYmd)     ? D::Ymd
                : modes.has(OutputMode::DateJul)     ? D::Jul
                : options.has(OutputOption::DateUsa) ? D::Usa
                : options.has(OutputOption::DateEur) ? D::Eur
                : options.any(Flags<OutputOption>{OutputOption::DateIso, OutputOption::DateJis})
                    ? D::Iso
                    : D::None;
  format.time = modes.has(OutputMode::TimeHms)   ? T::Hms
                : modes.has(OutputMode::TimeUsa) ? T::Usa
                : modes.has(OutputMode::TimeEur) ? T::Eur
                : modes.has(OutputMode::TimeIso) ? T::Iso
                : modes.has(OutputMode::TimeJis) ? T::Jis
                                                 : T::None;
  format.dateSeparator = modes.has(OutputMode::DateSepDash)     ? '-'
                         : modes.has(OutputMode::DateSepPeriod) ? '.'
                         : modes.has(OutputMode::DateSepComma)  ? ','
                         : modes.has(OutputMode::DateSepBlank)  ? ' '
                                                                : '/';
  format.timeSeparator = modes.has(OutputMode::TimeSepPeriod)  ? '.'
                         : modes.has(OutputMode::TimeSepComma) ? ','
                         : modes.has(OutputMode::TimeSepBlank) ? ' '
                                                               : ':';
  return format;
}

bool hasTwoDigitYears(const CLIENTBO_PARMS& parms) {
  return parms.OutputModes.any(Flags<OutputMode>{OutputMode::DateMdy, OutputMode::DateDmy,
                                                 OutputMode::DateYmd, OutputMode::DateJul});
}

// ---- Reading the server's value ----

std::optional<std::string_view> serverText(const OutputValue& out, PlainText& plain) {
  if (out.source.size() > longestTimestamp) return std::nullopt;
  return plain.of(out.source, out.entry.ccsid, false);
}

enum class ServerKind : uint8_t { Date, Time, Timestamp, Zoned };

ServerKind kindOf(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_DATE: return ServerKind::Date;
    case SQLDD_TIME: return ServerKind::Time;
    case SQLDD_TIMESTAMP_TIMEZONE: return ServerKind::Zoned;
    default: return ServerKind::Timestamp;
  }
}

// The fields of the server's text, by the form that the connection's formats give it.
Zrc readServerValue(const OutputValue& out, std::string_view text, DateTimeFields& fields,
                    bool keepsPicoseconds) {
  constexpr size_t fourDigitYears = 10, shortestTimestamp = 19;
  switch (kindOf(out.entry.type)) {
    case ServerKind::Date: {
      if (text.size() >= fourDigitYears) return clientboParseDate(text, fields);
      DateTimeFormat format = formatOf(out.parms);
      // A short date has two-digit years; without a format the connection set, its length and
      // separator tell the form.
      if (!hasTwoDigitYears(out.parms) && text.size() > 2) {
        using enum DateTimeFormat::DateStyle;
        format.date = text.size() == 6 ? Jul : Mdy;
        format.dateSeparator = text[2];
      }
      return clientboParseDateFormatted(format, text, fields);
    }
    case ServerKind::Time: {
      // The formats are read only where the server's text may be in one of them.
      const DateTimeFormat format = formatOf(out.parms);
      return format.time == DateTimeFormat::TimeStyle::Hms
                 ? clientboParseTimeFormatted(format, text, fields)
                 : clientboParseTime(text, fields);
    }
    case ServerKind::Timestamp:
      // Every timestamp that a server sends has its date and time.
      if (text.size() < shortestTimestamp) return Zrc::MalformedValue;
      return clientboParseTimestamp(text, fields, keepsPicoseconds);
    case ServerKind::Zoned: return clientboParseTimestampTZ(text, fields);
  }
  return Zrc::InvalidDatetime;
}

// ---- Structures ----

Zrc storeStruct(OutputValue& out, DateTimeStruct layout, const DateTimeFields& fields) {
  std::array<uint8_t, timestampExtTzSize> bytes;
  writeStruct(layout, fields, bytes.data());
  return storeFixed(out, std::span(bytes).first(sizeOf(layout)));
}

// A server value into a structure or an OLE Automation date. Parts that the target lacks warn
// with 01S07; a target that has parts the source lacks gets today's date or the client's zone.
Zrc serverToStruct(OutputValue& out, CType target) {
  const auto layout = layoutOf(target);
  out.iValueLength = layout ? int64_t(sizeOf(*layout)) : int64_t(sizeof(double));
  PlainText plain;
  const auto text = serverText(out, plain);
  if (!text) return Zrc::MalformedValue;
  const bool keepsPicoseconds = target == CType::TimestampExt || target == CType::TimestampExtTz;
  DateTimeFields fields;
  Zrc rc = readServerValue(out, *text, fields, keepsPicoseconds);
  if (failed(rc) && !isWarning(rc)) return rc;

  const ServerKind source = kindOf(out.entry.type);
  if (source == ServerKind::Time) {
    const DateTimeFields date = today();
    fields.year = date.year;
    fields.month = date.month;
    fields.day = date.day;
  }
  const bool zonedSource = source == ServerKind::Zoned;
  if (target == CType::TimestampExtTz && !zonedSource) clientZone(fields);

  bool dropped = false;
  if (target == CType::Date)
    dropped = source != ServerKind::Date &&
              (fields.hasTime() || fields.picoseconds != 0 || fields.hasZone());
  // A time takes a timestamp's time of day: only a fraction of a second, or a zone, is lost.
  if (target == CType::Time)
    dropped = source != ServerKind::Time &&
              (fields.fraction != 0 || fields.picoseconds != 0 || fields.hasZone());
  if (dropped) rc = Zrc::FractionDropped;

  if (!layout) {
    const Zrc stored = storeFixedNumber(out, clientboTimestampToOleDate(fields));
    return failed(stored) ? stored : rc;
  }
  if (target == CType::Time) fields.fraction = 0;
  const Zrc stored = storeStruct(out, *layout, fields);
  return failed(stored) ? stored : rc;
}

// ---- Text ----

// A text that must arrive whole: with fewer than `whole` characters of room the value is refused.
Zrc placeWholeText(OutputValue& out, std::string_view text, bool wide) {
  const size_t unit = wide ? 2 : 1, nulSize = unit * size_t(out.parms.NulSize());
  out.iValueLength = int64_t(unit * text.size());
  if (!out.target.data()) return Zrc::Ok;
  if (unit * text.size() + nulSize > out.target.size()) return Zrc::OutOfRange;
  putAsciiText(out, text, wide, nulSize);
  return Zrc::Ok;
}

// The date as the connection's date style or pattern writes it.
std::optional<std::string_view> dateText(const OutputValue& out, std::string_view server,
                                         Text& room) {
  const auto& parms = out.parms;
  // Two-digit-year dates stay as the server formatted them.
  if (hasTwoDigitYears(parms)) return server;
  DateTimeFields fields;
  if (failed(clientboParseDate(server, fields))) return std::nullopt;
  if (parms.OutputModes.has(OutputMode::DatePattern)) {
    const std::string_view pattern(
        parms.szDatePattern.data(),
        std::find(parms.szDatePattern.begin(), parms.szDatePattern.end(), '\0'));
    const size_t letters = std::min<size_t>(pattern.find_first_not_of("MDY24"), pattern.size());
    const char separator = letters < pattern.size() ? pattern[letters] : '0';
    Text digits;
    const auto iso = writeDate(fields, DateOrder::Iso, digits);
    if (!iso) return std::nullopt;
    size_t at = 0;
    for (size_t i = 0; i < letters; ++i) {
      std::string_view piece;
      switch (pattern[i]) {
        case 'M': piece = iso->substr(5, 2); break;
        case 'D': piece = iso->substr(8, 2); break;
        case 'Y':
          piece = i + 1 < letters && pattern[i + 1] == '2' ? iso->substr(2, 2) : iso->substr(0, 4);
          break;
        default: continue;
      }
      if (at != 0 && separator != '0') room[at++] = separator;
      at += piece.copy(room.data() + at, piece.size());
    }
    return std::string_view(room.data(), at);
  }
  const auto options = parms.OutputOptions;
  const DateOrder order = options.has(OutputOption::DateUsa)   ? DateOrder::Usa
                          : options.has(OutputOption::DateEur) ? DateOrder::Eur
                                                               : DateOrder::Iso;
  return writeDate(fields, order, room);
}

std::optional<std::string_view> timeText(const OutputValue& out, std::string_view server,
                                         Text& room) {
  const DateTimeFormat format = formatOf(out.parms);
  using enum DateTimeFormat::TimeStyle;
  if (format.time == Hms || format.time == None) return server;
  DateTimeFields fields;
  if (failed(clientboParseTime(server, fields))) return std::nullopt;
  return writeTime(fields, format.time == Jis ? ':' : '.', format.time == Usa, room);
}

// The separators between the date and the time, and in the time, by the connection's styles.
void setTimestampSeparators(const CLIENTBO_PARMS& parms, std::span<char> text, bool zoned) {
  constexpr Flags<OutputOption> dateStyles{OutputOption::DateJis, OutputOption::DateUsa,
                                           OutputOption::DateEur};
  constexpr Flags<OutputMode> timeStyles{OutputMode::TimeJis, OutputMode::TimeUsa,
                                         OutputMode::TimeEur};
  const bool odbcForm =
      (parms.OutputOptions.any(dateStyles) || parms.OutputModes.any(timeStyles)) &&
      !parms.OutputOptions.has(OutputOption::ServerTimestampSeparators);
  constexpr size_t dateEnd = 10, hourEnd = 13, minuteEnd = 16, zoneWidth = 25;
  if (text.size() > minuteEnd) {
    text[dateEnd] = odbcForm ? ' ' : '-';
    text[hourEnd] = text[minuteEnd] = odbcForm ? ':' : '.';
  }
  // Only a text long enough to hold a zone has one.
  if (zoned && text.size() >= zoneWidth) text[text.size() - 3] = odbcForm ? ':' : '.';
}

// From a server that sends nine fraction digits, a timestamp of whole microseconds reads as it
// does from one that sends six: only digits finer than the microsecond make the text longer.
std::string_view shownTimestamp(const CLIENTBO_PARMS& parms, std::string_view server) {
  constexpr size_t microsecondWidth = 26, nanosecondWidth = 29;
  const bool wholeMicroseconds =
      server.size() == nanosecondWidth && server.substr(microsecondWidth) == "000";
  return parms.fTimestamp9 && wholeMicroseconds ? server.substr(0, microsecondWidth) : server;
}

Zrc timestampText(OutputValue& out, std::string_view whole, bool wide) {
  constexpr size_t dateAndTime = 19, withZone = 25;
  const bool zoned = kindOf(out.entry.type) == ServerKind::Zoned;
  const std::string_view server = zoned ? whole : shownTimestamp(out.parms, whole);
  const size_t unit = wide ? 2 : 1, nulSize = unit * size_t(out.parms.NulSize());
  out.iValueLength = int64_t(unit * server.size());
  if (!out.target.data()) return Zrc::Ok;
  const size_t least = zoned ? withZone : dateAndTime;
  if (out.target.size() < nulSize + unit * std::min(least, server.size())) return Zrc::OutOfRange;

  std::array<char, longestTimestamp> text;
  size_t count = server.copy(text.data(), text.size());
  Zrc rc = Zrc::Ok;
  if (unit * count + nulSize > out.target.size()) {
    count = (out.target.size() - nulSize) / unit;
    // A point without its digits goes too.
    if (count == least + 1) count = least;
    rc = Zrc::Truncated;
  }
  // A zone timestamp that was cut keeps the server's separators.
  if (!zoned || rc == Zrc::Ok)
    setTimestampSeparators(out.parms, std::span(text).first(count), zoned);
  putAsciiText(out, {text.data(), count}, wide, nulSize);
  return rc;
}

// The connection's local date template: the text of its date format, and where the year, month
// and day stand in it and how many of their rightmost digits each takes.
struct DateTemplate {
  struct Field {
    size_t at = 0, width = 0;
  };
  std::array<char, 10> text{};
  size_t length = 0;
  Field year, month, day;
};

// The connection keeps a template when it has a date format of its own.
std::optional<DateTemplate> localDateTemplate(const CLIENTBO_PARMS& parms) {
  const auto& format = parms.szDatePattern;
  const std::string_view pattern(format.data(), std::ranges::find(format, '\0') - format.begin());
  const size_t letters = std::min(pattern.find_first_not_of("MDY24"), pattern.size());
  if (parms.iDatePatternLength == 0 || letters == 0) return std::nullopt;
  const char separator = letters < pattern.size() ? pattern[letters] : '0';
  DateTemplate result;
  for (size_t i = 0; i < letters; ++i) {
    DateTemplate::Field* field = nullptr;
    size_t width = 2;
    switch (pattern[i]) {
      case 'M': field = &result.month; break;
      case 'D': field = &result.day; break;
      case 'Y':
        field = &result.year;
        width = i + 1 < letters && pattern[i + 1] == '2' ? 2 : 4;
        break;
      default: continue;
    }
    if (result.length != 0 && separator != '0') result.text[result.length++] = separator;
    if (result.length + width > result.text.size()) return std::nullopt;
    *field = {result.length, width};
    std::fill_n(result.text.begin() + ptrdiff_t(result.length), width, pattern[i]);
    result.length += width;
  }
  if (result.year.width == 0 || result.month.width == 0 || result.day.width == 0)
    return std::nullopt;
  return result;
}

// An ISO date in the buffer is laid out by the template, and the rest of the buffer is blank up to
// its terminator.
void applyDateTemplate(OutputValue& out, const DateTemplate& layout) {
  const ByteSpan buffer = out.target;
  const size_t nulSize = size_t(out.parms.NulSize());
  constexpr size_t isoLength = 10;
  if (layout.length + nulSize > buffer.size() || out.iTargetBytesWritten < isoLength ||
      buffer[4] != '-' || buffer[7] != '-')
    return;
  std::array<char, 10> text = layout.text;
  const auto place = [&](const DateTemplate::Field& field, size_t from, size_t digits) {
    const size_t taken = std::min(field.width, digits);
    for (size_t i = 0; i < taken; ++i)
      text[field.at + field.width - 1 - i] = char(buffer[from + digits - 1 - i]);
  };
  place(layout.year, 0, 4);
  place(layout.month, 5, 2);
  place(layout.day, 8, 2);
  std::copy_n(text.begin(), layout.length, buffer.begin());
  out.iTargetBytesWritten = layout.length;
  out.iValueLength = int64_t(layout.length);
  const auto rest = buffer.subspan(layout.length, buffer.size() - layout.length - nulSize);
  std::ranges::fill(rest, uint8_t(' '));
  std::fill_n(rest.end(), nulSize, 0);
}

Zrc serverToText(OutputValue& out, bool wide) {
  PlainText plain;
  const auto server = serverText(out, plain);
  if (!server) return Zrc::MalformedValue;
  Text room;
  switch (kindOf(out.entry.type)) {
    case ServerKind::Date: {
      const auto text = dateText(out, *server, room);
      if (!text) return Zrc::InvalidDatetime;
      const Zrc rc = placeWholeText(out, *text, wide);
      if (rc != Zrc::Ok || wide || !out.target.data()) return rc;
      if (const auto layout = localDateTemplate(out.parms)) applyDateTemplate(out, *layout);
      return rc;
    }
    case ServerKind::Time: {
      const auto text = timeText(out, *server, room);
      return text ? placeWholeText(out, *text, wide) : Zrc::InvalidDatetime;
    }
    default: return timestampText(out, *server, wide);
  }
}

// The characters as they came; a buffer that cannot hold them all is refused.
Zrc serverToBinary(OutputValue& out) {
  out.iValueLength = int64_t(out.source.size());
  return storeFixed(out, out.source);
}

Zrc clientboConvertDatetime(OutputValue& out) {
  const CType target = targetOf(out.cell.conv);
  switch (target) {
    case CType::Char: return serverToText(out, false);
    case CType::WChar: return serverToText(out, true);
    case CType::Binary: return serverToBinary(out);
    case CType::Date:
    case CType::Time:
    case CType::Timestamp:
    case CType::TimestampExt:
    case CType::TimestampExtTz:
    case CType::OleDate: return serverToStruct(out, target);
    default: return Zrc::UnsupportedConversion;
  }
}

// The server's timestamp into SQL_C_TYPE_TIMESTAMP, chosen for that pair once: a text in an ASCII
// page and the form that servers send is read in one pass and written straight into the target.
// Any other value goes the general way, which reads other forms and gives their warnings.
bool holdsServerTimestampText(const DDEntry& entry) {
  const CodePage page = entry.ccsid;
  return kindOf(entry.type) == ServerKind::Timestamp && (page == cpUtf8 || isAsciiCompatible(page));
}

Zrc clientboTimestampToStruct(OutputValue& out) {
  std::array<uint8_t, timestampStructSize> bytes;
  if (!holdsServerTimestampText(out.entry) || !readServerTimestampInto(out.source, bytes.data()))
    return clientboConvertDatetime(out);
  out.iValueLength = int64_t(timestampStructSize);
  if (!out.target.data()) return Zrc::Ok;
  if (out.target.size() < timestampStructSize) return Zrc::OutOfRange;
  std::memcpy(out.target.data(), bytes.data(), timestampStructSize);
  out.iTargetBytesWritten = timestampStructSize;
  return Zrc::Ok;
}

// The server's date into SQL_C_TYPE_DATE, and its time into SQL_C_TYPE_TIME, as the timestamp
// goes: the form that servers send is read in one pass; any other value goes the general way.
// The period form of a time is the server's own unless the connection's style of time writes
// hours, minutes and seconds with its own separator.
template <ServerKind kind>
Zrc clientboServerToStruct(OutputValue& out) {
  constexpr size_t size =
      kind == ServerKind::Date ? sizeof(SQL_DATE_STRUCT) : sizeof(SQL_TIME_STRUCT);
  const CodePage page = out.entry.ccsid;
  // Read straight into a buffer that holds the structure; the general way takes any other.
  const bool taken = out.target.data() && out.target.size() >= size &&
                     kindOf(out.entry.type) == kind &&
                     (page == cpUtf8 || isAsciiCompatible(page)) &&
                     (kind == ServerKind::Date
                          ? readServerDateInto(out.source, out.target.data())
                          : readServerTimeInto(out.source, out.target.data(),
                                               !out.parms.OutputModes.has(OutputMode::TimeHms)));
  if (!taken) return clientboConvertDatetime(out);
  out.iValueLength = int64_t(size);
  out.iTargetBytesWritten = size;
  return Zrc::Ok;
}

// The server's date and time into SQL_C_CHAR, where the connection's styles write them as the
// server's form stands: a date as yyyy-mm-dd, a time as hh:mm:ss or hh.mm.ss. The text, read in
// one pass, is copied with its separators where it fits whole with its terminator; any other, and
// every other style, goes the general way, which reads, writes, refuses and reports it.
std::optional<char> timeSeparatorAsRead(const CLIENTBO_PARMS& parms) {
  const auto modes = parms.OutputModes;
  if (modes.any(Flags<OutputMode>{OutputMode::TimeHms, OutputMode::TimeUsa})) return std::nullopt;
  if (modes.any(Flags<OutputMode>{OutputMode::TimeEur, OutputMode::TimeIso})) return '.';
  if (modes.has(OutputMode::TimeJis)) return ':';
  return std::nullopt;
}

bool writesDateAsRead(const CLIENTBO_PARMS& parms) {
  return !parms.OutputOptions.any(
             Flags<OutputOption>{OutputOption::DateUsa, OutputOption::DateEur}) &&
         !parms.OutputModes.has(OutputMode::DatePattern) && !hasTwoDigitYears(parms) &&
         parms.iDatePatternLength == 0;
}

template <ServerKind kind>
Zrc clientboServerToText(OutputValue& out) {
  constexpr size_t length = kind == ServerKind::Date ? 10 : 8;
  const CodePage page = out.entry.ccsid;
  const size_t nulSize = size_t(out.parms.NulSize());
  const std::optional<char> separator =
      kind == ServerKind::Date ? std::optional('-') : timeSeparatorAsRead(out.parms);
  std::array<uint8_t, sizeof(SQL_DATE_STRUCT)> fields;
  const bool taken =
      out.target.data() && out.target.size() >= length + nulSize &&
      kindOf(out.entry.type) == kind && (page == cpUtf8 || isAsciiCompatible(page)) && separator &&
      (kind == ServerKind::Date
           ? writesDateAsRead(out.parms) && readServerDateInto(out.source, fields.data())
           : readServerTimeInto(out.source, fields.data(), true));
  if (!taken) return clientboConvertDatetime(out);
  uint8_t* const to = out.target.data();
  std::memcpy(to, out.source.data(), length);
  if constexpr (kind == ServerKind::Time) to[2] = to[5] = uint8_t(*separator);
  putTerminator(to + length, nulSize);
  out.iValueLength = int64_t(length);
  out.iTargetBytesWritten = length;
  return Zrc::Ok;
}

// ---- Character values that hold dates ----

bool isGraphic(SqlddType type) {
  const SqlddType base = baseType(type);
  return base == SQLDD_FCDBCS || base == SQLDD_VCDBCS || base == SQLDD_LVCDBCS;
}

Zrc clientboConvertStringDate(OutputValue& out) {
  const CType target = targetOf(out.cell.conv);
  const auto layout = layoutOf(target);
  if (!layout && target != CType::OleDate) return Zrc::UnsupportedConversion;
  out.iValueLength = layout ? int64_t(sizeOf(*layout)) : int64_t(sizeof(double));
  PlainText plain;
  const auto text = plain.of(out.source, out.entry.ccsid, isGraphic(out.entry.type));
  if (!text) return Zrc::InvalidDatetime;

  const auto& modes = out.parms.OutputModes;
  const DateTimeFormat format = formatOf(out.parms);
  DateTimeFields fields;
  Zrc rc = Zrc::InvalidDatetime;
  switch (target) {
    case CType::Date:
      rc = modes.has(OutputMode::DateFormatSet) ? clientboParseDateFormatted(format, *text, fields)
                                                : clientboParseDate(*text, fields);
      break;
    case CType::Time:
      rc = modes.has(OutputMode::TimeFormatSet) ? clientboParseTimeFormatted(format, *text, fields)
                                                : clientboParseTime(*text, fields);
      break;
    case CType::Timestamp: rc = clientboParseTimestamp(*text, fields); break;
    case CType::TimestampExt: rc = clientboParseTimestamp(*text, fields, true); break;
    case CType::TimestampExtTz: rc = clientboParseTimestampTZ(*text, fields); break;
    default: {
      // An OLE Automation date of a timestamp, a date, or a time of today.
      constexpr size_t dateLength = 10, timestampLength = 19;
      const std::string_view t = trimLeading(*text);
      if (t.size() >= timestampLength) {
        rc = clientboParseTimestamp(t, fields);
      } else if (t.size() == dateLength) {
        rc = clientboParseDate(t, fields);
      } else {
        fields = today();
        rc = clientboParseTime(t, fields);
      }
      if (failed(rc) && !isWarning(rc)) return rc;
      const Zrc stored = storeFixedNumber(out, clientboTimestampToOleDate(fields));
      return failed(stored) ? stored : rc;
    }
  }
  if (failed(rc) && !isWarning(rc)) return rc;
  const Zrc stored = storeStruct(out, *layout, fields);
  return failed(stored) ? stored : rc;
}

}  // namespace

bool readsTimestampInHand(OutputConverter converter, const DDEntry& entry) {
  return converter == clientboTimestampToStruct && holdsServerTimestampText(entry);
}

bool timestampInHand(ByteView text, uint8_t* to) { return readServerTimestampInto(text, to); }

OutputConverter datetimeOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  if (cell.convFunction == CLIENT_CONV_STRINGDATE_CONVERSIONS) return clientboConvertStringDate;
  if (cell.conv == convCode("TIMESTAMP_X_TYPE_TIMESTAMP") &&
      (cell.convFunction == CLIENT_CONV_DATETIME_CONVERSIONS || cell.convFunction == cell.conv))
    return clientboTimestampToStruct;
  const bool direct =
      cell.convFunction == CLIENT_CONV_DATETIME_CONVERSIONS || cell.convFunction == cell.conv;
  if (cell.conv == convCode("DATE_X_TYPE_DATE") && direct)
    return clientboServerToStruct<ServerKind::Date>;
  if (cell.conv == convCode("TIME_X_TYPE_TIME") && direct)
    return clientboServerToStruct<ServerKind::Time>;
  if (cell.conv == convCode("DATE_X_CHAR") && direct) return clientboServerToText<ServerKind::Date>;
  if (cell.conv == convCode("TIME_X_CHAR") && direct) return clientboServerToText<ServerKind::Time>;
  if (cell.convFunction == CLIENT_CONV_DATETIME_CONVERSIONS) return clientboConvertDatetime;
  // The direct codes of the date, time and timestamp rows.
  const bool dateRow =
      (cell.conv >= convCode("DATE_X_TYPE_DATE") && cell.conv <= convCode("TIMESTAMP_X_WCHAR")) ||
      (cell.conv >= convCode("STRING_X_TYPE_TIMESTAMP_EXT") &&
       cell.conv <= convCode("TIMESTAMP_TZ_X_TYPE_TIMESTAMP_EXT"));
  return dateRow && cell.convFunction == cell.conv ? clientboConvertDatetime : nullptr;
}

}  // namespace zn8
