// The catalog functions through the exports: on Derby, which answers them from its catalog
// procedures, and on the scripted server, which shows what each family is sent.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "support/app_code_page.h"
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
  // An asynchronous statement answers SQL_STILL_EXECUTING until the call is done.
  SQLRETURN described;
  while ((described = SQLNumResultCols(stmt, &columns)) == SQL_STILL_EXECUTING) {
  }
  EXPECT_EQ(described, SQL_SUCCESS);
  std::vector<Row> rows;
  const auto fetch = [&] {
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_STILL_EXECUTING) {
    }
    return rc;
  };
  SQLRETURN rc;
  while ((rc = fetch()) == SQL_SUCCESS) {
    Row& row = rows.emplace_back();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char buffer[512] = "";
      SQLLEN length = 0;
      SQLRETURN got;
      while ((got = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length)) ==
             SQL_STILL_EXECUTING) {
      }
      EXPECT_EQ(got, SQL_SUCCESS);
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

// Three schemas whose names a pattern would confuse, K_A, KXA and K%A, each with the tables
// T_A, TXA and T%A and their children C_A, CXA and C%A. Each table's key is one column named for
// its place: the schema's letter and the table's, U for `_`, X for X and P for `%` ("UP" in
// K_A.T%A).
void createLookAlikes(SQLHDBC dbc) {
  static bool created = false;
  if (created) return;
  created = true;
  const std::pair<const char*, const char*> names[] = {{"_", "U"}, {"X", "X"}, {"%", "P"}};
  std::vector<std::string> statements;
  for (const auto& [schemaMark, schemaTag] : names) {
    const std::string schema = std::string("\"K") + schemaMark + "A\"";
    statements.push_back("CREATE SCHEMA " + schema);
    for (const auto& [tableMark, tableTag] : names) {
      const std::string key = std::string(schemaTag) + tableTag;
      const std::string parent = schema + ".\"T" + tableMark + "A\"";
      const std::string child = schema + ".\"C" + tableMark + "A\"";
      statements.push_back("CREATE TABLE " + parent + " (" + key + " INT NOT NULL PRIMARY KEY)");
      statements.push_back("CREATE TABLE " + child + " (C" + key + " INT NOT NULL PRIMARY KEY, P" +
                           key + " INT REFERENCES " + parent + " (" + key + "))");
      const std::string keyless = schema + ".\"N" + tableMark + "A\"";
      statements.push_back("CREATE TABLE " + keyless + " (N" + key + " INT)");
    }
  }
  Stmt stmt(dbc);
  for (const std::string& sql : statements)
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << sql << stmt.message();
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

// The arguments that ODBC calls ordinary are each one name, in which `_` and `%` are letters like
// any other, however the server's catalog procedure takes them.
TEST_F(DerbyCatalog, AnOrdinaryArgumentHoldingAWildcardIsOneName) {
  createLookAlikes(*dbc);
  using Call = std::function<SQLRETURN(SQLHSTMT)>;
  const auto primaryKeys = [](const char* schema, const char* table) -> Call {
    return [=](SQLHSTMT s) {
      return SQLPrimaryKeys(s, nullptr, 0, arg(schema), SQL_NTS, arg(table), SQL_NTS);
    };
  };
  const auto statistics = [](const char* schema, const char* table) -> Call {
    return [=](SQLHSTMT s) {
      return SQLStatistics(s, nullptr, 0, arg(schema), SQL_NTS, arg(table), SQL_NTS, SQL_INDEX_ALL,
                           SQL_QUICK);
    };
  };
  const auto specialColumns = [](const char* schema, const char* table) -> Call {
    return [=](SQLHSTMT s) {
      return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, arg(schema), SQL_NTS, arg(table),
                               SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
    };
  };
  const auto foreignKeys = [](const char* pkSchema, const char* pkTable, const char* fkSchema,
                              const char* fkTable) -> Call {
    return [=](SQLHSTMT s) {
      return SQLForeignKeys(s, nullptr, 0, arg(pkSchema), SQL_NTS, arg(pkTable), SQL_NTS, nullptr,
                            0, arg(fkSchema), SQL_NTS, arg(fkTable), SQL_NTS);
    };
  };
  const struct {
    Call call;
    std::initializer_list<int> columns;
    std::vector<std::string> rows;
  } cases[] = {
      // SQLPrimaryKeys: schema, table, column
      {primaryKeys("K_A", "T_A"), {2, 3, 4}, {"K_A T_A UU"}},
      {primaryKeys("K%A", "T%A"), {2, 3, 4}, {"K%A T%A PP"}},
      {primaryKeys("K_A", "TXA"), {2, 3, 4}, {"K_A TXA UX"}},
      {primaryKeys("K%", "T_A"), {2, 3, 4}, {}},
      // SQLStatistics: the index's rows, without the table's own
      {statistics("K_A", "T_A"), {2, 3, 9}, {"K_A T_A -", "K_A T_A UU"}},
      {statistics("K%A", "T_A"), {2, 3, 9}, {"K%A T_A -", "K%A T_A PU"}},
      {statistics("K%A", "T%A"), {2, 3, 9}, {"K%A T%A -", "K%A T%A PP"}},
      // SQLSpecialColumns: the column alone names the table
      {specialColumns("K_A", "T_A"), {2}, {"UU"}},
      {specialColumns("K%A", "T_A"), {2}, {"PU"}},
      {specialColumns("K_A", "T%A"), {2}, {"UP"}},
      {specialColumns("K_A", "N_A"), {2}, {"NUU"}},
      {specialColumns("K%A", "N%A"), {2}, {"NPP"}},
      {specialColumns("KXA", "N_A"), {2}, {"NXU"}},
      // SQLForeignKeys: each side's schema and table, primary or foreign
      {foreignKeys("K_A", "T_A", nullptr, nullptr), {2, 3, 6, 7}, {"K_A T_A K_A C_A"}},
      {foreignKeys("K%A", "T%A", nullptr, nullptr), {2, 3, 6, 7}, {"K%A T%A K%A C%A"}},
      {foreignKeys(nullptr, nullptr, "K_A", "C_A"), {2, 3, 6, 7}, {"K_A T_A K_A C_A"}},
      {foreignKeys(nullptr, nullptr, "K%A", "C_A"), {2, 3, 6, 7}, {"K%A T_A K%A C_A"}},
      {foreignKeys("K_A", "T%A", "K_A", "C%A"), {2, 3, 6, 7}, {"K_A T%A K_A C%A"}},
      {foreignKeys("K_A", "T_A", "K_A", "CXA"), {2, 3, 6, 7}, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    ASSERT_EQ(cases[i].call(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(pick(fetchAll(*stmt), cases[i].columns), cases[i].rows);
  }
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

  // Set on the connection, it holds for the statements that it has and those that it makes.
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
            SQL_SUCCESS);
  ASSERT_EQ(
      SQLSetConnectAttr(*dbc, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
      SQL_SUCCESS);
  EXPECT_THAT(pick(tables(nullptr, "cata", "parent", nullptr), {3}), ElementsAre("PARENT"));
  stmt.emplace(*dbc);
  SQLULEN value = SQL_FALSE;
  EXPECT_EQ(SQLGetConnectAttr(*dbc, SQL_ATTR_METADATA_ID, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, SQL_TRUE);
  EXPECT_THAT(tables(nullptr, "CATA", "PAR%", nullptr), ElementsAre());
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
                               SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS),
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

// A Shift-JIS application names tables and columns in its own page, narrow or wide: a trail byte
// that is a backslash (0x955C, 0x835C) is no escape, an underscore matches one character of two
// bytes, and each pattern finds its own table, and only that.
TEST(DerbyCatalogShiftJis, EachNameFindsItsTableNarrowAndWide) {
  const AsApplicationOf application(shiftJis);
  if (!application.active()) GTEST_SKIP() << "no Shift-JIS locale";
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  struct Case {
    const char* table;
    const char* column;
    const char* pattern;  // that finds the table alone
  };
  const Case cases[] = {
      {"\u8868", "\u540d\u524d", "\u8868"},                          // 0x955C
      {"\u5e83", "\u5217", "\u5e83"},                                // 0x8D4C
      {"\u30bd\u30d5\u30c8", "\u30ad\u30fc", "\u30bd\u30d5\u30c8"},  // 0x835C 0x8374 0x8367
      {"\u30a2_\u30a4", "\u5217", "_\\_\u30a4"},                     // the server is sent __ and
      {"\u30a2X\u30a4", "\u5217", "\u30a2X\u30a4"},                  // finds this one too
      {"\u30c2", "\u5217", "\u30c2"},                                // 0x8361: a trail byte of "a"
  };
  const auto inPage = [](const char* utf8) { return *textIn(shiftJis, utf8); };
  for (const Case& c : cases) {
    const std::string create =
        "CREATE TABLE \"" + inPage(c.table) + "\" (\"" + inPage(c.column) + "\" INT)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(create), SQL_NTS))) << stmt.message();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string table = inPage(c.table);
    std::string narrow = inPage(c.pattern);
    std::u16string wide = utf16Of(c.pattern);
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText(narrow), SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_THAT(pick(fetchAll(stmt), {3}), ElementsAre(table));
    ASSERT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(wide.data()),
                         SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_THAT(pick(fetchAll(stmt), {3}), ElementsAre(table));
    ASSERT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(wide.data()),
                          SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_THAT(pick(fetchAll(stmt), {3, 4}), ElementsAre(table + " " + inPage(c.column)));
  }
  // Under SQL_ATTR_METADATA_ID an unquoted name is upper-cased, its trail bytes as they are.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
            SQL_SUCCESS);
  std::string identifier = inPage("\u30c2");
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText(identifier), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(pick(fetchAll(stmt), {3}), ElementsAre(identifier));
  for (const Case& c : cases) {
    const std::string drop = "DROP TABLE \"" + inPage(c.table) + "\"";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(drop), SQL_NTS))) << stmt.message();
  }
}

// A name's limit is the server's, 128 characters, whatever their bytes in the application's page
// or in what the server is sent: a table named in 128 characters of two bytes in Shift-JIS and
// three in UTF-8 is found by its name, and its neighbour by a pattern of 128 characters once its
// escape is discounted, narrow and wide, in either page; a name of 129 is refused before anything
// is sent, as one of 129 ASCII letters is.
TEST(DerbyCatalogLetters, ANamesLengthIsCountedInCharacters) {
  std::string stem;
  for (int i = 0; i < 127; ++i) stem += "\u8868";
  const std::string longest = stem + "\u8868", longer = longest + "\u8868";
  const std::string neighbour = stem + "_", escaped = stem + "\\_";
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    for (const std::string& table : {longest, neighbour}) {
      const std::string create = "CREATE TABLE \"" + table + "\" (i INT)";
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(create), SQL_NTS), SQL_SUCCESS) << stmt.message();
    }
  }
  const struct {
    const std::string& name;
    const char* sqlstate;
    const std::string* found;
  } cases[] = {
      {longest, "", &longest},
      {escaped, "", &neighbour},
      {longer, "HY090", nullptr},
  };
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &shiftJis}) {
    SCOPED_TRACE(page ? page->name : "UTF-8");
    std::optional<AsApplicationOf> application;
    if (page && !application.emplace(*page).active()) GTEST_SKIP() << "no Shift-JIS locale";
    const auto inPage = [&](const std::string& utf8) { return page ? *textIn(*page, utf8) : utf8; };
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sqlstate);
      std::string narrow = inPage(c.name);
      std::u16string wide = utf16Of(c.name);
      const std::vector<std::string> found =
          c.found ? std::vector<std::string>{inPage(*c.found)} : std::vector<std::string>{};
      const SQLRETURN expected = c.found ? SQL_SUCCESS : SQL_ERROR;
      EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText(narrow), SQL_NTS, nullptr, 0),
                expected)
          << stmt.message();
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate);
      if (c.found) {
        EXPECT_EQ(pick(fetchAll(stmt), {3}), found);
      }
      EXPECT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(wide.data()),
                           SQL_NTS, nullptr, 0),
                expected)
          << stmt.message();
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate);
      if (c.found) {
        EXPECT_EQ(pick(fetchAll(stmt), {3}), found);
      }
    }
  }
}

// Tables and columns named in letters beyond ASCII, unquoted (which the server keeps in upper
// case) and quoted; made once for the Derby of this process, by an application of UTF-8.
void createLetters(SQLHDBC dbc) {
  static bool created = false;
  if (created) return;
  created = true;
  const char* statements[] = {
      "CREATE SCHEMA LETTERS",
      "CREATE TABLE LETTERS.caf\u00e9 (na\u00efve INT NOT NULL PRIMARY KEY)",
      "CREATE TABLE LETTERS.\"caf\u00e9\" (i INT)",
      "CREATE TABLE LETTERS.\u0433\u043e\u0440\u043e\u0434 (\u03c3\u03bf\u03c6\u03af\u03b1 INT)",
      "CREATE TABLE LETTERS.\uff5a\uff45\uff4e (\uff41\u03b2 INT)",  // full-width letters
      // whose upper cases are of another length: the sharp s is SS, the long s is S
      "CREATE TABLE LETTERS.stra\u00dfe (\u017fpur INT)",
  };
  Stmt stmt(dbc);
  for (const char* sql : statements)
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << stmt.message();
}

