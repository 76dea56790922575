// The four attributes that choose a cursor, set in pairs in either order on the real server: what
// reads back is what opens, every value that the driver changed says so, and a cursor that reads
// back as one that changes rows lets them be changed. The scripted server opens what the real one
// can't be made to: a forward-only cursor asked to lock, which it opens read-only.
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"
#include "support/tables.h"

namespace zn8::test {
namespace {

// Sets cursor attributes on statements and holds what the driver says of them against the cursor
// that opens, mostly over a table of three rows on a shared Derby server. The fixture commits that
// table and then turns autocommit off, so that a test can change rows and roll them back.
// Attributes are read back after they are set, again with the cursor open and, in some tests, once
// it is closed; return codes and SQLSTATEs have to agree with the differences. One test scripts
// the server's reply instead. Another gathers a list of claims, one to an information bit, and
// compares the outcome of each with SQLGetInfo.
struct Choice {
  SQLINTEGER attribute;
  SQLULEN value;
};

// Used for labels only. Whatever is not one of the first three comes out as the sensitivity, which
// holds for the four attributes in aspects.
std::string nameOf(SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE: return "type";
    case SQL_ATTR_CONCURRENCY: return "concurrency";
    case SQL_ATTR_CURSOR_SCROLLABLE: return "scrollable";
    default: return "sensitivity";
  }
}

std::ostream& operator<<(std::ostream& out, const Choice& choice) {
  return out << nameOf(choice.attribute) << "=" << choice.value;
}

// readBack fills its map from this list, so two Cursor values are equal only where all four
// attributes agree. The test of pairs draws both of its settings from here too.
constexpr SQLINTEGER aspects[] = {SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY,
                                  SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_CURSOR_SENSITIVITY};

// Each attribute in aspects needs an entry, because the test of pairs looks it up with at, which
// throws on a missing key. The lists hold 4, 4, 2 and 3 values, which gives 124 ordered pairs of
// settings on different attributes and, over two queries, 248 cursors. One more value in any list
// adds to that quickly.
const std::map<SQLINTEGER, std::vector<SQLULEN>> values = {
    {SQL_ATTR_CURSOR_TYPE,
     {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}},
    {SQL_ATTR_CONCURRENCY,
     {SQL_CONCUR_READ_ONLY, SQL_CONCUR_LOCK, SQL_CONCUR_VALUES, SQL_CONCUR_ROWVER}},
    {SQL_ATTR_CURSOR_SCROLLABLE, {SQL_NONSCROLLABLE, SQL_SCROLLABLE}},
    {SQL_ATTR_CURSOR_SENSITIVITY, {SQL_UNSPECIFIED, SQL_INSENSITIVE, SQL_SENSITIVE}},
};

// The attributes that ODBC lets the setting of another change with it.
bool tiedTo(SQLINTEGER set, SQLINTEGER other) {
  // The relation does not run both ways. Setting the concurrency may move the sensitivity but not
  // the type, and setting the type may not move the concurrency unannounced. Setting the
  // sensitivity, the default here, may move any of the others.
  switch (set) {
    case SQL_ATTR_CURSOR_TYPE:
      return other == SQL_ATTR_CURSOR_SCROLLABLE || other == SQL_ATTR_CURSOR_SENSITIVITY;
    case SQL_ATTR_CONCURRENCY: return other == SQL_ATTR_CURSOR_SENSITIVITY;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      return other == SQL_ATTR_CURSOR_TYPE || other == SQL_ATTR_CURSOR_SENSITIVITY;
    default: return true;
  }
}

using Cursor = std::map<SQLINTEGER, SQLULEN>;

class DerbyCursorKinds : public testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    table = ownName("CURSORKINDS");
    Stmt stmt(dbc);
    ASSERT_EQ(run(stmt, "CREATE TABLE " + table +
                            " (id INTEGER NOT NULL PRIMARY KEY, name "
                            "VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(run(stmt, "INSERT INTO " + table + " VALUES (1, 'one'), (2, 'two'), (3, 'three')"),
              SQL_SUCCESS)
        << stmt.message();
    // Autocommit goes off only after the table and its rows are in place, so these are already
    // committed. A later rollback then undoes what a test changed and still leaves one, two and
    // three.
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  }

  static SQLRETURN run(SQLHSTMT stmt, const std::string& sql) {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }

