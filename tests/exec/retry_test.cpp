// An execution that the server refused for a reason that a repair may cure is repaired and run once
// more; other refusals stand as they came.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

class Retry : public ::testing::Test {
 protected:
  // An INSERT whose parameter the application binds as text, while the server takes an integer.
  void connect(ServerIdentity identity, const std::string& keywords) {
    server = std::make_unique<ScriptedServer>(identity);
    server->on("INTO t", {.parameters = {{"P1", WireType::Integer}}});
    server->on("FROM staff", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{7}}}});
    dbc = std::make_unique<Dbc>(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, server->connectionString() + keywords)))
        << dbc->message();
    stmt = std::make_unique<Stmt>(*dbc);
  }

  SQLRETURN insert() {
    EXPECT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text,
                               sizeof text, &textLength),
              SQL_SUCCESS);
    return SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS);
  }

  Env env;
  std::unique_ptr<ScriptedServer> server;
  std::unique_ptr<Dbc> dbc;
  std::unique_ptr<Stmt> stmt;
  char text[11] = "42";
  SQLLEN textLength = SQL_NTS;
};

TEST_F(Retry, RefusalsThatARepairCuresAreExecutedOnceMore) {
  struct Case {
    ServerIdentity identity;
    std::string keywords;
    int32_t sqlcode;
    SQLRETURN rc;
    size_t executes;
  };
  const Case cases[] = {
      // Parameters that the server can't take are described, and converted as it says.
      {ServerIdentity::open(), "", -302, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "RETRYONERROR=0;", -302, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "RETRYPARAMETERBINDINGONERROR=0;", -302, SQL_ERROR, 1},
      {ServerIdentity::open(), "RETRYPARAMETERBINDINGONERROR=0;", -330, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "RETRYPARAMETERBINDINGONERROR=420;", -420, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "RETRYPARAMETERBINDINGONERROR=0;", -420, SQL_ERROR, 1},
      // A statement that the server forgot is prepared again.
      {ServerIdentity::open(), "", -514, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "RETRYONERROR=0;", -514, SQL_ERROR, 1},
      {ServerIdentity::open(), "REPORTRETRYERRORSASWARNINGS=1;", -518, SQL_SUCCESS_WITH_INFO, 2},
      // A Velmoran server's own codes mean the same.
      {ServerIdentity::velmoran(), "", -9602, SQL_SUCCESS, 2},
      {ServerIdentity::velmoran(), "", -258, SQL_SUCCESS, 2},
      // Some refusals pass with no repair at all.
      {ServerIdentity::open(), "", -408, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "", -423, SQL_SUCCESS, 2},
      {ServerIdentity::open(), "", -30002, SQL_SUCCESS, 2},
      // Nothing that the driver could do makes a missing table appear.
      {ServerIdentity::open(), "", -204, SQL_ERROR, 1},
  };
  for (const Case& c : cases) {
    connect(c.identity, c.keywords);
    server->failNext(CodePoint::EXCSQLSTT, {c.sqlcode, "42000"});
    EXPECT_EQ(insert(), c.rc) << c.sqlcode << " " << c.keywords << ": " << stmt->message();
    const auto executes = server->requests(CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), c.executes) << c.sqlcode << " " << c.keywords;
    if (c.rc == SQL_ERROR || c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(stmt->nativeError(), c.sqlcode) << c.keywords;
    } else {
      EXPECT_THAT(stmt->diagnostics(), ::testing::IsEmpty()) << c.sqlcode << " " << c.keywords;
    }
    stmt.reset();
    dbc.reset();
  }
}