// Under SQL_ATTR_METADATA_ID an unquoted name is upper-cased in letters of every language, as the
// server keeps it, in the application's own page (UTF-8, ISO-8859-1, Shift-JIS), narrow or wide;
// a quoted one is as it is written. A case whose letters the page lacks is passed over.
TEST(DerbyCatalogLetters, UnderMetadataIdAnUnquotedNameIsUpperCasedInItsOwnLetters) {
  {
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    createLetters(dbc);
  }
  enum class Call { Tables, TablesWide, Columns, PrimaryKeys };
  struct Case {
    Call call;
    const char* table;
    const char* column;  // for SQLColumns
    const char* found;
  };
  const Case cases[] = {
      {Call::Tables, "caf\u00e9", nullptr, "CAF\u00c9"},
      {Call::Tables, " \"caf\u00e9\" ", nullptr, "caf\u00e9"},
      {Call::Tables, "\u0433\u043e\u0440\u043e\u0434", nullptr, "\u0413\u041e\u0420\u041e\u0414"},
      {Call::TablesWide, "caf\u00e9", nullptr, "CAF\u00c9"},
      {Call::Columns, "caf\u00e9", "na\u00efve", "NA\u00cfVE"},
      {Call::Columns, "\u0433\u043e\u0440\u043e\u0434", "\u03c3\u03bf\u03c6\u03af\u03b1",
       "\u03a3\u039f\u03a6\u038a\u0391"},
      {Call::PrimaryKeys, "caf\u00e9", nullptr, "NA\u00cfVE"},
      {Call::Tables, "\uff5a\uff45\uff4e", nullptr, "\uff3a\uff25\uff2e"},
      {Call::Columns, "\uff5a\uff45\uff4e", "\uff41\u03b2", "\uff21\u0392"},
      {Call::Tables, "stra\u00dfe", nullptr, "STRASSE"},
      {Call::Columns, "stra\u00dfe", "\u017fpur", "SPUR"},
  };
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &latin1, &shiftJis}) {
    SCOPED_TRACE(page ? page->name : "UTF-8");
    std::optional<AsApplicationOf> application;
    if (page && !application.emplace(*page).active()) {
      GTEST_SKIP() << "no such locale";
    }
    const auto inPage = [&](const char* utf8) {
      return page ? textIn(*page, utf8) : std::optional<std::string>(utf8);
    };
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
              SQL_SUCCESS);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.table);
      std::optional<std::string> table = inPage(c.table);
      std::optional<std::string> column = inPage(c.column ? c.column : "");
      if (!table || !column) continue;  // letters that the page lacks
      std::u16string wide = utf16Of(c.table);
      SQLCHAR* schema = arg("letters");
      const SQLRETURN rc = [&] {
        switch (c.call) {
          case Call::Tables:
            return SQLTables(stmt, nullptr, 0, schema, SQL_NTS, sqlText(*table), SQL_NTS, nullptr,
                             0);
          case Call::TablesWide: {
            std::u16string wideSchema = utf16Of("letters");
            return SQLTablesW(stmt, nullptr, 0, reinterpret_cast<SQLWCHAR*>(wideSchema.data()),
                              SQL_NTS, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS, nullptr,
                              0);
          }
          case Call::Columns:
            return SQLColumns(stmt, nullptr, 0, schema, SQL_NTS, sqlText(*table), SQL_NTS,
                              sqlText(*column), SQL_NTS);
          case Call::PrimaryKeys:
            return SQLPrimaryKeys(stmt, nullptr, 0, schema, SQL_NTS, sqlText(*table), SQL_NTS);
        }
        return SQLRETURN(SQL_ERROR);
      }();
      ASSERT_EQ(rc, SQL_SUCCESS) << stmt.message();
      EXPECT_THAT(
          pick(fetchAll(stmt), {c.call == Call::Tables || c.call == Call::TablesWide ? 3 : 4}),
          ElementsAre(*inPage(c.found)));
    }
  }
}

// A function that needs one schema, given none, takes the user's own, which the server names in
// upper case as it does any identifier.
TEST(DerbyCatalogLetters, TheUsersOwnSchemaIsUpperCasedInItsOwnLetters) {
  std::string connection = Derby::shared().connectionString();
  const size_t user = connection.find("UID=") + 4;
  connection.replace(user, connection.find(';', user) - user, "jos\u00e9");
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, connection), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt, arg("CREATE TABLE OWN (ID INT NOT NULL PRIMARY KEY)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, arg("OWN"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  EXPECT_THAT(pick(fetchAll(stmt), {2, 3, 4}), ElementsAre("JOS\u00c9 OWN ID"));
  EXPECT_EQ(SQLExecDirect(stmt, arg("DROP TABLE OWN"), SQL_NTS), SQL_SUCCESS) << stmt.message();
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

// Under autocommit a catalog call takes one exchange: the commit rides with the call, after the
// rows, and the close of its result set rides with the connection's next request. A connection's
// first call takes no more than its next, once a connection to the same server has learnt where the
// catalog procedures live. Where reads keep their locks to the end of the unit of work, the commit
// waits for the close, as it did.
TEST_F(DerbyCatalog, ACatalogCallUnderAutocommitTakesOneExchange) {
  ASSERT_EQ(tables(nullptr, "CATA", nullptr, nullptr).size(), 3u);
  using Catalog = std::function<SQLRETURN(SQLHSTMT)>;
  const std::tuple<const char*, Catalog, size_t> calls[] = {
      {"SQLTables",
       [](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       },
       3},
      {"SQLPrimaryKeys",
       [](SQLHSTMT s) {
         return SQLPrimaryKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("CHILD"), SQL_NTS);
       },
       1},
      {"SQLColumns",
       [](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr, 0);
       },
       2},
  };
  const struct {
    const char* settings;
    SQLULEN isolation;
    SQLINTEGER exchanges;
  } connections[] = {
      {"", SQL_TXN_READ_COMMITTED, 1},
      {"CursorHold=0;", SQL_TXN_READ_COMMITTED, 1},
      {"", SQL_TXN_READ_UNCOMMITTED, 1},
      {"", SQL_TXN_REPEATABLE_READ, 2},
      {"CursorHold=0;", SQL_TXN_SERIALIZABLE, 2},
  };
  for (const auto& connection : connections) {
    for (const auto& [name, call, rows] : calls) {
      SCOPED_TRACE(testing::Message()
                   << name << " " << connection.settings << " isolation " << connection.isolation);
      Dbc fresh(env);
      ASSERT_EQ(driverConnect(fresh, connection.settings + Derby::shared().connectionString()),
                SQL_SUCCESS)
          << fresh.message();
      ASSERT_EQ(SQLSetConnectAttr(fresh, SQL_ATTR_TXN_ISOLATION,
                                  reinterpret_cast<SQLPOINTER>(connection.isolation), 0),
                SQL_SUCCESS)
          << fresh.message();
      const auto sends = [&] { return sendsSinceLastLook(fresh); };
      Stmt s(fresh);
      for (const char* which : {"first call", "second call", "third call"}) {
        sends();
        ASSERT_EQ(call(s), SQL_SUCCESS) << which << s.message();
        EXPECT_EQ(fetchAll(s).size(), rows) << which;
        EXPECT_EQ(sends(), connection.exchanges) << which;
      }
      // The last close goes with the disconnect's own requests.
      EXPECT_EQ(SQLDisconnect(fresh), SQL_SUCCESS) << fresh.message();
    }
  }
}

// The commit that rides with a catalog call ends its unit of work: another connection changes
// the catalog at once, and the next call sees the change. A cursor of another statement that the
// commit would close keeps the commit for the call's close, and reads on to its end.
TEST_F(DerbyCatalog, ACatalogCallsCommitLeavesNoLocksAndNoCursorClosed) {
  Dbc other(env);
  ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS)
      << other.message();
  Stmt change(other);
  const auto run = [&](const char* sql) {
    ASSERT_EQ(SQLExecDirect(change, sqlText(sql), SQL_NTS), SQL_SUCCESS) << sql << change.message();
  };
  const auto names = [&] {
    EXPECT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt->message();
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(*stmt, &columns), SQL_SUCCESS);
    std::vector<std::string> read;
    char name[129];
    SQLLEN length = 0;
    while (SQLFetch(*stmt) == SQL_SUCCESS) {
      EXPECT_EQ(SQLGetData(*stmt, 3, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
      read.emplace_back(name);
    }
    return read;  // the cursor left open
  };
  EXPECT_THAT(names(), ElementsAre("CHILD", "PARENT", "PARENT_VIEW"));
  // A lock left by the call would hold these up until the server's lock time-out failed them.
  run("CREATE TABLE CATA.NEWCOMER (X INT)");
  SQLFreeStmt(*stmt, SQL_CLOSE);
  EXPECT_THAT(names(), ElementsAre("CHILD", "NEWCOMER", "PARENT", "PARENT_VIEW"));
  run("DROP TABLE CATA.NEWCOMER");
  SQLFreeStmt(*stmt, SQL_CLOSE);
  EXPECT_THAT(names(), ElementsAre("CHILD", "PARENT", "PARENT_VIEW"));
  SQLFreeStmt(*stmt, SQL_CLOSE);
}

