// What the scanner makes of statement texts: the text sent, the type, the markers.
#include "api/handle_table.h"
#include "api/handles.h"
#include "diag/diag.h"
#include "scan/scan.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using enum StmtType;

class Scanner : public ::testing::Test {
 protected:
  cliDbc& dbc() { return *findConnection(valueOf(hdbc)); }

  ScanResult scan(std::string_view text, bool withStatement = true, bool escapes = true) {
    ScanResult result;
    rc = CLI_scnScanStatement(dbc(), withStatement ? &stmt : nullptr, text, escapes, result, diag);
    return result;
  }

  Env env;
  Dbc hdbc{env};
  cliStmt stmt{dbc(), 0};
  cliDiagArea diag;
  SQLRETURN rc = SQL_SUCCESS;
};

TEST_F(Scanner, LeadingKeywordsGiveTheType) {
  const struct {
    std::string_view text;
    StmtType type;
  } cases[] = {
      {"  \r\n\r\nselect * from t", Select},
      {"SELECT a FROM t FOR FETCH ONLY", SelectForFetch},
      {"SELECT c FROM t FOR BIT DATA FOR READ ONLY", SelectForFetch},
      {"SELECT * FROM t FOR UPDATE OF c", SelectForUpdate},
      {"(SELECT * FROM t)", Select},
      {"UPDATE t SET a = 1 WHERE CURRENT OF c1", UpdatePositioned},
      {"UPDATE t SET a = (SELECT b FROM u WHERE x = 1) WHERE CURRENT OF c1", UpdatePositioned},
      {"UPDATE t SET a = 1 WHERE b = 2", UpdateSearched},
      {"DELETE FROM t WHERE a = 1", DeleteSearched},
      {"delete from t where current of c", DeletePositioned},
      {"INSERT INTO t VALUES (1)", InsertValues},
      {"INSERT INTO t SELECT * FROM u", Insert},
      {"ALTER TABLE t ADD COLUMN procedure INT", AlterProcedure},
      {"ALTER TABLE t ADD c INT", AlterTable},
      {"CREATE TABLE t (c INT) IN ts", CreateTable},
      {"CREATE TABLE t (c INT)", CreateTable},
      {"CREATE OR REPLACE PROCEDURE p BEGIN END", CreateProcedure},
      {"FETCH c USING DESCRIPTOR d", FetchUsing},
      {"SET CURRENT SCHEMA = x", SetSchema},
      {"SET x = 1", Set},
      {"? = CALL p(?)", Call},
      {"call p", Call},
      {"XQUERY (1)", Xquery},
      {"WITH a AS (SELECT 1 FROM t) SELECT * FROM a", With},
      {"BEGIN ATOMIC END", BeginAtomic},
      {"ROLLBACK TO SAVEPOINT s", RollbackToSavepoint},
      {"FOO BAR", Undefined},
      {"", Undefined},
      {"-- only a comment\n", Undefined},
  };
  for (const auto& [text, type] : cases) {
    SCOPED_TRACE(text);
    const ScanResult result = scan(text);
    ASSERT_EQ(rc, SQL_SUCCESS);
    EXPECT_EQ(result.type, type);
  }
}

TEST_F(Scanner, LeadingSpaceIsRemovedAndQueriesAreMarked) {
  const ScanResult result = scan("  \r\n\r\nselect * from t");
  EXPECT_EQ(result.text, "select * from t");
  EXPECT_TRUE(result.fQuery);
  EXPECT_TRUE(stmt.fQuery);
  EXPECT_FALSE(scan("COMMIT").fQuery);
}

TEST_F(Scanner, MarkersAreCountedOutsideLiteralsCommentsAndNames) {
  const struct {
    std::string_view text;
    int32_t markers;
  } cases[] = {
      {"SELECT * FROM t WHERE a = ? AND b = ?", 2},
      {"SELECT '?', \"?\" FROM t WHERE a = ? -- ?\n", 1},
      {"SELECT /* ? */ a FROM t WHERE b = 'it''s ?' AND c = ?", 1},
      {"SELECT a FROM t WHERE b = 'unterminated ?", 0},
      {"INSERT INTO t VALUES (?, ?, ?)", 3},
  };
  for (const auto& [text, markers] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan(text).markers, markers);
  }
}

TEST_F(Scanner, CursorNameFollowsCurrentOf) {
  const std::string_view text = "UPDATE t SET a = 1 WHERE CURRENT OF c1";
  const ScanResult result = scan(text);
  EXPECT_EQ(result.cursorNamePos, static_cast<int32_t>(text.find(" c1")));
  EXPECT_EQ(scan("UPDATE t SET a = 1").cursorNamePos, -1);
}

