// Concurrency by values on the real server, over each of its column types, against a second
// connection: the cursor's own changes count as its own, and every change by another connection is
// found, trailing blanks and fractions of a second included. Every outcome is read back from the
// table on the other connection after the commit.
#include <gmock/gmock.h>

#include <cstring>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

using Connection = DerbyConnection;

constexpr SQLULEN rows = 3;

struct ValueCase {
  const char* type;
  const char* initial;  // an SQL literal, in every row
  const char* other;    // what the other connection, or the cursor, sets in row 2
  const char* given;    // the same value as the application gives it, as text; null: NULL
};

// Differences that equality in SQL alone doesn't see are among them: trailing blanks of a varying
// string, and fractions of a second to the nanosecond, which the server holds and sends.
const ValueCase valueCases[] = {
    {"INTEGER", "5", "6", "6"},
    {"INTEGER", "NULL", "7", "7"},
    {"INTEGER", "5", "NULL", nullptr},
    {"DOUBLE", "0.1", "0.2", "0.2"},
    {"REAL", "0.1", "0.2", "0.2"},
    {"DECIMAL(10,3)", "1.250", "1.251", "1.251"},
    {"BIGINT", "9007199254740993", "9007199254740994", "9007199254740994"},
    {"TIMESTAMP", "TIMESTAMP('2024-01-02 03:04:05')", "TIMESTAMP('2024-01-02 03:04:06')",
     "2024-01-02 03:04:06"},
    {"TIMESTAMP", "TIMESTAMP('2024-01-02 03:04:05.123456')",
     "TIMESTAMP('2024-01-02 03:04:05.123457')", "2024-01-02 03:04:05.123457"},
    {"TIMESTAMP", "TIMESTAMP('2024-01-02 03:04:05.123456789')",
     "TIMESTAMP('2024-01-02 03:04:05.123457')", "2024-01-02 03:04:05.123457"},
    {"TIMESTAMP", "TIMESTAMP('2024-01-02 03:04:05.123456789')",
     "TIMESTAMP('2024-01-02 03:04:05.123456788')", "2024-01-02 03:04:05.123456788"},
    {"TIME", "TIME('03:04:05')", "TIME('03:04:06')", "03:04:06"},
    {"DATE", "DATE('2024-01-02')", "DATE('2024-01-03')", "2024-01-03"},
    {"CHAR(5)", "'ab'", "'ac'", "ac"},
    {"VARCHAR(10)", "'ab  '", "'ab'", "ab"},
    {"VARCHAR(10)", "''", "' '", " "},
    {"VARCHAR(10)", "'ab'", "'ab '", "ab "},
    {"VARCHAR(10)", "'\xC3\xA4\xC3\xB6\xE2\x82\xAC'", "'\xC3\xA4\xC3\xB6'", "\xC3\xA4\xC3\xB6"},
    {"CHAR(4) FOR BIT DATA", "X'01020304'", "X'01020305'", "01020305"},
    {"VARCHAR(4) FOR BIT DATA", "X'0102'", "X'010220'", "010220"},
    {"BOOLEAN", "TRUE", "FALSE", "0"},
};

class DerbyConcurrencyValues : public testing::Test {
 protected:
  SQLRETURN run(Stmt& on, const std::string& sql) {
    SQLFreeStmt(on, SQL_CLOSE);
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // A table of three rows of the value, in place of the last one.
  void create(const ValueCase& c) {
    if (!table.empty()) {
      EXPECT_EQ(run(stmt, "DROP TABLE " + table), SQL_SUCCESS) << stmt.message();
    }
    table = ownName("BYVALUES");
    ASSERT_EQ(run(stmt, "CREATE TABLE " + table + " (id INTEGER NOT NULL PRIMARY KEY, v " + c.type +
                            ", n INTEGER)"),
              SQL_SUCCESS)
        << stmt.message();
    const std::string v = c.initial;
    ASSERT_EQ(run(stmt, "INSERT INTO " + table + " VALUES (1, " + v + ", 10), (2, " + v +
                            ", 20), (3, " + v + ", 30)"),
              SQL_SUCCESS)
        << stmt.message();
  }

  // A keyset-driven cursor by values over the table, rowset of three, with the ids and the numbers
  // bound, and the values too when `bindValues`; the first rowset fetched.
  void open(bool bindValues) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    ASSERT_EQ(run(stmt, "SELECT id, v, n FROM " + table), SQL_SUCCESS) << stmt.message();
    SQLULEN concurrency = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    ASSERT_EQ(concurrency, SQL_CONCUR_VALUES);
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths);
    if (bindValues) SQLBindCol(stmt, 2, SQL_C_CHAR, values, sizeof values[0], valueLengths);
    SQLBindCol(stmt, 3, SQL_C_SLONG, numbers, 0, numberLengths);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  }

  // The table's rows in the order of their ids, read on the other connection after the commit.
  std::vector<std::string> tableRows() {
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    Stmt reader(other);
    EXPECT_EQ(run(reader, "SELECT id, v, n FROM " + table + " ORDER BY id"), SQL_SUCCESS)
        << reader.message();
    std::vector<std::string> all;
    SQLCHAR id[12], v[64], n[12];
    SQLLEN lengths[3];
    SQLBindCol(reader, 1, SQL_C_CHAR, id, sizeof id, &lengths[0]);
    SQLBindCol(reader, 2, SQL_C_CHAR, v, sizeof v, &lengths[1]);
    SQLBindCol(reader, 3, SQL_C_CHAR, n, sizeof n, &lengths[2]);
    const auto text = [&](const SQLCHAR* value, SQLLEN length) {
      return length == SQL_NULL_DATA
                 ? std::string("-")
                 : "[" + std::string(reinterpret_cast<const char*>(value)) + "]";
    };
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      all.push_back(text(id, lengths[0]) + text(v, lengths[1]) + text(n, lengths[2]));
    }
    return all;
  }

  // The rows as the other connection sees the values given, row 2's value as `second`.
  std::vector<std::string> expected(const ValueCase& c, const char* second,
                                    std::vector<std::pair<int, int>> numbersById) {
    Stmt reader(other);
    EXPECT_EQ(run(reader, std::string("VALUES (CAST(") + c.initial + " AS " + c.type +
                              ")), (CAST(" + second + " AS " + c.type + "))"),
              SQL_SUCCESS)
        << reader.message();
    std::vector<std::string> shown;
    SQLCHAR v[64];
    SQLLEN length = 0;
    SQLBindCol(reader, 1, SQL_C_CHAR, v, sizeof v, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      shown.push_back(
          length == SQL_NULL_DATA ? "-" : "[" + std::string(reinterpret_cast<char*>(v)) + "]");
    }
    EXPECT_EQ(shown.size(), 2U);
    std::vector<std::string> all;
    for (const auto& [id, n] : numbersById) {
      all.push_back("[" + std::to_string(id) + "]" + shown[id == 2 ? 1 : 0] + "[" +
                    std::to_string(n) + "]");
    }
    return all;
  }

  void expectRowChanged(SQLRETURN rc, SQLUSMALLINT status, size_t row) {
    EXPECT_EQ(rc, SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(statuses[row], status);
  }

  void expectConflict(SQLRETURN rc, size_t row) {
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
    const std::vector<Diagnostic> records = stmt.diagnostics();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].sqlstate, "01001") << records[0].message;
    EXPECT_EQ(statuses[row], SQL_ROW_ERROR);
  }

  Env env;
  Connection dbc{env};
  Connection other{env};
  Stmt stmt{dbc};
  std::string table;
  SQLINTEGER ids[rows] = {};
  SQLLEN idLengths[rows] = {};
  SQLCHAR values[rows][64] = {};
  SQLLEN valueLengths[rows] = {};
  SQLINTEGER numbers[rows] = {};
  SQLLEN numberLengths[rows] = {};
  SQLUSMALLINT statuses[rows] = {};
};

