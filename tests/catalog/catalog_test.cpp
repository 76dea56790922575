// The catalog functions through the exports: on Derby, which answers them from its catalog
// procedures, and on the scripted server, which shows what each family is sent.
#include <gmock/gmock.h>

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

}  // namespace
}  // namespace zn8::test