  // The same call answers two questions: without an open cursor it gives what the statement would
  // ask for, and with one it gives what was opened. The tests compare the two, so the moment at
  // which it is called matters.
  static Cursor readBack(SQLHSTMT stmt) {
    Cursor cursor;
    for (const SQLINTEGER attribute : aspects) {
      // None of the values listed for the four attributes is 99, so a call that reported success
      // without writing the variable would show up as a mismatch.
      SQLULEN value = 99;
      EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &value, 0, nullptr), SQL_SUCCESS);
      cursor[attribute] = value;
    }
    return cursor;
  }

  // Sets the value and checks what the driver says of it against what reads back.
  static void expectHonestSet(const Stmt& stmt, const Choice& choice,
                              const std::optional<Choice>& earlier) {
    const Cursor before = readBack(stmt);
    const SQLRETURN rc = SQLSetStmtAttr(stmt, choice.attribute, SQLPOINTER(choice.value), 0);
    // The SQLSTATE is copied before the attributes are read again, since the next ODBC call on the
    // statement replaces its diagnostics.
    const std::string sqlstate = stmt.sqlstate();
    const Cursor after = readBack(stmt);
    if (rc == SQL_ERROR) {
      EXPECT_EQ(sqlstate, "HYC00") << choice;
      EXPECT_EQ(after, before) << choice << ": a refusal changes nothing";
      return;
    }
    // SQL_UNSPECIFIED demands nothing, so whatever sensitivity reads back honours it and no
    // warning is due.
    const bool unspecified =
        choice.attribute == SQL_ATTR_CURSOR_SENSITIVITY && choice.value == SQL_UNSPECIFIED;
    const bool substituted = after.at(choice.attribute) != choice.value && !unspecified;
    // An earlier setting is lost only if it still read back as set just before this call, so one
    // that was already substituted when it was set is not counted twice. For example, with
    // concurrency=2 held, a type that makes the concurrency read back 1 owes 01S02, because the
    // two are not tied. A type that moves the scrollability owes nothing for it.
    const bool earlierLost = earlier && before.at(earlier->attribute) == earlier->value &&
                             after.at(earlier->attribute) != earlier->value &&
                             !tiedTo(choice.attribute, earlier->attribute);
    if (substituted || earlierLost) {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO)
          << choice << " reads back " << after.at(choice.attribute);
      EXPECT_EQ(sqlstate, "01S02") << choice;
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << choice << " " << sqlstate;
    }
  }

  // Reads through another statement of the same connection, so it sees changes that are not yet
  // committed. The order by id gives the result fixed positions to compare.
  std::vector<std::string> names() {
    Stmt reader(dbc);
    EXPECT_EQ(run(reader, "SELECT name FROM " + table + " ORDER BY id"), SQL_SUCCESS);
    std::vector<std::string> all;
    // Twenty characters of the VARCHAR(20) column and the terminating null.
    SQLCHAR name[21];
    SQLLEN length = 0;
    SQLBindCol(reader, 1, SQL_C_CHAR, name, sizeof name, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) all.emplace_back(reinterpret_cast<char*>(name));
    return all;
  }

  // The rows change through a cursor that reads back as one that changes them, as it says.
  void expectChangesWork(const Stmt& stmt, const Cursor& cursor, const std::string& label) {
    // The statement keeps the addresses of these local buffers after the method returns. The
    // callers therefore close the cursor next, and fetch through the statement again only after
    // another call here has bound new ones.
    SQLINTEGER id[2] = {};
    SQLCHAR name[2][21] = {};
    SQLLEN idLength[2] = {}, nameLength[2] = {};
    SQLUSMALLINT statuses[2] = {};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
    // Columns are bound as arrays, and the driver steps from one row to the next by the buffer
    // length given. It has to be the 21 bytes of one name, not the 42 of the whole array, or the
    // second name would land outside name[1].
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
    if (cursor.at(SQL_ATTR_CURSOR_SCROLLABLE) == SQL_NONSCROLLABLE) {
      // Positioned statements change the row of a cursor that only moves forward.
      SQLCHAR cursorName[129];
      SQLGetCursorName(stmt, cursorName, sizeof cursorName, nullptr);
      // CURRENT OF needs a cursor that stands on a row, so one fetch comes before the update. The
      // row fetched first is expected to be the one with id 1, which is why only the first name
      // becomes uno.
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << label << stmt.sqlstate() << stmt.message();
      Stmt change(dbc);
      const std::string where =
          " WHERE CURRENT OF " + std::string(reinterpret_cast<char*>(cursorName));
      EXPECT_EQ(run(change, "UPDATE " + table + " SET name = 'uno'" + where), SQL_SUCCESS)
          << label << change.message();
      EXPECT_EQ(names(), (std::vector<std::string>{"uno", "two", "three"})) << label;
      return;
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
    // The rowset holds the first two of the three rows. The update goes to its second row and the
    // delete to its first, so that both positions are addressed by number and not merely by where
    // the cursor happens to stand.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << label << stmt.message();
    std::strcpy(reinterpret_cast<char*>(name[1]), "deux");
    // SQLSetPos takes the new value and its length from the bound buffers. The fetch left the
    // length of "two" there, which is 3, and with it only "deu" would be written.
    nameLength[1] = SQL_NTS;
    EXPECT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << label << stmt.message();
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << label << stmt.message();
    // The buffer is spoiled first, so that the refresh has to bring "deux" back itself. Otherwise
    // the check would pass on the bytes left there for the update.
    std::strcpy(reinterpret_cast<char*>(name[1]), "scribbled");
    EXPECT_TRUE(SQL_SUCCEEDED(SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE)))
        << label << stmt.message();
    EXPECT_EQ(reinterpret_cast<char*>(name[1]), std::string("deux")) << label;
    if (cursor.at(SQL_ATTR_CURSOR_TYPE) == SQL_CURSOR_KEYSET_DRIVEN) {
      // SQL_ADD inserts as many rows as the rowset size says. At 2 it would also offer the second
      // buffer row, whose id 2 is already in the table, and break the primary key; at 1 it takes
      // only the row at index 0.
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
      id[0] = 4;
      idLength[0] = sizeof id[0];
      std::strcpy(reinterpret_cast<char*>(name[0]), "four");
      nameLength[0] = SQL_NTS;
      EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << label << stmt.message();
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    const bool added = cursor.at(SQL_ATTR_CURSOR_TYPE) == SQL_CURSOR_KEYSET_DRIVEN;
    // From one, two and three, the update makes the second "deux", the delete removes the first
    // and the insert, tried on a keyset-driven cursor only, adds id 4 at the end.
    const std::vector<std::string> expected =
        added ? std::vector<std::string>{"deux", "three", "four"}
              : std::vector<std::string>{"deux", "three"};
    EXPECT_EQ(names(), expected) << label;
  }

  // Declared before dbc, which is made from it: members are destroyed in reverse order, so the
  // connection goes before its environment.
  Env env;
  Dbc dbc{env};
  std::string table;
};

// Each pair of settings, in both orders, over a query that the server can open for changes and
// one that it can't.
TEST_F(DerbyCursorKinds, WhatReadsBackIsWhatOpensAndEverySubstitutionSaysSo) {
  for (const SQLINTEGER first : aspects) {
    for (const SQLINTEGER second : aspects) {
      if (first == second) continue;
      for (const SQLULEN firstValue : values.at(first)) {
        for (const SQLULEN secondValue : values.at(second)) {
          for (const std::string tail : {"", " ORDER BY id"}) {
            const Choice one{first, firstValue}, two{second, secondValue};
            std::ostringstream label;
            label << one << ", " << two << tail << ": ";
            // A new statement for each combination, so that no attribute set for an earlier pair
            // takes part in this one.
            Stmt stmt(dbc);
            expectHonestSet(stmt, one, std::nullopt);
            expectHonestSet(stmt, two, one);
            // Taken after both settings, so a value that was substituted while being set, and
            // reported then, is not expected to be reported again by the execute. Only what
            // changes between here and the open cursor counts below.
            const Cursor asked = readBack(stmt);
            const SQLRETURN rc = run(stmt, "SELECT id, name FROM " + table + tail);
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << label.str() << stmt.message();
            const std::string sqlstate = stmt.sqlstate();
            const Cursor opened = readBack(stmt);
            // The sensitivity is left out: if it alone differs once the cursor is open, this test
            // asks for no warning.
            const bool changed = std::ranges::any_of(
                std::array{SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CONCURRENCY, SQL_ATTR_CURSOR_SCROLLABLE},
                [&](SQLINTEGER a) { return asked.at(a) != opened.at(a); });
            // Checked in one direction only. A changed cursor has to come with 01S02, but a
            // warning from an execute that changed none of the three attributes is not held
            // against the driver here.
            if (changed) {
              EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << label.str() << "opened another cursor";
              EXPECT_EQ(sqlstate, "01S02") << label.str();
            }
            if (opened.at(SQL_ATTR_CONCURRENCY) != SQL_CONCUR_READ_ONLY)
              expectChangesWork(stmt, opened, label.str());
            SQLFreeStmt(stmt, SQL_CLOSE);
            // The rollback puts the three rows back. Without it the next combination would start
            // from uno or deux, and the names expected by expectChangesWork would no longer fit.
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
          }
        }
      }
    }
  }
}

