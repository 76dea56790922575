// A request that the protocol layer fails without any reply saying why still fails with a record.
#include <gmock/gmock.h>

#include "request/driver_connection.h"

namespace zn8 {
namespace {

class RequestOutcome : public DriverConnection {
 protected:
  void SetUp() override { connect(); }

  std::vector<std::string> states(const cliDiagArea& diag) const {
    std::vector<std::string> all;
    for (const cliDiagRecord& record : diag.records)
      all.emplace_back(CLI_errGetSqlstate(diag, record));
    return all;
  }
};

// The SQLCA of the connection says nothing (SQLCODE 0) and no reply set the error bit: the code
// alone decides, and a code that is no warning is an error with its own record.
TEST_F(RequestOutcome, AFailingCodeThatNoReplyExplainedIsPostedAsAnError) {
  struct Case {
    Zrc rc;
    SQLRETURN result;
    const char* state;  // nullptr: nothing posted
  };
  const Case cases[] = {
      {Zrc::NoMemory, SQL_ERROR, "HY001"},    {Zrc::NotSupported, SQL_ERROR, "HYC00"},
      {Zrc::SqlcaFilled, SQL_ERROR, "58004"}, {Zrc::InvalidArgument, SQL_ERROR, "58004"},
      {Zrc::Ok, SQL_SUCCESS, nullptr},
  };
  for (const Case& c : cases) {
    Stmt handle(hdbc);
    cliStmt& stmt = statementOf(handle);
    stmt.sStmtType = StmtType::Insert;
    Request request(*dbc, stmt.diag, &stmt);
    ASSERT_EQ(dbc->sqlcaConn.sqlcode, 0);
    const SQLRETURN result = request.finish(c.rc, "test", StmtType::Insert);
    const std::string code = std::to_string(static_cast<uint32_t>(c.rc));
    EXPECT_EQ(result, c.result) << code;
    if (c.state) {
      EXPECT_THAT(states(stmt.diag), ::testing::ElementsAre(c.state)) << code;
    } else {
      EXPECT_THAT(states(stmt.diag), ::testing::IsEmpty()) << code;
    }
  }
}

}  // namespace
}  // namespace zn8
