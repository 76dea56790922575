// The catalog functions through the exports: on Derby, which answers them from its catalog
// procedures, and on the scripted server, which shows what each family is sent.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <optional>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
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
      char buffer[512] = "";
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
      row.push_back(length == SQL_NULL_DATA ? Value() : Value(buffer));
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

// The names of the first columns, those that ODBC defines; a server may add its own after them.
std::vector<std::string> columnNames(SQLHSTMT stmt, SQLSMALLINT columns) {
  std::vector<std::string> names;
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    SQLCHAR name[129] = "";
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    EXPECT_EQ(
        SQLDescribeCol(stmt, column, name, sizeof name, &length, &type, &size, &digits, &nullable),
        SQL_SUCCESS);
    names.emplace_back(reinterpret_cast<char*>(name));
  }
  return names;
}

// The values of some columns (from 1) of every row, joined by blanks.
std::vector<std::string> pick(const std::vector<Row>& rows, std::initializer_list<int> columns) {
  std::vector<std::string> picked;
  for (const Row& row : rows) {
    std::string line;
    for (int column : columns) {
      if (!line.empty()) line += ' ';
      line += row.at(size_t(column - 1)).value_or("-");
    }
    picked.push_back(line);
  }
  return picked;
}

// NULL for a null argument.
SQLCHAR* arg(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// A UTF-16 argument.
struct Wide {
  explicit Wide(const char16_t* value) : text(value) {}
  SQLWCHAR* get() { return reinterpret_cast<SQLWCHAR*>(text.data()); }
  std::u16string text;
};

// Two schemas, one of them named in mixed case, with tables, a view, keys, an index and a
// procedure; made once for the Derby of this process.
void createObjects(SQLHDBC dbc) {
  static bool created = false;
  if (created) return;
  created = true;
  const char* statements[] = {
      "CREATE SCHEMA CATA",
      "CREATE SCHEMA \"CatB\"",
      "CREATE TABLE CATA.PARENT (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
      "CREATE TABLE CATA.CHILD (CID INT NOT NULL, PID INT, CONSTRAINT CHILD_PK PRIMARY KEY (CID), "
      "CONSTRAINT CHILD_FK FOREIGN KEY (PID) REFERENCES CATA.PARENT (ID))",
      "CREATE INDEX CATA.PARENT_NAMES ON CATA.PARENT (NAME)",
      "CREATE VIEW CATA.PARENT_VIEW AS SELECT ID, NAME FROM CATA.PARENT",
      "CREATE TABLE \"CatB\".\"Mixed_Case\" (\"Id\" INT)",
      "CREATE TABLE \"CatB\".\"MixedXCase\" (X INT)",
      "CREATE PROCEDURE CATA.ADDER (IN A INT, OUT B INT) LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL "
      "EXTERNAL NAME 'java.lang.Math.abs'",
  };
  Stmt stmt(dbc);
  for (const char* sql : statements)
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << sql << stmt.message();
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

class DerbyCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc.emplace(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, Derby::shared().connectionString())))
        << dbc->message();
    createObjects(*dbc);
    stmt.emplace(*dbc);
  }

  std::vector<Row> tables(const char* catalog, const char* schema, const char* table,
                          const char* types) {
    EXPECT_TRUE(SQL_SUCCEEDED(SQLTables(*stmt, arg(catalog), SQL_NTS, arg(schema), SQL_NTS,
                                        arg(table), SQL_NTS, arg(types), SQL_NTS)))
        << stmt->message();
    return fetchAll(*stmt);
  }

  Env env;
  std::optional<Dbc> dbc;
  std::optional<Stmt> stmt;
};

TEST_F(DerbyCatalog, TablesListsTheTablesAndViewsOfASchema) {
  ASSERT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(columnNames(*stmt, 5),
              ElementsAre("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"));
  EXPECT_THAT(pick(fetchAll(*stmt), {2, 3, 4}),
              ElementsAre("CATA CHILD TABLE", "CATA PARENT TABLE", "CATA PARENT_VIEW VIEW"));
  EXPECT_THAT(pick(tables(nullptr, "CATA", nullptr, "VIEW"), {3}), ElementsAre("PARENT_VIEW"));
  EXPECT_THAT(pick(tables(nullptr, "CATA", nullptr, "'TABLE'"), {3}),
              ElementsAre("CHILD", "PARENT"));
}

