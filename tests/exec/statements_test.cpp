// Preparing and executing statements on the real server, through the exports.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/app_code_page.h"
#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// A connection that is made before its first statement.
using Connection = DerbyConnection;

// A connection of its own, and a table that no other test uses.
class Statements : public ::testing::Test {
 protected:
  // Runs statements against a Derby server through the ODBC functions and checks return codes,
  // SQLSTATEs, row counts and the rows that come back. The fixture gives each test an environment,
  // a connection, a statement and a fresh table whose primary key many checks lean on. Parameters
  // bound by bindRow read the fixture's buffers, which setRow fills before an execute. Tests that
  // need other keywords, or a connection with no past, open a further one from the same
  // environment.
  void SetUp() override {
    table = ownName("T");
    ASSERT_EQ(exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
  }

  SQLRETURN exec(const std::string& sql) { return exec(stmt, sql); }
  SQLRETURN exec(SQLHSTMT on, const std::string& sql) {
    return SQLExecDirect(on, sqlText(sql), SQL_NTS);
  }

  // Binds an integer and a text, in that order.
  void bindRow(SQLHSTMT on) {
    // The driver is given addresses, not values: id and name are read at each execute. One bindRow
    // therefore serves any number of executes, with setRow in between. The key is bound as text
    // and reaches the INTEGER column by conversion.
    ASSERT_EQ(SQLBindParameter(on, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, id,
                               sizeof id, &idLength),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLBindParameter(on, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                               sizeof name, &nameLength),
              SQL_SUCCESS);
  }
  // Changes the row for every statement that bindRow has bound, since they share the buffers. The
  // copies check no length: the number may have at most 10 characters and the text at most 20
  // bytes.
  void setRow(const char* number, const char* text) {
    std::strcpy(id, number);
    std::strcpy(name, text);
  }

  // Whether a row with this key is there: a second insert of it breaks the primary key.
  bool hasRow(const char* number) {
    // A statement of its own, so that the bindings, the cursor and the diagnostics of the test's
    // statements stay as they are. The answer rests on the primary key that SetUp declares, so a
    // table without one can't be asked this way.
    Stmt probe(dbc);
    const SQLRETURN rc =
        exec(probe, "INSERT INTO " + table + " (id) VALUES (" + std::string(number) + ")");
    if (rc == SQL_SUCCESS) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      return false;
    }
    // A refusal for another reason fails the test here, though the function still answers true.
    EXPECT_EQ(probe.sqlstate(), "23505") << probe.message();
    return true;
  }

  // Text beyond ASCII is written in UTF-8, the application's page, whose W calls hold every
  // character; under a page that lacks one, a W call is refused with 57017.
  const CodePageVariable utf8{"1208"};
  // The order of these three matters: each is built from the one before it, and C++ destroys them
  // in reverse, so the statement goes before its connection and the connection before its
  // environment, as ODBC requires.
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  std::string table;
  // Room for the 10 digits that bindRow declares, and below for the 20 bytes of the name column,
  // each with a terminator.
  char id[11] = {};
  char name[21] = {};
  SQLLEN idLength = SQL_NTS;
  SQLLEN nameLength = SQL_NTS;
};

