// What the scanner makes of statement texts: the text sent, the type, the markers.
#include "api/handle_table.h"
#include "attr/statement.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "request/request.h"
#include "scan/scan.h"
#include "scan/scanning.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using enum StmtType;

// Scans statement texts with the fixture's scan() and compares the text to send, the type and
// refined type, the marker counts and what the scan leaves in stmt. Settings are put on dbc() or
// stmt before the scan they are meant for, and they hold for the later scans of the same test.
// Each test has its own connection and statement, but cliGlobalCB lies outside the fixture, so a
// test that sets fMultiConnect has to clear it again. A few tests call the functions for insert
// patterns, cursor names and row limits directly.
class Scanner : public Scanning {};

// Queries are sent as SELECT; the refined type keeps what the statement's keywords said.
TEST_F(Scanner, LeadingKeywordsGiveTheType) {
  // Several rows hold a decoy before the deciding words: FOR BIT DATA ahead of FOR READ ONLY, or a
  // WHERE inside a subquery ahead of WHERE CURRENT OF.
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
    // Undefined is a type and not an error: unknown words, an empty text and a lone comment also
    // have to return SQL_SUCCESS.
    ASSERT_EQ(rc, SQL_SUCCESS);
    EXPECT_EQ(result.subType, type);
  }
}

TEST_F(Scanner, LeadingSpaceIsRemovedAndQueriesAreMarked) {
  const ScanResult result = scan("  \r\n\r\nselect * from t");
  EXPECT_EQ(result.text, "select * from t");
  EXPECT_TRUE(result.fQuery);
  // The statement's own flag is read before the next scan, because COMMIT goes through the same
  // stmt.
  EXPECT_TRUE(stmt.fQuery);
  EXPECT_FALSE(scan("COMMIT").fQuery);
}

TEST_F(Scanner, MarkersAreCountedOutsideLiteralsCommentsAndNames) {
  // The second row has four question marks, in a literal, a quoted name, a comparison and a
  // comment, and only the comparison's counts. A doubled quote does not end a literal, and an
  // unterminated literal runs to the end of the text.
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
  // The position is the one right after OF, with the blank still ahead of the name: 35 in this
  // text. A statement without CURRENT OF gives -1, so 0 cannot stand for "none".
  EXPECT_EQ(result.cursorNamePos, static_cast<int32_t>(text.find(" c1")));
  EXPECT_EQ(scan("UPDATE t SET a = 1").cursorNamePos, -1);

  // The name is copied into a string of its own, because scanned and its text end with the lambda.
  const auto name = [&](std::string_view statement) -> std::optional<std::string> {
    const ScanResult scanned = scan(statement);
    const auto found = CLI_scnCursorNameAt(scanned.text, scanned.cursorNamePos);
    return found ? std::optional(std::string(*found)) : std::nullopt;
  };
  EXPECT_EQ(name("DELETE FROM t WHERE CURRENT OF c1"), "c1");
  // A quoted name comes back as written, with its outer quotes and the doubled ones inside, but
  // without the blank after it. If the closing quote is missing there is no name at all, as the
  // next two cases show.
  EXPECT_EQ(name("DELETE FROM t WHERE CURRENT OF \"my \"\"c\"\"\" "), "\"my \"\"c\"\"\"");
  EXPECT_EQ(name("DELETE FROM t WHERE CURRENT OF \"open"), std::nullopt);
  EXPECT_EQ(name("DELETE FROM t WHERE CURRENT OF \""), std::nullopt);
}

TEST_F(Scanner, DoubleQuotesBecomeSingleWhenAsked) {
  dbc().doubleQuoteMode = DoubleQuoteMode::Patch1;
  EXPECT_EQ(scan("SELECT * FROM t WHERE a = \"x\"").text, "SELECT * FROM t WHERE a = 'x'");
  // In this mode the quoted names in the select list keep their double quotes, and only the text
  // compared with a column becomes a literal. Its question mark then counts as no marker.
  dbc().doubleQuoteMode = DoubleQuoteMode::Patch2;
  EXPECT_EQ(scan("SELECT \"S\".\"T\" FROM t WHERE a = \"x?\"").text,
            "SELECT \"S\".\"T\" FROM t WHERE a = 'x?'");
  EXPECT_EQ(scan("SELECT * FROM t WHERE a = \"x?\"").markers, 0);
}

