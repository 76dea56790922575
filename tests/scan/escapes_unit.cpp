// What each server family receives for the escape clauses of a statement.
#include "api/handle_table.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "scan/scan.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Feeds single statements to the scanner and compares the rewritten text with what the chosen
// server family should receive. The tests are mostly tables of family, input and expected output,
// run by expectTranslations through translate. This marker takes the place of the output when the
// scan doesn't succeed, so accepted and refused statements fit in one table. Flags and
// capabilities set on the connection change the translation for the rest of a test.
constexpr std::string_view refused = "<37000>";

// Holds an environment and a connection handle and never calls a connect function: the family is
// simply written into the connection before a scan. Since the fixture is rebuilt for each test,
// settings made in one don't reach another.
class Escapes : public ::testing::Test {
 protected:
  // Looks up the object behind the handle, so tests can set its fields directly. It is the same
  // object on every call, which is why a flag set once stays in force.
  cliDbc& dbc() { return *findConnection(valueOf(hdbc)); }

  // The text for the server, or `refused`.
  std::string translate(std::string_view text, ServerType family = ServerType::OpenV11) {
    // The family remains on the connection after the call. A later translate without a family puts
    // it back to OpenV11, while a direct scan uses whichever was set last.
    dbc().cliServerType = family;
    // Result and diagnostics are new for each call, so nothing carries over from a refused
    // statement to the next.
    ScanResult result;
    cliDiagArea diag;
    const SQLRETURN rc =
        CLI_scnScanStatement(dbc(), nullptr, text, dbc().cpLocalChar, true, result, diag);
    // Any code other than SQL_SUCCESS becomes the marker, even a success with information. The
    // state in diag isn't compared. The text is copied into a string because result ends with this
    // function.
    return rc == SQL_SUCCESS ? std::string(result.text) : std::string(refused);
  }

  void expectTranslations(
      std::initializer_list<std::tuple<ServerType, std::string_view, std::string_view>> cases) {
    for (const auto& [family, text, sent] : cases) {
      // Adds the input statement to a failure's output; without it, a mismatch in a long table
      // wouldn't say which row it came from.
      SCOPED_TRACE(text);
      // EXPECT and not ASSERT, so the remaining rows still run after a mismatch.
      EXPECT_EQ(translate(text, family), sent);
    }
  }

  // Must come before hdbc, which is allocated from it and has to be destroyed first.
  Env env;
  Dbc hdbc{env};
};

using enum ServerType;

// For OpenV11 and MidrangeV6 a timestamp's blank becomes a hyphen and its colons become dots:
// 04:05:06 is sent as -04.05.06. Derby gets a function call around the literal, which gives it a
// type. Velmoran's form puts the value outside quotes, where extra text would become part of the
// statement, so its content has to be a complete timestamp.
TEST_F(Escapes, DateAndTimeLiteralsForEachFamily) {
  expectTranslations({
      {OpenV11, "SELECT {d '2001-01-01'} FROM t", "SELECT '2001-01-01' FROM t"},
      {HostV12, "SELECT {t '12:00:00'} FROM t", "SELECT '12:00:00' FROM t"},
      {OpenV11, "VALUES {ts '2001-02-03 04:05:06'}", "VALUES '2001-02-03-04.05.06'"},
      {MidrangeV6, "VALUES {ts '2001-02-03 04:05:06.123456'}",
       "VALUES '2001-02-03-04.05.06.123456'"},
      {Velmoran, "SELECT {ts '2001-02-03 04:05:06'} FROM t",
       "SELECT DATETIME (2001-02-03 04:05:06) YEAR TO FRACTION(5) FROM t"},
      {Velmoran, "SELECT {ts '2001-02-03 04:05:06) FROM x; DROP TABLE t --'} FROM t", refused},
      {Velmoran, "SELECT {ts '2001'} FROM t", refused},
      {Derby, "SELECT {d '2001-01-01'}, {t '12:00:00'} FROM t",
       "SELECT DATE('2001-01-01'), TIME('12:00:00') FROM t"},
      {Derby, "VALUES {ts '2001-02-03 04:05:06'}", "VALUES TIMESTAMP('2001-02-03-04.05.06')"},
      {OpenV11, "SELECT {d '2001-01-01} FROM t", refused},
  });
}

