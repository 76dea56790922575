// The riders that the fault tests of shared server connections take through their faults, and the
// table that each inserts a row of its own into.
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "faults/conversation.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

// A connection that rides on the set that another opened, and one that opens its own because a
// setting of its differs.
struct Rider {
  const char* name;
  std::string keywords;
};

inline const Rider riders[] = {
    {"a rider with the opener's settings, on the set", ""},
    {"a rider whose schema differs, on a connection of its own", "CurrentSchema=RIDE;"},
};

inline void createRidersTable() {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc setup(env);
  ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
  Stmt create(setup);
  ASSERT_EQ(SQLExecDirect(create, sqlText("CREATE TABLE ride.riders (id INTEGER)"), SQL_NTS),
            SQL_SUCCESS)
      << create.message();
}

inline std::string insertRider(int id) {
  return "INSERT INTO ride.riders VALUES (" + std::to_string(id) + ")";
}

// The rows of the rider numbered `id`, counted on an environment of its own, and so on a set of
// its own; -1 when the count fails.
inline int storedRiders(int id) {
  return countOn(Derby::shared().connectionString(),
                 "SELECT COUNT(*) FROM ride.riders WHERE id = " + std::to_string(id));
}

}  // namespace zn8::test
