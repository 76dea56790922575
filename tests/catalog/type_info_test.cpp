// SQLGetTypeInfo: the columns and rows of the type list, per server family, and its refusals.
#include <gmock/gmock.h>

#include <map>
#include <optional>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// Every row, each column read as text through SQLGetData; a null is nullopt.
std::vector<Row> fetchAll(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::vector<Row> rows;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
    Row& row = rows.emplace_back();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char buffer[256] = "";
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
      row.push_back(length == SQL_NULL_DATA ? Value() : Value(buffer));
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  return rows;
}

// A connection of an ODBC 3 application unless said otherwise.
struct Connection {
  explicit Connection(const std::string& connectionString, SQLINTEGER version = SQL_OV_ODBC3) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(intptr_t{version}), 0);
    dbc.emplace(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, connectionString))) << dbc->message();
  }
  Env env;
  std::optional<Dbc> dbc;
};

std::vector<std::string> namesOf(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row[0].value_or("null") + " " + row[1].value_or(""));
  return names;
}

TEST(TypeInfo, DerbyListsItsTypesInColumnsThatDescribeAndFetch) {
  Connection on(Derby::shared().connectionString());
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();

  const struct {
    const char* name;
    SQLSMALLINT type, nullable;
  } columns[] = {
      {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS},
      {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS},
      {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE},
      {"LITERAL_PREFIX", SQL_VARCHAR, SQL_NULLABLE},
      {"LITERAL_SUFFIX", SQL_VARCHAR, SQL_NULLABLE},
      {"CREATE_PARAMS", SQL_VARCHAR, SQL_NULLABLE},
      {"NULLABLE", SQL_SMALLINT, SQL_NULLABLE},
      {"CASE_SENSITIVE", SQL_SMALLINT, SQL_NULLABLE},
      {"SEARCHABLE", SQL_SMALLINT, SQL_NULLABLE},
      {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT, SQL_NULLABLE},
      {"FIXED_PREC_SCALE", SQL_SMALLINT, SQL_NULLABLE},
      {"AUTO_UNIQUE_VALUE", SQL_SMALLINT, SQL_NULLABLE},
      {"LOCAL_TYPE_NAME", SQL_VARCHAR, SQL_NULLABLE},
      {"MINIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE},
      {"MAXIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE},
      {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NULLABLE},
      {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE},
      {"NUM_PREC_RADIX", SQL_INTEGER, SQL_NULLABLE},
      {"INTERVAL_PRECISION", SQL_SMALLINT, SQL_NULLABLE},
  };
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
  ASSERT_EQ(count, 19);
  for (SQLUSMALLINT n = 1; n <= count; ++n) {
    SQLCHAR name[64] = "";
    SQLSMALLINT type = 0, nullable = -1;
    ASSERT_EQ(
        SQLDescribeCol(stmt, n, name, sizeof name, nullptr, &type, nullptr, nullptr, &nullable),
        SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char*>(name), std::string(columns[n - 1].name));
    EXPECT_EQ(type, columns[n - 1].type) << name;
    EXPECT_EQ(nullable, columns[n - 1].nullable) << name;
  }

  // The bound column and SQLGetData read the same rows.
  SQLSMALLINT dataType = 0;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_SSHORT, &dataType, 0, &indicator), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(dataType, SQL_XML);
  SQLBindCol(stmt, 2, SQL_C_SSHORT, nullptr, 0, nullptr);
  std::vector<Row> rows = fetchAll(stmt);
  std::vector<std::string> names{"XML -370"};
  for (const std::string& name : namesOf(rows)) names.push_back(name);
  // No DATALINK, no TIMESTAMP WITH TIME ZONE, no graphic types: Derby has none of them. XML is
  // there, as SQLColumns describes its columns. The rows are in the order of their codes, as a
  // client that takes the first row of a type expects.
  EXPECT_THAT(
      names, testing::ElementsAre(
                 "XML -370", "CLOB -99", "BLOB -98", "BIGINT -5", "LONG VARCHAR FOR BIT DATA -4",
                 "VARCHAR () FOR BIT DATA -3", "CHAR () FOR BIT DATA -2", "LONG VARCHAR -1",
                 "CHAR 1", "NUMERIC 2", "DECIMAL 3", "INTEGER 4", "SMALLINT 5", "FLOAT 6", "REAL 7",
                 "DOUBLE 8", "VARCHAR 12", "DATE 91", "TIME 92", "TIMESTAMP 93"));
  const Value null;
  EXPECT_THAT(rows[10],  // INTEGER
              testing::ElementsAre("INTEGER", "4", "10", null, null, null, "1", "0", "2", "0", "1",
                                   "0", null, "0", "0", "4", null, "10", null));
  EXPECT_THAT(
      rows[1],  // BLOB
      testing::ElementsAre("BLOB", "-98", "2147483647", "CAST(X'", "' AS BLOB)", "LENGTH", "1", "0",
                           "1", null, "0", null, null, null, null, "-98", null, null, null));
  // A TIMESTAMP holds nanoseconds: 29 characters, and always nine digits.
  EXPECT_THAT(rows[18],  // TIMESTAMP
              testing::ElementsAre("TIMESTAMP", "93", "29", "'", "'", null, "1", "0", "2", null,
                                   "0", null, null, "9", "9", "9", "3", null, null));
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
}

// Asked for alone, a type gives its row, under the name of the application's ODBC version.
TEST(TypeInfo, DerbyAnswersForOneType) {
  const struct {
    SQLINTEGER version;
    SQLSMALLINT asked;
    std::vector<std::string> rows;
  } cases[] = {
      {SQL_OV_ODBC2, SQL_DATE, {"DATE 9"}},
      {SQL_OV_ODBC3, SQL_DATE, {"DATE 91"}},
      {SQL_OV_ODBC3, SQL_TYPE_TIMESTAMP, {"TIMESTAMP 93"}},
      {SQL_OV_ODBC3, SQL_NUMERIC, {"NUMERIC 2"}},
      {SQL_OV_ODBC3, 30, {"BLOB -98"}},       // the BLOB's old number
      {SQL_OV_ODBC3, SQL_XML, {"XML -370"}},  // as SQLColumns describes an XML column
      {SQL_OV_ODBC3, SQL_DATALINK, {}},       // known, but not to this server
      {SQL_OV_ODBC3, SQL_DECFLOAT, {}},
  };
  for (const auto& c : cases) {
    Connection on(Derby::shared().connectionString(), c.version);
    Stmt stmt(*on.dbc);
    ASSERT_EQ(SQLGetTypeInfo(stmt, c.asked), SQL_SUCCESS) << c.asked << stmt.message();
    const auto rows = fetchAll(stmt);
    EXPECT_EQ(namesOf(rows), c.rows) << c.asked;
    if (c.asked == SQL_NUMERIC) {
      EXPECT_EQ(rows.at(0)[17], "10");
    }
    if (c.asked == SQL_XML) {
      EXPECT_EQ(rows.at(0)[2], "2147483647");  // COLUMN_SIZE, SQLColumns' for an XML column
      EXPECT_EQ(rows.at(0)[15], "-370");       // SQL_DATA_TYPE
    }
  }
}

TEST(TypeInfo, RefusesWhatItCannotAnswer) {
  Connection on(Derby::shared().connectionString());
  Stmt stmt(*on.dbc);
  const struct {
    SQLSMALLINT asked;
    const char* sqlstate;
  } cases[] = {
      {SQL_CLOB_LOCATOR, "HY010"},
      {SQL_BLOB_LOCATOR, "HY010"},
      {1234, "HY004"},
      {2005, "HY004"},  // a code of JDBC's, not of ODBC's
      {2001, "HY004"},  // only for JDBC applications
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SQLGetTypeInfoW(stmt, c.asked), SQL_ERROR) << c.asked;
    EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << c.asked;
  }
  SQLSMALLINT columns = -1;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_ERROR);  // no result set is open

  // A type of ODBC's that the server lacks is no error: it has no rows.
  for (const SQLSMALLINT lacking :
       {SQL_GRAPHIC, SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR, SQL_DBCLOB, SQL_GUID,
        SQL_INTERVAL_YEAR, SQL_INTERVAL_MONTH, SQL_INTERVAL_DAY, SQL_INTERVAL_YEAR_TO_MONTH,
        SQL_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_MINUTE_TO_SECOND}) {
    EXPECT_EQ(SQLGetTypeInfo(stmt, lacking), SQL_SUCCESS) << lacking << stmt.message();
    EXPECT_THAT(fetchAll(stmt), testing::IsEmpty()) << lacking;
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }

  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_INTEGER), SQL_SUCCESS);
  EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_INTEGER), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  EXPECT_EQ(namesOf(fetchAll(stmt)), std::vector<std::string>{"INTEGER 4"});
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_SMALLINT), SQL_SUCCESS);
  EXPECT_EQ(namesOf(fetchAll(stmt)), std::vector<std::string>{"SMALLINT 5"});
}