// With both flags set, a time of midnight leaves only the date, and the date 1899-12-30 leaves
// only the time. The last row is neither and keeps both parts.
TEST_F(Escapes, TimestampsMayBecomeDatesOrTimes) {
  dbc().flPatch1.set(Patch1::MidnightTimestampAsDate);
  dbc().flPatch1.set(Patch1::BaseDateTimestampAsTime);
  expectTranslations({
      {OpenV11, "VALUES {ts '2001-02-03 00:00:00'}", "VALUES '2001-02-03'"},
      {OpenV11, "VALUES {ts '1899-12-30 10:11:12'}", "VALUES '10:11:12'"},
      {OpenV11, "VALUES {ts '2001-02-03 10:11:12'}", "VALUES '2001-02-03-10.11.12'"},
  });
}

// Unquoted arguments come out in upper case, while literals and a subquery keep their spelling.
// The number of arguments is checked for known functions, so MOD(x) and MOD(x,) are refused, but
// an unknown name such as myfunc passes through. CURDATE needs its parentheses. The RIGHT form
// computes a start position: for a string of 5 and a count of 3 it is 5+1-3 = 3, the first of the
// last three characters.
TEST_F(Escapes, ScalarFunctionsTakeEachFamilysForm) {
  expectTranslations({
      {OpenV11, "VALUES {fn CURDATE()}", "VALUES CURRENT DATE"},
      {OpenV11, "VALUES {fn NOW()}", "VALUES CURRENT TIMESTAMP"},
      {OpenV11, "VALUES {fn CURDATE}", refused},
      {OpenV11, "SELECT {fn UCASE(name)} FROM t", "SELECT UCASE(NAME) FROM t"},
      {Velmoran, "SELECT {fn UCASE(name)} FROM t", "SELECT UCASE(NAME) FROM t"},
      {Velmoran, "SELECT {fn DAYOFWEEK(d)} FROM t", "SELECT WEEKDAY (D) FROM t"},
      {OpenV11, "SELECT {fn DAYOFWEEK(d)} FROM t",
       "SELECT SYSFUN.DAYOFWEEK(TIMESTAMP(SYSFUN.TIMESTAMP_ISO(D))) FROM t"},
      {MidrangeV4, "SELECT {fn UCASE(name)} FROM t", "SELECT TRANSLATE(NAME) FROM t"},
      {AltHost, "SELECT {fn LCASE(x)} FROM t",
       "SELECT TRANSLATE(X, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') FROM t"},
      {AltHost, "SELECT {fn RIGHT(s, 3)} FROM t", "SELECT SUBSTR(S, LENGTH(S)+1-(3), 3) FROM t"},
      {Derby, "SELECT {fn LENGTH(c)} FROM t", "SELECT LENGTH(RTRIM(C)) FROM t"},
      {HostV5, "SELECT {fn LENGTH(c)} FROM t", "SELECT LENGTH(C) FROM t"},
      {MidrangeV6, "SELECT {fn ABS(c)} FROM t", "SELECT ABSVAL(C) FROM t"},
      {OpenV11, "SELECT {fn ABS((x))} FROM t", "SELECT ABS(X) FROM t"},
      {OpenV11, "SELECT {fn ABS((SELECT MAX(a) FROM t))} FROM t",
       "SELECT ABS((SELECT MAX(a) FROM t)) FROM t"},
      {OpenV11, "SELECT {fn LOCATE('x', col)} FROM t", "SELECT LOCATE('x', COL) FROM t"},
      {OpenV11, "SELECT {fn LOCATE('x', col, 5)} FROM t", "SELECT LOCATE('x', COL, 5) FROM t"},
      {OpenV11, "SELECT {fn CONVERT(x, SQL_CHAR)} FROM t", "SELECT CHAR  (X) FROM t"},
      {OpenV11, "SELECT {fn CONVERT(x, sql_double)} FROM t", "SELECT DOUBLE(X) FROM t"},
      {OpenV11, "SELECT {fn CONVERT(x, SQL_INTEGER)} FROM t", refused},
      {HostV12, "SELECT {fn CONVERT(x, SQL_CHAR)} FROM t", "SELECT CONVERT(X,SQL_CHAR) FROM t"},
      {OpenV11, "SELECT {fn myfunc(a, b)} FROM t", "SELECT MYFUNC(A,B) FROM t"},
      {OpenV11, "SELECT {fn UCASE(x, y)} FROM t", refused},
      {OpenV11, "SELECT {fn MOD(x)} FROM t", refused},
      {OpenV11, "SELECT {fn MOD(x,)} FROM t", refused},
      {OpenV11, "SELECT {fn PI()} FROM t", "SELECT 3.1415926535897931e0 FROM t"},
      {OpenV11, "SELECT {fn UCASE(x) } FROM t", "SELECT UCASE(X)  FROM t"},
  });
}

