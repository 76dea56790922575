// The session settings that a connection sends after its connect: which statements each server
// family receives, in which order, and that no value can change the SQL around it.
#include <gmock/gmock.h>

#include <map>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;

// Runs the text on a statement of its own. A failure is added to the test's result but doesn't
// stop it; the caller decides by the return code. SQL_NO_DATA counts as a failure here too, since
// SQL_SUCCEEDED is false for it.
SQLRETURN run(SQLHDBC dbc, const std::string& text) {
  Stmt stmt(dbc);
  const SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) ADD_FAILURE() << text << ": " << stmt.message();
  return rc;
}

// The schema is made on a connection of its own, whose scope ends before the tested one connects.
// The table is then created without a schema and selected with one, which works only if the
// keyword moved the default. The keyword's lower-case settings1 has to reach the schema SETTINGS1.
TEST(RealServer, CurrentSchemaIsWhereUnqualifiedTablesGo) {
  Env env;
  {
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(setup);
    // The return code is left unchecked, so a schema that already exists doesn't end the test.
    SQLExecDirect(stmt, sqlText("CREATE SCHEMA SETTINGS1"), SQL_NTS);
  }
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(
      driverConnect(dbc, Derby::shared().connectionString() + "CurrentSchema=settings1;")))
      << dbc.message();
  ASSERT_TRUE(SQL_SUCCEEDED(run(dbc, "CREATE TABLE placed (id INT)")));
  EXPECT_TRUE(SQL_SUCCEEDED(run(dbc, "SELECT id FROM SETTINGS1.placed")));
  run(dbc, "DROP TABLE SETTINGS1.placed");
}

// Every setting that a keyword can ask for, so that each family shows which it takes.
const std::string everySetting =
    "CurrentSchema=sch;CurrentSQLID='ID1';CurrentPackagePath=PK1,PK2;ZN8Degree=ANY;"
    "CurrentRefreshAge=ANY;LockTimeout=30;CurrentOptimizationProfile=PROF;"
    "CurrentMaintainedTableTypesForOpt=ALL;CurrentImplicitXMLParseOption=STRIP WHITESPACE;"
    "DecimalFloatRoundingMode=3;SessionTimeZone=+05:00;ZN8Explain=3;";

// What the server received, apart from the client information that every connect sends.
std::vector<std::string> settingsReceived(const ScriptedServer& server) {
  // Order and repeats are kept, as the tests compare whole sequences.
  std::vector<std::string> texts;
  for (const std::string& text : server.statements()) {
    if (!text.starts_with("SET CLIENT ")) texts.push_back(text);
  }
  return texts;
}

// Two lower-case digits for each byte. The loop variable is unsigned because a byte from 0x80 up
// could be negative as a plain char, and its shifted value would then index outside the digits:
// 0x9c gives 9 and c.
std::string hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    text += "0123456789abcdef"[c >> 4];
    text += "0123456789abcdef"[c & 0xF];
  }
  return text;
}

// A null parameter becomes the text "(null)", so a comparison with an expected value fails
// visibly.
std::string textOf(const ReceivedValue& value) { return value.bytes.value_or("(null)"); }

// The value that each statement with a parameter marker was executed with, by its text.
std::map<std::string, std::string> boundValues(const ScriptedServer& server) {
  // Only the first parameter of a request is kept, and a statement that ran more than once keeps
  // its last value. Requests without parameters are left out, so at() throws for a statement that
  // was never executed with a value.
  std::map<std::string, std::string> values;
  for (const ReceivedRequest& request : server.requests()) {
    if (!request.parameters.empty()) values[request.sql] = textOf(request.parameters.front());
  }
  return values;
}

// One server family and the full list of settings it should receive, in the order of sending.
struct FamilyCase {
  const char* name;
  ServerIdentity identity;
  std::vector<std::string> statements;
};

