// Scanned statements on the real server: escape clauses translated, markers counted.
#include <atomic>
#include <map>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// A connection that is made before its first statement.
using Connection = DerbyConnection;

// Sends statements with escape clauses and parameter markers to a live Derby server and checks
// return codes, SQLSTATEs and the values read back. Each test gets its own handles and table from
// the fixture. Its tests run statements through exec and firstValue, which share one statement
// handle, so both close the previous cursor before they execute. The code page test opens a second
// set of handles, because the setting it tries has to be in place before they are made.
class ScannedOnDerby : public ::testing::Test {
 protected:
  // An ASSERT that fails in SetUp keeps the test body from running, so no test works on a missing
  // table. The name column holds 20 characters, which limits the literals the tests can insert.
  void SetUp() override {
    table = ownName("S");
    ASSERT_EQ(exec("CREATE TABLE " + table + " (id INTEGER, name VARCHAR(20))"), SQL_SUCCESS)
        << stmt.message();
  }

  // Returns the raw code instead of checking it, so the same helper serves statements that must
  // fail. The diagnostics stay on stmt until its next call, so read message() or sqlstate() before
  // calling exec again.
  SQLRETURN exec(const std::string& sql) {
    // A cursor left open by an earlier query would make the next execution fail with an invalid
    // cursor state. Closing is harmless when none is open.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  // Declaration order matters: the connection is built from env and the statement from dbc, and
  // destruction runs in reverse, so a child handle goes before its parent.
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

TEST_F(ScannedOnDerby, EscapeClausesReachTheServerTranslated) {
  // Two clauses in one VALUES list, a numeric and a string function. The row would be (3, 'abc'),
  // but only the acceptance of the statement is checked here, not the stored values.
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES ({fn MOD(7, 4)}, {fn LCASE('ABC')})"),
            SQL_SUCCESS)
      << stmt.message();
  // Inside quotes the clause is plain text, 13 characters that fit the column, and the {d } after
  // the dashes belongs to a comment. Treating either one as a clause would change the statement or
  // make it fail.
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (1, '{fn LCASE(x)}') -- {d }"), SQL_SUCCESS)
      << stmt.message();
}

// The first column of the statement's first row as text; empty when it fails or has no row.
std::string firstValue(SQLHSTMT stmt, const std::string& sql) {
  // The cursor opened below stays open on return, so the next user of the handle has to close it,
  // as this line and exec do.
  SQLFreeStmt(stmt, SQL_CLOSE);
  // A value of 256 bytes or more is truncated, which SQLGetData reports as SQL_SUCCESS_WITH_INFO,
  // and the check below treats that as a failure.
  char value[256] = "";
  SQLLEN length = 0;
  // The order is fixed by short-circuiting: there is no fetch without a successful execution and
  // no read without a row. SQL_NO_DATA from the fetch also ends here.
  if (SQLExecDirect(stmt, sqlText(sql), SQL_NTS) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS ||
      SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length) != SQL_SUCCESS) {
    // This can't be told apart from a value that really is empty, so callers compare with a text
    // that isn't.
    return "";
  }
  return value;
}