TEST_F(DerbyCatalog, ColumnsDescribeEachColumnOfTheTablesThatMatch) {
  ASSERT_EQ(SQLColumns(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(columnNames(*stmt, 6), ElementsAre("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME",
                                                 "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME"));
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 4, 5, 6}),
              ElementsAre("PARENT ID 4 INTEGER", "PARENT NAME 12 VARCHAR"));
  ASSERT_EQ(SQLColumns(*stmt, nullptr, 0, arg("CatB"), SQL_NTS, arg("Mixed_Case"), SQL_NTS,
                       arg("I%"), SQL_NTS),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 4}), ElementsAre("Mixed_Case Id"));
}

TEST_F(DerbyCatalog, KeysAreFoundFromEitherSide) {
  ASSERT_EQ(SQLPrimaryKeys(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("CHILD"), SQL_NTS),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(columnNames(*stmt, 6), ElementsAre("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME",
                                                 "COLUMN_NAME", "KEY_SEQ", "PK_NAME"));
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 4, 5, 6}), ElementsAre("CHILD CID 1 CHILD_PK"));

  const auto foreignKeys = [&](const char* pkTable, const char* fkTable) {
    EXPECT_EQ(SQLForeignKeys(*stmt, nullptr, 0, arg(pkTable ? "CATA" : nullptr), SQL_NTS,
                             arg(pkTable), SQL_NTS, nullptr, 0, arg(fkTable ? "CATA" : nullptr),
                             SQL_NTS, arg(fkTable), SQL_NTS),
              SQL_SUCCESS)
        << stmt->message();
    return pick(fetchAll(*stmt), {3, 4, 7, 8, 9, 12});
  };
  const char* key = "PARENT ID CHILD PID 1 CHILD_FK";
  EXPECT_THAT(foreignKeys("PARENT", nullptr), ElementsAre(key));
  EXPECT_THAT(foreignKeys(nullptr, "CHILD"), ElementsAre(key));
  EXPECT_THAT(foreignKeys("PARENT", "CHILD"), ElementsAre(key));
  EXPECT_THAT(foreignKeys("CHILD", nullptr), ElementsAre());
}

TEST_F(DerbyCatalog, StatisticsAndSpecialColumnsDescribeTheIndexes) {
  ASSERT_EQ(SQLStatistics(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS,
                          SQL_INDEX_ALL, SQL_QUICK),
            SQL_SUCCESS)
      << stmt->message();
  const auto rows = fetchAll(*stmt);
  std::vector<std::string> indexed;
  for (const std::string& line : pick(rows, {6, 9}))
    if (line.starts_with("PARENT_NAMES")) indexed.push_back(line);
  EXPECT_THAT(indexed, ElementsAre("PARENT_NAMES NAME"));

  ASSERT_EQ(SQLSpecialColumns(*stmt, SQL_BEST_ROWID, nullptr, 0, arg("CATA"), SQL_NTS,
                              arg("PARENT"), SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {2, 3}), ElementsAre("ID 4"));
}

TEST_F(DerbyCatalog, ProceduresAndTheirParameters) {
  ASSERT_EQ(SQLProcedures(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(columnNames(*stmt, 3),
              ElementsAre("PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME"));
  EXPECT_THAT(pick(fetchAll(*stmt), {2, 3}), ElementsAre("CATA ADDER"));
  ASSERT_EQ(SQLProcedureColumns(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("ADDER"), SQL_NTS,
                                nullptr, 0),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 4, 5, 6}), ElementsAre("ADDER A 1 4", "ADDER B 4 4"));
}

// The ODBC enumerations: every catalog, every schema, every table type.
TEST_F(DerbyCatalog, TablesEnumeratesSchemasAndTypes) {
  EXPECT_THAT(pick(tables("", "%", "", ""), {2}), IsSupersetOf({"CATA", "CatB", "SYS"}));
  EXPECT_THAT(pick(tables("", "", "", "%"), {4}), IsSupersetOf({"TABLE", "VIEW"}));
  const auto catalogs = tables("%", "", "", nullptr);
  for (const Row& row : catalogs) EXPECT_EQ(row.at(1), std::nullopt);
}