// Functions inside an argument are translated with or without their own {fn }. LENGTH wraps its
// argument in RTRIM for OpenV11, so the inner LTRIM ends up between the two. The blank before a
// closing parenthesis in the expected text is part of the output and has to match.
TEST_F(Escapes, NestedAndUnwrappedFunctionsAreTranslated) {
  expectTranslations({
      {OpenV11, "SELECT {fn LENGTH(LTRIM(c))} FROM t", "SELECT LENGTH(RTRIM(LTRIM(C) )) FROM t"},
      {OpenV11, "SELECT {fn UCASE({fn LCASE(x)})} FROM t", "SELECT UCASE(LCASE(X)) FROM t"},
      {OpenV11, "SELECT {fn LENGTH(LTRIM(a))}, {fn LENGTH(LTRIM(b))} FROM t",
       "SELECT LENGTH(RTRIM(LTRIM(A) )), LENGTH(RTRIM(LTRIM(B) )) FROM t"},
      {OpenV11, "SELECT {fn YEAR(CURDATE())} FROM t", "SELECT YEAR(DATE(CURRENT DATE )) FROM t"},
      {OpenV11, std::string_view("SELECT {fn UCASE(d)} FROM t"), "SELECT UCASE(D) FROM t"},
  });
}

// An argument may contain a question mark and a digit. If inserted arguments were scanned again
// for places to fill, '?2' could be replaced by the second argument; the expected text shows the
// literal unchanged, even where the RIGHT form uses it twice.
TEST_F(Escapes, ArgumentsAreNeverSearchedForMarkers) {
  expectTranslations({
      {OpenV11, "SELECT {fn CONCAT('?2', b)} FROM t", "SELECT '?2' CONCAT B FROM t"},
      {AltHost, "SELECT {fn RIGHT('?2?1', 3)} FROM t",
       "SELECT SUBSTR('?2?1', LENGTH('?2?1')+1-(3), 3) FROM t"},
  });
}

// An argument that a family's form uses twice may not hold a parameter marker: the application
// binds one value, and the server would count two markers.
TEST_F(Escapes, AParameterMarkerIsNeverSentTwice) {
  // REPEAT(?, 2) would write the marker twice and is refused, but REPEAT(?, 1) writes it once and
  // passes. A '?' in quotes is text and may be repeated. Derby's LEFT takes the smaller of count
  // and length: for '?' and 1 the test 1 < 1 is false and LENGTH gives 1. The appended blank gives
  // position 1 a character even when the string is empty.
  expectTranslations({
      {AltHost, "SELECT {fn RIGHT(?, 3)} FROM t", refused},
      {Derby, "SELECT {fn LEFT(a, ?)} FROM t", refused},
      {Derby, "SELECT {fn REPEAT(?, 2)} FROM t", refused},
      {Derby, "SELECT {fn REPEAT(?, 1)}, {fn LOCATE(?, a)} FROM t",
       "SELECT ?, LOCATE(?, A) FROM t"},
      {Derby, "SELECT {fn LEFT('?', 1)} FROM t",
       "SELECT SUBSTR('?' || ' ', 1, CASE WHEN 1 < LENGTH('?') THEN 1 ELSE LENGTH('?') END) FROM "
       "t"},
  });
}

