// What a monitor learns when a connect completes, and what it gives the connect.
#include <cstdlib>
#include <sstream>

#include "monitor/monitored.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

std::string properties(const std::string& events) {
  const std::string connected = eventLine(events, "connected");
  const size_t at = connected.find(" properties=");
  return at == std::string::npos ? "" : connected.substr(at + 12);
}

// The machine, the driver and the monitor itself, as the connect-completed event describes them.
TEST_F(Monitored, TheConnectEventDescribesTheMachineAndTheDriver) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", "de_AT.UTF-8", 1);
  unsetenv("TZ");
  {
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  }
  const std::string text = properties(recorder.take());
  char directory[4096] = {};
  ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
  for (const std::string& property :
       {std::string("{file.encoding="), std::string(", file.separator=/, line.separator=\\n, "),
        std::string(", os.name=Linux, "), std::string(", path.separator=:, user.country=AT, "),
        ", user.dir=" + std::string(directory) + ", user.home=" + savedHome +
            ", user.language=de, ",
        std::string(", user.timezone=null, driver.install.path="),
        std::string(" 'Fixpack 0' '0A010000', csc.library=, csc.name=recorder, "
                    "csc.version=1.0}")}) {
    EXPECT_THAT(text, HasSubstr(property));
  }

  // A text that reaches 1,023 characters is cut there, and loses its closing brace.
  setenv("HOME", std::string(2000, 'h').c_str(), 1);
  {
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  }
  setenv("HOME", savedHome.c_str(), 1);
  unsetenv("LANG");
  const std::string cut = properties(recorder.take());
  // The event's line shows the line separator as two characters.
  EXPECT_EQ(cut.size(), 1023U + 1) << cut;
  EXPECT_THAT(cut, EndsWith("hhhh"));
}

// A monitor in its pushdown mode sets keywords for the connect: the database's override the data
// source's and the application's; a keyword that the driver doesn't know is reported back.
TEST_F(Monitored, APushdownMonitorSetsTheConnectsKeywords) {
  recorder.global().propertiesMode = 1;
  recorder.answer("keywords", 1);
  Session session("CurrentSchema=NOTTHIS;");
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
  Stmt stmt(session.dbc);
  EXPECT_EQ(firstValue(stmt, "VALUES CURRENT SCHEMA"), "SYS");
  char application[64] = {};
  SQLINTEGER size = 0;
  ASSERT_EQ(SQLGetConnectAttr(session.dbc, SQL_ATTR_INFO_APPLNAME, application, sizeof application,
                              &size),
            SQL_SUCCESS);
  EXPECT_STREQ(application, "from-ds");
  const std::string events = recorder.take();
  // The first connection that the monitor knows to the target, which it knows by the machine's
  // name.
  char machine[256] = {};
  gethostname(machine, sizeof machine - 1);
  EXPECT_THAT(events, HasSubstr("driverprops kind=2\nconncount db=test host=" +
                                std::string(machine) + " port=" + Derby::shared().port() +
                                "\ndbprops id=1 group=0 first=1 kind=2\ndsprops id=1 kind=2\n"));
  EXPECT_THAT(events, HasSubstr("pushdownerrors id=1 kind=2 [0 NOSUCHKEYWORD]\n"));
  // In the pushdown mode the monitor hears of the connection through its properties, with the
  // settings of the transport pool in force: the defaults, where the monitor keeps none.
  EXPECT_THAT(events, HasSubstr("connupdate id=1 db=test host="));
  EXPECT_THAT(events, HasSubstr(" pool=maxTransportIdleTime=60;maxTransportWaitTime=-1;"
                                "maxTransports=-1;maxRefreshInterval=10;\nconnected id=1 "));
}