// In a pattern `_` and `%` are wildcards and a backslash takes them as they are; an ordinary
// argument is the exact name, in its own letter case.
TEST_F(DerbyCatalog, PatternsEscapesAndMixedCaseNames) {
  EXPECT_THAT(pick(tables(nullptr, "CatB", "Mixed_Case", nullptr), {3}),
              ElementsAre("MixedXCase", "Mixed_Case"));
  EXPECT_THAT(pick(tables(nullptr, "CatB", "Mixed\\_Case", nullptr), {3}),
              ElementsAre("Mixed_Case"));
  EXPECT_THAT(pick(tables(nullptr, "Cat_", "%Case", nullptr), {2, 3}),
              ElementsAre("CatB MixedXCase", "CatB Mixed_Case"));
  EXPECT_THAT(pick(tables(nullptr, "CATB", "%", nullptr), {3}), ElementsAre());
  ASSERT_EQ(SQLPrimaryKeys(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("CHIL_"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(fetchAll(*stmt), ElementsAre());
}

// Quotes, semicolons and comments in an argument are only part of a name that matches nothing.
TEST_F(DerbyCatalog, AnArgumentNeverChangesTheQuery) {
  for (const char* name :
       {"X' OR '1'='1", "PARENT; DROP TABLE CATA.CHILD", "\" OR 1=1 --", "PARENT') --"}) {
    EXPECT_THAT(tables(nullptr, "CATA", name, nullptr), ElementsAre()) << name;
    EXPECT_THAT(tables(nullptr, name, "%", nullptr), ElementsAre()) << name;
    EXPECT_THAT(tables(nullptr, "CATA", "%", name), ElementsAre()) << name;
  }
  EXPECT_THAT(pick(tables(nullptr, "CATA", "CHILD", nullptr), {3}), ElementsAre("CHILD"));
}

// Under SQL_ATTR_METADATA_ID every argument is an identifier: quoted as it stands, else in upper
// case, and a wildcard in it is a letter of the name.
TEST_F(DerbyCatalog, UnderMetadataIdEachArgumentIsOneName) {
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
            SQL_SUCCESS);
  EXPECT_THAT(pick(tables(nullptr, "\"CatB\"", "\"Mixed_Case\"", nullptr), {3}),
              ElementsAre("Mixed_Case"));
  EXPECT_THAT(pick(tables(nullptr, " cata ", "parent", nullptr), {3}), ElementsAre("PARENT"));
  EXPECT_THAT(tables(nullptr, "CATA", "PAR%", nullptr), ElementsAre());
  ASSERT_EQ(SQLColumns(*stmt, nullptr, 0, arg("cata"), SQL_NTS, arg("parent"), SQL_NTS, arg("id"),
                       SQL_NTS),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {4}), ElementsAre("ID"));
}

// The UTF-16 forms read their names in UTF-16 and give the same rows.
TEST_F(DerbyCatalog, TheWideFormsGiveTheSameRows) {
  Wide schema(u"CatB");
  Wide table(u"Mixed\\_Case");
  ASSERT_EQ(SQLTablesW(*stmt, nullptr, 0, schema.get(), SQL_NTS, table.get(), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {2, 3}), ElementsAre("CatB Mixed_Case"));
  Wide plain(u"Mixed_Case");
  ASSERT_EQ(SQLColumnsW(*stmt, nullptr, 0, schema.get(), 4, plain.get(), 10, nullptr, 0),
            SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 4}), ElementsAre("MixedXCase X", "Mixed_Case Id"));
  Wide cata(u"CATA"), child(u"CHILD"), adder(u"ADDER");
  ASSERT_EQ(SQLPrimaryKeysW(*stmt, nullptr, 0, cata.get(), SQL_NTS, child.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(*stmt), {4}), ElementsAre("CID"));
  ASSERT_EQ(SQLForeignKeysW(*stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, cata.get(),
                            SQL_NTS, child.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(*stmt), {3, 8}), ElementsAre("PARENT PID"));
  ASSERT_EQ(SQLStatisticsW(*stmt, nullptr, 0, cata.get(), SQL_NTS, child.get(), SQL_NTS,
                           SQL_INDEX_UNIQUE, SQL_QUICK),
            SQL_SUCCESS);
  EXPECT_FALSE(fetchAll(*stmt).empty());
  ASSERT_EQ(SQLSpecialColumnsW(*stmt, SQL_BEST_ROWID, nullptr, 0, cata.get(), SQL_NTS, child.get(),
                               SQL_NTS, SQL_SCOPE_SESSION, SQL_NO_NULLS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(*stmt), {2}), ElementsAre("CID"));
  ASSERT_EQ(SQLProceduresW(*stmt, nullptr, 0, cata.get(), SQL_NTS, adder.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(*stmt), {3}), ElementsAre("ADDER"));
  Wide b(u"B");
  ASSERT_EQ(SQLProcedureColumnsW(*stmt, nullptr, 0, cata.get(), SQL_NTS, adder.get(), SQL_NTS,
                                 b.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(*stmt), {4}), ElementsAre("B"));
}