// The keyset-driven cursor reads its rows from the copy that the server made of them, which shows
// the changes made through it but no others: it claims no sensitivity that it lacks.
TEST_F(DerbyCursorKinds, TheKeysetDrivenCursorClaimsNoSensitivity) {
  Stmt stmt(dbc);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  EXPECT_EQ(readBack(stmt).at(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN{SQL_UNSPECIFIED});
  // Refused, not substituted, so the type and the concurrency set above still stand for the
  // queries that follow.
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, SQLPOINTER(SQL_SENSITIVE), 0),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  for (const std::string query : {"SELECT id, name FROM ", "SELECT id FROM "}) {
    // The first query selects both columns and runs as it is; the second selects only id and gets
    // FOR UPDATE. The search looks at the query before the table's name is joined to it, so only
    // the column list decides.
    const std::string tail = query.find("name") != std::string::npos ? "" : " FOR UPDATE";
    ASSERT_EQ(run(stmt, query + table + tail), SQL_SUCCESS) << stmt.message();
    const Cursor opened = readBack(stmt);
    EXPECT_EQ(opened.at(SQL_ATTR_CURSOR_TYPE), SQLULEN{SQL_CURSOR_KEYSET_DRIVEN});
    EXPECT_EQ(opened.at(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN{SQL_UNSPECIFIED});
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

// The lock that a query FOR UPDATE takes is that query's, and its execute says so where it changes
// the cursor asked for: the next query on the handle opens the cursor that the application's
// attributes ask for, and reads back as it.
TEST_F(DerbyCursorKinds, ForUpdateLocksItsOwnQueryOnly) {
  // The empty setting leaves the statement at its defaults. The others ask for a type alone, for a
  // type with a concurrency, and for read-only explicitly, which FOR UPDATE then has to override
  // for its own query.
  const std::vector<std::vector<Choice>> settings = {
      {},
      {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}},
      {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN}, {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES}},
      {{SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY}},
  };
  for (const auto& setting : settings) {
    std::ostringstream label;
    for (const Choice& choice : setting) label << choice << " ";
    Stmt stmt(dbc);
    for (const Choice& choice : setting)
      SQLSetStmtAttr(stmt, choice.attribute, SQLPOINTER(choice.value), 0);
    const Cursor asked = readBack(stmt);
    // The order matters: FOR UPDATE runs first, so that a lock left behind on the handle would
    // show in the two queries after it.
    for (const std::string tail : {" FOR UPDATE", "", " ORDER BY id"}) {
      SCOPED_TRACE(label.str() + "then SELECT" + tail);
      const SQLRETURN rc = run(stmt, "SELECT id, name FROM " + table + tail);
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      const std::string sqlstate = stmt.sqlstate();
      const Cursor opened = readBack(stmt);
      // All four attributes are compared here, so unlike in the test of pairs, a change in the
      // sensitivity alone also has to be announced.
      if (opened != asked) {
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << "opened another cursor";
        EXPECT_EQ(sqlstate, "01S02");
      }
      if (tail == " FOR UPDATE") {
        EXPECT_NE(opened.at(SQL_ATTR_CONCURRENCY), SQLULEN{SQL_CONCUR_READ_ONLY});
      } else if (asked.at(SQL_ATTR_CONCURRENCY) == SQL_CONCUR_READ_ONLY) {
        // Holds only where read-only was asked for. With SQL_CONCUR_VALUES, the query with ORDER
        // BY may open something else, and then the warning checked above is what is required.
        EXPECT_EQ(opened, asked);
      }
      if (opened.at(SQL_ATTR_CONCURRENCY) != SQL_CONCUR_READ_ONLY)
        expectChangesWork(stmt, opened, label.str() + tail);
      SQLFreeStmt(stmt, SQL_CLOSE);
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      // Compared after the close and the rollback, and with the values read before the first
      // query, so a change that crept in at any of the three would be found.
      EXPECT_EQ(readBack(stmt), asked) << "a closed cursor reads back as the attributes say";
    }
  }
}

// A forward-only cursor asked to lock is the one that the server opens: where the server opens
// the query for changes it locks, and a positioned update changes its row; where it opens it
// read-only, the execute says so, it reads back read-only and the server refuses the update.
// Closed, the statement reads back what the application asked for.
TEST_F(DerbyCursorKinds, AForwardOnlyCursorAskedToLockIsTheOneThatTheServerOpens) {
  // The expected return code, SQLSTATE and outcome of the update all follow from the concurrency
  // in the table: SQL_CONCUR_LOCK means plain success and an update that works, read-only means
  // 01S02 and an update that fails.
  const struct {
    const char* tail;
    SQLULEN concurrency;  // what the server opens
  } cases[] = {{"", SQL_CONCUR_LOCK},
               {" FOR UPDATE", SQL_CONCUR_LOCK},
               {" ORDER BY id", SQL_CONCUR_READ_ONLY}};
  // A second connection, so that the names checked at the end of each case come from committed
  // rows and not from the updating transaction's own view of them.
  Env otherEnv;
  SQLSetEnvAttr(otherEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc other(otherEnv);
  ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS)
      << other.message();
  // The cases share one table and commit, so the name carries over from one to the next: it is
  // "changed 0" after the first case and "changed 1" after the second, and it stays so after the
  // third, whose update is refused.
  std::string firstName = "one";  // as the table holds it
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("SELECT") + c.tail);
    Stmt stmt(dbc);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0),
              SQL_SUCCESS);
    const SQLRETURN rc = run(stmt, "SELECT id, name FROM " + table + c.tail);
    const bool locks = c.concurrency == SQL_CONCUR_LOCK;
    EXPECT_EQ(rc, locks ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << stmt.message();
    EXPECT_EQ(stmt.sqlstate(), locks ? "" : "01S02");
    EXPECT_EQ(readBack(stmt).at(SQL_ATTR_CONCURRENCY), c.concurrency);

    SQLCHAR cursor[129] = {};
    SQLGetCursorName(stmt, cursor, sizeof cursor, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt))) << stmt.message();
    // The distance from the start of the array is the index of the case. It makes each name new,
    // so an update that did nothing can't pass because of the one before it.
    const std::string name = "changed " + std::to_string(&c - cases);
    Stmt change(dbc);
    const SQLRETURN updated =
        run(change, "UPDATE " + table + " SET name = '" + name + "' WHERE CURRENT OF " +
                        reinterpret_cast<char*>(cursor));
    EXPECT_EQ(updated, locks ? SQL_SUCCESS : SQL_ERROR) << change.message();
    if (locks) firstName = name;
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(readBack(stmt).at(SQL_ATTR_CONCURRENCY), SQLULEN{SQL_CONCUR_LOCK});
    // The commit stands between the update and the other connection's read, which could not
    // otherwise be expected to see the new name.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();

    Stmt reader(other);
    ASSERT_EQ(run(reader, "SELECT name FROM " + table + " ORDER BY id"), SQL_SUCCESS)
        << reader.message();
    std::vector<std::string> names;
    SQLCHAR text[21];
    SQLLEN length = 0;
    SQLBindCol(reader, 1, SQL_C_CHAR, text, sizeof text, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) names.emplace_back(reinterpret_cast<char*>(text));
    EXPECT_EQ(names, (std::vector<std::string>{firstName, "two", "three"}));
  }
}

