// GUIDs and intervals, which the server holds as text or as numbers: each value goes through the
// converter of its neighbour's cell (SQL_C_CHAR for text, SQL_C_SBIGINT for a number), and is
// read into its structure from what that gives, or made into what that takes.
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "convert/converters.h"
#include "convert/input_source.h"
#include "convert/output_numbers.h"

namespace zn8 {
namespace {

using namespace std::string_view_literals;

CLIENT_CONV_ENTRY neighbourOf(const CLIENT_CONV_ENTRY& cell) {
  CLIENT_CONV_ENTRY near = cell;
  near.convFunction = cell.neighbour.convFunction;
  near.conv = cell.neighbour.conv;
  near.neighbour = {};
  return near;
}

// ---- Shapes ----

// The fields of an interval, from the most significant; the second carries its fraction.
enum Field : uint8_t { Year, Month, Day, Hour, Minute, Second };
constexpr std::string_view fieldNames[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
// The largest value of each field that follows another, and the mark before it.
constexpr uint32_t fieldLimits[] = {0, 11, 0, 23, 59, 59};
constexpr char marksBefore[] = {0, '-', 0, ' ', ':', ':'};
// An interval's fraction of a second has six digits, as ODBC's default precision of it says.
constexpr int fractionDigits = 6;
constexpr uint32_t fractionUnits = 1'000'000;

struct Shape {
  Field first, last;
};
// By C type from SQL_C_INTERVAL_YEAR on, in the order of SQL_IS_YEAR onwards.
constexpr Shape shapes[] = {
    {Year, Year},     {Month, Month}, {Day, Day},       {Hour, Hour},  {Minute, Minute},
    {Second, Second}, {Year, Month},  {Day, Hour},      {Day, Minute}, {Day, Second},
    {Hour, Minute},   {Hour, Second}, {Minute, Second},
};
static_assert(std::size(shapes) ==
              size_t(CType::IntervalMinuteToSecond) - size_t(CType::IntervalYear) + 1);

constexpr Shape shapeOf(CType type) { return shapes[size_t(type) - size_t(CType::IntervalYear)]; }

// The fields of a value, apart from the structure's layout.
struct IntervalFields {
  bool negative = false;
  std::array<uint32_t, 6> field{};
  uint32_t fraction = 0;  // in millionths of a second
};

SQL_INTERVAL_STRUCT toStruct(CType type, const IntervalFields& f) {
  SQL_INTERVAL_STRUCT out{};
  out.interval_type = SQLINTERVAL(size_t(type) - size_t(CType::IntervalYear) + 1);
  out.interval_sign = f.negative ? SQL_TRUE : SQL_FALSE;
  if (shapeOf(type).first <= Month) {
    out.intval.year_month = {f.field[Year], f.field[Month]};
  } else {
    out.intval.day_second = {f.field[Day], f.field[Hour], f.field[Minute], f.field[Second],
                             f.fraction};
  }
  return out;
}

IntervalFields fromStruct(CType type, const SQL_INTERVAL_STRUCT& in) {
  IntervalFields f;
  f.negative = in.interval_sign == SQL_TRUE;
  if (shapeOf(type).first <= Month) {
    f.field[Year] = in.intval.year_month.year;
    f.field[Month] = in.intval.year_month.month;
  } else {
    const SQL_DAY_SECOND_STRUCT& ds = in.intval.day_second;
    f.field = {0, 0, ds.day, ds.hour, ds.minute, ds.second};
    f.fraction = ds.fraction;
  }
  return f;
}

// ---- Text ----

bool startsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((text[i] & ~0x20) != word[i]) return false;
  return text.size() == word.size() || text[word.size()] == ' ';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool takeSign(std::string_view& text, bool& negative) {
  if (text.empty() || (text.front() != '-' && text.front() != '+')) return false;
  negative = negative != (text.front() == '-');
  text.remove_prefix(1);
  return true;
}

// "YEAR TO MONTH", "DAY", "HOUR TO SECOND": the qualifier of a literal, case aside.
bool qualifierMatches(std::string_view text, Shape shape) {
  std::string_view want = fieldNames[shape.first];
  if (!startsWithWord(text, want)) return false;
  text = trimmed(text.substr(want.size()));
  if (shape.first == shape.last) return text.empty();
  if (!startsWithWord(text, "TO")) return false;
  text = trimmed(text.substr(2));
  return startsWithWord(text, fieldNames[shape.last]) &&
         text.size() == fieldNames[shape.last].size();
}

// A value of ODBC's interval literal, "INTERVAL -'3-2' YEAR TO MONTH", or its quoted or bare value
// alone, "-3-2", in the fields of `shape`: 22018 for any other text, 22015 for a field that can't
// hold its digits.
Zrc parseInterval(std::string_view text, Shape shape, IntervalFields& f) {
  text = trimmed(text);
  const bool literal = startsWithWord(text, "INTERVAL");
  if (literal) text = trimmed(text.substr(8));
  takeSign(text, f.negative);
  text = trimmed(text);
  std::string_view value = text;
  if (!text.empty() && text.front() == '\'') {
    const size_t close = text.find('\'', 1);
    if (close == text.npos) return Zrc::NotANumber;
    value = text.substr(1, close - 1);
    const std::string_view qualifier = trimmed(text.substr(close + 1));
    if (!qualifier.empty() && !qualifierMatches(qualifier, shape)) return Zrc::NotANumber;
    if (qualifier.empty() && literal) return Zrc::NotANumber;
  } else if (literal) {
    return Zrc::NotANumber;
  }
  value = trimmed(value);
  takeSign(value, f.negative);
  for (int field = shape.first; field <= shape.last; ++field) {
    if (field != shape.first) {
      if (value.empty() || value.front() != marksBefore[field]) return Zrc::NotANumber;
      value.remove_prefix(1);
    }
    const char* end = value.data() + value.size();
    const auto [stop, ec] = std::from_chars(value.data(), end, f.field[field]);
    if (stop == value.data()) return Zrc::NotANumber;
    if (ec == std::errc::result_out_of_range) return Zrc::IntervalOverflow;
    const size_t digits = size_t(stop - value.data());
    if (field != shape.first && (digits > 2 || f.field[field] > fieldLimits[field]))
      return Zrc::IntervalOverflow;
    value.remove_prefix(digits);
  }
  if (shape.last == Second && !value.empty() && value.front() == '.') {
    value.remove_prefix(1);
    size_t digits = 0;
    for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
      if (digits < fractionDigits) f.fraction = f.fraction * 10 + uint32_t(value[digits] - '0');
    }
    if (digits == 0) return Zrc::NotANumber;
    for (size_t scale = digits; scale < fractionDigits; ++scale) f.fraction *= 10;
    value.remove_prefix(digits);
  }
  return value.empty() ? Zrc::Ok : Zrc::NotANumber;
}

// ODBC's interval literal: "INTERVAL '-3-2' YEAR TO MONTH", "INTERVAL '1 02:03:04.5' DAY TO
// SECOND". The leading field has the digits it needs, those after it two.
std::string_view intervalText(Shape shape, const IntervalFields& f, std::span<char, 96> room) {
  char* at = room.data();
  const auto put = [&](std::string_view piece) { at = std::copy(piece.begin(), piece.end(), at); };
  put("INTERVAL '");
  if (f.negative) *at++ = '-';
  for (int field = shape.first; field <= shape.last; ++field) {
    if (field != shape.first) {
      *at++ = marksBefore[field];
      if (f.field[field] < 10) *at++ = '0';
    }
    at = std::to_chars(at, room.data() + room.size(), f.field[field]).ptr;
  }
  if (shape.last == Second && f.fraction != 0) {
    char digits[fractionDigits + 1];
    uint32_t fraction = f.fraction;
    for (int i = fractionDigits - 1; i >= 0; --i, fraction /= 10)
      digits[i] = char('0' + fraction % 10);
    size_t used = fractionDigits;
    while (digits[used - 1] == '0') --used;
    *at++ = '.';
    put({digits, used});
  }
  put("' ");
  put(fieldNames[shape.first]);
  if (shape.first != shape.last) {
    put(" TO ");
    put(fieldNames[shape.last]);
  }
  return {room.data(), size_t(at - room.data())};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A GUID's text, 36 characters in groups of 8-4-4-4-12 hexadecimal digits, in braces or not.
std::optional<SQLGUID> parseGuid(std::string_view text) {
  text = trimmed(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  uint8_t bytes[16];
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return std::nullopt;
      continue;
    }
    const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[count++] = uint8_t(high << 4 | low);
    i += 2;
  }
  SQLGUID guid{};
  guid.Data1 =
      uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
  guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, sizeof guid.Data4);
  return guid;
}

std::string_view guidText(const SQLGUID& guid, std::span<char, 96> room) {
  constexpr char digits[] = "0123456789ABCDEF";
  uint8_t bytes[16] = {uint8_t(guid.Data1 >> 24), uint8_t(guid.Data1 >> 16),
                       uint8_t(guid.Data1 >> 8),  uint8_t(guid.Data1),
                       uint8_t(guid.Data2 >> 8),  uint8_t(guid.Data2),
                       uint8_t(guid.Data3 >> 8),  uint8_t(guid.Data3)};
  std::memcpy(bytes + 8, guid.Data4, sizeof guid.Data4);
  char* at = room.data();
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
    *at++ = digits[bytes[i] >> 4];
    *at++ = digits[bytes[i] & 0xF];
  }
  return {room.data(), size_t(at - room.data())};
}

