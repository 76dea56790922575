// How the monitor identifies statements, counts their errors, and learns the client information
// that the application sets itself.
#include "monitor/monitored.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The last line of an event, without its name.
std::string lastEventLine(const std::string& events, const std::string& event) {
  std::string last;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(event + ' ')) last = line.substr(event.size() + 1);
  }
  return last;
}

// The monitor chooses at each transaction start how it wants statements identified.
TEST_F(Monitored, StatementsAreIdentifiedAsTheMonitorAsks) {
  struct Case {
    int mask;
    std::string identity;
  };
  const Case cases[] = {
      // Nothing asked: the hash of the text, with the text itself as the second identity.
      {0, "type=0 stmtid=92750402891012256 "},
      {0, " second=3:abc"},
      {8, "type=3 stmtid=abc "},
      {8, " second=0:"},
      {1, "type=0 stmtid=92750402891012256 "},
      // The server's identifier, which Derby never gives: nothing is filled.
      {2, "type=0 stmtid= "},
  };
  for (const Case& c : cases) {
    recorder.answer("mask", c.mask);
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
    Stmt stmt(session.dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("abc"), SQL_NTS), SQL_ERROR);
    EXPECT_THAT(eventLine(recorder.take(), "stmt"), HasSubstr(c.identity)) << c.mask;
  }
}

class ScriptedMonitored : public Monitored {
 protected:
  ScriptedServer server;
};