// Where the server's reply, not the driver, says whether a forward-only cursor's rows change, the
// cursor reads back as the reply says, with 01S02 where that is not what was asked, and so again
// when the statement runs a second time; a positioned update names it to the server, which judges.
// Closed, it reads back what was asked.
TEST(ScriptedCursorKinds, AForwardOnlyCursorIsAsReadOnlyAsTheServerOpensIt) {
  // Each row gives the query's tail, the concurrency asked for, the scripted reply and what has to
  // read back. In the fourth, read-only is asked for and the reply is Delete: it reads back as
  // SQL_CONCUR_LOCK, so the execute owes 01S02. In the last, the reply agrees with what was asked,
  // and success comes without a warning.
  const struct {
    const char* tail;
    SQLULEN asked;
    RowChanges opened;
    SQLULEN concurrency;
  } cases[] = {
      {"", SQL_CONCUR_LOCK, RowChanges::ReadOnly, SQL_CONCUR_READ_ONLY},
      {"", SQL_CONCUR_LOCK, RowChanges::Update, SQL_CONCUR_LOCK},
      {" FOR UPDATE", SQL_CONCUR_LOCK, RowChanges::ReadOnly, SQL_CONCUR_READ_ONLY},
      {" FOR UPDATE", SQL_CONCUR_READ_ONLY, RowChanges::Delete, SQL_CONCUR_LOCK},
      {" FOR UPDATE", SQL_CONCUR_READ_ONLY, RowChanges::ReadOnly, SQL_CONCUR_READ_ONLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SELECT" << c.tail << ", asked " << c.asked
                                    << ", rows changing " << int(c.opened));
    // Each case has a server of its own, so the answer scripted for "FROM T" carries this case's
    // reply and no other.
    ScriptedServer server{ServerIdentity::host()};
    // A row to a block: the server stands on the row that the client fetched.
    server.on("FROM T", {.query = {.columns = {{.name = "ID", .table = "T", .key = true}},
                                   .rows = {{1}, {2}, {3}},
                                   .blockSize = 1,
                                   .changes = c.opened}});
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
    Stmt stmt(dbc);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(c.asked), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(std::string("SELECT ID FROM T") + c.tail), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    const bool substituted = c.concurrency != c.asked;
    for (const int run : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "execute " << run);
      const SQLRETURN rc = SQLExecute(stmt);
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      // Said at each open: the closed cursor read back what was asked.
      EXPECT_EQ(rc, substituted ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
      EXPECT_EQ(stmt.sqlstate(), substituted ? "01S02" : "");
      SQLULEN concurrency = 99;
      SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
      EXPECT_EQ(concurrency, c.concurrency);

      SQLCHAR cursor[129] = {};
      SQLGetCursorName(stmt, cursor, sizeof cursor, nullptr);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      // Forgetting what was sent so far leaves the check below to this update alone. On the second
      // execute, the text sent during the first could otherwise satisfy it if the cursor still has
      // the same name.
      server.forgetRequests();
      Stmt change(dbc);
      const std::string update =
          std::string("UPDATE T SET ID = 9 WHERE CURRENT OF ") + reinterpret_cast<char*>(cursor);
      // Success is expected even where the cursor opened read-only, since the scripted server
      // doesn't refuse the update. What is tested is that the driver sends the statement on
      // instead of judging it by the concurrency that it reports.
      EXPECT_EQ(SQLExecDirect(change, sqlText(update), SQL_NTS), SQL_SUCCESS) << change.message();
      EXPECT_THAT(server.statements(), testing::Contains(update));
      SQLFreeStmt(stmt, SQL_CLOSE);
      concurrency = 99;
      SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
      EXPECT_EQ(concurrency, c.asked) << "closed, it reads back what was asked";
    }
  }
}

// ---- What the driver says of its cursors, tried ----

struct Kind {
  const char* name;
  SQLULEN type;
  SQLULEN concurrency;  // the one that lets the kind do most
  // The two SQLGetInfo types that describe this kind. Bits named SQL_CA1_ are claimed under the
  // first and those named SQL_CA2_ under the second, and a bit put under the wrong one would be
  // compared with an unrelated answer.
  SQLUSMALLINT attributes1, attributes2;
};

constexpr Kind kinds[] = {
    {"forward-only", SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
     SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2},
    {"static", SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, SQL_STATIC_CURSOR_ATTRIBUTES1,
     SQL_STATIC_CURSOR_ATTRIBUTES2},
    {"keyset-driven", SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, SQL_KEYSET_CURSOR_ATTRIBUTES1,
     SQL_KEYSET_CURSOR_ATTRIBUTES2},
    {"dynamic", SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, SQL_DYNAMIC_CURSOR_ATTRIBUTES1,
     SQL_DYNAMIC_CURSOR_ATTRIBUTES2},
};

// Serves both as the rowset size and as the length of the arrays in Trial, which keeps a fetch
// within the buffers. It is smaller than the table's three rows, so a row is left to move up when
// one is deleted.
constexpr SQLULEN trialRows = 2;