TEST_F(ScannedOnDerby, DateTimeAndEscapeLiteralsKeepTheirTypes) {
  ASSERT_EQ(exec("CREATE TABLE " + table + "_D (d DATE, t TIME, ts TIMESTAMP, s VARCHAR(10))"),
            SQL_SUCCESS)
      << stmt.message();
  // The introducers come in both cases, {d and {D, {t and {T. The strings 'a_b' and 'axb' differ
  // only where an unescaped underscore would match both, which the LIKE checks below depend on.
  EXPECT_EQ(exec("INSERT INTO " + table +
                 "_D VALUES ({d '2001-02-03'}, {t '04:05:06'}, {ts '2001-02-03 04:05:06'}, 'a_b'),"
                 " ({D '1999-12-31'}, {T '23:59:58'}, {ts '1999-12-31 23:59:58.123456'}, 'axb')"),
            SQL_SUCCESS)
      << stmt.message();
  const std::string counted = "SELECT COUNT(*) FROM " + table + "_D WHERE ";
  // Only the second row qualifies: its date is before 2000-01-01 and its time after 23:00:00. The
  // equality also needs all six fraction digits to arrive, since a timestamp cut to 23:59:58 would
  // count 0.
  EXPECT_EQ(firstValue(stmt, counted + "ts = {ts '1999-12-31 23:59:58.123456'} AND d < {d "
                                       "'2000-01-01'} AND t > {t '23:00:00'}"),
            "1");
  // After C++ unescaping the pattern is a\_b with a backslash as escape character, so the
  // underscore is literal and 'axb' doesn't match.
  EXPECT_EQ(firstValue(stmt, counted + "s LIKE 'a\\_b' {escape '\\'}"), "1");
  // The escape character is itself a wildcard. With the clause in force %_ means a literal
  // underscore and one row matches; if % kept its usual meaning, both rows would and the count
  // would be 2.
  EXPECT_EQ(firstValue(stmt, counted + "s LIKE 'a%_b' {escape '%'}"), "1");

  // A literal is a value of its type, not a text.
  EXPECT_EQ(exec("SELECT {d '2001-02-03'}, {t '04:05:06'}, {ts '2001-02-03 04:05:06'} FROM " +
                 table + "_D"),
            SQL_SUCCESS)
      << stmt.message();
  // Only the first element spells out std::pair; the list's element type is deduced from it and
  // the other braces convert to it.
  for (const auto& [column, type] :
       {std::pair{1, SQL_TYPE_DATE}, {2, SQL_TYPE_TIME}, {3, SQL_TYPE_TIMESTAMP}}) {
    SQLLEN described = 0;
    // A numeric attribute comes back through the last argument, so the character buffer is null.
    // The concise type is asked for because the verbose one is the same SQL_DATETIME for all three
    // columns.
    EXPECT_EQ(SQLColAttribute(stmt, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &described),
              SQL_SUCCESS);
    EXPECT_EQ(described, type) << column;
  }
  // The literal has no fraction, yet the text carries six zeros: the value was converted from a
  // timestamp and not echoed from the statement.
  EXPECT_EQ(firstValue(stmt, "VALUES {ts '2001-02-03 04:05:06'}"), "2001-02-03 04:05:06.000000");
  // The second table is this test's own, so it is dropped here. The cursor of the describing query
  // on it was already closed by firstValue above.
  EXPECT_EQ(exec("DROP TABLE " + table + "_D"), SQL_SUCCESS);

  // A literal that is not one still fails, on the server.
  EXPECT_EQ(exec("VALUES {d '2001-02-30'}"), SQL_ERROR);
  // SQLSTATE 22008 is datetime field overflow. It must be read before the next exec, which
  // replaces the diagnostics.
  EXPECT_EQ(stmt.sqlstate(), "22008");
  // The closing quote is missing, so this is an error of syntax, 37000, and not of value.
  EXPECT_EQ(exec("VALUES {d '2001-02-03}"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "37000");
}

// One row ties a capability bit to a condition that can follow WHERE. Several rows may share a
// bit, as the three for LEFT do, and then all of them must hold. Many string cases append '|'
// before comparing, because SQL comparison of padded strings ignores trailing blanks: 'ab ' = 'ab'
// is true, but 'ab |' = 'ab|' is not.
struct ScalarFunction {
  SQLUSMALLINT info;  // the SQLGetInfo type whose answer holds the bit
  uint32_t bit;
  const char* test;  // true when the function works
};

// Every function of each set, with the cases that its translation must get right.
constexpr ScalarFunction scalarFunctions[] = {
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CONCAT, "{fn CONCAT('ab', 'cd')} || '|' = 'abcd|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_INSERT, "{fn INSERT('abcd', 2, 1, 'xy')} = 'axycd'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT, "{fn LEFT('abc', 2)} || '|' = 'ab|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT, "{fn LEFT('abc', 5)} || '|' = 'abc|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT, "{fn LEFT('', 1)} || '|' = '|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM, "{fn LTRIM('  a')} || '|' = 'a|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LENGTH, "{fn LENGTH('ab  ')} = 2"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE, "{fn LOCATE('b', 'abcb', 3)} = 4"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE_2, "{fn LOCATE('b', 'abcb')} = 2"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LCASE, "{fn LCASE('AB')} = 'ab'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_REPEAT, "{fn REPEAT('ab', 3)} || '|' = 'ababab|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_REPLACE, "{fn REPLACE('abc', 'b', 'x')} = 'axc'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT, "{fn RIGHT('abc', 2)} || '|' = 'bc|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT, "{fn RIGHT('abc', 5)} || '|' = 'abc|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT, "{fn RIGHT('abc', 0)} || '|' = '|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RTRIM, "{fn RTRIM('a  ')} || '|' = 'a|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING('abcd', 2, 2)} || '|' = 'bc|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING('abc', 2, 5)} || '|' = 'bc|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING('abc', 4, 1)} || '|' = '|'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_UCASE, "{fn UCASE('ab')} = 'AB'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_ASCII, "{fn ASCII('a')} = 97"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR, "{fn CHAR(97)} = 'a'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_DIFFERENCE, "{fn DIFFERENCE('Robert', 'Rupert')} = 4"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SOUNDEX, "{fn SOUNDEX('Robert')} = 'R163'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SPACE, "{fn SPACE(2)} || '|' = '  |'"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_BIT_LENGTH, "{fn BIT_LENGTH('a')} = 8"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR_LENGTH, "{fn CHAR_LENGTH('ab')} = 2"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHARACTER_LENGTH, "{fn CHARACTER_LENGTH('ab')} = 2"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_OCTET_LENGTH, "{fn OCTET_LENGTH('ab')} = 2"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_POSITION, "{fn POSITION('b' IN 'abc')} = 2"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS, "{fn ABS(-2)} = 2"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ACOS, "{fn ACOS(1)} = 0"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ASIN, "{fn ASIN(0)} = 0"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN, "{fn ATAN(0)} = 0"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN2, "ABS({fn ATAN2(1, 1)} - 0.785398) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_CEILING, "{fn CEILING(1.5)} = 2"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COS, "{fn COS(0)} = 1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COT, "ABS({fn COT(1)} - 0.642093) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_EXP, "{fn EXP(0)} = 1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_FLOOR, "{fn FLOOR(1.5)} = 1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG, "ABS({fn LOG(10)} - 2.302585) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_MOD, "{fn MOD(7, 4)} = 3"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIGN, "{fn SIGN(-3)} = -1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIN, "{fn SIN(0)} = 0"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SQRT, "{fn SQRT(4)} = 2"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_TAN, "{fn TAN(0)} = 0"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_PI, "ABS({fn PI()} - 3.141593) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RAND, "{fn RAND(5)} BETWEEN 0 AND 1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RAND, "{fn RAND()} BETWEEN 0 AND 1"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_DEGREES, "ABS({fn DEGREES(1)} - 57.29578) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG10, "{fn LOG10(100)} = 2"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_POWER, "{fn POWER(2, 3)} = 8"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RADIANS, "ABS({fn RADIANS(180)} - 3.141593) < 0.00001"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ROUND, "{fn ROUND(2.567, 1)} = 2.6"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_TRUNCATE, "{fn TRUNCATE(2.567, 1)} = 2.5"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_NOW, "{fn NOW()} IS NOT NULL"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURDATE, "{fn CURDATE()} = CURRENT_DATE"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFMONTH, "{fn DAYOFMONTH({d '2001-02-03'})} = 3"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFWEEK, "{fn DAYOFWEEK({d '2001-02-03'})} = 7"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFYEAR, "{fn DAYOFYEAR({d '2001-02-03'})} = 34"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH, "{fn MONTH({d '2001-02-03'})} = 2"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH, "{fn MONTH({ts '2001-02-03 04:05:06'})} = 2"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_QUARTER, "{fn QUARTER({d '2001-10-01'})} = 4"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_QUARTER, "{fn QUARTER({d '2001-03-31'})} = 1"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_WEEK, "{fn WEEK({d '2001-02-03'})} = 5"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_HOUR, "{fn HOUR({t '04:05:06'})} = 4"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_HOUR, "{fn HOUR({ts '2001-02-03 04:05:06'})} = 4"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MINUTE, "{fn MINUTE({t '04:05:06'})} = 5"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_SECOND, "{fn SECOND({t '04:05:06'})} = 6"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_YEAR, "{fn YEAR({d '2001-02-03'})} = 2001"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURTIME, "{fn CURTIME()} IS NOT NULL"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPADD,
     "{fn TIMESTAMPADD(SQL_TSI_WEEK, 2, {ts '2001-02-03 04:05:06'})} = "
     "{ts '2001-02-17 04:05:06'}"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPADD,
     "{fn TIMESTAMPADD(SQL_TSI_HOUR, 1 + 1, {ts '2001-02-03 04:05:06'})} = "
     "{ts '2001-02-03 06:05:06'}"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPDIFF,
     "{fn TIMESTAMPDIFF(SQL_TSI_DAY, {ts '2001-02-03 04:05:06'}, {ts '2001-02-05 04:05:06'})} = 2"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPDIFF,
     "{fn TIMESTAMPDIFF('SQL_TSI_QUARTER', {ts '2001-02-03 04:05:06'}, {ts '2002-02-03 "
     "04:05:06'})} = 4"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYNAME, "{fn DAYNAME({d '2001-02-03'})} = 'Saturday'"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTHNAME, "{fn MONTHNAME({d '2001-02-03'})} = 'February'"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_DATE, "{fn CURRENT_DATE()} IS NOT NULL"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIME, "{fn CURRENT_TIME()} IS NOT NULL"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIMESTAMP, "{fn CURRENT_TIMESTAMP()} IS NOT NULL"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_EXTRACT, "{fn EXTRACT(YEAR FROM {d '2001-02-03'})} = 2001"},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_USERNAME, "{fn USER()} = 'APP'"},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME, "{fn DATABASE()} IS NOT NULL"},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_IFNULL, "{fn IFNULL(CAST(NULL AS INTEGER), 3)} = 3"},
    {SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT, "{fn CONVERT(12, SQL_CHAR)} = '12'"},
    {SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT, "{fn CONVERT('1.5', SQL_DOUBLE)} = 1.5"},
    {SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CAST, "CAST(12 AS CHAR(2)) = '12'"},
};

