// Each LOB value among an execution's parameter sets has a slot of the connection's.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

TEST(LobInputSlots, OneForEachLobValueOfEachSetAndKeptForTheNext) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())));
  cliDbc* connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
  ASSERT_TRUE(connection);
  const cliLobInputSlots& slots = connection->pLobInputSlots;

  Stmt stmt(dbc);
  char data[3][4] = {"abc", "def", "ghi"};
  SQLLEN lengths[3] = {3, 3, 3};
  SQLINTEGER keys[3] = {1, 2, 3};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
      SQL_SUCCESS);
  for (SQLUSMALLINT column : {2, 3}) {
    ASSERT_EQ(SQLBindParameter(stmt, column, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BLOB, 100, 0, data,
                               sizeof data[0], lengths),
              SQL_SUCCESS);
  }
  // The slots are there before a value is sent, whatever becomes of the values.
  SQLExecDirect(stmt, sqlText("INSERT INTO t VALUES (?, ?, ?)"), SQL_NTS);
  EXPECT_EQ(slots.slots.size(), 6u);

  // A smaller execution uses the same slots.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  SQLExecDirect(stmt, sqlText("INSERT INTO t VALUES (?, ?, ?)"), SQL_NTS);
  EXPECT_EQ(slots.slots.size(), 6u);
  EXPECT_EQ(slots.used, 0u);
}

}  // namespace
}  // namespace zn8::test
