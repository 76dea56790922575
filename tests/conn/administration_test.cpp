// SQLCreateDb, SQLDropDb and SQLCreatePkg through the exports, against the scripted server.
#include <gmock/gmock.h>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ODBC functions take their input text as pointers to non-const characters, hence the casts. A
// null pointer stays null, which the package test relies on for its missing file name.
SQLCHAR* text(const char* value) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value)); }

// Members are destroyed in reverse order, so the connection goes first, then the environment, and
// the server last. The server is therefore still there when the connection ends.
class Administration : public ::testing::Test {
 protected:
  // The identity has to be set before connecting. The requests are forgotten afterwards so that
  // those of the connect itself don't count. A failed ASSERT returns from this helper only, and
  // the calling test goes on.
  void connect(ServerIdentity identity) {
    server.claimToBe(std::move(identity));
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    server.forgetRequests();
  }

  // What the server was sent about databases, without the session's settings and the messages.
  std::vector<std::string> databaseStatements() const {
    std::vector<std::string> sent;
    for (const std::string& text : server.statements()) {
      // The search is case-sensitive and matches the lower-case statements that the tests expect
      // the driver to send.
      if (text.find("database") != std::string::npos) sent.push_back(text);
    }
    return sent;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
};

TEST_F(Administration, AVelmoranServerGetsTheDatabaseStatementWithItsLogClause) {
  connect(ServerIdentity::velmoran());
  struct Case {
    const char* mode;
    const char* sent;
  };
  // The mode is matched without regard to case, as LOGGING and ansi show. An empty mode leaves the
  // log clause out.
  for (const Case& c :
       {Case{"buffered", "create database db1 with buffered log"},
        Case{"LOGGING", "create database db1 with log"},
        Case{"ansi", "create database db1 with log mode ANSI"}, Case{"", "create database db1"}}) {
    // Without this the list would still hold the statements of the earlier modes, and ElementsAre
    // asks for exactly one.
    server.forgetRequests();
    EXPECT_EQ(SQLCreateDb(dbc, text("db1"), SQL_NTS, nullptr, 0, text(c.mode), SQL_NTS),
              SQL_SUCCESS)
        << dbc.message();
    EXPECT_THAT(databaseStatements(), ElementsAre(c.sent)) << c.mode;
  }
  server.forgetRequests();
  EXPECT_EQ(SQLDropDb(dbc, text("db1"), SQL_NTS), SQL_SUCCESS) << dbc.message();
  // The wide call takes UTF-16 text through a non-const pointer, so the string is a variable and
  // not a literal.
  std::u16string wide = u"db2";
  EXPECT_EQ(SQLDropDbW(dbc, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS), SQL_SUCCESS);
  EXPECT_THAT(databaseStatements(), ElementsAre("drop database db1", "drop database db2"));
}

// Nothing reaches the server for a name or mode that can't be used.
TEST_F(Administration, NamesAndModesAreCheckedBeforeAnythingIsSent) {
  connect(ServerIdentity::velmoran());
  struct Case {
    const char* name;
    const char* mode;
    SQLINTEGER codeSetLength;
    // Zero means that the row checks its SQLSTATE only.
    SQLINTEGER nativeError;
    const char* sqlstate;
  };
  // SQL_NTS is -3, so the length -7 isn't a marker for terminated text and is refused, as is a
  // code set length of 200.
  const Case cases[] = {
      {"db1", "journal", SQL_NTS, -201, "42601"},
      {"db1;drop", "", SQL_NTS, -79760, "2E000"},
      {"", "", SQL_NTS, -79760, "2E000"},
      {"db1", "", 200, 0, "HY090"},
      {"db1", "", -7, 0, "HY090"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SQLCreateDb(dbc, text(c.name), SQL_NTS, text("UTF-8"), c.codeSetLength, text(c.mode),
                          SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), c.sqlstate) << dbc.message();
    if (c.nativeError != 0) {
      EXPECT_EQ(dbc.nativeError(), c.nativeError);
    }
  }
  // Checked once after the loop: a statement sent by any of the rows would show up here.
  EXPECT_THAT(databaseStatements(), IsEmpty());
}

TEST_F(Administration, AnExistingDatabaseIsReportedByItsName) {
  connect(ServerIdentity::velmoran());
  const Status exists{-330, "IX000", {"db1"}};
  // The same refusal is set for preparing and for executing, so it is met whichever way the driver
  // sends the statement. The server's -330 is then reported as -1005.
  server.on("create database", {.status = exists, .prepareStatus = exists});
  EXPECT_EQ(SQLCreateDb(dbc, text("db1"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -1005);
  EXPECT_THAT(dbc.message(), HasSubstr("\"db1\""));
  // Any other refusal is the statement's own.
  const Status refused{-551, "42501", {"ann"}};
  // This refusal keeps its own SQLSTATE, 42501: only the existing database gets a message of the
  // driver's.
  server.on("drop database", {.status = refused, .prepareStatus = refused});
  EXPECT_EQ(SQLDropDb(dbc, text("db1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "42501");
}

TEST_F(Administration, OtherServersCheckTheNameAndHaveNoWayToCreateOne) {
  // Never connected, so the call has to fail by itself before any server is involved.
  Dbc unconnected(env);
  EXPECT_EQ(SQLDropDb(unconnected, text("db1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(unconnected.nativeError(), -1427);

  connect(ServerIdentity::open());
  // The name has nine characters and fails for that. The three letters of db1 pass this check and
  // reach the next error, that the function isn't supported.
  EXPECT_EQ(SQLCreateDb(dbc, text("ninechars"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(dbc.nativeError(), -1001);
  EXPECT_EQ(SQLCreateDb(dbc, text("db1"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  // Starts as 1 so that SQL_FALSE can only come from the call.
  SQLUSMALLINT supported = 1;
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLCREATEDB, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_FALSE);
  EXPECT_THAT(databaseStatements(), IsEmpty());
}

// The options are read before anything else happens; the bind itself needs the server's binder.
TEST_F(Administration, CreatePkgReadsItsOptionsAndRefusesTheBind) {
  connect(ServerIdentity::open());
  struct Case {
    const char* file;
    const char* options;
    SQLINTEGER optionsLength;
    const char* sqlstate;
  };
  // Good options still end in HYC00, the refusal of the bind, so any other state shows that an
  // earlier check stopped the call. A length of 0 means that the options aren't read at all,
  // whereas an empty text marked SQL_NTS is an error.
  const Case cases[] = {
      {"app.bnd", "BLOCKING=ALL;ISOLATION=SQL_TXN_READ_COMMITTED", SQL_NTS, "HYC00"},
      {"app.bnd", "ignored", 0, "HYC00"},
      {"app.bnd", "", SQL_NTS, "HY009"},
      {"app.bnd", "BLOCKING=ALL;NOSUCH=1", SQL_NTS, "HY009"},
      {"app.bnd", "BLOCKING=SOMETIMES", SQL_NTS, "HY024"},
      {"app.bnd", "BLOCKING=ALL", -9, "HY090"},
      {nullptr, "BLOCKING=ALL", SQL_NTS, "58030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(SQLCreatePkg(dbc, text(c.file), SQL_NTS, text(c.options), c.optionsLength),
              SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), c.sqlstate) << dbc.message();
  }

  // A second connection beside the first, because the server's identity is set before a connect.
  Dbc velmoran(env);
  server.claimToBe(ServerIdentity::velmoran());
  ASSERT_EQ(driverConnect(velmoran, server.connectionString()), SQL_SUCCESS);
  std::u16string file = u"app.bnd";
  EXPECT_EQ(SQLCreatePkgW(velmoran, reinterpret_cast<SQLWCHAR*>(file.data()), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(velmoran.sqlstate(), "HYC00");
}

}  // namespace
}  // namespace zn8::test