// Values that are streamed can't be sent a second time, so an execute that streams them for its
// statement is not repeated; the next execute on the connection streams no more, and is.
TEST_F(Retry, AnExecuteThatStreamsItsPutDataIsNotRepeated) {
  connect(ServerIdentity::open(), "");
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_INTERLEAVED_STREAM_PUTDATA, SQLPOINTER(1), 0),
            SQL_SUCCESS)
      << stmt->message();
  server->failNext(CodePoint::EXCSQLSTT, {-514, "26501"});
  EXPECT_EQ(insert(), SQL_ERROR);
  EXPECT_EQ(server->requests(CodePoint::EXCSQLSTT).size(), 1u);

  stmt = std::make_unique<Stmt>(*dbc);
  server->forgetRequests();
  server->failNext(CodePoint::EXCSQLSTT, {-514, "26501"});
  EXPECT_EQ(insert(), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(server->requests(CodePoint::EXCSQLSTT).size(), 2u);
}

TEST_F(Retry, TheSecondExecutionSendsTheValuesAsTheServerDescribedThem) {
  connect(ServerIdentity::open(), "");
  server->failNext(CodePoint::EXCSQLSTT, {-302, "22001"});
  ASSERT_EQ(insert(), SQL_SUCCESS) << stmt->message();
  const auto executes = server->requests(CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 2u);
  ASSERT_EQ(executes[0].parameters.size(), 1u);
  ASSERT_EQ(executes[1].parameters.size(), 1u);
  EXPECT_NE(executes[0].parameters[0].type, WireType::Integer);
  EXPECT_EQ(executes[1].parameters[0].type, WireType::Integer);
  EXPECT_EQ(executes[1].parameters[0].integer(), 42);
}

TEST_F(Retry, AFailedRepairReturnsTheFirstExecutionsError) {
  connect(ServerIdentity::open(), "");
  server->failNext(CodePoint::EXCSQLSTT, {-302, "22001"});
  server->failNext(CodePoint::DSCSQLSTT, {-204, "42704"});
  EXPECT_EQ(insert(), SQL_ERROR);
  EXPECT_EQ(server->requests(CodePoint::EXCSQLSTT).size(), 1u);
  const auto records = stmt->diagnostics();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nativeError, -302);
  // The statement still works.
  EXPECT_EQ(SQLExecDirect(*stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
}

TEST_F(Retry, AFailedSecondExecutionReportsOnlyItsOwnError) {
  connect(ServerIdentity::open(), "");
  server->failNext(CodePoint::EXCSQLSTT, {-302, "22001"});
  server->failNext(CodePoint::EXCSQLSTT, {-803, "23505"});
  EXPECT_EQ(insert(), SQL_ERROR);
  EXPECT_EQ(server->requests(CodePoint::EXCSQLSTT).size(), 2u);
  const auto records = stmt->diagnostics();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nativeError, -803);
}

// A host server's CALL is left to the retry of procedure calls; any other server's is run again.
TEST_F(Retry, ACallIsRunAgainWhereItIsNotAHostsProcedure) {
  for (const auto& [identity, executes] :
       {std::pair{ServerIdentity::open(), 2u}, std::pair{ServerIdentity::host(), 1u}}) {
    connect(identity, "");
    server->on("CALL proc", {.parameters = {{"P1", WireType::Integer, 0, 0, true, 1}}});
    SQLINTEGER value = 1;
    ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                               nullptr),
              SQL_SUCCESS);
    server->forgetRequests();
    server->failNext(CodePoint::EXCSQLSTT, {-514, "26501"});
    SQLExecDirect(*stmt, sqlText("CALL proc(?)"), SQL_NTS);
    EXPECT_EQ(server->requests(CodePoint::EXCSQLSTT).size(), executes) << identity.className;
    stmt.reset();
    dbc.reset();
  }
}

TEST_F(Retry, AQueryWhoseChainBrokeIsOpenedAgain) {
  connect(ServerIdentity::open(), "");
  server->failNext(CodePoint::OPNQRY, {-30002, "57057"});
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT id FROM staff"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(server->requests(CodePoint::OPNQRY).size(), 2u);
  SQLINTEGER id = 0;
  ASSERT_EQ(SQLBindCol(*stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
  EXPECT_EQ(id, 7);
}

}  // namespace
}  // namespace zn8::test