TEST_F(Scanner, MultiConnectLeavesForUpdateToTheServer) {
  cliGlobalCB.fMultiConnect = true;
  const ScanResult update = scan("SELECT * FROM t FOR UPDATE");
  const ScanResult column = scan("SELECT * FROM t FOR UPDATE OF c");
  const ScanResult insert = scan("INSERT INTO t VALUES (1)");
  // All three scans are done before the flag is cleared, and it is cleared before anything is
  // compared, so it cannot reach the tests that run later in this process.
  cliGlobalCB.fMultiConnect = false;
  EXPECT_EQ(update.type, Select);
  EXPECT_EQ(update.subType, SelectForUpdate);
  // A column list after FOR UPDATE makes the difference here: the refined type stays Select,
  // whereas the bare clause gives SelectForUpdate.
  EXPECT_EQ(column.subType, Select);
  EXPECT_EQ(insert.type, Insert);
}

// Under MultiConnect fewer keywords are told apart, and a few map to other types.
TEST_F(Scanner, MultiConnectTellsFewerTypes) {
  const struct {
    std::string_view text;
    StmtType alone, multiConnect;
  } cases[] = {
      {"XQUERY (1)", Xquery, Select},
      {"BEGIN DECLARE x INT; END", AnonymousBlock, BeginAtomic},
      {"BEGIN ATOMIC END", BeginAtomic, BeginAtomic},
      {"INSERT INTO t VALUES (1)", InsertValues, Insert},
      {"DELETE FROM t WHERE CURRENT OF c", DeletePositioned, DeleteSearched},
      {"COMMIT", Commit, Undefined},
      {"SET SCHEMA x", SetSchema, SetSchema},
      {"SET CURRENT SQLID = x", SetSqlid, SetSqlid},
      {"SET CURRENT QUERY OPTIMIZATION = 5", SetCurrentQueryOpt, SetCurrentQueryOpt},
      {"SET x = 1", Set, Undefined},
      {"EXECUTE PROCEDURE p", Call, Undefined},
      {"CREATE PACKAGE p", CreatePackage, Undefined},
      {"CREATE TABLESPACE ts", CreateTablespace, CreateTablespace},
  };
  for (const auto& [text, alone, multiConnect] : cases) {
    SCOPED_TRACE(text);
    // Each text is scanned twice, and the flag is up only around the second scan. Rows with the
    // same type twice, such as SET SCHEMA, show keywords that are still told apart under
    // MultiConnect.
    EXPECT_EQ(scan(text).subType, alone);
    cliGlobalCB.fMultiConnect = true;
    const StmtType under = scan(text).subType;
    cliGlobalCB.fMultiConnect = false;
    EXPECT_EQ(under, multiConnect);
  }
}

TEST_F(Scanner, InsertsWithAFullselectAreTold) {
  using enum InsertPattern;
  // Insert and Undefined are InsertPattern's values in this test, since the using declaration in
  // the block hides those of StmtType. The last argument is the kind of query to look for after
  // the target, and With finds a fullselect that starts with a common table expression.
  EXPECT_EQ(CLI_scnMatchInsertPattern(dbc(), "INSERT INTO t SELECT * FROM u", Select),
            InsertFullselect);
  EXPECT_EQ(CLI_scnMatchInsertPattern(dbc(), "INSERT INTO t VALUES (1)", Select), Insert);
  EXPECT_EQ(
      CLI_scnMatchInsertPattern(dbc(), "INSERT INTO t WITH a AS (VALUES 1) SELECT * FROM a", With),
      InsertFullselect);
  EXPECT_EQ(CLI_scnMatchInsertPattern(dbc(), "DELETE FROM t", Select), Undefined);
}

TEST_F(Scanner, VelmoranSelectIntoTempIsItsOwnKind) {
  // The family stays for both scans, so the INTO TEMP tail alone makes the difference between the
  // two types.
  dbc().cliServerType = ServerType::Velmoran;
  EXPECT_EQ(scan("SELECT a FROM t INTO TEMP x").subType, SelectIntoTemp);
  EXPECT_EQ(scan("SELECT a FROM t").subType, Select);
}

