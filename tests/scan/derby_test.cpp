// Scanned statements on the real server: escape clauses translated, markers counted.
#include <atomic>

#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// A connection that is made before its first statement.
struct Connection : Dbc {
  explicit Connection(SQLHENV env) : Dbc(env) {
    EXPECT_EQ(driverConnect(*this, Derby::shared().connectionString()), SQL_SUCCESS) << message();
  }
};

class ScannedOnDerby : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> tables = 0;
    table = "S" + std::to_string(::getpid()) + "_" + std::to_string(tables++);
    ASSERT_EQ(exec("CREATE TABLE " + table + " (id INTEGER, name VARCHAR(20))"), SQL_SUCCESS)
        << stmt.message();
  }

  SQLRETURN exec(const std::string& sql) { return SQLExecDirect(stmt, sqlText(sql), SQL_NTS); }

  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
};

TEST_F(ScannedOnDerby, EscapeClausesReachTheServerTranslated) {
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES ({fn MOD(7, 4)}, {fn LCASE('ABC')})"),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (1, '{fn LCASE(x)}') -- {d }"), SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (1, {d '2001-01-01'})"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "37000");
}

TEST_F(ScannedOnDerby, MarkersAreCountedOutsideLiteralsAndComments) {
  ASSERT_EQ(SQLPrepare(stmt,
                       sqlText("SELECT * FROM " + table +
                               " WHERE name = ? AND name <> '?' /* ? */ AND id = ? -- ?\n"),
                       SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace zn8::test
