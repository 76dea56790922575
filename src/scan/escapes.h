// The escape clause tables and the pieces of the escape translation.
#pragma once

#include <zn8cli.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "blocks/server.h"
#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDiagArea;

// Rows of one name carry one id; the ids with handling of their own are named first.
enum class EscapeFn : uint16_t {
  Other = 0,  // an unlisted scalar function
  OpenDelimiter = 1,
  CloseDelimiter = 2,
  Date = 3,
  Time = 4,
  Timestamp = 5,
  Repeat = 12,
  CurDate = 17,
  CurTime = 18,
  Now = 23,
  Database = 26,
  User = 28,
  Pi = 42,
  Fn = 43,
  Count = 44,
  Call = 45,
  ReturnCall = 46,
  Rand = 52,
  TimestampAdd = 62,
  TimestampDiff = 63,
  Locate = 68,
  OuterJoin = 72,
  Escape = 73,
  Convert = 76,
  Hint = 77,
  Mdy = 79,
  // Ids that only label their rows
  Concat = 6,
  Insert = 7,
  Lcase = 8,
  Left = 9,
  Length = 10,
  Ltrim = 11,
  Right = 13,
  Rtrim = 14,
  Substring = 15,
  Ucase = 16,
  DayOfMonth = 19,
  Hour = 20,
  Minute = 21,
  Month = 22,
  Second = 24,
  Year = 25,
  IfNull = 27,
  Abs = 29,
  Acos = 30,
  Asin = 31,
  Atan = 32,
  Cos = 33,
  Cot = 34,
  Exp = 35,
  Log = 36,
  Log10 = 37,
  Mod = 38,
  Sin = 39,
  Sqrt = 40,
  Tan = 41,
  Ceiling = 47,
  Degrees = 48,
  Floor = 49,
  Power = 50,
  Radians = 51,
  Round = 53,
  Sign = 54,
  Truncate = 55,
  Atan2 = 56,
  DayName = 57,
  DayOfWeek = 58,
  DayOfYear = 59,
  MonthName = 60,
  Quarter = 61,
  Week = 64,
  Ascii = 65,
  Char = 66,
  Difference = 67,
  Replace = 69,
  Soundex = 70,
  Space = 71,
  SecondsSinceMidnight = 74,
  JulianDay = 75,
  Avg = 78,
};

constexpr uint16_t anyArguments = 0xFFFF;

struct EscapeRow {
  std::string_view name;     // upper case
  std::string_view pattern;  // SQL in which ?1 to ?4 stand for the arguments
  uint16_t arguments;
  EscapeFn fn;
  uint32_t families;  // bits of the server type; 0: every family
};

// The first row of `name` that applies to the server; null when none does.
const EscapeRow* CLI_scnFindEscape(std::string_view name, Flags<ServerType> server);
const EscapeRow& CLI_scnCountAggregate();

struct Interval {
  int32_t code;             // for TIMESTAMPDIFF
  std::string_view suffix;  // for TIMESTAMPADD
};
std::optional<Interval> CLI_scnFindInterval(std::string_view name);

// What a long-form clause's VENDOR(...),PRODUCT(...) asks for.
enum class VendorOutcome : int16_t { Native = 1, Translate = 2, Drop = 3 };

// Reads the vendor clause at the front of `text` and moves past it; CLI0118 when it is malformed.
SQLRETURN CLI_scnParseVendorClause(std::string_view& text, VendorOutcome& outcome,
                                   cliDiagArea& diag);

}  // namespace zn8