// Checks both directions: a claimed function has to pass all its cases, and a listed function that
// passes them has to be claimed.
TEST_F(ScannedOnDerby, TheScalarFunctionsClaimedAreTheOnesThatRun) {
  std::map<SQLUSMALLINT, uint32_t> claimed, runs, known;
  for (const SQLUSMALLINT info :
       {SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS, SQL_SYSTEM_FUNCTIONS,
        SQL_CONVERT_FUNCTIONS}) {
    // Indexing creates the entry with zero and SQLGetInfo then fills its 32 bits. The keys made
    // here are the ones the last loop walks.
    ASSERT_EQ(SQLGetInfo(dbc, info, &claimed[info], sizeof(uint32_t), nullptr), SQL_SUCCESS);
    // Starts with all bits set, because a case can only take a bit away. A function with three
    // cases therefore keeps its bit only if none of them fails.
    runs[info] = ~0u;
  }
  for (const ScalarFunction& function : scalarFunctions) {
    // SYSDUMMY1 has one row, so the count is 1 when the condition is true and 0 when it isn't. A
    // statement that fails yields an empty text, which also counts as not working.
    const std::string sql =
        std::string("SELECT COUNT(*) FROM SYSIBM.SYSDUMMY1 WHERE ") + function.test;
    const bool works = firstValue(stmt, sql) == "1";
    // Recorded whether or not the case passes, so that known means "has a case" and nothing more.
    known[function.info] |= function.bit;
    if (!works) runs[function.info] &= ~function.bit;
    // A failing case is an error at this point only for a claimed bit; an unclaimed function is
    // allowed to fail.
    if ((claimed[function.info] & function.bit) != 0) {
      EXPECT_TRUE(works) << function.test << ": " << stmt.message();
    }
  }
  for (const auto& [info, bits] : claimed) {
    EXPECT_EQ(bits & ~known[info], 0u) << info << ": claimed without a case";
    // The mask with known drops the bits that were never tried and are still set in runs. With
    // cases for bits 1, 2 and 4 where 4 fails, runs & known is 3, so the claim must be exactly 3.
    // If 4 passed as well, a claim of 3 would fail here as too small.
    EXPECT_EQ(bits, runs[info] & known[info]) << info;
  }
}