// Arguments that are refused before anything is sent.
TEST_F(DerbyCatalog, BadArgumentsAreRefused) {
  const std::string longName(129, 'A');
  std::string escapedName;  // 128 characters once its escapes are discounted
  for (int i = 0; i < 64; ++i) escapedName += "\\_A";
  escapedName.resize(escapedName.size() - 64);
  struct Case {
    std::function<SQLRETURN(SQLHSTMT)> call;
    const char* sqlstate;
  };
  const Case cases[] = {
      {[](SQLHSTMT s) { return SQLTables(s, nullptr, 0, arg("CATA"), -5, nullptr, 0, nullptr, 0); },
       "HY090"},
      {[&](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, nullptr, 0, arg(longName.c_str()), SQL_NTS, nullptr, 0);
       },
       "HY090"},
      {[&](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, nullptr, 0, arg(escapedName.c_str()), SQL_NTS, nullptr, 0);
       },
       ""},
      {[](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, nullptr, 0); },
       "HY009"},
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                               nullptr, 0);
       },
       "HY009"},
      {[](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, nullptr, 0, arg("PARENT"), SQL_NTS, 7, SQL_QUICK);
       },
       "HY100"},
      {[](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, nullptr, 0, arg("PARENT"), SQL_NTS, SQL_INDEX_ALL, 9);
       },
       "HY101"},
      {[](SQLHSTMT s) {
         return SQLSpecialColumns(s, 9, nullptr, 0, nullptr, 0, arg("PARENT"), SQL_NTS,
                                  SQL_SCOPE_CURROW, SQL_NULLABLE);
       },
       "HY097"},
      {[](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_ROWVER, nullptr, 0, nullptr, 0, arg("PARENT"), SQL_NTS, 5,
                                  SQL_NULLABLE);
       },
       "HY098"},
      {[](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_ROWVER, nullptr, 0, nullptr, 0, arg("PARENT"), SQL_NTS,
                                  SQL_SCOPE_CURROW, 4);
       },
       "HY099"},
  };
  for (const Case& c : cases) {
    Stmt s(*dbc);
    const SQLRETURN rc = c.call(s);
    if (*c.sqlstate == '\0') {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << s.message();
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << c.sqlstate;
      EXPECT_EQ(s.sqlstate(), c.sqlstate);
    }
  }
}

// An open cursor is in the way unless the statement closes it itself.
TEST_F(DerbyCatalog, AnOpenCursorIsClosedOnlyWhenAskedTo) {
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("SELECT ID FROM CATA.PARENT"), SQL_NTS), SQL_SUCCESS);
  SQLULEN closeOpen = 0;
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_CLOSEOPEN, reinterpret_cast<SQLPOINTER>(closeOpen), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(stmt->sqlstate(), "24000");
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_CLOSEOPEN, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << stmt->message();
  EXPECT_EQ(fetchAll(*stmt).size(), 3u);
}

// The application's own parameters stay bound across a catalog call.
TEST_F(DerbyCatalog, TheApplicationsParametersStayBound) {
  SQLINTEGER id = 42;
  ASSERT_EQ(
      SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, nullptr, 0, nullptr, 0),
            SQL_SUCCESS);
  fetchAll(*stmt);
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText("VALUES CAST(? AS INT) + 1"), SQL_NTS), SQL_SUCCESS)
      << stmt->message();
  EXPECT_THAT(fetchAll(*stmt), ElementsAre(Row{"43"}));
}

