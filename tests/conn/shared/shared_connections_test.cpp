// Under MultiConnect, logical connections of one login share their connections to the server,
// as the server's own table of sessions shows.
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "conn/shared/shared_fixture.h"
#include "support/app_code_page.h"

namespace zn8::test {
namespace {

const auto* const settings = ::testing::AddGlobalTestEnvironment(new MultiConnectSettings);

TEST_F(SharedConnections, ConnectionsOfOneLoginShareAQueryAndAnUpdateConnection) {
  {
    Environment app;
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < 4; ++i) connections.push_back(app.connect());
    for (auto& connection : connections)
      EXPECT_EQ(connection->scalar("SELECT 1 + 1 FROM SYSIBM.SYSDUMMY1"), "2");
    EXPECT_EQ(sessions(), 2);

    // A connection may ask the server about itself, through the session that it shares.
    char name[64] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetInfo(connections[0]->dbc, SQL_DBMS_NAME, name, sizeof name, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(name, "Apache Derby");
    EXPECT_EQ(connections[2]->exec("INSERT INTO shared_rows VALUES (1, 'third')"), SQL_SUCCESS);
    EXPECT_EQ(connections[3]->scalar("SELECT who FROM shared_rows"), "third");
    EXPECT_EQ(sessions(), 2);
  }
  // The sets go with their environment.
  EXPECT_EQ(sessions(0), 0);
}

// Under MultiConnect an environment may go with its connections still connected.
TEST_F(SharedConnections, AnEnvironmentTakesItsRidersAndItsSetsWithIt) {
  SQLHENV env = SQL_NULL_HENV;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
  SQLHDBC first = SQL_NULL_HDBC, second = SQL_NULL_HDBC;
  SQLHSTMT open = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &first), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &second), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(first, shared())));
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(second, shared())));
  // A cursor open on the query connection, and a change on the update connection.
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, second, &open), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(open, sqlText("SELECT * FROM (VALUES 1, 2) AS v(n)"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(open), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(first, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  SQLHSTMT change = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, first, &change), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(change, sqlText("INSERT INTO shared_rows VALUES (1, 'kept')"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(sessions(), 2);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  EXPECT_EQ(sessions(0), 0);
  // The disconnect kept the change, as a disconnect under MultiConnect does.
  EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "kept");
}

// VALUES opens a cursor as SELECT does, on the query connection, also while the logical
// connection holds the update connection.
TEST_F(SharedConnections, ValuesIsAQueryThatOpensACursor) {
  Environment app;
  auto first = app.connect();
  for (const char* query : {"VALUES 1 + 1", "SELECT 1 + 1 FROM SYSIBM.SYSDUMMY1"}) {
    EXPECT_EQ(first->scalar(query), "2") << query;
  }
  Stmt values(first->dbc);
  ASSERT_EQ(SQLExecDirect(values, sqlText("VALUES 1, 2"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(values), SQL_SUCCESS) << values.message();
  ASSERT_EQ(SQLSetConnectAttr(first->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  first->exec("INSERT INTO shared_rows VALUES (1, 'first')");
  EXPECT_EQ(SQLFetch(values), SQL_SUCCESS) << values.message();
  EXPECT_EQ(SQLFetch(values), SQL_NO_DATA);
  EXPECT_EQ(first->scalar("VALUES 3"), "3");
  EXPECT_EQ(sessions(), 2);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, first->dbc, SQL_COMMIT), SQL_SUCCESS);
}

// The holder's commit and rollback end its unit of work on the update connection. The query
// connection serves every connection of the set, so the cursors open there, the holder's own and
// another connection's, go on reading.
TEST_F(SharedConnections, TheHoldersCommitLeavesTheCursorsOfTheQueryConnectionOpen) {
  Environment app;
  auto holder = app.connect();
  auto other = app.connect();
  const auto openCursor = [](Stmt& stmt) {
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM (VALUES 1, 2, 3, 4) AS v(n)"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  };
  Stmt own(holder->dbc);
  Stmt others(other->dbc);
  openCursor(own);
  openCursor(others);
  ASSERT_EQ(SQLSetConnectAttr(holder->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  holder->exec("INSERT INTO shared_rows VALUES (1, 'kept')");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_COMMIT), SQL_SUCCESS)
      << holder->dbc.message();
  EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "kept");
  for (Stmt* stmt : {&own, &others}) EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();

  holder->exec("INSERT INTO shared_rows VALUES (2, 'undone')");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_ROLLBACK), SQL_SUCCESS)
      << holder->dbc.message();
  EXPECT_EQ(watcher->scalar("SELECT COUNT(*) FROM app.shared_rows"), "1");
  for (Stmt* stmt : {&own, &others}) {
    EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(SQLFetch(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(SQLFetch(*stmt), SQL_NO_DATA);
  }
  EXPECT_EQ(sessions(), 2);
}

TEST_F(SharedConnections, TheConnectionsOfTheSetTakeNoApplicationCall) {
  Environment app;
  auto first = app.connect();
  // The set's two connections have the numbers after the first logical connection's.
  const auto number = reinterpret_cast<uintptr_t>(static_cast<SQLHDBC>(first->dbc));
  for (uintptr_t member : {number + 1, number + 2}) {
    char name[64] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        SQLGetInfo(reinterpret_cast<SQLHDBC>(member), SQL_DBMS_NAME, name, sizeof name, &length),
        SQL_INVALID_HANDLE);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, reinterpret_cast<SQLHDBC>(member), &stmt),
              SQL_INVALID_HANDLE);
  }
}

TEST_F(SharedConnections, AnotherHolderOfTheUpdateConnectionSendsTheNextOneOffOnItsOwn) {
  Environment app;
  watcher->exec("CREATE TABLE other_schema.shared_rows (id INT, who VARCHAR(20))");
  auto holder = app.connect();
  auto other = app.connect();
  other->exec("SET SCHEMA other_schema");
  // A query prepared before the move keeps its cursor on the query connection.
  Stmt earlier(other->dbc);
  ASSERT_EQ(SQLExecDirect(earlier, sqlText("SELECT id FROM (VALUES 1, 2) AS b(id)"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(earlier), SQL_SUCCESS);

  ASSERT_EQ(SQLSetConnectAttr(holder->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  holder->exec("INSERT INTO app.shared_rows VALUES (1, 'holder')");
  EXPECT_EQ(sessions(), 2);
  other->exec("INSERT INTO shared_rows VALUES (2, 'other')");
  EXPECT_EQ(sessions(), 3);

  // Its SET SCHEMA went with it, and its open cursor stayed where it was.
  EXPECT_EQ(watcher->scalar("SELECT who FROM other_schema.shared_rows"), "other");
  EXPECT_EQ(SQLFetch(earlier), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(earlier), SQL_NO_DATA);
  EXPECT_EQ(other->scalar("SELECT COUNT(*) FROM shared_rows"), "1");

  // The holder's unit of work is on the update connection, and its SQLEndTran reaches it.
  EXPECT_EQ(watcher->scalar("SELECT COUNT(*) FROM app.shared_rows WITH UR"), "1");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_ROLLBACK), SQL_SUCCESS)
      << holder->dbc.message();
  EXPECT_EQ(watcher->scalar("SELECT COUNT(*) FROM app.shared_rows"), "0");
  holder->exec("INSERT INTO app.shared_rows VALUES (3, 'holder')");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "holder");
  watcher->exec("DROP TABLE other_schema.shared_rows");
  watcher->exec("DROP SCHEMA other_schema RESTRICT");
}

TEST_F(SharedConnections, TheHolderOfTheUpdateConnectionChangesWithItsOwnSchema) {
  watcher->exec("CREATE TABLE own_schema.shared_rows (id INT, who VARCHAR(20))");
  Environment app;
  auto first = app.connect();
  first->exec("SET SCHEMA own_schema");
  first->exec("INSERT INTO shared_rows VALUES (1, 'first')");
  first->exec("SET SCHEMA app");
  first->exec("INSERT INTO shared_rows VALUES (2, 'first')");
  EXPECT_EQ(watcher->scalar("SELECT id FROM own_schema.shared_rows"), "1");
  EXPECT_EQ(watcher->scalar("SELECT id FROM app.shared_rows"), "2");
  EXPECT_EQ(sessions(), 2);
  watcher->exec("DROP TABLE own_schema.shared_rows");
  watcher->exec("DROP SCHEMA own_schema RESTRICT");
}

TEST_F(SharedConnections, ADisconnectFreesTheUpdateConnectionForTheNext) {
  Environment app;
  auto first = app.connect();
  auto second = app.connect();
  first->exec("INSERT INTO shared_rows VALUES (1, 'first')");
  ASSERT_EQ(SQLDisconnect(first->dbc), SQL_SUCCESS);
  second->exec("INSERT INTO shared_rows VALUES (2, 'second')");
  EXPECT_EQ(sessions(), 2);
  EXPECT_EQ(watcher->scalar("SELECT COUNT(*) FROM app.shared_rows"), "2");
}

// Under MultiConnect every connection keeps an internal savepoint for its rollbacks; the commit of
// an autocommitted statement ends it, and the next rollback must not go back to it.
TEST_F(SharedConnections, ARollbackAfterAnAutocommittedStatementFindsNoStaleSavepoint) {
  watcher->exec("INSERT INTO app.shared_rows VALUES (1, 'kept')");
  ASSERT_EQ(SQLSetConnectAttr(watcher->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  watcher->exec("INSERT INTO app.shared_rows VALUES (2, 'gone')");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, watcher->dbc, SQL_ROLLBACK), SQL_SUCCESS)
      << watcher->dbc.message();
  EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "kept");
  ASSERT_EQ(SQLSetConnectAttr(watcher->dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
}

// A query goes to the query connection, which another unit of work than the holder's: there the
// holder's own rows, not yet committed, are locked. The query waits out the server's lock time-out
// and fails with 40XL1, whose text speaks of a rollback; but nothing was rolled back, and the
// holder's commit keeps its rows.
TEST_F(SharedConnections, AQueryCannotReadItsOwnConnectionsUncommittedRows) {
  Environment app;
  auto holder = app.connect();
  ASSERT_EQ(SQLSetConnectAttr(holder->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  holder->exec("INSERT INTO shared_rows VALUES (1, 'mine')");
  Stmt query(holder->dbc);
  EXPECT_EQ(SQLExecDirect(query, sqlText("SELECT who FROM shared_rows"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(query.sqlstate(), "40XL1") << query.message();
  EXPECT_THAT(query.message(), testing::HasSubstr("rolled back"));
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_COMMIT), SQL_SUCCESS)
      << holder->dbc.message();
  EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "mine");
}

// Text goes in as the application wrote it, on the update connection (an insert, read back on a
// connection of another login) and on the query connection (a query that returns it), whichever
// SQL and C types carry it, from a UTF-8 application and from one whose page is ISO-8859-1.
TEST_F(SharedConnections, TextParametersGoInAsTheApplicationWroteThem) {
  const std::string meant = "caf\u00e9 cr\u00e8me \u00bd";
  const std::u16string wide = utf16Of(meant);
  const auto readBack = [](SQLHSTMT stmt) {
    std::u16string text(64, u'\0');
    SQLLEN length = 0;
    if (SQLFetch(stmt) != SQL_SUCCESS) return std::u16string(u"no row");
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, text.data(), SQLLEN(text.size() * 2), &length),
              SQL_SUCCESS);
    text.resize(length > 0 ? size_t(length) / 2 : 0);
    return text;
  };
  int id = 0;
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &latin1}) {
    std::optional<CodePageVariable> utf8;
    std::optional<AsApplicationOf> application;
    if (page) {
      application.emplace(*page);
      ASSERT_TRUE(application->active()) << page->name << " could not be made a locale";
    } else {
      utf8.emplace("1208");
    }
    std::string narrow = page ? *textIn(*page, meant) : meant;
    Environment app;
    auto connection = app.connect();
    for (const SQLSMALLINT sqlType : {SQL_CHAR, SQL_VARCHAR}) {
      for (const SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR}) {
        SCOPED_TRACE(std::string(page ? page->name : "UTF-8") + ", SQL type " +
                     std::to_string(sqlType) + ", C type " + std::to_string(cType));
        SQLINTEGER key = ++id;
        const bool asWide = cType == SQL_C_WCHAR;
        SQLPOINTER value = asWide ? SQLPOINTER(wide.data()) : SQLPOINTER(narrow.data());
        SQLLEN length = SQLLEN(asWide ? wide.size() * 2 : narrow.size());
        const auto bindText = [&](SQLHSTMT stmt, SQLUSMALLINT number) {
          ASSERT_EQ(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, 20, 0, value,
                                     length, &length),
                    SQL_SUCCESS);
        };

        Stmt insert(connection->dbc);
        ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key,
                                   0, nullptr),
                  SQL_SUCCESS);
        bindText(insert, 2);
        EXPECT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO shared_rows VALUES (?, ?)"), SQL_NTS),
                  SQL_SUCCESS)
            << insert.message();
        Stmt stored(watcher->dbc);
        ASSERT_EQ(SQLExecDirect(
                      stored,
                      sqlText("SELECT who FROM app.shared_rows WHERE id = " + std::to_string(key)),
                      SQL_NTS),
                  SQL_SUCCESS)
            << stored.message();
        EXPECT_TRUE(readBack(stored) == wide);

        Stmt query(connection->dbc);
        bindText(query, 1);
        EXPECT_EQ(SQLExecDirect(query, sqlText("VALUES CAST(? AS VARCHAR(20))"), SQL_NTS),
                  SQL_SUCCESS)
            << query.message();
        EXPECT_TRUE(readBack(query) == wide);
      }
    }
  }
}