// The order is the driver's, not that of the connection string: CurrentSchema is given first, yet
// the package path is sent before it. The lists are complete, so a missing, extra or misplaced
// statement fails. A setting that a family doesn't take is dropped without a warning: the
// alternative host gets none of them and its connect still returns SQL_SUCCESS. One keyword can
// lead to several statements, as ZN8Explain=3 sets both mode and snapshot on the open family but
// only the mode on the host.
TEST(SessionSettings, EachFamilyReceivesWhatItTakesInTheirOrder) {
  const FamilyCase cases[] = {
      {"open",
       ServerIdentity::open(),
       {"SET CURRENT PACKAGE PATH = PK1,PK2", "SET CURRENT SCHEMA = ?",
        "SET CURRENT EXPLAIN MODE = YES", "SET CURRENT EXPLAIN SNAPSHOT = YES",
        "SET CURRENT DEGREE = ?", "SET CURRENT REFRESH AGE = ?", "SET LOCK TIMEOUT = 30",
        "SET CURRENT OPTIMIZATION PROFILE = PROF",
        "SET CURRENT MAINTAINED TABLE TYPES FOR OPTIMIZATION = ALL",
        "SET CURRENT IMPLICIT XMLPARSE OPTION = 'STRIP WHITESPACE'",
        "SET CURRENT DECFLOAT ROUNDING MODE = ROUND_CEILING"}},
      // Both SET SCHEMA and SET SQLID: the function path gets the schema.
      {"host",
       ServerIdentity::host(),
       {"SET CURRENT PACKAGE PATH = PK1,PK2", "SET CURRENT SCHEMA = ?", "SET CURRENT SQLID = ?",
        "VALUES CURRENT PATH INTO ?", "SET CURRENT FUNCTION PATH = SCH",
        "SET CURRENT EXPLAIN MODE = YES", "SET CURRENT DEGREE = ?",
        "SET CURRENT DECFLOAT ROUNDING MODE = ROUND_CEILING", "SET SESSION TIME ZONE = '+05:00'"}},
      {"midrange",
       ServerIdentity::midrange(),
       {"SET CURRENT SQLID = ?", "SET CURRENT DECFLOAT ROUNDING MODE = ROUND_CEILING"}},
      {"alternative host", ServerIdentity::altHost(), {}},
      {"Velmoran", ServerIdentity::velmoran(), {}},
      {"Derby", ServerIdentity::derby(), {"SET CURRENT SCHEMA = ?"}},
  };
  for (const FamilyCase& family : cases) {
    SCOPED_TRACE(family.name);
    // A new server for each family, so its record holds the statements of this one connect.
    ScriptedServer server(family.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + everySetting), SQL_SUCCESS)
        << dbc.message();
    EXPECT_THAT(settingsReceived(server), ElementsAreArray(family.statements));
  }
}

// A reset is a fresh connection whose settings are those of the connect, not those that the
// application's own SET statements made. One that cannot connect leaves the connection lost.
TEST(SessionSettings, AResetIsAFreshSessionWithTheConnectsSettings) {
  ScriptedServer server(ServerIdentity::host());
  Env modern;
  // The reset attribute came with ODBC 3.8, so the environment declares that version, and does so
  // before a connection is allocated on it.
  ASSERT_EQ(SQLSetEnvAttr(modern, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3_80), 0),
            SQL_SUCCESS);
  Dbc dbc(modern);
  ASSERT_EQ(driverConnect(
                dbc, server.connectionString() + "CurrentSchema=sch;RetainCursorsOnRollback=1;"),
            SQL_SUCCESS)
      << dbc.message();
  // Moves the session away from the connect's schema. The requests are then forgotten, so that
  // what is compared below was sent by the reset alone.
  ASSERT_TRUE(SQL_SUCCEEDED(run(dbc, "SET SCHEMA OTHER")));
  server.forgetRequests();
  const auto reset = [&] {
    return SQLSetConnectAttr(dbc, SQL_ATTR_RESET_CONNECTION, SQLPOINTER(SQL_RESET_CONNECTION_YES),
                             0);
  };
  ASSERT_EQ(reset(), SQL_SUCCESS) << dbc.message();
  // The second accepted connection shows that the reset really reconnects and doesn't just repeat
  // the settings on the old session.
  EXPECT_EQ(server.connectionsAccepted(), 2u);
  EXPECT_THAT(settingsReceived(server),
              testing::ElementsAre("SET CURRENT SCHEMA = ?", "VALUES CURRENT PATH INTO ?",
                                   "SET CURRENT FUNCTION PATH = SCH",
                                   "SAVEPOINT ZN8CLI_SAVEPOINT ON ROLLBACK RETAIN CURSORS"));
  // The value is the connect's schema, not the OTHER that the application had set in between.
  EXPECT_EQ(boundValues(server).at("SET CURRENT SCHEMA = ?"), "SCH");
  EXPECT_TRUE(SQL_SUCCEEDED(run(dbc, "DELETE FROM T")));

  // The next attempt to access the database is refused, so this reset gets no new session. The
  // attribute call reports the server's state, and the connection then says that it is dead.
  server.failNext(drda::ACCRDB, {-30082, "08001"});
  EXPECT_EQ(reset(), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08001");
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  EXPECT_EQ(dead, SQLUINTEGER{SQL_CD_TRUE});
}

