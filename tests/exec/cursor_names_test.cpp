// The names that an application gives cursors, and the names it reads back.
#include <gmock/gmock.h>

#include <cstring>

#include "support/app_code_page.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

// Sets and reads cursor names through the narrow and wide ODBC calls on a Derby server. The
// helpers turn a return code and its diagnostics into one string, so that a test compares either a
// name or an SQLSTATE. The first tests give names and check folding, quoting, length and
// uniqueness. The later ones read names that the driver makes itself, which a statement has before
// it runs, and use one in a positioned update.
class CursorNames : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  }

  // The SQLSTATE of setting a name, "" on success.
  static std::string set(SQLHSTMT stmt, const std::string& name, SQLSMALLINT length = SQL_NTS) {
    // Success with a warning counts as a refusal here too. The first record is taken with at(0),
    // which throws if the call left none.
    const SQLRETURN rc = SQLSetCursorName(stmt, sqlText(name), length);
    return rc == SQL_SUCCESS ? "" : diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0).sqlstate;
  }

  // Reads the name, or "error " and the SQLSTATE, so that a failure can't pass for a name. A
  // warning is an error here as well.
  static std::string get(SQLHSTMT stmt) {
    SQLCHAR name[200] = {};
    SQLSMALLINT length = -1;
    const SQLRETURN rc = SQLGetCursorName(stmt, name, sizeof name, &length);
    if (rc != SQL_SUCCESS) return "error " + diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0).sqlstate;
    // The length told must leave out the terminator.
    EXPECT_EQ(length, SQLSMALLINT(std::strlen(reinterpret_cast<char*>(name))));
    return reinterpret_cast<char*>(name);
  }

  // Names beyond ASCII are read back as an application of UTF-8 has them.
  const CodePageVariable utf8{"1208"};
  // Members are built in the order of their declaration, so the code page is set before the
  // environment and the connection exist.
  Env env;
  Dbc dbc{env};
};

TEST_F(CursorNames, NamesAreCheckedAndKeptAsTheRulesSay) {
  struct Case {
    std::string given;
    std::string outcome;  // the name read back, or the SQLSTATE of the refusal
  };
  // Plain names are folded to upper case and lose the blanks around them, while quoted ones keep
  // their case. 128 characters are the most, counted before blanks are cut: 128 letters and one
  // blank are refused. SQLCUR1 and SQL_CURA are refused, but SQLCURJ1 and the shorter SQLCU are
  // taken.
  const Case cases[] = {
      {"abc", "ABC"},
      {"\"abc\"", "abc"},
      {"  \tmixed_Case9 ", "MIXED_CASE9"},
      {std::string(128, 'a'), std::string(128, 'A')},
      {std::string(128, 'a').append(1, ' '), "34000"},
      {"SQLCUR1", "34000"},
      {"SQL_CURA", "34000"},
      {"SQLCURJ1", "SQLCURJ1"},
      {"SQLCU", "SQLCU"},
      {"1abc", "34000"},
      {"a-b", "34000"},
      {"\"", "34000"},
      {"\"abc", "34000"},
      {"", "34000"},
      {"   ", "34000"},
  };
  for (const auto& [given, outcome] : cases) {
    // A new statement for each case, freed at the end of the pass, keeps one case's name from
    // clashing with another's.
    Stmt stmt(dbc);
    const std::string state = set(stmt, given);
    EXPECT_EQ(state.empty() ? get(stmt) : state, outcome) << given;
  }
}

// Quotes around nothing pass the check that refuses an empty unquoted name with 34000; the missing
// name shows only when it is read.
TEST_F(CursorNames, AnEmptyQuotedNameIsSetButCannotBeRead) {
  Stmt stmt(dbc);
  EXPECT_EQ(set(stmt, "\"\""), "");
  EXPECT_EQ(get(stmt), "error HY015");
}