TEST(TypeInfo, AScrollableCursorIsSetBackToForwardOnly) {
  ScriptedServer server(ServerIdentity::derby());
  Connection on(server.connectionString());
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_VARCHAR), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01S02");
  SQLULEN type = 99;
  EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_CURSOR_FORWARD_ONLY);
  EXPECT_EQ(namesOf(fetchAll(stmt)), std::vector<std::string>{"VARCHAR 12"});
}

// The keywords that change the rows, on a scripted server of Derby's family.
TEST(TypeInfo, KeywordsChangeTheRows) {
  ScriptedServer server(ServerIdentity::open());
  Connection on(server.connectionString() + "LongDataCompat=1;FloatPrecRadix=10;Patch2=76;");
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  const auto rows = fetchAll(stmt);
  const auto find = [&](const std::string& name) {
    for (const Row& row : rows)
      if (row[0] == name) return row;
    return Row(19);
  };
  for (const Row& row : rows) EXPECT_NE(row[1], "-99") << "no CLOB row under LongDataCompat";
  EXPECT_EQ(find("CLOB")[1], "-1");  // the LONG VARCHAR row describes a CLOB
  EXPECT_EQ(find("BLOB")[1], "-4");
  EXPECT_EQ(find("DOUBLE")[2], "15");
  EXPECT_EQ(find("DOUBLE")[17], "10");
  EXPECT_EQ(find("REAL")[2], "7");
  EXPECT_EQ(find("DECIMAL")[5], "PRECISION, SCALE");
}

