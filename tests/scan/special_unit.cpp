// Statement forms with handling of their own: SET statements of special registers, XQUERY
// expressions, CALLs of special procedures, and the client-information CALL.
#include "api/handle_table.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "request/request.h"
#include "scan/internal.h"
#include "scan/scan.h"
#include "scan/scanning.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using enum StmtType;

// Covers statements whose scan leaves more than a text to send: values for special registers, the
// name and kind of a called procedure, and client-information arguments. A scan notes these in
// stmt, and for register text such as the schema CLI_sqlApplyScannedRegisters carries them to the
// connection in a second step. The tests of XQUERY prefixes, insert targets and client information
// call their functions directly, without scan().
class Special : public Scanning {};

TEST_F(Special, RegistersChangeOnlyOnceTheStatementHasRun) {
  // SET SCHEMA USER takes its value from here, so this must be set before the rows run.
  dbc().currentAuthId = "ALICE";
  const struct {
    std::string_view text;
    std::optional<std::string_view> schema;
  } cases[] = {
      {"SET CURRENT SCHEMA = 'PAYROLL'", "PAYROLL"},
      {"SET SCHEMA PAYROLL", "PAYROLL"},
      {"SET SCHEMA USER", "ALICE"},
      {"SET CURRENT SQLID = ?", std::nullopt},
      {"SET SCHEMA = ?", std::nullopt},
  };
  for (const auto& [text, schema] : cases) {
    SCOPED_TRACE(text);
    // Put back for each row, so that a schema applied by the row before cannot pass for this
    // one's. Rows with a marker have no value to note and must leave BEFORE in place.
    dbc().currentSchema = "BEFORE";
    scan(text);
    ASSERT_EQ(rc, SQL_SUCCESS);
    EXPECT_EQ(dbc().currentSchema, "BEFORE");  // the scan alone changes nothing
    CLI_sqlApplyScannedRegisters(stmt);
    EXPECT_EQ(dbc().currentSchema, schema.value_or("BEFORE"));
  }

  // Nothing is applied between these two scans, so the package path noted by the first has to be
  // gone by the time the second one's path is applied.
  scan("SET CURRENT PACKAGE PATH = 'A', 'B'");
  scan("SET CURRENT PATH = SYSIBM, X");  // a new scan replaces what the last one noted
  CLI_sqlApplyScannedRegisters(stmt);
  EXPECT_EQ(dbc().pszCurrentPath, "SYSIBM, X");
  EXPECT_TRUE(dbc().options.pszCurrentPackagePath.empty());
  EXPECT_EQ(scan("SET CURRENT PATH = X").type, Set);
}

TEST_F(Special, OptimizationLevelAndRoundingModeGoToTheStatement) {
  const struct {
    std::string_view text;
    std::optional<int32_t> value;
  } cases[] = {
      {"SET CURRENT QUERY OPTIMIZATION = 5", 5},
      {"SET CURRENT QUERY OPTIMIZATION 0", 0},
      {"SET CURRENT QUERY OPTIMIZATION = ?", std::nullopt},
      {"SET CURRENT QUERY OPTIMIZATION = 12345678901", std::nullopt},
      {"SET CURRENT DECFLOAT ROUNDING MODE = ROUND_CEILING", 3},
      {"SET CURRENT DECFLOAT ROUNDING MODE = 'ROUND_DOWN'", 2},
      {"SET CURRENT DECFLOAT ROUNDING MODE = ROUND_ODD", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    scan(text);
    // Nothing and 0 are different answers. As stmt is shared, the marker row that follows the 0
    // also shows that an old value is cleared. 12345678901 does not fit an int32_t and gives
    // nothing, as does a rounding mode that is not known.
    EXPECT_EQ(stmt.iScannedRegisterValue, value);
  }
}

TEST_F(Special, XqueryExpressionsGetTheirPrefix) {
  ScanResult result;
  ASSERT_EQ(CLI_scnPrefixXQuery(dbc(), &stmt, "for $x in 1 return $x", result, diag), SQL_SUCCESS);
  EXPECT_EQ(result.text, "XQUERY for $x in 1 return $x");
  EXPECT_EQ(result.type, Select);
  EXPECT_EQ(result.subType, Xquery);
  // The keyword is recognised in lower case and with a tab after it, so no second prefix is added.
  ASSERT_EQ(CLI_scnPrefixXQuery(dbc(), &stmt, "xquery\t1", result, diag), SQL_SUCCESS);
  EXPECT_EQ(result.text, "xquery\t1");
  EXPECT_EQ(CLI_scnPrefixXQuery(dbc(), &stmt, "", result, diag), SQL_ERROR);
}

TEST_F(Special, InsertTargetsRunToValuesOrSelect) {
  const auto values = CLI_scnGetInsertTable(dbc(), "INSERT INTO T1 (A, B) VALUES (1, 2)", true);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->text, "T1 (A, B) ");
  // INSERT INTO and its blank take 12 characters. The target runs up to VALUES, so the column list
  // and the last blank belong to it.
  EXPECT_EQ(values->offset, 12u);
  const auto select = CLI_scnGetInsertTable(dbc(), "INSERT INTO T1 SELECT * FROM T2", false);
  ASSERT_TRUE(select);
  EXPECT_EQ(select->text, "T1 ");
  // The flag chooses the word that ends the target: true asks for VALUES, and this text has only
  // SELECT.
  EXPECT_FALSE(CLI_scnGetInsertTable(dbc(), "INSERT INTO T1 SELECT * FROM T2", true));
}

