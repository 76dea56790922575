// What a monitoring library hears of a session on Derby, and what its answers do to the driver.
#include "monitor/monitored.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::Not;

[[maybe_unused]] const testing::Environment* const logFolder =
    testing::AddGlobalTestEnvironment(new LogFolder);

TEST_F(Monitored, SessionEventsArriveInOrderWithTheirFields) {
  Session session("ClientApplName=ledger;SSLClientKeystoreDBPassword=kspass;");
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  Stmt stmt(session.dbc);
  run(stmt, "VALUES 1");
  SQLCHAR value[8];
  SQLLEN length;
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("abc"), SQL_NTS), SQL_ERROR);
  const std::string failure = "firstneg=" + std::to_string(stmt.nativeError()) + " totneg=1";

  const std::string events = recorder.take();
  // A monitor that pushes nothing down hears of the connect only once it is made.
  EXPECT_EQ(kinds(events),
            "enabled token connected txnstart stmt txncomplete txnstart stmt txncomplete ")
      << events;
  // The token request carries the connection's keywords, sorted by name.
  const std::string token = eventLine(events, "token");
  EXPECT_THAT(token, HasSubstr("reply= dsn= db=test "));
  EXPECT_THAT(token, HasSubstr(" keywords={CLIENTAPPLNAME=ledger,DATABASE=test,HOSTNAME="));
  EXPECT_THAT(token, HasSubstr(",PWD=*****,SSLCLIENTKEYSTOREDBPASSWORD=*****,UID=app}"));
  const std::string connected = eventLine(events, "connected");
  EXPECT_THAT(connected, HasSubstr(" product=CSS"));
  EXPECT_THAT(connected, HasSubstr(" gateway=(null)/0 properties={file.encoding="));
  EXPECT_THAT(connected, HasSubstr(", csc.name=recorder, csc.version=1.0}"));
  // Passwords arrive masked in every text, a new password not at all.
  EXPECT_THAT(events, Not(HasSubstr("secret")));
  EXPECT_THAT(events, Not(HasSubstr("kspass")));
  EXPECT_THAT(eventLine(events, "token"), HasSubstr(",SSLCLIENTKEYSTOREDBPASSWORD=*****,"));
  EXPECT_THAT(eventLine(events, "connected"), HasSubstr(",SSLCLIENTKEYSTOREDBPASSWORD=*****}"));
  EXPECT_THAT(events, HasSubstr("connected id=1 dbms="));
  EXPECT_THAT(events, HasSubstr("driver=ZN8CLI.DLL version=10.05.0006"));
  EXPECT_THAT(events, HasSubstr("txnstart id=1 authid=app"));
  EXPECT_THAT(events, HasSubstr("appl=ledger"));
  // The query: its row and both kinds of time. The failed statement: its SQLCODE, and the hash
  // of its text, the same on every platform.
  EXPECT_THAT(events, HasSubstr(" rows=1 firstneg=0 totneg=0 appltype=1 drivertype=2 multi=1 "
                                "drivertime=1"));
  EXPECT_THAT(events, HasSubstr("stmtid=92750402891012256 idlength=0 rows=0 " + failure));
}

// What the library says of itself, through the diagnostics of any statement.
TEST_F(Monitored, TheLibrarysNameAndVersionAreReadThroughTheDiagnostics) {
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  const Stmt stmt(session.dbc);
  const std::pair<SQLSMALLINT, std::string> fields[] = {{1, "recorder"}, {2, "1.0"}, {100, ""}};
  for (const auto& [record, expected] : fields) {
    char text[32] = "untouched";
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_CSC, text, sizeof text, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(text, expected) << record;
  }
}

TEST_F(Monitored, CommitEndsTheUnitOfWork) {
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  ASSERT_EQ(SQLSetConnectAttr(session.dbc, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0),
            SQL_SUCCESS);
  recorder.take();
  Stmt stmt(session.dbc);
  run(stmt, "DECLARE GLOBAL TEMPORARY TABLE SESSION.T (A INT) NOT LOGGED");
  run(stmt, "INSERT INTO SESSION.T VALUES 1");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, session.dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(kinds(recorder.take()), "txnstart stmt stmt txncomplete ");
  // The disconnect gives the monitor its connection id back.
  ASSERT_EQ(SQLDisconnect(session.dbc), SQL_SUCCESS);
  EXPECT_EQ(recorder.take(), "free id=1\n");
}

