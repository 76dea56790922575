// Statements whose literals travel as parameter values, on the real server, through the exports.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row that the statement's cursor gives, each column as text; the row count after a data
// change.
Rows rowsOf(SQLHSTMT stmt) {
  Rows rows;
  // A statement without result columns has no cursor to fetch from, so the number of columns
  // decides between reading rows and asking for the row count.
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  if (columns == 0) {
    // SQLRowCount may itself give -1 for an unknown count, so -2 marks a count that was never
    // written.
    SQLLEN count = -2;
    EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
    // The count is wrapped as a single row, for example "count 3", so that queries and data
    // changes can be compared in the same way.
    return {{"count " + std::to_string(count)}};
  }
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    std::vector<std::string>& row = rows.emplace_back();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char text[64] = {};
      SQLLEN length = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &length)));
      // For a null SQLGetData sets only the length and leaves the buffer empty, so the length is
      // what tells a null from an empty string.
      row.push_back(length == SQL_NULL_DATA ? "null" : text);
    }
  }
  // The cursor must be closed before the same statement can be executed again, as the tests of
  // prepared statements do.
  SQLCloseCursor(stmt);
  return rows;
}

// One connection that substitutes literals and one that doesn't, each with a table of its own
// holding the same rows.
class Literals : public ::testing::Test {
 protected:
  struct Side {
    // Google Test's ASSERT macros return from the function and cannot be used in a constructor,
    // hence EXPECT. The attribute is set before connecting, so the connection has it from the
    // start.
    explicit Side(SQLHENV env, bool substitutes) : dbc(env) {
      if (substitutes) {
        EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_REPLACE_QUOTED_LITERALS,
                                    reinterpret_cast<SQLPOINTER>(1), SQL_IS_UINTEGER),
                  SQL_SUCCESS);
      }
      EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS)
          << dbc.message();
    }
    Dbc dbc;
    std::string table;
  };

  // Both sides get equal rows under different table names, so a change on one never shows on the
  // other. The rows include a quote inside a text, a negative price, a whole number for a decimal
  // column and a null.
  void SetUp() override {
    for (Side* side : {&on, &off}) {
      side->table = ownName("L");
      Stmt stmt(side->dbc);
      ASSERT_EQ(direct(stmt, "CREATE TABLE " + side->table +
                                 " (id INTEGER PRIMARY KEY, name VARCHAR(20), price DECIMAL(7,2))"),
                SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(direct(stmt, "INSERT INTO " + side->table +
                                 " VALUES (1, 'one', 1.50), (2, 'two', -2.25), (3, 'it''s', 30),"
                                 " (4, 'four', NULL)"),
                SQL_SUCCESS)
          << stmt.message();
    }
  }

  static SQLRETURN direct(SQLHSTMT stmt, const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  // The statement with "T" standing for the side's table.
  static std::string on_(const Side& side, std::string sql) {
    // Only a T with a space on both sides is replaced, so the T of CAST or INTEGER stays, but a T
    // at the end of a statement or beside a bracket would stay as well. The replacement begins at
    // `at + 1`, which keeps the leading space.
    for (size_t at = sql.find(" T "); at != std::string::npos; at = sql.find(" T ", at + 1)) {
      sql.replace(at + 1, 1, side.table);
    }
    return sql;
  }

  // The environment has to be declared before the two sides: they are built from it and must be
  // destroyed before it.
  Env env;
  Side on{env, true};
  Side off{env, false};
};

// The cases depend on their order, since each side's table carries changes forward. The UPDATE
// names rows 1 and 2 'uno' at 1.75, the DELETE removes row 4 and the INSERT adds row 5, so the
// last query gives rows 1, 2, 3 and 5.
TEST_F(Literals, StatementsGiveTheSameRowsAndCountsAsWithoutSubstitution) {
  // Each statement with the value bound to its markers, in order.
  const struct {
    const char* sql;
    std::vector<std::string> values;
  } cases[] = {
      {"SELECT id, name FROM T WHERE name = 'two'", {}},
      {"SELECT name FROM T WHERE name = 'it''s' OR name = 'one' ORDER BY name", {}},
      {"SELECT id FROM T WHERE price > -3 AND price < 2.5 ORDER BY id", {}},
      {"SELECT id FROM T WHERE price = 30 OR id = -1", {}},
      {"SELECT id, price FROM T WHERE id = ? AND name = 'one'", {"1"}},
      {"SELECT id FROM T WHERE name = ? OR name = 'four' OR id = ? ORDER BY id", {"two", "3"}},
      {"SELECT id FROM T WHERE UPPER(name) = UPPER(?) AND id < 5", {"FOUR"}},
      // a marker ahead of the clause whose literals are substituted
      {"SELECT id + CAST(? AS INTEGER) FROM T WHERE name = 'one' OR id = ?", {"10", "2"}},
      {"UPDATE T SET name = 'uno', price = 1.75 WHERE id = 1 OR name = ?", {"two"}},
      {"SELECT id, name, price FROM T ORDER BY id", {}},
      {"DELETE FROM T WHERE name = 'four' AND id = ?", {"4"}},
      {"INSERT INTO T (id, name, price) VALUES (?, 'five', 5.5)", {"5"}},
      {"SELECT id, name, price FROM T ORDER BY id", {}},
  };
  for (const auto& c : cases) {
    Rows results[2];
    for (int side = 0; side < 2; ++side) {
      Stmt stmt((side == 0 ? on : off).dbc);
      // ODBC reads bound buffers only at execution, so the values and lengths are copies that
      // live, without moving, until the statement has run.
      std::vector<std::string> values = c.values;
      std::vector<SQLLEN> lengths(values.size(), SQL_NTS);
      for (size_t i = 0; i < values.size(); ++i) {
        // Padding with zero bytes to 20 makes all buffers equally long, and the string's own
        // terminator is byte 21. SQL_NTS still ends the value at the first zero, so "two" is sent
        // as three characters.
        values[i].resize(20);
        // Every value is bound as VARCHAR, even where its marker stands for an integer, such as
        // "1" for the id.
        ASSERT_EQ(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                   SQL_VARCHAR, 20, 0, values[i].data(), 21, &lengths[i]),
                  SQL_SUCCESS);
      }
      ASSERT_EQ(direct(stmt, on_(side == 0 ? on : off, c.sql)), SQL_SUCCESS)
          << c.sql << ": " << stmt.message();
      results[side] = rowsOf(stmt);
    }
    EXPECT_EQ(results[0], results[1]) << c.sql;
    // Two empty results would be equal too, so this keeps a statement that finds nothing on both
    // sides from passing.
    EXPECT_FALSE(results[0].empty()) << c.sql;
  }
}