// Each list of properties that the monitor hands out goes back to it once the driver has read it,
// and only those lists: the monitor owns their memory.
TEST_F(Monitored, EveryListOfPropertiesGoesBackToTheMonitorOnce) {
  recorder.global().propertiesMode = 1;
  for (const char* lists : {"keywords", "registers", "pushclient", "frees"}) {
    recorder.answer(lists, 1);
  }
  recorder.answer("pool", 2);  // a setting that isn't the pool's: the log stays as it was
  {
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1");
  }
  std::string lists;
  std::istringstream events(recorder.take());
  for (std::string line; std::getline(events, line);) {
    for (const char* kind : {"driverprops", "dbprops", "dsprops", "connprops", "freeprops"}) {
      if (line.starts_with(kind)) lists += line.substr(0, line.find(" f")) + "\n";
    }
  }
  EXPECT_EQ(lists,
            "driverprops kind=2\nfreeprops NoSuchKeyword=1\n"
            "dbprops id=1 group=0\nfreeprops CurrentSchema=SYS\n"
            "dsprops id=1 kind=2\nfreeprops CurrentSchema=APP\n"
            "dbprops id=1 group=1\nfreeprops enableWlb=true\n"
            "dbprops id=1 group=2\nfreeprops SCHEMA=SYS\n"
            // Each start of a transaction asks for the connection's properties.
            "connprops id=1\nfreeprops ClientAcctStr=pushed-acct\n"
            "connprops id=1\nfreeprops ClientAcctStr=pushed-acct\n");
}

// The monitor may name the target that a connect is to reach: here the server that the
// application's port misses.
TEST_F(Monitored, APushdownMonitorNamesTheConnectsTarget) {
  recorder.global().propertiesMode = 1;
  recorder.answer("target.port", std::stoi(Derby::shared().port()));
  recorder.answer("conncount", 2);
  std::string keywords = Derby::shared().connectionString();
  const size_t port = keywords.find("PORT=") + 5;
  keywords.replace(port, keywords.find(';', port) - port, "1");
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, keywords))) << dbc.message();
  // Not the first connection to the target that the monitor knows.
  EXPECT_THAT(recorder.take(), HasSubstr(" group=0 first=0 "));
}

// Without the pushdown mode no keyword is asked for.
TEST_F(Monitored, OnlyAPushdownMonitorSetsKeywords) {
  recorder.answer("keywords", 1);
  Session session("CurrentSchema=APP;");
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  EXPECT_THAT(recorder.take(), Not(HasSubstr("props")));
}

// Derby keeps no monitor properties: the failed call is logged, the monitor still hears (of
// nothing), and the connection goes on.
TEST_F(Monitored, MonitorPropertiesThatTheDatabaseLacks) {
  recorder.answer("monitorprops", 1);
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  const std::string events = recorder.take();
  EXPECT_THAT(events, HasSubstr("\nmonitorprops id=1 text=\nconnected id=1 ")) << events;
  EXPECT_THAT(log(), HasSubstr("Invocation of the VRL.ZN8MON_LOC stored procedure failed"));
  Stmt stmt(session.dbc);
  run(stmt, "VALUES 1");
}

// The database's procedure answers items separated by ";"; the monitor's is the first led by M:.
TEST_F(Monitored, MonitorPropertiesFromTheDatabase) {
  struct Case {
    int propertiesMode;
    std::string answer;
    std::string received;
  };
  const Case cases[] = {
      {0, ";;X:1;M:abc;M:def", "abc"}, {1, "M:pushed", "pushed"}, {0, "X:1;Y:2", ""}, {0, "M", ""},
      {0, std::string(1100, 'M'), ""},
  };
  recorder.answer("monitorprops", 1);
  for (const Case& c : cases) {
    ScriptedServer server;
    server.on("VRL.ZN8MON_LOC",
              {.parameters = {{"P", WireType::Varchar, 2000, 0, true, SQL_PARAM_OUTPUT}},
               .outputValues = {c.answer}});
    recorder.global().propertiesMode = c.propertiesMode;
    Session session("", server.connectionString());
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    EXPECT_THAT(recorder.take(), HasSubstr("monitorprops id=1 text=" + c.received + "\n"))
        << c.answer;
    EXPECT_THAT(server.statements(), testing::Contains(HasSubstr("CALL VRL.ZN8MON_LOC(?)")));
    recorder.reset();
    recorder.answer("monitorprops", 1);
  }
  EXPECT_THAT(log(), HasSubstr("Returned string length of VRL.ZN8MON_LOC stored procedure out "
                               "parameter is greater than CSC_MONITOR_PROPERTIES_FROM_SP_LEN."));
}