// However its cursor closes, on the server, a statement is reported once, with the rows fetched
// before: by the next execution, which starts a statement of its own, or by the drop.
TEST_F(Monitored, ClosingACursorCompletesItsStatement) {
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  recorder.take();
  {
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1, 2");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    run(stmt, "VALUES 3, 4, 5");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  }
  std::istringstream lines(recorder.take());
  std::vector<std::string> statements;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("stmt ")) statements.push_back(line);
  }
  ASSERT_EQ(statements.size(), 2U);
  EXPECT_THAT(statements[0], HasSubstr(" rows=1 "));
  EXPECT_THAT(statements[0], HasSubstr("second=3:VALUES 1, 2"));
  EXPECT_THAT(statements[1], HasSubstr(" rows=2 "));
  EXPECT_THAT(statements[1], HasSubstr("second=3:VALUES 3, 4, 5"));
}

TEST_F(Monitored, ResultsSwitchMonitoringOff) {
  {
    // -3 stops the connection's events, and the log names the connection.
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
    recorder.answer("stmt", -3);
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1");
    SQLCloseCursor(stmt);
    run(stmt, "VALUES 2");
    EXPECT_EQ(kinds(recorder.take()), "enabled token connected txnstart stmt ");
    EXPECT_THAT(log(), HasSubstr("CSC Monitoring disabled for connection = "));
  }
  {
    // -2 stops every connection of the environment.
    recorder.answer("stmt", -2);
    Session session;
    Dbc other(session.env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(other, Derby::shared().connectionString())));
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1");
    SQLCloseCursor(stmt);
    recorder.take();
    Stmt second(other);
    run(second, "VALUES 1");
    EXPECT_EQ(recorder.take(), "");
    EXPECT_THAT(log(), HasSubstr("CSC Monitoring disabled in driver for rc = -2"));
  }
}

TEST_F(Monitored, AFailedOnOffQueryKeepsTheConnectionOff) {
  recorder.answer("enabled", -3);
  recorder.answer("enabled.state", 0);
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  Stmt stmt(session.dbc);
  run(stmt, "VALUES 1");
  // The connection keeps its monitoring record, but no event follows.
  EXPECT_EQ(kinds(recorder.take()), "enabled ");
}

TEST_F(Monitored, ARefusedConnectFails) {
  recorder.global().propertiesMode = 1;
  recorder.answer("refuse", 1);
  Session session;
  EXPECT_EQ(session.rc, SQL_ERROR);
  EXPECT_EQ(session.dbc.nativeError(), -5194);
  EXPECT_THAT(session.dbc.message(), HasSubstr("RECORDER"));
}

TEST_F(Monitored, CommonSectionReachesTheMonitorMasked) {
  recorder.global().propertiesMode = 1;
  writeIni("[COMMON]\nTrace = 0\nPwd = hidden\nNEWPWD=other\nSSLClientKeystoreDBPassword=x1\n");
  std::string keywords = Derby::shared().connectionString();
  keywords.replace(keywords.find("127.0.0.1"), 9, "localhost");
  Env env;
  Dbc dbc(env);
  driverConnect(dbc, keywords);
  const std::string events = recorder.take();
  // The [COMMON] section comes first, then the configuration file's global parameters.
  EXPECT_THAT(events, HasSubstr("globals=Trace=0;Pwd=*****;SSLClientKeystoreDBPassword=*****;"
                                "connectionSupervisorLibrary=" TEST_MONITOR "; "));
  EXPECT_THAT(events, Not(HasSubstr("hidden")));
  // The monitor sees the machine's name; the connection keeps the name that it was given.
  char machine[256] = {};
  gethostname(machine, sizeof machine - 1);
  EXPECT_THAT(events, HasSubstr(std::string("host=") + machine + " "));
  EXPECT_THAT(events, HasSubstr("text=UID=app;PWD=*****;DATABASE=test;HOSTNAME=localhost;"));
}

TEST_F(Monitored, FailedStatementsHandTheirErrorsToAPropertiesMonitor) {
  recorder.global().propertiesMode = 1;
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  Stmt stmt(session.dbc);
  recorder.take();
  // The server's error, with the text and the native error that the application reads.
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM NO_SUCH_TABLE"), SQL_NTS), SQL_ERROR);
  const auto server = diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0);
  // An error that the driver raises itself: executing what was never prepared.
  Stmt unprepared(session.dbc);
  EXPECT_EQ(SQLExecute(unprepared), SQL_ERROR);
  const auto own = diagnosticsOf(SQL_HANDLE_STMT, unprepared).at(0);
  // A success sends nothing (its statement completes when the cursor closes).
  run(stmt, "VALUES 1");
  std::string events = recorder.take();
  EXPECT_THAT(events, HasSubstr("apperrors id=1 kind=2 [" + std::to_string(server.nativeError) +
                                " 42X05 " + server.message + "]\n"));
  EXPECT_THAT(events, HasSubstr("apperrors id=1 kind=2 [-99999 " + own.sqlstate + " " +
                                own.message + "]\n"));
  // One entry each, and no report for the success.
  EXPECT_EQ(kinds(events),
            "connprops txnstart stmt txncomplete apperrors connprops txnstart stmt apperrors ")
      << events;

  // Without the properties mode nothing is built or sent.
  recorder.global().propertiesMode = 0;
  EXPECT_EQ(SQLExecute(unprepared), SQL_ERROR);
  EXPECT_THAT(recorder.take(), Not(HasSubstr("apperrors")));
}