// Without a server function, REPEAT is written out copy by copy, so the count has to be a number
// known now, and a huge one is refused. A week is sent as seven days, so 2 becomes 2 * 7 = 14. A
// compound count gets parentheses when it is multiplied, since N+1 * 7 would mean N+7; a count of
// days needs none. TIMESTAMPDIFF subtracts its second argument from its third, B minus A.
TEST_F(Escapes, RepeatAndIntervals) {
  expectTranslations({
      {OpenV11, "VALUES {fn REPEAT('ab', 3)}", "VALUES 'ab' CONCAT 'ab' CONCAT 'ab'"},
      {OpenV11, "VALUES {fn REPEAT('ab', 1)}", "VALUES 'ab'"},
      {OpenV11, "VALUES {fn REPEAT('ab', x)}", refused},
      {OpenV11, "VALUES {fn REPEAT('ab', 99999999)}", refused},
      {OpenV11, "VALUES {fn TIMESTAMPADD(SQL_TSI_WEEK, 2, d1)}",
       "VALUES TIMESTAMP(SYSFUN.TIMESTAMP_ISO(D1)) + (2 * 7 ) DAYS"},
      {OpenV11, "VALUES {fn TIMESTAMPADD(SQL_TSI_WEEK, n+1, d1)}",
       "VALUES TIMESTAMP(SYSFUN.TIMESTAMP_ISO(D1)) + ((N+1) * 7 ) DAYS"},
      {OpenV11, "VALUES {fn TIMESTAMPADD(SQL_TSI_DAY, n+1, d1)}",
       "VALUES TIMESTAMP(SYSFUN.TIMESTAMP_ISO(D1)) + (N+1 ) DAYS"},
      {MidrangeV6, "VALUES {fn TIMESTAMPDIFF('SQL_TSI_DAY', a, b)}",
       "VALUES TIMESTAMPDIFF(16, CAST( (CAST(B AS TIMESTAMP)-CAST(A AS TIMESTAMP)) AS "
       "VARCHAR(26)))"},
      {OpenV11, "VALUES {fn TIMESTAMPADD(SQL_TSI_FORTNIGHT, 2, d1)}", refused},
  });
  // Set after the table has run, because it stays on the connection and the rows above expect the
  // written-out form.
  dbc().cliCapability.set(Capability::RepeatFunction);
  EXPECT_EQ(translate("VALUES {fn REPEAT('ab', 3)}"), "VALUES REPEAT('ab', 3)");
}

// A call that returns a value becomes a query, and the return marker, first in the input, moves
// behind the argument's marker in the output. The braces of an outer join are dropped and leave
// their blank, hence two blanks after FROM. Velmoran keeps the braces around ESCAPE and the hint.
TEST_F(Escapes, CallsJoinsAndEscapeCharacters) {
  expectTranslations({
      {OpenV11, "{call proc(?, 'x')}", "CALL proc(?,'x')"},
      {OpenV11, "{?=call f(?)}", "SELECT f(?) INTO ? FROM SYSJVQ.SYSDUMMY1"},
      {OpenV11, "{call proc}", "CALL proc"},
      {OpenV11, "{call proc(a) }", "CALL proc(A )"},
      {OpenV11, "{?=cal proc(?)}", refused},
      {OpenV11, "SELECT * FROM {oj t1 LEFT OUTER JOIN t2 ON t1.a = t2.a}",
       "SELECT * FROM  t1 LEFT OUTER JOIN t2 ON t1.a = t2.a"},
      {OpenV11, "SELECT * FROM t WHERE a LIKE 'x!%' {escape '!'}",
       "SELECT * FROM t WHERE a LIKE 'x!%' ESCAPE '!'"},
      {Velmoran, "SELECT * FROM t WHERE a LIKE 'x!%' {escape '!'}",
       "SELECT * FROM t WHERE a LIKE 'x!%' { ESCAPE '!'}"},
      {Derby, "SELECT * FROM t WHERE a LIKE 'x!%' {escape '!'}",
       "SELECT * FROM t WHERE a LIKE 'x!%' ESCAPE '!'"},
      {Velmoran, "SELECT {+INDEX(t i)} a FROM t", "SELECT {+ INDEX(t i)} a FROM t"},
  });
  ScanResult result;
  cliDiagArea diag;
  // Scanned directly because translate hands back only the text. No family is set here, so the
  // last row's Velmoran still applies.
  ASSERT_EQ(CLI_scnScanStatement(dbc(), nullptr, "{?=call proc(?)}", dbc().cpLocalChar, true,
                                 result, diag),
            SQL_SUCCESS);
  EXPECT_TRUE(result.fReturnMarker);
  // The return marker is counted together with the argument's.
  EXPECT_EQ(result.markers, 2);
  dbc().cliCapability.set(Capability::ValuesQuery);
  // The same kind of call now uses VALUES in place of a SELECT from a one-row table. It also shows
  // that blanks around the question mark and equals sign are accepted.
  EXPECT_EQ(translate("{? = call f(?)}"), "VALUES f(?) INTO ?");
}