// What a monitor hears of a connect depends on its level: only a pushdown monitor of level 6 or
// more hears of it before it is made, and the on/off query needs level 9, or 6 at sub-level 2.
TEST_F(Monitored, EachLevelHearsOfTheConnectAsItKnowsIt) {
  struct Case {
    int level;
    int subLevel;
    int propertiesMode;
    std::string events;
  };
  const Case cases[] = {
      {9, 0, 0, "enabled token connected "},
      {6, 2, 0, "enabled token connected "},
      {6, 1, 0, "token connected "},
      {5, 0, 0, "token connected "},
      {1, 0, 0, "token connected "},
      {9, 0, 1,
       "preconnect driverprops conncount dbprops dsprops dbprops dbprops connupdate connected "},
      {8, 0, 1, "preconnect driverprops conncount dbprops dsprops dbprops connupdate connected "},
      // Below 6 the pushdown monitor has no id before the connect, and takes the token.
      {5, 0, 1, "token connected "},
  };
  for (const Case& c : cases) {
    recorder.reset();
    recorder.global().monitorLevel = c.level;
    recorder.global().monitorSubLevel = c.subLevel;
    recorder.global().propertiesMode = c.propertiesMode;
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    EXPECT_EQ(kinds(recorder.take()), c.events) << c.level << "." << c.subLevel;
    // Every level hears of the statements of a watched connection.
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1");
    SQLCloseCursor(stmt);
    EXPECT_THAT(recorder.take(), HasSubstr("\nstmt id=1 ")) << c.level << "." << c.subLevel;
  }
}

// The transport pool's settings that a pushdown monitor keeps for the database reach the pool
// through its setters, which refuse what is out of range: the monitor is told the settings in
// force with the connection's properties.
TEST_F(Monitored, TransportPoolSettingsArePushedDownThroughThePoolsSetters) {
  recorder.global().propertiesMode = 1;
  recorder.global().monitorLevel = 6;
  const Env kept;  // the pools last while an environment does
  struct Case {
    int list;             // which of the recorder's lists
    std::string inForce;  // as the connection's properties tell them
  };
  for (const Case& c : {
           // Only a setting that isn't the pool's: nothing is pushed down, the defaults hold.
           Case{2,
                "maxTransportIdleTime=60;maxTransportWaitTime=-1;maxTransports=-1;"
                "maxRefreshInterval=10;"},
           // Names match without regard to case; a value is its leading digits, 0 without any;
           // an idle time of -5 is refused and keeps its value.
           Case{1,
                "maxTransportIdleTime=60;maxTransportWaitTime=0;maxTransports=10;"
                "maxRefreshInterval=10;"},
       }) {
    recorder.answer("pool", c.list);
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
    const std::string events = recorder.take();
    EXPECT_THAT(events, HasSubstr(" group=1 first=0 kind=2\n"));
    EXPECT_THAT(eventLine(events, "connupdate"), HasSubstr(" pool=" + c.inForce)) << c.list;
    Stmt stmt(session.dbc);
    run(stmt, "VALUES 1");
  }
}

// The monitor's settings for the database that the configuration file keeps reach it once the
// connect is made; a monitor that refuses them stops watching the connection.
TEST_F(Monitored, TheConfigurationFilesMonitorSettingsForTheDatabase) {
  configure(TEST_MONITOR, "<database name=\"test\" host=\"127.0.0.1\" port=\"" +
                              Derby::shared().port() +
                              "\"><parameter name=\"connectionSupervisorDatabaseProperties\" "
                              "value=\"sample=1;rate=2\"/></database>");
  {
    Session session;
    ASSERT_TRUE(SQL_SUCCEEDED(session.rc)) << session.dbc.message();
    EXPECT_EQ(kinds(recorder.take()), "configuration enabled token connected ");
  }
  recorder.take();
  recorder.answer("configuration", -3);
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  Stmt stmt(session.dbc);
  run(stmt, "VALUES 1");
  const std::string events = recorder.take();
  EXPECT_EQ(kinds(events), "configuration ");
  EXPECT_THAT(events, HasSubstr(" port=" + Derby::shared().port() + " text=sample=1;rate=2\n"));
}

// A monitor that fails after the connect switches monitoring off for the connection alone; the
// connect keeps its result.
TEST_F(Monitored, AFailingConnectionTokenStopsTheConnectionsEvents) {
  recorder.answer("token", -1);
  Session session;
  ASSERT_TRUE(SQL_SUCCEEDED(session.rc));
  Stmt stmt(session.dbc);
  run(stmt, "VALUES 1");
  EXPECT_EQ(kinds(recorder.take()), "enabled token ");
}

}  // namespace
}  // namespace zn8::test