TEST_F(Monitored, APushdownMonitorSetsRegistersAndClientInformation) {
  recorder.global().propertiesMode = 1;
  recorder.answer("registers", 1);
  recorder.answer("pushclient", 1);
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  // The register that Derby knows reaches the server; the other comes back as a pushdown error.
  Stmt stmt(session.dbc);
  EXPECT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), "SYS");
  const std::string events = recorder.take();
  EXPECT_THAT(events, HasSubstr("dbprops id=1 group=2 first=0 kind=2\n"
                                "pushdownerrors id=1 kind=2 [0 SET NO_SUCH_REGISTER  1]\n"));
  // The transaction start asks for client information, applies it and reports it.
  EXPECT_THAT(events, HasSubstr("connprops id=1 flags=10 kind=2\ntxnstart id=1 authid=app "
                                "user=(null) wrkstn=pushed-ws"));
  char workstation[64] = {};
  SQLINTEGER size = 0;
  ASSERT_EQ(SQLGetConnectAttr(session.dbc, SQL_ATTR_INFO_WRKSTNNAME, workstation,
                              sizeof workstation, &size),
            SQL_SUCCESS);
  EXPECT_STREQ(workstation, "pushed-ws");
  // The monitor's own change leaves the information unchanged for the next ask; the
  // application's own change is reported once.
  run(stmt, "VALUES 1");
  SQLCloseCursor(stmt);
  EXPECT_THAT(recorder.take(), HasSubstr("connprops id=1 flags=10 kind=2\n"));
  ASSERT_EQ(SQLSetConnectAttr(session.dbc, SQL_ATTR_INFO_USERID, sqlText("clerk"), SQL_NTS),
            SQL_SUCCESS);
  run(stmt, "VALUES 1");
  SQLCloseCursor(stmt);
  run(stmt, "VALUES 1");
  const std::string later = recorder.take();
  EXPECT_THAT(later, HasSubstr("connprops id=1 flags=2 kind=2\ntxnstart id=1 authid=app "
                               "user=clerk "));
  EXPECT_THAT(later, HasSubstr("connprops id=1 flags=10 kind=2\n"));
}

TEST_F(Monitored, TheOnOffQueryNamesTheTargetThatWasReached) {
  std::string keywords = Derby::shared().connectionString();
  keywords.replace(keywords.find("127.0.0.1"), 9, "localhost");
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, keywords)));
  char machine[256] = {};
  gethostname(machine, sizeof machine - 1);
  const std::string port = keywords.substr(keywords.find("PORT=") + 5);
  EXPECT_THAT(recorder.take(), HasSubstr(std::string(" db=test host=") + machine +
                                         " port=" + port.substr(0, port.find(';')) + "\n"));
}

// A library that cannot be used is logged, and the driver goes on without it.
TEST_F(Monitored, UnusableLibrariesAreLoggedAndLeftOut) {
  struct Case {
    std::string library;
    const char* version;
    const char* logged;
  };
  const Case cases[] = {
      {"/nonexistent/monitor.so", nullptr, "cannot be loaded"},
      {"libmonitor.so", nullptr, "must be an absolute path"},
      {TEST_MONITOR, "7", "speaks version 7"},
  };
  for (const Case& c : cases) {
    configure(c.library);
    if (c.version) setenv("RECORDER_VERSION", c.version, 1);
    {
      Session session;
      EXPECT_TRUE(SQL_SUCCEEDED(session.rc)) << c.library;
      Stmt stmt(session.dbc);
      run(stmt, "VALUES 1");
    }
    unsetenv("RECORDER_VERSION");
    EXPECT_EQ(recorder.take(), "") << c.library;
    EXPECT_THAT(log(), HasSubstr(c.logged));
  }
}

}  // namespace
}  // namespace zn8::test