TEST_F(Special, ProceduresWithHandlingOfTheirOwnAreRecognised) {
  // Set beforehand to show that the scan clears it for a procedure with handling of its own.
  stmt.fCallDescribe = true;
  const ScanResult result = scan("CALL SQLJ.INSTALL_JAR('file', 'jar', 0)");
  ASSERT_EQ(rc, SQL_SUCCESS);
  EXPECT_EQ(result.type, Call);
  EXPECT_EQ(stmt.specialCall, SpecialCall::InstallJar);
  EXPECT_FALSE(stmt.fCallDescribe);
  EXPECT_EQ(result.text, "CALL SQLJ.INSTALL_JAR('file','jar',0)");
  // Position and length refer to the scanned text, which can differ from the one passed in: here
  // the blanks after the commas are gone.
  EXPECT_EQ(std::string_view(result.text).substr(stmt.iProcNameAt, stmt.iProcNameLength),
            "SQLJ.INSTALL_JAR");

  const ScanResult execute = scan("EXECUTE PROCEDURE proc1(?)");
  EXPECT_EQ(std::string_view(execute.text).substr(stmt.iProcNameAt, stmt.iProcNameLength), "proc1");
  const ScanResult returning = scan("? = CALL f (?)");
  EXPECT_EQ(std::string_view(returning.text).substr(stmt.iProcNameAt, stmt.iProcNameLength), "f");

  // An ordinary CALL keeps its blanks, and the special kind found earlier no longer stands in
  // stmt.
  EXPECT_EQ(scan("CALL P(?, ?)").text, "CALL P(?, ?)");
  EXPECT_EQ(stmt.specialCall, SpecialCall::None);
  scan("CALL SYSPROC.WLM_SET_CLIENT_INFO(?, ?, ?, ?, ?)");
  EXPECT_TRUE(stmt.fClientInfoCall);
}

TEST_F(Special, ClientInformationArgumentsAreReadForTheMonitor) {
  const CharMap map(cpUtf8);
  const auto read = [&](std::string_view arguments) {
    CLI_scnScanClientInfoCall(dbc(), stmt, arguments, map);
    return stmt.clientInfoArgs;
  };
  ClientInfoArguments args = read("('u', 'w', 'a', 'acc', 'x')");
  // Five literals leave four values: the fifth argument is not kept, yet its presence is no
  // failure.
  ASSERT_EQ(args.values.size(), 4u);
  EXPECT_EQ(args.values[3].text, "acc");
  EXPECT_FALSE(args.captureFailed);

  args = read("(?, ?, ?, ?, ?)");
  EXPECT_EQ(args.markerPositions, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(args.captureFailed);

  args = read("('u', (NULL), ?, ?, ?)");
  ASSERT_EQ(args.values.size(), 2u);
  EXPECT_TRUE(args.values[1].isNull);
  // The first marker is the third argument, so the entry is 3: positions count arguments from 1,
  // not markers.
  EXPECT_EQ(args.markerPositions[0], 3);
  EXPECT_FALSE(args.captureFailed);

  // A subquery on this one table is read as the literal it selects. The same subquery on T fails
  // the capture, as do a number, words after NULL and an empty list.
  args = read("('u', (SELECT 'w' FROM SYSJVQ.SYSDUMMY1), ?, ?, ?)");
  EXPECT_EQ(args.values[1].text, "w");
  EXPECT_FALSE(args.captureFailed);
  EXPECT_TRUE(read("('u', (SELECT 'w' FROM T), ?, ?, ?)").captureFailed);
  EXPECT_TRUE(read("('u', 1, ?, ?, ?)").captureFailed);
  EXPECT_TRUE(read("('u', NULL x, ?, ?, ?)").captureFailed);
  EXPECT_TRUE(read("").captureFailed);

  // With a comma as decimal separator the arguments must still part at commas that have no blanks
  // around them, and the connection's setting must be the same after the call.
  dbc().cDecimalSeparator = ',';
  EXPECT_FALSE(read("(NULL,NULL,?,?,?)").captureFailed);
  EXPECT_EQ(dbc().cDecimalSeparator, ',');
  dbc().cliServerType = ServerType::HostV12;
  // These are the arguments read without failure at the start of the test; only the family
  // differs.
  EXPECT_TRUE(read("('u', 'w', 'a', 'acc', 'x')").captureFailed);
}

}  // namespace
}  // namespace zn8::test
