// A cursor works out once how its columns reach their bindings, and a closed cursor leaves that
// plan to the connection's next one: these queries, opened in turn on one connection with the
// same buffers bound, must each come back whole, whether their columns are those the plan was
// made for or not.
#include <gmock/gmock.h>

#include <cstring>

#include "support/tables.h"

namespace zn8::test {
namespace {

// Two rows of each query, as the bound number and the bound text show them.
struct Rows {
  std::string first, second;
  bool operator==(const Rows&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rows& rows) {
  return out << "{" << rows.first << " | " << rows.second << "}";
}

struct Query {
  const char* columns;  // of the table, in key order
  Rows expected;
};

// Each query differs from the one before in a column's type, length or scale, so that a plan
// taken from the last cursor without looking would copy or convert the wrong bytes.
const Query queries[] = {
    {"i, d52", {{"7 -123.45"}, {"-8 0.05"}}},
    {"i, d52", {{"7 -123.45"}, {"-8 0.05"}}},
    {"b, d94", {{"-9000000000 12345.6789"}, {"9000000001 -0.0001"}}},
    {"s, v", {{"12 h\xC3\xA9"}, {"-13 null"}}},
    {"i, ts", {{"7 2026-12-30 07:30:00.123456"}, {"-8 1999-01-01 00:00:00.000000"}}},
    {"b, i", {{"-9000000000 7"}, {"9000000001 -8"}}},
    {"i, b", {{"7 -9000000000"}, {"-8 9000000001"}}},
    {"i, d52", {{"7 -123.45"}, {"-8 0.05"}}},
};

class KeptPlan : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    table = createOwnTable("PLAN",
                           "k INT, i INT, b BIGINT, s SMALLINT, d52 DECIMAL(5,2),"
                           " d94 DECIMAL(9,4), v VARCHAR(20), ts TIMESTAMP",
                           "(1, 7, -9000000000, 12, -123.45, 12345.6789, 'h\xC3\xA9',"
                           " '2026-12-30 07:30:00.123456'), (2, -8, 9000000001, -13, 0.05,"
                           " -0.0001, NULL, '1999-01-01 00:00:00')");
  }

  void SetUp() override {
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }

  static SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  void bind(SQLHSTMT stmt, char* text) {
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SBIGINT, &number, 0, &numberLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, text, 40, &textLength), SQL_SUCCESS);
  }

  // Runs `query` on `stmt`, bound to `text`, and reads its two rows.
  Rows read(SQLHSTMT stmt, const Query& query, const char* text) {
    Rows rows;
    if (exec(stmt, "SELECT " + std::string(query.columns) + " FROM " + table + " ORDER BY k") !=
        SQL_SUCCESS)
      return {"execute failed", diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message};
    for (std::string* row : {&rows.first, &rows.second}) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc != SQL_SUCCESS) {
        *row = "fetch " + std::to_string(rc);
        continue;
      }
      *row = std::to_string(number) + " " +
             (textLength == SQL_NULL_DATA ? "null" : std::string(text, size_t(textLength)));
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return rows;
  }

  static inline std::string table;
  Env env;
  Dbc dbc{env};
  SQLBIGINT number = 0;
  SQLLEN numberLength = 0, textLength = 0;
};

TEST_F(KeptPlan, QueriesOpenedInTurnOnOneStatementComeBackWhole) {
  Stmt stmt(dbc);
  char text[40] = {};
  bind(stmt, text);
  for (const Query& query : queries)
    EXPECT_EQ(read(stmt, query, text), query.expected) << query.columns;
}

TEST_F(KeptPlan, QueriesOnAStatementAllocatedAfreshComeBackWhole) {
  char text[40] = {};
  for (const Query& query : queries) {
    Stmt stmt(dbc);
    bind(stmt, text);
    EXPECT_EQ(read(stmt, query, text), query.expected) << query.columns;
  }
}

TEST_F(KeptPlan, AColumnBoundAnewBetweenTwoCursorsReachesItsNewBuffer) {
  Stmt stmt(dbc);
  char before[40] = {}, after[40] = {};
  bind(stmt, before);
  EXPECT_EQ(read(stmt, queries[0], before), queries[0].expected);
  bind(stmt, after);
  std::memset(before, 0, sizeof before);
  EXPECT_EQ(read(stmt, queries[0], after), queries[0].expected);
  EXPECT_STREQ(before, "");
}

}  // namespace
}  // namespace zn8::test