// The registers of a pushdown monitor are set by statements of the driver's own, each prepared and
// executed: the server runs each text, and the monitor hears of the one that failed, once.
TEST_F(ScriptedMonitored, APushdownMonitorsRegistersAreSetByStatementsOfTheDriversOwn) {
  recorder.global().propertiesMode = 1;
  recorder.answer("registers", 1);
  server.on("NO_SUCH_REGISTER", {.status = {.sqlcode = -206, .sqlstate = "42703"}});
  Session session("", server.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  std::vector<std::string> executed;
  for (const ReceivedRequest& request : server.requests()) {
    const bool setsRegister =
        request.sql.starts_with("SET ") && !request.sql.starts_with("SET CLIENT");
    if (setsRegister && request.command != drda::CodePoint::PRPSQLSTT)
      executed.push_back(request.sql);
  }
  EXPECT_THAT(executed, testing::ElementsAre("SET SCHEMA  SYS", "SET NO_SUCH_REGISTER  1"));
  const std::string events = recorder.take();
  EXPECT_THAT(events, HasSubstr(" kind=2 [0 SET NO_SUCH_REGISTER  1]\n"));
  EXPECT_THAT(events, Not(HasSubstr("[0 SET SCHEMA")));
}

// A server that identifies its statements gives the monitor its identifier as hexadecimal digits,
// as many as the record holds, with their length.
TEST_F(ScriptedMonitored, TheServersIdentifierOfAStatement) {
  struct Case {
    std::string identifier;
    int mask;
    std::string identity;
  };
  const std::string digits510 = [] {
    std::string text;
    for (int i = 0; i < 255; ++i) text += "5A";
    return text;
  }();
  const std::string hash = "3497965536642683578";  // of UPDATE T SET A = 1
  const Case cases[] = {
      {std::string("\x01\xAB\x00\xFF", 4), 2, "type=1 stmtid=01AB00FF idlength=8 "},
      // Asked for nothing in particular, the monitor gets it too.
      {std::string("\x01\xAB\x00\xFF", 4), 0, "type=1 stmtid=01AB00FF idlength=8 "},
      // Asked for the hash, the monitor gets the hash.
      {std::string("\x01\xAB\x00\xFF", 4), 1, "type=0 stmtid=" + hash + " "},
      // Zero bytes identify nothing.
      {std::string(6, '\0'), 0, "type=0 stmtid=" + hash + " idlength=0 "},
      {std::string(300, 'Z'), 2, "type=1 stmtid=" + digits510 + " idlength=510 "},
  };
  for (const Case& c : cases) {
    server.on("UPDATE T", {.statementId = c.identifier});
    recorder.answer("mask", c.mask);
    Session session("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("UPDATE T SET A = 1"), SQL_NTS)));
    EXPECT_THAT(eventLine(recorder.take(), "stmt"), HasSubstr(c.identity)) << c.mask;
  }
}

// A forwarded error counts as the error that its first token names.
TEST_F(ScriptedMonitored, NegativeCodesCountAsTheApplicationSeesThem) {
  struct Case {
    Status status;
    std::string counted;
  };
  const Case cases[] = {
      {{-204, "42704"}, "firstneg=-204 totneg=1"},
      {{-969, "58005", {"-30081", "TCP/IP"}}, "firstneg=-30081 totneg=1"},
      {{965, "01H00", {"-913"}}, "firstneg=-913 totneg=1"},
      {{965, "01H00", {"100"}}, "firstneg=0 totneg=0"},
  };
  for (const Case& c : cases) {
    server.on("UPDATE T", {.status = c.status});
    Session session("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    SQLExecDirect(stmt, sqlText("UPDATE T SET A = 1"), SQL_NTS);
    EXPECT_THAT(eventLine(recorder.take(), "stmt"), HasSubstr(c.counted)) << c.status.sqlcode;
  }
}

// A call of WLM_SET_CLIENT_INFO that succeeds makes its values the client information that the
// monitor hears of; one whose values can't all be known changes nothing.
TEST_F(ScriptedMonitored, ClientInformationThatACallSets) {
  struct Case {
    std::string call;
    SQLSMALLINT boundType;  // of the marker, if the call has one
    std::string reported;
    bool fails = false;
  };
  const Case cases[] = {
      {"CALL SYSPROC.WLM_SET_CLIENT_INFO('abc', NULL, NULL, NULL, NULL)", 0,
       "user=abc wrkstn=vm appl=ledger "},
      {"CALL WLM_SET_CLIENT_INFO(?, NULL, 'books', 'acct', NULL)", SQL_C_CHAR,
       "user=marked wrkstn=vm appl=books acct=acct "},
      {"CALL WLM_SET_CLIENT_INFO(?, NULL, 'books', NULL, NULL)", SQL_C_LONG,
       "user=clerk wrkstn=vm appl=ledger "},
      {"CALL WLM_SET_CLIENT_INFO('abc', NULL, NULL, NULL)", 0, "user=clerk "},
      {"CALL WLM_SET_CLIENT_INFO('abc', NULL, NULL, NULL, NULL)", 0, "user=clerk ", true},
  };
  for (const Case& c : cases) {
    server.on("WLM_SET_CLIENT_INFO",
              {.status = c.fails ? Status{-440, "42884"} : Status{},
               .parameters = {{"U", WireType::Varchar, 255, 0, true, SQL_PARAM_INPUT}}});
    Session session("ClientUserID=clerk;ClientApplName=ledger;ClientWrkstnName=vm;",
                    server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    char text[] = "marked";
    SQLINTEGER number = 7;
    SQLLEN length = SQL_NTS;
    if (c.boundType == SQL_C_CHAR) {
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, text,
                                 sizeof text, &length),
                SQL_SUCCESS);
    } else if (c.boundType == SQL_C_LONG) {
      ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_VARCHAR, 255, 0, &number,
                                 0, nullptr),
                SQL_SUCCESS);
    }
    EXPECT_EQ(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(c.call), SQL_NTS)), !c.fails)
        << c.call << ": " << stmt.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, session.dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_THAT(lastEventLine(recorder.take(), "txncomplete"), HasSubstr(c.reported)) << c.call;
  }

  // An attribute set afterwards is the value in force again.
  server.on("WLM_SET_CLIENT_INFO", {});
  Session session("ClientUserID=clerk;", server.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  Stmt stmt(session.dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
      stmt, sqlText("CALL WLM_SET_CLIENT_INFO('abc', NULL, NULL, NULL, NULL)"), SQL_NTS)));
  ASSERT_EQ(SQLSetConnectAttr(session.dbc, SQL_ATTR_INFO_USERID, sqlText("again"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, session.dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_THAT(lastEventLine(recorder.take(), "txncomplete"), HasSubstr("user=again "));
}

// A procedure call that the driver runs in its own static package is known by its text, or by
// the server's identifier, which the monitor is asked whether it knows.
TEST_F(ScriptedMonitored, CallsOfTheDriversStaticPackageAreIdentifiedAsRoutines) {
  struct Case {
    int mask;
    int flags;
    bool identifier;
    std::vector<std::string> identity;
  };
  const Case cases[] = {
      // Nothing asked: the call's text first, its hash second.
      {0, 0, false, {"type=3 stmtid=CALL MYPROC() ", " second=0:"}},
      {0, 0, true, {"routine 0102\n", "type=1 stmtid=0102 idlength=4 ", "flags=1"}},
      // The text, unless the monitor wants the server's identifier first.
      {10, 0, true, {"type=3 stmtid=CALL MYPROC() idlength=0 "}},
      {10, 2, true, {"type=1 stmtid=0102 "}},
      {9, 0, false, {"type=3 stmtid=CALL MYPROC() "}},
  };
  server.claimToBe(ServerIdentity::host());
  for (const Case& c : cases) {
    server.on("", {.statementId = c.identifier ? std::string("\x01\x02") : std::string()});
    recorder.answer("mask", c.mask);
    recorder.answer("identityflags", c.flags);
    recorder.answer("routine", 1);
    Session session("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("CALL MYPROC()"), SQL_NTS)))
        << stmt.message();
    const std::string events = recorder.take();
    for (const std::string& part : c.identity) {
      EXPECT_THAT(part.starts_with("routine") ? events : eventLine(events, "stmt"), HasSubstr(part))
          << c.mask << " " << c.flags;
    }
  }
  // A statement that is no such call is known by the server's identifier.
  server.on("", {.statementId = std::string("\x01\x02")});
  recorder.answer("mask", 10);
  Session session("", server.connectionString());
  Stmt stmt(session.dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("UPDATE T SET A = 1"), SQL_NTS)));
  const std::string events = recorder.take();
  EXPECT_THAT(eventLine(events, "stmt"), HasSubstr("type=1 stmtid=0102 "));
  EXPECT_THAT(events, Not(HasSubstr("routine ")));
}

// Client optimization tells the monitor the captured section that a statement ran in, each time
// that it runs; a statement that ran dynamically has none.
TEST_F(ScriptedMonitored, TheCapturedSectionOfAStatementRunStatically) {
  const std::filesystem::path file = directory_ / "orders.xml";
  std::ofstream(file) << R"(<?xml version="1.0"?>
<programSet version="3"><statementSet><package collection="XMLCOLL" name="ORDERS"
  consistencyToken="1122334455667788" forceSingleBindIsolation="false"/><statements>
  <statement id="1" sectionNumber="7"><statementDescriptor>
    <prepareSql>SELECT id FROM orders</prepareSql><statementType>QUERY</statementType>
    <resultSetMetadata><column columnName="ID" zn8type="496" length="4"/></resultSetMetadata>
    <statementAttributes isBindable="true" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"/>
  </statementDescriptor></statement>
  <statement id="2" sectionNumber="8"><statementDescriptor>
    <prepareSql>SELECT note FROM orders</prepareSql><statementType>QUERY</statementType>
    <resultSetMetadata><column columnName="NOTE" zn8type="3001" length="4"/></resultSetMetadata>
    <statementAttributes isBindable="true" resultSetHoldability="HOLD_CURSORS_OVER_COMMIT"/>
  </statementDescriptor></statement></statements></statementSet></programSet>)";
  server.bindPackage("ORDERS2");
  server.on("", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{5}}}});
  const auto runToEnd = [&](SQLHSTMT stmt) {
    while (SQLFetch(stmt) == SQL_SUCCESS) {
    }
    SQLCloseCursor(stmt);
    return eventLine(recorder.take(), "stmt");
  };
  recorder.answer("mask", 4);
  // Prepared at once, the statement finds its section before its executions start.
  Session session("DeferredPrepare=0;ExecutionMode=STATIC;brixelXml=" + file.string() + ";",
                  server.connectionString());
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  Stmt stmt(session.dbc);
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM orders"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    const std::string line = runToEnd(stmt);
    EXPECT_THAT(line, HasSubstr("type=2 stmtid=ORDERS2:1122334455667788:7 ")) << run;
    EXPECT_THAT(line, HasSubstr(" key=ORDERS:1122334455667788:7 collection=XMLCOLL ")) << run;
  }
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("SELECT note FROM orders"), SQL_NTS)))
      << stmt.message();
  EXPECT_THAT(runToEnd(stmt), HasSubstr(" key=(null) collection=(null) "));
}