// With SQL authorization on, the grants to another user are the privileges that are reported.
TEST(DerbyPrivileges, TheGrantsToAnotherUserAreReported) {
  Derby derby(Derby::Options{});
  const auto run = [&](const std::vector<const char*>& statements) {
    Env env;
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, derby.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    for (const char* sql : statements)
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)))
          << sql << stmt.message();
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  };
  run({"CALL SYSCS_UTIL.SYSCS_SET_DATABASE_PROPERTY('derby.database.sqlAuthorization', 'true')"});
  derby.restartDatabase();
  run({"CREATE TABLE SECRETS (ID INT, NOTE VARCHAR(10))", "GRANT SELECT ON SECRETS TO OTHER",
       "GRANT UPDATE (NOTE) ON SECRETS TO OTHER"});

  Env env;
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, derby.connectionString())));
  Stmt stmt(dbc);
  const auto granted = [](const std::vector<std::string>& lines) {
    std::vector<std::string> others;
    for (const std::string& line : lines)
      if (line.find(" OTHER ") != std::string::npos) others.push_back(line);
    return others;
  };
  ASSERT_EQ(SQLTablePrivileges(stmt, nullptr, 0, arg("APP"), SQL_NTS, arg("SECR%"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(columnNames(stmt, 7), ElementsAre("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "GRANTOR",
                                                "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"));
  EXPECT_THAT(granted(pick(fetchAll(stmt), {3, 5, 6})), ElementsAre("SECRETS OTHER SELECT"));
  ASSERT_EQ(SQLColumnPrivileges(stmt, nullptr, 0, arg("APP"), SQL_NTS, arg("SECRETS"), SQL_NTS,
                                arg("%"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  // The server reports the grants of columns, not those of the whole table.
  EXPECT_THAT(granted(pick(fetchAll(stmt), {4, 6, 7})), ElementsAre("NOTE OTHER UPDATE"));
  Wide schema(u"APP"), table(u"SECRETS"), column(u"NOTE");
  ASSERT_EQ(SQLColumnPrivilegesW(stmt, nullptr, 0, schema.get(), SQL_NTS, table.get(), SQL_NTS,
                                 column.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(granted(pick(fetchAll(stmt), {4, 6, 7})), ElementsAre("NOTE OTHER UPDATE"));
  ASSERT_EQ(SQLTablePrivilegesW(stmt, nullptr, 0, schema.get(), SQL_NTS, table.get(), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(granted(pick(fetchAll(stmt), {3, 5, 6})), ElementsAre("SECRETS OTHER SELECT"));
}

// ---- What each family is sent ----

using Call = std::function<SQLRETURN(SQLHSTMT)>;

struct Sent {
  std::string text;  // the statement prepared, or the procedure run by name
  std::vector<std::string> values;
};

Sent sentBy(ScriptedServer& server, SQLHDBC dbc, const Call& call) {
  server.forgetRequests();
  Stmt stmt(dbc);
  EXPECT_TRUE(SQL_SUCCEEDED(call(stmt))) << stmt.message();
  auto executes = server.requests(drda::CodePoint::EXCSQLSTT);
  for (const ReceivedRequest& open : server.requests(drda::CodePoint::OPNQRY))
    executes.push_back(open);
  if (executes.size() != 1) {
    ADD_FAILURE() << executes.size() << " executions";
    return {};
  }
  Sent sent{executes[0].sql.empty() ? executes[0].procedure : executes[0].sql, {}};
  for (const ReceivedValue& value : executes[0].parameters) {
    if ((uint8_t(value.type) & ~1) == uint8_t(WireType::Smallint)) {
      sent.values.push_back(std::to_string(value.integer()));
    } else {
      sent.values.push_back(value.bytes.value_or("NULL"));
    }
  }
  return sent;
}

struct Connected {
  explicit Connected(ServerIdentity identity, const std::string& keywords = "")
      : server(std::move(identity)) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc.emplace(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, server.connectionString() + keywords)))
        << dbc->message();
  }
  ScriptedServer server;
  Env env;
  std::optional<Dbc> dbc;
};

const std::string odbc = "DATATYPE='ODBC';";
const std::string typeOptions = "LUWUDT=1;ZN8LUW=1;";
// A server that takes a list of type mappings.
const std::string typeMappings =
    "TYPEMAPPINGS=UDT:LUWUDT,ROWID:VARBINARY;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;";

// Every function calls its procedure with the names as values, and the options last.
TEST(CatalogCalls, EachFunctionCallsItsProcedureWithTheNamesAsValues) {
  Connected on(ServerIdentity::open());
  const struct {
    Call call;
    std::string text;
    std::vector<std::string> values;
  } cases[] = {
      {[](SQLHSTMT s) {
         return SQLTables(s, arg("CAT"), SQL_NTS, arg("S%"), SQL_NTS, arg("T'; DROP"), SQL_NTS,
                          arg("table, 'view'"), SQL_NTS);
       },
       "CALL SYSJVQ.SQLTABLES(?,?,?,?,?)",
       {"CAT", "S%", "T'; DROP", "TABLE, 'VIEW'", odbc}},
      {[](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), 1, arg("C_%"), SQL_NTS);
       },
       "CALL SYSJVQ.SQLCOLUMNS(?,?,?,?,?)",
       {"NULL", "S", "T", "C_%", odbc + typeMappings}},
      {[](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_UNIQUE,
                              SQL_ENSURE);
       },
       "CALL SYSJVQ.SQLSTATISTICS(?,?,?,?,?,?)",
       {"NULL", "S", "T", "0", "1", odbc}},
      {[](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_ROWVER, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS,
                                  SQL_SCOPE_TRANSACTION, SQL_NO_NULLS);
       },
       "CALL SYSJVQ.SQLSPECIALCOLUMNS(?,?,?,?,?,?,?)",
       {"2", "NULL", "S", "T", "1", "0", odbc + typeMappings}},
      {[](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS); },
       "CALL SYSJVQ.SQLPRIMARYKEYS(?,?,?,?)",
       {"NULL", "TESTER", "T", odbc}},  // the user's own schema
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("S"), SQL_NTS, arg("P"), SQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0);
       },
       "CALL SYSJVQ.SQLFOREIGNKEYS(?,?,?,?,?,?,?)",
       {"NULL", "S", "P", "NULL", "NULL", "NULL", odbc}},
      {[](SQLHSTMT s) {
         return SQLTablePrivileges(s, nullptr, 0, arg("*ALL"), SQL_NTS, arg("T%"), SQL_NTS);
       },
       "CALL SYSJVQ.SQLTABLEPRIVILEGES(?,?,?,?)",
       {"NULL", "NULL", "T%", odbc}},
      {[](SQLHSTMT s) {
         return SQLColumnPrivileges(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, arg("C"),
                                    SQL_NTS);
       },
       "CALL SYSJVQ.SQLCOLPRIVILEGES(?,?,?,?,?)",
       {"NULL", "S", "T", "C", odbc}},
      {[](SQLHSTMT s) {
         return SQLProcedures(s, nullptr, 0, arg("S"), SQL_NTS, arg("P\\_1"), SQL_NTS);
       },
       "CALL SYSJVQ.SQLPROCEDURES(?,?,?,?)",
       {"NULL", "S", "P\\_1", odbc}},
      {[](SQLHSTMT s) {
         return SQLProcedureColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("P"), SQL_NTS, nullptr,
                                    0);
       },
       "CALL SYSJVQ.SQLPROCEDURECOLS(?,?,?,?,?)",
       {"NULL", "S", "P", "NULL", odbc + typeMappings}},
  };
  for (const auto& c : cases) {
    const Sent sent = sentBy(on.server, *on.dbc, c.call);
    EXPECT_EQ(sent.text, c.text);
    EXPECT_EQ(sent.values, c.values) << c.text;
  }
}

