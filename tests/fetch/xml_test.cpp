// XML values go to the application with the prefix that SQL_ATTR_XML_DECLARATION asks for, in
// the code page of the target: bound, cut, and read in pieces. The real server returns no XML
// columns, so the scripted one sends them.
#include <gmock/gmock.h>

#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;

const std::string xmlText = "<a>\xC3\xA9t\xC3\xA9</a>";  // "<a>été</a>" in UTF-8
const std::string withEncoding = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
const std::string withoutEncoding = "<?xml version=\"1.0\" ?>";

// UTF-16 little-endian of ASCII text with two é in the places of the XML value.
std::string wide(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += c, bytes += '\0';
  return bytes;
}
const std::string wideXml = wide("<a>") + "\xE9\0t\0\xE9\0"s + wide("</a>");

struct Connection : Dbc {
  Connection(SQLHENV env, ScriptedServer& server) : Dbc(env) {
    server.on("FROM docs", {.query = {.columns = {{"DOC", WireType::Xml}}, .rows = {{xmlText}}}});
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*this, server.connectionString()))) << message();
  }
};

class Xml : public testing::Test {
 protected:
  void select(SQLULEN parts) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_XML_DECLARATION, SQLPOINTER(parts), 0), SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT doc FROM docs"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
  }

  ScriptedServer server;
  // The declarations name UTF-8, the application's page.
  const CodePageVariable utf8{"1208"};
  Env env;
  Connection dbc{env, server};
  Stmt stmt{dbc};
};

struct Case {
  SQLULEN parts;
  SQLSMALLINT cType;
  std::string expected;
};

const Case cases[] = {
    {7, SQL_C_CHAR, withEncoding + xmlText},
    {6, SQL_C_CHAR, withEncoding + xmlText},
    {2, SQL_C_CHAR, withoutEncoding + xmlText},
    {0, SQL_C_CHAR, xmlText},
    {5, SQL_C_CHAR, xmlText},  // UTF-8 has no byte-order mark
    {4, SQL_C_CHAR, xmlText},  // the encoding alone is no declaration
    {7, SQL_C_WCHAR, "\xFF\xFE"s + wide("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>") + wideXml},
    {2, SQL_C_WCHAR, wide(withoutEncoding) + wideXml},
    {1, SQL_C_WCHAR, "\xFF\xFE"s + wideXml},
    {0, SQL_C_WCHAR, wideXml},
    {7, SQL_C_BINARY, withEncoding + xmlText},  // in the value's own code page
};

TEST_F(Xml, BoundValuesBeginWithTheDeclarationAskedFor) {
  for (const Case& each : cases) {
    SCOPED_TRACE(testing::Message() << "parts " << each.parts << ", C type " << each.cType);
    char buffer[256] = {};
    SQLLEN length = 0;
    SQLBindCol(stmt, 1, each.cType, buffer, sizeof buffer, &length);
    select(each.parts);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(length, SQLLEN(each.expected.size()));
    EXPECT_EQ(std::string(buffer, size_t(std::max<SQLLEN>(length, 0))), each.expected);
  }
}

TEST_F(Xml, ACutDeclarationStillCountsWhole) {
  char buffer[11] = {};
  SQLLEN length = 0;
  SQLBindCol(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
  select(7);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO) << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01004");
  EXPECT_EQ(length, SQLLEN(withEncoding.size() + xmlText.size()));
  EXPECT_EQ(std::string(buffer), withEncoding.substr(0, 10));
}

TEST_F(Xml, PiecesOfGetDataCarryTheDeclarationAndTheText) {
  for (const Case& each : cases) {
    for (const SQLLEN size : {SQLLEN(4), SQLLEN(7), SQLLEN(300)}) {
      SCOPED_TRACE(testing::Message()
                   << "parts " << each.parts << ", C type " << each.cType << ", buffer " << size);
      select(each.parts);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      const SQLLEN terminator = each.cType == SQL_C_CHAR ? 1 : each.cType == SQL_C_WCHAR ? 2 : 0;
      SQLLEN usable = size - terminator;
      if (each.cType == SQL_C_WCHAR) usable &= ~SQLLEN{1};
      std::string whole;
      char piece[300];
      SQLLEN length = 0;
      SQLRETURN rc;
      bool first = true;
      while ((rc = SQLGetData(stmt, 1, each.cType, piece, size, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
        if (std::exchange(first, false)) {
          EXPECT_EQ(length, SQLLEN(each.expected.size()));
        }
        whole.append(piece, size_t(std::min(length, usable)));
      }
      EXPECT_EQ(whole, each.expected);
    }
  }
}

}  // namespace
}  // namespace zn8::test