// A cursor of one kind over the table, its first two columns bound, with bookmarks where it
// scrolls. It opened when it reads back as the kind and the concurrency that it asked for.
class Trial {
 public:
  Trial(SQLHDBC dbc, const std::string& table, SQLULEN type, SQLULEN concurrency,
        const std::string& tail = "", SQLULEN maxRows = 0)
      : stmt(dbc), dbc_(dbc), table_(table), scrolls_(type != SQL_CURSOR_FORWARD_ONLY) {
    if (scrolls_) {
      // Bookmarks, like the type and the concurrency, have to be chosen before the query runs:
      // ODBC doesn't let them be set while a cursor is open.
      SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(trialRows), 0);
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(type), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(concurrency), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(maxRows), 0);
    const std::string sql = "SELECT id, name FROM " + table + tail;
    // A query that fails is no test failure here. opened stays false, and the attempts made with
    // the trial then answer that the feature doesn't work.
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) return;
    SQLULEN readType = 99, readConcurrency = 99;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &readType, 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &readConcurrency, 0, nullptr);
    // A substituted cursor doesn't count as opened, even though it could be fetched from.
    // Otherwise what a static cursor can do might be credited to the dynamic one that was asked
    // for.
    opened = readType == type && readConcurrency == concurrency;
    // Column 0 is the bookmark. Each row takes one 8-byte element, so bookmark[1] belongs to the
    // second row of the rowset.
    if (scrolls_) SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, bookmark, sizeof bookmark[0], nullptr);
    bindColumns();
  }
  // The driver holds the addresses of this object's arrays, so a copy would look at buffers that
  // no fetch fills.
  Trial(const Trial&) = delete;

  void bindColumns() {
    SQLBindCol(stmt, 1, SQL_C_SLONG, id, 0, idLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name[0], nameLength);
  }
  // Only a scrolling cursor can be brought back to its start. On a forward-only one this fetches
  // the next row, so a second call gives the second row and not the first one again.
  bool first() {
    return SQL_SUCCEEDED(scrolls_ ? SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0) : SQLFetch(stmt));
  }
  void set(size_t row, SQLINTEGER newId, const char* newName) {
    id[row] = newId;
    idLength[row] = sizeof id[row];
    std::strcpy(reinterpret_cast<char*>(name[row]), newName);
    nameLength[row] = SQL_NTS;
  }
  // On the first row, which takes these values first.
  bool setPos(SQLUSMALLINT operation, SQLUSMALLINT lock = SQL_LOCK_NO_CHANGE, SQLINTEGER newId = 1,
              const char* newName = "changed") {
    // The fetch has to come before the new values, since it fills the same buffers and would
    // overwrite them. The default id of 1 is the key that the first row already has, so an update
    // with it changes only the name.
    if (!opened || !first()) return false;
    set(0, newId, newName);
    return SQL_SUCCEEDED(SQLSetPos(stmt, 1, operation, lock));
  }
  bool bulk(SQLSMALLINT operation) {
    if (!opened || !first()) return false;
    // Cut to one row after the fetch, so that the bulk operation takes only index 0, where the new
    // values go. The bookmark at that index is still the one fetched for the first row, and id 9
    // is not in the table, so an insert meets no duplicate key.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
    set(0, 9, "nine");
    return SQL_SUCCEEDED(SQLBulkOperations(stmt, operation));
  }
  // A statement of its own names the cursor's row.
  bool positioned(const std::string& change) {
    if (!opened || !first()) return false;
    SQLCHAR cursor[129] = {};
    SQLGetCursorName(stmt, cursor, sizeof cursor, nullptr);
    // Made on the same connection as the cursor, since a cursor's name is known only within its
    // connection.
    Stmt other(dbc_);
    const std::string sql = change + " WHERE CURRENT OF " + reinterpret_cast<char*>(cursor);
    const SQLRETURN rc = SQLExecDirect(other, sqlText(sql), SQL_NTS);
    return SQL_SUCCEEDED(rc);
  }
  Stmt stmt;
  bool opened = false;
  SQLBIGINT bookmark[trialRows] = {};
  SQLINTEGER id[trialRows] = {};
  SQLCHAR name[trialRows][21] = {};
  SQLLEN idLength[trialRows] = {}, nameLength[trialRows] = {};
  SQLUSMALLINT statuses[trialRows] = {};

 private:
  SQLHDBC dbc_;
  std::string table_;
  bool scrolls_;
};

struct Claim {
  SQLUSMALLINT info;
  SQLUINTEGER bit;
  std::string what;
  // Runs a fresh trial at each call and keeps no result. Some claims call the works of others, so
  // it has to be repeatable.
  std::function<bool()> works;
};

