// What a chain of executions sends, against the scripted server: how many executions go in one
// exchange, and the identity query that follows buffered inserts.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <string>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

// Runs `executions` single-row inserts in a chain on a connection with `keywords`; `ended` is
// given the statement and what the chain's end returned, which is otherwise SQL_SUCCESS.
void runChain(ScriptedServer& server, const std::string& keywords, int executions,
              bool buffered = false, SQLINTEGER attribute = 0, intptr_t value = 0,
              const std::function<void(const Stmt&, SQLRETURN)>& ended = {}) {
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + keywords)))
      << dbc.message();
  if (attribute != 0) {
    ASSERT_EQ(SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(value), 0),
              SQL_SUCCESS)
        << dbc.message();
  }
  Stmt stmt(dbc);
  SQLINTEGER key = 0;
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &key, 0, nullptr),
      SQL_SUCCESS);
  if (buffered) {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_INSERT_BUFFERING, SQLPOINTER(1), 0), SQL_SUCCESS);
  }
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CHAINING_BEGIN, SQLPOINTER(1), 0), SQL_SUCCESS)
      << stmt.message();
  server.forgetRequests();
  for (key = 1; key <= executions; ++key) ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << key;
  const SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_CHAINING_END, SQLPOINTER(1), 0);
  if (ended) return ended(stmt, rc);
  ASSERT_EQ(rc, SQL_SUCCESS) << stmt.message();
}

// The executions of each exchange, in order.
std::vector<size_t> executionsByExchange(const ScriptedServer& server) {
  std::map<size_t, size_t> counts;
  for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
    ++counts[request.exchange];
  }
  std::vector<size_t> sizes;
  for (const auto& [exchange, count] : counts) sizes.push_back(count);
  return sizes;
}

// A server that takes array-input chains gets as many executions a send as ArrayInputChain says,
// or as many rows as make 32 KiB: 6553 of one integer with its null byte.
TEST(ChainRequests, AnArrayInputChainSendsAsManyExecutionsAsItsBoundAllows) {
  ScriptedServer server{ServerIdentity::midrange()};
  runChain(server, "ArrayInputChain=20;", 45);
  EXPECT_THAT(executionsByExchange(server), ::testing::ElementsAre(20, 20, 5));
  runChain(server, "ArrayInputChain=-1;", 6600);
  EXPECT_THAT(executionsByExchange(server), ::testing::ElementsAre(6553, 47));
}

// Elsewhere the chain is sent every 1000 executions, or as many as ArrayInputChain says.
TEST(ChainRequests, AChainIsSentEverySoManyExecutions) {
  ScriptedServer server{ServerIdentity::derby()};
  runChain(server, "", 2500);
  EXPECT_THAT(executionsByExchange(server), ::testing::ElementsAre(999, 1000, 501));
}

// Buffered inserts end with the identity query that brings what the server held back of them.
TEST(ChainRequests, BufferedInsertsEndWithTheServersIdentityQuery) {
  const Answer identity{.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{int64_t{7}}}}};
  ScriptedServer derby{ServerIdentity::derby()};
  derby.on("IDENTITY_VAL_LOCAL", identity);
  runChain(derby, "", 2, true);
  EXPECT_THAT(derby.statements(), ::testing::Contains("VALUES IDENTITY_VAL_LOCAL() "));

  ScriptedServer host{ServerIdentity::host()};
  host.on("IDENTITY_VAL_LOCAL", identity);
  runChain(host, "", 2, true, SQL_ATTR_NONATMOIC_BUFFER_INSERT, 1);
  EXPECT_THAT(host.statements(),
              ::testing::Contains("SELECT IDENTITY_VAL_LOCAL() from sysjvq.sysdummy1 "));
}

// On the open-systems servers the identity value after buffered inserts is read into a parameter
// by the driver's own session statement, not by the query of the other families, and its reply
// brings the conditions that the server held back about the inserts: the application reads them,
// and the rows that they count, on the statement that ended the chain.
TEST(ChainRequests, OnOpenSystemsBufferedInsertsEndWithTheIdentitySectionOfTheDriversPackage) {
  ScriptedServer server{ServerIdentity::open()};
  server.on("IDENTITY_VAL_LOCAL",
            {.status = {.sqlcode = 20271, .sqlstate = "01681", .rowCount = 2}});
  runChain(server, "", 2, true, SQL_ATTR_NONATMOIC_BUFFER_INSERT, 1,
           [](const Stmt& stmt, SQLRETURN rc) {
             EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << stmt.message();
             EXPECT_EQ(stmt.sqlstate(), "01681");
             EXPECT_EQ(stmt.nativeError(), 20271);
             SQLLEN rows = 0;
             EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
             EXPECT_EQ(rows, 2);
           });
  std::vector<std::string> identity;
  for (const ReceivedRequest& request : server.requests(CodePoint::EXCSQLSTT)) {
    if (request.sql.find("IDENTITY") != std::string::npos) identity.push_back(request.sql);
  }
  EXPECT_THAT(identity, ::testing::ElementsAre("VALUES CHAR(IDENTITY_VAL_LOCAL()) INTO ?"));
}

}  // namespace
}  // namespace zn8::test