// The sequence tests see only a parameter marker for these settings; here the values bound to the
// markers are checked. The schema was given as sch and arrives as SCH.
TEST(SessionSettings, StaticSectionsCarryTheirValues) {
  ScriptedServer server(ServerIdentity::host());
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + everySetting), SQL_SUCCESS)
      << dbc.message();
  const std::map<std::string, std::string> values = boundValues(server);
  EXPECT_EQ(values.at("SET CURRENT SCHEMA = ?"), "SCH");
  EXPECT_EQ(values.at("SET CURRENT SQLID = ?"), "ID1");  // without the quotes it was given in
  EXPECT_EQ(values.at("SET CURRENT DEGREE = ?"), "ANY");

  ScriptedServer open;
  Dbc other(env);
  // The lower-case "any" shows that the word is recognised in either case. It is sent as a number
  // and not as text, which is why the bytes are compared in hex.
  ASSERT_EQ(driverConnect(other, open.connectionString() + "CurrentRefreshAge=any;"), SQL_SUCCESS)
      << other.message();
  // Packed decimal: fourteen nines, then the sign.
  EXPECT_EQ(hex(boundValues(open).at("SET CURRENT REFRESH AGE = ?")), "000000099999999999999c");
}

struct QuotingCase {
  std::string keywords;
  ServerIdentity identity;
  std::string statement;
};

// A value that is well formed for its place goes in as it stands: -1, "MY"."PROF" or the list
// 'A','B'. Anything else is wrapped whole in quotes with the inner ones doubled, so it stays one
// token: 1 OR 1=1 becomes a single delimited identifier, and P"Q becomes "P""Q". Settings that are
// string literals double the single quote instead, as in '+5''0'.
TEST(SessionSettings, NoValueChangesTheStatementAroundIt) {
  const QuotingCase cases[] = {
      {"CurrentImplicitXMLParseOption=STRIP' WHITESPACE", ServerIdentity::open(),
       "SET CURRENT IMPLICIT XMLPARSE OPTION = 'STRIP'' WHITESPACE'"},
      {"LockTimeout=1 OR 1=1", ServerIdentity::open(), "SET LOCK TIMEOUT = \"1 OR 1=1\""},
      {"LockTimeout=-1", ServerIdentity::open(), "SET LOCK TIMEOUT = -1"},
      {"CurrentOptimizationProfile=P\"Q", ServerIdentity::open(),
       "SET CURRENT OPTIMIZATION PROFILE = \"P\"\"Q\""},
      {"CurrentOptimizationProfile=\"MY\".\"PROF\"", ServerIdentity::open(),
       "SET CURRENT OPTIMIZATION PROFILE = \"MY\".\"PROF\""},
      {"CurrentPackagePath=A--", ServerIdentity::open(), "SET CURRENT PACKAGE PATH = \"A--\""},
      {"CurrentPackagePath='A','B'", ServerIdentity::open(), "SET CURRENT PACKAGE PATH = 'A','B'"},
      {"CurrentFunctionPath=SYSIBM,X)", ServerIdentity::host(),
       "SET CURRENT FUNCTION PATH = \"SYSIBM,X)\""},
      {"SessionTimeZone=+5'0", ServerIdentity::host(), "SET SESSION TIME ZONE = '+5''0'"},
      // The schema's own form goes into the path: a delimited identifier when it is no plain one.
      {"CurrentSchema=A\"B", ServerIdentity::host(), "SET CURRENT FUNCTION PATH = \"A\"\"B\""},
  };
  for (const QuotingCase& test : cases) {
    SCOPED_TRACE(test.keywords);
    ScriptedServer server(test.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + test.keywords + ";")))
        << dbc.message();
    // Only the one statement is looked for, because a keyword can cause others too: CurrentSchema
    // on a host also sets the schema itself.
    EXPECT_THAT(settingsReceived(server), Contains(test.statement));
  }
}