TEST_F(Scanner, LineBreaksBecomeBlanksOutsideLiterals) {
  // Each of the three characters \r, \n and \t becomes one blank, so the text keeps its length and
  // offsets into it stay right. The break inside the literal is data and remains, and so does the
  // one in CREATE VIEW.
  EXPECT_EQ(scan("SELECT a,\r\n\tb FROM t WHERE c = 'x\ny'").text,
            "SELECT a,   b FROM t WHERE c = 'x\ny'");
  EXPECT_EQ(scan("CREATE VIEW v AS\nSELECT 1 FROM t").text, "CREATE VIEW v AS\nSELECT 1 FROM t");
}

TEST_F(Scanner, SemicolonsSplitATextIntoStatements) {
  const ScanResult result = scan("INSERT INTO t VALUES(1); INSERT INTO t VALUES(?)");
  // The result describes the first statement only, with 0 markers of its own, while totalMarkers
  // counts the whole text. The list in stmt holds both statements, the first one included, and the
  // second has lost its leading blank.
  EXPECT_EQ(result.text, "INSERT INTO t VALUES(1)");
  EXPECT_EQ(result.markers, 0);
  EXPECT_EQ(result.totalMarkers, 1);
  ASSERT_EQ(stmt.splitStmts.size(), 2u);
  EXPECT_EQ(stmt.splitStmts[1].text, "INSERT INTO t VALUES(?)");
  EXPECT_EQ(stmt.splitStmts[1].markers, 1);

  // A semicolon with nothing but blanks after it is dropped and splits nothing. The list is empty
  // again although the scan before had filled it. Semicolons in a literal or in a procedure's body
  // are part of the statement.
  EXPECT_EQ(scan("SELECT 1 FROM t;  ").text, "SELECT 1 FROM t");
  EXPECT_TRUE(stmt.splitStmts.empty());
  EXPECT_EQ(scan("SELECT ';' FROM t").text, "SELECT ';' FROM t");
  EXPECT_EQ(scan("CREATE PROCEDURE p BEGIN SET a = 1; END").text,
            "CREATE PROCEDURE p BEGIN SET a = 1; END");
}

TEST_F(Scanner, EscapeScanningOffLeavesTheTextAlone) {
  // The last argument turns escape scanning off: the {fn } clause is kept as it is, but the type
  // is still found.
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
  // A marker is padded to the length of the name it replaces: :p1 becomes a question mark and two
  // blanks, so what follows keeps its offset.
  EXPECT_EQ(result.text, "SELECT * FROM t WHERE a = ?   AND b = ?  ");
  EXPECT_EQ(result.markers, 2);
  dbc().cliServerType = ServerType::OpenV11;
  // For this family the names stay in the text, yet they are still counted as two markers.
  EXPECT_EQ(scan(text).text, text);
  EXPECT_EQ(scan(text).markers, 2);
}

TEST_F(Scanner, BetweenTwoMarkersIsRewrittenOnlyForAWholeOperand) {
  dbc().patchFlags.set(Patch2::RewriteBetween);
  // The rewrite repeats the operand, so it has to be one whole item: c, or (a) with its
  // parentheses. With a + b only b would be taken, which changes the meaning. NOT BETWEEN, a bound
  // that is no marker, and a DELETE are also left as they are.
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
    // Counting question marks in the expected text works only while no row has one in a literal or
    // comment.
    EXPECT_EQ(result.markers, std::ranges::count(sent, '?'));
  }
}

TEST_F(Scanner, NewTablesGoWhereTheSettingsSay) {
  // The name is inserted as it is held, with its five trailing blanks. An IN clause already in the
  // text is respected, and createTableClause below wins over szDbName, which is still set then.
  dbc().szDbName = "DB1     ";
  EXPECT_EQ(scan("CREATE TABLE t (c INT)").text, "CREATE TABLE t (c INT) IN DATABASE DB1     ");
  EXPECT_EQ(scan("CREATE TABLE t (c INT) IN ts").text, "CREATE TABLE t (c INT) IN ts");
  dbc().createTableClause = "TS2";
  EXPECT_EQ(scan("CREATE TABLE t (c INT)").text, "CREATE TABLE t (c INT) IN TS2");
}

