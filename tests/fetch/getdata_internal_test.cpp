// SQLGetDataInternal on the real server: the whole value in the driver's buffer, terminated.
#include <gmock/gmock.h>

#include <cstring>
#include <memory>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Runs one query whose single row holds a long text, an integer, a NULL, binary data and a CLOB,
// then reads the columns in ascending order through SQLGetDataInternal. Each call passes the
// address of a pointer and a buffer length of 0, and the test reads the data through the pointer
// it gets back. The fixture connects and allocates the statement before each test, so the body
// starts at the query.
class GetDataInternal : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    statement = std::make_unique<Stmt>(dbc);
  }

  // Members are destroyed in reverse order: the statement, then the connection, then the
  // environment each depends on.
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> statement;
};

// Longer than any buffer SQLGetData would be given, with a character of two bytes at its end.
TEST_F(GetDataInternal, ReturnsTheWholeValueTerminatedAndAgainFromItsStart) {
  Stmt& stmt = *statement;
  // In UTF-8 this is 30000 + 2 = 30002 bytes, which still fits the VARCHAR(32000) cast.
  const std::string text = std::string(30000, 'x') + "é";
  const std::string query = "VALUES (CAST('" + text +
                            "' AS VARCHAR(32000)), 42, "
                            "CAST(NULL AS INTEGER), CAST(X'00FF10' AS VARCHAR(8) FOR BIT DATA), "
                            "CAST('" +
                            text + "' AS CLOB(1M)))";
  ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  for (int round = 0; round < 2; ++round) {
    SQLPOINTER value = nullptr;
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetDataInternal(stmt, 1, SQL_C_CHAR, &value, 0, &length), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(length, SQLLEN(text.size()));
    ASSERT_NE(value, nullptr);
    // No length is passed, so the comparison holds only if the first zero byte comes right after
    // the text.
    EXPECT_EQ(std::string(static_cast<const char*>(value)), text) << "terminated, round " << round;
  }

  SQLPOINTER value = nullptr;
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetDataInternal(stmt, 2, SQL_C_SLONG, &value, 0, &length), SQL_SUCCESS)
      << stmt.message();
  SQLINTEGER number = 0;
  std::memcpy(&number, value, sizeof number);
  EXPECT_EQ(number, 42);

  ASSERT_EQ(SQLGetDataInternal(stmt, 3, SQL_C_SLONG, &value, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  // With no indicator pointer there is nowhere to report the NULL, hence 22002.
  EXPECT_EQ(SQLGetDataInternal(stmt, 3, SQL_C_SLONG, &value, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "22002");
  EXPECT_EQ(value, nullptr) << "a failure hands out no buffer";

  ASSERT_EQ(SQLGetDataInternal(stmt, 4, SQL_C_BINARY, &value, 0, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, 3);
  // Both strings need the explicit 3, since the first byte is zero and would otherwise end them
  // empty.
  EXPECT_EQ(std::string(static_cast<const char*>(value), 3), std::string("\0\xff\x10", 3));

  // A LOB value, once: the cursor may not keep it for a second reading.
  ASSERT_EQ(SQLGetDataInternal(stmt, 5, SQL_C_CHAR, &value, 0, &length), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(length, SQLLEN(text.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(value)), text);
}

}  // namespace
}  // namespace zn8::test
