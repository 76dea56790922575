// Values that the driver puts into SQL text of its own: whatever they hold, once set after the
// connect or given as keywords, they stay values and never change the statement around them.
#include <gmock/gmock.h>

#include <string>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct AttributeCase {
  const char* what;
  ServerIdentity identity;
  SQLINTEGER attribute;
  std::string value;
  SQLRETURN rc;
  std::string statement;  // the text that the server receives; empty when nothing may be sent
};

TEST(QuotedValues, AttributesSetAfterTheConnectStayValues) {
  const AttributeCase cases[] = {
      {"package path", ServerIdentity::open(), SQL_ATTR_CURRENT_PACKAGE_PATH, "A','B') --",
       SQL_SUCCESS, "SET CURRENT PACKAGE PATH = 'A'',''B'') --'"},
      {"XML parse option", ServerIdentity::open(), SQL_ATTR_CURRENT_IMPLICIT_XMLPARSE_OPTION,
       "STRIP' WHITESPACE; DROP TABLE T --", SQL_SUCCESS,
       "SET CURRENT IMPLICIT XMLPARSE OPTION = 'STRIP'' WHITESPACE; DROP TABLE T --'"},
      {"delimited transform group", ServerIdentity::open(), SQL_ATTR_TRANSFORM_GROUP,
       "\"MY GROUP\"", SQL_SUCCESS, "SET CURRENT DEFAULT TRANSFORM GROUP = \"MY GROUP\""},
      {"transform group that is no identifier", ServerIdentity::open(), SQL_ATTR_TRANSFORM_GROUP,
       "G; DROP TABLE T", SQL_ERROR, ""},
      {"transform group with an inner quote", ServerIdentity::open(), SQL_ATTR_TRANSFORM_GROUP,
       "\"A\" ; \"B\"", SQL_ERROR, ""},
      {"session time zone", ServerIdentity::host(), SQL_ATTR_SESSION_TIME_ZONE, "+5'0", SQL_SUCCESS,
       "SET SESSION TIME ZONE = '+5''0'"},
  };
  for (const AttributeCase& test : cases) {
    SCOPED_TRACE(test.what);
    ScriptedServer server(test.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    server.forgetRequests();
    const SQLRETURN rc = SQLSetConnectAttr(
        dbc, test.attribute, const_cast<char*>(test.value.c_str()), SQLINTEGER(test.value.size()));
    EXPECT_EQ(rc, test.rc) << dbc.message();
    if (test.statement.empty()) {
      EXPECT_EQ(dbc.sqlstate(), "HY024");
      EXPECT_THAT(server.statements(), Not(Contains(HasSubstr("TRANSFORM GROUP"))));
    } else {
      EXPECT_THAT(server.statements(), Contains(test.statement));
    }
  }
}

// Client information rides with the next request inside string literals of its own.
TEST(QuotedValues, ClientInformationStaysInsideItsLiteral) {
  ScriptedServer server(ServerIdentity::open());
  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  const std::string value = "x' ; DROP TABLE T; SET CLIENT USERID 'y";
  for (const SQLINTEGER attribute : {SQL_ATTR_INFO_USERID, SQL_ATTR_INFO_WRKSTNNAME,
                                     SQL_ATTR_INFO_APPLNAME, SQL_ATTR_INFO_ACCTSTR}) {
    ASSERT_EQ(SQLSetConnectAttr(dbc, attribute, const_cast<char*>(value.c_str()), SQL_NTS),
              SQL_SUCCESS)
        << attribute << ": " << dbc.message();
  }
  server.forgetRequests();
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS) << dbc.message();
  int clientStatements = 0;
  for (const std::string& text : server.statements()) {
    if (!text.starts_with("SET CLIENT ")) continue;
    ++clientStatements;
    EXPECT_THAT(text, HasSubstr(" 'x'' ; DROP TABLE T; SET CLIENT USERID ''y'")) << text;
    EXPECT_TRUE(text.ends_with("''y'")) << text;
  }
  EXPECT_EQ(clientStatements, 4);
}

// The keywords that the session settings paste into text, with values that try to get out of it.
TEST(QuotedValues, KeywordsThatReachTheSessionSettingsStayValues) {
  struct KeywordCase {
    std::string keywords;
    ServerIdentity identity;
    std::string statement;
  };
  const KeywordCase cases[] = {
      {"CurrentMaintainedTableTypesForOpt=ALL\" --", ServerIdentity::open(),
       "SET CURRENT MAINTAINED TABLE TYPES FOR OPTIMIZATION = \"ALL\"\" --\""},
      {"CurrentOptimizationProfile=P'Q", ServerIdentity::open(),
       "SET CURRENT OPTIMIZATION PROFILE = \"P'Q\""},
      // A time zone is cut to its longest form, inside its literal.
      {"SessionTimeZone=+1'); --", ServerIdentity::host(), "SET SESSION TIME ZONE = '+1'')'"},
  };
  for (const KeywordCase& test : cases) {
    SCOPED_TRACE(test.keywords);
    ScriptedServer server(test.identity);
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString() + test.keywords + ";")))
        << dbc.message();
    EXPECT_THAT(server.statements(), Contains(test.statement));
  }
}

}  // namespace
}  // namespace zn8::test
