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

SQLRETURN run(SQLHDBC dbc, const std::string& text) {
  Stmt stmt(dbc);
  const SQLRETURN rc = SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) ADD_FAILURE() << text << ": " << stmt.message();
  return rc;
}

TEST(RealServer, CurrentSchemaIsWhereUnqualifiedTablesGo) {
  Env env;
  {
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt stmt(setup);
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
  std::vector<std::string> texts;
  for (const std::string& text : server.statements()) {
    if (!text.starts_with("SET CLIENT ")) texts.push_back(text);
  }
  return texts;
}

std::string hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    text += "0123456789abcdef"[c >> 4];
    text += "0123456789abcdef"[c & 0xF];
  }
  return text;
}

std::string textOf(const ReceivedValue& value) { return value.bytes.value_or("(null)"); }

// The value that each statement with a parameter marker was executed with, by its text.
std::map<std::string, std::string> boundValues(const ScriptedServer& server) {
  std::map<std::string, std::string> values;
  for (const ReceivedRequest& request : server.requests()) {
    if (!request.parameters.empty()) values[request.sql] = textOf(request.parameters.front());
  }
  return values;
}

struct FamilyCase {
  const char* name;
  ServerIdentity identity;
  std::vector<std::string> statements;
};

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
    ScriptedServer server(family.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + everySetting), SQL_SUCCESS)
        << dbc.message();
    EXPECT_THAT(settingsReceived(server), ElementsAreArray(family.statements));
  }
}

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
    EXPECT_THAT(settingsReceived(server), Contains(test.statement));
  }
}

}  // namespace
}  // namespace zn8::test