// The names, labels and types of a query's columns are the query's own whatever catalog call
// came before it on the connection, its rows read to the end, its statement then reused, left or
// freed: the close that rides with the query's request brings no description of its own.
TEST_F(DerbyCatalog, TheQueryAfterACatalogCallDescribesItsOwnColumns) {
  using Catalog = std::function<SQLRETURN(SQLHSTMT)>;
  const std::pair<const char*, Catalog> calls[] = {
      {"SQLTables",
       [](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       }},
      {"SQLColumns",
       [](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr, 0);
       }},
      {"SQLPrimaryKeys",
       [](SQLHSTMT s) {
         return SQLPrimaryKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS);
       }},
      {"SQLStatistics",
       [](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS,
                              SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLSpecialColumns",
       [](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, arg("CATA"), SQL_NTS,
                                  arg("PARENT"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
      {"SQLForeignKeys",
       [](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr,
                               0, nullptr, 0, nullptr, 0);
       }},
      {"SQLProcedures",
       [](SQLHSTMT s) {
         return SQLProcedures(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS);
       }},
      {"SQLProcedureColumns",
       [](SQLHSTMT s) {
         return SQLProcedureColumns(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("ADDER"), SQL_NTS,
                                    nullptr, 0);
       }},
      {"SQLTablePrivileges",
       [](SQLHSTMT s) {
         return SQLTablePrivileges(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS);
       }},
      {"SQLColumnsW",
       [](SQLHSTMT s) {
         Wide schema(u"CATA"), table(u"PARENT");
         return SQLColumnsW(s, nullptr, 0, schema.get(), SQL_NTS, table.get(), SQL_NTS, nullptr, 0);
       }},
  };
  // How the catalog call's statement is left, and whether the query runs on it.
  const struct {
    const char* name;
    bool freed, sameHandle;
  } endings[] = {
      {"closed, the query on its handle", false, true},
      {"closed, the query on another", false, false},
      {"freed", true, false},
  };
  const auto describe = [](SQLHSTMT s) {
    SQLSMALLINT columns = 0;
    EXPECT_EQ(SQLNumResultCols(s, &columns), SQL_SUCCESS);
    std::vector<std::string> seen;
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      SQLCHAR name[129] = "", label[129] = "";
      SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      EXPECT_EQ(
          SQLDescribeCol(s, column, name, sizeof name, &length, &type, &size, &digits, &nullable),
          SQL_SUCCESS);
      EXPECT_EQ(SQLColAttribute(s, column, SQL_DESC_LABEL, label, sizeof label, &length, nullptr),
                SQL_SUCCESS);
      seen.push_back(std::string(reinterpret_cast<char*>(name)) + "/" +
                     reinterpret_cast<char*>(label) + "/" + std::to_string(type));
    }
    return seen;
  };
  // UTF-8 text, and whether an application of ISO-8859-1 runs the query too.
  const struct {
    std::string sql;
    std::vector<std::string> described;
    bool asLatin1;
  } queries[] = {
      {"SELECT COUNT(*) AS N, MAX(ID) AS K FROM CATA.PARENT",
       {"N/N/" + std::to_string(SQL_INTEGER), "K/K/" + std::to_string(SQL_INTEGER)},
       false},
      {"SELECT * FROM CATA.PARENT",
       {"ID/ID/" + std::to_string(SQL_INTEGER), "NAME/NAME/" + std::to_string(SQL_VARCHAR)},
       false},
      {"SELECT COUNT(*) AS \"Z\u00c4HLER\" FROM CATA.PARENT",
       {"Z\u00c4HLER/Z\u00c4HLER/" + std::to_string(SQL_INTEGER)},
       true},
  };
  for (const AppCodePage* page : {static_cast<const AppCodePage*>(nullptr), &latin1}) {
    SCOPED_TRACE(page ? page->name : "UTF-8");
    std::optional<AsApplicationOf> asPage;
    if (page && !asPage.emplace(*page).active()) GTEST_SKIP() << "no such locale";
    const auto inPage = [&](const std::string& utf8) { return page ? *textIn(*page, utf8) : utf8; };
    Env application;  // of the application's code page
    SQLSetEnvAttr(application, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    for (const auto& query : queries) {
      if (page && !query.asLatin1) continue;
      const std::string sql = inPage(query.sql);
      std::vector<std::string> expected;
      for (const std::string& column : query.described) expected.push_back(inPage(column));
      for (const auto& [name, call] : calls) {
        for (const auto& ending : endings) {
          SCOPED_TRACE(testing::Message() << sql << " after " << name << " " << ending.name);
          Dbc fresh(application);
          ASSERT_EQ(driverConnect(fresh, Derby::shared().connectionString()), SQL_SUCCESS)
              << fresh.message();
          std::optional<Stmt> catalog(std::in_place, fresh);
          ASSERT_EQ(call(*catalog), SQL_SUCCESS) << catalog->message();
          fetchAll(*catalog);  // read to the end and closed
          if (ending.freed) catalog.reset();
          std::optional<Stmt> other;
          if (!ending.sameHandle) other.emplace(fresh);
          const SQLHSTMT on = other ? SQLHSTMT(*other) : SQLHSTMT(*catalog);
          ASSERT_EQ(SQLExecDirect(on, sqlText(sql), SQL_NTS), SQL_SUCCESS);
          EXPECT_EQ(describe(on), expected);
          SQLFreeStmt(on, SQL_CLOSE);
        }
      }
    }
  }
}

// A catalog call keeps its statement prepared on the server for the next call of its kind on the
// same statement; whatever comes between, the next call answers as a fresh one would.
TEST_F(DerbyCatalog, AKeptCatalogCallAnswersAsAFreshOne) {
  const auto tablesOf = [](SQLHSTMT s) {
    return SQLTables(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
  };
  const std::vector<std::string> names = {"CHILD", "PARENT", "PARENT_VIEW"};
  const auto autocommit = [&](SQLULEN on) {
    ASSERT_EQ(SQLSetConnectAttr(*dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0),
              SQL_SUCCESS);
  };
  Stmt beside(*dbc);
  const std::pair<const char*, std::function<void()>> between[] = {
      {"nothing", [] {}},
      {"a query prepared and run on the statement",
       [&] {
         ASSERT_EQ(SQLPrepare(*stmt, sqlText("SELECT ID FROM CATA.PARENT"), SQL_NTS), SQL_SUCCESS);
         ASSERT_EQ(SQLExecute(*stmt), SQL_SUCCESS) << stmt->message();
         fetchAll(*stmt);
       }},
      {"a query with a marker run at once",
       [&] {
         SQLINTEGER id = 1;
         ASSERT_EQ(SQLBindParameter(*stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id,
                                    0, nullptr),
                   SQL_SUCCESS);
         ASSERT_EQ(
             SQLExecDirect(*stmt, sqlText("SELECT NAME FROM CATA.PARENT WHERE ID = ?"), SQL_NTS),
             SQL_SUCCESS)
             << stmt->message();
         fetchAll(*stmt);
         SQLFreeStmt(*stmt, SQL_RESET_PARAMS);
       }},
      {"a catalog call of another kind",
       [&] {
         ASSERT_EQ(SQLPrimaryKeys(*stmt, nullptr, 0, arg("CATA"), SQL_NTS, arg("CHILD"), SQL_NTS),
                   SQL_SUCCESS);
         EXPECT_THAT(pick(fetchAll(*stmt), {3, 4}), ElementsAre("CHILD CID"));
       }},
      {"the same call on another statement, its rows not yet read",
       [&] { ASSERT_EQ(tablesOf(beside), SQL_SUCCESS) << beside.message(); }},
      {"the other statement's rows read", [&] { EXPECT_EQ(pick(fetchAll(beside), {3}), names); }},
      {"a call of the same kind whose arguments are identifiers",
       [&] {
         const auto metadataId = [&](SQLULEN on) {
           ASSERT_EQ(
               SQLSetStmtAttr(*stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(on), 0),
               SQL_SUCCESS);
         };
         metadataId(SQL_TRUE);
         ASSERT_EQ(
             SQLTables(*stmt, nullptr, 0, arg("cata"), SQL_NTS, arg("parent"), SQL_NTS, nullptr, 0),
             SQL_SUCCESS)
             << stmt->message();
         EXPECT_THAT(pick(fetchAll(*stmt), {3}), ElementsAre("PARENT"));
         metadataId(SQL_FALSE);
       }},
      {"a call refused for its argument",
       [&] {
         EXPECT_EQ(SQLTables(*stmt, nullptr, 0, arg("CATA"), -5, nullptr, 0, nullptr, 0),
                   SQL_ERROR);
         EXPECT_EQ(stmt->sqlstate(), "HY090");
       }},
      {"a call that the server refuses",
       [&] {
         EXPECT_EQ(SQLExecDirect(*stmt, sqlText("SELECT * FROM CATA.NO_SUCH_TABLE"), SQL_NTS),
                   SQL_ERROR);
       }},
      {"autocommit off", [&] { autocommit(SQL_AUTOCOMMIT_OFF); }},
      {"a rollback",
       [&] { ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, *dbc, SQL_ROLLBACK), SQL_SUCCESS); }},
      {"autocommit on", [&] { autocommit(SQL_AUTOCOMMIT_ON); }},
  };
  for (const auto& [what, step] : between) {
    SCOPED_TRACE(what);
    step();
    ASSERT_EQ(tablesOf(*stmt), SQL_SUCCESS) << stmt->message();
    EXPECT_EQ(pick(fetchAll(*stmt), {3}), names);
  }
}

// A statement keeps the plans of its bound columns for two layouts of columns, between which a
// catalog call without autocommit takes turns: the procedure's answer read through the driver's
// columns, then the rebuilt rows through the application's. Results of three layouts in turn, on
// columns bound once, come out as on a fresh statement, with autocommit off and on, whether only
// they are read on the connection or each after the same result on a fresh statement.
TEST_F(DerbyCatalog, ResultsOfThreeLayoutsInTurnAreReadByTheirOwnPlans) {
  constexpr SQLUSMALLINT columns = 5;
  struct Bound {
    char text[columns][64] = {};
    SQLLEN length[columns] = {};
  };
  const auto bind = [](SQLHSTMT s, Bound& bound) {
    for (SQLUSMALLINT column = 0; column < columns; ++column)
      ASSERT_EQ(SQLBindCol(s, column + 1, SQL_C_CHAR, bound.text[column], sizeof bound.text[column],
                           &bound.length[column]),
                SQL_SUCCESS);
  };
  const auto read = [](SQLHSTMT s, const Bound& bound) {
    std::vector<std::string> rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(s)) == SQL_SUCCESS) {
      std::string& row = rows.emplace_back();
      for (SQLUSMALLINT column = 0; column < columns; ++column) {
        const SQLLEN length = bound.length[column];
        row += length == SQL_NULL_DATA ? std::string("null")
                                       : std::string(bound.text[column], size_t(length));
        row += '|';
      }
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    return rows;
  };
  const std::pair<const char*, std::function<SQLRETURN(SQLHSTMT)>> results[] = {
      {"integers",
       [](SQLHSTMT s) { return SQLExecDirect(s, sqlText("VALUES (1, 2, 3, 4, 5)"), SQL_NTS); }},
      {"SQLTables",
       [](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       }},
      {"reals, whose values lie as the integers' do",
       [](SQLHSTMT s) {
         return SQLExecDirect(s,
                              sqlText("VALUES (CAST(0.5 AS REAL), CAST(1.5 AS REAL), "
                                      "CAST(2.5 AS REAL), CAST(3.5 AS REAL), CAST(4.5 AS REAL))"),
                              SQL_NTS);
       }},
      {"texts and numbers",
       [](SQLHSTMT s) {
         return SQLExecDirect(s,
                              sqlText("VALUES ('one', CAST(2 AS SMALLINT), 'three', "
                                      "CAST(4.5 AS DOUBLE), DATE('2026-12-31'))"),
                              SQL_NTS);
       }},
  };
  for (const SQLULEN autocommit : {SQL_AUTOCOMMIT_OFF, SQL_AUTOCOMMIT_ON}) {
    ASSERT_EQ(
        SQLSetConnectAttr(*dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(autocommit), 0),
        SQL_SUCCESS);
    std::vector<std::vector<std::string>> expected;
    for (const auto& [what, run] : results) {
      Stmt fresh(*dbc);
      Bound freshBound;
      bind(fresh, freshBound);
      ASSERT_EQ(run(fresh), SQL_SUCCESS) << fresh.message();
      expected.push_back(read(fresh, freshBound));
      ASSERT_FALSE(expected.back().empty()) << what;
    }
    // Nothing else is read on the connection between the kept statement's results, so that each
    // finds set aside the plans of its own bindings made for the layouts before it.
    for (const bool freshBetween : {false, true}) {
      Stmt kept(*dbc);
      Bound keptBound;
      bind(kept, keptBound);
      for (int round = 0; round < 3; ++round) {
        for (size_t result = 0; result < std::size(results); ++result) {
          const auto& [what, run] = results[result];
          SCOPED_TRACE(::testing::Message() << what << ", autocommit " << autocommit << ", round "
                                            << round << ", fresh between " << freshBetween);
          if (freshBetween) {
            Stmt fresh(*dbc);
            Bound freshBound;
            bind(fresh, freshBound);
            ASSERT_EQ(run(fresh), SQL_SUCCESS) << fresh.message();
            EXPECT_EQ(read(fresh, freshBound), expected[result]);
          }
          ASSERT_EQ(run(kept), SQL_SUCCESS) << kept.message();
          EXPECT_EQ(read(kept, keptBound), expected[result]);
        }
      }
    }
  }
}

