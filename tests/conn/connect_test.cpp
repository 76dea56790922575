// Connecting, ending units of work and disconnecting, through the exports.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/ports.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The pointer refers to the string's own storage, so it lasts only as long as the string: a
// temporary made in the argument list lives until the ODBC call returns. The const is cast away
// for the API's signature, which also lets a non-const string serve as an output buffer. SQLWCHAR
// must be 16 bits wide here, as char16_t is.
SQLWCHAR* wideText(const std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// An ini file of the test's own, in place before the first environment reads it.
class IniFile {
 public:
  // mkdtemp overwrites the six X characters inside folder_, so the member then holds the real
  // directory name for the file, the variables and the destructor. The variables are process-wide,
  // so two of these alive at once would compete.
  explicit IniFile(const std::string& contents) {
    folder_ = (std::filesystem::temp_directory_path() / "zn8-conn-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder_.data()), nullptr);
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // the variables point anyone to it.
    std::ofstream(folder_ + "/zn8cli.ini") << contents;
    setenv("ZN8_CLI_INI_PATH", folder_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  // The tests declare the IniFile ahead of their Env and Dbc, so it is destroyed after them and
  // the folder exists for as long as the handles do.
  ~IniFile() {
    unsetenv("ZN8_CLI_INI_PATH");
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
};

// The section holds no UID or PWD, so a caller has to supply them; the browsing test relies on
// that to be asked for both.
std::string dataSource(const std::string& database, const std::string& port) {
  return "[SOURCE]\nDatabase=" + database + "\nHostname=127.0.0.1\nPort=" + port + "\n";
}

TEST(RealServer, AHandleConnectsEndsWorkDisconnectsAndConnectsAgain) {
  Env env;
  Dbc dbc(env);
  // The second round repeats everything on the same handle, so state left over from the first
  // connection would show up here.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    // Connecting a connected handle is refused with 08002 and must not harm the existing
    // connection, which the calls below go on using.
    EXPECT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "08002");
    EXPECT_EQ(SQLSetConnection(dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(SQLTransact(nullptr, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT), SQL_SUCCESS) << env.message();
    // The completion type must be SQL_COMMIT (0) or SQL_ROLLBACK (1), so 2 is the first value out
    // of range.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, 2), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HY012");

    // The statement is deliberately still allocated at the disconnect, which frees it. Its handle
    // must then be reported as SQL_INVALID_HANDLE, not as a statement with an error.
    const Stmt stmt(dbc);
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << dbc.message();
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "08003");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "08003");
  }
}

// The first column of the first row, or the SQLSTATE of the failure.
std::string firstValue(SQLHSTMT stmt, const std::string& sql) {
  // The fetch runs only if the execution succeeded. An empty result gives SQL_NO_DATA without a
  // diagnostic record, which becomes "no row"; a real failure gives the SQLSTATE of its first
  // record.
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)) || SQLFetch(stmt) != SQL_SUCCESS) {
    const auto records = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    return records.empty() ? "no row" : records.front().sqlstate;
  }
  // Room for 63 characters and the terminator; a longer value would come back cut. Closing the
  // cursor afterwards lets the caller run its next query on the same statement.
  char value[64] = {};
  SQLLEN length = 0;
  SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
  SQLCloseCursor(stmt);
  return value;
}