TEST_F(Literals, TheApplicationSeesOnlyItsOwnMarkers) {
  for (const SQLULEN autoIpd : {SQL_FALSE, SQL_TRUE}) {
    SCOPED_TRACE(autoIpd);
    Stmt stmt(on.dbc);
    // The values are sent by the server's description of every marker as well.
    ASSERT_EQ(
        SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, reinterpret_cast<SQLPOINTER>(autoIpd), 0),
        SQL_SUCCESS);
    // Two literals stand among the two markers: 'x' before the first and -100 between them. Sent
    // as markers as well, they would make four, with the application's own in second and fourth
    // place.
    ASSERT_EQ(SQLPrepare(stmt,
                         sqlText(on_(on,
                                     "SELECT name FROM T WHERE name <> 'x' AND id = ? AND "
                                     "price > -100 AND name <> ?")),
                         SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    SQLSMALLINT count = 0;
    // The count must be 2 and not 4, as the application knows nothing of the values added for
    // literals.
    ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    // A numbering that counted 'x' would describe parameter 1 as text, since that literal is
    // compared with the name. SQL_INTEGER shows that number 1 is the application's first marker.
    const SQLSMALLINT expected[] = {SQL_INTEGER, SQL_VARCHAR};
    for (SQLUSMALLINT number = 1; number <= 2; ++number) {
      SQLSMALLINT type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeParam(stmt, number, &type, &size, &digits, &nullable), SQL_SUCCESS)
          << stmt.message();
      EXPECT_EQ(type, expected[number - 1]) << number;
    }
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // Number 3 is past the application's last marker and must fail, even if the server was sent
    // more than two.
    EXPECT_EQ(SQLDescribeParam(stmt, 3, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY093");

    // A prepared statement runs again with other values, the literals still in their places.
    SQLINTEGER id = 1;
    char name[21] = "zzz";
    SQLLEN nameLength = SQL_NTS;
    ASSERT_EQ(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                               sizeof name, &nameLength),
              SQL_SUCCESS);
    // Row 1 passes all four conditions: its name is neither 'x' nor "zzz" and its price of 1.50 is
    // above -100.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(rowsOf(stmt), Rows{{"one"}});
    // Only the buffer changes. The bindings stay and are read again at each execution, so no new
    // SQLBindParameter is needed.
    id = 3;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(rowsOf(stmt), Rows{{"it's"}});
    // Now the second marker excludes the very row that the id selects, so no row is left. This
    // shows that both markers still get their own values.
    std::strcpy(name, "it's");
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(rowsOf(stmt), Rows{});
  }
}

TEST_F(Literals, EveryParameterSetOfAnArrayGetsTheLiterals) {
  for (Side* side : {&on, &off}) {
    Stmt stmt(side->dbc);
    SQLINTEGER ids[3] = {10, 11, 12};
    // The sets are bound column-wise, so the driver steps through the names by the buffer length
    // of 8 given to SQLBindParameter. Each name must fit in its slot with its terminator.
    char names[3][8] = {"ten", "eleven", "twelve"};
    SQLLEN nameLengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT status[3] = {};
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, names,
                               sizeof names[0], nameLengths),
              SQL_SUCCESS);
    // The literal stands between the two markers, so its value has to go between the application's
    // columns in each of the three sets.
    ASSERT_EQ(direct(stmt, on_(*side, "INSERT INTO T (id, price, name) VALUES (?, -7.5, ?)")),
              SQL_SUCCESS)
        << stmt.message();
    // The status array starts at zero, which is also the value of SQL_PARAM_SUCCESS, so it is the
    // return code above that proves the insert ran.
    EXPECT_THAT(status, ::testing::Each(SQLUSMALLINT{SQL_PARAM_SUCCESS}));
    // An array of a query's markers beside a literal.
    ASSERT_EQ(direct(stmt, on_(*side, "UPDATE T SET name = 'arr' WHERE id = ? AND name = ?")),
              SQL_SUCCESS)
        << stmt.message();
    // Each set matches the one row it inserted, and the row count is the sum over the sets, 3.
    EXPECT_EQ(rowsOf(stmt), Rows{{"count 3"}});
  }
  Rows results[2];
  for (int side = 0; side < 2; ++side) {
    Stmt stmt((side == 0 ? on : off).dbc);
    ASSERT_EQ(direct(stmt, on_(side == 0 ? on : off,
                               "SELECT id, name, price FROM T WHERE price = -7.5 ORDER BY id")),
              SQL_SUCCESS);
    // No row from SetUp has the price -7.5, so the query finds just the three inserted rows. The
    // column's two decimal places turn -7.5 into "-7.50".
    results[side] = rowsOf(stmt);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0],
            (Rows{{"10", "arr", "-7.50"}, {"11", "arr", "-7.50"}, {"12", "arr", "-7.50"}}));
}