// With Graphic=1 the graphic types are known and listed, with their literal form.
TEST(TypeInfo, GraphicTypesNeedTheGraphicKeyword) {
  ScriptedServer server(ServerIdentity::open());
  Connection on(server.connectionString() + "Graphic=1;LOBMaxColumnSize=1000;");
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  const auto rows = fetchAll(stmt);
  std::map<std::string, Row> byName;
  for (const Row& row : rows) byName[*row[0]] = row;
  ASSERT_TRUE(byName.contains("GRAPHIC"));
  EXPECT_EQ(byName["GRAPHIC"][3], "G'");
  EXPECT_EQ(byName["VARGRAPHIC"][1], "-96");
  EXPECT_EQ(byName["CLOB"][2], "1000");
  EXPECT_EQ(byName["DBCLOB"][2], "500");
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_WCHAR), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(namesOf(fetchAll(stmt)), std::vector<std::string>{"GRAPHIC -95"});
}

TEST(TypeInfo, VelmoranGetsItsOwnTypes) {
  ScriptedServer server(ServerIdentity::velmoran());
  Connection on(server.connectionString(), SQL_OV_ODBC2);
  Stmt stmt(*on.dbc);
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(
      namesOf(fetchAll(stmt)),
      testing::ElementsAre("CLOB -99", "BLOB -98", "BIGINT -5", "LVARCHAR -1", "CHAR 1", "NCHAR 1",
                           "DECIMAL 3", "INTEGER 4", "SMALLINT 5", "FLOAT 6", "DOUBLE PRECISION 8",
                           "DATE 9", "TIME 10", "DATETIME YEAR TO FRACTION(5) 11", "VARCHAR 12",
                           "NVARCHAR 12", "BOOL 16"));
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  // Its graphic types have no literal form; the ODBC 2 application sees them as CHAR.
  ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_GRAPHIC), SQL_SUCCESS) << stmt.message();
  const auto rows = fetchAll(stmt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_THAT(std::vector(rows[0].begin(), rows[0].begin() + 6),
              testing::ElementsAre("NCHAR", "1", "32767", Value(), Value(), "LENGTH"));
  EXPECT_EQ(rows[0][15], "1");  // SQL_DATA_TYPE
}

// A host server has binary strings, time zones, XML and DECFLOAT. XML and DECFLOAT are left out
// of the list, and answered for, as the types that the options describe them as.
TEST(TypeInfo, HostTypesAndTheirMappings) {
  ScriptedServer server(ServerIdentity::host());
  const struct {
    const char* keywords;
    std::vector<std::string> first, decfloat, xml;
  } cases[] = {
      {"", {"XML -370", "DECFLOAT -360", "DBCLOB -350"}, {"DECFLOAT -360"}, {"XML -370"}},
      {"MapXMLDescribe=-99;MapDecimalFloatDescribe=1;",
       {"DBCLOB -350", "CLOB -99", "BLOB -98"},
       {"VARCHAR 12"},
       {"CLOB -99"}},
  };
  for (const auto& c : cases) {
    Connection on(server.connectionString() + c.keywords);
    Stmt stmt(*on.dbc);
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
    const auto rows = fetchAll(stmt);
    const auto names = namesOf(rows);
    EXPECT_EQ(std::vector(names.begin(), names.begin() + 3), c.first) << c.keywords;
    EXPECT_EQ(names.back(), "TIMESTAMP() WITH TIME ZONE 95");
    EXPECT_THAT(names, testing::Contains("DBCLOB -350"));
    const auto varbinary =
        std::ranges::find(rows, Value("VARBINARY"), [](const Row& row) { return row[0]; });
    ASSERT_NE(varbinary, rows.end());
    EXPECT_EQ((*varbinary)[3], "VARBINARY(X'");
    ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_DECFLOAT), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(namesOf(fetchAll(stmt)), c.decfloat);
    ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_XML), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(namesOf(fetchAll(stmt)), c.xml);
  }
}

}  // namespace
}  // namespace zn8::test
