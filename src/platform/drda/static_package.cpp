// The statements of the driver's static package. Sections 1 and 2 have none: they call a procedure
// by its name.
#include <algorithm>

#include "platform/drda/commands.h"

namespace zn8::drda {
namespace {

// One statement and the section number that it is found by; the text views a string literal, so it
// stays valid for the whole run.
struct StaticSection {
  uint16_t number;
  std::string_view text;
};

// The numbers have gaps (15, and 26 to 30), so a row's position says nothing about its section.
// The LOB statements come in threes, for BLOB, CLOB and DBCLOB. A DBCLOB's length counts
// double-byte characters, so its 1G and 16K span as many bytes as the others' 2G and 32K.
constexpr StaticSection staticSections[] = {
    {3, "VALUES SUBSTR(CAST(? AS BLOB(2G)), ?, ?) INTO ?"},
    {4, "VALUES SUBSTR(CAST(? AS CLOB(2G)), ?, ?) INTO ?"},
    {5, "VALUES SUBSTR(CAST(? AS DBCLOB(1G)), ?, ?) INTO ?"},
    {6, "VALUES LENGTH(CAST(? AS BLOB(2G))) INTO ?"},
    {7, "VALUES LENGTH(CAST(? AS CLOB(2G))) INTO ?"},
    {8, "VALUES LENGTH(CAST(? AS DBCLOB(1G))) INTO ?"},
    {9, "FREE LOCATOR ?"},
    {10, "FREE LOCATOR ?"},
    {11, "FREE LOCATOR ?"},
    {12, "SET CURRENT SQLID = ?"},
    {13, "VALUES CHAR(IDENTITY_VAL_LOCAL()) INTO ?"},
    {14, "VALUES CURRENT PATH INTO ?"},
    {16, "SET CURRENT DEGREE = ?"},
    {17, "SAVEPOINT ZN8CLI_SAVEPOINT ON ROLLBACK RETAIN CURSORS"},
    {18, "ROLLBACK TO SAVEPOINT ZN8CLI_SAVEPOINT"},
    {19, "RELEASE TO SAVEPOINT ZN8CLI_SAVEPOINT"},
    {20, "VALUES LOCATE(CAST(? AS BLOB(2G)), CAST(? AS BLOB(2G)), ?) INTO ?"},
    {21, "VALUES LOCATE(CAST(? AS CLOB(2G)), CAST(? AS CLOB(2G)), ?) INTO ?"},
    {22, "VALUES LOCATE(CAST(? AS DBCLOB(1G)), CAST(? AS DBCLOB(1G)), ?) INTO ?"},
    {23, "VALUES LOCATE(CAST(? AS BLOB(32K)), CAST(? AS BLOB(2G)), ?) INTO ?"},
    {24, "VALUES LOCATE(CAST(? AS CLOB(32K)), CAST(? AS CLOB(2G)), ?) INTO ?"},
    {25, "VALUES LOCATE(CAST(? AS DBCLOB(16K)), CAST(? AS DBCLOB(1G)), ?) INTO ?"},
    {31, "SET CURRENT EXPLAIN SNAPSHOT = YES"},
    {32, "SET CURRENT EXPLAIN SNAPSHOT = NO"},
    {33, "SET CURRENT QUERY OPTIMIZATION = ?"},
    {34, "SET CURRENT SCHEMA = ?"},
    {35, "SET CURRENT EXPLAIN MODE = YES"},
    {36, "SET CURRENT EXPLAIN MODE = NO"},
    {37, "SET CURRENT REFRESH AGE = ?"},
};

}  // namespace

// Gives an empty view for a section without a row, such as 1 or 15, so a caller has to check for
// that before using the text. Section 9 gives "FREE LOCATOR ?", as do 10 and 11.
std::string_view staticStatement(uint16_t section) {
  const auto* row = std::ranges::find(staticSections, section, &StaticSection::number);
  return row == std::end(staticSections) ? std::string_view() : row->text;
}

}  // namespace zn8::drda