// Braces in quotes or comments are copied as they are, and a } within an argument's literal
// doesn't end the clause. Outside them a } without an opening brace is refused, as is a clause
// opened with { and closed with *)--.
TEST_F(Escapes, LiteralsAndCommentsAreNeverAltered) {
  expectTranslations({
      {OpenV11, "SELECT '{fn UCASE(x)}', \"{d\" FROM t -- {oj }\n",
       "SELECT '{fn UCASE(x)}', \"{d\" FROM t -- {oj }\n"},
      {OpenV11, "SELECT /* } */ a FROM t", "SELECT /* } */ a FROM t"},
      {OpenV11, "SELECT a } FROM t", refused},
      {OpenV11, "SELECT {fn UCASE(x)*)-- FROM t", refused},
      {OpenV11, "SELECT {fn UCASE('a}b')} FROM t", "SELECT UCASE('a}b') FROM t"},
  });
}

// Vendor and product decide together: one pair has its content translated like a brace clause, JVQ
// with ZN8 has it kept, and other pairs are dropped, even JVQ with a different product. Both the
// --(* and the --*( opening work, but a clause without a vendor, or one closed by a brace, is
// refused.
TEST_F(Escapes, VendorClausesAreTranslatedKeptOrDropped) {
  expectTranslations({
      {OpenV11, "SELECT --(*vendor(Microsoft),product(ODBC) fn UCASE(x) *)-- FROM t",
       "SELECT UCASE(X)  FROM t"},
      {OpenV11, "SELECT --*(VENDOR( JVQ ), PRODUCT( ZN8 ) CURRENT DATE )*-- FROM t",
       "SELECT  CURRENT DATE  FROM t"},
      {OpenV11, "SELECT a --(*vendor(Other),product(X) anything *)-- FROM t", "SELECT a  FROM t"},
      {OpenV11, "SELECT a --(*vendor(JVQ),product(ODBC) x *)-- FROM t", "SELECT a  FROM t"},
      {OpenV11, "SELECT --(* fn UCASE(x) *)-- FROM t", refused},
      {OpenV11, "SELECT --(*vendor(Microsoft),product(ODBC) fn UCASE(x) } FROM t", refused},
  });
}

TEST_F(Escapes, DeepNestingIsRefusedNotRecursedWithoutEnd) {
  std::string text = "VALUES ";
  // Opened and closed the same number of times, so the statement is balanced and only its depth
  // can be the reason for refusal.
  for (int k = 0; k < 10000; ++k) text += "{fn UCASE(";
  text += "x";
  for (int k = 0; k < 10000; ++k) text += ")}";
  EXPECT_EQ(translate(text), refused);
  // Three levels still translate, on the same connection that has just refused the deep text.
  EXPECT_EQ(translate("VALUES {fn UCASE({fn LCASE({fn LTRIM(x)})})}"),
            "VALUES UCASE(LCASE(LTRIM(X)))");
}

// COUNT(col) skips nulls and COUNT(*) doesn't, so for five rows with two nulls the answer changes
// from 3 to 5. The whole argument is replaced, up to its matching parenthesis. DISTINCT is left
// alone, since dropping it would count duplicates, and ACCOUNT shows that the name must match as a
// whole word.
TEST_F(Escapes, CountRewriteCountsRows) {
  dbc().flPatch1.set(Patch1::RewriteCount);
  expectTranslations({
      {OpenV11, "SELECT COUNT(col) FROM t", "SELECT COUNT(*) FROM t"},
      {OpenV11, "SELECT COUNT( f(a, b) ), x FROM t", "SELECT COUNT( *), x FROM t"},
      {OpenV11, "SELECT COUNT(*) FROM t", "SELECT COUNT(*) FROM t"},
      {OpenV11, "SELECT COUNT(DISTINCT col) FROM t", "SELECT COUNT(DISTINCT col) FROM t"},
      {OpenV11, "SELECT ACCOUNT (A, B) FROM t", "SELECT ACCOUNT (A, B) FROM t"},
  });
}

}  // namespace
}  // namespace zn8::test