// Each catalog function run asynchronously, enabled on the statement or on the connection:
// the first call is still executing, and the rows are those of the synchronous call.
TEST_F(DerbyCatalog, EachFunctionRunsAsynchronously) {
  using Catalog = std::function<SQLRETURN(SQLHSTMT)>;
  const std::pair<const char*, Catalog> calls[] = {
      {"SQLTables",
       [](SQLHSTMT s) {
         return SQLTables(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       }},
      {"SQLColumns",
       [](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr, 0);
       }},
      {"SQLSpecialColumns",
       [](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, arg("CATA"), SQL_NTS,
                                  arg("PARENT"), SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
       }},
      {"SQLStatistics",
       [](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS,
                              SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLPrimaryKeys",
       [](SQLHSTMT s) {
         return SQLPrimaryKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("CHILD"), SQL_NTS);
       }},
      {"SQLForeignKeys",
       [](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS, nullptr,
                               0, nullptr, 0, nullptr, 0);
       }},
      {"SQLTablePrivileges",
       [](SQLHSTMT s) {
         return SQLTablePrivileges(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS);
       }},
      {"SQLColumnPrivileges",
       [](SQLHSTMT s) {
         return SQLColumnPrivileges(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("PARENT"), SQL_NTS,
                                    arg("%"), SQL_NTS);
       }},
      {"SQLProcedures",
       [](SQLHSTMT s) {
         return SQLProcedures(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("%"), SQL_NTS);
       }},
      {"SQLProcedureColumns",
       [](SQLHSTMT s) {
         return SQLProcedureColumns(s, nullptr, 0, arg("CATA"), SQL_NTS, arg("ADDER"), SQL_NTS,
                                    nullptr, 0);
       }},
      // The wide forms carry their converted names to the call that runs later.
      {"SQLColumnsW",
       [](SQLHSTMT s) {
         Wide schema(u"CatB"), table(u"Mixed_Case");
         return SQLColumnsW(s, nullptr, 0, schema.get(), SQL_NTS, table.get(), SQL_NTS, nullptr, 0);
       }},
      {"SQLForeignKeysW",
       [](SQLHSTMT s) {
         Wide schema(u"CATA"), table(u"CHILD");
         return SQLForeignKeysW(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, schema.get(),
                                SQL_NTS, table.get(), SQL_NTS);
       }},
  };
  const auto on = reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON);
  Dbc asyncDbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(asyncDbc, Derby::shared().connectionString())))
      << asyncDbc.message();
  ASSERT_EQ(SQLSetConnectAttr(asyncDbc, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);
  Stmt byConnection(asyncDbc);
  Stmt byStatement(*dbc);
  ASSERT_EQ(SQLSetStmtAttr(byStatement, SQL_ATTR_ASYNC_ENABLE, on, 0), SQL_SUCCESS);

  for (const auto& [name, call] : calls) {
    ASSERT_EQ(call(*stmt), SQL_SUCCESS) << name << stmt->message();
    const auto expected = fetchAll(*stmt);
    for (Stmt* async : {&byStatement, &byConnection}) {
      SQLRETURN rc = call(*async);
      EXPECT_EQ(rc, SQL_STILL_EXECUTING) << name;
      while (rc == SQL_STILL_EXECUTING) rc = call(*async);
      ASSERT_EQ(rc, SQL_SUCCESS) << name << async->message();
      EXPECT_EQ(fetchAll(*async), expected) << name;
    }
  }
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
  // Look-alikes, whose names a pattern would confuse: each grants the same column.
  std::vector<std::string> lookAlikes;
  for (const char* schema : {"K_Y", "KXY"}) {
    lookAlikes.push_back(std::string("CREATE SCHEMA ") + schema);
    for (const char* table : {"T_Y", "TXY"}) {
      const std::string name = std::string(schema) + "." + table;
      lookAlikes.push_back("CREATE TABLE " + name + " (NOTE VARCHAR(10))");
      lookAlikes.push_back("GRANT UPDATE (NOTE) ON " + name + " TO OTHER");
    }
  }
  std::vector<const char*> statements;
  for (const std::string& sql : lookAlikes) statements.push_back(sql.c_str());
  run(statements);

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

  // SQLColumnPrivileges' schema and table are each one name, `_` a letter of it.
  for (const auto& [schema, table] : {std::pair{"K_Y", "T_Y"}, {"K_Y", "TXY"}, {"KXY", "T_Y"}}) {
    ASSERT_EQ(SQLColumnPrivileges(stmt, nullptr, 0, arg(schema), SQL_NTS, arg(table), SQL_NTS,
                                  arg("%"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_THAT(granted(pick(fetchAll(stmt), {2, 3, 4, 6, 7})),
                ElementsAre(std::string(schema) + " " + table + " NOTE OTHER UPDATE"));
  }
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

// The application types of SQL_ATTR_APP_TYPE.
constexpr SQLINTEGER odbcApp = 1, oleDbApp = 2, jdbcApp = 3;

struct Connected {
  explicit Connected(ServerIdentity identity, const std::string& keywords = "",
                     SQLINTEGER appType = odbcApp)
      : server(std::move(identity)) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLSetEnvAttr(env, SQL_ATTR_APP_TYPE, reinterpret_cast<SQLPOINTER>(intptr_t(appType)), 0);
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
// How the functions that describe types ask for them to be described: graphic types as the server
// has them, user-defined types by their source types.
const std::string describe = "GRAPHIC=1;REPORTUDTS=0;";
// A server that takes a list of type mappings.
const std::string typeMappings =
    "TYPEMAPPINGS=UDT:LUWUDT,ROWID:VARBINARY;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;";

// A catalog call keeps its CALL prepared for the next call on the statement, which sends the
// execute alone; once the connection has moved to another server, the next call prepares it there.
TEST(CatalogCalls, AKeptCallIsPreparedAgainOnAnotherServer) {
  ScriptedServer alternate(ServerIdentity::open());
  Connected on(ServerIdentity::open(),
               "AltHostName=127.0.0.1;AltPort=" + std::to_string(alternate.port()) + ";");
  Stmt stmt(*on.dbc);
  const auto tables = [&] {
    const SQLRETURN rc =
        SQLTables(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
    SQLFreeStmt(stmt, SQL_CLOSE);
    return rc;
  };
  const std::string text = "CALL SYSJVQ.SQLTABLES(?,?,?,?,?)";
  ASSERT_EQ(tables(), SQL_SUCCESS) << stmt.message();
  on.server.forgetRequests();
  ASSERT_EQ(tables(), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(on.server.requests(drda::CodePoint::PRPSQLSTT).empty());
  ASSERT_EQ(on.server.requests(drda::CodePoint::EXCSQLSTT).size(), 1u);
  EXPECT_EQ(on.server.requests(drda::CodePoint::EXCSQLSTT)[0].sql, text);

  // Another statement's request meets the lost connection and moves it; having gone out with its
  // commit, it is not repeated.
  Stmt other(*on.dbc);
  on.server.breakNext(drda::CodePoint::EXCSQLIMM, Fault::Close);
  ASSERT_EQ(SQLExecDirect(other, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  ASSERT_EQ(other.sqlstate(), "40003") << other.message();
  ASSERT_EQ(tables(), SQL_SUCCESS) << stmt.message();
  const std::vector<ReceivedRequest> executes = alternate.requests(drda::CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 1u);
  EXPECT_EQ(executes[0].sql, text);
  EXPECT_EQ(alternate.requests(drda::CodePoint::PRPSQLSTT).size(), 1u);
}

// A catalog call changes nothing, so a commit that rides with it commits no change of its: where
// the call's reply is lost, the connection moves to the alternate and the call is made again
// there. A statement that changes rows and goes out with its commit is still not made again, but
// fails as a change that may or may not have been stored (40003).
// Under autocommit the commit that rides with a catalog call comes after the rows of its reply:
// where those hold the end of the data the close owes none and waits for the next request, and
// where more rows came later, read in a unit of work of their own, the close commits that.
TEST(CatalogCalls, TheCloseOwesTheCommitWhereTheRowsCameAfterTheCall) {
  std::vector<test::Row> rows;
  for (const char* table : {"A", "B", "C", "D", "E", "F", "G", "H"}) {
    rows.push_back(test::Row{std::string(), std::string("S"), std::string(table),
                             std::string("TABLE"), std::string()});
  }
  for (const size_t blockSize : {size_t(0), size_t(40)}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << blockSize << " bytes");
    Answer answer;
    answer.resultSets.push_back(
        {.columns = tablesColumns(), .rows = rows, .held = true, .blockSize = blockSize});
    Connected on(ServerIdentity::open());
    on.server.on("SQLTABLES", answer);
    Stmt stmt(*on.dbc);
    const auto tables = [&] {
      EXPECT_EQ(SQLTables(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0),
                SQL_SUCCESS)
          << stmt.message();
      return fetchAll(stmt).size();
    };
    // The first call learns that the server holds the result set over a commit.
    ASSERT_EQ(tables(), rows.size());
    on.server.forgetRequests();
    ASSERT_EQ(tables(), rows.size());
    const std::vector<drda::CodePoint> sent = on.server.commands();
    const auto call = std::ranges::find(sent, drda::CodePoint::EXCSQLSTT);
    ASSERT_NE(call, sent.end());
    const auto commit = std::find(call, sent.end(), drda::CodePoint::RDBCMM);
    ASSERT_NE(commit, sent.end()) << "the commit rides with the call";
    const auto continued = std::find(call, sent.end(), drda::CodePoint::CNTQRY);
    if (blockSize == 0) {
      // The close waits for the connection's next request, and commits nothing.
      EXPECT_EQ(continued, sent.end());
      EXPECT_EQ(std::count(call, sent.end(), drda::CodePoint::RDBCMM), 1);
      EXPECT_EQ(std::find(call, sent.end(), drda::CodePoint::CLSQRY), sent.end());
    } else {
      ASSERT_NE(continued, sent.end());
      EXPECT_NE(std::find(continued, sent.end(), drda::CodePoint::RDBCMM), sent.end())
          << "the close of rows that came after the call commits";
    }
  }
}

TEST(CatalogCalls, ACallWhoseCommitRodeWithItIsMadeAgainWhereItsReplyIsLost) {
  const auto row = [](const char* table) {
    return test::Row{std::string(), std::string("S"), std::string(table), std::string("TABLE"),
                     std::string()};
  };
  Answer answer;
  answer.resultSets.push_back(
      {.columns = tablesColumns(), .rows = {row("A"), row("B")}, .held = true});
  ScriptedServer alternate(ServerIdentity::open());
  alternate.on("SQLTABLES", answer);
  Connected on(ServerIdentity::open(),
               "AltHostName=127.0.0.1;AltPort=" + std::to_string(alternate.port()) + ";");
  on.server.on("SQLTABLES", answer);
  Stmt stmt(*on.dbc);
  const auto tables = [&] {
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt.message();
    return pick(fetchAll(stmt), {3});
  };
  // The first call learns that the server holds the result set over a commit; the next takes
  // the commit along.
  ASSERT_THAT(tables(), ElementsAre("A", "B"));
  on.server.forgetRequests();
  ASSERT_THAT(tables(), ElementsAre("A", "B"));
  const std::vector<drda::CodePoint> sent = on.server.commands();
  const auto call = std::ranges::find(sent, drda::CodePoint::EXCSQLSTT);
  ASSERT_NE(call, sent.end());
  ASSERT_NE(std::find(call, sent.end(), drda::CodePoint::RDBCMM), sent.end())
      << "the commit rides with the call";

  on.server.breakNext(drda::CodePoint::EXCSQLSTT, Fault::Close);
  EXPECT_THAT(tables(), ElementsAre("A", "B"));
  EXPECT_EQ(alternate.requests(drda::CodePoint::EXCSQLSTT).size(), 1u);

  Stmt other(*on.dbc);
  alternate.breakNext(drda::CodePoint::EXCSQLIMM, Fault::Close);
  EXPECT_EQ(SQLExecDirect(other, sqlText("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "40003") << other.message();
}

// A statement's calls in turn, of one procedure and then of another, each send their own values
// and no others, under a descriptor of the parameters kept from the last call or built afresh.
TEST(CatalogCalls, EachCallOnAStatementSendsItsOwnValues) {
  Connected on(ServerIdentity::open());
  Stmt stmt(*on.dbc);
  const struct {
    bool keys;
    const char *schema, *table;
    size_t values;
  } cases[] = {{false, "S", "T", 5},
               {false, "S2", "TABLE2", 5},
               {true, "S", "T", 4},
               {true, "SCHEMA3", "T", 4},
               {false, "S", "T3", 5}};
  for (const auto& c : cases) {
    on.server.forgetRequests();
    const SQLRETURN rc =
        c.keys ? SQLPrimaryKeys(stmt, nullptr, 0, arg(c.schema), SQL_NTS, arg(c.table), SQL_NTS)
               : SQLTables(stmt, nullptr, 0, arg(c.schema), SQL_NTS, arg(c.table), SQL_NTS, nullptr,
                           0);
    ASSERT_EQ(rc, SQL_SUCCESS) << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::vector<ReceivedRequest> executes = on.server.requests(drda::CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), 1u);
    const std::vector<ReceivedValue>& values = executes[0].parameters;
    ASSERT_EQ(values.size(), c.values) << c.schema;
    EXPECT_EQ(values[1].bytes, c.schema);
    EXPECT_EQ(values[2].bytes, c.table);
  }
}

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
       {"NULL", "S", "T", "C_%", odbc + describe + typeMappings}},
      {[](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_UNIQUE,
                              SQL_ENSURE);
       },
       "CALL SYSJVQ.SQLSTATISTICS(?,?,?,?,?,?)",
       {"NULL", "S", "T", "0", "1", odbc}},
      {[](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_ROWVER, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS,
                                  SQL_SCOPE_CURROW, SQL_NO_NULLS);
       },
       "CALL SYSJVQ.SQLSPECIALCOLUMNS(?,?,?,?,?,?,?)",
       {"2", "NULL", "S", "T", "0", "0", odbc + describe + typeMappings}},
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
       {"NULL", "NULL", "T%", odbc + "REPORTPUBLICPRIVILEGES=0;"}},
      {[](SQLHSTMT s) {
         return SQLColumnPrivileges(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, arg("C"),
                                    SQL_NTS);
       },
       "CALL SYSJVQ.SQLCOLPRIVILEGES(?,?,?,?,?)",
       {"NULL", "S", "T", "C", odbc + "REPORTPUBLICPRIVILEGES=0;"}},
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
       {"NULL", "S", "P", "NULL", odbc + describe + typeMappings}},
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
  {
    // A list short enough as given that grows beyond 4,000 bytes in its quotes.
    std::string types;
    for (int i = 0; i < 1500; ++i) types += "A,";
    types.pop_back();
    views.server.forgetRequests();
    Stmt stmt(*views.dbc);
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, arg(types.c_str()), SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY090");
    EXPECT_TRUE(views.server.requests(drda::CodePoint::OPNQRY).empty());
    EXPECT_TRUE(views.server.requests(drda::CodePoint::PRPSQLSTT).empty());
  }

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

  // The columns of the base catalog, described by their types there: the ordinary columns and
  // the references, of the tables and of their aliases.
  const Call columns = [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  sent = sentBy(inlined.server, *inlined.dbc, columns);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH TYPEINTS ( TYPEINT, COLTYPE ) AS (  VALUES "
                                               "(SMALLINT(1), CHAR('INTEGER', 8)), "));
  EXPECT_THAT(sent.text,
              ::testing::HasSubstr("(SMALLINT(23), CHAR('XML', 8)) ) ,  SYSJVQ.SQLCOLUMNS "
                                   "( TABLE_CAT, "));
  EXPECT_THAT(sent.text,
              ::testing::HasSubstr(" WHEN 6 THEN CASE WHEN C.CODEPAGE = 0 THEN -2 ELSE 1 "
                                   "END WHEN 7 "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("AND D.NAME = P.TARGET_TYPENAME "));
  EXPECT_THAT(sent.text,
              ::testing::HasSubstr("TABLE(SYSPROC.BASE_TABLE(T.CREATOR, T.NAME)) AS B "));
  EXPECT_THAT(sent.text,
              ::testing::EndsWith("IS_NULLABLE FROM SYSJVQ.SQLCOLUMNS WHERE TABLE_SCHEM = ? AND "
                                  "TABLE_NAME = ? ORDER BY 1,2,3,17"));
  EXPECT_EQ(sent.values, (std::vector<std::string>{"S", "T"}));
}

// SQLColumns asks the catalog view, or CLISchema's table, with its type columns rewritten by the
// describe settings.
TEST(CatalogCalls, ColumnsAreAskedWithASelectOfTheCatalogView) {
  const Call columns = [](SQLHSTMT s) {
    return SQLColumns(s, arg("C"), SQL_NTS, nullptr, 0, arg("T\\_1"), SQL_NTS, arg("A%"), SQL_NTS);
  };
  const std::string source =
      "( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN DATA_TYPE  ELSE SOURCE_DATA_TYPE END )";
  const std::string sqlSource =
      "( CASE WHEN SOURCE_DATA_TYPE IS NULL THEN SQL_DATA_TYPE  ELSE SOURCE_DATA_TYPE END )";
  const std::string head = "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, ";
  const std::string plainTail =
      " DECIMAL_DIGITS,  CAST( NUM_PREC_RADIX AS SMALLINT ) AS NUM_PREC_RADIX,  NULLABLE, REMARKS, "
      "COLUMN_DEF, ";
  const std::string where =
      "WHERE TABLE_CAT = ? AND TABLE_NAME = ? AND COLUMN_NAME LIKE ? ESCAPE '\\' ORDER BY "
      "1,2,3,17 FOR FETCH ONLY";
  const std::string viewText =
      head + " SMALLINT( CASE    " + source +
      "    WHEN 70 THEN -400    WHEN 17 then -450    WHEN -100 then -3    ELSE " + source +
      " END ) as DATA_TYPE,  CAST( CASE SOURCE_DATA_TYPE  WHEN 4 THEN 'INTEGER' WHEN 5 THEN "
      "'SMALLINT' WHEN -5 THEN 'BIGINT' WHEN 7 THEN 'REAL' WHEN 8 THEN 'DOUBLE' WHEN 1 THEN 'CHAR' "
      "WHEN -2 THEN 'CHAR () FOR BIT DATA' WHEN 12 THEN 'VARCHAR' WHEN -3 THEN 'VARCHAR () FOR BIT "
      "DATA' WHEN -1 THEN 'LONG VARCHAR' WHEN -4 THEN 'LONG VARCHAR FOR BIT DATA' WHEN 3 THEN "
      "'DECIMAL' WHEN -95 THEN 'GRAPHIC' WHEN -96 THEN 'VARGRAPHIC' WHEN -97 THEN 'LONG "
      "VARGRAPHIC' WHEN -98 THEN 'BLOB' WHEN -99 THEN 'CLOB' WHEN -350 THEN 'DBCLOB' WHEN 91 THEN "
      "'DATE' WHEN 92 THEN 'TIME' WHEN 93 THEN 'TIMESTAMP' WHEN -400 THEN 'DATALINK' WHEN -370 "
      "THEN 'XML'   ELSE TYPE_NAME  END  AS VARCHAR(261) ) as TYPE_NAME,  COLUMN_SIZE,  "
      "BUFFER_LENGTH, " +
      plainTail + " SMALLINT( CASE    " + sqlSource +
      "    WHEN 70 THEN -400    WHEN 17 then -450    WHEN -100 then -3    ELSE " + sqlSource +
      " END ) as SQL_DATA_TYPE,  SQL_DATETIME_SUB,  CHAR_OCTET_LENGTH,  ORDINAL_POSITION, "
      "IS_NULLABLE FROM SYSJVQ.SQLCOLUMNS " +
      where;
  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar}}}};

  Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;");
  views.server.on("COLUMNS", rows);
  Sent sent = sentBy(views.server, *views.dbc, columns);
  EXPECT_EQ(sent.text, viewText);
  // An absent schema is no restriction; the escaped underscore makes the table one name.
  EXPECT_EQ(sent.values, (std::vector<std::string>{"C", "T_1", "A%"}));

  // CLISchema's table has no source types; a timestamp described as text has its lengths.
  Connected schema(ServerIdentity::midrange(),
                   "UseSchemaQueries=1;MapTimestampDescribe=1;BitData=0;");
  std::string cats = "CATS";
  ASSERT_EQ(SQLSetConnectAttr(*schema.dbc, SQL_ATTR_CLISCHEMA, cats.data(), SQL_NTS), SQL_SUCCESS);
  schema.server.on("COLUMNS", rows);
  sent = sentBy(schema.server, *schema.dbc, columns);
  EXPECT_EQ(sent.text,
            head +
                " SMALLINT( CASE DATA_TYPE    WHEN 17 then -450    WHEN -100 then -3    WHEN 70 "
                "THEN -400  WHEN 93 THEN 1  WHEN -2 THEN 1  WHEN -3 THEN 12  WHEN -4 THEN -1  "
                "WHEN -98 THEN -99  ELSE DATA_TYPE END) as DATA_TYPE,  CAST( CASE DATA_TYPE  WHEN "
                "93 THEN 'CHAR'   WHEN -2 then 'CHAR'   WHEN -3 then 'VARCHAR'   WHEN -4 then "
                "'LONG VARCHAR'   WHEN -98 then 'CLOB'  ELSE TYPE_NAME END as VARCHAR(261)) as "
                "TYPE_NAME,  COLUMN_SIZE,  CAST( CASE DATA_TYPE  WHEN 93 THEN 26   ELSE "
                "BUFFER_LENGTH END  AS INTEGER ) as BUFFER_LENGTH, " +
                plainTail + " CAST( CASE    " + source +
                "    WHEN 70 THEN -400    WHEN 17 then -450    WHEN -100 then -3  WHEN 93 THEN 1  "
                "WHEN 17 then -450  WHEN -2 THEN 1  WHEN -3 THEN 12  WHEN -4 THEN -1  WHEN -98 "
                "THEN -99    ELSE " +
                sqlSource +
                " END AS SMALLINT ) as SQL_DATA_TYPE,  CAST( CASE DATA_TYPE  WHEN 93 THEN NULL   "
                "ELSE SQL_DATETIME_SUB END  AS SMALLINT ) as SQL_DATETIME_SUB,  CAST( CASE "
                "DATA_TYPE  WHEN 93 THEN 26   ELSE CHAR_OCTET_LENGTH END  AS INTEGER ) as "
                "CHAR_OCTET_LENGTH,  ORDINAL_POSITION, IS_NULLABLE FROM CATS.COLUMNS " +
                where);

  // An empty schema is the user's too; a quote in a name stays a value.
  const Call quoted = [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, arg(""), SQL_NTS, arg("T' OR '1'='1"), SQL_NTS, nullptr, 0);
  };
  sent = sentBy(views.server, *views.dbc, quoted);
  EXPECT_THAT(sent.text,
              ::testing::EndsWith("FROM SYSJVQ.SQLCOLUMNS WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? "
                                  "ORDER BY 1,2,3,17 FOR FETCH ONLY"));
  EXPECT_EQ(sent.values, (std::vector<std::string>{"TESTER", "T' OR '1'='1"}));

  // The current schema that the application set stands for a schema not given, and only then.
  std::string current = "hr";
  ASSERT_EQ(SQLSetConnectAttr(*views.dbc, SQL_ATTR_CURRENT_SCHEMA, current.data(), SQL_NTS),
            SQL_SUCCESS)
      << views.dbc->message();
  for (const auto& [schema, expected] :
       {std::pair<const char*, const char*>{nullptr, "HR"}, {"S", "S"}}) {
    sent = sentBy(views.server, *views.dbc, [schema](SQLHSTMT s) {
      return SQLColumns(s, nullptr, 0, arg(schema), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
    });
    EXPECT_EQ(sent.values, (std::vector<std::string>{expected, "T"}));
  }

  // In upper case in letters of every language, as the server names a schema.
  current = "\u00e9t\u00e9";
  ASSERT_EQ(SQLSetConnectAttr(*views.dbc, SQL_ATTR_CURRENT_SCHEMA, current.data(), SQL_NTS),
            SQL_SUCCESS)
      << views.dbc->message();
  sent = sentBy(views.server, *views.dbc, [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0);
  });
  EXPECT_EQ(sent.values, (std::vector<std::string>{"\u00c9T\u00c9", "T"}));
}