TEST_F(Scanner, PassThroughStatementsAreSentAsWritten) {
  dbc().scanFeatureMask.set(PassThrough::CreateProcedure);
  // The text has a line break, a semicolon and a quoted question mark, and it must come back byte
  // for byte.
  const std::string_view text = "CREATE PROCEDURE p\nBEGIN SELECT '?' FROM t; END";
  EXPECT_EQ(scan(text).text, text);
}

TEST_F(Scanner, RowLimitsAndOptimizationAreAddedAndReplaced) {
  dbc().cliCapability.set(Capability::RowLimit);
  dbc().cliCapability.set(Capability::OptimizeFor);
  stmt.stmtOptions.ulMaxRows = 10;
  // The limit goes in ahead of FOR UPDATE and WITH at the end of the outer query. WITH UR in a
  // subquery, WITH TIME ZONE and a literal that reads FETCH FIRST must not be mistaken for that
  // end or for a limit, and a limit of the application's own, 3 here, is kept in place of the 10.
  const struct {
    std::string_view text, sent;
    StmtType refined;
  } cases[] = {
      {"SELECT * FROM T", "SELECT * FROM T FETCH FIRST 10 ROWS ONLY", SelectFetchFirst},
      {"SELECT * FROM T WITH UR", "SELECT * FROM T FETCH FIRST 10 ROWS ONLY WITH UR",
       SelectFetchFirst},
      {"SELECT * FROM T FETCH FIRST 3 ROWS ONLY", "SELECT * FROM T FETCH FIRST 3 ROWS ONLY",
       SelectFetchFirst},
      {"SELECT * FROM T FOR UPDATE WITH RS",
       "SELECT * FROM T FETCH FIRST 10 ROWS ONLY FOR UPDATE WITH RS", SelectFetchFirst},
      {"SELECT * FROM T WHERE a IN (SELECT b FROM u WITH UR)",
       "SELECT * FROM T WHERE a IN (SELECT b FROM u WITH UR) FETCH FIRST 10 ROWS ONLY",
       SelectFetchFirst},
      {"SELECT CAST(a AS TIMESTAMP WITH TIME ZONE) FROM T",
       "SELECT CAST(a AS TIMESTAMP WITH TIME ZONE) FROM T FETCH FIRST 10 ROWS ONLY",
       SelectFetchFirst},
      {"SELECT 'FETCH FIRST' FROM T", "SELECT 'FETCH FIRST' FROM T FETCH FIRST 10 ROWS ONLY",
       SelectFetchFirst},
  };
  for (const auto& [text, sent, refined] : cases) {
    SCOPED_TRACE(text);
    const ScanResult result = scan(text);
    EXPECT_EQ(result.text, sent);
    EXPECT_EQ(result.type, Select);
    EXPECT_EQ(result.subType, refined);
  }

  // A later call replaces the driver's clause, or takes it away.
  String text(scan("SELECT * FROM T").text);
  // The text was scanned while the limit was still 10, so it ends in FETCH FIRST 10 ROWS ONLY, and
  // the call has to remove that clause before it adds the other.
  stmt.stmtOptions.ulMaxRows = 0;
  stmt.stmtOptions.iOptimizeForNRows = 20;
  bool changed = false;
  ASSERT_EQ(CLI_scnAddRowLimitClause(dbc(), &stmt, text, dbc().cpLocalChar, Select, changed),
            SQL_SUCCESS);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "SELECT * FROM T OPTIMIZE FOR 20 ROWS");
  // With both values at 0 nothing is added, and the old clause goes together with the blank before
  // it.
  stmt.stmtOptions.iOptimizeForNRows = 0;
  ASSERT_EQ(CLI_scnAddRowLimitClause(dbc(), &stmt, text, dbc().cpLocalChar, Select, changed),
            SQL_SUCCESS);
  EXPECT_EQ(text, "SELECT * FROM T");

  // Without a statement only the connection's setting adds a clause.
  dbc().iOptimizeForNRows = 20;
  EXPECT_EQ(scan("SELECT * FROM T", false).text, "SELECT * FROM T OPTIMIZE FOR 20 ROWS");
}