TEST_F(Literals, RowWiseSetsGetTheLiteralsAtTheirBindOffset) {
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[8];
    SQLLEN nameLength;
  };
  // The fourth element is room for the shift below. An idLength of 0 only says that the integer
  // isn't null, while SQL_NULL_DATA makes the name of row 22 null.
  Row rows[4] = {{20, 0, "a", SQL_NTS}, {21, 0, "bb", SQL_NTS}, {22, 0, "", SQL_NULL_DATA}, {}};
  // The application's rows start one row into its buffer.
  SQLLEN offset = sizeof(Row);
  // The ranges overlap, so memmove is needed and not memcpy. Afterwards the ids are 20, 20, 21,
  // 22: ignoring the offset would read 20 twice and break the primary key, while honouring it
  // reads 20, 21 and 22.
  std::memmove(rows + 1, rows, 3 * sizeof(Row));
  for (Side* side : {&on, &off}) {
    Stmt stmt(side->dbc);
    // The size of the struct as bind type makes the binding row-wise: each set lies one Row after
    // the previous one, for values and indicators alike.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                             reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
              SQL_SUCCESS);
    // The driver keeps the address of the offset and adds its value to the bound addresses at
    // execution, so the variable must outlive the statement's run.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    // The addresses bound are those of element 0, although the first set is in element 1; the
    // offset makes up the difference.
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               &rows[0].id, 0, &rows[0].idLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0,
                               rows[0].name, sizeof rows[0].name, &rows[0].nameLength),
              SQL_SUCCESS);
    ASSERT_EQ(direct(stmt, on_(*side, "INSERT INTO T (id, price, name) VALUES (?, 8.25, ?)")),
              SQL_SUCCESS)
        << stmt.message();
  }
  Rows results[2];
  for (int side = 0; side < 2; ++side) {
    Stmt stmt((side == 0 ? on : off).dbc);
    ASSERT_EQ(direct(stmt, on_(side == 0 ? on : off,
                               "SELECT id, name, price FROM T WHERE price = 8.25 ORDER BY id")),
              SQL_SUCCESS);
    results[side] = rowsOf(stmt);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], (Rows{{"20", "a", "8.25"}, {"21", "bb", "8.25"}, {"22", "null", "8.25"}}));
}

TEST_F(Literals, ALiteralLongerThanARowOfARowWiseArrayIsRefused) {
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
  };
  // With an eight-byte SQLLEN a Row takes 16 bytes, padding included. The refused literal has 17
  // characters, and 'short' with its 5 fits.
  Row rows[2] = {{30, 0}, {31, 0}};
  Stmt stmt(on.dbc);
  ASSERT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
      SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id,
                             0, &rows[0].idLength),
            SQL_SUCCESS);
  EXPECT_EQ(direct(stmt, on_(on, "INSERT INTO T (id, name) VALUES (?, 'longer than a row')")),
            SQL_ERROR);
  // The refusal must leave the statement usable: the next insert runs with the same bindings and
  // array size, with nothing set again.
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  // The application's own descriptors are back.
  ASSERT_EQ(direct(stmt, on_(on, "INSERT INTO T (id, name) VALUES (?, 'short')")), SQL_SUCCESS)
      << stmt.message();
}

}  // namespace
}  // namespace zn8::test