TEST_F(CursorNames, ANameIsUniqueOnItsConnectionOnly) {
  Stmt first(dbc), second(dbc);
  EXPECT_EQ(set(first, "shared"), "");
  // Names are compared after folding: both texts become SHARED.
  EXPECT_EQ(set(second, "SHARED"), "34000");
  EXPECT_EQ(set(first, "shared"), "") << "a statement may name itself again";

  // The first connection still holds the name here, so its acceptance shows that another
  // connection has names of its own, even under the same environment.
  Dbc other(env);
  ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
  Stmt elsewhere(other);
  EXPECT_EQ(set(elsewhere, "shared"), "");
}

TEST_F(CursorNames, ArgumentsAreCheckedBeforeTheName) {
  Stmt stmt(dbc);
  EXPECT_EQ(SQLSetCursorName(stmt, nullptr, SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY009");
  // -5 is neither a length nor SQL_NTS.
  EXPECT_EQ(set(stmt, "abc", -5), "HY090");
  // An explicit length ends the name before its terminator: 3 of "abcdef" gives ABC. The refused
  // calls before it don't keep the statement from being named.
  EXPECT_EQ(set(stmt, "abcdef", 3), "");
  EXPECT_EQ(get(stmt), "ABC");
}

TEST_F(CursorNames, ReadingCutsWithAWarningAndReportsTheWholeLength) {
  Stmt stmt(dbc);
  ASSERT_EQ(set(stmt, "seventy"), "");
  // Four bytes hold three characters and the terminator, so SEVENTY is cut to SEV while the length
  // told is 7. The x's make sure that the terminator is written by the call.
  SQLCHAR name[4] = {'x', 'x', 'x', 'x'};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetCursorName(stmt, name, sizeof name, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_STREQ(reinterpret_cast<char*>(name), "SEV");
  EXPECT_EQ(length, 7);

  length = 99;
  EXPECT_EQ(SQLGetCursorName(stmt, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 7) << "without a buffer the length is still told";
  EXPECT_EQ(SQLGetCursorName(stmt, name, -1, &length), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY090");

  // The wide call takes its buffer length in characters, not bytes: 10 hold the 7 and their
  // terminator.
  SQLWCHAR wide[10] = {};
  EXPECT_EQ(SQLGetCursorNameW(stmt, wide, 10, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(wide[0], u'S');
}

TEST_F(CursorNames, WideNamesAreCheckedAsNarrowOnes) {
  Stmt stmt(dbc);
  SQLWCHAR name[] = {u'w', u'\u00e9', u'd', 0};
  EXPECT_EQ(SQLSetCursorNameW(stmt, name, SQL_NTS), SQL_ERROR) << "not an identifier";
  EXPECT_EQ(stmt.sqlstate(), "34000");
  // Inside quotes the same letter is allowed. It is read back in UTF-8, where this name of two
  // characters takes three bytes.
  SQLWCHAR quoted[] = {u'"', u'w', u'\u00e9', u'"', 0};
  ASSERT_EQ(SQLSetCursorNameW(stmt, quoted, SQL_NTS), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(get(stmt), "w\xC3\xA9");
}

// A statement has its name before it runs: the same one is read again, as a wide name counted in
// characters, and a positioned statement that names it changes the row of the cursor that opens.
TEST_F(CursorNames, AStatementIsNamedBeforeItRunsAndKeepsThatName) {
  Stmt stmt(dbc), other(dbc);
  // Nothing has been prepared or executed yet, so the driver has to make a name for this read and
  // give the same one afterwards.
  const std::string name = get(stmt);
  EXPECT_THAT(name, testing::MatchesRegex("SQL_CUR[A-Z0-9_]+"));
  EXPECT_EQ(get(stmt), name);
  EXPECT_NE(get(other), name);

  SQLWCHAR wide[4] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetCursorNameW(stmt, wide, 4, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(length, SQLSMALLINT(name.size()));
  EXPECT_EQ(std::u16string(wide, wide + 3), std::u16string(name.begin(), name.begin() + 3));

  // The result is left unchecked because the table may not exist yet.
  SQLExecDirect(other, sqlText("DROP TABLE csmn_p"), SQL_NTS);
  ASSERT_EQ(SQLExecDirect(other, sqlText("CREATE TABLE csmn_p (id INT, name VARCHAR(8))"), SQL_NTS),
            SQL_SUCCESS)
      << other.message();
  ASSERT_EQ(
      SQLExecDirect(other, sqlText("INSERT INTO csmn_p VALUES (1, 'one'), (2, 'two')"), SQL_NTS),
      SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(stmt, sqlText("SELECT id, name FROM csmn_p FOR UPDATE"), SQL_NTS)))
      << stmt.message();
  // A positioned update needs the cursor to stand on a row, so the fetch comes before it. The
  // update runs on another statement of the same connection, where the cursor's name is known.
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(get(stmt), name) << "the section keeps the name that the statement was told";
  const std::string change = "UPDATE csmn_p SET name = 'uno' WHERE CURRENT OF " + name;
  EXPECT_EQ(SQLExecDirect(other, sqlText(change), SQL_NTS), SQL_SUCCESS) << other.message();
  SQLFreeStmt(stmt, SQL_CLOSE);

  // Reads through a separate connection, so the check doesn't rest on what the changing connection
  // sees of its own work.
  Dbc reader(env);
  ASSERT_EQ(driverConnect(reader, Derby::shared().connectionString()), SQL_SUCCESS);
  Stmt read(reader);
  ASSERT_EQ(SQLExecDirect(read, sqlText("SELECT name FROM csmn_p ORDER BY id"), SQL_NTS),
            SQL_SUCCESS);
  std::vector<std::string> names;
  // Room for the eight characters of the column and a terminator.
  SQLCHAR text[9];
  SQLBindCol(read, 1, SQL_C_CHAR, text, sizeof text, nullptr);
  while (SQLFetch(read) == SQL_SUCCESS) names.emplace_back(reinterpret_cast<char*>(text));
  EXPECT_THAT(names, testing::ElementsAre("uno", "two"));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

TEST_F(CursorNames, APreparedQueryIsKnownByTheNameOfItsSection) {
  Stmt query(dbc);
  ASSERT_EQ(SQLPrepare(query, sqlText("SELECT 1 FROM SYSIBM.SYSDUMMY1"), SQL_NTS), SQL_SUCCESS)
      << query.message();
  const std::string name = get(query);
  // Once prepared, the name has a stricter form than the one expected of a statement that has not
  // been prepared.
  EXPECT_THAT(name, testing::MatchesRegex("SQL_CURS[HN][0-9]{3}C[0-9]+"));

  Stmt other(dbc);
  ASSERT_EQ(SQLPrepare(other, sqlText("SELECT 2 FROM SYSIBM.SYSDUMMY1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_NE(get(other), name) << "each statement has its own section";

  // Executing the query opens its cursor, and nothing closes it before the attempt to rename it.
  ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
  EXPECT_EQ(set(query, "late"), "24000") << "not while its cursor is open";
}

// ODBC 3 names every statement's cursor, whatever the statement ran.
TEST_F(CursorNames, AnExecutedStatementWithoutACursorIsStillNamed) {
  Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE csmn_t"), SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CREATE TABLE csmn_t (n INT)"), SQL_NTS)))
      << stmt.message();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("INSERT INTO csmn_t VALUES 1"), SQL_NTS)));
  // Neither CREATE TABLE nor INSERT opens a cursor, yet reading the name must succeed, so just the
  // general form of the name is asked for.
  EXPECT_THAT(get(stmt), testing::MatchesRegex("SQL_CUR[A-Z0-9_]+"));
}

}  // namespace
}  // namespace zn8::test