TEST_F(Scanner, TrailingHintsStayLast) {
  dbc().cliCapability.set(Capability::RowLimit);
  dbc().cliCapability.set(Capability::DetachHints);
  stmt.stmtOptions.ulMaxRows = 5;
  // The clause brings its own blank and goes directly before the hint, which explains two blanks
  // ahead of FETCH and none after ONLY.
  EXPECT_EQ(scan("SELECT * FROM T /*+ hint */").text,
            "SELECT * FROM T  FETCH FIRST 5 ROWS ONLY/*+ hint */");
}

TEST_F(Scanner, VelmoranGetsFirstAfterTheSelectKeyword) {
  dbc().cliServerType = ServerType::Velmoran;
  dbc().cliCapability.set(Capability::RowLimit);
  dbc().cliCapability.set(Capability::OptimizeFor);
  stmt.stmtOptions.ulMaxRows = 10;
  // FIRST follows the first SELECT keyword, even behind a comment or a parenthesis. The second
  // blank belongs to the expected text, as the comparison is exact.
  EXPECT_EQ(scan("SELECT a FROM t").text, "SELECT  FIRST 10 a FROM t");
  EXPECT_EQ(scan("/* c */ SELECT a FROM t").text, "/* c */ SELECT  FIRST 10 a FROM t");
  EXPECT_EQ(scan("(SELECT a FROM t)").text, "(SELECT  FIRST 10 a FROM t)");
  // The row count of 3 does not show in the text: for this family it only switches the FIRST_ROWS
  // hint on, placed after FIRST 10.
  stmt.stmtOptions.iOptimizeForNRows = 3;
  EXPECT_EQ(scan("SELECT a FROM t").text, "SELECT  FIRST 10  {+ FIRST_ROWS } a FROM t");
}

TEST_F(Scanner, CursorAttributesAddReadOnlyOrUpdateClauses) {
  dbc().options.stmtOptionFlags.set(ConnOption::AppendForFetchOnly);
  EXPECT_EQ(scan("SELECT * FROM T WITH UR").text, "SELECT * FROM T FOR FETCH ONLY WITH UR");
  EXPECT_EQ(scan("SELECT * FROM T").subType, SelectForFetch);
  dbc().cliServerType = ServerType::Velmoran;
  EXPECT_EQ(scan("SELECT * FROM T").text, "SELECT * FROM T FOR READ ONLY");
  // A query that already says FOR UPDATE gets no read-only clause, although the option is still
  // set.
  EXPECT_EQ(scan("SELECT * FROM T FOR UPDATE").text, "SELECT * FROM T FOR UPDATE");
  EXPECT_TRUE(stmt.fForUpdate);
  // The query asks for a locking cursor; the statement's attribute stays the application's.
  EXPECT_EQ(cursorKindOf(stmt.stmtOptions).concurrency, SQL_CONCUR_LOCK);
  EXPECT_EQ(CLI_optGetCursorAttr(stmt, SQL_ATTR_CONCURRENCY), SQL_CONCUR_READ_ONLY);

  // A keyset cursor that may change rows gets FOR UPDATE, which a later prepare can find again.
  dbc().cliServerType = ServerType::OpenV11;
  dbc().cliCapability.set(Capability::ScrollKeyset);
  stmt.stmtOptions.stmtDefaultWord.set(
      {CursorAttr::Scrollable, CursorAttr::Static, CursorAttr::SensitiveToOwnChanges});
  const ScanResult keyset = scan("SELECT * FROM T WITH RS");
  EXPECT_EQ(keyset.text, "SELECT * FROM T FOR UPDATE WITH RS");
  // SELECT * FROM T is 15 characters long, so the position is that of the blank before FOR UPDATE,
  // where the added clause starts.
  EXPECT_EQ(keyset.updateClauseAt, 15);
  EXPECT_EQ(keyset.subType, SelectForUpdate);
}

}  // namespace
}  // namespace zn8::test
