// Values given at execution that are abandoned leave nothing behind: no memory, no spill file.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "platform/os/memory.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Abandons a half-supplied statement three times on one connection and compares resource counts
// around each round. Descriptors are counted by listing /proc/self/fd, which includes the one the
// listing itself opens, so a count means something only against another from here.
size_t openDescriptors() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                              std::filesystem::directory_iterator{}));
}

TEST(DataAtExecutionLifetime, AbandonedValuesLeaveNoMemoryOrFileBehind) {
  // 250000 bytes exceed the 32000 threshold set at connect yet fit the CLOB's 1000000.
  const std::string value(250000, 'x');
  size_t before = 0;
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "LOBFileThreshold=32000;"),
              SQL_SUCCESS)
        << dbc.message();
    // Taken after the connect, so the connection's own descriptors are in the baseline.
    before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
      SQLHSTMT stmt = SQL_NULL_HSTMT;
      ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
      // Bound by address and read at execution, so it must stay in scope until then.
      SQLLEN atExecution = SQL_DATA_AT_EXEC;
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 1000000, 0, SQLPOINTER(0), 0,
                       &atExecution);
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, SQLPOINTER(1), 0,
                       &atExecution);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("VALUES CAST(? AS CLOB(1M)), CAST(? AS VARCHAR(10))"),
                              SQL_NTS),
                SQL_NEED_DATA);
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
      // Beyond the threshold: the value is in a spill file now.
      ASSERT_EQ(SQLPutData(stmt, const_cast<char*>(value.data()), SQLLEN(value.size())),
                SQL_SUCCESS);
      // Ends the first value and asks for the second, which is never sent, so the statement is
      // freed while still needing data.
      ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
      EXPECT_GT(openDescriptors(), before);
      ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
      EXPECT_EQ(openDescriptors(), before);
    }
  }
  // Checked outside the block, once dbc and env are destroyed.
  EXPECT_EQ(CLI_memBlockCount(), 0U);
}

}  // namespace
}  // namespace zn8::test