// The families that take the qualified name prepare it or run it by name; one without the
// qualifier runs the bare name, and a server without catalog procedures is not asked.
TEST(CatalogCalls, EachFamilyIsSentItsOwnText) {
  const Call tables = [](SQLHSTMT s) {
    return SQLTables(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  const struct {
    ServerIdentity identity;
    std::string text;
    std::string options;
  } cases[] = {
      {ServerIdentity::host(), "SYSJVQ.SQLTABLES", odbc + "EXTENDEDTABLEINFO=0;"},
      {ServerIdentity::open(), "CALL SYSJVQ.SQLTABLES(?,?,?,?,?)", odbc},
      {ServerIdentity::midrange(), "CALL SYSJVQ.SQLTABLES(?,?,?,?,?)", odbc},
      {ServerIdentity::velmoran(), "CALL SYSJVQ.SQLTABLES(?,?,?,?,?)", odbc},
      {ServerIdentity::altHost(), "SQLTABLES", odbc + "CURSORHOLD=0;"},
  };
  for (const auto& c : cases) {
    Connected on(c.identity);
    const Sent sent = sentBy(on.server, *on.dbc, tables);
    EXPECT_EQ(sent.text, c.text) << c.identity.productId;
    EXPECT_EQ(sent.values, (std::vector<std::string>{"NULL", "S", "T", "NULL", c.options}))
        << c.identity.productId;
  }
}

// A server without catalog procedures is asked with a SELECT of its catalog views, or of the
// views defined inline over its base catalog; the names go as values, and the list of types as
// strings whatever it holds.
TEST(CatalogCalls, ServersWithoutCatalogProceduresAreAskedWithASelect) {
  const Call tables = [](SQLHSTMT s) {
    return SQLTables(s, nullptr, 0, arg("S\\_1"), SQL_NTS, arg("T%"), SQL_NTS,
                     arg("TABLE, 'VIEW', X') OR ('1'='1"), SQL_NTS);
  };
  const std::string where =
      "WHERE TABLE_SCHEM = ? AND TABLE_NAME LIKE ? ESCAPE '\\' AND TABLE_TYPE IN "
      "('TABLE','VIEW','X'') OR (''1''=''1') ORDER BY 4,1,2,3";
  const std::string select =
      "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, CASE TABLE_TYPE WHEN 'NICKNAME' THEN 'SYNONYM' "
      "ELSE TABLE_TYPE END as TABLE_TYPE, REMARKS ";

  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar},
                                          {"TABLE_SCHEM", WireType::Varchar},
                                          {"TABLE_NAME", WireType::Varchar},
                                          {"TABLE_TYPE", WireType::Varchar},
                                          {"REMARKS", WireType::Varchar}}}};
  Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;");
  views.server.on("TABLES", rows);
  views.server.on("PRIMARYKEYS", rows);
  Sent sent = sentBy(views.server, *views.dbc, tables);
  // The midrange server's cursors are read only unless the statement says otherwise.
  const std::string readOnly = " FOR FETCH ONLY";
  EXPECT_EQ(sent.text, select + "FROM SYSJVQ.SQLTABLES " + where + readOnly);
  EXPECT_EQ(sent.values, (std::vector<std::string>{"S_1", "T%"}));

  std::string schema = "CATS";
  ASSERT_EQ(SQLSetConnectAttr(*views.dbc, SQL_ATTR_CLISCHEMA, schema.data(), SQL_NTS), SQL_SUCCESS);
  sent = sentBy(views.server, *views.dbc, tables);
  EXPECT_EQ(sent.text, select + "FROM CATS.TABLES " + where + readOnly);

  Connected inlined(ServerIdentity::open("07010"));
  inlined.server.on("SYSJVQ.SQL", rows);
  sent = sentBy(inlined.server, *inlined.dbc, tables);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH SYSJVQ.SQLTABLETYPES ( TABLE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr(" , SYSJVQ.SQLTABLES ( TABLE_CAT, TABLE_SCHEM, "));
  EXPECT_THAT(sent.text, ::testing::EndsWith(") " + select + "FROM SYSJVQ.SQLTABLES " + where));

  // The enumerations bind nothing.
  const Call schemas = [](SQLHSTMT s) {
    return SQLTables(s, arg(""), SQL_NTS, arg("%"), SQL_NTS, arg(""), SQL_NTS, nullptr, 0);
  };
  sent = sentBy(inlined.server, *inlined.dbc, schemas);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH SYSJVQ.SQLSCHEMAS ( TABLE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::EndsWith(" FROM SYSJVQ.SQLSCHEMAS ORDER BY TABLE_SCHEM"));
  EXPECT_TRUE(sent.values.empty());

  // The primary keys of one table, of the user's schema where none is given.
  const Call keys = [](SQLHSTMT s) {
    return SQLPrimaryKeys(s, arg("C"), SQL_NTS, nullptr, 0, arg("T'x"), SQL_NTS);
  };
  const std::string keysSelect =
      "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME ";
  const std::string keysWhere =
      "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND TABLE_CAT = ? ORDER BY 1,2,3,5";
  sent = sentBy(inlined.server, *inlined.dbc, keys);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH  SYSJVQ.SQLPRIMARYKEYS ( TABLE_CAT, "));
  EXPECT_THAT(sent.text,
              ::testing::EndsWith(") " + keysSelect + "FROM SYSJVQ.SQLPRIMARYKEYS " + keysWhere));
  EXPECT_EQ(sent.values, (std::vector<std::string>{"TESTER", "T'x", "C"}));
  sent = sentBy(views.server, *views.dbc, keys);
  EXPECT_EQ(sent.text, keysSelect + "FROM CATS.PRIMARYKEYS " + keysWhere + readOnly);

  // The other functions have no SELECT form yet.
  inlined.server.forgetRequests();
  Stmt stmt(*inlined.dbc);
  EXPECT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  EXPECT_TRUE(inlined.server.requests(drda::CodePoint::EXCSQLSTT).empty());
}