TEST_F(ScannedOnDerby, MarkersAreCountedOutsideLiteralsAndComments) {
  // Five question marks, two of them markers: the others stand in a literal, a block comment and a
  // line comment. Preparing is enough to count them, so no values are bound and nothing is
  // executed.
  ASSERT_EQ(SQLPrepare(stmt,
                       sqlText("SELECT * FROM " + table +
                               " WHERE name = ? AND name <> '?' /* ? */ AND id = ? -- ?\n"),
                       SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(count, 2);
}

// The application's code page, as a user sets it, for the handles made while it lives.
class CodePageSetting {
 public:
  // The variable is process-wide and an existing value is overwritten. Construct this before the
  // environment handle that should see the page.
  explicit CodePageSetting(const char* page) { ::setenv("ZN8CODEPAGE", page, 1); }
  // Removes the variable and doesn't bring back an earlier value, so settings can't be nested.
  ~CodePageSetting() { ::unsetenv("ZN8CODEPAGE"); }
};

// Markers, quotes and comments are ASCII in every page: bytes that the page doesn't know, between
// them, hide none of them, and a character's trail byte that looks like one is still the
// character's.
TEST_F(ScannedOnDerby, MarkersAreFoundWhateverBytesStandBetween) {
  struct Case {
    const char* page;
    std::string literal;    // in the application's page
    std::u16string stored;  // as the server reads it
    // Empty means that the insert must succeed and the row is read back; otherwise it is the state
    // expected from SQLExecute, and stored isn't looked at.
    const char* sqlstate = "";
  };
  const Case cases[] = {
      {"1208", "caf\xE9", u"", "22021"},             // Latin-1 in UTF-8, refused unsent
      {"1208", "\xE2\x82", u"", "22021"},            // a cut character before the quote
      {"819", "caf\xE9", u"caf\u00E9"},              // the same byte where it is a letter
      {"943", "\x83\x5C\x95\x5C", u"\u30BD\u8868"},  // trail bytes that look like a backslash
      {"943", "\x83\x7D{", u"\u30DE{"},              // and like a brace
      {"943", "a\x82", u"", "22021"},                // a lead byte before the quote
  };
  // Incremented before use, so the cases run as 101 to 106. The number is the row's key, the bound
  // parameter and the label in failure messages.
  SQLINTEGER id = 100;
  for (const Case& c : cases) {
    ++id;
    // Declared before the handles, so the variable is set when they are made and is removed only
    // after they are destroyed.
    const CodePageSetting setting(c.page);
    // The fixture's own handles already existed before the page was set, so each case needs a new
    // environment and connection.
    Env appEnv;
    Connection app(appEnv);
    Stmt insert(app);
    // The bytes appear in a function argument, a block comment and a line comment. Only the
    // newline ends the last one, so a lead byte that swallowed it would hide the real marker. None
    // of the accepted literals has upper-case letters, so LCASE leaves them as they are.
    const std::string sql = "INSERT INTO " + table + " (name, id) VALUES ({fn LCASE('" + c.literal +
                            "')}, /* " + c.literal + " */ -- " + c.literal + "\n ?)";
    // Preparing and counting must succeed for the refused literals too; their error is expected
    // only from SQLExecute.
    ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << id << insert.message();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumParams(insert, &count), SQL_SUCCESS) << id << insert.message();
    EXPECT_EQ(count, 1) << id;
    // The address of id is bound, and its value is read at execution. No length indicator is
    // needed for a non-null integer.
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0,
                               nullptr),
              SQL_SUCCESS);
    // The first character of sqlstate decides: it is the terminating zero for an empty string,
    // which means success is expected.
    EXPECT_EQ(SQLExecute(insert), *c.sqlstate ? SQL_ERROR : SQL_SUCCESS)
        << id << ": " << insert.message();
    if (*c.sqlstate) {
      EXPECT_EQ(insert.sqlstate(), c.sqlstate) << id << ": " << insert.message();
      continue;
    }

    // A second statement on the same connection, so insert keeps its own state and diagnostics.
    Stmt query(app);
    // Fetched as UTF-16, which makes the comparison independent of the application's page. The
    // zeroed array holds 31 characters and a terminator.
    char16_t stored[32] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQLExecDirect(
                  query, sqlText("SELECT name FROM " + table + " WHERE id = " + std::to_string(id)),
                  SQL_NTS),
              SQL_SUCCESS)
        << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << id << ": the row isn't there";
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_WCHAR, stored, sizeof stored, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(stored), c.stored) << id;
  }
}

}  // namespace
}  // namespace zn8::test