// Under MultiConnect no cursor is held over a commit: a hold asked for is taken as none, and says
// so, on the connection as on a statement.
TEST_F(SharedConnections, AHoldAskedForIsTakenAsNoneWithAWarning) {
  Environment app;
  auto connection = app.connect();
  Stmt stmt(connection->dbc);
  const auto hold = SQLPOINTER(intptr_t{SQL_TRUE});
  EXPECT_EQ(SQLSetConnectAttr(connection->dbc, SQL_ATTR_CURSOR_HOLD, hold, 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(connection->dbc.sqlstate(), "01S02");
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, hold, 0), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01S02");
  SQLLEN read = -1;
  EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, &read, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(read, SQL_FALSE);
  EXPECT_EQ(SQLGetConnectAttr(connection->dbc, SQL_ATTR_CURSOR_HOLD, &read, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(read, SQL_FALSE);
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_HOLD, SQLPOINTER(SQL_FALSE), 0), SQL_SUCCESS);
}

// Under MultiConnect parameters are described on the connection that the statement runs on: a
// table that only one session knows is described there. The IPD is still not filled at prepare.
TEST_F(SharedConnections, ParametersAreDescribedWhereTheStatementRuns) {
  Environment app;
  auto holder = app.connect();
  auto other = app.connect();
  SQLUSMALLINT claimed = SQL_FALSE;
  EXPECT_EQ(SQLGetFunctions(holder->dbc, SQL_API_SQLDESCRIBEPARAM, &claimed), SQL_SUCCESS);
  EXPECT_EQ(claimed, SQL_TRUE);
  char answer[4] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLGetInfo(holder->dbc, SQL_DESCRIBE_PARAMETER, answer, sizeof answer, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(answer, "Y");
  SQLUINTEGER autoIpd = SQL_TRUE;
  EXPECT_EQ(SQLGetConnectAttr(holder->dbc, SQL_ATTR_AUTO_IPD, &autoIpd, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(autoIpd, SQL_FALSE);

  // The holder's table is on the update connection; the other connection then leaves the set
  // with its first change, and its own table is on its own session.
  ASSERT_EQ(SQLSetConnectAttr(holder->dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  holder->exec("DECLARE GLOBAL TEMPORARY TABLE SESSION.held (id INT, who VARCHAR(20)) NOT LOGGED");
  EXPECT_EQ(sessions(), 2);
  other->exec(
      "DECLARE GLOBAL TEMPORARY TABLE SESSION.own (n SMALLINT, d DECIMAL(7, 2)) NOT LOGGED");
  EXPECT_EQ(sessions(), 3);
  struct Parameter {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT scale;
  };
  const struct {
    Connection* connection;
    const char* insert;
    std::vector<Parameter> parameters;
  } cases[] = {
      {holder.get(),
       "INSERT INTO SESSION.held VALUES (?, ?)",
       {{SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 20, 0}}},
      {other.get(),
       "INSERT INTO SESSION.own VALUES (?, ?)",
       {{SQL_SMALLINT, 5, 0}, {SQL_DECIMAL, 7, 2}}},
      {other.get(), "INSERT INTO shared_rows VALUES (?, 'described')", {{SQL_INTEGER, 10, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insert);
    Stmt stmt(c.connection->dbc);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(c.insert), SQL_NTS), SQL_SUCCESS) << stmt.message();
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      SQLSMALLINT type = 0, scale = -1, nullable = -1;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeParam(stmt, SQLUSMALLINT(i + 1), &type, &size, &scale, &nullable),
                SQL_SUCCESS)
          << stmt.message();
      EXPECT_EQ(type, c.parameters[i].type) << i;
      EXPECT_EQ(size, c.parameters[i].size) << i;
      EXPECT_EQ(scale, c.parameters[i].scale) << i;
    }
    // The statement runs with its parameters bound as they were described.
    char seven[] = "7";
    SQLLEN sevenLength = SQL_NTS;
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      const Parameter& p = c.parameters[i];
      ASSERT_EQ(SQLBindParameter(stmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, p.type,
                                 p.size, p.scale, seven, 0, &sevenLength),
                SQL_SUCCESS);
    }
    EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmt.message();
  }
  EXPECT_EQ(sessions(), 3);
  EXPECT_EQ(watcher->scalar("SELECT id FROM app.shared_rows"), "7");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, holder->dbc, SQL_COMMIT), SQL_SUCCESS);
}

// What the connect fits to the server, a connection that rides on a set has fitted as a connection
// of its own has: each attribute of a statement, and of the connection, reads the same on both.
TEST_F(SharedConnections, ARiderIsFittedToTheServerAsItsOwnConnectWouldFitIt) {
  Environment app;
  auto opener = app.connect(shared() + "Patch2=6;");
  auto rider = app.connect(shared() + "Patch2=6;");
  auto alone = watching->connect(login("watcher", "any") + "Patch2=6;");
  EXPECT_EQ(sessions(2), 2);
  // The counters of traffic, the time of a ping, the login's own and a load's utility id, which
  // carries the time that its statement was made, differ by nature.
  const std::set<SQLINTEGER> ownToEach = {SQL_ATTR_BYTES_SEND,        SQL_ATTR_BYTES_RECEIVE,
                                          SQL_ATTR_COUNT_SENDS,       SQL_ATTR_COUNT_RECEIVES,
                                          SQL_ATTR_INFO_USERID,       SQL_ATTR_PING_DB,
                                          SQL_ATTR_ZN8ZLOAD_UTILITYID};
  const auto read = [](auto get, SQLINTEGER id) -> std::optional<std::string> {
    char value[512] = {};
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(get(id, value, SQLINTEGER(sizeof value), &length))) return std::nullopt;
    return std::string(value, size_t(std::clamp<SQLINTEGER>(length, 0, sizeof value)));
  };
  Stmt ridden(rider->dbc), own(alone->dbc);
  for (SQLINTEGER id = -2; id < 3100; ++id) {
    if (ownToEach.contains(id)) continue;
    SCOPED_TRACE(testing::Message() << "attribute " << id);
    const auto statementOf = [](SQLHSTMT stmt) {
      return [stmt](SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
        return SQLGetStmtAttr(stmt, id, value, capacity, length);
      };
    };
    const auto connectionOf = [](SQLHDBC dbc) {
      return [dbc](SQLINTEGER id, SQLPOINTER value, SQLINTEGER capacity, SQLINTEGER* length) {
        return SQLGetConnectAttr(dbc, id, value, capacity, length);
      };
    };
    EXPECT_EQ(read(statementOf(ridden), id), read(statementOf(own), id)) << "of a statement";
    EXPECT_EQ(read(connectionOf(rider->dbc), id), read(connectionOf(alone->dbc), id));
  }
}

