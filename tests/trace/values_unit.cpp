// The forms of values and constants that no export shows yet.
#include "trace/values.h"

#include <gtest/gtest.h>

#include "blocks/c_types.h"
#include "support/app_code_page.h"

namespace zn8 {
namespace {

// Calls the trace's formatter and its table of constant names directly and compares the text they
// return, with no handle, server or trace file involved. This helper formats with default options,
// and the tests below give it values as a traced call would describe them.
String shown(const TraceValue& value) { return CLI_utlFormatValue(value, {}); }

TEST(TraceValues, EachTypeHasItsForm) {
  // Wide text is shown in the application's page, UTF-8 here; in another, a character that the
  // page lacks is shown as its substitute.
  const test::CodePageVariable utf8{"1208"};
  const uint8_t byte = 0xFF;
  const float real = 1.5F;
  const uint32_t locator = 0xBEEF;
  // The hex part shows the bytes as they lie in memory, low byte first here, so it reads
  // A300000000003022.
  const uint64_t decfloat = 0x22300000000000A3;
  // Precision 5, scale 2, positive. The bytes 39 30 are 0x3039 = 12345, low byte first, thus
  // 123.45; the trace shows all 16 bytes and not the number.
  const SQL_NUMERIC_STRUCT numeric{5, 2, 1, {0x39, 0x30}};
  const SQL_TIMESTAMP_STRUCT stamp{987, 2, 3, 4, 5, 6, 7000};
  // The entries point to the locals above, which must outlive the loop. "a\0b" with length 3 ends
  // at its zero in the quoted text, while the hex shows all three bytes. A limit cuts what is
  // shown: 4 leaves "abcd", and 2 leaves x'6162' although the length says 9.
  const std::pair<TraceValue, std::string_view> cases[] = {
      {{CType::TinyInt, &byte}, "255"},
      {{CType::Float, &real}, "1.500000e+00"},
      {{CType::ClobLocator, &locator}, "BEEF"},
      {{CType::Decimal64, &decfloat}, "+123E-2, (x'A300000000003022') "},
      {{CType::Numeric, &numeric}, "(5,2)+ 39300000000000000000000000000000"},
      {{CType::Timestamp, &stamp}, "0987-02-03 04:05:06.000007000"},
      {{CType::Char, "a\0b", 3, SQL_NTS, true}, "\"a\" - x'610062'"},
      {{CType::Char, "abcdef", SQL_NTS, 4}, "\"abcd\""},
      {{CType::WChar, u"é\u0100"}, "\"é\u0100\""},
      {{CType::Default, "abc", 9, 2}, "x'6162'"},
      {{CType::Long, &locator, SQL_NULL_DATA}, "<NULL data>"},
      {{CType::Long, nullptr}, "<NULL pointer>"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shown(value), text);
}

TEST(TraceValues, LongValuesKeepTheirBeginningAndEnd) {
  // The halves differ so that the cut shows: the first 32768 characters are all a, the last 1024
  // all z, and five dots stand for the 66208 between.
  const String text = String(50000, 'a') + String(50000, 'z');
  EXPECT_EQ(shown({CType::Char, text.c_str()}),
            '"' + String(32768, 'a') + "....." + String(1024, 'z') + '"');
}

TEST(ConstantNames, TheFirstRowWinsAndNamesMatchExactly) {
  // Two names share this number, and the lookup gives the one that comes first in the table.
  EXPECT_EQ(CLI_utlGetConstName(ConstKind::CType, SQL_C_ULONG), "SQL_C_BOOKMARK");
  EXPECT_EQ(CLI_utlGetConstName(ConstKind::Attribute, 101), "SQL_ACCESS_MODE");
  EXPECT_EQ(CLI_utlGetConstName(ConstKind::ApiFunction, 6), "SQLColAttribute");
  // A number without a name gives an empty string, not an error.
  EXPECT_EQ(CLI_utlGetConstName(ConstKind::ReturnCode, 5), "");
  EXPECT_EQ(CLI_utlGetConstValue(ConstKind::Attribute, "SQL_ATTR_TRACE"), 104);
  // One letter short of a known name: a partial match must not count, and 0 is the answer for an
  // unknown name.
  EXPECT_EQ(CLI_utlGetConstValue(ConstKind::Attribute, "SQL_ATTR_TRAC"), 0);
}

}  // namespace
}  // namespace zn8