// Each claim that the information makes of the cursors is tried, and so is each that it could
// make: an answer holds the bits that work, and only those.
TEST_F(DerbyCursorKinds, TheInformationClaimsWhatWorksAndNothingElse) {
  const auto trial = [&](SQLULEN type, SQLULEN concurrency, const auto& attempt,
                         const std::string& tail = "", SQLULEN maxRows = 0) {
    bool worked = false;
    {
      // The inner block ends the trial before the rollback, so its cursor is gone when the rows
      // are put back. Every attempt therefore begins with the same three rows, whatever the one
      // before it changed.
      Trial t(dbc, table, type, concurrency, tail, maxRows);
      worked = attempt(t);
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    return worked;
  };
  const auto opens = [](Trial& t) { return t.opened; };
  std::vector<Claim> claims;
  // Of each kind: whether the cursor shows its own updates through SQLSetPos.
  std::vector<std::function<bool()>> ownUpdatesSeen;
  // Only records the claim; nothing is tried until the loop over claims near the end. A closure
  // given here must not refer to anything that ends with an iteration of the loops below.
  const auto claim = [&](SQLUSMALLINT info, SQLUINTEGER bit, const std::string& what,
                         std::function<bool()> works) {
    claims.push_back({info, bit, what, std::move(works)});
  };

  for (const Kind& kind : kinds) {
    const SQLULEN type = kind.type, most = kind.concurrency;
    const std::string of = std::string(" of a ") + kind.name + " cursor";
    const auto with = [&, type, most](std::function<bool(Trial&)> attempt) {
      // The type and the concurrency are copied because the closure runs long after this round of
      // the loop. trial is taken by reference, as it lives until the test ends.
      return [&trial, type, most, attempt] { return trial(type, most, attempt); };
    };
    const auto fetched = [&](SQLSMALLINT orientation, SQLLEN offset) {
      return with([=](Trial& t) {
        // The cursor is put on its first rowset before it moves, since a relative fetch needs a
        // place to start from. Success is enough here; which row arrived is not checked.
        return t.opened && t.first() && SQL_SUCCEEDED(SQLFetchScroll(t.stmt, orientation, offset));
      });
    };
    const SQLUSMALLINT one = kind.attributes1, two = kind.attributes2;
    claim(one, SQL_CA1_NEXT, "next" + of, with([](Trial& t) {
            return t.opened && SQL_SUCCEEDED(SQLFetchScroll(t.stmt, SQL_FETCH_NEXT, 0));
          }));
    claim(one, SQL_CA1_ABSOLUTE, "absolute" + of, fetched(SQL_FETCH_ABSOLUTE, 2));
    claim(one, SQL_CA1_RELATIVE, "relative" + of, fetched(SQL_FETCH_RELATIVE, 1));
    claim(one, SQL_CA1_BOOKMARK, "bookmark" + of, with([](Trial& t) {
            if (!t.opened || !t.first()) return false;
            // Copied out of the bound array, because the fetch writes new bookmarks into it. With
            // an offset of 0 the rowset begins at the bookmarked row itself, so id[0] has to be 2.
            SQLBIGINT second = t.bookmark[1];
            SQLSetStmtAttr(t.stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &second, 0);
            return SQL_SUCCEEDED(SQLFetchScroll(t.stmt, SQL_FETCH_BOOKMARK, 0)) && t.id[0] == 2;
          }));
    for (const auto& [bit, lock] : {std::pair{SQL_CA1_LOCK_NO_CHANGE, SQL_LOCK_NO_CHANGE},
                                    {SQL_CA1_LOCK_EXCLUSIVE, SQL_LOCK_EXCLUSIVE},
                                    {SQL_CA1_LOCK_UNLOCK, SQL_LOCK_UNLOCK}}) {
      const auto lockType = SQLUSMALLINT(lock);
      claim(one, bit, "lock " + std::to_string(lock) + of,
            with([=](Trial& t) { return t.setPos(SQL_POSITION, lockType); }));
    }
    for (const auto& [bit, operation] : {std::pair{SQL_CA1_POS_POSITION, SQL_POSITION},
                                         {SQL_CA1_POS_UPDATE, SQL_UPDATE},
                                         {SQL_CA1_POS_DELETE, SQL_DELETE},
                                         {SQL_CA1_POS_REFRESH, SQL_REFRESH}}) {
      const auto op = SQLUSMALLINT(operation);
      claim(one, bit, "SQLSetPos " + std::to_string(operation) + of,
            with([=](Trial& t) { return t.setPos(op); }));
    }
    const std::string update = "UPDATE " + table + " SET name = 'p'";
    const std::string remove = "DELETE FROM " + table;
    claim(one, SQL_CA1_POSITIONED_UPDATE, "positioned update" + of,
          with([=](Trial& t) { return t.positioned(update); }));
    claim(one, SQL_CA1_POSITIONED_DELETE, "positioned delete" + of,
          with([=](Trial& t) { return t.positioned(remove); }));
    // Goes to trial directly, since with has no way to pass a tail. The cursor must still read
    // back as the type and the concurrency asked for, so a lock that FOR UPDATE puts in place of
    // another concurrency makes the claim fail.
    claim(one, SQL_CA1_SELECT_FOR_UPDATE, "SELECT FOR UPDATE" + of,
          [=, &trial] { return trial(type, most, opens, " FOR UPDATE"); });
    for (const auto& [bit, operation] : {std::pair{SQL_CA1_BULK_ADD, SQL_ADD},
                                         {SQL_CA1_BULK_UPDATE_BY_BOOKMARK, SQL_UPDATE_BY_BOOKMARK},
                                         {SQL_CA1_BULK_DELETE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK},
                                         {SQL_CA1_BULK_FETCH_BY_BOOKMARK, SQL_FETCH_BY_BOOKMARK}}) {
      const auto op = SQLSMALLINT(operation);
      claim(one, bit, "SQLBulkOperations " + std::to_string(operation) + of,
            with([=](Trial& t) { return t.bulk(op); }));
    }

    for (const auto& [bit, concurrency] :
         {std::pair{SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CONCUR_READ_ONLY},
          {SQL_CA2_LOCK_CONCURRENCY, SQL_CONCUR_LOCK},
          {SQL_CA2_OPT_ROWVER_CONCURRENCY, SQL_CONCUR_ROWVER},
          {SQL_CA2_OPT_VALUES_CONCURRENCY, SQL_CONCUR_VALUES}}) {
      const auto asked = SQLULEN(concurrency);
      claim(two, bit, "concurrency " + std::to_string(concurrency) + of,
            [=, &trial] { return trial(type, asked, opens); });
    }
    // An update by another statement of the transaction shows when the cursor reads the row again.
    claim(two, SQL_CA2_SENSITIVITY_UPDATES, "updates seen" + of, with([this](Trial& t) {
            if (!t.opened || !t.first()) return false;
            Stmt other(dbc);
            const std::string sql = "UPDATE " + table + " SET name = 'seen' WHERE id = 1";
            if (!SQL_SUCCEEDED(SQLExecDirect(other, sqlText(sql), SQL_NTS))) return false;
            const auto seen = [&] {
              return std::string(reinterpret_cast<char*>(t.name[0])) == "seen";
            };
            // The change has to show twice, in the row refreshed in place and in the rowset
            // fetched again. A refresh that filled the buffer without the cursor itself holding
            // the new value would fail at the second look.
            return SQL_SUCCEEDED(SQLSetPos(t.stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE)) && seen() &&
                   t.first() && seen();
          }));
    // Kept apart from the claims, because the bit above is tried with another statement's update.
    // These closures are used only for SQL_SS_UPDATES further down.
    ownUpdatesSeen.push_back(with([](Trial& t) {
      return t.setPos(SQL_UPDATE, SQL_LOCK_NO_CHANGE, 1, "seen") && t.first() &&
             std::string(reinterpret_cast<char*>(t.name[0])) == "seen";
    }));
    // A deleted row leaves the cursor: the rowset read again begins with the row after it.
    claim(two, SQL_CA2_SENSITIVITY_DELETIONS, "own deletions seen" + of, with([](Trial& t) {
            return t.setPos(SQL_DELETE) && t.first() && t.statuses[0] == SQL_ROW_SUCCESS &&
                   t.id[0] == 2;
          }));
    // bulk leaves the rowset at one row, so fetching the last one puts it at index 0, and there
    // the added id 9 has to appear. With two rows to a rowset, index 0 would hold the row before
    // it.
    claim(two, SQL_CA2_SENSITIVITY_ADDITIONS, "own additions seen" + of, with([](Trial& t) {
            return t.bulk(SQL_ADD) && SQL_SUCCEEDED(SQLFetchScroll(t.stmt, SQL_FETCH_LAST, 0)) &&
                   t.id[0] == 9;
          }));
    claim(two, SQL_CA2_MAX_ROWS_SELECT, "maximum rows of a query" + of, [=, &trial] {
      const auto counted = [](Trial& t) {
        // Counts fetches, not rows. Without the limit, three rows would take 3 fetches on the
        // forward-only cursor and 2 on a scrolling one, whose rowset holds two rows; with a limit
        // of 1, one fetch is all that either gets.
        int rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(t.stmt))) ++rows;
        return t.opened && rows == 1;
      };
      return trial(type, most, counted, "", 1);
    });
    claim(two, SQL_CA2_MAX_ROWS_CATALOG, "maximum rows of a catalog" + of, [=, this] {
      Stmt stmt(dbc);
      SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(type), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(1), 0);
      SQLULEN readType = 99;
      SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &readType, 0, nullptr);
      // The type is read back before the catalog call, so a kind that was substituted as soon as
      // it was set counts as not working.
      if (readType != type || !SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0,
                                                       sqlText("TABLE"), SQL_NTS))) {
        return false;
      }
      int rows = 0;
      while (SQL_SUCCEEDED(SQLFetch(stmt))) ++rows;
      return rows == 1;
    });
    claim(two, SQL_CA2_CRC_EXACT, "exact row count" + of, with([](Trial& t) {
            // Starts at -1, which is no row count, so a call that wrote nothing can't pass. Record
            // 0 is the diagnostic header, and exact means 3, the number of rows in the table.
            SQLLEN count = -1;
            SQLGetDiagField(SQL_HANDLE_STMT, t.stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, &count, 0,
                            nullptr);
            return t.opened && count == 3;
          }));
  }

  // Which kinds open, and with what concurrency when they scroll.
  for (const auto& [bit, type] : {std::pair{SQL_SO_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY},
                                  {SQL_SO_STATIC, SQL_CURSOR_STATIC},
                                  {SQL_SO_KEYSET_DRIVEN, SQL_CURSOR_KEYSET_DRIVEN},
                                  {SQL_SO_DYNAMIC, SQL_CURSOR_DYNAMIC}}) {
    const auto asked = SQLULEN(type);
    claim(SQL_SCROLL_OPTIONS, bit, "cursor type " + std::to_string(type), [=, &trial] {
      // One concurrency with which the type opens is enough, and the search stops at the first
      // that does.
      return std::ranges::any_of(values.at(SQL_ATTR_CONCURRENCY), [&](SQLULEN concurrency) {
        return trial(asked, concurrency, opens);
      });
    });
  }
  for (const auto& [bit, concurrency] : {std::pair{SQL_SCCO_READ_ONLY, SQL_CONCUR_READ_ONLY},
                                         {SQL_SCCO_LOCK, SQL_CONCUR_LOCK},
                                         {SQL_SCCO_OPT_ROWVER, SQL_CONCUR_ROWVER},
                                         {SQL_SCCO_OPT_VALUES, SQL_CONCUR_VALUES}}) {
    const auto asked = SQLULEN(concurrency);
    claim(SQL_SCROLL_CONCURRENCY, bit, "scrollable concurrency " + std::to_string(concurrency),
          [=, &trial] {
            // Forward-only is left out because this answer is about cursors that scroll, so a lock
            // that only a forward-only cursor grants doesn't earn the bit.
            return std::ranges::any_of(
                std::array{SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC},
                [&](SQLULEN type) { return trial(type, asked, opens); });
          });
  }
  // SQLSetPos and its lock types on any cursor that can take them.
  const auto onAnyKind = [&](std::function<bool(Trial&)> attempt) {
    return [=, &trial] {
      return std::ranges::any_of(
          kinds, [&](const Kind& kind) { return trial(kind.type, kind.concurrency, attempt); });
    };
  };
  for (const auto& [bit, operation] : {std::pair{SQL_POS_POSITION, SQL_POSITION},
                                       {SQL_POS_REFRESH, SQL_REFRESH},
                                       {SQL_POS_UPDATE, SQL_UPDATE},
                                       {SQL_POS_DELETE, SQL_DELETE},
                                       {SQL_POS_ADD, SQL_ADD}}) {
    const auto op = SQLUSMALLINT(operation);
    // SQL_ADD needs a key that the table doesn't hold, and the default id of 1 would be refused as
    // a duplicate. The same values suit the update, which turns the first row into id 8.
    claim(SQL_POS_OPERATIONS, bit, "SQLSetPos " + std::to_string(operation),
          onAnyKind([=](Trial& t) { return t.setPos(op, SQL_LOCK_NO_CHANGE, 8, "eight"); }));
  }
  for (const auto& [bit, lock] : {std::pair{SQL_LCK_NO_CHANGE, SQL_LOCK_NO_CHANGE},
                                  {SQL_LCK_EXCLUSIVE, SQL_LOCK_EXCLUSIVE},
                                  {SQL_LCK_UNLOCK, SQL_LOCK_UNLOCK}}) {
    const auto lockType = SQLUSMALLINT(lock);
    claim(SQL_LOCK_TYPES, bit, "lock type " + std::to_string(lock),
          onAnyKind([=](Trial& t) { return t.setPos(SQL_POSITION, lockType); }));
  }
  // What SQLGetData reads besides the unbound columns after the last bound one, in order.
  const auto got = [&](SQLULEN type, std::function<bool(Trial&)> attempt) {
    return [=, &trial] { return trial(type, SQL_CONCUR_READ_ONLY, attempt); };
  };
  const auto getData = [](Trial& t, SQLUSMALLINT column) {
    SQLCHAR value[21];
    SQLLEN length = 0;
    return SQL_SUCCEEDED(SQLGetData(t.stmt, column, SQL_C_CHAR, value, sizeof value, &length));
  };
  claim(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN, "a column before a bound one",
        got(SQL_CURSOR_FORWARD_ONLY, [=](Trial& t) {
          // The constructor bound both columns. Binding only the second again leaves column 1
          // unbound and in front of the last bound one, which is the case that SQL_GD_ANY_COLUMN
          // is about.
          SQLFreeStmt(t.stmt, SQL_UNBIND);
          SQLBindCol(t.stmt, 2, SQL_C_CHAR, t.name, sizeof t.name[0], t.nameLength);
          return t.first() && getData(t, 1);
        }));
  claim(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_ORDER, "columns in any order",
        got(SQL_CURSOR_FORWARD_ONLY, [=](Trial& t) {
          // Nothing is bound, so reading column 2 and then column 1 tries the order alone, without
          // help from the rules for bound columns.
          SQLFreeStmt(t.stmt, SQL_UNBIND);
          return t.first() && getData(t, 2) && getData(t, 1);
        }));
  claim(SQL_GETDATA_EXTENSIONS, SQL_GD_BOUND, "a bound column",
        got(SQL_CURSOR_FORWARD_ONLY, [=](Trial& t) { return t.first() && getData(t, 1); }));
  // Any row of a rowset, once positioned on: on a scrollable cursor, and as Node's package reads a
  // block of a forward-only one, every row in turn.
  const auto readsRow = [](Trial& t, SQLUSMALLINT row) {
    // The ids of the first rowset equal the row numbers, so comparing them proves that the row
    // read is the one positioned on: row 2 has to give id 2, and data left over from row 1 would
    // give 1.
    SQLINTEGER id = 0;
    return SQL_SUCCEEDED(SQLSetPos(t.stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE)) &&
           SQL_SUCCEEDED(SQLGetData(t.stmt, 1, SQL_C_SLONG, &id, 0, nullptr)) && id == row;
  };
  const auto scrolledBlock = got(SQL_CURSOR_STATIC, [=](Trial& t) {
    SQLFreeStmt(t.stmt, SQL_UNBIND);
    return t.first() && readsRow(t, 2);
  });
  const auto forwardBlock = got(SQL_CURSOR_FORWARD_ONLY, [=](Trial& t) {
    SQLFreeStmt(t.stmt, SQL_UNBIND);
    // A forward-only trial opens with a rowset of one row. It is raised before the first fetch, so
    // that SQLFetch brings a block of two for the loop to walk through.
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(trialRows), 0);
    if (!t.opened || !SQL_SUCCEEDED(SQLFetch(t.stmt))) return false;
    for (SQLUSMALLINT row = 1; row <= trialRows; ++row) {
      if (!readsRow(t, row)) return false;
    }
    return true;
  });
  // Both ways have to work, since the bit makes no difference between kinds of cursor.
  claim(SQL_GETDATA_EXTENSIONS, SQL_GD_BLOCK, "a row of a rowset",
        [=] { return scrolledBlock() && forwardBlock(); });
  // Changes through SQLSetPos that a scrollable cursor shows.
  claim(SQL_STATIC_SENSITIVITY, SQL_SS_UPDATES, "own updates seen", [&] {
    return std::ranges::any_of(ownUpdatesSeen, [](const auto& seen) { return seen(); });
  });
  for (const auto& [bit, seenBy] : {std::pair{SQL_SS_DELETIONS, SQL_CA2_SENSITIVITY_DELETIONS},
                                    {SQL_SS_ADDITIONS, SQL_CA2_SENSITIVITY_ADDITIONS}}) {
    const auto wanted = SQLUINTEGER(seenBy);
    claim(SQL_STATIC_SENSITIVITY, bit, "changes seen " + std::to_string(bit), [&, wanted] {
      // Looks up the claims already recorded for the static and the keyset-driven kind and runs
      // them again. The information type has to be compared as well as the bit, since the same
      // number means something else under another type. The list is read only when this runs,
      // after the last claim has been added.
      return std::ranges::any_of(claims, [&](const Claim& other) {
        return other.bit == wanted &&
               (other.info == SQL_STATIC_CURSOR_ATTRIBUTES2 ||
                other.info == SQL_KEYSET_CURSOR_ATTRIBUTES2) &&
               other.works();
      });
    });
  }

  std::map<SQLUSMALLINT, SQLUINTEGER> tried;
  for (const Claim& each : claims) {
    SQLUINTEGER answer = 0;
    ASSERT_EQ(SQLGetInfo(dbc, each.info, &answer, sizeof answer, nullptr), SQL_SUCCESS);
    // Gathers, for each information type, every bit that some claim has tried, for the check after
    // this loop.
    tried[each.info] |= each.bit;
    // Fails both ways: when a bit is set for something that doesn't work, and when something works
    // but its bit is not set.
    EXPECT_EQ((answer & each.bit) != 0, each.works()) << each.what;
  }
  for (const auto& [info, bits] : tried) {
    SQLUINTEGER answer = 0;
    SQLGetInfo(dbc, info, &answer, sizeof answer, nullptr);
    // Whatever is left after the tried bits are taken away was claimed untested. With bits 3 tried
    // and an answer of 7, a 4 remains and the check fails, so a bit newly claimed by the driver
    // needs a claim above.
    EXPECT_EQ(answer & ~bits, 0U) << "information type " << info << " claims what is not tried";
  }

  // A cursor that could be sensitive to others' changes is never asked for in vain; the
  // keyset-driven one reads back with no sensitivity.
  SQLUINTEGER sensitivity = 99;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_CURSOR_SENSITIVITY, &sensitivity, sizeof sensitivity, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(sensitivity, SQLUINTEGER{SQL_UNSPECIFIED});
}