// A connection whose registers are set at its connect, beside one whose aren't: each changes the
// table of its own schema, whichever connected first, as its own session holds its register.
TEST_F(SharedConnections, EachConnectionKeepsTheSchemaThatItConnectedWith) {
  watcher->exec("CREATE TABLE other_schema.shared_rows (id INT, who VARCHAR(20))");
  const std::string other = shared() + "CurrentSchema=OTHER_SCHEMA;";
  for (const bool otherFirst : {false, true}) {
    SCOPED_TRACE(otherFirst ? "OTHER_SCHEMA connected first" : "APP connected first");
    Environment app;
    auto first = app.connect(otherFirst ? other : shared());
    auto second = app.connect(otherFirst ? shared() : other);
    Connection& own = otherFirst ? *first : *second;
    Connection& plain = otherFirst ? *second : *first;
    EXPECT_EQ(sessions(3), 3);
    own.exec("INSERT INTO shared_rows VALUES (1, 'own')");
    plain.exec("INSERT INTO shared_rows VALUES (2, 'plain')");
    EXPECT_EQ(own.scalar("VALUES CURRENT SCHEMA"), "OTHER_SCHEMA");
    EXPECT_EQ(plain.scalar("VALUES CURRENT SCHEMA"), "APP");
    EXPECT_EQ(watcher->scalar("SELECT who FROM other_schema.shared_rows"), "own");
    EXPECT_EQ(watcher->scalar("SELECT who FROM app.shared_rows"), "plain");
    watcher->exec("DELETE FROM other_schema.shared_rows");
    watcher->exec("DELETE FROM app.shared_rows");
  }
  watcher->exec("DROP TABLE other_schema.shared_rows");
  watcher->exec("DROP SCHEMA other_schema RESTRICT");
}

