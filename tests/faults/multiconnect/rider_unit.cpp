// Connections that ride on a set of shared server connections, with one more of the rider's
// allocations failing each time, from its connect to its free: every call succeeds or reports
// HY001, a row that the rider was told it inserted is stored, and nothing is left behind.
#include <gmock/gmock.h>

#include <string>

#include "conn/shared/shared_fixture.h"
#include "faults/allocation_walk.h"
#include "faults/multiconnect/riders.h"
#include "platform/os/memory.h"
#include "support/derby.h"

namespace zn8::test {
namespace {

const auto* const settings = ::testing::AddGlobalTestEnvironment(new MultiConnectSettings);

int ridersMade = 0;

// A connection opens the set with no failure armed; then the rider connects with `keywords`,
// inserts a row of its own and is let go, with the allocation numbered `ordinal` failing. What the
// rider was told it stored is read back, and the opener let go, once the failure is disarmed.
Story ride(const std::string& keywords, uint64_t ordinal) {
  Story story;
  CLI_memFailAfter(0);
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc opener(env);
  EXPECT_EQ(driverConnect(opener, Derby::shared().connectionString()), SQL_SUCCESS)
      << opener.message();

  SQLHDBC rider = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  const int id = ++ridersMade;
  const std::string insert = insertRider(id);
  CLI_memFailAfter(ordinal);
  const bool inserted = [&] {
    return story.note("dbc", SQLAllocHandle(SQL_HANDLE_DBC, env, &rider), SQL_HANDLE_ENV, env) &&
           story.note("connect",
                      driverConnect(rider, Derby::shared().connectionString() + keywords),
                      SQL_HANDLE_DBC, rider) &&
           story.note("stmt", SQLAllocHandle(SQL_HANDLE_STMT, rider, &stmt), SQL_HANDLE_DBC,
                      rider) &&
           story.note("insert", SQLExecDirect(stmt, sqlText(insert), SQL_NTS), SQL_HANDLE_STMT,
                      stmt);
  }();
  // The environment stays the opener's.
  noteTheEnd(story, SQL_NULL_HENV, rider, stmt);
  story.failureMet = !CLI_memFailurePending();
  CLI_memFailAfter(0);

  if (inserted) {
    EXPECT_EQ(storedRiders(id), 1) << "reported done, but not stored";
  }
  EXPECT_TRUE(SQL_SUCCEEDED(SQLDisconnect(opener))) << opener.message();
  return story;
}

TEST(OutOfMemory, EachAllocationOfARiderFailingInTurnIsReported) {
  createRidersTable();
  for (const auto& rider : riders) {
    SCOPED_TRACE(rider.name);
    failEachAllocationInTurn([&](uint64_t ordinal) { return ride(rider.keywords, ordinal); }, 40);
  }
}

}  // namespace
}  // namespace zn8::test