// SQLStatistics reads the view of the indexes, which carries each table's own row too.
TEST(CatalogCalls, StatisticsAreAskedWithASelectOfTheIndexes) {
  const Call unique = [](SQLHSTMT s) {
    return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_UNIQUE,
                         SQL_QUICK);
  };
  const Call all = [](SQLHSTMT s) {
    return SQLStatistics(s, arg("C"), SQL_NTS, nullptr, 0, arg("T;"), SQL_NTS, SQL_INDEX_ALL,
                         SQL_ENSURE);
  };
  const std::string select =
      "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, INDEX_NAME, "
      "SYSIND.TYPE, ORDINAL_POSITION, COLUMN_NAME, CASE WHEN ASC_OR_DESC='I' THEN NULL ELSE "
      "ASC_OR_DESC END AS ASC_OR_DESC, INTEGER((CASE WHEN CARDINALITY > 2147483647  THEN "
      "2147483647 ELSE CARDINALITY END)) AS CARDINALITY, PAGES, FILTER_CONDITION ";
  const std::string uniqueWhere =
      "WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND ( NON_UNIQUE = ? OR NON_UNIQUE IS NULL ) "
      "ORDER BY 4,7,5,6,8";
  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar}}}};

  Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;");
  views.server.on("STATISTICS", rows);
  Sent sent = sentBy(views.server, *views.dbc, unique);
  EXPECT_EQ(sent.text,
            select + " FROM SYSJVQ.SQLSTATISTICS SYSIND " + uniqueWhere + " FOR FETCH ONLY");
  EXPECT_EQ(sent.values, (std::vector<std::string>{"S", "T", "0"}));
  std::string cats = "CATS";
  ASSERT_EQ(SQLSetConnectAttr(*views.dbc, SQL_ATTR_CLISCHEMA, cats.data(), SQL_NTS), SQL_SUCCESS);
  sent = sentBy(views.server, *views.dbc, all);
  EXPECT_EQ(sent.text, select +
                           " FROM CATS.TSTATISTICS SYSIND WHERE TABLE_CAT = ? AND TABLE_SCHEM = ? "
                           "AND TABLE_NAME = ? ORDER BY 4,7,5,6,8 FOR FETCH ONLY");
  // The schema is the user's where none is given.
  EXPECT_EQ(sent.values, (std::vector<std::string>{"C", "TESTER", "T;"}));

  Connected inlined(ServerIdentity::open("07010"));
  inlined.server.on("SYSJVQ.SQL", rows);
  sent = sentBy(inlined.server, *inlined.dbc, unique);
  EXPECT_THAT(sent.text,
              ::testing::StartsWith(
                  "WITH SYSJVQ.SQLSTATISTICS ( TABLE_CAT, TABLE_SCHEM, TABLE_NAME, "
                  "NON_UNIQUE, INDEX_QUALIFIER, INDEX_NAME, TYPE, ORDINAL_POSITION, "
                  "COLUMN_NAME, ASC_OR_DESC, CARDINALITY, PAGES, FILTER_CONDITION ) AS ( "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("TABLE(SYSPROC.BASE_TABLE(A.CREATOR, A.NAME))"));
  EXPECT_THAT(sent.text, ::testing::EndsWith(") " + select + " FROM SYSJVQ.SQLSTATISTICS SYSIND " +
                                             uniqueWhere));
}

