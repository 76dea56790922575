// The switch of user on a trusted connection: it is made ahead of the next request, with or
// without a password, and the connection begins again as a connect of the new user leaves it.
#include <gmock/gmock.h>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto on = reinterpret_cast<SQLPOINTER>(1);

SQLRETURN setText(SQLHDBC dbc, SQLINTEGER attribute, const char* text) {
  return SQLSetConnectAttr(dbc, attribute, const_cast<char*>(text), SQL_NTS);
}

std::string trustedUser(SQLHDBC dbc) {
  char user[64] = {};
  SQLINTEGER length = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, user, sizeof user, &length),
            SQL_SUCCESS);
  return user;
}

SQLUINTEGER isTrusted(SQLHDBC dbc) {
  SQLUINTEGER trusted = 9;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_USE_TRUSTED_CONTEXT, &trusted, 0, nullptr),
            SQL_SUCCESS);
  return trusted;
}

class TrustedConnection : public ::testing::Test {
 protected:
  void connect(const std::string& connectionString) {
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_USE_TRUSTED_CONTEXT, on, 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, connectionString))) << dbc.message();
  }
  SQLRETURN run(const char* text) {
    Stmt stmt(dbc);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) failure = stmt.sqlstate();
    return rc;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  std::string failure;
};

TEST_F(TrustedConnection, TheUserSwitchesAheadOfTheNextRequestAndTheConnectionBeginsAgain) {
  server.trustConnections({"alice"});
  connect(server.connectionString() + "CurrentSchema=PAYROLL;");
  EXPECT_EQ(isTrusted(dbc), 1u);
  EXPECT_EQ(trustedUser(dbc), "tester");
  SQLHSTMT before = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &before), SQL_SUCCESS);

  ASSERT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, "alice"), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(trustedUser(dbc), "alice");
  // The connection's statements went with the old user; nothing is sent before the next request.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, before), SQL_INVALID_HANDLE);
  EXPECT_THAT(server.switchedTo(), IsEmpty());
  server.forgetRequests();
  EXPECT_EQ(run("UPDATE t SET a = 1"), SQL_SUCCESS) << failure;
  EXPECT_THAT(server.switchedTo(), ElementsAre("alice"));
  EXPECT_EQ(server.lastLogin().password, "");
  // The settings of a connect go again, before the statement.
  const std::vector<std::string> sent = server.statements();
  const auto schema = std::ranges::find_if(
      sent, [](const std::string& text) { return text.find("CURRENT SCHEMA") != text.npos; });
  EXPECT_LT(schema, std::ranges::find(sent, "UPDATE t SET a = 1"))
      << ::testing::PrintToString(sent);

  // A user outside the context gives a password.
  ASSERT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, "bob"), SQL_SUCCESS);
  ASSERT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_PASSWORD, "bobs secret"), SQL_SUCCESS);
  EXPECT_EQ(run("UPDATE t SET a = 2"), SQL_SUCCESS) << failure;
  EXPECT_THAT(server.switchedTo(), ElementsAre("alice", "bob"));
  EXPECT_EQ(server.lastLogin().password, "bobs secret");

  // A refused switch fails the request, and the connection goes on as the user before.
  ASSERT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, "mallory"), SQL_SUCCESS);
  EXPECT_EQ(run("UPDATE t SET a = 3"), SQL_ERROR);
  EXPECT_EQ(failure, "08001");
  EXPECT_EQ(run("UPDATE t SET a = 4"), SQL_SUCCESS) << failure;
  EXPECT_EQ(trustedUser(dbc), "bob");
  EXPECT_THAT(server.switchedTo(), ElementsAre("alice", "bob"));

  // Without a user it goes back to the one that made the connection, with its password.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(run("UPDATE t SET a = 5"), SQL_SUCCESS) << failure;
  EXPECT_THAT(server.switchedTo(), ElementsAre("alice", "bob", "tester"));
  EXPECT_EQ(server.lastLogin().password, "secret");
}

TEST_F(TrustedConnection, TheSwitchIsRefusedWhereItCannotBeMade) {
  server.trustConnections({"alice"});
  connect(server.connectionString() + "AUTOCOMMIT=0;");
  // A password names no user until a switch does.
  EXPECT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_PASSWORD, "pw"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY010");
  EXPECT_EQ(run("UPDATE t SET a = 1"), SQL_SUCCESS) << failure;
  EXPECT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, "alice"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY011");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, std::string(256, 'u').c_str()),
            SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY009");

  // A connection that the server does not trust has no user to switch.
  Dbc plain(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(plain, server.connectionString())));
  EXPECT_EQ(isTrusted(plain), 0u);
  EXPECT_EQ(setText(plain, SQL_ATTR_TRUSTED_CONTEXT_USERID, "alice"), SQL_ERROR);
  EXPECT_EQ(plain.sqlstate(), "HY010");
}

// Derby has no trusted contexts: the connection is made, and is not trusted.
TEST_F(TrustedConnection, DerbyConnectsWithoutTrust) {
  connect(Derby::shared().connectionString());
  EXPECT_EQ(isTrusted(dbc), 0u);
  EXPECT_EQ(setText(dbc, SQL_ATTR_TRUSTED_CONTEXT_USERID, "alice"), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY010");
  EXPECT_EQ(run("VALUES 1"), SQL_SUCCESS) << failure;
}

}  // namespace
}  // namespace zn8::test
