// Literals that travel as parameter values: how the text is rewritten and what is recorded.
#include "api/handle_table.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/drda/data_descriptor.h"
#include "scan/internal.h"
#include "scan/scan.h"
#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/unit/blocks.h"

namespace zn8::test {
namespace {

using enum StmtType;

// Each test gets fresh handles, sets a flag or option on the internal connection block and passes
// text straight to the scanner's internal functions. scan() leaves its return code in rc and its
// records in stmt.scanInfo, so a test reads those before it scans again.
class Literals : public ::testing::Test {
 protected:
  cliDbc& dbc() { return *findConnection(valueOf(hdbc)); }

  ScanResult scan(std::string_view text) {
    ScanResult result;
    rc = CLI_scnScanStatement(dbc(), &stmt, text, dbc().cpLocalChar, true, result, diag);
    return result;
  }

  // A case is the input, the text expected to be sent and the application's marker count. The
  // ASSERT leaves only this helper: a failed scan skips the remaining cases, but the calling test
  // goes on.
  void expectRewrites(
      std::initializer_list<std::tuple<std::string_view, std::string_view, int32_t>> cases) {
    for (const auto& [text, sent, markers] : cases) {
      SCOPED_TRACE(text);
      const ScanResult result = scan(text);
      ASSERT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(result.text, sent);
      EXPECT_EQ(result.markers, markers);  // the application's, not the literals'
    }
  }