TEST(RealServer, AResetLeavesTheNextStatementAFreshSession) {
  Env modern;
  ASSERT_EQ(SQLSetEnvAttr(modern, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3_80), 0),
            SQL_SUCCESS);
  Dbc dbc(modern);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  const Stmt stmt(dbc);
  const Stmt open(dbc);
  // The starting schema is read, not assumed, because it depends on the user that the connection
  // string names.
  const std::string ownSchema = firstValue(stmt, "VALUES CURRENT SCHEMA");
  // The result is not checked, so a schema that exists already does not stop the test; the SET
  // SCHEMA that follows fails if there is none.
  SQLExecDirect(stmt, sqlText("CREATE SCHEMA RESETS"), SQL_NTS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SET SCHEMA RESETS"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("DECLARE GLOBAL TEMPORARY TABLE SESSION.KEPT (A INT) NOT LOGGED"),
                    SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  // Proves that the schema really changed; otherwise the comparison with ownSchema after the reset
  // would hold even if nothing had been reset.
  ASSERT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), "RESETS");
  // Neither row is fetched, so this cursor is still open when the reset comes.
  ASSERT_EQ(SQLExecDirect(open, sqlText("VALUES 1, 2"), SQL_NTS), SQL_SUCCESS);
  const Stmt prepared(dbc);
  ASSERT_EQ(SQLPrepare(prepared, sqlText("VALUES CURRENT SCHEMA"), SQL_NTS), SQL_SUCCESS);

  ASSERT_EQ(
      SQLSetConnectAttr(dbc, SQL_ATTR_RESET_CONNECTION, SQLPOINTER(SQL_RESET_CONNECTION_YES), 0),
      SQL_SUCCESS)
      << dbc.message();
  EXPECT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), ownSchema);
  // 42X05 is Derby's SQLSTATE for a table that does not exist: the temporary table ended with its
  // session.
  EXPECT_EQ(firstValue(stmt, "SELECT A FROM SESSION.KEPT"), "42X05");
  EXPECT_EQ(SQLFetch(open), SQL_ERROR);  // its cursor went with the old session
  EXPECT_EQ(open.sqlstate(), "HY010");
  // A statement prepared before the reset stays executable without a new SQLPrepare, and the
  // schema it returns shows that it runs in the fresh session.
  EXPECT_EQ(SQLExecute(prepared), SQL_SUCCESS) << prepared.message();
  char schema[64] = {};
  SQLLEN length = 0;
  EXPECT_EQ(SQLFetch(prepared), SQL_SUCCESS) << prepared.message();
  SQLGetData(prepared, 1, SQL_C_CHAR, schema, sizeof schema, &length);
  EXPECT_EQ(schema, ownSchema);
  SQLCloseCursor(prepared);

  // The reset happens once: what is set afterwards stays.
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SET SCHEMA RESETS"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), "RESETS");
}

TEST(RealServer, AFailedConnectSaysWhatToFixAndLeavesTheHandleUsable) {
  // A server of the test's own, with authentication on, so that a wrong password is really
  // refused.
  const Derby derby({.authentication = true});
  // Bound and never listening, so that no other test's server takes it meanwhile.
  const ClosedPort closed;
  const std::string closedPort = std::to_string(closed.port());
  // Each row holds a keyword that spoils the connection string, the SQLSTATE expected and a
  // fragment that the message must contain, so that the user can tell which setting was wrong.
  const struct {
    std::string override, sqlstate, message;
  } cases[] = {
      {"PORT=" + closedPort, "08001", closedPort},
      {"HOSTNAME=no-such-host.invalid", "08001", "no-such-host.invalid"},
      {"DATABASE=missing", "08004", "missing"},
      {"PWD=guessed", "08001", "PASSWORD"},
  };
  Env env;
  Dbc dbc(env);
  for (const auto& [override, sqlstate, message] : cases) {
    // The override stands in front because the first occurrence of a keyword wins: the PORT given
    // here beats the one in Derby's own string.
    EXPECT_EQ(driverConnect(dbc, override + ";" + derby.connectionString()), SQL_ERROR) << override;
    EXPECT_EQ(dbc.sqlstate(), sqlstate) << dbc.message();
    EXPECT_THAT(dbc.message(), HasSubstr(message));
    // The rejected password must not be repeated in the message.
    EXPECT_THAT(dbc.message(), Not(HasSubstr("guessed")));
    ASSERT_EQ(driverConnect(dbc, derby.connectionString()), SQL_SUCCESS) << dbc.message();
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  }
}

