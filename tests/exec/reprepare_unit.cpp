// What a re-prepare takes away from the statement's text after the server refused an update
// clause.
#include <gmock/gmock.h>

#include <optional>

#include "exec/internal.h"
#include "request/driver_connection.h"

namespace zn8 {
namespace {

class RePrepare : public DriverConnection {
 protected:
  void SetUp() override {
    connect();
    handle.emplace(hdbc);
    stmt = &statementOf(*handle);
  }

  std::optional<Stmt> handle;
  cliStmt* stmt = nullptr;
};

// Only the clause that the scanner appended goes, not the words of a literal, nor what follows.
TEST_F(RePrepare, ARefusedUpdateClauseLosesOnlyTheClauseThatTheDriverAdded) {
  const std::string own = "SELECT 'FOR UPDATE' FROM t";
  const std::string added = own + " FOR UPDATE";
  const std::string withIsolation = added + " WITH UR";
  const std::string keptIsolation = own + " WITH UR";
  const int32_t end = int32_t(own.size());
  struct Case {
    const std::string& text;
    int32_t addedAt;
    const std::string& left;
  };
  const Case cases[] = {
      {withIsolation, end, keptIsolation},
      {added, end, own},
      // nothing was added, or not where the scanner said: the text stays
      {own, -1, own},
      {own, 7, own},
      {own, 1000, own},
  };
  for (const Case& c : cases) {
    stmt->sStmtType = StmtType::Select;
    stmt->pszSqlStmt = c.text;
    stmt->iUpdateClauseAt = c.addedAt;
    CLI_errClearDiags(stmt->diag);
    CLI_errPostSqlca(CLI_errInitSqlca("SQLCLIPR", -511), stmt->diag);
    // The cursor is not one that can update, so no prepare follows.
    EXPECT_EQ(CLI_execRePrepare(*stmt, stmt->diag), SQL_ERROR);
    EXPECT_EQ(std::string_view(stmt->pszSqlStmt), c.left) << c.text;
    EXPECT_EQ(stmt->iUpdateClauseAt, -1);
  }
}

}  // namespace
}  // namespace zn8