// Two connections of one login whose applications' pages differ: each writes and reads its text
// in its own page, in statement texts and in parameters, whichever of them connected first; a
// connection of another login reads what they stored. A session holds one page, so the second
// connects on its own.
TEST_F(SharedConnections, EachConnectionConvertsAsItsOwnPageSays) {
  struct Page {
    const char* locale;
    intptr_t number;
    std::string text;  // in that page
  };
  const std::string meant = "caf\u00e9 \u00fc \u00a4";
  const Page utf8{"en_US.utf8", 1208, meant}, latin{"en_US.8859-1", 819, *textIn(latin1, meant)};
  const CodePageVariable application("1208");
  int id = 0;
  // Writes the text as a literal and as a parameter, and reads both back on the connection and on
  // the watcher's.
  const auto expectOwnPage = [&](SQLHDBC dbc, const Page& page) {
    SCOPED_TRACE(page.locale);
    const int literal = ++id, parameter = ++id;
    Stmt insert(dbc);
    EXPECT_EQ(SQLExecDirect(insert,
                            sqlText("INSERT INTO shared_rows VALUES (" + std::to_string(literal) +
                                    ", '" + page.text + "')"),
                            SQL_NTS),
              SQL_SUCCESS)
        << insert.message();
    SQLLEN length = SQLLEN(page.text.size());
    Stmt bound(dbc);
    ASSERT_EQ(SQLBindParameter(bound, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                               SQLPOINTER(page.text.data()), length, &length),
              SQL_SUCCESS);
    EXPECT_EQ(
        SQLExecDirect(
            bound, sqlText("INSERT INTO shared_rows VALUES (" + std::to_string(parameter) + ", ?)"),
            SQL_NTS),
        SQL_SUCCESS)
        << bound.message();
    for (const int key : {literal, parameter}) {
      const std::string query = "SELECT who FROM app.shared_rows WHERE id = " + std::to_string(key);
      Stmt own(dbc);
      ASSERT_EQ(SQLExecDirect(own, sqlText(query), SQL_NTS), SQL_SUCCESS) << own.message();
      ASSERT_EQ(SQLFetch(own), SQL_SUCCESS);
      char read[64] = {};
      SQLLEN readLength = 0;
      EXPECT_EQ(SQLGetData(own, 1, SQL_C_CHAR, read, sizeof read, &readLength), SQL_SUCCESS);
      EXPECT_EQ(std::string(read), page.text) << "read back on its own connection";

      Stmt stored(watcher->dbc);
      ASSERT_EQ(SQLExecDirect(stored, sqlText(query), SQL_NTS), SQL_SUCCESS);
      ASSERT_EQ(SQLFetch(stored), SQL_SUCCESS);
      std::u16string wide(64, u'\0');
      EXPECT_EQ(
          SQLGetData(stored, 1, SQL_C_WCHAR, wide.data(), SQLLEN(wide.size() * 2), &readLength),
          SQL_SUCCESS);
      wide.resize(readLength > 0 ? size_t(readLength) / 2 : 0);
      EXPECT_TRUE(wide == utf16Of(meant)) << "stored as it was meant";
    }
  };
  // The page named by the locale keyword, or by the attribute set before the connect.
  for (const bool byAttribute : {false, true}) {
    for (const auto& [firstPage, secondPage] : {std::pair{utf8, latin}, std::pair{latin, utf8}}) {
      SCOPED_TRACE(std::string(firstPage.locale) + " connected first" +
                   (byAttribute ? ", by SQL_ATTR_CLIENT_CODEPAGE" : ", by Client_locale"));
      Environment app;
      Dbc first(app.env), second(app.env);
      for (const auto& [dbc, page] : {std::pair<SQLHDBC, const Page&>{first, firstPage},
                                      std::pair<SQLHDBC, const Page&>{second, secondPage}}) {
        if (byAttribute) {
          EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_CLIENT_CODEPAGE, SQLPOINTER(page.number), 0),
                    SQL_SUCCESS);
        }
        const std::string locale = "Client_locale=" + std::string(page.locale) + ";";
        EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, shared() + (byAttribute ? "" : locale))))
            << diagnosticsOf(SQL_HANDLE_DBC, dbc).front().message;
      }
      EXPECT_EQ(sessions(3), 3);
      expectOwnPage(first, firstPage);
      expectOwnPage(second, secondPage);
    }
  }
}