// SQLForeignKeys restricts each side that names a table, and sorts by the other side.
TEST(CatalogCalls, ForeignKeysAreAskedWithASelectOfEitherSide) {
  const std::string select =
      "SELECT PKTABLE_CAT, PKTABLE_SCHEM, PKTABLE_NAME, PKCOLUMN_NAME, FKTABLE_CAT, FKTABLE_SCHEM, "
      "FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE, FK_NAME, PK_NAME, "
      "DEFERRABILITY FROM SYSJVQ.SQLFOREIGNKEYS ";
  const Answer rows{.query = {.columns = {{"PKTABLE_CAT", WireType::Varchar}}}};
  Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;");
  views.server.on("FOREIGNKEYS", rows);
  const struct {
    Call call;
    std::string where;
    std::vector<std::string> values;
  } cases[] = {
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("S"), SQL_NTS, arg("P"), SQL_NTS, arg("C"),
                               SQL_NTS, nullptr, 0, arg("F"), SQL_NTS);
       },
       "WHERE PKTABLE_SCHEM = ? AND PKTABLE_NAME = ? AND FKTABLE_SCHEM = ? AND FKTABLE_NAME = ? "
       "AND FKTABLE_CAT = ? ORDER BY 5,6,7,9",
       {"S", "P", "TESTER", "F", "C"}},
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, arg("S"), SQL_NTS,
                               arg("F"), SQL_NTS);
       },
       "WHERE FKTABLE_SCHEM = ? AND FKTABLE_NAME = ? ORDER BY 1,2,3,9",
       {"S", "F"}},
      // *ALL asks for the table in every schema.
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("*ALL"), SQL_NTS, arg("P"), SQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0);
       },
       "WHERE PKTABLE_NAME = ? ORDER BY 5,6,7,9",
       {"P"}},
  };
  for (const auto& c : cases) {
    const Sent sent = sentBy(views.server, *views.dbc, c.call);
    EXPECT_EQ(sent.text, select + c.where + " FOR FETCH ONLY");
    EXPECT_EQ(sent.values, c.values);
  }

  Connected inlined(ServerIdentity::open("07010"));
  inlined.server.on("SYSJVQ.SQL", rows);
  const Sent sent = sentBy(inlined.server, *inlined.dbc, cases[1].call);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH  SYSJVQ.SQLFOREIGNKEYS ( PKTABLE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::EndsWith(") " + select + cases[1].where));
}

// The privileges, the procedures and their parameters, and the row identifiers are read from the
// catalog views; each argument is a value, and patterns are compared by LIKE only where they hold
// a wildcard.
TEST(CatalogCalls, PrivilegesAndRoutinesAreAskedWithASelectOfTheirViews) {
  const std::string odbcTypes =
      " SMALLINT( CASE DATA_TYPE    WHEN 70 THEN -400    WHEN 17 then -450    WHEN -100 then -3    "
      "ELSE DATA_TYPE END )  as DATA_TYPE,  TYPE_NAME,  COLUMN_SIZE, ";
  const struct {
    std::string keywords;
    Call call;
    std::string text;
    std::vector<std::string> values;
  } cases[] = {
      {"",
       [](SQLHSTMT s) {
         return SQLTablePrivileges(s, nullptr, 0, arg("S\\_1"), SQL_NTS, arg("T%"), SQL_NTS);
       },
       "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, GRANTOR, GRANTEE, PRIVILEGE, IS_GRANTABLE  FROM "
       "SYSJVQ.SQLTABLEPRIVILEGES WHERE TABLE_SCHEM = ? AND TABLE_NAME LIKE ? ESCAPE '\\' AND "
       "GRANTEE <> 'PUBLIC' ORDER BY 1,2,3,6,4,5",
       {"S_1", "T%"}},
      // The keywords' lists are the connection's own text; DBName is a value.
      {"GrantorList='A','B';GranteeList='C';ReportPublicPrivileges=1;DBName=DB1;",
       [](SQLHSTMT s) { return SQLTablePrivileges(s, nullptr, 0, nullptr, 0, nullptr, 0); },
       "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, GRANTOR, GRANTEE, PRIVILEGE, IS_GRANTABLE  FROM "
       "SYSJVQ.SQLTABLEPRIVILEGES WHERE DBNAME = ? AND GRANTOR IN ('A','B') AND GRANTEE IN ('C') "
       "ORDER BY 1,2,3,6,4,5",
       {"DB1"}},
      // The table of SQLColumnPrivileges is one name, in the user's schema where none is given.
      {"",
       [](SQLHSTMT s) {
         return SQLColumnPrivileges(s, nullptr, 0, nullptr, 0, arg("T_' OR '1'='1"), SQL_NTS,
                                    arg("C\\_1"), SQL_NTS);
       },
       "SELECT TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, GRANTOR, GRANTEE, PRIVILEGE, "
       "IS_GRANTABLE  FROM SYSJVQ.SQLCOLPRIVILEGES WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND "
       "COLUMN_NAME = ? AND GRANTEE <> 'PUBLIC' ORDER BY 1,2,3,4,7",
       {"TESTER", "T_' OR '1'='1", "C_1"}},
      {"",
       [](SQLHSTMT s) {
         return SQLProcedures(s, arg("C"), SQL_NTS, arg("S"), SQL_NTS, arg("MY\\_PROC"), SQL_NTS);
       },
       "SELECT PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, NUM_INPUT_PARAMS, "
       "NUM_OUTPUT_PARAMS, NUM_RESULT_SETS, REMARKS, PROCEDURE_TYPE  FROM SYSJVQ.SQLPROCEDURES "
       "WHERE PROCEDURE_CAT = ? AND PROCEDURE_SCHEM = ? AND PROCEDURE_NAME = ? ORDER BY 1,2,3",
       {"C", "S", "MY_PROC"}},
      // Where "_" is no wildcard, a name with "%" has its underscores escaped.
      {"Underscore=0;",
       [](SQLHSTMT s) {
         return SQLProcedures(s, nullptr, 0, arg("%"), SQL_NTS, arg("MY_P%"), SQL_NTS);
       },
       "SELECT PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, NUM_INPUT_PARAMS, "
       "NUM_OUTPUT_PARAMS, NUM_RESULT_SETS, REMARKS, PROCEDURE_TYPE  FROM SYSJVQ.SQLPROCEDURES "
       "WHERE PROCEDURE_NAME LIKE ? ESCAPE '\\' ORDER BY 1,2,3",
       {"MY\\_P%"}},
      {"",
       [](SQLHSTMT s) {
         return SQLProcedureColumns(s, nullptr, 0, arg("S%"), SQL_NTS, arg("P"), SQL_NTS, arg("%"),
                                    SQL_NTS);
       },
       "SELECT PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, COLUMN_NAME, COLUMN_TYPE, " +
           odbcTypes +
           " BUFFER_LENGTH,  CAST(DECIMAL_DIGITS AS SMALLINT) AS DECIMAL_DIGITS,  CAST( "
           "NUM_PREC_RADIX AS SMALLINT ) AS NUM_PREC_RADIX,  NULLABLE, REMARKS, COLUMN_DEF,  CASE "
           "WHEN SQL_DATA_TYPE = 17 THEN -450  WHEN SQL_DATA_TYPE = 70 THEN -400  WHEN "
           "SQL_DATA_TYPE = -100 then -3  ELSE SQL_DATA_TYPE END  as SQL_DATA_TYPE,  "
           "SQL_DATETIME_SUB,  CHAR_OCTET_LENGTH,  CAST(ORDINAL_POSITION AS INTEGER) AS "
           "ORDINAL_POSITION, IS_NULLABLE  FROM SYSJVQ.SQLPROCEDURECOLS WHERE PROCEDURE_SCHEM LIKE "
           "? ESCAPE '\\' AND PROCEDURE_NAME = ? ORDER BY PROCEDURE_CAT, PROCEDURE_SCHEM, "
           "PROCEDURE_NAME, SPECIFIC_NAME, ORDINAL_POSITION",
       {"S%", "P"}},
      {"",
       [](SQLHSTMT s) {
         return SQLSpecialColumns(s, SQL_ROWVER, arg("C"), SQL_NTS, nullptr, 0, arg("T;"), SQL_NTS,
                                  SQL_SCOPE_CURROW, SQL_NO_NULLS);
       },
       "SELECT SCOPE, COLUMN_NAME, " + odbcTypes +
           " BUFFER_LENGTH,  DECIMAL_DIGITS, PSEUDO_COLUMN  FROM SYSJVQ.SQLSPECIALCOLUMNS WHERE "
           "TABLE_SCHEM = ? AND TABLE_NAME = ? AND SCOPE >= ? AND PSEUDO_COLUMN = 2 AND TABLE_CAT "
           "= "
           "? AND NULLABLE = 0 ORDER BY 1,2",
       {"TESTER", "T;", "0", "C"}},
  };
  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar}}}};
  for (const auto& c : cases) {
    Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;" + c.keywords);
    views.server.on("SYSJVQ.SQL", rows);
    const Sent sent = sentBy(views.server, *views.dbc, c.call);
    EXPECT_EQ(sent.text, c.text + " FOR FETCH ONLY") << c.keywords;
    EXPECT_EQ(sent.values, c.values) << c.text;
  }
}

// The same queries read CLISchema's tables, or the views defined inline over the base catalog,
// whose rows have no SPECIFIC_NAME to order the parameters by.
TEST(CatalogCalls, PrivilegesAndRoutinesAreAskedOfEverySource) {
  const Call privileges = [](SQLHSTMT s) {
    return SQLColumnPrivileges(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  const Call procedures = [](SQLHSTMT s) {
    return SQLProcedures(s, nullptr, 0, arg("S"), SQL_NTS, nullptr, 0);
  };
  const Call parameters = [](SQLHSTMT s) {
    return SQLProcedureColumns(s, nullptr, 0, nullptr, 0, arg("P"), SQL_NTS, nullptr, 0);
  };
  const Call identifiers = [](SQLHSTMT s) {
    return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS,
                             SQL_SCOPE_CURROW, SQL_NULLABLE);
  };
  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar}}}};
  // The keyword names the schema as the attribute does.
  Connected schema(ServerIdentity::midrange(), "UseSchemaQueries=1;CLISchema=CATS;");
  schema.server.on("CATS.", rows);
  const struct {
    Call call;
    std::string source;
  } fromSchema[] = {
      {privileges, " FROM CATS.COLUMNPRIVILEGES WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? "},
      {procedures, " FROM CATS.PROCEDURES WHERE PROCEDURE_SCHEM = ? ORDER BY 1,2,3"},
      {parameters, " FROM CATS.PROCEDURECOLUMNS WHERE PROCEDURE_NAME = ? ORDER BY "},
      {identifiers, " FROM CATS.SPECIALCOLUMNS WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND "},
  };
  for (const auto& c : fromSchema)
    EXPECT_THAT(sentBy(schema.server, *schema.dbc, c.call).text, ::testing::HasSubstr(c.source));
  Connected ignored(ServerIdentity::midrange(),
                    "UseSchemaQueries=1;CLISchema=CATS;IgnoreCLISchema=1;");
  ignored.server.on("SYSJVQ.", rows);
  EXPECT_THAT(sentBy(ignored.server, *ignored.dbc, procedures).text,
              ::testing::HasSubstr(" FROM SYSJVQ.SQLPROCEDURES "));

  Connected inlined(ServerIdentity::open("07010"));
  inlined.server.on("SYSJVQ.SQL", rows);
  Sent sent = sentBy(inlined.server, *inlined.dbc, privileges);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH  SYSJVQ.SQLCOLPRIVILEGES ( TABLE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("FROM SYSJVQ.SYSCOLAUTH P, SYSJVQ.SYSCOLUMNS C "));
  EXPECT_THAT(sent.text, ::testing::EndsWith(
                             "IS_GRANTABLE  FROM SYSJVQ.SQLCOLPRIVILEGES WHERE TABLE_SCHEM = ? AND "
                             "TABLE_NAME = ? AND GRANTEE <> 'PUBLIC' ORDER BY 1,2,3,4,7"));
  EXPECT_EQ(sent.values, (std::vector<std::string>{"S", "T"}));
  sent = sentBy(inlined.server, *inlined.dbc, procedures);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH IN ( ROUTINESCHEMA, ROUTINENAME, INCOUNT ) "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr(" ,  SYSJVQ.SQLPROCEDURES ( PROCEDURE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::EndsWith(
                             "PROCEDURE_TYPE  FROM SYSJVQ.SQLPROCEDURES WHERE PROCEDURE_SCHEM = ? "
                             "ORDER BY 1,2,3"));
  // The row identifiers: the identity column, else the primary key, else the narrowest unique
  // index, from a view of the columns of its own.
  sent = sentBy(inlined.server, *inlined.dbc, identifiers);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH TYPEINTS ( TYPEINT, COLTYPE ) AS (  VALUES "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("(SMALLINT(24), CHAR('DECFLOAT', 8)) ),  "
                                              "SYSJVQ.SQLCOLUMNS (  TABLE_CAT, "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("), OPTIMALINDEXES ( NAME, CREATOR ) AS ( "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr(") ,  SYSJVQ.SQLSPECIALCOLUMNS ( SCOPE, "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr("TABLE_SCHEMA(T.NAME, T.CREATOR) = C.TBCREATOR"));
  EXPECT_THAT(sent.text,
              ::testing::EndsWith("PSEUDO_COLUMN  FROM SYSJVQ.SQLSPECIALCOLUMNS WHERE TABLE_SCHEM "
                                  "= ? AND TABLE_NAME = ? AND SCOPE >= ? ORDER BY 1,2"));
  EXPECT_EQ(sent.values, (std::vector<std::string>{"S", "T", "0"}));
  sent = sentBy(inlined.server, *inlined.dbc, parameters);
  EXPECT_THAT(sent.text, ::testing::StartsWith("WITH  SYSJVQ.SQLPROCEDURECOLS ( PROCEDURE_CAT, "));
  // A CHARACTER parameter is a JDBC CHAR, or BINARY without a code page.
  EXPECT_THAT(sent.text,
              ::testing::HasSubstr("WHEN PARM.TYPENAME = 'CHARACTER' AND PARM.CODEPAGE = 0 "
                                   "THEN -2 WHEN PARM.TYPENAME = 'VARCHAR'"));
  EXPECT_THAT(sent.text, ::testing::EndsWith(
                             " FROM SYSJVQ.SQLPROCEDURECOLS WHERE PROCEDURE_NAME = ? ORDER BY "
                             "PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, ORDINAL_POSITION"));
}