TEST_F(Scanner, LineBreaksBecomeBlanksOutsideLiterals) {
  EXPECT_EQ(scan("SELECT a,\r\n\tb FROM t WHERE c = 'x\ny'").text,
            "SELECT a,   b FROM t WHERE c = 'x\ny'");
  EXPECT_EQ(scan("CREATE VIEW v AS\nSELECT 1 FROM t").text, "CREATE VIEW v AS\nSELECT 1 FROM t");
}

TEST_F(Scanner, SemicolonsSplitATextIntoStatements) {
  const ScanResult result = scan("INSERT INTO t VALUES(1); INSERT INTO t VALUES(?)");
  EXPECT_EQ(result.text, "INSERT INTO t VALUES(1)");
  EXPECT_EQ(result.markers, 0);
  EXPECT_EQ(result.totalMarkers, 1);
  ASSERT_EQ(stmt.splitStmts.size(), 2u);
  EXPECT_EQ(stmt.splitStmts[1].text, "INSERT INTO t VALUES(?)");
  EXPECT_EQ(stmt.splitStmts[1].markers, 1);

  EXPECT_EQ(scan("SELECT 1 FROM t;  ").text, "SELECT 1 FROM t");
  EXPECT_TRUE(stmt.splitStmts.empty());
  EXPECT_EQ(scan("SELECT ';' FROM t").text, "SELECT ';' FROM t");
  EXPECT_EQ(scan("CREATE PROCEDURE p BEGIN SET a = 1; END").text,
            "CREATE PROCEDURE p BEGIN SET a = 1; END");
}

TEST_F(Scanner, EscapeScanningOffLeavesTheTextAlone) {
  const ScanResult result = scan("SELECT {fn ucase(a)} FROM t", true, false);
  EXPECT_EQ(rc, SQL_SUCCESS);
  EXPECT_EQ(result.text, "SELECT {fn ucase(a)} FROM t");
  EXPECT_EQ(result.type, Select);
}

TEST_F(Scanner, NamedParametersBecomeMarkersWhenAsked) {
  const std::string_view text = "SELECT * FROM t WHERE a = :p1 AND b = :p2";
  EXPECT_EQ(scan(text).markers, 0);
  dbc().options.iNamedParameterSupport = NamedParameters::On;
  const ScanResult result = scan(text);
  EXPECT_EQ(result.text, "SELECT * FROM t WHERE a = ?   AND b = ?  ");
  EXPECT_EQ(result.markers, 2);
  dbc().cliServerType = ServerType::OpenV11;
  EXPECT_EQ(scan(text).text, text);
  EXPECT_EQ(scan(text).markers, 2);
}

TEST_F(Scanner, BetweenTwoMarkersIsRewrittenOnlyForAWholeOperand) {
  dbc().patchFlags.set(Patch2::RewriteBetween);
  const struct {
    std::string_view text, sent;
  } cases[] = {
      {"SELECT * FROM t WHERE c BETWEEN ? AND ?", "SELECT * FROM t WHERE c >= ? AND c <= ?"},
      {"SELECT * FROM t WHERE (a) BETWEEN ? AND ? AND d = 1",
       "SELECT * FROM t WHERE (a) >= ? AND (a) <= ? AND d = 1"},
      {"SELECT * FROM t WHERE c BETWEEN ? AND 5", "SELECT * FROM t WHERE c BETWEEN ? AND 5"},
      {"SELECT * FROM t WHERE a + b BETWEEN ? AND ?",
       "SELECT * FROM t WHERE a + b BETWEEN ? AND ?"},
      {"SELECT * FROM t WHERE c NOT BETWEEN ? AND ?",
       "SELECT * FROM t WHERE c NOT BETWEEN ? AND ?"},
      {"DELETE FROM t WHERE c BETWEEN ? AND ?", "DELETE FROM t WHERE c BETWEEN ? AND ?"},
  };
  for (const auto& [text, sent] : cases) {
    SCOPED_TRACE(text);
    const ScanResult result = scan(text);
    EXPECT_EQ(result.text, sent);
    EXPECT_EQ(result.markers, std::ranges::count(sent, '?'));
  }
}

TEST_F(Scanner, NewTablesGoWhereTheSettingsSay) {
  dbc().szDbName = "DB1     ";
  EXPECT_EQ(scan("CREATE TABLE t (c INT)").text, "CREATE TABLE t (c INT) IN DATABASE DB1     ");
  EXPECT_EQ(scan("CREATE TABLE t (c INT) IN ts").text, "CREATE TABLE t (c INT) IN ts");
  dbc().createTableClause = "TS2";
  EXPECT_EQ(scan("CREATE TABLE t (c INT)").text, "CREATE TABLE t (c INT) IN TS2");
}

TEST_F(Scanner, PassThroughStatementsAreSentAsWritten) {
  dbc().scanFeatureMask.set(PassThrough::CreateProcedure);
  const std::string_view text = "CREATE PROCEDURE p\nBEGIN SELECT '?' FROM t; END";
  EXPECT_EQ(scan(text).text, text);
}

}  // namespace
}  // namespace zn8::test
