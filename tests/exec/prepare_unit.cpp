// What a prepare settles of the statement before its text is scanned.
#include <gmock/gmock.h>

#include <optional>

#include "attr/statement.h"
#include "request/driver_connection.h"

namespace zn8 {
namespace {

class PrepareStart : public DriverConnection {
 protected:
  void SetUp() override {
    connect();
    handle.emplace(hdbc);
    stmt = &statementOf(*handle);
  }

  std::optional<Stmt> handle;
  cliStmt* stmt = nullptr;
};

// A kind that was only tried out for one statement does not carry over to the next prepare.
TEST_F(PrepareStart, ATentativeCursorKindGivesWayToTheAppliedOne) {
  cliStmtOptions& options = stmt->stmtOptions;
  const CursorKind applied = options.ulCursorKindApplied;
  CLI_optAdjustCursorAttrs(*stmt, SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, KindChange::Tentative);
  ASSERT_NE(options.ulCursorKind, applied);
  ASSERT_TRUE(options.flCursorKindState.has(CursorKindState::Tentative));
  ASSERT_EQ(SQLPrepare(*handle, test::sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS)
      << handle->message();
  EXPECT_EQ(options.ulCursorKind, applied);
  EXPECT_FALSE(options.flCursorKindState.has(CursorKindState::Tentative));

  // An applied kind stays.
  CLI_optAdjustCursorAttrs(*stmt, SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
  const CursorKind locking = options.ulCursorKind;
  ASSERT_NE(locking, applied);
  ASSERT_EQ(SQLPrepare(*handle, test::sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS)
      << handle->message();
  EXPECT_EQ(options.ulCursorKind, locking);
}

}  // namespace
}  // namespace zn8