// OLE DB's rowsets name their own columns and order them by catalog, schema and name; the
// catalog is the server's name.
TEST(CatalogCalls, AnOleDbApplicationGetsItsRowsets) {
  const Answer rows{.query = {.columns = {{"TABLE_CAT", WireType::Varchar}}}};
  Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;", oleDbApp);
  views.server.on("SYSJVQ.SQL", rows);
  const struct {
    Call call;
    std::string start, end;
    std::vector<std::string> values;
  } cases[] = {
      {[](SQLHSTMT s) { return SQLTablePrivileges(s, nullptr, 0, arg("S"), SQL_NTS, nullptr, 0); },
       "SELECT   GRANTOR,   GRANTEE,   VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG,   TABLE_SCHEM "
       "AS TABLE_SCHEMA,   "
       "TABLE_NAME,   CAST( PRIVILEGE AS VARCHAR(128) ) AS PRIVILEGE_TYPE,   CAST( CASE "
       "IS_GRANTABLE               WHEN 'YES' THEN -1               ELSE 0             END AS "
       "SMALLINT ) AS IS_GRANTABLE  FROM ",
       "ORDER BY 3,4,5,6 FOR FETCH ONLY",
       {"S"}},
      {[](SQLHSTMT s) { return SQLProcedures(s, nullptr, 0, arg("S"), SQL_NTS, nullptr, 0); },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS PROCEDURE_CATALOG,   PROCEDURE_SCHEM AS "
       "PROCEDURE_SCHEMA,   "
       "PROCEDURE_NAME,   CAST( PROCEDURE_TYPE + 1 AS SMALLINT ) AS PROCEDURE_TYPE,   CAST( NULL "
       "AS "
       "VARCHAR(128) ) AS PROCEDURE_DEFINITN,   REMARKS AS DESCRIPTION,   CAST( NULL AS DATE ) AS "
       "DATE_CREATED,   CAST( NULL AS DATE ) AS DATE_MODIFIED  FROM ",
       "ORDER BY 1,2,3 FOR FETCH ONLY",
       {"S"}},
      {[](SQLHSTMT s) {
         return SQLProcedureColumns(s, nullptr, 0, nullptr, 0, arg("P"), SQL_NTS, nullptr, 0);
       },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS PROCEDURE_CATALOG,   PROCEDURE_SCHEM AS "
       "PROCEDURE_SCHEMA,   "
       "PROCEDURE_NAME,   COLUMN_NAME AS PARAMETER_NAME,   ",
       " TYPE_NAME,   CAST( NULL AS VARCHAR(128) ) AS LOCAL_TYPE_NAME  FROM "
       "SYSJVQ.SQLPROCEDURECOLS WHERE PROCEDURE_NAME = ? ORDER BY 1,2,3 FOR FETCH ONLY",
       {"P"}},
      {[](SQLHSTMT s) {
         return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
       },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG,   TABLE_SCHEM AS TABLE_SCHEMA,   "
       "TABLE_NAME,   COLUMN_NAME,   CAST( NULL AS VARCHAR(16) ) AS COLUMN_GUID,   ",
       "REMARKS AS DESCRIPTION FROM SYSJVQ.SQLCOLUMNS WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? "
       "ORDER BY 1,2,3,4 FOR FETCH ONLY",
       {"S", "T"}},
      // The indexes, without the table's own row.
      {[](SQLHSTMT s) {
         return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_ALL,
                              SQL_QUICK);
       },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG,   TABLE_SCHEM AS TABLE_SCHEMA,   "
       "TABLE_NAME,   VARCHAR(CURRENT SERVER,128) AS INDEX_CATALOG,   INDEX_QUALIFIER AS "
       "INDEX_SCHEMA,   ",
       "INTEGRATED  FROM SYSJVQ.SQLSTATISTICS SYSIND WHERE TABLE_SCHEM = ? AND TABLE_NAME = ? AND "
       "TYPE <> 0 ORDER BY 8,10,4,5,6,17 FOR FETCH ONLY",
       {"S", "T"}},
      // Or the table's own row alone.
      {[](SQLHSTMT s) {
         SQLSetStmtAttr(s, SQL_ATTR_OLEDB_STATSMODE, reinterpret_cast<SQLPOINTER>(2), 0);
         return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_ALL,
                              SQL_QUICK);
       },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS TABLE_CATALOG,   TABLE_SCHEM AS TABLE_SCHEMA,   "
       "TABLE_NAME,   CARDINALITY  FROM SYSJVQ.SQLSTATISTICS SYSIND ",
       "TYPE = 0 ORDER BY 1,2,3 FOR FETCH ONLY",
       {"S", "T"}},
      {[](SQLHSTMT s) {
         return SQLForeignKeys(s, nullptr, 0, arg("S"), SQL_NTS, arg("P"), SQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0);
       },
       "SELECT   VARCHAR(CURRENT SERVER,128) AS PK_TABLE_CATALOG,   PKTABLE_SCHEM AS "
       "PK_TABLE_SCHEMA,   ",
       "PK_NAME,   FK_NAME,   CAST( CASE DEFERRABILITY WHEN 5 THEN 1 WHEN 6 THEN 2 WHEN 7 THEN 3 "
       "ELSE 0 END AS SMALLINT ) AS DEFERRABILITY FROM SYSJVQ.SQLFOREIGNKEYS WHERE PKTABLE_SCHEM "
       "= ? AND PKTABLE_NAME = ? ORDER BY 7,8,9 FOR FETCH ONLY",
       {"S", "P"}},
  };
  for (const auto& c : cases) {
    const Sent sent = sentBy(views.server, *views.dbc, c.call);
    EXPECT_THAT(sent.text, ::testing::StartsWith(c.start));
    EXPECT_THAT(sent.text, ::testing::EndsWith(c.end));
    EXPECT_EQ(sent.values, c.values) << c.start;
  }
  // The type indicators of OLE DB: strings as wide strings unless the application says otherwise.
  const Sent sent = sentBy(views.server, *views.dbc, cases[2].call);
  EXPECT_THAT(sent.text, ::testing::HasSubstr(" CAST( CASE DATA_TYPE  WHEN 1 THEN 130 "));
  EXPECT_THAT(sent.text, ::testing::HasSubstr(" WHEN 93 THEN 135 "));
}

// The server knows how long each of its row identifiers lasts and says so in SCOPE: every scope,
// under every isolation, is asked of it, and none is answered empty on the client.
TEST(CatalogCalls, EveryScopeOfARowIdentifierIsAskedOfTheServer) {
  const struct {
    SQLUSMALLINT scope;
    SQLULEN isolation;
  } cases[] = {
      {SQL_SCOPE_SESSION, SQL_TXN_SERIALIZABLE},
      {SQL_SCOPE_TRANSACTION, SQL_TXN_READ_COMMITTED},
      {SQL_SCOPE_TRANSACTION, SQL_TXN_REPEATABLE_READ},
      {SQL_SCOPE_CURROW, SQL_TXN_READ_UNCOMMITTED},
  };
  Connected on(ServerIdentity::open());
  for (const auto& c : cases) {
    on.server.forgetRequests();
    Stmt stmt(*on.dbc);
    ASSERT_EQ(
        SQLSetStmtAttr(stmt, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(c.isolation), 0),
        SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, arg("S"), SQL_NTS,
                                                arg("T"), SQL_NTS, c.scope, SQL_NULLABLE)))
        << stmt.message();
    EXPECT_EQ(on.server.requests(drda::CodePoint::EXCSQLSTT).size(), 1U) << c.scope;
  }
}

// The extended forms name a module, which the server's procedure takes as its last option; a
// module that would add options of its own is refused, and only the open family from 9.7 on
// knows modules.
TEST(CatalogCalls, TheExtendedFormsNameAModule) {
  Connected on(ServerIdentity::open());
  Wide module(u"M2");
  const struct {
    Call call;
    std::string text;
    std::vector<std::string> values;
  } cases[] = {
      {[](SQLHSTMT s) {
         return SQLExtendedProcedures(s, nullptr, 0, arg("S"), SQL_NTS, arg("P%"), SQL_NTS,
                                      arg("M1"), SQL_NTS);
       },
       "CALL SYSJVQ.SQLPROCEDURES(?,?,?,?)",
       {"NULL", "S", "P%", odbc + "MODULENAME=M1;"}},
      {[](SQLHSTMT s) {
         return SQLExtendedProcedures(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
       },
       "CALL SYSJVQ.SQLPROCEDURES(?,?,?,?)",
       {"NULL", "NULL", "NULL", odbc + "MODULENAME=;"}},
      {[&](SQLHSTMT s) {
         return SQLExtendedProcedureColumnsW(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                             module.get(), SQL_NTS);
       },
       "CALL SYSJVQ.SQLPROCEDURECOLS(?,?,?,?,?)",
       {"NULL", "NULL", "NULL", "NULL", odbc + describe + typeMappings + "MODULENAME=M2;"}},
  };
  for (const auto& c : cases) {
    const Sent sent = sentBy(on.server, *on.dbc, c.call);
    EXPECT_EQ(sent.text, c.text);
    EXPECT_EQ(sent.values, c.values) << c.text;
  }

  const struct {
    ServerIdentity identity;
    const char* module;
    std::string sqlstate;
  } refusals[] = {
      {ServerIdentity::open(), "M;CLISCHEMA=\"X\"", "HY009"},
      {ServerIdentity::open(), "M=1", "HY009"},
      {ServerIdentity::open("09050"), "M", "HYC00"},
      {ServerIdentity::midrange(), "M", "HYC00"},
  };
  for (const auto& r : refusals) {
    Connected other(r.identity);
    other.server.forgetRequests();
    Stmt stmt(*other.dbc);
    EXPECT_EQ(SQLExtendedProcedureColumns(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("P"), SQL_NTS,
                                          nullptr, 0, arg(r.module), SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), r.sqlstate) << r.module;
    EXPECT_TRUE(other.server.requests(drda::CodePoint::EXCSQLSTT).empty());
  }
}

// The trace shows the query that a catalog function wrote, under the function's name.
TEST(CatalogCalls, TheTraceShowsTheQueryWritten) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8catalog" + std::to_string(getpid()) + ".trc");
  const std::string on =
      "trace=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" + file.string();
  {
    Connected views(ServerIdentity::midrange(), "UseSchemaQueries=1;");
    views.server.on("SYSJVQ.SQL", Answer{.query = {.columns = {{"X", WireType::Varchar}}}});
    ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
    sentBy(views.server, *views.dbc,
           [](SQLHSTMT s) { return SQLProcedures(s, nullptr, 0, arg("S"), SQL_NTS, nullptr, 0); });
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  }
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  EXPECT_THAT(text.str(),
              ::testing::ContainsRegex(
                  "SQLProcedures1\\( pszSqlStmt=\"SELECT PROCEDURE_CAT, PROCEDURE_SCHEM"));
}

// Under Patch1 0x8000 SQLSpecialColumns takes a schema of one blank for none: the user's own.
TEST(CatalogCalls, ABlankSchemaCanStandForTheDefaultOne) {
  const Call special = [](SQLHSTMT s) {
    return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, arg(" "), SQL_NTS, arg("T"), SQL_NTS,
                             SQL_SCOPE_CURROW, SQL_NO_NULLS);
  };
  for (const auto& [keywords, schema] :
       {std::pair<std::string, std::string>{"Patch1=32768;", "TESTER"}, {"", " "}}) {
    Connected on(ServerIdentity::open(), keywords);
    const Sent sent = sentBy(on.server, *on.dbc, special);
    ASSERT_GT(sent.values.size(), 2u) << keywords;
    EXPECT_EQ(sent.values[2], schema) << keywords;
  }
}