TEST(SharedLogins, OnlyALoginThatTheServerAcceptedRidesOnASet) {
  Derby guarded({.authentication = true});
  const std::string base = "DATABASE=" + guarded.database() + ";HOSTNAME=" + guarded.host() +
                           ";PORT=" + guarded.port() + ";PROTOCOL=TCPIP;";
  const std::string good = base + "UID=" + Derby::user + ";PWD=" + Derby::password + ";";
  const std::string bad = base + "UID=" + Derby::user + ";PWD=wrong;";
  Env env;
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0)));
  const auto connects = [&](const std::string& text) {
    Dbc dbc(env);
    const SQLRETURN rc = driverConnect(dbc, text);
    if (!SQL_SUCCEEDED(rc)) {
      EXPECT_EQ(dbc.sqlstate(), "08001") << dbc.message();
    }
    return SQL_SUCCEEDED(rc);
  };
  // A refused login leaves nothing behind that the same login could ride on.
  EXPECT_FALSE(connects(bad));
  EXPECT_FALSE(connects(bad));
  Dbc first(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(first, good))) << first.message();
  EXPECT_TRUE(connects(good));
  // Beside an open set, another password is sent to the server, which refuses it.
  EXPECT_FALSE(connects(bad));
}

}  // namespace
}  // namespace zn8::test