TEST_F(Statements, InsertsWithParametersAndAPreparedStatementRunsTwice) {
  bindRow(stmt);
  setRow("1", "one");
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();

  // A second statement bound to the same buffers as the first. Its two executes differ only in
  // what setRow wrote before each, so rows 2 and 3 show that the values are taken at the execute
  // and not at the prepare or the bind.
  Stmt insert(dbc);
  bindRow(insert);
  ASSERT_EQ(SQLPrepare(insert, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << insert.message();
  for (const char* number : {"2", "3"}) {
    setRow(number, "again");
    EXPECT_EQ(SQLExecute(insert), SQL_SUCCESS) << insert.message();
  }
  EXPECT_TRUE(hasRow("1"));
  EXPECT_TRUE(hasRow("2"));
  EXPECT_TRUE(hasRow("3"));
  // The counter-check: without a key that was never inserted, a hasRow that always said true would
  // pass.
  EXPECT_FALSE(hasRow("4"));
}

TEST_F(Statements, WithoutAutocommitTheApplicationEndsTheUnitOfWork) {
  // The inserts run on this connection while hasRow looks from the fixture's, so what it finds is
  // what the unit of work left in the database, not what the inserting connection sees of its own
  // changes.
  Connection manual(env, "AUTOCOMMIT=0;");
  Stmt insert(manual);
  bindRow(insert);
  setRow("10", "kept");
  ASSERT_EQ(exec(insert, "INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS)
      << insert.message();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_COMMIT), SQL_SUCCESS) << manual.message();
  setRow("11", "dropped");
  ASSERT_EQ(exec(insert, "INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS)
      << insert.message();
  // Both units must be ended before hasRow is asked. A row of an open insert is locked, and the
  // probe for the same key on the other connection would wait for it.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_ROLLBACK), SQL_SUCCESS) << manual.message();

  EXPECT_TRUE(hasRow("10"));
  EXPECT_FALSE(hasRow("11"));
}

TEST_F(Statements, TheServersErrorIsReportedAndTheStatementGoesOn) {
  // 42X05 is Derby's state for a table that doesn't exist. A query and an insert are both tried,
  // since one would open a cursor and the other would not.
  EXPECT_EQ(exec("SELECT * FROM no_such_table"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();
  EXPECT_EQ(exec("INSERT INTO no_such_table VALUES (1)"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();

  // Bound once for the four executes that follow. The first of them fails on the missing table and
  // the third on the key 20 that the second stored, so the later successes show that neither
  // failure drops the bindings or blocks the statement.
  bindRow(stmt);
  setRow("19", "lost");
  EXPECT_EQ(exec("INSERT INTO no_such_table VALUES (?, ?)"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42X05") << stmt.message();
  setRow("20", "after");
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "23505") << stmt.message();
  setRow("21", "after");
  EXPECT_EQ(exec("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(hasRow("21"));
}

TEST_F(Statements, EachQueryKeepsItsCursorUntilItIsClosed) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b')"), SQL_SUCCESS)
      << stmt.message();
  // A second statement on the same connection, so that two cursors are open at once and closing
  // one can be seen to leave the other alone.
  Stmt other(dbc);
  ASSERT_EQ(exec("SELECT id FROM " + table), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(exec(other, "SELECT name FROM " + table + " WHERE id = 2"), SQL_SUCCESS)
      << other.message();

  // A statement whose cursor is open can't be executed again. The refusal is 24000, and the cursor
  // stays open, so the close that follows still has something to close.
  EXPECT_EQ(exec("SELECT id FROM " + table), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS) << stmt.message();
  // The two ways of closing differ when there is no cursor: SQLCloseCursor reports 24000, whereas
  // SQLFreeStmt with SQL_CLOSE takes it as success. That is why tests which may have nothing open
  // use the latter.
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(exec("SELECT id FROM " + table), SQL_SUCCESS) << stmt.message();

  EXPECT_EQ(SQLCloseCursor(other), SQL_SUCCESS) << other.message();
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
}

TEST_F(Statements, AHeldCursorOutlivesTheCommitAndAnotherDoesNot) {
  struct Case {
    std::string keywords;
    SQLRETURN closeAfterCommit;
  };
  for (const Case& c :
       {Case{"AUTOCOMMIT=0;", SQL_SUCCESS}, Case{"AUTOCOMMIT=0;CURSORHOLD=0;", SQL_ERROR}}) {
    Connection manual(env, c.keywords);
    Stmt query(manual);
    ASSERT_EQ(exec(query, "SELECT id FROM " + table), SQL_SUCCESS) << query.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, manual, SQL_COMMIT), SQL_SUCCESS) << manual.message();
    // The close serves as the probe: it succeeds only if the commit left the cursor open. By
    // default the cursor is held over the commit, and with CURSORHOLD=0 the commit has closed it
    // already, so SQLCloseCursor finds none and fails.
    EXPECT_EQ(SQLCloseCursor(query), c.closeAfterCommit) << c.keywords;
  }
}

TEST_F(Statements, APositionedUpdateFindsTheCursorThatItNames) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'a')"), SQL_SUCCESS) << stmt.message();
  // Given without quotes and in lower case, the name is matched as ROWS_OF_T. So the cases find it
  // unquoted in either case and quoted in capitals, but not quoted in lower case, nor behind a
  // quote that is never closed.
  ASSERT_EQ(SQLSetCursorName(stmt, sqlText("rows_of_t"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(exec("SELECT id, name FROM " + table + " FOR UPDATE OF name"), SQL_SUCCESS_WITH_INFO)
      << stmt.message();

  // The server knows the cursor by another name. Found, it stands after its only row, which the
  // server says; not found, the driver says so and sends nothing.
  struct Case {
    std::string reference;
    bool found;
  };
  for (const Case& c :
       {Case{"rows_of_t", true}, Case{"ROWS_OF_T", true}, Case{"\"ROWS_OF_T\"", true},
        Case{"\"rows_of_t\"", false}, Case{"\"ROWS_OF_T", false}, Case{"\"", false},
        Case{"other_cursor", false}}) {
    Stmt update(dbc);
    EXPECT_EQ(exec(update, "UPDATE " + table + " SET name = 'b' WHERE CURRENT OF " + c.reference),
              SQL_ERROR);
    // Every case ends in SQL_ERROR, so the return code can't tell them apart. The state does:
    // 24000 is the server's word about the position of a cursor that was found, 34000 the driver's
    // about a name that it doesn't know.
    const std::string expected = c.found ? "24000" : "34000";
    EXPECT_EQ(update.sqlstate(), expected) << c.reference << ": " << update.message();
    // A message that names the server's product came from the server, so its absence shows that
    // the driver refused the statement by itself.
    EXPECT_EQ(update.message().find("Apache Derby") != std::string::npos, c.found)
        << c.reference << ": " << update.message();
  }
}

// The rows that a prepared insert wrote come back from a query, whatever their characters.
TEST_F(Statements, ParameterValuesComeBackAsTheyWereGiven) {
  struct Case {
    SQLINTEGER id;
    std::string name;  // UTF-8, the application's code page
    bool null;
  };
  // Row 2 mixes characters of one, two and three bytes: its text is 10 bytes in UTF-8 and fits the
  // 20 that are bound. Rows 3 and 4 both leave the buffer empty and differ only in their
  // indicator, which keeps NULL and the empty string apart.
  const Case cases[] = {{1, "plain", false},
                        {2, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac", false},
                        {3, "", true},
                        {4, "", false}};
  SQLINTEGER number = 0;
  SQLLEN numberLength = 0;
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &number, 0,
                             &numberLength),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                             sizeof name, &nameLength),
            SQL_SUCCESS);
  for (const Case& c : cases) {
    number = c.id;
    std::strcpy(name, c.name.c_str());
    // Set for each row, because the value of the row before would otherwise stand: a NULL left
    // here would make the empty string of row 4 a NULL too.
    nameLength = c.null ? SQL_NULL_DATA : SQL_NTS;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << c.id << ": " << stmt.message();
  }

  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS)
      << query.message();
  // The buffers that held the parameters now receive the columns. The insert isn't executed any
  // more, so its bindings to them no longer matter.
  ASSERT_EQ(SQLBindCol(query, 1, SQL_C_LONG, &number, 0, &numberLength), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(query, 2, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
  for (const Case& c : cases) {
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << c.id << ": " << query.message();
    EXPECT_EQ(number, c.id);
    if (c.null) {
      // For a NULL only the indicator means anything. The buffer is not compared, since a fetched
      // NULL leaves in it whatever the row before had put there.
      EXPECT_EQ(nameLength, SQL_NULL_DATA) << c.id;
    } else {
      EXPECT_EQ(std::string(name), c.name) << c.id;
    }
  }
  EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
}

// A number bound in the C type that the server stores it in goes out as its bytes stand: each
// execute sends what the buffer holds then, and a NULL by indicator or a binding of another type
// in between goes the general way, after which the numbers go as they stand again.
TEST_F(Statements, NumbersBoundAsTheServerStoresThemGoOutWithEachExecute) {
  const std::string numbers = table + "_S";
  ASSERT_EQ(exec("CREATE TABLE " + numbers + " (s SMALLINT, i INTEGER, b BIGINT, f DOUBLE)"),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO " + numbers + " VALUES (?, ?, ?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  SQLSMALLINT small = 0;
  SQLINTEGER integer = 0;
  SQLBIGINT big = 0;
  double real = 0;
  char text[12] = {};
  SQLLEN integerIndicator = 0;
  // Binds parameter 2 either as the integer itself or as its text, with one indicator variable for
  // both. The indicator's meaning therefore changes with the type, and it has to be set anew after
  // a change of binding.
  const auto bindInteger = [&](SQLSMALLINT cType) {
    return cType == SQL_C_LONG ? SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER,
                                                  0, 0, &integer, 0, &integerIndicator)
                               : SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER,
                                                  10, 0, text, sizeof text, &integerIndicator);
  };
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &small, 0,
                             nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(bindInteger(SQL_C_LONG), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &real, 0, nullptr),
      SQL_SUCCESS);

  struct Row {
    SQLSMALLINT small;
    std::optional<SQLINTEGER> integer;  // none: NULL
    SQLSMALLINT integerType;            // the C type that the INTEGER is bound as
    SQLBIGINT big;
    double real;
  };
  // Row 3 breaks the run of plain numbers with a NULL and row 5 with a text binding, and rows 4
  // and 6 come back to plain numbers. Row 2 has a BIGINT beyond 32 bits, so a value cut to an
  // INTEGER would show. The doubles are sums of halves and quarters, which binary holds exactly,
  // so they can be compared with EXPECT_EQ.
  const Row rows[] = {
      {1, 10, SQL_C_LONG, 100, 1.5},           {2, -20, SQL_C_LONG, -5000000000, -2.25},
      {3, std::nullopt, SQL_C_LONG, 300, 3.5}, {4, 40, SQL_C_LONG, 400, 4.5},
      {5, 50, SQL_C_CHAR, 500, 5.5},           {6, 60, SQL_C_LONG, 600, 6.5},
  };
  SQLSMALLINT boundAs = SQL_C_LONG;
  for (const Row& row : rows) {
    // Bound again only when the type changes, before rows 5 and 6. Rows 1 to 4 then run on one
    // unchanged binding, which is the case under test; binding before each execute would hide it.
    if (row.integerType != boundAs) {
      ASSERT_EQ(bindInteger(row.integerType), SQL_SUCCESS) << stmt.message();
      boundAs = row.integerType;
    }
    small = row.small;
    integer = row.integer.value_or(0);
    std::snprintf(text, sizeof text, "%d", int(integer));
    // A missing value gives SQL_NULL_DATA whatever the type, as in row 3. Otherwise the text of
    // row 5 is ended by its terminator, SQL_NTS, and the integers of the other rows take 0, since
    // a fixed-size C type needs no length.
    integerIndicator = !row.integer ? SQL_NULL_DATA : boundAs == SQL_C_CHAR ? SQL_NTS : 0;
    big = row.big;
    real = row.real;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << row.small << ": " << stmt.message();
  }

  // Read back on another connection, so the rows have to be in the database, and into the same
  // variables that were sent. The order by s is the order of the rows array, which the loop relies
  // on.
  Connection other(env);
  Stmt query(other);
  ASSERT_EQ(exec(query, "SELECT s, i, b, f FROM " + numbers + " ORDER BY s"), SQL_SUCCESS)
      << query.message();
  ASSERT_EQ(SQLBindCol(query, 1, SQL_C_SHORT, &small, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(query, 2, SQL_C_LONG, &integer, 0, &integerIndicator), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(query, 3, SQL_C_SBIGINT, &big, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(query, 4, SQL_C_DOUBLE, &real, 0, nullptr), SQL_SUCCESS);
  for (const Row& row : rows) {
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << row.small << ": " << query.message();
    EXPECT_EQ(small, row.small);
    if (row.integer) {
      EXPECT_EQ(integer, *row.integer) << row.small;
    } else {
      EXPECT_EQ(integerIndicator, SQL_NULL_DATA) << row.small;
    }
    EXPECT_EQ(big, row.big) << row.small;
    EXPECT_EQ(real, row.real) << row.small;
  }
  EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
}

// A NULL needs no precision: a decimal bound with column size 0 stores NULL, and a value with
// digits is refused when it is sent, not when it is bound.
TEST_F(Statements, ADecimalBoundWithoutPrecisionTakesNullsOnly) {
  ASSERT_EQ(exec("CREATE TABLE " + table + "_N (id INTEGER, d DECIMAL(10, 2), n NUMERIC(8))"),
            SQL_SUCCESS)
      << stmt.message();
  enum class Run { Direct, Prepared, Described };  // described: prepared at once, not deferred
  struct Case {
    SQLINTEGER id;
    Run run;
    const char* value;  // none for NULL
    const char* sqlstate;
  };
  // Each way of running is tried with a NULL and with digits. An empty sqlstate means that success
  // is expected, both for the execute and, further down, for the row being there to read.
  const Case cases[] = {
      {1, Run::Direct, nullptr, ""},       {2, Run::Prepared, nullptr, ""},
      {3, Run::Described, nullptr, ""},    {4, Run::Direct, "12.5", "HY104"},
      {5, Run::Prepared, "12.5", "HY104"}, {6, Run::Described, "12.5", "HY104"},
  };
  // Prepares at once, so that for the Described cases the server has described the markers before
  // anything is bound. The other prepared cases bind while the prepare may still be waiting.
  Connection eager(env, "DeferredPrepare=0;");
  for (const Case& c : cases) {
    Stmt insert(c.run == Run::Described ? eager : dbc);
    const std::string sql =
        "INSERT INTO " + table + "_N VALUES (" + std::to_string(c.id) + ", ?, ?)";
    char text[16] = "";
    SQLLEN length = c.value ? SQL_NTS : SQL_NULL_DATA;
    if (c.value) std::strcpy(text, c.value);
    if (c.run != Run::Direct) {
      ASSERT_EQ(SQLPrepare(insert, sqlText(sql), SQL_NTS), SQL_SUCCESS) << insert.message();
    }
    // Marker 1 is the DECIMAL column and marker 2 the NUMERIC one, both bound with column size 0
    // to the same text and indicator. The bind has to succeed for the values with digits too: only
    // the execute may refuse them.
    for (const SQLSMALLINT type : {SQL_DECIMAL, SQL_NUMERIC}) {
      const auto number = SQLUSMALLINT(type == SQL_DECIMAL ? 1 : 2);
      ASSERT_EQ(SQLBindParameter(insert, number, SQL_PARAM_INPUT, SQL_C_CHAR, type, 0, 0, text,
                                 sizeof text, &length),
                SQL_SUCCESS)
          << c.id << ": " << insert.message();
    }
    const SQLRETURN rc =
        c.run != Run::Direct ? SQLExecute(insert) : SQLExecDirect(insert, sqlText(sql), SQL_NTS);
    EXPECT_EQ(rc, *c.sqlstate ? SQL_ERROR : SQL_SUCCESS) << c.id << ": " << insert.message();
    EXPECT_EQ(insert.sqlstate(), c.sqlstate) << c.id << ": " << insert.message();
  }

  Stmt query(dbc);
  ASSERT_EQ(exec(query, "SELECT id, d, n FROM " + table + "_N ORDER BY id"), SQL_SUCCESS)
      << query.message();
  for (const Case& c : cases) {
    // A refused insert stored no row, so its case is passed over without a fetch. The final
    // SQL_NO_DATA then shows that cases 4 to 6 left nothing behind.
    if (*c.sqlstate) continue;
    SQLINTEGER id = 0;
    SQLLEN decimal = 0;
    SQLLEN numeric = 0;
    char value[16];
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << c.id << ": " << query.message();
    SQLGetData(query, 1, SQL_C_LONG, &id, 0, nullptr);
    SQLGetData(query, 2, SQL_C_CHAR, value, sizeof value, &decimal);
    SQLGetData(query, 3, SQL_C_CHAR, value, sizeof value, &numeric);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(decimal, SQL_NULL_DATA) << c.id;
    EXPECT_EQ(numeric, SQL_NULL_DATA) << c.id;
  }
  EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
}

// An array whose sets are all to be ignored sends nothing, and succeeds.
TEST_F(Statements, AnArrayOfIgnoredParameterSetsChangesNothing) {
  // Keys that appear nowhere else in the test, so that if a set were sent in spite of its
  // SQL_PARAM_IGNORE, hasRow would find the row.
  SQLINTEGER ids[2] = {31, 32};
  SQLLEN idLengths[2] = {};
  SQLUSMALLINT operations[2] = {SQL_PARAM_IGNORE, SQL_PARAM_IGNORE};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0), SQL_SUCCESS);
  ASSERT_EQ(
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, idLengths),
      SQL_SUCCESS);
  ASSERT_EQ(exec("INSERT INTO " + table + " (id) VALUES (?)"), SQL_SUCCESS) << stmt.message();
  // Starts at -1, so a call that succeeds without writing the count can't pass for a count of 0.
  SQLLEN rows = -1;
  EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(hasRow("31"));
  EXPECT_FALSE(hasRow("32"));
}

TEST_F(Statements, ChangesCountTheirRowsAndAChangeOfNoneHasNoData) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')"), SQL_SUCCESS)
      << stmt.message();
  struct Case {
    std::string sql;
    bool withParameter;
    SQLRETURN rc;
    SQLLEN rows;
  };
  // The cases run in this order on one table and build on each other. Ids 2 and 3 are above 1, so
  // both updates change 2 rows, and no id is above 10. The first DELETE removes ids 2 and 3, which
  // leaves nothing for the second, the same text, to delete.
  const Case cases[] = {
      {"UPDATE " + table + " SET name = 'x' WHERE id > 1", false, SQL_SUCCESS, 2},
      {"UPDATE " + table + " SET name = 'y' WHERE id > ?", true, SQL_SUCCESS, 2},
      {"UPDATE " + table + " SET name = 'z' WHERE id > 10", false, SQL_NO_DATA, 0},
      {"DELETE FROM " + table + " WHERE id > ?", true, SQL_SUCCESS, 2},
      {"DELETE FROM " + table + " WHERE id > ?", true, SQL_NO_DATA, 0},
  };
  for (const Case& c : cases) {
    Stmt change(dbc);
    if (c.withParameter) {
      // Binds two parameters where the statement has one marker. The second is left unused, and
      // the key "1" is the one that goes out.
      bindRow(change);
      setRow("1", "");
    }
    EXPECT_EQ(exec(change, c.sql), c.rc) << c.sql << ": " << change.message();
    SQLLEN rows = -1;
    EXPECT_EQ(SQLRowCount(change, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
}

// A deferred prepare is sent when the application asks about the result before the execute.
// A prepare that waits for the statement's first use is repeated by every describe and execute
// until the server takes it, each giving the server's own reason.
TEST_F(Statements, ARefusedDeferredPrepareIsTriedAgainByEachLaterCall) {
  using Call = SQLRETURN (*)(SQLHSTMT);
  // The four lambdas capture nothing, so they convert to plain function pointers of one type, and
  // a case can list the calls as data. Each throws away what it is told: only the return code and
  // the statement's diagnostics count here.
  const Call describeParam = [](SQLHSTMT on) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    return SQLDescribeParam(on, 1, &type, &size, &digits, &nullable);
  };
  const Call numResultCols = [](SQLHSTMT on) {
    SQLSMALLINT columns = 0;
    return SQLNumResultCols(on, &columns);
  };
  const Call describeCol = [](SQLHSTMT on) {
    SQLCHAR name[32];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    return SQLDescribeCol(on, 1, name, sizeof name, &length, &type, &size, &digits, &nullable);
  };
  const Call execute = [](SQLHSTMT on) { return SQLExecute(on); };
  struct Case {
    const char* text;  // of a table that isn't there yet
    std::vector<Call> calls;
  };
  // The lists mix the order of describes and executes, and repeat some, so that no kind of call
  // depends on another having gone first. The second begins with executes alone, and the third
  // uses an insert, which has no result columns to ask about.
  const Case cases[] = {
      {"SELECT id, name FROM %s WHERE id = ?",
       {describeParam, numResultCols, describeCol, execute, describeParam, execute}},
      {"SELECT id, name FROM %s WHERE id = ?", {execute, execute, describeCol, numResultCols}},
      {"INSERT INTO %s (id, name) VALUES (?, ?)",
       {describeParam, describeParam, execute, describeParam, execute}},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each round has a table name of its own, _LATE0 to _LATE2, so a table made at the end of one
    // round can't satisfy the next one's statement too early.
    const std::string missing = table + "_LATE" + std::to_string(round++);
    char text[200];
    std::snprintf(text, sizeof text, c.text, missing.c_str());
    SCOPED_TRACE(text);
    Stmt late(dbc);
    bindRow(late);
    setRow("7", "late");
    ASSERT_EQ(SQLPrepare(late, sqlText(text), SQL_NTS), SQL_SUCCESS) << late.message();
    for (size_t call = 0; call < c.calls.size(); ++call) {
      // Each call has to fail by itself with the server's reason for the missing table. An answer
      // such as a sequence error would mean that the first refusal had been taken for the end of
      // the prepare.
      EXPECT_EQ(c.calls[call](late), SQL_ERROR) << "call " << call;
      EXPECT_EQ(late.sqlstate(), "42X05") << "call " << call << ": " << late.message();
    }
    // Made through another statement while the late one stays as it is. There is no second
    // SQLPrepare, so the successes that follow come from the text that the driver kept.
    ASSERT_EQ(exec("CREATE TABLE " + missing + " (id INTEGER, name VARCHAR(20))"), SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(describeParam(late), SQL_SUCCESS) << late.message();
    EXPECT_EQ(execute(late), SQL_SUCCESS) << late.message();
  }
  // A statement that the server never takes gives its reason every time.
  Stmt never(dbc);
  // The server can't give a type to a bare marker in the select list and refuses it with 42X34. No
  // table is missing here, so nothing done later could make the statement acceptable.
  ASSERT_EQ(SQLPrepare(never, sqlText("SELECT ? FROM sysibm.sysdummy1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(never, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, id,
                             sizeof id, &idLength),
            SQL_SUCCESS);
  for (const Call call : {describeParam, numResultCols, execute, describeCol, execute}) {
    EXPECT_EQ(call(never), SQL_ERROR);
    EXPECT_EQ(never.sqlstate(), "42X34") << never.message();
  }
  // The insert that the server took at last is there.
  Stmt probe(dbc);
  // _LATE2 is the table of the third case, the only insert. A case put in before it would change
  // the number that has to be read here.
  ASSERT_EQ(exec(probe, "SELECT name FROM " + table + "_LATE2 WHERE id = 7"), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(probe), SQL_SUCCESS) << probe.message();
}

TEST_F(Statements, AQueryIsDescribedBeforeItsFirstExecute) {
  // Once with the prepare deferred, where SQLNumResultCols has to send it, and once with the
  // prepare made at once, where the description may already be there. The answer must be 2 columns
  // either way, and the fetch finds the table empty.
  for (const std::string keywords : {"", "DEFERREDPREPARE=0;"}) {
    Connection other(env, keywords);
    Stmt query(other);
    ASSERT_EQ(SQLPrepare(query, sqlText("SELECT id, name FROM " + table), SQL_NTS), SQL_SUCCESS)
        << query.message();
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(query, &columns), SQL_SUCCESS) << query.message();
    EXPECT_EQ(columns, 2) << keywords;
    EXPECT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
    EXPECT_EQ(SQLFetch(query), SQL_NO_DATA) << query.message();
  }
}

// A connection that has once asked the server about markers asks for them with every later
// prepare, so that their description rides with the prepare's; asked for from the start, by the
// keyword or the attribute, every prepare brings them, and a level of 0 that was given stays.
TEST_F(Statements, MarkersAreDescribedWithThePrepareOnceTheConnectionAsksForThem) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two')"), SQL_SUCCESS)
      << stmt.message();
  struct Marker {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
  };
  // In the order of the query's markers: compared with id, compared with name, and the CAST that
  // gives DECIMAL(9, 2). A change of the query's text has to be carried over here.
  const Marker markers[] = {{SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 20, 0}, {SQL_DECIMAL, 9, 2}};
  // exchanges of SQLPrepare, SQLNumResultCols, SQLDescribeParam of both markers, SQLExecute
  using Exchanges = std::vector<SQLINTEGER>;
  // In both, SQLPrepare sends nothing and SQLNumResultCols sends the waiting prepare. They differ
  // in the third number: 1 if the markers need an exchange of their own, 0 if their description
  // came with the prepare.
  const Exchanges describedApart{0, 1, 1, 1}, describedWithThePrepare{0, 1, 0, 1};
  struct Case {
    std::string keywords;
    std::optional<SQLULEN> attribute;  // set after the connect
    Exchanges first, second;
    SQLULEN level;  // read back after both
  };
  // Without a setting, the first statement pays for the extra exchange and the second doesn't, and
  // the level reads 1 afterwards. With 1 given, both are spared it. With 0 given, both pay and the
  // level stays 0, so a setting that was made is not the same as one left out.
  const Case cases[] = {
      {"", std::nullopt, describedApart, describedWithThePrepare, 1},
      {"DESCRIBEINPUTONPREPARE=1;", std::nullopt, describedWithThePrepare, describedWithThePrepare,
       1},
      {"", 1, describedWithThePrepare, describedWithThePrepare, 1},
      {"DESCRIBEINPUTONPREPARE=0;", std::nullopt, describedApart, describedApart, 0},
      {"", 0, describedApart, describedApart, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords + (c.attribute ? "attribute " + std::to_string(*c.attribute) : ""));
    Connection own(env, c.keywords);
    if (c.attribute) {
      ASSERT_EQ(
          SQLSetConnectAttr(own, SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, SQLPOINTER(*c.attribute), 0),
          SQL_SUCCESS)
          << own.message();
    }
    const auto sends = [&] { return sendsSinceLastLook(own); };
    // Two statements in turn on one connection. What the first one's describe changed belongs to
    // the connection, so only a second, fresh statement can show it.
    for (const Exchanges& expected : {c.first, c.second}) {
      Stmt query(own);
      bindRow(query);
      char limit[] = "2.5";
      ASSERT_EQ(SQLBindParameter(query, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 9, 2, limit,
                                 sizeof limit, nullptr),
                SQL_SUCCESS);
      // The result is dropped: this look only ends the count of whatever the connection sent
      // before, so the next one counts SQLPrepare alone.
      sends();
      Exchanges counted;
      ASSERT_EQ(SQLPrepare(query,
                           sqlText("SELECT name FROM " + table +
                                   " WHERE id = ? AND name <> ? AND id < CAST(? AS DECIMAL(9, 2))"),
                           SQL_NTS),
                SQL_SUCCESS)
          << query.message();
      counted.push_back(sends());
      SQLSMALLINT columns = 0;
      ASSERT_EQ(SQLNumResultCols(query, &columns), SQL_SUCCESS) << query.message();
      EXPECT_EQ(columns, 1);
      counted.push_back(sends());
      // Three describes, but one look after the loop: where the markers are described apart, the
      // first call fetches the description of all of them and the other two send nothing.
      for (SQLUSMALLINT number = 1; number <= std::size(markers); ++number) {
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeParam(query, number, &type, &size, &digits, &nullable), SQL_SUCCESS)
            << query.message();
        EXPECT_EQ(type, markers[number - 1].type) << number;
        EXPECT_EQ(size, markers[number - 1].size) << number;
        EXPECT_EQ(digits, markers[number - 1].digits) << number;
        EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN) << number;
      }
      counted.push_back(sends());
      // Only row 2 meets all three conditions: its id is 2, its name isn't 'one', and 2 is below
      // 2.5. Finding 'two' shows that all three parameters arrived.
      setRow("2", "one");
      ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
      counted.push_back(sends());
      EXPECT_EQ(counted, expected);
      char found[21] = {};
      SQLLEN foundLength = 0;
      ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
      ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, found, sizeof found, &foundLength), SQL_SUCCESS);
      EXPECT_STREQ(found, "two");
      EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
    }
    // Starts at a value that no case expects, so an attribute that was never written can't pass.
    SQLULEN level = 9;
    EXPECT_EQ(SQLGetConnectAttr(own, SQL_ATTR_DESCRIBE_INPUT_ON_PREPARE, &level, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(level, c.level);
  }
}

// A marker is described whatever the statement's state: only prepared, executed with its cursor
// open, or executed and its cursor closed; whichever of them the connection describes first, with
// autocommit on and off.
TEST_F(Statements, AMarkerIsDescribedInEveryStateOfItsStatement) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two')"), SQL_SUCCESS)
      << stmt.message();
  enum State { Prepared, Open, Closed };
  const char* const names[] = {"prepared", "executed with its cursor open", "executed and closed"};
  for (const SQLULEN autocommit : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
    // Sorted to begin with, which next_permutation needs in order to go through all 3! = 6 orders
    // before it reports the end. With autocommit on and off that makes 12 rounds.
    std::vector<State> order = {Prepared, Open, Closed};
    do {
      std::string description = autocommit == SQL_AUTOCOMMIT_ON ? "autocommit," : "no autocommit,";
      for (const State state : order) description += std::string(" ") + names[state];
      SCOPED_TRACE(description);
      // A new connection for each order, because the first describe on a connection can change how
      // it treats later prepares. On a shared one, only the first order would begin with a
      // connection that had described nothing.
      Connection own(env);
      ASSERT_EQ(SQLSetConnectAttr(own, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(autocommit), 0),
                SQL_SUCCESS);
      for (const State state : order) {
        Stmt query(own);
        SQLINTEGER above = 0;
        ASSERT_EQ(SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   &above, 0, nullptr),
                  SQL_SUCCESS);
        const std::string sql = "SELECT name FROM " + table + " WHERE id > ?";
        ASSERT_EQ(SQLPrepare(query, sqlText(sql), SQL_NTS), SQL_SUCCESS) << query.message();
        if (state != Prepared) {
          ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
        }
        if (state == Closed) {
          ASSERT_EQ(SQLCloseCursor(query), SQL_SUCCESS) << query.message();
        }
        // Starts at -1, so the check for 0 digits passes only if the call wrote them. The type and
        // the size start at 0, which is not expected of either.
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        EXPECT_EQ(SQLDescribeParam(query, 1, &type, &size, &digits, &nullable), SQL_SUCCESS)
            << names[state] << ": " << query.sqlstate() << " " << query.message();
        EXPECT_EQ(type, SQL_INTEGER) << names[state];
        EXPECT_EQ(size, 10U) << names[state];
        EXPECT_EQ(digits, 0) << names[state];
        // The statement runs on as ever after it.
        if (state == Open) {
          // Only the Open case still has its cursor, and the describe must have left it open.
          // Without this close the execute below would be refused with 24000.
          ASSERT_EQ(SQLCloseCursor(query), SQL_SUCCESS) << query.message();
        }
        // Changed in place after the describe, with no new bind. A first execute with 0 selects
        // both rows, the one with 1 only 'two', so the describe has to leave the binding in force
        // and the execute has to read the new value.
        above = 1;
        ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
        char found[21] = {};
        ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
        ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, found, sizeof found, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(found, "two");
        EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
      }
    } while (std::ranges::next_permutation(order).found);
  }
}

// With PATCH1=1024 a change of no rows is a success with information, and not the end of the data.
TEST_F(Statements, ACompatibilitySwitchTurnsNoDataIntoAWarning) {
  Connection patched(env, "PATCH1=1024;");
  // Once with the key in the text and once as a parameter, since the two may reach the server by
  // different ways. The table is empty, so neither changes a row, which without the keyword would
  // be SQL_NO_DATA.
  for (const bool withParameter : {false, true}) {
    Stmt change(patched);
    if (withParameter) {
      bindRow(change);
      setRow("99", "");
    }
    const std::string where = withParameter ? "?" : "99";
    EXPECT_EQ(exec(change, "DELETE FROM " + table + " WHERE id = " + where), SQL_SUCCESS_WITH_INFO)
        << withParameter << ": " << change.message();
  }
}

// The UTF-16 forms take the same statements, whatever their characters.
TEST_F(Statements, WideTextsArePreparedAndExecuted) {
  // Widens the name character by character, which is right only while table names are plain ASCII.
  const std::u16string insert = u"INSERT INTO " + std::u16string(table.begin(), table.end()) +
                                u" VALUES (7, 'Gr\u00fc\u00dfe \u20ac')";
  // ODBC takes input text through a pointer that isn't const, hence the const_cast. The
  // reinterpret_cast holds as long as SQLWCHAR has the 16 bits of a char16_t.
  ASSERT_EQ(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(insert.c_str())),
                           SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  const std::u16string query = u"SELECT name FROM " + std::u16string(table.begin(), table.end());
  Stmt read(dbc);
  ASSERT_EQ(
      SQLPrepareW(read, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(query.c_str())), SQL_NTS),
      SQL_SUCCESS)
      << read.message();
  ASSERT_EQ(SQLExecute(read), SQL_SUCCESS) << read.message();
  ASSERT_EQ(SQLBindCol(read, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(read), SQL_SUCCESS) << read.message();
  // Written by the W call and read back as the fixture's UTF-8: ü and ß take two bytes and the
  // euro sign three. The literal is split because the e that follows is a hex digit and would be
  // drawn into the \x9f escape.
  EXPECT_EQ(std::string(name),
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac");
}

// A prepared query with a parameter opens again with each new value.
TEST_F(Statements, APreparedQueryOpensWithEachParameterValue) {
  ASSERT_EQ(exec("INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two')"), SQL_SUCCESS)
      << stmt.message();
  SQLINTEGER wanted = 0;
  SQLLEN wantedLength = 0;
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT name FROM " + table + " WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &wanted, 0,
                             &wantedLength),
            SQL_SUCCESS);
  // Bound once for both rounds: closing the cursor drops the result but keeps the column bindings
  // as well as the parameter's.
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
  // The keys run against the order of insertion, so rows that merely came back in the table's
  // order would fail.
  for (const auto& [id, expected] : {std::pair{2, "two"}, std::pair{1, "one"}}) {
    wanted = id;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    // Needed even though the fetch has reached the end: the statement keeps its cursor until it is
    // closed, and the next SQLExecute would be refused.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }
}

TEST_F(Statements, AProcedureIsCalled) {
  // The plain CALL and the ODBC escape in braces must both reach the server as a call. 42Y03 is
  // the server's own state for a procedure that it doesn't know, so the third call was sent and
  // not refused by the driver.
  EXPECT_EQ(exec("CALL SYSCS_UTIL.SYSCS_CHECKPOINT_DATABASE()"), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(exec("{call SYSCS_UTIL.SYSCS_CHECKPOINT_DATABASE()}"), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(exec("CALL no_such_procedure()"), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "42Y03") << stmt.message();
}

// A prepared batch runs its first member; after SQLMoreResults has run the others, SQLExecute
// begins it again at the first, and SQL_ATTR_PREPARE_BATCH_ONLY only prepares that one.
TEST_F(Statements, APreparedBatchRunsAgainFromItsFirstMember) {
  Stmt other(dbc);
  // Lists the keys now in the table, through a statement of its own so that the batch under test
  // keeps its place. The cursor is closed at the end, since the same statement also runs the
  // DELETEs and the next listing.
  const auto ids = [&] {
    std::vector<SQLINTEGER> found;
    EXPECT_EQ(exec(other, "SELECT id FROM " + table + " ORDER BY id"), SQL_SUCCESS);
    for (SQLINTEGER value = 0; SQLFetch(other) == SQL_SUCCESS;) {
      SQLGetData(other, 1, SQL_C_LONG, &value, 0, nullptr);
      found.push_back(value);
    }
    SQLFreeStmt(other, SQL_CLOSE);
    return found;
  };
  using Ids = std::vector<SQLINTEGER>;
  // Only a batch that has run members needs its first prepared again.
  Stmt batchOnly(dbc);
  ASSERT_EQ(SQLSetStmtAttr(batchOnly, SQL_ATTR_PREPARE_BATCH_ONLY, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(batchOnly,
                       sqlText("INSERT INTO " + table + " (id) VALUES (5); INSERT INTO " + table +
                               " (id) VALUES (6)"),
                       SQL_NTS),
            SQL_SUCCESS);
  // The attribute is on, yet this execute runs the first member: nothing of the batch has run
  // since the prepare, so there is nothing to go back to. Key 6 is missing because SQLMoreResults
  // was never called.
  ASSERT_EQ(SQLExecute(batchOnly), SQL_SUCCESS) << batchOnly.message();
  EXPECT_EQ(ids(), Ids{5});
  ASSERT_EQ(exec(other, "DELETE FROM " + table), SQL_SUCCESS);

  const std::string batch =
      "INSERT INTO " + table + " (id) VALUES (1); INSERT INTO " + table + " (id) VALUES (2)";
  ASSERT_EQ(SQLPrepare(stmt, sqlText(batch), SQL_NTS), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(ids(), (Ids{1, 2}));
  // The table is emptied before each new run, because the batch inserts the same keys again and
  // the primary key would refuse them.
  ASSERT_EQ(exec(other, "DELETE FROM " + table), SQL_SUCCESS);

  // The batch has run to its second member by now. Key 1 alone shows that the execute went back to
  // the first member and did not repeat the one that ran last.
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(ids(), (Ids{1}));
  ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(ids(), (Ids{1, 2}));
  EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);

  ASSERT_EQ(exec(other, "DELETE FROM " + table), SQL_SUCCESS);
  // Now the batch has run members, so under the attribute the next execute only makes the first
  // ready again. It reports success, and the table stays empty.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PREPARE_BATCH_ONLY, SQLPOINTER(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(ids(), Ids{});

  // A first member that fails is a warning, and the batch goes on with the next, run directly or
  // begun again by SQLExecute.
  Stmt failing(dbc);
  const std::string broken =
      "INSERT INTO no_such_table VALUES (1); INSERT INTO " + table + " (id) VALUES (3)";
  ASSERT_EQ(SQLPrepare(failing, sqlText(broken), SQL_NTS), SQL_SUCCESS) << failing.message();
  // Round 0 starts from the fresh prepare, round 1 from a batch that has run through. In both, the
  // missing table's 42X05 comes as a warning, and SQLMoreResults still reaches the second member,
  // which stores key 3.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SQLExecute(failing), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(failing.sqlstate(), "42X05") << failing.message();
    ASSERT_EQ(SQLMoreResults(failing), SQL_SUCCESS) << failing.message();
    EXPECT_EQ(ids(), Ids{3});
    ASSERT_EQ(exec(other, "DELETE FROM " + table), SQL_SUCCESS);
  }
  EXPECT_EQ(exec(failing, broken), SQL_SUCCESS_WITH_INFO);
}

// An update executed again and again answers with the same SQLCA but for its count of rows: each
// execute reports its own count, and one that changes no row says so.
TEST_F(Statements, AnUpdateExecutedAgainCountsItsOwnRows) {
  // Two rows named a, three named b and one named c, so each name has a count of its own and a
  // count carried over from another name would show.
  for (const char* row : {"(1, 'a')", "(2, 'a')", "(3, 'b')", "(4, 'b')", "(5, 'b')", "(6, 'c')"}) {
    ASSERT_EQ(exec("INSERT INTO " + table + " VALUES " + row), SQL_SUCCESS) << stmt.message();
  }
  Stmt update(dbc);
  ASSERT_EQ(
      SQLPrepare(update, sqlText("UPDATE " + table + " SET name = name WHERE name = ?"), SQL_NTS),
      SQL_SUCCESS)
      << update.message();
  char name[4] = {};
  SQLLEN nameLength = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, name,
                             sizeof name, &nameLength),
            SQL_SUCCESS);
  struct Case {
    const char* name;
    SQLLEN rows;
  };
  // The order covers the same count twice running, a change to another count, none twice, and the
  // return from none to some. A count kept from the execute before would fail at the first change,
  // from 2 to 3.
  for (const Case& c : {Case{"a", 2}, Case{"a", 2}, Case{"b", 3}, Case{"z", 0}, Case{"z", 0},
                        Case{"c", 1}, Case{"b", 3}, Case{"c", 1}}) {
    std::strcpy(name, c.name);
    EXPECT_EQ(SQLExecute(update), c.rows == 0 ? SQL_NO_DATA : SQL_SUCCESS)
        << c.name << ": " << update.message();
    // Starts at -2, since ODBC uses -1 for a count that isn't known: neither that nor an untouched
    // variable can pass for a real count.
    SQLLEN rows = -2;
    ASSERT_EQ(SQLRowCount(update, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

// A prepared query whose key is given at execution, executed again and again, and once with the
// key bound in between: each open sends the key given for it.
TEST_F(Statements, AQueryWhoseKeyIsGivenAtExecutionFindsEachKeyGiven) {
  for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, 'three')"}) {
    ASSERT_EQ(exec("INSERT INTO " + table + " VALUES " + row), SQL_SUCCESS) << stmt.message();
  }
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  Stmt query(dbc);
  ASSERT_EQ(SQLPrepare(query, sqlText("SELECT name FROM " + table + " WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS)
      << query.message();
  SQLINTEGER key = 0;
  SQLLEN keyLength = 0;
  struct Case {
    SQLINTEGER key;
    bool atExecution;
    const char* name;
  };
  // The third case binds the key in the ordinary way between keys given at execution. The fourth
  // then asks for the same row as the third but gives the key at execution, so the statement has
  // to change back.
  for (const Case& c : {Case{2, true, "two"}, Case{3, true, "three"}, Case{1, false, "one"},
                        Case{1, true, "one"}, Case{2, true, "two"}}) {
    // For a key given at execution, the bound pointer is not an address but a token for the
    // application to recognise the parameter by, and must not be read through. The variable is set
    // to 0, a key that no row has, so a value taken from it by mistake would find nothing.
    keyLength = c.atExecution ? SQL_DATA_AT_EXEC : 0;
    key = c.atExecution ? 0 : c.key;
    ASSERT_EQ(SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               c.atExecution ? SQLPOINTER(1) : SQLPOINTER(&key), 0, &keyLength),
              SQL_SUCCESS);
    SQLRETURN rc = SQLExecute(query);
    if (c.atExecution) {
      // The sequence is fixed: SQLExecute asks for data, the first SQLParamData names the
      // parameter, SQLPutData hands over its value, and the second SQLParamData, with nothing left
      // to ask for, runs the query. Its return code is thus the execute's, and takes that place in
      // rc.
      ASSERT_EQ(rc, SQL_NEED_DATA) << c.key << ": " << query.message();
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(query, &token), SQL_NEED_DATA) << query.message();
      SQLINTEGER given = c.key;
      ASSERT_EQ(SQLPutData(query, &given, sizeof given), SQL_SUCCESS) << query.message();
      rc = SQLParamData(query, &token);
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << c.key << ": " << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << c.key << ": " << query.message();
    char name[21] = {};
    SQLLEN nameLength = 0;
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    EXPECT_STREQ(name, c.name) << c.key;
    EXPECT_EQ(SQLFetch(query), SQL_NO_DATA) << c.key;
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);
  }
}

// A prepared query executed again sends the key that its binding points to at that execute: the
// value changed in place, the key bound to another buffer, the descriptor's data pointer moved, a
// bind offset set, and that offset's value changed with no call in between each find their row.
TEST_F(Statements, AQueryExecutedAgainSendsTheKeyWhereItsBindingPointsNow) {
  for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, 'three')", "(40, 'forty')"}) {
    ASSERT_EQ(exec("INSERT INTO " + table + " VALUES " + row), SQL_SUCCESS) << stmt.message();
  }
  Stmt query(dbc);
  ASSERT_EQ(SQLPrepare(query, sqlText("SELECT name FROM " + table + " WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS)
      << query.message();
  // One array and not two variables, because a later case moves from the first key to the second
  // by a bind offset, which needs them side by side.
  SQLINTEGER keys[2] = {1, 2};
  SQLLEN offset = 0;
  SQLHDESC apd = nullptr;
  // The descriptor that SQLBindParameter writes to as well. With its handle a case can move the
  // data pointer without binding again.
  ASSERT_EQ(SQLGetStmtAttr(query, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr), SQL_SUCCESS);
  const auto bind = [&](SQLINTEGER* key) {
    return SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, key, 0,
                            nullptr);
  };
  ASSERT_EQ(bind(&keys[0]), SQL_SUCCESS);
  struct Case {
    const char* change;
    std::function<SQLRETURN()> make;
    const char* name;
  };
  // Each case starts from what the one before left, so the order can't be changed. The keys go
  // from {1, 2} to {3, 2}, then {40, 2}, {40, 1} and {3, 1}, and the binding from the first key to
  // the second and back again, which finds one, three, two, forty, one and three.
  const Case cases[] = {
      {"as bound", [] { return SQLRETURN(SQL_SUCCESS); }, "one"},
      {"changed in place", [&] { return keys[0] = 3, SQLRETURN(SQL_SUCCESS); }, "three"},
      {"bound to another buffer", [&] { return bind(&keys[1]); }, "two"},
      {"data pointer moved",
       [&] {
         keys[0] = 40;
         return SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &keys[0], 0);
       },
       "forty"},
      {"bind offset set",
       [&] {
         keys[1] = 1;
         // The offset is in bytes and is added to the bound address at the execute: the binding
         // points at the first key, and sizeof(SQLINTEGER) further on is the second, now 1.
         offset = sizeof(SQLINTEGER);
         // The driver is given the address of the offset, not its value. That is what lets the
         // last case go back to the first key by writing 0 to the variable, without any call.
         return SQLSetStmtAttr(query, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
       },
       "one"},
      {"offset changed alone", [&] { return keys[0] = 3, offset = 0, SQLRETURN(SQL_SUCCESS); },
       "three"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.make(), SQL_SUCCESS) << c.change << ": " << query.message();
    ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << c.change << ": " << query.message();
    char name[21] = {};
    SQLLEN nameLength = 0;
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << c.change << ": " << query.message();
    ASSERT_EQ(SQLGetData(query, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    EXPECT_STREQ(name, c.name) << c.change;
    EXPECT_EQ(SQLFetch(query), SQL_NO_DATA) << c.change;
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);
  }
}

// A prepared query executed again and again sends what its parameters' bindings say at each
// execute, and reads what the server describes at each open: a key re-bound to another C or SQL
// type, another statement's parameters written in between, and the table altered under a query
// prepared again each give the rows that a fresh statement would.
TEST_F(Statements, AQueryExecutedAgainFollowsItsBindingsAndItsTable) {
  for (const char* row : {"(1, 'one')", "(2, 'two')", "(3, 'three')", "(40, 'forty')"}) {
    ASSERT_EQ(exec("INSERT INTO " + table + " VALUES " + row), SQL_SUCCESS) << stmt.message();
  }
  Stmt other(dbc);
  bindRow(other);
  ASSERT_EQ(SQLPrepare(other, sqlText("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << other.message();

  Stmt query(dbc);
  ASSERT_EQ(SQLPrepare(query, sqlText("SELECT * FROM " + table + " WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS)
      << query.message();
  SQLINTEGER number = 0;
  SQLLEN length = 0;
  char key[8] = {};
  char16_t wideKey[8] = {};
  struct Case {
    SQLSMALLINT cType, sqlType;
    std::u16string key;  // the value as text
    const char* name;    // what the query finds, or nullptr where it finds nothing
  };
  // Neighbouring cases repeat a binding with a new key, change the C type, change only the SQL
  // type, or both. The last one looks for key 5, which isn't there, so a row left over from an
  // earlier execute would be noticed.
  const Case cases[] = {
      {SQL_C_SLONG, SQL_INTEGER, u"1", "one"},   {SQL_C_SLONG, SQL_INTEGER, u"2", "two"},
      {SQL_C_CHAR, SQL_VARCHAR, u"3", "three"},  {SQL_C_CHAR, SQL_VARCHAR, u"40", "forty"},
      {SQL_C_WCHAR, SQL_WVARCHAR, u"1", "one"},  {SQL_C_CHAR, SQL_INTEGER, u"2", "two"},
      {SQL_C_SLONG, SQL_BIGINT, u"40", "forty"}, {SQL_C_SLONG, SQL_INTEGER, u"5", nullptr},
  };
  for (const Case& c : cases) {
    const std::string narrow(c.key.begin(), c.key.end());
    // All three buffers get the key in their own form, and the C type then decides which one is
    // bound. Buffers and indicator are shared by all cases, so a statement that held on to an old
    // binding would still read a current key, but in the wrong form.
    number = std::stoi(narrow);
    std::strcpy(key, narrow.c_str());
    std::copy(c.key.begin(), c.key.end() + 1, wideKey);
    SQLPOINTER value = c.cType == SQL_C_SLONG  ? SQLPOINTER(&number)
                       : c.cType == SQL_C_CHAR ? SQLPOINTER(key)
                                               : SQLPOINTER(wideKey);
    length = c.cType == SQL_C_SLONG ? 0 : SQL_NTS;
    ASSERT_EQ(SQLBindParameter(query, 1, SQL_PARAM_INPUT, c.cType, c.sqlType, 10, 0, value,
                               sizeof wideKey, &length),
              SQL_SUCCESS)
        << narrow;
    ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << narrow << ": " << query.message();
    char found[21] = {};
    SQLLEN foundLength = 0;
    // Where nothing is to be found there is no fetch here, and the check for SQL_NO_DATA below
    // becomes the first fetch.
    if (c.name) {
      ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << narrow << ": " << query.message();
      ASSERT_EQ(SQLGetData(query, 2, SQL_C_CHAR, found, sizeof found, &foundLength), SQL_SUCCESS);
      EXPECT_STREQ(found, c.name) << narrow;
    }
    EXPECT_EQ(SQLFetch(query), SQL_NO_DATA) << narrow;
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);

    // Another statement's parameters go out between two executes of the query.
    setRow(std::to_string(100 + (&c - cases)).c_str(), "between");
    // Inserts keys 100 to 107, the case's index added to 100. They collide neither with each other
    // nor with the keys that the query looks for.
    ASSERT_EQ(SQLExecute(other), SQL_SUCCESS) << other.message();
  }

  // The table gains a column; the query prepared again describes and reads it.
  ASSERT_EQ(exec("ALTER TABLE " + table + " ADD COLUMN extra VARCHAR(10) DEFAULT 'seven'"),
            SQL_SUCCESS)
      << stmt.message();
  // The same text as before, so a description kept by text would still have two columns. SELECT *
  // now has three, and the rows that were there already read 'seven' in the new one.
  ASSERT_EQ(SQLPrepare(query, sqlText("SELECT * FROM " + table + " WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS)
      << query.message();
  number = 3;
  length = 0;
  ASSERT_EQ(SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                             &length),
            SQL_SUCCESS);
  // Twice, so that the new description is checked at the first open after the prepare and again
  // when the statement is merely executed once more.
  for (int time = 0; time < 2; ++time) {
    ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(query, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 3);
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    char name[21] = {}, extra[11] = {};
    SQLLEN nameLength = 0, extraLength = 0;
    ASSERT_EQ(SQLGetData(query, 2, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(query, 3, SQL_C_CHAR, extra, sizeof extra, &extraLength), SQL_SUCCESS);
    EXPECT_STREQ(name, "three");
    EXPECT_STREQ(extra, "seven");
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);
  }
}

// Another connection makes the table again with its markers' column of another type: the server
// refuses the prepared query's next execute until the query is prepared again, which the driver
// does by itself unless RetryOnError=0 asks it not to repair executions.
TEST_F(Statements, AQueryWhoseMarkerChangedTypeWithItsTableIsPreparedAgain) {
  const std::string remade = table + "M";
  struct Case {
    std::string keywords;
    SQLRETURN rc;  // of the execute after the table was made again
  };
  for (const Case& c : {Case{"", SQL_SUCCESS}, Case{"RETRYONERROR=0;", SQL_ERROR}}) {
    SCOPED_TRACE(c.keywords);
    // Not checked: in the first round there is no such table yet, and in the second this removes
    // the one that the first round left.
    exec("DROP TABLE " + remade);
    ASSERT_EQ(exec("CREATE TABLE " + remade + " (id INTEGER, name VARCHAR(20))"), SQL_SUCCESS);
    ASSERT_EQ(exec("INSERT INTO " + remade + " VALUES (1, 'one')"), SQL_SUCCESS);
    // The prepared query lives on a connection of its own and the table is made again on the
    // fixture's, so the driver can't learn of the change from a statement that this connection
    // ran.
    Connection own(env, c.keywords);
    Stmt query(own);
    ASSERT_EQ(SQLPrepare(query, sqlText("SELECT * FROM " + remade + " WHERE id = ?"), SQL_NTS),
              SQL_SUCCESS);
    // Bound as text, which suits both tables: the driver can turn "1" into the INTEGER of the
    // first and send it as it is for the VARCHAR of the second. The binding needs no change when
    // the marker's type does.
    char key[] = "1";
    SQLLEN keyLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(query, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, key,
                               sizeof key, &keyLength),
              SQL_SUCCESS);
    // Asked before and after the table is made again, so the two answers show whether the driver
    // still holds the old description. The digits and the nullability aren't wanted, hence the
    // null pointers.
    const auto marker = [&] {  // its type and size, as the server describes it
      SQLSMALLINT type = 0;
      SQLULEN size = 0;
      EXPECT_EQ(SQLDescribeParam(query, 1, &type, &size, nullptr, nullptr), SQL_SUCCESS)
          << query.message();
      return std::pair(type, size);
    };
    EXPECT_EQ(marker(), std::pair(SQLSMALLINT{SQL_INTEGER}, SQLULEN{10}));
    ASSERT_EQ(SQLExecute(query), SQL_SUCCESS) << query.message();
    ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
    // Closed before the other connection drops the table, since a cursor still open on it could
    // hold the DROP back.
    ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);

    ASSERT_EQ(exec("DROP TABLE " + remade), SQL_SUCCESS) << stmt.message();
    // The key's column changes its type and the columns after it change in number and type. The
    // query's markers and its result both have to be described anew, and the fetch further down
    // would fail on the old description of either.
    ASSERT_EQ(exec("CREATE TABLE " + remade + " (id VARCHAR(10), n INTEGER, d DATE)"), SQL_SUCCESS);
    ASSERT_EQ(exec("INSERT INTO " + remade + " VALUES ('1', 7, '2021-02-03')"), SQL_SUCCESS);
    // With repair on, the first execute is refused and repaired, and the second shows that the
    // query stays usable. With RETRYONERROR=0 both must fail alike: the first refusal doesn't
    // cause the query to be prepared again behind the application's back.
    for (int time = 0; time < 2; ++time) {
      ASSERT_EQ(SQLExecute(query), c.rc) << query.message();
      if (c.rc != SQL_SUCCESS) {
        // The server's own state reaches the application unchanged when the driver doesn't repair.
        // There is no cursor to read or to close then, so the rest of the round is passed over.
        EXPECT_EQ(query.sqlstate(), "XCL10") << query.message();
        continue;
      }
      SQLSMALLINT columns = 0;
      ASSERT_EQ(SQLNumResultCols(query, &columns), SQL_SUCCESS);
      EXPECT_EQ(columns, 3);
      ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
      SQLINTEGER n = 0;
      char day[11] = {};
      ASSERT_EQ(SQLGetData(query, 2, SQL_C_SLONG, &n, 0, nullptr), SQL_SUCCESS);
      ASSERT_EQ(SQLGetData(query, 3, SQL_C_CHAR, day, sizeof day, nullptr), SQL_SUCCESS);
      EXPECT_EQ(n, 7);
      EXPECT_STREQ(day, "2021-02-03");
      EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
      ASSERT_EQ(SQLFreeStmt(query, SQL_CLOSE), SQL_SUCCESS);
      // Size 10 is the same as before, so only the type, now VARCHAR, proves that the description
      // was replaced along with the prepare.
      EXPECT_EQ(marker(), std::pair(SQLSMALLINT{SQL_VARCHAR}, SQLULEN{10}));
    }
  }
  EXPECT_EQ(exec("DROP TABLE " + remade), SQL_SUCCESS);
}

}  // namespace
}  // namespace zn8::test