// One failing setting, the return code the connect should then give, and a statement that comes
// later in the order and shows whether the connect went on.
struct FailureCase {
  const char* what;
  ServerIdentity identity;
  std::string failing;  // a fragment of the statement that the server answers with `status`
  Status status;
  SQLRETURN connect;
  std::string later;  // a statement after it, sent or not by the outcome
};

// Whether a refusal ends the connect depends on the setting and sometimes on the code. A refused
// lock timeout is only a warning, a refused refresh age an error. For the package path -30005 lets
// the connect go on while -104 ends it, and for the function path -713 does so while -104 doesn't.
TEST(SessionSettings, SomeFailuresAndAllWarningsLetTheRestBeSent) {
  // The sign of the code tells the two apart: a negative SQLCODE is an error, a positive one a
  // warning.
  const Status refused{-104, "42601"};
  const Status warned{20000, "01ZZZ"};
  const FailureCase cases[] = {
      {"lock timeout", ServerIdentity::open(), "LOCK TIMEOUT", refused, SQL_SUCCESS_WITH_INFO,
       "SET CURRENT OPTIMIZATION PROFILE = PROF"},
      {"warning of the explain mode", ServerIdentity::open(), "EXPLAIN MODE", warned,
       SQL_SUCCESS_WITH_INFO, "SET LOCK TIMEOUT = 30"},
      {"warning of the refresh age", ServerIdentity::open(), "REFRESH AGE", warned,
       SQL_SUCCESS_WITH_INFO, "SET LOCK TIMEOUT = 30"},
      {"warning of the package path", ServerIdentity::open(), "PACKAGE PATH", warned,
       SQL_SUCCESS_WITH_INFO, "SET LOCK TIMEOUT = 30"},
      {"package path unknown",
       ServerIdentity::open(),
       "PACKAGE PATH",
       {-30005, "56038"},
       SQL_SUCCESS_WITH_INFO,
       "SET CURRENT SCHEMA = ?"},
      {"package path refused", ServerIdentity::open(), "PACKAGE PATH", refused, SQL_ERROR,
       "SET CURRENT SCHEMA = ?"},
      {"refresh age", ServerIdentity::open(), "REFRESH AGE", refused, SQL_ERROR,
       "SET LOCK TIMEOUT = 30"},
      {"function path without the routines",
       ServerIdentity::host(),
       "FUNCTION PATH",
       {-713, "42815"},
       SQL_SUCCESS_WITH_INFO,
       "SET CURRENT EXPLAIN MODE = YES"},
      {"function path refused", ServerIdentity::host(), "FUNCTION PATH", refused, SQL_ERROR,
       "SET CURRENT EXPLAIN MODE = YES"},
  };
  for (const FailureCase& test : cases) {
    SCOPED_TRACE(test.what);
    ScriptedServer server(test.identity);
    // The answer is tied to a fragment of the statement, so the other settings of the same connect
    // are not affected.
    server.on(test.failing, {.status = test.status});
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, server.connectionString() + everySetting), test.connect);
    // The server's own code has to reach the application in both outcomes, not only when the
    // connect fails.
    EXPECT_EQ(dbc.nativeError(), test.status.sqlcode) << dbc.message();
    // After an error the later statement must be absent, which shows that the sequence stopped
    // there; after a warning it must have been sent.
    if (test.connect == SQL_ERROR) {
      EXPECT_THAT(settingsReceived(server), Not(Contains(test.later)));
    } else {
      EXPECT_THAT(settingsReceived(server), Contains(test.later));
    }
  }
}