// With the product trace on, each record that the monitor receives is a data point of its own.
TEST_F(ScriptedMonitored, TheProductTraceShowsEachStatementRecord) {
  const std::filesystem::path dump = LogFolder::path / ("p" + std::to_string(getpid()) + ".trc");
  std::filesystem::remove(dump);
  writeIni("[COMMON]\r\nTrace=2\r\n");
  server.on("SELECT", {.query = {.columns = {{"ID", WireType::Integer}}, .rows = {{5}, {6}}}});
  {
    Session session("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    run(stmt, "SELECT id FROM orders");
    while (SQLFetch(stmt) == SQL_SUCCESS) {
    }
  }
  std::ifstream file(dump);
  const std::string trace{std::istreambuf_iterator<char>(file), {}};
  EXPECT_THAT(trace, testing::ContainsRegex("STMTTYPE = 0, STATEMENTID = -?[0-9]+\r\n"
                                            "APPLTIMETYPE = 1, APPLTIME = [0-9]+\r\n"
                                            "DRIVERTIMETYPE = 2, DRIVERTIME = [0-9]+\r\n"));
  EXPECT_THAT(trace, HasSubstr("ROUNDTRIPS = 0, NUMQRYROWS = 2\r\n"
                               "FIRSTNEGSQLCODE = 0, TOTNEGSQLCODE = 0\r\n"));
}

}  // namespace
}  // namespace zn8::test
