// Which requests a statement sends, and how many exchanges they take, as a scripted server sees
// them.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The commands of the exchanges since the last look, one list an exchange, without the client
// information that travels ahead of the first.
std::vector<std::vector<CodePoint>> exchanges(ScriptedServer& server) {
  std::vector<std::vector<CodePoint>> all;
  size_t current = SIZE_MAX;
  for (const ReceivedRequest& request : server.requests()) {
    if (request.command == CodePoint::EXCSQLSET) continue;
    if (request.exchange != current) all.emplace_back();
    current = request.exchange;
    all.back().push_back(request.command);
  }
  server.forgetRequests();
  return all;
}

class Requests : public ::testing::Test {
 protected:
  void connect(const std::string& keywords = "") {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
        << dbc.message();
    stmt = std::make_unique<Stmt>(dbc);
    server.forgetRequests();
  }
  void bindInteger(SQLHSTMT on, SQLINTEGER& value) {
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, text,
                               sizeof text, &textLength),
              SQL_SUCCESS);
    (void)value;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> stmt;
  char text[11] = "5";
  SQLLEN textLength = SQL_NTS;
};

TEST_F(Requests, ADeferredPrepareTravelsWithTheExecuteAndTheCommit) {
  connect();
  SQLINTEGER value = 5;
  bindInteger(*stmt, value);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), IsEmpty());

  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::EXCSQLSTT,
                                                         CodePoint::RDBCMM)));
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLSTT, CodePoint::RDBCMM)));
}

TEST_F(Requests, APrepareThatIsNotDeferredGoesAtOnceAndWithoutACommit) {
  server.on("INTO t", {.parameters = {{"P1", WireType::Integer}}});
  connect("DEFERREDPREPARE=0;AUTOCOMMIT=0;");
  SQLINTEGER value = 5;
  bindInteger(*stmt, value);
  ASSERT_EQ(SQLPrepare(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  // It describes the parameters as it goes.
  EXPECT_THAT(exchanges(server),
              ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::DSCSQLSTT)));
  ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLSTT)));
}

TEST_F(Requests, AStatementWithoutMarkersRunsAsOneExecuteImmediate) {
  connect();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("DELETE FROM t"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(server.statements(), Contains("DELETE FROM t"));
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::EXCSQLIMM, CodePoint::RDBCMM)));
}

TEST_F(Requests, AQueryIsPreparedAndOpenedInOneExchangeAndClosedWithACommit) {
  server.on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
  connect();
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::PRPSQLSTT, CodePoint::OPNQRY)));

  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  EXPECT_THAT(exchanges(server), IsEmpty());

  EXPECT_EQ(SQLFreeStmt(*stmt, SQL_CLOSE), SQL_SUCCESS) << stmt->message();
  EXPECT_THAT(exchanges(server), ElementsAre(ElementsAre(CodePoint::CLSQRY, CodePoint::RDBCMM)));
  EXPECT_EQ(SQLCloseCursor(*stmt), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

}  // namespace
}  // namespace zn8::test