// The modes run from 0 to 6, so 7 is the first value outside. The list below holds two statements
// for three calls: the refused one was stopped before anything went to the server.
TEST(SessionSettings, ARoundingModeOutsideTheSevenIsRefused) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  const auto set = [&](SQLULEN mode) {
    return SQLSetConnectAttr(dbc, SQL_ATTR_DECFLOAT_ROUNDING_MODE,
                             reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER);
  };
  EXPECT_EQ(set(7), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY024");
  EXPECT_EQ(set(4), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(set(6), SQL_SUCCESS) << dbc.message();
  EXPECT_THAT(settingsReceived(server),
              ElementsAreArray({"SET CURRENT DECFLOAT ROUNDING MODE = ROUND_FLOOR",
                                "SET CURRENT DECFLOAT ROUNDING MODE = ROUND_UP"}));
  // Starts at a value that is no mode, so a call that wrote nothing would fail the comparison. The
  // last accepted mode is expected back.
  SQLINTEGER mode = -1;
  SQLGetConnectAttr(dbc, SQL_ATTR_DECFLOAT_ROUNDING_MODE, &mode, 0, nullptr);
  EXPECT_EQ(mode, 6);
}

// The value travels in the pointer argument itself; it isn't the address of a variable.
SQLRETURN setAutocommit(SQLHDBC dbc, SQLULEN on) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0);
}

