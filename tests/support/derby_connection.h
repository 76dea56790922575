// A connection of an ODBC 3 application to the shared Derby, through the exported functions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {

// Connected on construction, with `keywords` (each ending in a semicolon) after the server's own.
struct DerbyConnection : Dbc {
  explicit DerbyConnection(SQLHENV env, const std::string& keywords = "") : Dbc(env) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString() + keywords), SQL_SUCCESS)
        << message();
  }
};

}  // namespace zn8::test