// A braced value may hold semicolons, and a doubled closing brace stands for one. The completed
// string braces such a value again, so that a second connection made from it reaches the same
// database: the row that the first one wrote is there.
TEST(RealServer, ABracedValueKeepsItsSemicolonsAndTheCompletedStringConnectsAgain) {
  // The process id keeps database and table names apart when several test processes run against
  // one server.
  const std::string id = std::to_string(getpid());
  const std::string shared = Derby::shared().database();
  // Row one keeps its braces because the value holds semicolons. Row two adds a lower-case keyword
  // and stray spaces, which are dropped, and a name containing "b}raced", whose brace is doubled
  // again on output. Row three needs no braces, so they disappear, from the UID as well.
  const struct {
    std::string given, completed;
  } cases[] = {
      {"DATABASE={memory:braced" + id + ";create=true}",
       "DATABASE={memory:braced" + id + ";create=true};"},
      {"database = {memory:b}}raced" + id + ";create=true} ",
       "DATABASE={memory:b}}raced" + id + ";create=true};"},
      {"DATABASE={" + shared + "};UID={app}", "DATABASE=" + shared + ";"},
  };
  Env env;
  for (const auto& [given, completed] : cases) {
    SCOPED_TRACE(given);
    Dbc first(env), second(env);
    SQLCHAR out[1024] = {};
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDriverConnect(first, nullptr, sqlText(given + ";" + Derby::shared().connectionString()),
                         SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT)))
        << first.message();
    const std::string outString = reinterpret_cast<char*>(out);
    EXPECT_THAT(outString, HasSubstr(completed));
    EXPECT_THAT(outString, HasSubstr("UID=app;"));
    {
      // Nothing here commits explicitly: the row becomes visible to the second connection through
      // autocommit, ODBC's default.
      Stmt stmt(first);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE braced" + id + " (n INT)"), SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO braced" + id + " VALUES (7)"), SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
    }
    // Derby warns that a database to be created exists already.
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(second, outString))) << second.message();
    Stmt stmt(second);
    EXPECT_EQ(firstValue(stmt, "SELECT n FROM braced" + id), "7");
    // The third case works in the shared database, so its table has to be removed.
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("DROP TABLE braced" + id), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    SQLDisconnect(second);
    SQLDisconnect(first);
  }
}

// A brace left open, or text after the closing one, leaves the rest of the string unreadable: the
// connect fails naming the keyword, and the handle connects afterwards.
TEST(RealServer, AnUnreadableBracedValueFailsTheConnectNamingItsKeyword) {
  // In the first two rows the open brace swallows the rest of the string, including the valid
  // settings appended below; in the third the x after the closing brace is the fault.
  const std::string cases[] = {
      "DATABASE={memory:open;create=true",
      "PWD={secret",
      "DATABASE={" + Derby::shared().database() + "}x;",
  };
  Env env;
  Dbc dbc(env);
  for (const std::string& given : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(driverConnect(dbc, given + ";" + Derby::shared().connectionString()), SQL_ERROR);
    const auto records = dbc.diagnostics();
    // Exactly one record: the keywords lost behind the bad value must not raise complaints of
    // their own.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sqlstate, "08001");
    EXPECT_THAT(records[0].message, HasSubstr(given.starts_with("PWD") ? "PWD" : "Database"));
    EXPECT_THAT(records[0].message, Not(HasSubstr("secret")));
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  }
}

TEST(RealServer, ADataSourceIsReachedByNameInBothEncodings) {
  const IniFile ini(dataSource(Derby::shared().database(), Derby::shared().port()));
  Env env;
  Dbc narrow(env), wide(env);
  // The name arrives padded, quoted and in lower case, yet has to find the section [SOURCE].
  EXPECT_EQ(SQLConnect(narrow, sqlText(" \"source\" "), SQL_NTS, sqlText("app"), SQL_NTS,
                       sqlText("secret"), SQL_NTS),
            SQL_SUCCESS)
      << narrow.message();
  // The length 3 counts characters, not bytes: u"app" takes six bytes.
  EXPECT_EQ(SQLConnectW(wide, wideText(u"source"), SQL_NTS, wideText(u"app"), 3,
                        wideText(u"secret"), SQL_NTS),
            SQL_SUCCESS)
      << wide.message();
}

TEST(Connect, CredentialsAreNeverReadAsKeywords) {
  ScriptedServer server;
  const IniFile ini(dataSource("SAMPLE", std::to_string(server.port())));
  Env env;
  Dbc dbc(env);
  // Pasted into a connection string, these values would change the port and the database. The
  // server must receive them verbatim and the database must still be SAMPLE.
  ASSERT_EQ(SQLConnect(dbc, sqlText("SOURCE"), SQL_NTS, sqlText("joe;PORT=1"), SQL_NTS,
                       sqlText("a;DATABASE=OTHER"), SQL_NTS),
            SQL_SUCCESS)
      << dbc.message();
  EXPECT_EQ(server.lastLogin().user, "joe;PORT=1");
  EXPECT_EQ(server.lastLogin().password, "a;DATABASE=OTHER");
  EXPECT_EQ(server.lastLogin().database, "SAMPLE");
}

