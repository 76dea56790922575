// How statements get and give back sections of the driver's dynamic packages, and their names.
#include <gmock/gmock.h>

#include "blocks/handles.h"
#include "request/request.h"
#include "support/unit/blocks.h"

namespace zn8 {
namespace {

// Takes and returns sections on blocks in memory, without a server. CLI_csrAllocSection picks a
// package by the statement's hold and isolation settings, fills sectionId and generates a cursor
// name; CLI_csrFreeSection gives the section back. The counts of free sections belong to the
// connection, or to the environment when its connections are coordinated. The fixture's statement
// holds its cursors, so its packages have an H in their names.
class Sections : public testing::Test {
 protected:
  Sections() { withHold(stmt); }

  static void withHold(cliStmt& each) {
    each.pszCollection = "NULLID";
    each.stmtOptions.stmtDefaultWord.set(CursorAttr::WithHold);
  }

  // Takes sections until none is left.
  int exhaust(cliStmt& each) {
    // Each call takes another section for the same statement without returning the one before, so
    // the supply runs dry. The call that fails is not counted.
    int taken = 0;
    while (!failed(CLI_csrAllocSection(each, each.diag))) ++taken;
    return taken;
  }

  cliEnv env;
  StartedDbc dbc{env, 1};
  StartedStmt stmt{dbc, 0};
};

TEST_F(Sections, TheFirstStatementTakesTheFirstOrdinarySection) {
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(stmt.sectionId.package, "SYSSH200");
  // Ordinary sections start at 4, since 1 to 3 are reserved for positioned statements.
  EXPECT_EQ(stmt.sectionId.number, 4);
  EXPECT_EQ(stmt.sectionId.token, "SYSLVL01");
  EXPECT_EQ(stmt.pCursorName.value_or(""), "SQL_CURSH200C4");

  StartedStmt second{dbc, 0};
  // Two settings change, and two characters of the name with them: N stands for no hold, and 4 for
  // SQL_TXN_SERIALIZABLE. The number is 4 again because each package has its own sections.
  second.stmtOptions.stmtDefaultWord.clear(CursorAttr::WithHold);
  second.stmtOptions.fTxnIsolation = SQL_TXN_SERIALIZABLE;
  ASSERT_EQ(CLI_csrAllocSection(second, second.diag), SQL_SUCCESS);
  EXPECT_EQ(second.sectionId.package, "SYSSN400");
  EXPECT_EQ(second.pCursorName.value_or(""), "SQL_CURSN400C4");
}

TEST_F(Sections, DescendingOrderStartsAtTheLastConfiguredLargePackage) {
  dbc.fSectionsAscending = false;
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(stmt.sectionId.package, "SYSLH202");
  // The last ordinary section of a large package: 3 reserved ones and 381 ordinary ones make 384.
  EXPECT_EQ(stmt.sectionId.number, 384);
}

TEST_F(Sections, AllLargePackagesOpenOnceTheConfiguredOnesAreFull) {
  // 3 small packages of 61 ordinary sections, then 3 (CLIPkg) or 30 large ones of 381.
  dbc.iCliPkg = 99;  // outside 3-30: counts as 3
  const int first = exhaust(stmt);
  // 183 small and 11430 large sections make 11613. Only the call that found none left a diagnostic
  // record.
  EXPECT_EQ(first, 3 * 61 + 30 * 381);
  EXPECT_EQ(stmt.diag.records.size(), 1U);

  StartedDbc other{env, 2};
  StartedStmt fresh{other, 0};
  withHold(fresh);
  other.iCliPkg = 3;
  int beforeOpening = 0;
  // The bound of 2000 only stops the loop if the package never comes up; it is expected after 183
  // + 1143 = 1326 sections.
  for (; beforeOpening < 2000; ++beforeOpening) {
    CLI_csrAllocSection(fresh, fresh.diag);
    if (fresh.sectionId.package.starts_with("SYSLH203")) break;
  }
  EXPECT_EQ(beforeOpening, 3 * 61 + 3 * 381) << "then the fourth large package opens";
}

TEST_F(Sections, ASectionGivenBackTwiceCountsOnce) {
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  CLI_csrFreeSection(stmt);
  EXPECT_EQ(stmt.Section, 0);
  CLI_csrFreeSection(stmt);
  StartedStmt second{dbc, 0};
  withHold(second);
  ASSERT_EQ(CLI_csrAllocSection(second, second.diag), SQL_SUCCESS);
  EXPECT_EQ(second.sectionId.number, 4) << "the section is free again";
  // The second statement already holds one of the 11613, so 11612 are left to take.
  EXPECT_EQ(exhaust(second), 3 * 61 + 30 * 381 - 1) << "and no count rose twice";
}

TEST_F(Sections, OnlyGeneratedNamesGoWithTheSection) {
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  CLI_csrFreeSection(stmt);
  EXPECT_FALSE(stmt.pCursorName);

  stmt.pCursorName = "MINE";
  // This flag marks the name as the application's, which lets it outlive the section.
  stmt.fAppCursorName = true;
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  CLI_csrFreeSection(stmt);
  EXPECT_EQ(stmt.pCursorName.value_or(""), "MINE");
}

TEST_F(Sections, APositionedStatementRunsInItsCursorsPackage) {
  StartedStmt positioned{dbc, 0};
  positioned.sStmtType = StmtType::UpdatePositioned;
  EXPECT_EQ(CLI_csrAllocSection(positioned, positioned.diag), SQL_ERROR) << "no cursor named";

  // Only the package is taken over from the cursor; the number 17 is the cursor's own section, and
  // the statement gets one of the reserved ones.
  positioned.pCursorSectionId = cliSectionId{.package = "SYSLN301", .number = 17};
  ASSERT_EQ(CLI_csrAllocSection(positioned, positioned.diag), SQL_SUCCESS);
  EXPECT_EQ(positioned.sectionId.package, "SYSLN301");
  EXPECT_EQ(positioned.sectionId.number, 1) << "the reserved sections are for these";
  EXPECT_FALSE(positioned.stmtOptions.stmtDefaultWord.has(CursorAttr::WithHold));
  EXPECT_TRUE(positioned.fCursorPkgSection);
  CLI_csrFreeSection(positioned);

  // The digit after the N is the isolation level, and 9 is none that the driver knows.
  positioned.pCursorSectionId->package = "SYSLN901";
  EXPECT_EQ(CLI_csrAllocSection(positioned, positioned.diag), SQL_ERROR) << "digit 9";
}

TEST_F(Sections, CoordinatedConnectionsShareTheirEnvironmentsSections) {
  cliEnv shared;
  shared.sConnectType = 2;
  StartedDbc first{shared, 3}, second{shared, 4};
  StartedStmt a{first, 0}, b{second, 0};
  withHold(a);
  withHold(b);
  ASSERT_EQ(CLI_csrAllocSection(a, a.diag), SQL_SUCCESS);
  ASSERT_EQ(CLI_csrAllocSection(b, b.diag), SQL_SUCCESS);
  EXPECT_EQ(a.sectionId.number, 4);
  EXPECT_EQ(b.sectionId.number, 5);

  // This statement takes section 4 of the fixture's connection, so the next gets 5. Had they drawn
  // on the same sections as a and b, they would have got 6 and 7.
  StartedStmt own{dbc, 0};
  withHold(own);
  ASSERT_EQ(CLI_csrAllocSection(own, own.diag), SQL_SUCCESS);
  ASSERT_EQ(CLI_csrAllocSection(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(stmt.sectionId.number, 5) << "a connection of its own keeps its own";
  CLI_csrFreeSection(a);
  CLI_csrFreeSection(b);
}

TEST_F(Sections, ImmediateStatementsShareAnExtraSection) {
  ASSERT_EQ(CLI_csrMakePackageName(stmt, stmt.diag), SQL_SUCCESS);
  EXPECT_EQ(stmt.sectionId.package, "SYSSH200");
  // The number after the last ordinary one of a small package: 3 + 61 + 1. Section stays 0 because
  // nothing was taken, so there is nothing to give back.
  EXPECT_EQ(stmt.sectionId.number, 65);
  EXPECT_EQ(stmt.Section, 0);
}

}  // namespace
}  // namespace zn8
