// A MERGE inside a chain, on a server that reports duplicate keys per row: the rows of the chain's
// buffers that met a duplicate key (SQLCODE -803) are sent again, as often as RetryOnMERGE says.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

class MergeRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three rows a send; the rows go one by one, each with its own outcome.
    ASSERT_TRUE(SQL_SUCCEEDED(
        driverConnect(dbc, server.connectionString() +
                               "RetryOnMERGE=2;RetryOnMERGEArraySize=3;ParamwiseArrayInput=0;")))
        << dbc.message();
    statement = std::make_unique<Stmt>(dbc);
    ASSERT_EQ(SQLPrepare((*statement),
                         sqlText("MERGE INTO t USING (VALUES (?)) AS s(id) ON t.id = s.id "
                                 "WHEN NOT MATCHED THEN INSERT VALUES (s.id)"),
                         SQL_NTS),
              SQL_SUCCESS)
        << statement->message();
    ASSERT_EQ(SQLBindParameter((*statement), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                               &key, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr((*statement), SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0), SQL_SUCCESS)
        << statement->message();
    server.forgetRequests();
  }

  // Merges the keys 1 to 3, the last of which sends the buffered rows; gives its result.
  SQLRETURN mergeThreeKeys() {
    for (key = 1; key < 3; ++key)
      EXPECT_EQ(SQLExecute((*statement)), SQL_SUCCESS) << statement->message();
    EXPECT_THAT(server.requests(CodePoint::EXCSQLSTT), ::testing::IsEmpty()) << "only buffered";
    return SQLExecute((*statement));
  }

  // The key of each execute that the server received, in order.
  std::vector<int64_t> keysSent() const {
    std::vector<int64_t> keys;
    for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
      keys.push_back(request.parameters.at(0).integer());
    }
    return keys;
  }

  std::vector<std::string> sqlstates() const {
    std::vector<std::string> states;
    for (const Diagnostic& record : statement->diagnostics()) states.push_back(record.sqlstate);
    return states;
  }

  ScriptedServer server{ServerIdentity::open()};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> statement;
  SQLINTEGER key = 0;
};

TEST_F(MergeRetry, ARowThatMetADuplicateKeyIsSentAgainAlone) {
  server.on("MERGE", {});
  // The first row of the send meets a duplicate key; the second attempt stands.
  server.failNext(CodePoint::EXCSQLSTT, {.sqlcode = -803, .sqlstate = "23505"});
  EXPECT_EQ(mergeThreeKeys(), SQL_SUCCESS) << statement->message();
  EXPECT_THAT(keysSent(), ::testing::ElementsAre(1, 2, 3, 1));
  EXPECT_EQ(SQLSetStmtAttr((*statement), SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0), SQL_SUCCESS)
      << statement->message();
}

TEST_F(MergeRetry, RowsThatKeepMeetingDuplicateKeysAreSentAsOftenAsAllowed) {
  server.on("MERGE", {.status = {.sqlcode = -803, .sqlstate = "23505"}});
  EXPECT_EQ(mergeThreeKeys(), SQL_ERROR);
  EXPECT_THAT(keysSent(), ::testing::ElementsAre(1, 2, 3, 1, 2, 3, 1, 2, 3));
  // The last attempt's records, and the word that the retries are used up.
  EXPECT_THAT(sqlstates(), ::testing::ElementsAre("23505", "23505", "23505", "HY000"));
  EXPECT_THAT(statement->diagnostics().back().message,
              ::testing::HasSubstr("after the last retry"));
}

TEST_F(MergeRetry, ARowThatFailedForAnotherReasonIsNotSentAgain) {
  server.on("MERGE", {});
  server.failNext(CodePoint::EXCSQLSTT, {.sqlcode = -530, .sqlstate = "23503"});
  EXPECT_EQ(mergeThreeKeys(), SQL_ERROR);
  EXPECT_THAT(keysSent(), ::testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(sqlstates(), ::testing::ElementsAre("23503"));
}

}  // namespace
}  // namespace zn8::test