TEST(Connect, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  const auto connect = [&](const char* name, SQLSMALLINT length) {
    EXPECT_EQ(SQLConnect(dbc, sqlText(name), length, nullptr, 0, nullptr, 0), SQL_ERROR);
    return dbc.sqlstate();
  };
  // A length must be zero or more, or SQL_NTS (-3); -5 is neither.
  EXPECT_EQ(connect("SOURCE", -5), "HY090");
  EXPECT_EQ(connect("\"SOURCE", SQL_NTS), "HY009");
  EXPECT_EQ(connect("", 0), "08001");
  connect("NOWHERE", SQL_NTS);
  EXPECT_THAT(dbc.message(), HasSubstr("NOWHERE"));

  // The address leads to a listening server, so the count of zero connections at the end shows
  // that the refusal came from the driver. What is refused is a NEWPWD without the current PWD.
  const std::string address = "DATABASE=X;HOSTNAME=127.0.0.1;PORT=" + std::to_string(server.port());
  EXPECT_EQ(driverConnect(dbc, address + ";UID=joe;NEWPWD=fresh"), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -30083);
  EXPECT_EQ(dbc.sqlstate(), "08001");
  EXPECT_EQ(server.connectionsAccepted(), 0u);
}

TEST(Connect, BrowsingAsksForOneMissingKeywordAtATime) {
  ScriptedServer server;
  server.acceptOnly("joe", "secret");
  const IniFile ini(dataSource("SAMPLE", std::to_string(server.port())));
  Env env;
  Dbc dbc(env);
  char out[256];
  SQLSMALLINT length = 0;
  const auto browse = [&](const char* text) {
    return SQLBrowseConnect(dbc, sqlText(text), SQL_NTS, reinterpret_cast<SQLCHAR*>(out),
                            sizeof out, &length);
  };
  EXPECT_EQ(browse(""), SQL_NEED_DATA);
  EXPECT_STREQ(out, "DSN:DSN=?;");
  // SQL_NEED_DATA leaves the handle in the middle of browsing. An ordinary connect then gets 08002
  // until SQLDisconnect abandons the browse.
  EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08002");
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  EXPECT_EQ(browse("DSN=SOURCE"), SQL_NEED_DATA);
  EXPECT_STREQ(out, "UID:UID=?;");
  // The ten characters of "UID:UID=?;", without the terminator.
  EXPECT_EQ(length, 10);
  EXPECT_EQ(browse("DSN=SOURCE;UID=joe"), SQL_NEED_DATA);
  EXPECT_STREQ(out, "PWD:PWD=?;");
  // A refused password is an error, not another request for data. The next call gives every
  // keyword again and succeeds on the same handle.
  EXPECT_EQ(browse("DSN=SOURCE;UID=joe;PWD=wrong"), SQL_ERROR);
  EXPECT_EQ(browse("DSN=SOURCE;UID=joe;PWD=secret"), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(out, HasSubstr("UID=joe"));
}

TEST(Connect, AWideOutputStringIsCutAndCountedInCharacters) {
  ScriptedServer server;
  const std::string text = server.connectionString();
  Env env;
  Dbc dbc(env);
  // The buffer has eight characters but only five are declared: four of text, then the terminator
  // at index 4. The three # after it prove that nothing was written past the declared size. Had 5
  // been taken as bytes, index 4 would still hold a #.
  std::u16string out(8, u'#');
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLDriverConnectW(dbc, nullptr, wideText({text.begin(), text.end()}), SQL_NTS,
                              wideText(out), 5, &length, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "01004");
  // The explicit count of 4 is needed because the literal begins with a NUL and would otherwise
  // make an empty string.
  EXPECT_EQ(out.substr(4), std::u16string(u"\0###", 4));
  // The length reported is that of the whole string, not of the part that fitted.
  EXPECT_GT(length, 40);
}

TEST(Connect, ALostConnectionStillGivesUpItsPlaceInTheEnvironment) {
  ScriptedServer server;
  Env env;
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_MAXCONN, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  Dbc first(env), second(env);
  ASSERT_EQ(driverConnect(first, server.connectionString()), SQL_SUCCESS);
  EXPECT_EQ(driverConnect(second, server.connectionString()), SQL_ERROR);
  EXPECT_EQ(second.sqlstate(), "08004");
  // A server can refuse with 08004 too, so the attribute's name in the message shows that the
  // driver's own limit was hit.
  EXPECT_THAT(second.message(), testing::HasSubstr("SQL_ATTR_MAXCONN"))
      << "not the server's refusal";

  server.dropConnections();
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, first, SQL_COMMIT), SQL_ERROR);
  // The disconnect cannot finish its exchange with the server, so it warns with 01002, but it
  // still releases the handle. With a limit of 1, the second connect below succeeds only if the
  // place was given back.
  EXPECT_EQ(SQLDisconnect(first), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(first.sqlstate(), "01002");
  EXPECT_EQ(driverConnect(second, server.connectionString()), SQL_SUCCESS) << second.message();
}