// Five statements are expected. The first savepoint comes with the connect. The rollback goes back
// to it, releases it and sets it again. The commit then sets it once more, since the end of a
// transaction also ends its savepoints.
TEST(InternalSavepoint, ARollbackGoesBackToItAndSetsItAgain) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "RetainCursorsOnRollback=1;"),
            SQL_SUCCESS)
      << dbc.message();
  ASSERT_EQ(setAutocommit(dbc, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  const std::string set = "SAVEPOINT ZN8CLI_SAVEPOINT ON ROLLBACK RETAIN CURSORS";
  EXPECT_THAT(settingsReceived(server), ElementsAreArray(std::vector<std::string>{
                                            set, "ROLLBACK TO SAVEPOINT ZN8CLI_SAVEPOINT",
                                            "RELEASE TO SAVEPOINT ZN8CLI_SAVEPOINT", set, set}));
}

// Shows on a real server what the savepoint is for: a full rollback would close the cursor,
// whereas going back to a savepoint leaves it open where it stood.
TEST(RealServer, ARollbackUnderTheInternalSavepointKeepsTheCursorOpen) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "RetainCursorsOnRollback=1;"),
            SQL_SUCCESS)
      << dbc.message();
  ASSERT_EQ(setAutocommit(dbc, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  run(dbc, "CREATE TABLE kept (id INT)");
  run(dbc, "INSERT INTO kept VALUES (1), (2)");
  // The table and its two rows must be committed, or the rollback below would take them away as
  // well.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();

  Stmt query(dbc);
  ASSERT_EQ(SQLExecDirect(query, sqlText("SELECT id FROM kept ORDER BY id"), SQL_NTS), SQL_SUCCESS)
      << query.message();
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  // Inserted while the cursor stands on the first row, so the rollback has a change to undo while
  // the query is open.
  run(dbc, "INSERT INTO kept VALUES (3)");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS) << dbc.message();
  SQLINTEGER id = 0;
  // The cursor goes on from its old position: the row with id 1 was fetched before the rollback,
  // so this one must have id 2.
  ASSERT_EQ(SQLFetch(query), SQL_SUCCESS) << query.message();
  EXPECT_EQ(SQLGetData(query, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(id, 2);
  SQLCloseCursor(query);

  Stmt count(dbc);
  ASSERT_EQ(SQLExecDirect(count, sqlText("SELECT COUNT(*) FROM kept"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(count), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(count, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(id, 2);  // the third row went with the rollback
  SQLCloseCursor(count);
  run(dbc, "DROP TABLE kept");
  // Autocommit is off, so the drop needs a commit of its own; otherwise the table would stay
  // behind in the shared database.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

// The list becomes part of a command inside an SQL string literal. The quote in LIB'2 is doubled
// to LIB''2, so it doesn't end the literal early.
TEST(LibraryList, AQuoteInTheListStaysInsideTheCommand) {
  ScriptedServer server(ServerIdentity::midrange());
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(
      SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + "LibraryList=LIB1 LIB'2;")))
      << dbc.message();
  EXPECT_THAT(settingsReceived(server), Contains("CALL QSYS2.QCMDEXC('CHGLIBL LIB1 LIB''2') "));
}

// Unlike the settings that a family drops silently, an unusable library list is reported: the
// connect succeeds with HYC00 and no statement is sent.
TEST(LibraryList, OtherFamiliesWarnAndReceiveNothing) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  EXPECT_EQ(driverConnect(dbc, server.connectionString() + "LibraryList=LIB1;"),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_THAT(settingsReceived(server), ::testing::IsEmpty());
}

SQLRETURN setFormat(SQLHDBC dbc, SQLINTEGER attribute, SQLULEN code) {
  return SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(code), SQL_IS_UINTEGER);
}

// The return code isn't looked at; a call that fails leaves 0.
SQLULEN formatOf(SQLHDBC dbc, SQLINTEGER attribute) {
  SQLULEN code = 0;
  SQLGetConnectAttr(dbc, attribute, &code, SQL_IS_UINTEGER, nullptr);
  return code;
}

// Asking for the job's format is a question to the server: the code 10 goes in, the procedure
// answers DMY, and the attribute then reads 6, the code of that format. So the value read back can
// differ from the value set.
TEST(DateTimeFormat, AJobFormatComesBackAsTheOneTheServerUses) {
  ScriptedServer server(ServerIdentity::midrange());
  // The procedure has five parameters that carry values both ways. Only the first is answered
  // here; the nulls leave the others without a format.
  std::vector<Column> names(5, Column{.type = WireType::Varchar, .length = 10});
  for (Column& name : names) name.parameterMode = SQL_PARAM_INPUT_OUTPUT;
  server.on("ZN8CON_FORMAT",
            {.parameters = names, .outputValues = {"DMY", null, null, null, null}});
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  constexpr SQLULEN job = 10, dmy = 6;
  EXPECT_EQ(setFormat(dbc, SQL_ATTR_DATE_FMT, job), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(formatOf(dbc, SQL_ATTR_DATE_FMT), dmy);
  EXPECT_THAT(settingsReceived(server), Contains("CALL SYSJVQ.ZN8CON_FORMAT(?,?,?,?,?)"));
}

// The server is of the open family, so the attribute is refused on the client's side: HYC00, and
// the server receives no statement.
TEST(DateTimeFormat, OnlyMidrangeServersTakeFormats) {
  ScriptedServer server;
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  EXPECT_EQ(setFormat(dbc, SQL_ATTR_DATE_FMT, 1), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_THAT(settingsReceived(server), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// The sections of the naming package that the server was asked to run.
std::vector<uint16_t> namingSections(const ScriptedServer& server) {
  // Naming is switched by running a section of a package and not by SQL text, so settingsReceived
  // can't show it. The section numbers are picked out by the package's collection and name, in the
  // order they were run.
  std::vector<uint16_t> sections;
  for (const ReceivedRequest& request : server.requests(drda::EXCSQLSTT)) {
    if (request.collection.starts_with("ZN8LIC") && request.package.starts_with("SYSNAME")) {
      sections.push_back(request.section);
    }
  }
  return sections;
}

SQLULEN sysNaming(SQLHDBC dbc) {
  // 99 is neither of the two values, 0 or 1, so a call that leaves the variable alone is noticed.
  SQLULEN value = 99;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_DBC_SYS_NAMING, &value, 0, nullptr), SQL_SUCCESS);
  return value;
}

SQLRETURN setSysNaming(SQLHDBC dbc, SQLULEN value) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_DBC_SYS_NAMING, reinterpret_cast<SQLPOINTER>(value), 0);
}

// Section 1 turns system naming on and section 2 goes back to SQL naming. Three switches are asked
// for here, counting the connect's, but only 1 and 2 are run, because the repeated 0 is no change.
TEST(SystemNaming, TheConnectAndTheAttributeSwitchTheSession) {
  ScriptedServer server(ServerIdentity::midrange());
  server.bindPackage("SYSNAME");
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "Naming=SYSTEM;"), SQL_SUCCESS)
      << dbc.message();
  EXPECT_EQ(namingSections(server), std::vector<uint16_t>{1});
  EXPECT_EQ(sysNaming(dbc), 1u);
  ASSERT_EQ(setSysNaming(dbc, 0), SQL_SUCCESS) << dbc.message();
  ASSERT_EQ(setSysNaming(dbc, 0), SQL_SUCCESS) << dbc.message();  // already so: nothing is sent
  EXPECT_EQ(namingSections(server), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(sysNaming(dbc), 0u);

  // A switch that the server refuses changes nothing.
  server.failNext(drda::EXCSQLSTT, {-805, "51002"});
  EXPECT_EQ(setSysNaming(dbc, 1), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "51002");
  // The attribute tells what the session has, not what was last asked for.
  EXPECT_EQ(sysNaming(dbc), 0u);
}

// The same refusal that makes the attribute call fail is only a warning during the connect: the
// session is usable, with SQL naming.
TEST(SystemNaming, AConnectWhoseSwitchFailsWarnsAndKeepsSqlNaming) {
  ScriptedServer server(ServerIdentity::midrange());
  server.bindPackage("SYSNAME");
  server.failNext(drda::EXCSQLSTT, {-805, "51002"});
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString() + "Naming=1;"), SQL_SUCCESS_WITH_INFO)
      << dbc.message();
  EXPECT_EQ(sysNaming(dbc), 0u);
}

// Derby can't switch: the connect warns and goes on with SQL naming, its conversation whole.
TEST(RealServer, SystemNamingThatTheServerCantGiveLeavesSqlNaming) {
  Env env;
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString() + "Naming=SYSTEM;"),
            SQL_SUCCESS_WITH_INFO)
      << dbc.message();
  EXPECT_EQ(dbc.sqlstate(), "HYC00");
  EXPECT_EQ(sysNaming(dbc), 0u);
  // A statement that still works proves that the attempt left no unread or half-finished exchange
  // on the connection.
  EXPECT_EQ(run(dbc, "VALUES 1"), SQL_SUCCESS);
}

