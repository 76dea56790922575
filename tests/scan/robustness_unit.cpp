// Texts cut and spliced from statements with every kind of clause: the scanner neither throws
// nor reads outside the text, whatever the family and settings. The fuzz target goes further.
#include <random>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "diag/diag.h"
#include "scan/scan.h"
#include "support/odbc.h"
#include "support/unit/blocks.h"

namespace zn8::test {
namespace {

// Joins random pieces of statements into a text, sometimes cuts it short, and hands it to
// CLI_scnScanStatement and CLI_scnNativeText, expecting no exception from either. One connection
// and one statement serve all the rounds, so what a scan leaves in them meets the next text. The
// family and the rewriting settings are drawn anew in each round, while the three capabilities and
// the row limit of 4 stay. Return codes and scanned texts are not compared.
constexpr std::string_view pieces[] = {
    "SELECT ",
    "{fn ",
    "UCASE(",
    "LENGTH(LTRIM(",
    "{d '2001-01-01'}",
    "{ts '2001-02-03 04:05:06'}",
    "{call p(",
    "{?=call f(",
    "?",
    ", ",
    ")",
    "}",
    "'",
    "\"",
    "--(*vendor(Microsoft),product(ODBC) ",
    "--*(VENDOR(JVQ),PRODUCT(ZN8) ",
    "*)--",
    ")*--",
    "/*",
    "*/",
    "--",
    "\n",
    " FROM t ",
    "WHERE a BETWEEN ? AND ? ",
    "FOR UPDATE ",
    "WITH UR ",
    "OPTIMIZE FOR 3 ROWS ",
    "FETCH FIRST 2 ROWS ONLY ",
    ":p1 ",
    ";",
    "INSERT INTO t VALUES (1, 'a'), (2, ",
    "COUNT(",
    "TIMESTAMPADD(SQL_TSI_WEEK, n+1, d)",
    "{oj ",
    "{escape '!'}",
    "{+ FIRST_ROWS }",
    "(",
    "\xC3",
    "\xE3\x80\x80",
    "SET CURRENT SCHEMA = ",
    "CALL SQLJ.INSTALL_JAR('x', ",
    "{fn REPEAT('ab', 3)}",
    "DATE('2020-01-31')",
    "X'0A'",
    "UPDATE t SET a = 1 WHERE CURRENT OF ",
    "CREATE TABLE t (c INT)",
};

TEST(ScannerRobustness, SplicedTextsNeverBreakTheScanner) {
  Env env;
  Dbc hdbc{env};
  cliDbc& dbc = *findConnection(valueOf(hdbc));
  StartedStmt stmt(dbc, 0);
  constexpr ServerType families[] = {ServerType::OpenV11,    ServerType::HostV12,
                                     ServerType::MidrangeV4, ServerType::AltHost,
                                     ServerType::Velmoran,   ServerType::Derby};
  dbc.cliCapability.set(Capability::RowLimit);
  dbc.cliCapability.set(Capability::OptimizeFor);
  dbc.cliCapability.set(Capability::DetachHints);
  stmt.stmtOptions.ulMaxRows = 4;
  // The seed is fixed and the generator's sequence is set by the standard, so a failing text comes
  // back on the next run. A new piece or one more draw changes the texts that follow.
  std::mt19937 random(20261228);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    // The emptiness test comes first because a remainder by a size of 0 is undefined. The new
    // length is below the old one, so a cut takes at least one byte and may split a multibyte
    // character.
    if (!text.empty() && random() % 3 == 0) text.resize(random() % text.size());
    // One draw decides the whole setup: 0x8100 gives family 0 (33024 % 6), RewriteBetween on,
    // quote mode 2 (8 % 3) and named parameters on.
    const uint32_t choice = static_cast<uint32_t>(random());
    dbc.cliServerType = families[choice % std::size(families)];
    dbc.patchFlags.assign(Patch2::RewriteBetween, (choice & 0x100) != 0);
    dbc.patchFlags.assign(Patch2::SubstituteLiterals, (choice & 0x200) != 0);
    dbc.patchFlags.assign(Patch2::SubstituteInsertValues, (choice & 0x400) != 0);
    dbc.flPatch1.assign(Patch1::RewriteCount, (choice & 0x800) != 0);
    dbc.doubleQuoteMode = static_cast<DoubleQuoteMode>((choice >> 12) % 3);
    dbc.options.iNamedParameterSupport =
        (choice & 0x8000) != 0 ? NamedParameters::On : NamedParameters::NotSet;
    cliDiagArea diag;
    ScanResult result;
    EXPECT_NO_THROW(CLI_scnScanStatement(dbc, &stmt, text, dbc.cpLocalChar, true, result, diag))
        << text;
    ScanResult native;
    EXPECT_NO_THROW(CLI_scnNativeText(dbc, text, dbc.cpLocalChar, native, diag)) << text;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zn8::test
