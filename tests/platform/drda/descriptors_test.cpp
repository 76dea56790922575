// Descriptors of result columns that the driver refuses to read, as a scripted server sends them.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// A decimal whose scale exceeds its precision, or whose precision exceeds what a packed or zoned
// decimal holds, makes the reply malformed, which ends the conversation; the largest sound one is
// read.
TEST(Descriptors, DecimalsThatNoConversionCouldReadMakeTheReplyMalformed) {
  const struct {
    Column column;
    std::string sqlstate;  // empty: the value is read, and its text ends in `read`
    std::string read = {};
  } cases[] = {
      {{"D", WireType::Decimal, 63, 63}, "", "00012345"},
      {{"D", WireType::Zoned, 63, 2}, "", "123.45"},
      {{"D", WireType::Decimal, 64, 2}, "40003"},
      {{"D", WireType::Zoned, 64, 0}, "40003"},
      {{"D", WireType::Decimal, 5, 6}, "40003"},
  };
  ScriptedServer server;
  Env env;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column.length << ", " << int(c.column.scale));
    server.on("FROM t", {.query = {.columns = {c.column}, .rows = {{int64_t{12345}}}}});
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText("SELECT d FROM t"), SQL_NTS);
    if (!c.sqlstate.empty()) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate);
      EXPECT_THAT(stmt.message(), testing::HasSubstr("a decimal has the precision"));
      continue;
    }
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    char text[80] = "";
    SQLLEN length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length)))
        << stmt.message();
    EXPECT_THAT(text, testing::EndsWith(c.read));
  }
}

}  // namespace
}  // namespace zn8::test
