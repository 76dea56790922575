// What each server family receives for each escape keyword and scalar function, and the intervals
// of TIMESTAMPADD and TIMESTAMPDIFF.
#include "scan/escapes.h"

namespace zn8 {
namespace {

// Families, as bits of the connection's server type.
constexpr uint32_t H = 0xFF, H5 = 0x1, H6up = 0xFE;
// M4 and M5up split M into two disjoint parts, as H5 and H6up split H: 0x100 | 0x600 is 0x700, and
// 0x1 | 0xFE is 0xFF.
constexpr uint32_t M = 0x700, M4 = 0x100, M5up = 0x600;
constexpr uint32_t A = 0x1000;
// Holds neither the bit of Db nor that of V, so a row meant for those servers has to name them
// beside O.
constexpr uint32_t O = 0x1CF0000;
constexpr uint32_t Db = 0x100000;
constexpr uint32_t V = 0x200000;
// Zero shares no bit with anything, so it cannot match by masking; CLI_scnFindEscape tests for it
// by name.
constexpr uint32_t every = 0;

using enum EscapeFn;

// Searched from the top, and the first row whose name and family fit is taken, so a narrow row has
// to stand above a wide one. H5 gets SUBSTR(?1, 1, ?2) for LEFT from the row H5 | M4 | A, although
// H in the next row includes H5 too; swapping the two would give H5 the LEFT function. ?1 to ?4
// stand for the arguments in the order of the escape: INSERT('abcdef', 3, 2, 'XY') in its SUBSTR
// form joins 'ab', 'XY' and 'ef'.
constexpr EscapeRow escapeMappingTable[] = {
    {"--(*", "", 0, OpenDelimiter, every},
    {"--*(", "", 0, OpenDelimiter, every},
    {"*)--", "", 0, CloseDelimiter, every},
    {")*--", "", 0, CloseDelimiter, every},
    {"{", "", 0, OpenDelimiter, every},
    {"}", "", 0, CloseDelimiter, every},
    {"D", "'?1'", 1, Date, H | M | A | O | V},
    {"D", "DATE('?1')", 1, Date, Db},
    {"T", "'?1'", 1, Time, H | M | A | O | V},
    {"T", "TIME('?1')", 1, Time, Db},
    {"TS", "DATETIME (?1) YEAR TO FRACTION(5)", 1, Timestamp, V},
    {"TS", "'?1'", 1, Timestamp, H | M | A | O},
    {"TS", "TIMESTAMP('?1')", 1, Timestamp, Db},
    {"CALL", "CALL", anyArguments, Call, every},
    {"?", "CALL", anyArguments, ReturnCall, every},
    {"OJ", "", 0, OuterJoin, every},
    {"ESCAPE", "ESCAPE ?1", 1, Escape, H | M | A | O | Db},
    {"ASCII", "ASCII(?1)", 1, Ascii, O | V},
    {"CHAR", "CHR(?1)", 1, Char, O},
    {"DIFFERENCE", "DIFFERENCE(?1, ?2)", 2, Difference, M5up | O},
    {"CONCAT", "?1 CONCAT ?2", 2, Concat, H | M | A | O},
    {"CONCAT", "(?1 || ?2)", 2, Concat, Db},
    {"INSERT", "SUBSTR(?1, 1, ?2-1) CONCAT ?4 CONCAT SUBSTR(?1, ?2+?3)", 4, Insert, H5 | M | A},
    {"INSERT", "INSERT(?1, ?2, ?3, ?4)", 4, Insert, H | O},
    {"CONVERT", "DOUBLE(?1)", 2, Convert, O | Db},
    {"LCASE", "TRANSLATE(?1, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')", 1, Lcase,
     A},
    {"LCASE", "LCASE(?1)", 1, Lcase, H6up | O | Db},
    {"LOWER", "LOWER(?1)", 1, Lcase, V},
    {"LEFT", "SUBSTR(?1, 1, ?2)", 2, Left, H5 | M4 | A},
    {"LEFT", "LEFT(?1, ?2)", 2, Left, H | M | O},
    // Derby's SUBSTR refuses a start or a length past the end, even of an empty string.
    {"LEFT", "SUBSTR(?1 || ' ', 1, CASE WHEN ?2 < LENGTH(?1) THEN ?2 ELSE LENGTH(?1) END)", 2, Left,
     Db},
    {"LENGTH", "LENGTH(?1)", 1, Length, H5 | V},
    {"LENGTH", "LENGTH(STRIP(?1, T, ' '))", 1, Length, M4 | A},
    {"LENGTH", "LENGTH(RTRIM(?1))", 1, Length, H | M | O | Db},
    {"LOCATE", "LOCATE(?1, ?2?3)", 3, Locate, H6up | M5up | O | Db},
    {"LTRIM", "STRIP(?1, L, ' ')", 1, Ltrim, M4 | A},
    {"LTRIM", "LTRIM(?1)", 1, Ltrim, H6up | M | O | Db},
    {"REPEAT", "", 2, Repeat, H5 | M | A | Db},
    {"REPEAT", "REPEAT(?1, ?2)", 2, Repeat, H | O},
    {"REPLACE", "REPLACE(?1, ?2, ?3)", 3, Replace, H6up | O},
    {"RIGHT", "SUBSTR(?1, LENGTH(?1)+1-(?2), ?2)", 2, Right, H5 | M | A},
    {"RIGHT", "RIGHT(?1, ?2)", 2, Right, H | O},
    {"RIGHT",
     "SUBSTR(?1 || ' ', CASE WHEN ?2 < LENGTH(?1) THEN LENGTH(?1)+1-(?2) ELSE 1 END, CASE WHEN ?2 "
     "< "
     "LENGTH(?1) THEN ?2 ELSE LENGTH(?1) END)",
     2, Right, Db},
    {"RTRIM", "STRIP(?1, T, ' ')", 1, Rtrim, M4 | A},
    {"RTRIM", "RTRIM(?1)", 1, Rtrim, H | M | O | Db},
    {"SOUNDEX", "SOUNDEX(?1)", 1, Soundex, M5up | O},
    {"SPACE", "SPACE(?1)", 1, Space, H6up | M5up | O},
    {"SUBSTRING", "SUBSTR(?1, ?2, ?3)", 3, Substring, H | M | A | O},
    {"SUBSTRING",
     "SUBSTR(?1 || ' ', ?2, CASE WHEN ?3 < LENGTH(?1)+1-(?2) THEN ?3 ELSE LENGTH(?1)+1-(?2) END)",
     3, Substring, Db},
    {"UCASE", "TRANSLATE(?1)", 1, Ucase, M4 | A},
    {"UCASE", "UCASE(?1)", 1, Lcase, H6up | M | O | Db},
    {"UPPER", "UPPER(?1)", 1, Ucase, V},
    {"CURDATE", "CURRENT DATE", 0, CurDate, every},
    {"CURTIME", "CURRENT TIME", 0, CurTime, every},
    {"DAYNAME", "SYSFUN.DAYNAME(TIMESTAMP(SYSFUN.TIMESTAMP_ISO(?1)))", 1, DayName, O},
    {"DAYOFMONTH", "DAY(DATE(?1))", 1, DayOfMonth, every},
    {"DAYOFWEEK", "SYSFUN.DAYOFWEEK(TIMESTAMP(SYSFUN.TIMESTAMP_ISO(?1)))", 1, DayOfWeek, O},
    {"DAYOFWEEK", "DAYOFWEEK(?1)", 1, DayOfWeek, H6up | M},
    {"DAYOFYEAR", "DAYOFYEAR(?1)", 1, DayOfYear, H6up | M | O},
    {"HOUR", "HOUR(TIME(?1))", 1, Hour, every},
    {"JULIAN_DAY", "JULIAN_DAY(?1)", 1, JulianDay, M5up | O},
    {"MINUTE", "MINUTE(TIME(?1))", 1, Minute, every},
    {"MONTH", "MONTH(DATE(?1))", 1, Month, H | M | A | O | Db},
    {"MONTH", "MONTH(?1)", 1, Month, V},
    {"MONTHNAME", "MONTHNAME(?1)", 1, MonthName, O},
    {"NOW", "CURRENT TIMESTAMP", 0, Now, every},
    {"QUARTER", "QUARTER(?1)", 1, Quarter, H6up | M | O},
    {"QUARTER", "((MONTH(DATE(?1))+2)/3)", 1, Quarter, Db},
    {"SECOND", "SECOND(TIME(?1))", 1, Second, every},
    {"SECONDS_SINCE_MIDNIGHT", "MIDNIGHT_SECONDS(?1)", 1, SecondsSinceMidnight, O},
    {"TIMESTAMPADD", "TIMESTAMP(SYSFUN.TIMESTAMP_ISO(?3)) + (?2 ?1", 3, TimestampAdd, O},
    {"TIMESTAMPADD", "TIMESTAMP(?3) + (?2 ?1", 3, TimestampAdd, H6up | M5up},
    // Derby reads these two escapes itself, interval names and all.
    {"TIMESTAMPADD", "{fn TIMESTAMPADD(?1, ?2, ?3)}", 3, TimestampAdd, Db},
    {"TIMESTAMPDIFF",
     "SYSFUN.TIMESTAMPDIFF(?1, CHAR((TIMESTAMP(SYSFUN.TIMESTAMP_ISO(?3))-TIMESTAMP(SYSFUN."
     "TIMESTAMP_ISO(?2)))))",
     3, TimestampDiff, O},
    {"TIMESTAMPDIFF",
     "TIMESTAMPDIFF(?1, CAST( (CAST(?3 AS TIMESTAMP)-CAST(?2 AS TIMESTAMP)) AS VARCHAR(26)))", 3,
     TimestampDiff, M5up},
    {"TIMESTAMPDIFF", "{fn TIMESTAMPDIFF(?1, ?2, ?3)}", 3, TimestampDiff, Db},
    {"WEEK", "WEEK(?1)", 1, Week, H6up | M | O},
    {"YEAR", "YEAR(DATE(?1))", 1, Year, H | M | A | O | Db},
    {"YEAR", "YEAR(?1)", 1, Year, V},
    {"DATABASE", "CURRENT SERVER", 0, Database, every},
    {"IFNULL", "VALUE(?1, ?2)", 2, IfNull, H | M | A | O | Db},
    {"USER", "USER", 0, User, every},
    {"ABS", "ABSVAL(?1)", 1, Abs, M},
    {"ABS", "ABS(?1)", 1, Abs, H6up | O | Db | V},
    {"ACOS", "ACOS(?1)", 1, Acos, H6up | M | O | V | Db},
    {"ASIN", "ASIN(?1)", 1, Asin, H6up | M | O | V | Db},
    {"ATAN", "ATAN(?1)", 1, Atan, H6up | M | O | V | Db},
    {"ATAN2", "ATAN2(?1, ?2)", 2, Atan2, H6up | M5up | O | V | Db},
    {"CEILING", "CEILING(?1)", 1, Ceiling, H6up | M5up | O | Db},
    {"CEIL", "CEIL(?1)", 1, Ceiling, V},
    {"COS", "COS(?1)", 1, Cos, H6up | M | O | V | Db},
    {"COT", "COT(?1)", 1, Cot, M | O | Db},
    {"DEGREES", "DEGREES(?1)", 1, Degrees, H6up | M | O | Db},
    {"EXP", "EXP(?1)", 1, Exp, H6up | M | O | V | Db},
    {"FLOOR", "FLOOR(?1)", 1, Floor, H6up | M | O | Db},
    {"LOG", "LN(?1)", 1, Log, M},
    {"LOG", "LOG(?1)", 1, Log, H6up | O | Db},
    {"LOG10", "LOG(?1)", 1, Log10, M},
    {"LOG10", "LOG10(?1)", 1, Log10, H6up | O | V | Db},
    {"MOD", "MOD(?1, ?2)", 2, Mod, H6up | M | O | Db | V},
    {"POWER", "POWER(?1, ?2)", 2, Power, H6up | M | O},
    {"RADIANS", "RADIANS(?1)", 1, Radians, H6up | M5up | O | Db},
    {"RAND", "RAND(?1)", 1, Rand, H6up | M5up | O},
    {"ROUND", "ROUND(?1, ?2)", 2, Round, H6up | M5up | O | V},
    {"SIGN", "SIGN(?1)", 1, Sign, H6up | M5up | O | Db},
    {"SIN", "SIN(?1)", 1, Sin, H6up | M | O | V | Db},
    {"SQRT", "SQRT(?1)", 1, Sqrt, H6up | M | O | Db | V},
    {"TAN", "TAN(?1)", 1, Tan, H6up | M | O | V | Db},
    {"TRUNCATE", "TRUNCATE(?1, ?2)", 2, Truncate, H6up | M5up | O},
    {"PI", "3.1415926535897931e0", 0, Pi, H6up | M | O | Db},
    {"FN", "", 0, Fn, every},
    {"{+", "{+ ?1 }", 1, Hint, V},
    {"AVG", "AVG(?1)", 1, Avg, V},
    {"DAYOFWEEK", "WEEKDAY (?1)", 1, DayOfWeek, V},
    {"SUBSTRING", "SUBSTRING(?1)", 1, Substring, V},
    {"MDY", "MDY(?1, ?2, ?3)", 3, Mdy, V},
};

// Kept apart from the main table, so CLI_scnFindEscape does not find COUNT; the row is reached
// through CLI_scnCountAggregate.
constexpr EscapeRow escapeAggregateTable[] = {{"COUNT", "", 0, Count, every}};

// One row serves both timestamp functions: code goes into TIMESTAMPDIFF as a number, suffix into
// the text of TIMESTAMPADD in place of the interval name.
struct IntervalRow {
  std::string_view name;
  int32_t code;             // what TIMESTAMPDIFF is given
  // Contains the closing bracket, because the TIMESTAMPADD rows for O, H6up and M5up end in an
  // open (?2 ?1. A suffix without it would leave the expression unbalanced.
  std::string_view suffix;  // what closes the count of TIMESTAMPADD
};

// Weeks and quarters are turned into a smaller unit by multiplying inside the bracket: adding 2 of
// SQL_TSI_WEEK gives (2 * 7 ) DAYS, that is 14 days, and 2 of SQL_TSI_QUARTER gives (2 * 3 )
// MONTHS, that is 6 months. The codes are not converted in this way: a week has its own, 32, and
// so has a quarter, 128.
constexpr IntervalRow intervalTable[] = {
    {"SQL_TSI_FRAC_SECOND", 1, ") MICROSECONDS"},
    {"SQL_TSI_SECOND", 2, ") SECONDS"},
    {"SQL_TSI_MINUTE", 4, ") MINUTES"},
    {"SQL_TSI_HOUR", 8, ") HOURS"},
    {"SQL_TSI_DAY", 16, ") DAYS"},
    {"SQL_TSI_WEEK", 32, "* 7 ) DAYS"},
    {"SQL_TSI_MONTH", 64, ") MONTHS"},
    {"SQL_TSI_QUARTER", 128, "* 3 ) MONTHS"},
    {"SQL_TSI_YEAR", 256, ") YEARS"},
};

}  // namespace

// Returns a pointer into the static table, which stays valid for the life of the program and is
// not to be freed. The result depends on both arguments: CONVERT is found for O and Db, and gives
// nullptr for H.
const EscapeRow* CLI_scnFindEscape(std::string_view name, Flags<ServerType> server) {
  for (const EscapeRow& row : escapeMappingTable) {
    if (row.name == name && (row.families == every || (server.bits() & row.families) != 0)) {
      // A row with empty text is a match as well: REPEAT for H5, M, A and Db returns a row, so
      // nullptr alone does not tell which functions have a text of their own.
      return &row;
    }
  }
  // Either the name is unknown or no row of that name is meant for this server; the two cases look
  // the same to the caller.
  return nullptr;
}

const EscapeRow& CLI_scnCountAggregate() { return escapeAggregateTable[0]; }

// The comparison is exact, so the name has to be given in full and in upper case, such as
// SQL_TSI_DAY, which yields 16 and ) DAYS. Another spelling gives nullopt.
std::optional<Interval> CLI_scnFindInterval(std::string_view name) {
  for (const IntervalRow& row : intervalTable) {
    if (row.name == name) return Interval{row.code, row.suffix};
  }
  return std::nullopt;
}

}  // namespace zn8
