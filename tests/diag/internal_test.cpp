// The internal items of SQLGetDiagField, which support tools read.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

class InternalItems : public testing::Test {
 protected:
  void connect(const std::string& extra = "") {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString() + extra)))
        << dbc.message();
  }

  static SQLRETURN item(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, void* out,
                        SQLSMALLINT length = 0, SQLSMALLINT* written = nullptr) {
    return SQLGetDiagField(type, handle, number, SQL_DIAG_INTERNAL_DIAGNOSTICS, out, length,
                           written);
  }

  // Item 1 writes into a C stream.
  static std::string stateOf(SQLHSTMT stmt) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    EXPECT_EQ(item(SQL_HANDLE_STMT, stmt, 1, stream), SQL_SUCCESS);
    std::fclose(stream);
    std::string result(text, size);
    std::free(text);
    return result;
  }

  Env env;
  Dbc dbc{env};
};

TEST_F(InternalItems, StatementStateNamesItsFlagsInOrder) {
  connect();
  const Stmt stmt(dbc);
  EXPECT_EQ(stateOf(stmt), "      Internal State : ALLOCATED\n");
  ASSERT_EQ(SQLPrepare(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  EXPECT_EQ(stateOf(stmt), "      Internal State : ALLOCATED | PREPARED | EXECUTED\n");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(stateOf(stmt), "      Internal State : ALLOCATED | PREPARED | EXECUTED | FETCHED\n");
  // Without a statement, or its stream, item 1 has nothing to answer.
  FILE* stream = std::tmpfile();
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 1, stream), SQL_ERROR);
  std::fclose(stream);
}

TEST_F(InternalItems, CurrentSchemaIsCutToTheBuffer) {
  {
    const Env first;
    const Dbc creator(first);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(creator, Derby::shared().connectionString())));
    const Stmt stmt(creator);
    SQLExecDirect(stmt, sqlText("CREATE SCHEMA applicationschema"), SQL_NTS);
  }
  connect("CURRENTSCHEMA=APPLICATIONSCHEMA;");
  char text[32];
  SQLSMALLINT length = 0;
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, SQL_ATTR_CURRENT_SCHEMA, text, sizeof text, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "APPLICATIONSCHEMA");
  EXPECT_EQ(length, 17);
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, SQL_ATTR_CURRENT_SCHEMA, text, 6, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(text, "APPLI");
  EXPECT_EQ(text[6], 'x');  // nothing beyond the buffer
  EXPECT_EQ(length, 17);
}

TEST_F(InternalItems, UnsetSchemaIsEmpty) {
  char text[8] = "xxxxxxx";
  SQLSMALLINT length = -1;
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, SQL_ATTR_CURRENT_SCHEMA, text, sizeof text, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(length, 0);
}

TEST_F(InternalItems, ItemsAnswerOrLeaveTheBufferAlone) {
  connect();
  const Stmt stmt(dbc);
  uint32_t value = 0xA5A5A5A5;
  // No asynchronous call runs: items 5 and 6 write nothing.
  EXPECT_EQ(item(SQL_HANDLE_STMT, stmt, 5, &value), SQL_SUCCESS);
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 6, &value), SQL_SUCCESS);
  EXPECT_EQ(value, 0xA5A5A5A5);
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 2, &value), SQL_SUCCESS);
  EXPECT_EQ(value, 0xA5A5A5A5);
  // The driver's live blocks: a connected connection holds some.
  EXPECT_EQ(item(SQL_HANDLE_ENV, env, 3, &value), SQL_SUCCESS);
  EXPECT_GT(value, 0U);
  EXPECT_LT(value, 0xA5A5A5A5);
  value = 7;
  EXPECT_EQ(item(SQL_HANDLE_ENV, env, 7, &value), SQL_SUCCESS);

  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 42, &value), SQL_NO_DATA);
  EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 2, nullptr), SQL_ERROR);
}

// Item 4 is the most blocks live at once; 8 and 9 say whether a unit of work ended, and whether
// a request completed, since the connection's last prepare.
TEST_F(InternalItems, PoolPeakAndThePerRequestFlags) {
  connect();
  uint32_t live = 0;
  uint32_t peak = 0;
  ASSERT_EQ(item(SQL_HANDLE_DBC, dbc, 3, &live), SQL_SUCCESS);
  ASSERT_EQ(item(SQL_HANDLE_DBC, dbc, 4, &peak), SQL_SUCCESS);
  EXPECT_GE(peak, live);
  EXPECT_GT(live, 0U);

  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  const Stmt stmt(dbc);
  const auto flags = [&] {
    uint32_t ended = 0xA5, completed = 0xA5;
    EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 8, &ended), SQL_SUCCESS);
    EXPECT_EQ(item(SQL_HANDLE_DBC, dbc, 9, &completed), SQL_SUCCESS);
    return std::pair{ended, completed};
  };
  // The prepare is deferred to the execute, so nothing has completed yet.
  ASSERT_EQ(SQLPrepare(stmt, sqlText("VALUES 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(flags(), std::pair(0U, 0U));
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  EXPECT_EQ(flags(), std::pair(0U, 1U));
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(flags(), std::pair(1U, 1U));
  ASSERT_EQ(SQLPrepare(stmt, sqlText("VALUES 2"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(flags(), std::pair(0U, 0U));
  // Reading them added nothing to the connection's diagnostics.
  SQLINTEGER records = -1;
  ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &records, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(records, 0);
}

// The text goes in through the length pointer, which the call then sets to 0.
SQLRETURN overrideSqlstate(SQLHSTMT stmt, const std::string& sqlstate) {
  std::string text = sqlstate;
  return SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_OVERRIDE_SQLSTATE, nullptr, 0,
                         reinterpret_cast<SQLSMALLINT*>(text.data()));
}

TEST_F(InternalItems, OverrideSqlstateFailsTheNextEndOfAUnitOfWorkOnce) {
  connect();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  const Stmt stmt(dbc);
  ASSERT_EQ(overrideSqlstate(stmt, "58004 and more"), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(diagnosticsOf(SQL_HANDLE_DBC, dbc).front().sqlstate, "58004");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);

  // "00000" takes back a pending override.
  ASSERT_EQ(overrideSqlstate(stmt, "40001"), SQL_SUCCESS);
  ASSERT_EQ(overrideSqlstate(stmt, "00000"), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
}

}  // namespace
}  // namespace zn8::test