TEST(EndTran, AnEnvironmentTriesEveryConnectionAndReportsAFailureOnce) {
  ScriptedServer failing, automatic, manual;
  Env env;
  Dbc first(env), second(env), third(env), unconnected(env);
  // AUTOCOMMIT=0 is appended without a separator, so it counts on connectionString() ending in a
  // semicolon.
  ASSERT_EQ(driverConnect(first, failing.connectionString() + "AUTOCOMMIT=0"), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(second, automatic.connectionString()), SQL_SUCCESS);
  ASSERT_EQ(driverConnect(third, manual.connectionString() + "AUTOCOMMIT=0"), SQL_SUCCESS);
  // Drops what the connects sent, so that the lists checked below begin with the SQLEndTran.
  automatic.forgetRequests();
  manual.forgetRequests();
  failing.failNext(drda::RDBRLLBCK, {-901, "58004"});

  EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK), SQL_ERROR);
  // One record for the failure and 08007 after it; the connections that succeeded and the
  // unconnected handle add none.
  EXPECT_EQ(env.diagnostics().size(), 2u);
  EXPECT_EQ(env.diagnostics().back().sqlstate, "08007");
  // The workstation name that the connect defaulted rides with the first request.
  EXPECT_THAT(automatic.commands(), ElementsAre(drda::EXCSQLSET, drda::RDBCMM));
  // This connection is rolled back although the one opened first failed, so an error does not stop
  // the others from being tried.
  EXPECT_THAT(manual.commands(), ElementsAre(drda::EXCSQLSET, drda::RDBRLLBCK));
  EXPECT_THAT(manual.statements(), ElementsAre(HasSubstr("SET CLIENT WRKSTNNAME")));

  manual.forgetRequests();
  const Stmt stmt(third);
  // SQLEndTran takes an environment or a connection, not a statement. The refusal is recorded on
  // the statement itself, and the server hears nothing.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, stmt, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY092");
  EXPECT_THAT(manual.commands(), IsEmpty());
}

// A row that fails its conversion, whether at the fetch or at SQLGetData, fails that call alone:
// the commit after it answers for its own exchange.
TEST(EndTran, AValueThatFailedItsConversionLeavesTheCommitAfterItClean) {
  ScriptedServer server;
  ResultSet rows{.columns = {{"N", WireType::Integer}}};
  // SQL_C_STINYINT holds -128 to 127, so 300 is the one value that cannot be converted and gives
  // 22003.
  for (const int64_t n : {1, 2, 300, 4}) rows.rows.push_back({n});
  server.on("FROM numbers", {.query = rows});
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "AUTOCOMMIT=0"), SQL_SUCCESS);
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "bound" : "read with SQLGetData");
    Stmt stmt(dbc);
    SQLSCHAR n = 0;
    SQLLEN length = 0;
    // A bound column is converted inside SQLFetch, an unbound one inside SQLGetData; the two
    // passes expect the same outcomes from both.
    if (bound) SQLBindCol(stmt, 1, SQL_C_STINYINT, &n, 0, &length);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT n FROM numbers"), SQL_NTS), SQL_SUCCESS);
    std::vector<std::string> outcomes;
    // Only SQL_NO_DATA ends the loop. The error on the third row is recorded as its SQLSTATE and
    // the fetching goes on, which is how the 4 after it is reached.
    for (SQLRETURN rc; (rc = SQLFetch(stmt)) != SQL_NO_DATA;) {
      if (!bound && SQL_SUCCEEDED(rc)) rc = SQLGetData(stmt, 1, SQL_C_STINYINT, &n, 0, &length);
      outcomes.push_back(SQL_SUCCEEDED(rc) ? std::to_string(n) : stmt.sqlstate());
    }
    EXPECT_THAT(outcomes, ElementsAre("1", "2", "22003", "4"));
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  }
}

}  // namespace
}  // namespace zn8::test
