// The table of five rows of a test on the shared Derby.
#include "support/five_rows.h"

#include "support/tables.h"

namespace zn8::test {

void DerbyFiveRows::SetUp() {
  table = ownName(prefix_);
  ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER NOT NULL, name VARCHAR(20))"), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(run("INSERT INTO " + table +
                " VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four'), (5, 'five')"),
            SQL_SUCCESS)
      << stmt.message();
}

SQLRETURN DerbyFiveRows::run(const std::string& sql) { return runAfterClose(stmt, sql); }

}  // namespace zn8::test