// A prepared query executed again opens what its attributes ask for at that execute, with the
// warning of each substitution, as a statement that executes it for the first time does. Over a
// query FOR UPDATE, whose lock is its own, the same cursor is granted whether the application asked
// to lock or not, and only where it did not does the execute say that it was substituted.
TEST_F(DerbyCursorKinds, AQueryExecutedAgainOpensWhatItsAttributesAskForNow) {
  // Each sets both, so that the statement executed again holds what a new one is given.
  const auto both = [](SQLULEN type, SQLULEN concurrency) {
    return std::vector<Choice>{{SQL_ATTR_CURSOR_TYPE, type}, {SQL_ATTR_CONCURRENCY, concurrency}};
  };
  const auto forwardOnly = [](SQLULEN concurrency) {
    return std::vector<Choice>{{SQL_ATTR_CONCURRENCY, concurrency}};
  };
  // The settings run in the order listed, on one prepared statement. Neighbours that repeat show
  // that an unchanged setting opens the same cursor again with the same warning; the others show
  // that nothing is carried over when the type or the concurrency changes back and forth.
  const struct {
    std::string tail;
    std::vector<std::vector<Choice>> settings;
  } queries[] = {
      {"",
       {both(SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES),
        both(SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES),
        both(SQL_CURSOR_DYNAMIC, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_DYNAMIC, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY),
        both(SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK),
        both(SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY)}},
      {" FOR UPDATE",
       {forwardOnly(SQL_CONCUR_READ_ONLY), forwardOnly(SQL_CONCUR_LOCK),
        forwardOnly(SQL_CONCUR_READ_ONLY), forwardOnly(SQL_CONCUR_LOCK)}},
  };
  for (const auto& [tail, settings] : queries) {
    const std::string query = "SELECT id, name FROM " + table + tail;
    SCOPED_TRACE(query);
    // This statement is prepared once and lives through all the settings of its query, which is
    // what sets it apart from the new one made in each round.
    Stmt again(dbc);
    ASSERT_EQ(SQLPrepare(again, sqlText(query), SQL_NTS), SQL_SUCCESS) << again.message();
    for (const auto& setting : settings) {
      std::ostringstream label;
      for (const Choice& choice : setting) label << choice << " ";
      SCOPED_TRACE(label.str());
      Stmt first(dbc);
      for (const Choice& choice : setting) {
        SQLSetStmtAttr(again, choice.attribute, SQLPOINTER(choice.value), 0);
        SQLSetStmtAttr(first, choice.attribute, SQLPOINTER(choice.value), 0);
      }
      // No outcome is written down for each setting. The new statement supplies it, so the test
      // asks for agreement in return code, SQLSTATE and all four attributes, whatever the server
      // grants.
      const SQLRETURN expected = run(first, query);
      ASSERT_TRUE(SQL_SUCCEEDED(expected)) << first.message();
      EXPECT_EQ(SQLExecute(again), expected) << again.message();
      EXPECT_EQ(again.sqlstate(), first.sqlstate());
      EXPECT_EQ(readBack(again), readBack(first));
      // The cursor has to be closed before the next round, because neither the type nor the
      // concurrency can be set, nor the statement executed again, while it is open.
      SQLFreeStmt(again, SQL_CLOSE);
      SQLFreeStmt(first, SQL_CLOSE);
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
  }
}

}  // namespace
}  // namespace zn8::test