// ---- From the reply ----

// The neighbour's conversion of the value into `room`: the text or the number that it gives.
Zrc throughNeighbour(OutputValue& value, ByteSpan room, ByteView& given) {
  const CLIENT_CONV_ENTRY near = neighbourOf(value.cell);
  OutputValue staged{value.parms, value.entry, near, room};
  staged.numberOrder = value.numberOrder;
  staged.converters = value.converters;
  staged.source = value.source;
  const Zrc rc = outputConverterFor(near)(staged);
  given = room.first(std::min(staged.iTargetBytesWritten, room.size()));
  return rc;
}

template <class Struct>
Zrc deliver(OutputValue& value, const Struct& result, Zrc warning) {
  value.iValueLength = sizeof result;
  if (!value.target.data()) return warning;
  if (value.target.size() < sizeof result) return Zrc::InvalidArgument;
  std::memcpy(value.target.data(), &result, sizeof result);
  value.iTargetBytesWritten = sizeof result;
  value.iSourceBytesConsumed = value.source.size();
  return warning;
}

// Longer text than this is no GUID and no interval.
constexpr size_t textRoom = 96;

Zrc guidFromReply(OutputValue& value) {
  std::array<uint8_t, textRoom> room;
  ByteView text;
  // Text too long for the room is no GUID; a warning of the text's own leaves it one.
  const Zrc rc = throughNeighbour(value, room, text);
  if (rc == Zrc::Truncated) return Zrc::NotANumber;
  if (failed(rc) && !isWarning(rc)) return rc;
  const auto guid = parseGuid({reinterpret_cast<const char*>(text.data()), text.size()});
  return guid ? deliver(value, *guid, Zrc::Ok) : Zrc::NotANumber;
}