// Before the connect the family isn't known, so the request is accepted and judged later. The
// connect then warns and puts the value back to 0. Once connected, the same request is refused at
// once with HYC00, and in neither case is a section run.
TEST(SystemNaming, ServersWithSqlNamingOnlyRefuseIt) {
  for (const ServerIdentity& identity : {ServerIdentity::open(), ServerIdentity::host()}) {
    ScriptedServer server(identity);
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(setSysNaming(dbc, 1), SQL_SUCCESS);  // before the connect, only recorded
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(sysNaming(dbc), 0u);
    EXPECT_EQ(setSysNaming(dbc, 1), SQL_ERROR);
    EXPECT_EQ(dbc.sqlstate(), "HYC00");
    EXPECT_TRUE(namingSections(server).empty());
  }
}

}  // namespace
// A Velmoran server's environment can't reach it: the connect says so of the settings that only
// the server reads, and not of those that the client reads itself, nor to another family.
TEST(VelmoranEnvironment, SettingsOnlyTheServerReadsAreNamedAtTheConnect) {
  // The rows cover a Velmoran server with settings that only the server reads, the same family
  // with settings that the client reads, and another family, for which DBTEMP gives no warning.
  const struct {
    ServerIdentity identity;
    std::string settings;
    SQLRETURN rc;
    std::vector<std::string> named;
  } cases[] = {
      {ServerIdentity::velmoran(),
       "DBTEMP=/tmp;PDQPRIORITY=10;",
       SQL_SUCCESS_WITH_INFO,
       {"Dbtemp", "Pdqpriority"}},
      {ServerIdentity::velmoran(), "DBDATE=Y4MD-;DBMONEY=$.;", SQL_SUCCESS, {}},
      {ServerIdentity::open(), "DBTEMP=/tmp;", SQL_SUCCESS, {}},
  };
  for (const auto& test : cases) {
    ScriptedServer server(test.identity);
    Env env;
    Dbc dbc(env);
    EXPECT_EQ(driverConnect(dbc, server.connectionString() + test.settings), test.rc)
        << test.settings;
    const std::vector<Diagnostic> records = dbc.diagnostics();
    // The sizes must agree before the loop, which uses one index for both lists. One record is
    // expected for each named setting, in the order of the string; a row that names none expects
    // no record at all.
    ASSERT_EQ(records.size(), test.named.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].sqlstate, "01S00");
      EXPECT_THAT(records[i].message, testing::HasSubstr("Check the keyword " + test.named[i]));
    }
  }
}

}  // namespace zn8::test
