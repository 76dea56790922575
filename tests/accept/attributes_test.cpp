// Statement attributes as an application that saves and restores them sees them on the real server.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Every integer attribute reads its default, takes that default back, and keeps it. Bookmarks are
// left out: a server without scrollable cursors refuses them even to be read.
TEST(AttributeDefaults, EveryIntegerAttributeTakesBackItsOwnDefault) {
  const SQLINTEGER attributes[] = {
      SQL_ATTR_ASYNC_ENABLE,
      SQL_ATTR_CONCURRENCY,
      SQL_ATTR_CURSOR_SCROLLABLE,
      SQL_ATTR_CURSOR_SENSITIVITY,
      SQL_ATTR_CURSOR_TYPE,
      SQL_ATTR_ENABLE_AUTO_IPD,
      SQL_ATTR_KEYSET_SIZE,
      SQL_ATTR_MAX_LENGTH,
      SQL_ATTR_MAX_ROWS,
      SQL_ATTR_NOSCAN,
      SQL_ATTR_PARAM_BIND_TYPE,
      SQL_ATTR_PARAMSET_SIZE,
      SQL_ATTR_QUERY_TIMEOUT,
      SQL_ATTR_RETRIEVE_DATA,
      SQL_ATTR_ROW_ARRAY_SIZE,
      SQL_ATTR_ROW_BIND_TYPE,
      SQL_ATTR_SIMULATE_CURSOR,

      SQL_ROWSET_SIZE,
      SQL_ATTR_CURSOR_HOLD,
      SQL_ATTR_DEFERRED_PREPARE,
      SQL_ATTR_EARLYCLOSE,
      SQL_ATTR_TXN_ISOLATION,
  };
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  std::vector<std::string> faults;
  for (const SQLINTEGER attribute : attributes) {
    Stmt stmt(dbc);
    SQLULEN value = 0xDEADBEEF;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt, attribute, &value, 0, nullptr))) {
      faults.push_back(std::to_string(attribute) + " unreadable: " + stmt.sqlstate());
      continue;
    }
    const SQLRETURN rc = SQLSetStmtAttr(stmt, attribute, SQLPOINTER(value), 0);
    if (rc != SQL_SUCCESS) {
      faults.push_back(std::to_string(attribute) + " = " + std::to_string(value) +
                       " refused: " + std::to_string(rc) + " " + stmt.sqlstate());
      continue;
    }
    SQLULEN again = 0xDEADBEEF;
    SQLGetStmtAttr(stmt, attribute, &again, 0, nullptr);
    if (again != value) {
      faults.push_back(std::to_string(attribute) + " read back " + std::to_string(again) + " for " +
                       std::to_string(value));
    }
  }
  EXPECT_THAT(faults, testing::IsEmpty());
}

}  // namespace
}  // namespace zn8::test