// Nobody else on the table: the cursor changes a row twice, every row twice, and deletes a row it
// changed, each without a conflict; then the same with the value itself changed by the cursor.
TEST_F(DerbyConcurrencyValues, TheCursorsOwnChangesAreNoConflict) {
  for (const ValueCase& c : valueCases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.initial << " -> " << c.other);
    ASSERT_NO_FATAL_FAILURE(create(c));
    ASSERT_NO_FATAL_FAILURE(open(false));
    for (const SQLINTEGER plus : {1, 2}) {
      for (size_t row = 0; row < rows; ++row) numbers[row] = SQLINTEGER(10 * (row + 1)) + plus;
      EXPECT_EQ(SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
          << "every row, time " << plus << ": " << stmt.message();
    }
    numbers[1] = 23;
    expectRowChanged(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ROW_UPDATED, 1);
    expectRowChanged(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ROW_DELETED, 1);
    EXPECT_EQ(tableRows(), expected(c, c.initial, {{1, 12}, {3, 32}}));

    ASSERT_NO_FATAL_FAILURE(create(c));
    ASSERT_NO_FATAL_FAILURE(open(true));
    if (c.given) {
      std::strcpy(reinterpret_cast<char*>(values[1]), c.given);
      valueLengths[1] = SQL_NTS;
    } else {
      valueLengths[1] = SQL_NULL_DATA;
    }
    expectRowChanged(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ROW_UPDATED, 1);
    numbers[1] = 24;
    expectRowChanged(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ROW_UPDATED, 1);
    EXPECT_EQ(tableRows(), expected(c, c.other, {{1, 10}, {2, 24}, {3, 30}}));
    ASSERT_NO_FATAL_FAILURE(open(true));
    numbers[1] = 25;
    expectRowChanged(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ROW_UPDATED, 1);
    expectRowChanged(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ROW_DELETED, 1);
    EXPECT_EQ(tableRows(), expected(c, c.other, {{1, 10}, {3, 30}}));
  }
}

// Another connection changes the value of row 2 after the fetch, or after the cursor's own change
// of the row: the update and the delete through the cursor find it, and the other change stays.
TEST_F(DerbyConcurrencyValues, AnotherConnectionsChangeIsFound) {
  for (const ValueCase& c : valueCases) {
    for (const bool ownFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.type << " " << c.initial << " -> " << c.other
                                      << (ownFirst ? ", after a change of its own" : ""));
      ASSERT_NO_FATAL_FAILURE(create(c));
      ASSERT_NO_FATAL_FAILURE(open(false));
      if (ownFirst) {
        numbers[1] = 21;
        expectRowChanged(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ROW_UPDATED, 1);
      }
      Stmt change(other);
      ASSERT_EQ(run(change, "UPDATE " + table + " SET v = " + c.other + " WHERE id = 2"),
                SQL_SUCCESS)
          << change.message();
      numbers[1] = 99;
      expectConflict(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), 1);
      expectConflict(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), 1);
      EXPECT_EQ(tableRows(), expected(c, c.other, {{1, 10}, {2, ownFirst ? 21 : 20}, {3, 30}}));
    }
  }
}

}  // namespace
}  // namespace zn8::test