// The keywords that tune the catalog reach the procedure in its options.
TEST(CatalogCalls, TheKeywordsOfTheCatalogBecomeOptions) {
  const Call tables = [](SQLHSTMT s) {
    return SQLTables(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0);
  };
  const Call columns = [](SQLHSTMT s) {
    return SQLColumns(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  };
  const auto columnsOf = [](const char* schema) -> Call {
    return [schema](SQLHSTMT s) {
      return SQLColumns(s, nullptr, 0, arg(schema), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
    };
  };
  const Call columnsOfAll = columnsOf("%"), columnsOfBlank = columnsOf(" ");
  const Call privileges = [](SQLHSTMT s) {
    return SQLTablePrivileges(s, nullptr, 0, arg("S"), SQL_NTS, nullptr, 0);
  };
  const Call statistics = [](SQLHSTMT s) {
    return SQLStatistics(s, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS, SQL_INDEX_ALL,
                         SQL_QUICK);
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
      {"CursorHold=0;", columns, odbc + "CURSORHOLD=0;" + describe + typeMappings},
      {"FloatPrecRadix=10;ConvertToLong=0;", columns,
       odbc + "FLTPRECRADIX=10;GRAPHIC=1;REPORTUDTS=0;CONVERTTOLONG=0;" + typeMappings},
      // Each function has its own order, and the privileges name two items twice.
      {"DBName=DB1;CursorHold=0;", columns,
       odbc + "DBNAME=DB1;CURSORHOLD=0;" + describe + typeMappings},
      {"DBName=DB1;RetCatalogAsCurrServer=1;", statistics, odbc + "RETCAT=1;DBNAME=DB1;"},
      {"SysSchema=MYCAT;ReturnAliases=0;", privileges,
       odbc +
           "REPORTPUBLICPRIVILEGES=0;SYSSCHEMA=MYCAT;RETURNALIAS=0;SYSSCHEMA=MYCAT;RETURNALIAS=0;"},
      // The privileges' own lists, and whether PUBLIC's grants count.
      {"GrantorList='A','B';GranteeList='C';ReportPublicPrivileges=1;", privileges,
       odbc + "REPORTPUBLICPRIVILEGES=1;GRANTORLIST=\"'A','B'\";GRANTEELIST=\"'C'\";"},
      {"BitData=0;", columns,
       odbc + describe +
           "TYPEMAPPINGS=BINARY:CHAR,VARBINARY:VARCHAR,LONGVARBINARY:LONGVARCHAR,BLOB:CLOB,"
           "UDT:LUWUDT,ROWID:VARCHAR;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;"},
      {"TypeMappings=DATE:CHAR;", columns,
       odbc + describe + "TYPEMAPPINGS=DATE:CHAR;SUPPORTEDNEWTYPES=XML,DECFLOAT,VARBINARY;"},
      // Patch2 68 drops the schema list; SQLColumns keeps it while no schema is named.
      {"SchemaList='A';Patch2=68;", tables, odbc},
      {"SchemaList='A';Patch2=68;", columns, odbc + describe + typeMappings},
      {"SchemaList='A';Patch2=68;", columnsOfAll,
       odbc + "SCHEMALIST=\"'A'\";" + describe + typeMappings},
      {"SchemaList='A';Patch2=68;Patch1=32768;", columnsOfBlank,
       odbc + "SCHEMALIST=\"'A'\";" + describe + typeMappings},
      {"SchemaList='A';Patch2=68;", columnsOfBlank, odbc + describe + typeMappings},
  };
  for (const auto& c : cases) {
    Connected on(ServerIdentity::open(), c.keywords);
    const Sent sent = sentBy(on.server, *on.dbc, c.call);
    ASSERT_FALSE(sent.values.empty()) << c.keywords;
    EXPECT_EQ(sent.values.back(), c.options) << c.keywords;
  }
}

// The option string is kept with the connection from call to call: each change of what it is made
// of between two calls, of the connection, the statement or the keywords of a new connect, shows
// in the next call's options, and a change undone shows undone.
TEST(CatalogCalls, TheOptionsFollowEachChangeBetweenCalls) {
  const std::string keywords = "SchemaList='A',CURRENT SQLID;CurrentSchema=hr;";
  Connected on(ServerIdentity::open(), keywords);
  const auto tablesWith = [](intptr_t hold) -> Call {
    return [hold](SQLHSTMT s) {
      EXPECT_EQ(SQLSetStmtAttr(s, SQL_ATTR_CURSOR_HOLD, reinterpret_cast<SQLPOINTER>(hold), 0),
                SQL_SUCCESS);
      return SQLTables(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0);
    };
  };
  const Call held = tablesWith(1), notHeld = tablesWith(0);
  const auto setText = [&](SQLINTEGER attribute, std::string value) {
    return [&on, attribute, value]() mutable {
      ASSERT_EQ(SQLSetConnectAttr(*on.dbc, attribute, value.data(), SQL_NTS), SQL_SUCCESS)
          << on.dbc->message();
    };
  };
  const auto connectWith = [&](std::string more) {
    return [&on, more] {
      ASSERT_EQ(SQLDisconnect(*on.dbc), SQL_SUCCESS);
      ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(*on.dbc, on.server.connectionString() + more)))
          << on.dbc->message();
    };
  };
  const std::string listed = "SCHEMALIST=\"'A','HR'\";";
  const struct {
    const char* change;
    std::function<void()> make;
    Call call;
    std::string options;
  } steps[] = {
      {"none", [] {}, held, odbc + listed},
      {"the same call again", [] {}, held, odbc + listed},
      {"the statement's cursor not held", [] {}, notHeld, odbc + "CURSORHOLD=0;" + listed},
      {"held again", [] {}, held, odbc + listed},
      {"the current schema", setText(SQL_ATTR_CURRENT_SCHEMA, "fin"), held,
       odbc + "SCHEMALIST=\"'A','FIN'\";"},
      {"the CLI schema", setText(SQL_ATTR_CLISCHEMA, "CATS"), held,
       odbc + "SCHEMALIST=\"'A','FIN'\";CLISCHEMA=\"CATS\";"},
      {"the CLI schema cleared", setText(SQL_ATTR_CLISCHEMA, ""), held,
       odbc + "SCHEMALIST=\"'A','FIN'\";"},
      {"a connect with other keywords", connectWith("Dynamic=1;TableType='VIEW';"), held,
       odbc + "DYNAMIC=1;TABLETYPE=\"'VIEW'\";"},
      {"a connect with the first keywords", connectWith(keywords), held, odbc + listed},
  };
  for (const auto& step : steps) {
    step.make();
    const Sent sent = sentBy(on.server, *on.dbc, step.call);
    ASSERT_FALSE(sent.values.empty()) << step.change;
    EXPECT_EQ(sent.values.back(), step.options) << step.change;
  }
}

// On a midrange server the list's *USRLIBL stands for the schemas of the user's library list,
// which the server is asked for once; a schema argument outweighs the list, and *ALL lifts it.
TEST(CatalogCalls, TheLibraryListIsExpandedOnce) {
  const Answer libraries{.status = {466, "0100C"},
                         .resultSets = {{.columns = {{"TABLE_SCHEM", WireType::Varchar}},
                                         .rows = {{std::string("LIB1")}, {std::string("O'K")}}}}};
  Connected on(ServerIdentity::midrange(), "SchemaList='A',*USRLIBL,'B';");
  on.server.on("'*USRLIBL'", libraries);
  // The options of SQLTables, and how often the library list was asked for.
  const auto tables = [&](const char* schema) {
    on.server.forgetRequests();
    Stmt stmt(*on.dbc);
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, arg(schema), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS)
        << stmt.message();
    std::pair<std::string, size_t> sent{"", 0};
    for (const ReceivedRequest& r : on.server.requests(drda::CodePoint::EXCSQLSTT)) {
      if (r.sql.find("'*USRLIBL'") != std::string::npos) ++sent.second;
      if (r.sql.find("'*USRLIBL'") == std::string::npos && !r.parameters.empty())
        sent.first = r.parameters.back().bytes.value_or("NULL");
    }
    return sent;
  };
  const std::string expanded = odbc + "SCHEMALIST=\"'A','LIB1','O''K','B'\";";
  EXPECT_EQ(tables(nullptr), std::make_pair(expanded, size_t(1)));
  // Kept for later calls, unless CacheUsrLibL asks for another expansion.
  EXPECT_EQ(tables(nullptr), std::make_pair(expanded, size_t(0)));
  ASSERT_EQ(
      SQLSetConnectAttr(*on.dbc, SQL_ATTR_SCHEMALIST_RESTORE, reinterpret_cast<SQLPOINTER>(2), 0),
      SQL_SUCCESS);
  EXPECT_EQ(tables(nullptr), std::make_pair(expanded, size_t(1)));
  SQLINTEGER caching = -1;
  EXPECT_EQ(SQLGetConnectAttr(*on.dbc, SQL_ATTR_SCHEMALIST_RESTORE, &caching, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(caching, 0);
  // A schema of its own: the list gives way, for the connection.
  EXPECT_EQ(tables("S"), std::make_pair(odbc, size_t(0)));
  EXPECT_EQ(tables(nullptr), std::make_pair(odbc, size_t(0)));

  // *USRLIBL alone is the server's to expand, as the schema argument.
  Connected alone(ServerIdentity::midrange(), "SchemaList=*USRLIBL;");
  EXPECT_EQ(sentBy(alone.server, *alone.dbc,
                   [](SQLHSTMT s) {
                     return SQLTables(s, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0);
                   })
                .values,
            (std::vector<std::string>{"NULL", "*USRLIBL", "T", "NULL", odbc}));

  // A current schema that would make the expanded list too long for the server stays unreplaced.
  ResultSet many{.columns = {{"TABLE_SCHEM", WireType::Varchar}}};
  std::string schemas;
  for (char c = 'A'; c <= 'T'; ++c) {
    many.rows.push_back({std::string(100, c)});
    schemas += "'" + std::string(100, c) + "',";
  }
  Connected current(ServerIdentity::midrange(), "SchemaList=*USRLIBL,CURRENT SQLID;");
  current.server.on("'*USRLIBL'", {.status = {466, "0100C"}, .resultSets = {many}});
  const Sent sent = [&] {
    Stmt stmt(*current.dbc);
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, arg("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    const auto calls = current.server.requests(drda::CodePoint::EXCSQLSTT);
    return calls.empty()
               ? Sent{}
               : Sent{calls.back().sql, {calls.back().parameters.back().bytes.value_or("")}};
  }();
  ASSERT_EQ(sent.values.size(), 1U);
  EXPECT_EQ(sent.values[0], odbc + "SCHEMALIST=\"" + schemas + "CURRENT SQLID\";");

  // A midrange server of version 5 knows no library list.
  Connected older(ServerIdentity::midrange("05040"));
  Stmt stmt(*older.dbc);
  EXPECT_EQ(SQLTables(stmt, nullptr, 0, arg("*USRLIBL"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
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
      {"", odbc + describe + typeOptions},
      {"BitData=0;", odbc + describe + "BITDATA=0;" + typeOptions},
      {"MapDateDescribe=1;MapTimeDescribe=2;",
       odbc + describe + "MAPTIME=2;MAPDATE=1;" + typeOptions},
  };
  for (const auto& c : cases) {
    Connected on(ServerIdentity::midrange(), c.keywords);
    const Sent sent = sentBy(on.server, *on.dbc, columns);
    ASSERT_FALSE(sent.values.empty()) << c.keywords;
    EXPECT_EQ(sent.values.back(), c.options) << c.keywords;
  }
}

// A name's limit counts its characters, as the server does: a UTF-16 name of 128 letters of three
// bytes each in UTF-8 is sent, and one of 129 is refused before anything is sent. The application's
// code page is UTF-8, so that the euro signs are sent as they are.
TEST(CatalogCalls, AWideNameIsMeasuredInCharacters) {
  std::optional<Connected> made;
  {
    const CodePageVariable page("1208");
    made.emplace(ServerIdentity::open());
  }
  Connected& on = *made;
  on.server.forgetRequests();
  Stmt stmt(*on.dbc);
  std::u16string name(129, u'\u20AC');
  EXPECT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                       SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY090");
  EXPECT_TRUE(on.server.requests(drda::CodePoint::EXCSQLSTT).empty());
  name.resize(128);
  EXPECT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(name.data()),
                       SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(on.server.requests(drda::CodePoint::EXCSQLSTT).size(), 1u);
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

// The enumerations of SQLTables answer in the columns of SQLTables, under an ODBC 2 application's
// names too; the procedure called by the application itself answers in its own.
TEST(DerbyOdbc2, TheEnumerationsHaveTheNamesOfOdbc2) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
  struct Enumeration {
    const char *catalog, *schema, *types;
  };
  const Enumeration enumerations[] = {{"%", "", nullptr}, {"", "%", nullptr}, {"", "", "%"}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& [catalog, schema, types] : enumerations) {
      Stmt stmt(dbc);
      ASSERT_EQ(SQLTables(stmt, arg(catalog), SQL_NTS, arg(schema), SQL_NTS, arg(""), SQL_NTS,
                          types ? arg(types) : nullptr, types ? SQL_NTS : 0),
                SQL_SUCCESS)
          << stmt.message();
      EXPECT_THAT(columnNames(stmt, 5), ElementsAre("TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                                    "TABLE_TYPE", "REMARKS"))
          << catalog << schema << (types ? types : "") << round;
    }
    Stmt called(dbc);
    const char* call = "CALL SYSIBM.SQLTABLES('%', '', '', '', 'GETCATALOGS=1')";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(called, sqlText(call), SQL_NTS))) << called.message();
    EXPECT_THAT(columnNames(called, 1), ElementsAre("TABLE_CAT")) << round;
  }
}

}  // namespace
}  // namespace zn8::test