// The keywords that tune the catalog reach the procedure in its options.
TEST(CatalogCalls, TheKeywordsOfTheCatalogBecomeOptions) {
  const Call tables = [](SQLHSTMT s) {
    return SQLTables(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0);
  };
  const Call columns = [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  const struct {
    std::string keywords;
    Call call;
    std::string options;
  } cases[] = {
      {"SchemaList='A',CURRENT SQLID;CurrentSchema=hr;", tables, odbc + "SCHEMALIST=\"'A','HR'\";"},
      {"SchemaList='A',*ALL;", tables, odbc},
      {"TableType='TABLE';", tables, odbc + "TABLETYPE=\"'TABLE'\";"},
      {"SysSchema=MYCAT;DBName=DB1;", tables, odbc + "DBNAME=DB1;SYSSCHEMA=MYCAT;"},
      {"Underscore=0;ReturnAliases=0;", tables, odbc + "UNDERSCORE=0;RETURNALIAS=0;"},
      {"RetCatalogAsCurrServer=1;GenericSchemaKeywords=X=1;", tables, odbc + "RETCAT=1;X=1;"},
      {"Dynamic=1;ReturnSynonymSchema=0;", tables, odbc + "DYNAMIC=1;RETURNSYNONYMSCHEMA=0;"},
      {"CursorHold=0;", columns, odbc + "CURSORHOLD=0;" + typeMappings},
      {"BitData=0;", columns,
       odbc + "TYPEMAPPINGS=BINARY:CHAR,VARBINARY:VARCHAR,LONGVARBINARY:LONGVARCHAR,BLOB:CLOB,"
              "UDT:LUWUDT,ROWID:VARCHAR;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;"},
      {"TypeMappings=DATE:CHAR;", columns,
       odbc + "TYPEMAPPINGS=DATE:CHAR;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;"},
  };
  for (const auto& c : cases) {
    Connected on(ServerIdentity::open(), c.keywords);
    const Sent sent = sentBy(on.server, *on.dbc, c.call);
    ASSERT_FALSE(sent.values.empty()) << c.keywords;
    EXPECT_EQ(sent.values.back(), c.options) << c.keywords;
  }
}

// A server without type mappings is told of the application's wishes one by one.
TEST(CatalogCalls, AnOlderServerTakesTheTypeOptions) {
  const Call columns = [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  const struct {
    std::string keywords;
    std::string options;
  } cases[] = {
      {"", odbc + typeOptions},
      {"BitData=0;", odbc + "BITDATA=0;" + typeOptions},
      {"MapDateDescribe=1;MapTimeDescribe=2;", odbc + "MAPTIME=2;MAPDATE=1;" + typeOptions},
  };
  for (const auto& c : cases) {
    Connected on(ServerIdentity::midrange(), c.keywords);
    const Sent sent = sentBy(on.server, *on.dbc, columns);
    ASSERT_FALSE(sent.values.empty()) << c.keywords;
    EXPECT_EQ(sent.values.back(), c.options) << c.keywords;
  }
}

// A name's limit counts the bytes that the server would receive: a UTF-16 name of 50 letters of
// three bytes each is too long, and nothing is sent.
TEST(CatalogCalls, AWideNameIsMeasuredAsItIsSent) {
  Connected on(ServerIdentity::open());
  on.server.forgetRequests();
  Stmt stmt(*on.dbc);
  std::u16string name(50, u'\u20AC');
  EXPECT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                       SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY090");
  EXPECT_TRUE(on.server.requests(drda::CodePoint::EXCSQLSTT).empty());
  name.resize(40);
  EXPECT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                       SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt.message();
}

// An ODBC 2 application gets the columns under the names of its version.
TEST(DerbyOdbc2, TheColumnsHaveTheNamesOfOdbc2) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
  Stmt stmt(dbc);
  ASSERT_EQ(
      SQLColumns(stmt, nullptr, 0, arg("SYS"), SQL_NTS, arg("SYSTABLES"), SQL_NTS, nullptr, 0),
      SQL_SUCCESS);
  EXPECT_THAT(columnNames(stmt, 10),
              ElementsAre("TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME",
                          "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX"));
  EXPECT_FALSE(fetchAll(stmt).empty());
  ASSERT_EQ(SQLStatistics(stmt, nullptr, 0, arg("SYS"), SQL_NTS, arg("SYSTABLES"), SQL_NTS,
                          SQL_INDEX_ALL, SQL_QUICK),
            SQL_SUCCESS);
  EXPECT_THAT(
      columnNames(stmt, 10),
      ElementsAre("TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER",
                  "INDEX_NAME", "TYPE", "SEQ_IN_INDEX", "COLUMN_NAME", "COLLATION"));
}

}  // namespace
}  // namespace zn8::test