Zrc intervalFromReply(OutputValue& value) {
  const CType type = targetOf(value.cell.conv);
  const Shape shape = shapeOf(type);
  IntervalFields f;
  Zrc warning = Zrc::Ok;
  std::array<uint8_t, textRoom> room;
  ByteView given;
  const Zrc rc = throughNeighbour(value, room, given);
  if (value.cell.neighbour.through == CType::BigInt) {
    if (rc == Zrc::OutOfRange) return Zrc::IntervalOverflow;
    if (failed(rc) && !isWarning(rc)) return rc;
    if (given.size() != sizeof(int64_t)) return Zrc::UnsupportedConversion;
    warning = rc;
    int64_t number;
    std::memcpy(&number, given.data(), sizeof number);
    f.negative = number < 0;
    const uint64_t magnitude = f.negative ? 0 - uint64_t(number) : uint64_t(number);
    if (magnitude > UINT32_MAX) return Zrc::IntervalOverflow;
    f.field[shape.first] = uint32_t(magnitude);
  } else {
    if (rc == Zrc::Truncated) return Zrc::NotANumber;
    if (failed(rc) && !isWarning(rc)) return rc;
    if (Zrc parsed =
            parseInterval({reinterpret_cast<const char*>(given.data()), given.size()}, shape, f);
        failed(parsed))
      return parsed;
  }
  return deliver(value, toStruct(type, f), warning);
}

// ---- Into the request ----

Zrc throughNeighbour(InputValue& value, ByteView given) {
  const CLIENT_CONV_ENTRY near = neighbourOf(value.cell);
  InputValue staged{value.parms,  value.entry,  near,
                    value.writer, given.data(), int64_t(given.size())};
  const Zrc rc = inputConverterFor(near)(staged);
  value.substituted = staged.substituted;
  return rc;
}

Zrc guidIntoRequest(InputValue& value) {
  SQLGUID guid;
  std::memcpy(&guid, value.pSourceBuff, sizeof guid);
  std::array<char, textRoom> room;
  const std::string_view text = guidText(guid, room);
  return throughNeighbour(value, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

Zrc intervalIntoRequest(InputValue& value) {
  const CType type = sourceTypeOf(value.cell.conv);
  const Shape shape = shapeOf(type);
  SQL_INTERVAL_STRUCT given;
  std::memcpy(&given, value.pSourceBuff, sizeof given);
  // The C type names the fields; the structure's own interval_type is not read.
  const IntervalFields f = fromStruct(type, given);
  for (int field = shape.first + 1; field <= shape.last; ++field)
    if (f.field[field] > fieldLimits[field]) return Zrc::IntervalOverflow;
  if (f.fraction >= fractionUnits) return Zrc::IntervalOverflow;
  if (value.cell.neighbour.through != CType::BigInt) {
    std::array<char, textRoom> room;
    const std::string_view text = intervalText(shape, f, room);
    return throughNeighbour(value, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  const int64_t magnitude = f.field[shape.first];
  const int64_t number = f.negative ? -magnitude : magnitude;
  const Zrc rc =
      throughNeighbour(value, {reinterpret_cast<const uint8_t*>(&number), sizeof number});
  if (failed(rc) && !isWarning(rc)) return rc;
  return shape.last == Second && f.fraction != 0 ? Zrc::FractionDropped : rc;
}

}  // namespace

OutputConverter neighbourOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  switch (cell.convFunction) {
    case CLIENT_CONV_GUID_CONVERSIONS: return guidFromReply;
    case CLIENT_CONV_INTERVAL_CONVERSIONS: return intervalFromReply;
    default: return nullptr;
  }
}

InputConverter neighbourInputConverter(const CLIENT_CONV_ENTRY& cell) {
  switch (cell.convFunction) {
    case CLIENT_CONV_GUID_CONVERSIONS: return guidIntoRequest;
    case CLIENT_CONV_INTERVAL_CONVERSIONS: return intervalIntoRequest;
    default: return nullptr;
  }
}

}  // namespace zn8