  // The scanner is given text in the connection's page: UTF-8 here, as its maps are.
  const CodePageVariable utf8{"1208"};
  // Members are built in the order written. utf8 must precede the handles, and hdbc must precede
  // stmt, whose initializer calls dbc() and looks the connection up.
  Env env;
  Dbc hdbc{env};
  StartedStmt stmt{dbc(), 0};
  cliDiagArea diag;
  SQLRETURN rc = SQL_SUCCESS;
};

// Under this flag strings are replaced but numbers stay, so b = 5 is untouched. The ESCAPE
// character and the select list also keep their literals, and one hex literal leaves the whole
// statement as written, including d = 'y'. The last case sends two markers but counts 1, since
// only one came from the application.
TEST_F(Literals, SearchConditionsLoseTheirStrings) {
  dbc().patchFlags.set(Patch2::SubstituteLiterals);
  expectRewrites({
      {"SELECT * FROM t WHERE a = 'x' AND b = 5", "SELECT * FROM t WHERE a = ? AND b = 5", 0},
      {"SELECT * FROM t WHERE UPPER(c) = 'x'", "SELECT * FROM t WHERE UPPER(c) = ?", 0},
      {"SELECT * FROM t WHERE c IN ('x', 'y')", "SELECT * FROM t WHERE c IN (?, ?)", 0},
      {"SELECT * FROM t WHERE c LIKE 'a%' ESCAPE '!'", "SELECT * FROM t WHERE c LIKE ? ESCAPE '!'",
       0},
      {"SELECT * FROM t WHERE c = X'01' AND d = 'y'", "SELECT * FROM t WHERE c = X'01' AND d = 'y'",
       0},
      {"SELECT 'k' FROM t ORDER BY 1", "SELECT 'k' FROM t ORDER BY 1", 0},
      {"UPDATE t SET a = 'v' WHERE b = ?", "UPDATE t SET a = ? WHERE b = ?", 1},
  });
}

TEST_F(Literals, MarkersKeepTheirPlacesAmongSubstitutedLiterals) {
  dbc().patchFlags.set(Patch2::SubstituteLiterals);
  // Positions run from left to right over both kinds of marker: f(?) is 1, SUBSTR(?) is 2, 'x'
  // becomes 3 and the last ? moves from 3 to 4. Hence result.markers is 3 while
  // scanInfo.markerCount is 4.
  const ScanResult result = scan("SELECT f(?) FROM t WHERE a = SUBSTR(?, 1) AND b = 'x' AND c = ?");
  EXPECT_EQ(result.text, "SELECT f(?) FROM t WHERE a = SUBSTR(?, 1) AND b = ? AND c = ?");
  EXPECT_EQ(result.markers, 3);
  const cliScanInfo& info = stmt.scanInfo;
  EXPECT_EQ(info.markerCount, 4);
  EXPECT_FALSE(info.isLiteral(1));
  EXPECT_FALSE(info.isLiteral(2));
  EXPECT_TRUE(info.isLiteral(3));
  EXPECT_FALSE(info.isLiteral(4));
  ASSERT_EQ(info.literals.size(), 1u);
  EXPECT_EQ(info.literals[0].value, "x");
  EXPECT_EQ(info.literals[0].marker, 3);
}

// Unlike the patch flag, this option replaces numbers too, and a sign goes with its number: -5
// becomes ?, not -?. A string that is the whole argument of DATE is wrapped in a CAST; one that is
// part of a concatenation stays.
TEST_F(Literals, ClientOptimizationReplacesNumbersAndDates) {
  dbc().options.sSqlLiteralSubstitution = LiteralSubstitution::Enable;
  expectRewrites({
      {"SELECT * FROM t WHERE a = 'x' AND b = 5", "SELECT * FROM t WHERE a = ? AND b = ?", 0},
      {"SELECT * FROM t WHERE d = DATE('2020-01-31')",
       "SELECT * FROM t WHERE d = DATE( CAST( ? AS VARCHAR(255) ) )", 0},
      {"SELECT * FROM t WHERE d = DATE('2020-' || m)",
       "SELECT * FROM t WHERE d = DATE('2020-' || m)", 0},
      {"SELECT * FROM t WHERE a = -5", "SELECT * FROM t WHERE a = ?", 0},
      {"SELECT * FROM t WHERE EMPNO = 5", "SELECT * FROM t WHERE EMPNO = ?", 0},
  });
}

// NULL and expressions stay while their neighbours are replaced, but an application's marker in
// the row keeps the 1 beside it literal.
TEST_F(Literals, InsertRowsBecomeMarkers) {
  dbc().patchFlags.set(Patch2::SubstituteInsertValues);
  expectRewrites({
      {"INSERT INTO t VALUES (1, 'a'), (2, NULL)", "INSERT INTO t VALUES (?,?), (?,NULL)", 0},
      {"INSERT INTO t VALUES (1, col + 1)", "INSERT INTO t VALUES (?,col + 1)", 0},
      {"INSERT INTO t VALUES (1, ?)", "INSERT INTO t VALUES (1, ?)", 1},
      {"INSERT INTO t VALUES ('a' 'b')", "INSERT INTO t VALUES ('a' 'b')", 0},
      {"INSERT INTO t VALUES (1) WITH UR", "INSERT INTO t VALUES (?) WITH UR", 0},
  });
  // An empty item is an error, not text passed on unchanged. expectRewrites() asserts success, so
  // this case calls scan() itself.
  scan("INSERT INTO t VALUES (1,,2)");
  EXPECT_EQ(rc, SQL_ERROR);
}

TEST_F(Literals, LiteralsAreTyped) {
  const CharMap map(cpUtf8);
  const struct {
    std::string_view text;
    uint16_t sqlType;
    // The unit depends on the type: bytes for strings (it's is 4) and binary (four hex digits make
    // 2), storage size for integers and floats, digits for decimals (1.50 is 3). 12345678901 is
    // too big for four bytes, so it is typed as an 11-digit decimal.
    int32_t length;
    std::string_view value;
  } cases[] = {
      {"''", nullable(SQLDD_VCMIXED), 0, ""},
      {"'it''s'", nullable(SQLDD_VCMIXED), 4, "it's"},
      {"x'0a1B'", nullable(SQLDD_BINARY), 2, "\x0a\x1b"},
      {"123", nullable(SQLDD_INT4_LE), 4, "123"},
      {"12345678901", nullable(SQLDD_DECIMAL), 11, "12345678901"},
      {"1.50", nullable(SQLDD_DECIMAL), 3, "1.50"},
      {"1e3", nullable(SQLDD_FLT8_IEEE_LE), 8, "1e3"},
      {" null ", nullable(SQLDD_VCMIXED), 1, ""},
      {"DATE('2020-01-31')", nullable(SQLDD_VCMIXED), 10, "2020-01-31"},
      {"p = 'abc'", nullable(SQLDD_VCMIXED), 3, "abc"},
      // Two-byte letters of UTF-8 are text like any other: no UTF-16 value to call graphic.
      {"'\xC3\xA9\xC3\xA9'", nullable(SQLDD_VCMIXED), 4, "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& [text, sqlType, length, value] : cases) {
    SCOPED_TRACE(text);
    // Literals accumulate in scanInfo, so it is cleared before each case to keep the new one at
    // index 0.
    stmt.scanInfo.reset();
    ASSERT_EQ(CLI_scnAddParamMarker(&stmt, &stmt.scanInfo, 1, text, map, &diag), SQL_SUCCESS);
    ASSERT_EQ(stmt.scanInfo.literals.size(), 1u);
    EXPECT_EQ(stmt.scanInfo.literals[0].sqlType, sqlType);
    EXPECT_EQ(stmt.scanInfo.literals[0].length, length);
    EXPECT_EQ(stmt.scanInfo.literals[0].value, value);
  }
  // In a double-byte code page, a string of double-byte characters alone is graphic.
  stmt.scanInfo.reset();
  dbc().cpLocalChar = 943;
  const CharMap doubleByte(943);
  ASSERT_EQ(
      CLI_scnAddParamMarker(&stmt, &stmt.scanInfo, 1, "'\x82\xA0\x82\xA2'", doubleByte, &diag),
      SQL_SUCCESS);
  ASSERT_EQ(stmt.scanInfo.literals.size(), 1u);
  EXPECT_EQ(stmt.scanInfo.literals[0].sqlType, nullable(SQLDD_VCDBCS));
  // Graphic length counts characters: the four bytes here are two characters. The four UTF-8 bytes
  // in the table above count as 4.
  EXPECT_EQ(stmt.scanInfo.literals[0].length, 2);
  dbc().cpLocalChar = cpUtf8;

  stmt.scanInfo.reset();
  // An odd number of hex digits and an unclosed quote are both refused. The count of 1 checked
  // below, after all three calls, shows that the refused ones added no marker.
  EXPECT_EQ(CLI_scnAddParamMarker(&stmt, &stmt.scanInfo, 1, "X'ABC'", map, &diag), SQL_ERROR);
  EXPECT_EQ(CLI_scnAddParamMarker(&stmt, &stmt.scanInfo, 1, "'open", map, &diag), SQL_ERROR);
  // A marker that is already in the text is counted, but no literal is recorded for it.
  EXPECT_EQ(CLI_scnAddParamMarker(&stmt, &stmt.scanInfo, 1, "CAST( ? AS INTEGER)", map, &diag),
            SQL_SUCCESS);
  EXPECT_EQ(stmt.scanInfo.markerCount, 1);
  EXPECT_TRUE(stmt.scanInfo.literals.empty());
}

}  // namespace
}  // namespace zn8::test
