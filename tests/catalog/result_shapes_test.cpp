// Each catalog result as ODBC 3 defines it: its columns' names and types in its order, then any
// that the server adds; the rows in its order; and every type code the one that SQLDescribeCol
// gives for the type, on Derby and on a server of another family that answers in its own shapes.
#include <gmock/gmock.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
using ::testing::ElementsAreArray;
using Value = std::optional<std::string>;
using Row = std::vector<Value>;
using Call = std::function<SQLRETURN(SQLHSTMT)>;

SQLCHAR* arg(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// Every row, each column read as text; a null is nullopt.
std::vector<Row> fetchAll(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::vector<Row> rows;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    Row& row = rows.emplace_back();
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      char buffer[512] = "";
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
      row.push_back(length == SQL_NULL_DATA ? Value() : Value(buffer));
    }
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

// Some columns (from 1) of every row, joined by blanks; a null is "-".
std::vector<std::string> pick(const std::vector<Row>& rows, std::initializer_list<int> columns) {
  std::vector<std::string> picked;
  for (const Row& row : rows) {
    std::string line;
    for (const int column : columns) {
      if (!line.empty()) line += ' ';
      line += row.at(size_t(column - 1)).value_or("-");
    }
    picked.push_back(line);
  }
  return picked;
}

struct Described {
  std::string name;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
};

std::vector<Described> describeAll(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  std::vector<Described> all;
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    SQLCHAR name[129] = "";
    Described d;
    SQLSMALLINT nullable = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, column, name, sizeof name, nullptr, &d.type, &d.size, &d.digits,
                             &nullable),
              SQL_SUCCESS);
    d.name = reinterpret_cast<char*>(name);
    all.push_back(d);
  }
  return all;
}

// ---- ODBC 3's definitions of the results ----

struct OdbcColumn {
  const char* name;
  SQLSMALLINT type;
};

constexpr SQLSMALLINT V = SQL_VARCHAR, S = SQL_SMALLINT, I = SQL_INTEGER, C = SQL_CHAR;

const std::vector<OdbcColumn> tables = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V}, {"TABLE_TYPE", V}, {"REMARKS", V}};
const std::vector<OdbcColumn> columns = {
    {"TABLE_CAT", V},         {"TABLE_SCHEM", V},      {"TABLE_NAME", V},
    {"COLUMN_NAME", V},       {"DATA_TYPE", S},        {"TYPE_NAME", V},
    {"COLUMN_SIZE", I},       {"BUFFER_LENGTH", I},    {"DECIMAL_DIGITS", S},
    {"NUM_PREC_RADIX", S},    {"NULLABLE", S},         {"REMARKS", V},
    {"COLUMN_DEF", V},        {"SQL_DATA_TYPE", S},    {"SQL_DATETIME_SUB", S},
    {"CHAR_OCTET_LENGTH", I}, {"ORDINAL_POSITION", I}, {"IS_NULLABLE", V}};
const std::vector<OdbcColumn> statistics = {
    {"TABLE_CAT", V},       {"TABLE_SCHEM", V}, {"TABLE_NAME", V},  {"NON_UNIQUE", S},
    {"INDEX_QUALIFIER", V}, {"INDEX_NAME", V},  {"TYPE", S},        {"ORDINAL_POSITION", S},
    {"COLUMN_NAME", V},     {"ASC_OR_DESC", C}, {"CARDINALITY", I}, {"PAGES", I},
    {"FILTER_CONDITION", V}};
const std::vector<OdbcColumn> specialColumns = {
    {"SCOPE", S},       {"COLUMN_NAME", V},   {"DATA_TYPE", S},      {"TYPE_NAME", V},
    {"COLUMN_SIZE", I}, {"BUFFER_LENGTH", I}, {"DECIMAL_DIGITS", S}, {"PSEUDO_COLUMN", S}};
const std::vector<OdbcColumn> primaryKeys = {{"TABLE_CAT", V},  {"TABLE_SCHEM", V},
                                             {"TABLE_NAME", V}, {"COLUMN_NAME", V},
                                             {"KEY_SEQ", S},    {"PK_NAME", V}};
const std::vector<OdbcColumn> foreignKeys = {
    {"PKTABLE_CAT", V}, {"PKTABLE_SCHEM", V}, {"PKTABLE_NAME", V}, {"PKCOLUMN_NAME", V},
    {"FKTABLE_CAT", V}, {"FKTABLE_SCHEM", V}, {"FKTABLE_NAME", V}, {"FKCOLUMN_NAME", V},
    {"KEY_SEQ", S},     {"UPDATE_RULE", S},   {"DELETE_RULE", S},  {"FK_NAME", V},
    {"PK_NAME", V},     {"DEFERRABILITY", S}};
const std::vector<OdbcColumn> tablePrivileges = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V},  {"GRANTOR", V},
    {"GRANTEE", V},   {"PRIVILEGE", V},   {"IS_GRANTABLE", V}};
const std::vector<OdbcColumn> columnPrivileges = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V}, {"COLUMN_NAME", V},
    {"GRANTOR", V},   {"GRANTEE", V},     {"PRIVILEGE", V},  {"IS_GRANTABLE", V}};
// The three counts are reserved: ODBC gives them no type, and any is allowed.
constexpr SQLSMALLINT anyType = 0;
const std::vector<OdbcColumn> procedures = {{"PROCEDURE_CAT", V},
                                            {"PROCEDURE_SCHEM", V},
                                            {"PROCEDURE_NAME", V},
                                            {"NUM_INPUT_PARAMS", anyType},
                                            {"NUM_OUTPUT_PARAMS", anyType},
                                            {"NUM_RESULT_SETS", anyType},
                                            {"REMARKS", V},
                                            {"PROCEDURE_TYPE", S}};
const std::vector<OdbcColumn> procedureColumns = {
    {"PROCEDURE_CAT", V},    {"PROCEDURE_SCHEM", V},   {"PROCEDURE_NAME", V},
    {"COLUMN_NAME", V},      {"COLUMN_TYPE", S},       {"DATA_TYPE", S},
    {"TYPE_NAME", V},        {"COLUMN_SIZE", I},       {"BUFFER_LENGTH", I},
    {"DECIMAL_DIGITS", S},   {"NUM_PREC_RADIX", S},    {"NULLABLE", S},
    {"REMARKS", V},          {"COLUMN_DEF", V},        {"SQL_DATA_TYPE", S},
    {"SQL_DATETIME_SUB", S}, {"CHAR_OCTET_LENGTH", I}, {"ORDINAL_POSITION", I},
    {"IS_NULLABLE", V}};
const std::vector<OdbcColumn> typeInfo = {
    {"TYPE_NAME", V},          {"DATA_TYPE", S},        {"COLUMN_SIZE", I},
    {"LITERAL_PREFIX", V},     {"LITERAL_SUFFIX", V},   {"CREATE_PARAMS", V},
    {"NULLABLE", S},           {"CASE_SENSITIVE", S},   {"SEARCHABLE", S},
    {"UNSIGNED_ATTRIBUTE", S}, {"FIXED_PREC_SCALE", S}, {"AUTO_UNIQUE_VALUE", S},
    {"LOCAL_TYPE_NAME", V},    {"MINIMUM_SCALE", S},    {"MAXIMUM_SCALE", S},
    {"SQL_DATA_TYPE", S},      {"SQL_DATETIME_SUB", S}, {"NUM_PREC_RADIX", I},
    {"INTERVAL_PRECISION", S}};

struct CatalogCase {
  const char* function;
  const char* procedure;  // that the scripted server is asked to run; null: none
  Call call;
  const std::vector<OdbcColumn>& shape;
  std::vector<int> catalogColumns;  // from 1
};

// The functions on the objects of `schema`: ITEMS, its key, its index, its procedure.
std::vector<CatalogCase> catalogCases(const char* schema) {
  const auto s = arg(schema);
  return {
      {"SQLTables",
       "SQLTABLES",
       [=](SQLHSTMT h) {
         return SQLTables(h, nullptr, 0, s, SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       },
       tables,
       {1}},
      {"SQLColumns",
       "SQLCOLUMNS",
       [=](SQLHSTMT h) {
         return SQLColumns(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS, nullptr, 0);
       },
       columns,
       {1}},
      {"SQLStatistics",
       "SQLSTATISTICS",
       [=](SQLHSTMT h) {
         return SQLStatistics(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS, SQL_INDEX_ALL,
                              SQL_QUICK);
       },
       statistics,
       {1}},
      {"SQLSpecialColumns",
       "SQLSPECIALCOLUMNS",
       [=](SQLHSTMT h) {
         return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS,
                                  SQL_SCOPE_CURROW, SQL_NULLABLE);
       },
       specialColumns,
       {}},
      {"SQLPrimaryKeys",
       "SQLPRIMARYKEYS",
       [=](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS); },
       primaryKeys,
       {1}},
      {"SQLForeignKeys",
       "SQLFOREIGNKEYS",
       [=](SQLHSTMT h) {
         return SQLForeignKeys(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0);
       },
       foreignKeys,
       {1, 5}},
      {"SQLTablePrivileges",
       "SQLTABLEPRIVILEGES",
       [=](SQLHSTMT h) {
         return SQLTablePrivileges(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS);
       },
       tablePrivileges,
       {1}},
      {"SQLColumnPrivileges",
       "SQLCOLPRIVILEGES",
       [=](SQLHSTMT h) {
         return SQLColumnPrivileges(h, nullptr, 0, s, SQL_NTS, arg("ITEMS"), SQL_NTS, arg("%"),
                                    SQL_NTS);
       },
       columnPrivileges,
       {1}},
      {"SQLProcedures",
       "SQLPROCEDURES",
       [=](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, s, SQL_NTS, arg("%"), SQL_NTS); },
       procedures,
       {1}},
      {"SQLProcedureColumns",
       "SQLPROCEDURECOLS",
       [=](SQLHSTMT h) {
         return SQLProcedureColumns(h, nullptr, 0, s, SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
       },
       procedureColumns,
       {1}},
      {"SQLGetTypeInfo",
       nullptr,
       [](SQLHSTMT h) { return SQLGetTypeInfo(h, SQL_ALL_TYPES); },
       typeInfo,
       {}},
  };
}

// ODBC's columns come first, with its names and types in its order; a server may add its own.
void expectShape(SQLHSTMT stmt, const CatalogCase& c) {
  const std::vector<Described> described = describeAll(stmt);
  ASSERT_GE(described.size(), c.shape.size()) << c.function;
  for (size_t i = 0; i < c.shape.size(); ++i) {
    EXPECT_EQ(described[i].name, c.shape[i].name) << c.function << " column " << i + 1;
    if (c.shape[i].type != anyType) {
      EXPECT_EQ(described[i].type, c.shape[i].type) << c.function << " " << c.shape[i].name;
    }
  }
}

// Where the driver names no catalogs (SQL_CATALOG_NAME "N"), no result names one.
void expectNoCatalogs(const std::vector<Row>& rows, const CatalogCase& c) {
  for (const Row& row : rows)
    for (const int column : c.catalogColumns)
      EXPECT_EQ(row.at(size_t(column - 1)), std::nullopt) << c.function << " column " << column;
}

// ---- On Derby ----

// A table whose key has three columns in another order than the table's, with LOB, XML and long
// columns; a view; an index; a second schema whose table refers to the key; a procedure with LOB
// parameters.
void createObjects(SQLHDBC dbc) {
  static bool created = false;
  if (created) return;
  created = true;
  const char* statements[] = {
      "CREATE SCHEMA SHAPES",
      "CREATE SCHEMA SHAPES2",
      "CREATE TABLE SHAPES.ITEMS (A INT NOT NULL, B VARCHAR(10) NOT NULL, C SMALLINT NOT NULL, "
      "D DECIMAL(9,2), T TIMESTAMP, DT DATE, L CLOB(1M), BL BLOB(2K), X XML, LV LONG VARCHAR, "
      "PRIMARY KEY (C, A, B))",
      "CREATE VIEW SHAPES.ITEM_VIEW AS SELECT A, B FROM SHAPES.ITEMS",
      "CREATE INDEX SHAPES.ITEMS_D ON SHAPES.ITEMS (D DESC, A)",
      "CREATE TABLE SHAPES2.ORDERS (ID INT NOT NULL PRIMARY KEY, C SMALLINT, A INT, B VARCHAR(10), "
      "CONSTRAINT ORDERS_FK FOREIGN KEY (C, A, B) REFERENCES SHAPES.ITEMS (C, A, B))",
      "CREATE TABLE SHAPES.RETURNS (B VARCHAR(10), A INT, C SMALLINT, "
      "CONSTRAINT RETURNS_FK FOREIGN KEY (C, A, B) REFERENCES SHAPES.ITEMS (C, A, B))",
      "CREATE TABLE SHAPES.PRICES (P DECIMAL(9,2) NOT NULL, N INT NOT NULL, PRIMARY KEY (N, P))",
      "CREATE TABLE SHAPES.PLAIN (X INT)",
      "CREATE TABLE SHAPES.\"Gr\u00f6\u00dfe\" (\"Ma\u00df\" INT NOT NULL PRIMARY KEY)",
      "CREATE PROCEDURE SHAPES.TAKES_LOBS (IN C CLOB(1M), IN B BLOB(2K), OUT N INTEGER, "
      "IN T TIMESTAMP, IN D DECIMAL(9,2)) LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL "
      "EXTERNAL NAME 'java.lang.Math.abs'",
  };
  Stmt stmt(dbc);
  for (const char* sql : statements)
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS))) << sql << stmt.message();
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

class DerbyShapes : public ::testing::Test {
 protected:
  void connect(const std::string& keywords = "") {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc.emplace(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, Derby::shared().connectionString() + keywords)))
        << dbc->message();
    createObjects(*dbc);
    stmt.emplace(*dbc);
  }
  void SetUp() override { connect(); }

  std::vector<Row> rowsOf(const Call& call) {
    EXPECT_EQ(call(*stmt), SQL_SUCCESS) << stmt->message();
    return fetchAll(*stmt);
  }

  // The type, size and digits of each column of a query, as SQLDescribeCol gives them.
  std::map<std::string, Described> describedColumns(const char* query) {
    EXPECT_EQ(SQLPrepare(*stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt->message();
    std::map<std::string, Described> byName;
    for (const Described& d : describeAll(*stmt)) byName[d.name] = d;
    SQLFreeStmt(*stmt, SQL_CLOSE);
    return byName;
  }

  // The objects' names are written in UTF-8, as the fixture's application reads them.
  CodePageVariable utf8{"1208"};
  Env env;
  std::optional<Dbc> dbc;
  std::optional<Stmt> stmt;
};

TEST_F(DerbyShapes, EachResultHasOdbcsColumnsAndNamesNoCatalog) {
  for (const CatalogCase& c : catalogCases("SHAPES")) {
    ASSERT_EQ(c.call(*stmt), SQL_SUCCESS) << c.function << stmt->message();
    expectShape(*stmt, c);
    const std::vector<Row> rows = fetchAll(*stmt);
    if (std::string(c.function) != "SQLTablePrivileges" &&
        std::string(c.function) != "SQLColumnPrivileges") {
      EXPECT_FALSE(rows.empty()) << c.function;
    }
    expectNoCatalogs(rows, c);
  }
}

// A catalog's type code is SQLDescribeCol's for a column of that type, LongDataCompat applied
// alike, and the columns that follow from the code agree with it.
TEST_F(DerbyShapes, TypeCodesAreThoseThatDescribeGives) {
  for (const char* keywords : {"", "LongDataCompat=1;"}) {
    connect(keywords);
    const auto described =
        describedColumns("SELECT A, B, C, D, T, DT, L, BL, LV FROM SHAPES.ITEMS");
    const auto rows = rowsOf([](SQLHSTMT h) {
      return SQLColumns(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS, nullptr, 0);
    });
    ASSERT_EQ(rows.size(), 10u);
    for (const Row& row : rows) {
      const std::string name = *row[3];
      const std::string code =
          name == "X" ? std::to_string(SQL_XML) : std::to_string(described.at(name).type);
      EXPECT_EQ(row[4], code) << keywords << name;
      const bool datetime = name == "T" || name == "DT";
      EXPECT_EQ(row[13], datetime ? "9" : code) << keywords << name;  // SQL_DATA_TYPE
    }
    // Column, code, SQL_DATA_TYPE, SQL_DATETIME_SUB, NUM_PREC_RADIX; CHAR_OCTET_LENGTH is
    // present for every character and binary column.
    EXPECT_THAT(pick(rows, {4, 14, 15, 10}),
                ElementsAre("A 4 - 10", "B 12 - -", "C 5 - 10", "D 3 - 10", "T 9 3 -", "DT 9 1 -",
                            keywords[0] ? "L -1 - -" : "L -99 - -",
                            keywords[0] ? "BL -4 - -" : "BL -98 - -", "X -370 - -", "LV -1 - -"));
    for (const Row& row : rows) {
      const std::string& name = *row[3];
      const bool octets = name == "B" || name == "L" || name == "BL" || name == "LV";
      EXPECT_EQ(row[15].has_value(), octets) << name;
    }

    // The parameters of a procedure are described alike.
    const auto parameters = rowsOf([](SQLHSTMT h) {
      return SQLProcedureColumns(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("TAKES_LOBS"), SQL_NTS,
                                 nullptr, 0);
    });
    EXPECT_THAT(pick(parameters, {4, 6, 15, 16, 11}),
                ElementsAre(keywords[0] ? "C -1 -1 - -" : "C -99 -99 - -",
                            keywords[0] ? "B -4 -4 - -" : "B -98 -98 - -", "N 4 4 - 10",
                            "T 93 9 3 -", "D 3 3 - 10"));
    EXPECT_TRUE(parameters.at(0)[16].has_value());  // CHAR_OCTET_LENGTH of the CLOB
  }
}

// An ODBC 2 application is given ODBC 2's codes of the dates and times, as its describe gives.
TEST_F(DerbyShapes, AnOdbc2ApplicationGetsItsOwnCodes) {
  Env odbc2;
  SQLSetEnvAttr(odbc2, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  Dbc old(odbc2);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(old, Derby::shared().connectionString())));
  Stmt query(old);
  ASSERT_EQ(SQLColumns(query, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS, arg("%T"),
                       SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(query), {4, 5, 14, 15}), ElementsAre("T 11 9 3", "DT 9 9 1"));
}

// A column has the same type, size and digits in SQLSpecialColumns as in SQLColumns.
TEST_F(DerbyShapes, RowIdentifiersAreDescribedAsTheirColumns) {
  for (const char* table : {"ITEMS", "PRICES"}) {
    const auto identifiers = rowsOf([&](SQLHSTMT h) {
      return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, arg("SHAPES"), SQL_NTS, arg(table),
                               SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
    });
    const auto columns = rowsOf([&](SQLHSTMT h) {
      return SQLColumns(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg(table), SQL_NTS, nullptr, 0);
    });
    std::map<std::string, std::string> described;
    for (const std::string& line : pick(columns, {4, 5, 7, 8, 9})) {
      described[line.substr(0, line.find(' '))] = line;
    }
    ASSERT_FALSE(identifiers.empty()) << table;
    for (const std::string& line : pick(identifiers, {2, 3, 5, 6, 7}))
      EXPECT_EQ(line, described[line.substr(0, line.find(' '))]) << table;
  }
  const auto prices = rowsOf([](SQLHSTMT h) {
    return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("PRICES"),
                             SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
  });
  EXPECT_THAT(pick(prices, {2, 3, 5, 7}), ElementsAre("N 4 10 0", "P 3 9 2"));
}

// A scope asked for is the least that the identifier must hold for: a key that Derby says lasts
// the session serves the current row, the transaction and the session alike, described alike.
TEST_F(DerbyShapes, AKeyForTheSessionServesEveryScope) {
  std::vector<Described> first;
  for (SQLUSMALLINT scope : {SQL_SCOPE_CURROW, SQL_SCOPE_TRANSACTION, SQL_SCOPE_SESSION}) {
    ASSERT_EQ(SQLSpecialColumns(*stmt, SQL_BEST_ROWID, nullptr, 0, arg("SHAPES"), SQL_NTS,
                                arg("PRICES"), SQL_NTS, scope, SQL_NULLABLE),
              SQL_SUCCESS)
        << scope << stmt->message();
    const std::vector<Described> described = describeAll(*stmt);
    if (first.empty()) first = described;
    ASSERT_EQ(described.size(), first.size()) << scope;
    for (size_t i = 0; i < described.size(); ++i)
      EXPECT_EQ(described[i].size, first[i].size) << scope << " " << described[i].name;
    EXPECT_THAT(pick(fetchAll(*stmt), {1, 2}), ElementsAre("2 N", "2 P")) << scope;
  }
}

// Each column of every type that Derby has is described alike by SQLColumns, SQLSpecialColumns,
// SQLProcedureColumns and SQLDescribeCol: its type, size and digits, and the octets of its buffer
// as SQLColAttribute gives them.
TEST_F(DerbyShapes, AColumnHasOneTypeAndSizeInEveryResult) {
  const char* statements[] = {
      "CREATE SCHEMA KINDS",
      "CREATE TABLE KINDS.EVERY (I INT NOT NULL, S SMALLINT NOT NULL, BI BIGINT NOT NULL, "
      "R REAL NOT NULL, DB DOUBLE NOT NULL, D DECIMAL(9,2) NOT NULL, C CHAR(4) NOT NULL, "
      "V VARCHAR(20) NOT NULL, CB CHAR(4) FOR BIT DATA NOT NULL, "
      "VB VARCHAR(8) FOR BIT DATA NOT NULL, DT DATE NOT NULL, TM TIME NOT NULL, "
      "TS TIMESTAMP NOT NULL, BO BOOLEAN NOT NULL, LV LONG VARCHAR, LB LONG VARCHAR FOR BIT DATA, "
      "CL CLOB(1M), BL BLOB(2K), X XML, PRIMARY KEY (I, S, BI, R, DB, D, C, V, CB, VB, DT, TM, TS, "
      "BO))",
      "CREATE PROCEDURE KINDS.TAKES_EVERY (IN I INT, IN S SMALLINT, IN BI BIGINT, IN R REAL, "
      "IN DB DOUBLE, IN D DECIMAL(9,2), IN C CHAR(4), IN V VARCHAR(20), "
      "IN CB CHAR(4) FOR BIT DATA, IN VB VARCHAR(8) FOR BIT DATA, IN DT DATE, IN TM TIME, "
      "IN TS TIMESTAMP, IN BO BOOLEAN, IN CL CLOB(1M), IN BL BLOB(2K)) LANGUAGE JAVA "
      "PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.lang.Math.abs'"};
  for (const char* sql : statements)
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText(sql), SQL_NTS))) << sql;

  // Type, size, buffer, digits, radix and octets of each column as describe gives them.
  std::map<std::string, std::string> described;
  ASSERT_EQ(SQLPrepare(*stmt,
                       sqlText("SELECT I, S, BI, R, DB, D, C, V, CB, VB, DT, TM, TS, BO, LV, LB, "
                               "CL, BL FROM KINDS.EVERY"),
                       SQL_NTS),
            SQL_SUCCESS);
  const auto field = [&](SQLUSMALLINT column, SQLUSMALLINT id) {
    SQLLEN value = 0;
    SQLColAttribute(*stmt, column, id, nullptr, 0, nullptr, &value);
    return value;
  };
  SQLUSMALLINT column = 0;
  for (const Described& d : describeAll(*stmt)) {
    ++column;
    const SQLLEN octets = field(column, SQL_DESC_OCTET_LENGTH);
    const SQLLEN radix = field(column, SQL_DESC_NUM_PREC_RADIX);
    const SQLSMALLINT characterTypes[] = {SQL_CHAR,   SQL_VARCHAR,   SQL_LONGVARCHAR,
                                          SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY,
                                          SQL_CLOB,   SQL_BLOB};
    const bool characters = std::ranges::find(characterTypes, d.type) != std::end(characterTypes);
    // A date's or time's buffer is its structure, as ODBC defines it.
    const SQLLEN buffer = d.type == SQL_TYPE_DATE || d.type == SQL_TYPE_TIME ? 6
                          : d.type == SQL_TYPE_TIMESTAMP                     ? 16
                                                                             : octets;
    // Where the radix is 2, a catalog counts an approximate number's size in bits.
    const bool bits = radix == 2 && (d.type == SQL_REAL || d.type == SQL_DOUBLE);
    const SQLULEN size = !bits ? d.size : d.type == SQL_REAL ? 24 : 53;
    described[d.name] = std::to_string(d.type) + " " + std::to_string(size) + " " +
                        std::to_string(buffer) + " " + std::to_string(d.digits) + " " +
                        (radix ? std::to_string(radix) : "-") + " " +
                        (characters ? std::to_string(octets) : "-");
  }
  SQLFreeStmt(*stmt, SQL_CLOSE);
  ASSERT_EQ(described.size(), 18u);

  // A catalog's digits are null where describe's are 0.
  const auto line = [](const Row& row, std::initializer_list<int> at) {
    std::string text;
    for (const int column : at) {
      const Value& value = row.at(size_t(column - 1));
      text += (text.empty() ? "" : " ") + value.value_or(column == at.begin()[3] ? "0" : "-");
    }
    return text;
  };
  const auto columns = rowsOf([](SQLHSTMT h) {
    return SQLColumns(h, nullptr, 0, arg("KINDS"), SQL_NTS, arg("EVERY"), SQL_NTS, nullptr, 0);
  });
  ASSERT_EQ(columns.size(), 19u);
  std::map<std::string, std::string> catalog;
  for (const Row& row : columns) {
    catalog[*row[3]] = line(row, {5, 7, 8, 9, 10, 16});
    if (*row[3] == "X") {
      EXPECT_EQ(row[7], row[6]) << "XML's buffer is its longest value";
      continue;
    }
    EXPECT_EQ(catalog[*row[3]], described[*row[3]]) << *row[3];
  }
  for (const Row& row : rowsOf([](SQLHSTMT h) {
         return SQLProcedureColumns(h, nullptr, 0, arg("KINDS"), SQL_NTS, arg("TAKES_EVERY"),
                                    SQL_NTS, nullptr, 0);
       })) {
    EXPECT_EQ(line(row, {6, 8, 9, 10, 11, 17}), catalog[*row[3]]) << "parameter " << *row[3];
  }
  const auto identifiers = rowsOf([](SQLHSTMT h) {
    return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, arg("KINDS"), SQL_NTS, arg("EVERY"),
                             SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
  });
  EXPECT_EQ(identifiers.size(), 14u);
  for (const Row& row : identifiers) {
    const std::string& whole = catalog[*row[1]];
    // type, size, buffer and digits: the first four of SQLColumns'
    size_t end = 0;
    for (int i = 0; i < 4; ++i) end = whole.find(' ', end + 1);
    EXPECT_EQ(line(row, {3, 5, 6, 7}), whole.substr(0, end)) << "identifier " << *row[1];
  }
}

// Every type code of SQLColumns is ODBC's and the one that SQLDescribeCol gives for the column,
// in DATA_TYPE and SQL_DATA_TYPE: a column of a user-defined Java type and the system tables'
// columns of Java classes among them.
TEST_F(DerbyShapes, EveryTypeCodeOfAColumnIsTheOneThatDescribeGives) {
  for (const char* sql : {"CREATE SCHEMA JAVA_TYPES",
                          "CREATE TYPE JAVA_TYPES.PRICE EXTERNAL NAME 'java.util.ArrayList' "
                          "LANGUAGE JAVA",
                          "CREATE TABLE JAVA_TYPES.HELD (N INT, P JAVA_TYPES.PRICE)",
                          "CREATE PROCEDURE JAVA_TYPES.TAKES (IN P JAVA_TYPES.PRICE) LANGUAGE JAVA "
                          "PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.lang.Math.abs'"})
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(*stmt, sqlText(sql), SQL_NTS)))
        << sql << stmt->message();
  std::vector<std::pair<std::string, std::string>> tables = {{"JAVA_TYPES", "HELD"}};
  for (const std::string& name : pick(rowsOf([](SQLHSTMT h) {
                                        return SQLTables(h, nullptr, 0, arg("SYS"), SQL_NTS,
                                                         arg("%"), SQL_NTS, nullptr, 0);
                                      }),
                                      {3}))
    tables.emplace_back("SYS", name);
  ASSERT_GT(tables.size(), 10u);
  int compared = 0;
  for (const auto& [schema, table] : tables) {
    const auto described = describedColumns(("SELECT * FROM " + schema + "." + table).c_str());
    const auto columns = rowsOf([&](SQLHSTMT h) {
      return SQLColumns(h, nullptr, 0, arg(schema.c_str()), SQL_NTS, arg(table.c_str()), SQL_NTS,
                        nullptr, 0);
    });
    for (const Row& row : columns) {
      const Described& d = described.at(*row[3]);
      if (d.type == SQL_TYPE_TIMESTAMP || d.type == SQL_TYPE_DATE || d.type == SQL_TYPE_TIME)
        continue;
      ++compared;
      EXPECT_EQ(row[4], std::to_string(d.type)) << table << "." << *row[3] << " DATA_TYPE";
      EXPECT_EQ(row[13], std::to_string(d.type)) << table << "." << *row[3] << " SQL_DATA_TYPE";
      if (d.type == SQL_LONGVARBINARY) {
        EXPECT_EQ(row[6], std::to_string(d.size)) << table << "." << *row[3] << " COLUMN_SIZE";
      }
    }
  }
  EXPECT_GT(compared, 100);
  // A parameter of the type is described as its column is.
  const auto parameters = rowsOf([](SQLHSTMT h) {
    return SQLProcedureColumns(h, nullptr, 0, arg("JAVA_TYPES"), SQL_NTS, arg("TAKES"), SQL_NTS,
                               nullptr, 0);
  });
  EXPECT_THAT(pick(parameters, {4, 6, 15}), ElementsAre("P -4 -4"));
}

// An answer of many rows is read in blocks: none is lost or repeated where one block ends.
TEST_F(DerbyShapes, ALongAnswerArrivesWhole) {
  SQLExecDirect(*stmt, sqlText("CREATE SCHEMA LONG_ANSWER"), SQL_NTS);
  std::string create = "CREATE TABLE LONG_ANSWER.WIDE (";
  constexpr int columnCount = 70;
  for (int column = 1; column <= columnCount; ++column)
    create += (column > 1 ? ", W" : "W") + std::to_string(column) + " INT";
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText(create + ")"), SQL_NTS), SQL_SUCCESS) << stmt->message();
  const auto rows = rowsOf([](SQLHSTMT h) {
    return SQLColumns(h, nullptr, 0, arg("LONG_ANSWER"), SQL_NTS, arg("WIDE"), SQL_NTS, nullptr, 0);
  });
  std::vector<std::string> expected;
  for (int column = 1; column <= columnCount; ++column)
    expected.push_back("W" + std::to_string(column) + " " + std::to_string(column));
  EXPECT_THAT(pick(rows, {4, 17}), ElementsAreArray(expected));
}

// Rows are read where they lie in the server's blocks of rows: an answer of many blocks loses
// none and repeats none, the rows that end one block and begin the next among them.
TEST_F(DerbyShapes, AnAnswerOfManyBlocksArrivesWhole) {
  SQLExecDirect(*stmt, sqlText("CREATE SCHEMA MANY_BLOCKS"), SQL_NTS);
  constexpr int columnCount = 600;
  const auto name = [](int column) {
    return "COLUMN_WITH_A_NAME_LONG_ENOUGH_TO_FILL_BLOCKS_" + std::to_string(column);
  };
  std::string create = "CREATE TABLE MANY_BLOCKS.T (";
  for (int column = 1; column <= columnCount; ++column)
    create += (column > 1 ? ", " : "") + name(column) + (column % 2 ? " INT" : " VARCHAR(20)");
  ASSERT_EQ(SQLExecDirect(*stmt, sqlText(create + ")"), SQL_NTS), SQL_SUCCESS) << stmt->message();
  const auto rows = rowsOf([](SQLHSTMT h) {
    return SQLColumns(h, nullptr, 0, arg("MANY_BLOCKS"), SQL_NTS, arg("T"), SQL_NTS, nullptr, 0);
  });
  std::vector<std::string> expected;
  for (int column = 1; column <= columnCount; ++column)
    expected.push_back(name(column) + (column % 2 ? " 4 10 10" : " 12 20 -") + " " +
                       std::to_string(column));
  EXPECT_THAT(pick(rows, {4, 5, 7, 10, 17}), ElementsAreArray(expected));
}

// A name with a character that the application's code page lacks comes with the character
// replaced and a warning, and the names before and after it come as they are.
TEST_F(DerbyShapes, ANameBeyondTheApplicationsCodePageLeavesItsNeighboursAsTheyAre) {
  SQLExecDirect(*stmt, sqlText("CREATE SCHEMA BEYOND_PAGE"), SQL_NTS);
  for (const char* table : {"A1", "B\u03A9", "C\u00DF"}) {
    const std::string create = std::string("CREATE TABLE BEYOND_PAGE.\"") + table + "\" (X INT)";
    ASSERT_EQ(SQLExecDirect(*stmt, sqlText(create), SQL_NTS), SQL_SUCCESS) << stmt->message();
  }
  std::optional<Env> made;
  {
    const CodePageVariable page("819");
    made.emplace();
  }
  SQLSetEnvAttr(*made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc latin(*made);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(latin, Derby::shared().connectionString())));
  Stmt query(latin);
  EXPECT_EQ(SQLTables(query, nullptr, 0, arg("BEYOND_PAGE"), SQL_NTS, nullptr, 0, nullptr, 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(query.sqlstate(), "01517") << query.message();
  EXPECT_THAT(pick(fetchAll(query), {3}), ElementsAre("A1", "B\x1A", "C\xDF"));
}

// Each result comes in ODBC's order, whatever order the server's procedure keeps.
TEST_F(DerbyShapes, RowsComeInOdbcsOrder) {
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLPrimaryKeys(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"),
                                           SQL_NTS);
                   }),
                   {4, 5}),
              ElementsAre("C 1", "A 2", "B 3"));
  // Named by its primary side, in the order of the foreign tables; by its foreign side, of the
  // primary ones; each by KEY_SEQ.
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLForeignKeys(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"),
                                           SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
                   }),
                   {6, 7, 8, 9}),
              ElementsAre("SHAPES RETURNS C 1", "SHAPES RETURNS A 2", "SHAPES RETURNS B 3",
                          "SHAPES2 ORDERS C 1", "SHAPES2 ORDERS A 2", "SHAPES2 ORDERS B 3"));
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                           arg("SHAPES"), SQL_NTS, arg("RETURNS"), SQL_NTS);
                   }),
                   {3, 4, 8, 9}),
              ElementsAre("ITEMS C C 1", "ITEMS A A 2", "ITEMS B B 3"));
  // The table's own row first, with no figures where Derby keeps none, then by uniqueness, type,
  // index and position.
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLStatistics(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"),
                                          SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
                   }),
                   {3, 4, 7, 8, 9, 10, 11, 12}),
              ElementsAre("ITEMS - 0 - - - - -", "ITEMS 0 3 1 C A - -", "ITEMS 0 3 2 A A - -",
                          "ITEMS 0 3 3 B A - -", "ITEMS 1 3 1 D D - -", "ITEMS 1 3 2 A A - -"));
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLColumns(h, nullptr, 0, arg("SHAPES%"), SQL_NTS, arg("%"), SQL_NTS,
                                       arg("B"), SQL_NTS);
                   }),
                   {2, 3, 4, 17}),
              ElementsAre("SHAPES ITEMS B 2", "SHAPES ITEM_VIEW B 2", "SHAPES RETURNS B 1",
                          "SHAPES2 ORDERS B 4"));
  EXPECT_THAT(pick(rowsOf([](SQLHSTMT h) {
                     return SQLTables(h, nullptr, 0, arg("SHAPES%"), SQL_NTS, arg("%"), SQL_NTS,
                                      nullptr, 0);
                   }),
                   {2, 3, 4}),
              ElementsAre("SHAPES Gr\u00f6\u00dfe TABLE", "SHAPES ITEMS TABLE",
                          "SHAPES PLAIN TABLE", "SHAPES PRICES TABLE", "SHAPES RETURNS TABLE",
                          "SHAPES2 ORDERS TABLE", "SHAPES ITEM_VIEW VIEW"));
}

// Every table has its own row of statistics, one without indexes too; a table that isn't there
// has none.
TEST_F(DerbyShapes, StatisticsBeginWithTheTablesOwnRow) {
  const auto statistics = [&](const char* table, SQLUSMALLINT unique) {
    return pick(rowsOf([&](SQLHSTMT h) {
                  return SQLStatistics(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg(table), SQL_NTS,
                                       unique, SQL_QUICK);
                }),
                {2, 3, 4, 7, 9, 11, 12});
  };
  EXPECT_THAT(statistics("PLAIN", SQL_INDEX_ALL), ElementsAre("SHAPES PLAIN - 0 - - -"));
  EXPECT_THAT(statistics("ITEMS", SQL_INDEX_UNIQUE),
              ElementsAre("SHAPES ITEMS - 0 - - -", "SHAPES ITEMS 0 3 C - -",
                          "SHAPES ITEMS 0 3 A - -", "SHAPES ITEMS 0 3 B - -"));
  EXPECT_THAT(statistics("NO_SUCH_TABLE", SQL_INDEX_ALL), ElementsAre());
}

// An index's INDEX_QUALIFIER is its schema, which Derby keeps that of its table; the table's own
// row has none.
TEST_F(DerbyShapes, AnIndexIsQualifiedByItsSchema) {
  const auto rows = rowsOf([](SQLHSTMT h) {
    return SQLStatistics(h, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS,
                         SQL_INDEX_ALL, SQL_QUICK);
  });
  ASSERT_GT(rows.size(), 1u);
  for (const Row& row : rows) {
    const bool tableRow = row[6] == std::to_string(SQL_TABLE_STAT);
    EXPECT_EQ(row[4], tableRow ? Value() : Value("SHAPES")) << row[5].value_or("table");
  }
}

// The columns that Derby adds after ODBC's stay, each once: its misspelt SCOPE_CATLOG, which
// repeats SCOPE_CATALOG, goes.
TEST_F(DerbyShapes, TheColumnsAddedAfterOdbcsComeOnce) {
  ASSERT_EQ(
      SQLColumns(*stmt, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS, nullptr, 0),
      SQL_SUCCESS)
      << stmt->message();
  std::vector<std::string> added;
  const std::vector<Described> described = describeAll(*stmt);
  for (size_t i = columns.size(); i < described.size(); ++i) added.push_back(described[i].name);
  EXPECT_THAT(added, testing::Contains("SCOPE_CATALOG"));
  EXPECT_THAT(added, testing::Not(testing::Contains("SCOPE_CATLOG")));
  // Each row's values stay under their names.
  const std::vector<Row> rows = fetchAll(*stmt);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].size(), described.size());
  const auto autoIncrement = std::ranges::find(added, "IS_AUTOINCREMENT");
  ASSERT_NE(autoIncrement, added.end());
  EXPECT_EQ(rows[0][columns.size() + size_t(autoIncrement - added.begin())], "NO");
}

// An application in ISO-8859-1 names a table and reads its names in its own code page.
TEST_F(DerbyShapes, NamesAreInTheApplicationsCodePage) {
  std::optional<Env> made;
  {
    const CodePageVariable page("819");
    made.emplace();
  }
  Env& latin = *made;
  SQLSetEnvAttr(latin, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc dbc(latin);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())));
  Stmt query(dbc);
  const std::string table =
                        "Gr\xF6\xDF"
                        "e",
                    column = "Ma\xDF";
  ASSERT_EQ(
      SQLColumns(query, nullptr, 0, arg("SHAPES"), SQL_NTS, sqlText(table), SQL_NTS, nullptr, 0),
      SQL_SUCCESS)
      << query.message();
  EXPECT_THAT(pick(fetchAll(query), {3, 4}), ElementsAre(table + " " + column));
  ASSERT_EQ(SQLPrimaryKeys(query, nullptr, 0, arg("SHAPES"), SQL_NTS, sqlText(table), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(query), {3, 4}), ElementsAre(table + " " + column));
  ASSERT_EQ(SQLSpecialColumns(query, SQL_BEST_ROWID, nullptr, 0, arg("SHAPES"), SQL_NTS,
                              sqlText(table), SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE),
            SQL_SUCCESS);
  EXPECT_THAT(pick(fetchAll(query), {2, 3, 5}), ElementsAre(column + " 4 10"));
}

// A result rebuilt in ODBC's shape scrolls as the statement's cursor type asks.
TEST_F(DerbyShapes, AScrollableStatementScrollsTheResult) {
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(*stmt, SQL_ATTR_CURSOR_TYPE,
                                           reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)));
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLPrimaryKeys(*stmt, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS)))
      << stmt->message();
  const auto columnAt = [&](SQLSMALLINT orientation, SQLLEN offset) {
    EXPECT_EQ(SQLFetchScroll(*stmt, orientation, offset), SQL_SUCCESS) << stmt->message();
    char name[129] = "";
    SQLLEN length = 0;
    SQLGetData(*stmt, 4, SQL_C_CHAR, name, sizeof name, &length);
    return std::string(name);
  };
  EXPECT_EQ(columnAt(SQL_FETCH_LAST, 0), "B");
  EXPECT_EQ(columnAt(SQL_FETCH_FIRST, 0), "C");
  EXPECT_EQ(columnAt(SQL_FETCH_ABSOLUTE, 2), "A");
  SQLFreeStmt(*stmt, SQL_CLOSE);
}

// The columns that the application bound before the call, and its rowset size, are its own still:
// the driver reads the server's answer into bindings of its own.
TEST_F(DerbyShapes, TheApplicationsBindingsStay) {
  char names[2][129] = {};
  SQLLEN lengths[2] = {};
  SQLULEN fetched = 0;
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(*stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(*stmt, 4, SQL_C_CHAR, names, sizeof names[0], lengths), SQL_SUCCESS);
  ASSERT_EQ(SQLPrimaryKeys(*stmt, nullptr, 0, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(std::string(names[0]) + " " + names[1], "C A");
  ASSERT_EQ(SQLFetch(*stmt), SQL_SUCCESS);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(std::string(names[0]), "B");
  SQLFreeStmt(*stmt, SQL_CLOSE);
  SQLFreeStmt(*stmt, SQL_UNBIND);
}

// A catalog argument names nothing where there are no catalogs: it is ignored, and the trace says
// so; Patch2=69 refuses it instead.
TEST_F(DerbyShapes, ACatalogArgumentIsIgnored) {
  const auto withCatalog = [](const char* catalog) -> std::vector<Call> {
    const auto c = arg(catalog);
    return {
        [=](SQLHSTMT h) {
          return SQLTables(h, c, SQL_NTS, arg("SHAPES"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
        },
        [=](SQLHSTMT h) {
          return SQLColumns(h, c, SQL_NTS, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS, nullptr,
                            0);
        },
        [=](SQLHSTMT h) {
          return SQLPrimaryKeys(h, c, SQL_NTS, arg("SHAPES"), SQL_NTS, arg("ITEMS"), SQL_NTS);
        },
        [=](SQLHSTMT h) {
          return SQLProcedureColumns(h, c, SQL_NTS, arg("SHAPES"), SQL_NTS, arg("%"), SQL_NTS,
                                     nullptr, 0);
        },
    };
  };
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zn8shapes" + std::to_string(getpid()) + ".trc");
  const std::string on =
      "trace=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" + file.string();
  ASSERT_EQ(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(on), SQL_NTS), SQL_SUCCESS);
  const std::vector<Call> plain = withCatalog(nullptr), named = withCatalog("ELSEWHERE");
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto rows = rowsOf(plain[i]);
    EXPECT_FALSE(rows.empty()) << i;
    EXPECT_EQ(rowsOf(named[i]), rows) << i;
  }
  SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText("TRACE=0"), SQL_NTS);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  std::filesystem::remove(file);
  const std::string note = "the catalog argument is ignored=\"ELSEWHERE\"";
  EXPECT_NE(text.str().find(note), std::string::npos) << note;

  connect("Patch2=69;");
  for (const Call& call : named) {
    EXPECT_EQ(call(*stmt), SQL_ERROR);
    EXPECT_EQ(stmt->sqlstate(), "HYC00");
  }
}

// ---- On servers of other families ----

// The answer of a family's catalog procedure in its own terms: ODBC's names, wider integers,
// varying characters for CHAR(1), JDBC's code of a CLOB, empty catalog names, and a column of its
// own after ODBC's.
ResultSet rawAnswer(const std::vector<OdbcColumn>& shape, const std::vector<int>& catalogs) {
  ResultSet raw;
  test::Row row;
  for (size_t i = 0; i < shape.size(); ++i) {
    const OdbcColumn& column = shape[i];
    const bool catalog = std::ranges::count(catalogs, int(i + 1)) > 0;
    if (column.type == V || column.type == C) {
      raw.columns.push_back({column.name, WireType::Varchar, uint16_t(column.type == C ? 1 : 128)});
      row.emplace_back(std::in_place_type<std::string>, catalog            ? ""
                                                        : column.type == C ? "A"
                                                                           : "X");
    } else {
      raw.columns.push_back({column.name, column.type == I ? WireType::Bigint : WireType::Integer});
      const bool code = std::string_view(column.name) == "DATA_TYPE" ||
                        std::string_view(column.name) == "SQL_DATA_TYPE";
      // A count wider than ODBC's INTEGER holds.
      const bool count = std::string_view(column.name) == "CARDINALITY";
      row.emplace_back(std::in_place_type<int64_t>, code ? 2005 : count ? 5'000'000'000 : 1);
    }
  }
  raw.columns.push_back({"SERVER_OWN", WireType::Varchar, 20});
  row.emplace_back(std::in_place_type<std::string>, "own");
  raw.rows.push_back(row);
  return raw;
}

TEST(ScriptedShapes, EachFamilysAnswerIsGivenInOdbcsShape) {
  for (const ServerIdentity& identity : {ServerIdentity::open(), ServerIdentity::derby()}) {
    ScriptedServer server(identity);
    const std::vector<CatalogCase> cases = catalogCases("S");
    for (const CatalogCase& c : cases) {
      if (!c.procedure) continue;
      Answer answer;
      answer.resultSets.push_back(rawAnswer(c.shape, c.catalogColumns));
      server.on(c.procedure, std::move(answer));
    }
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    for (const CatalogCase& c : cases) {
      ASSERT_EQ(c.call(stmt), SQL_SUCCESS) << identity.productId << c.function << stmt.message();
      expectShape(stmt, c);
      const std::vector<Described> described = describeAll(stmt);
      const std::vector<Row> rows = fetchAll(stmt);
      ASSERT_FALSE(rows.empty()) << c.function;
      expectNoCatalogs(rows, c);
      if (!c.procedure) continue;
      // The server's own column follows ODBC's.
      ASSERT_EQ(described.size(), c.shape.size() + 1) << c.function;
      EXPECT_EQ(described.back().name, "SERVER_OWN") << c.function;
      EXPECT_EQ(rows.back().back(), "own") << c.function;
      for (size_t i = 0; i < c.shape.size(); ++i) {
        const std::string_view name = c.shape[i].name;
        if (name == "DATA_TYPE" || name == "SQL_DATA_TYPE") {
          EXPECT_EQ(rows.back()[i], std::to_string(SQL_CLOB)) << c.function << " " << name;
        }
        if (name == "CARDINALITY") {
          EXPECT_EQ(rows.back()[i], "2147483647");
        }
      }
    }
  }
}

// A server's answer that comes out of ODBC's order is put in it, wherever the first row out of
// order comes: numbers by their values, not by the bytes that hold them, a null first, and a name
// before the longer names that it begins. One that comes in order keeps it.
TEST(ScriptedShapes, RowsOutOfOrderArePutInOdbcsOrder) {
  const auto keyRow = [](const char* column, int64_t sequence) {
    return test::Row{std::string(),       std::string("S"), std::string("T"),
                     std::string(column), sequence,         std::string("PK")};
  };
  const auto tableRow = [](test::Value schema, const char* table, const char* type) {
    return test::Row{std::string(), std::move(schema), std::string(table), std::string(type),
                     std::string()};
  };
  const std::vector<Column> keyColumns = {
      {"TABLE_CAT", WireType::Varchar, 128},  {"TABLE_SCHEM", WireType::Varchar, 128},
      {"TABLE_NAME", WireType::Varchar, 128}, {"COLUMN_NAME", WireType::Varchar, 128},
      {"KEY_SEQ", WireType::Smallint},        {"PK_NAME", WireType::Varchar, 128}};
  const std::vector<Column> tableColumns = tablesColumns();
  struct Case {
    const char* procedure;
    std::vector<Column> columns;
    std::vector<test::Row> sent;
    std::vector<int> picked;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Out of order from the second row, though in the order of the bytes that hold them.
      {"SQLPRIMARYKEYS",
       keyColumns,
       {keyRow("K256", 256), keyRow("K1", 1), keyRow("K2", 2), keyRow("K10", 10)},
       {4, 5},
       {"K1 1", "K2 2", "K10 10", "K256 256"}},
      // In order for three rows, then one out of order, then more.
      {"SQLPRIMARYKEYS",
       keyColumns,
       {keyRow("K1", 1), keyRow("K2", 2), keyRow("K256", 256), keyRow("K10", 10), keyRow("K3", 3)},
       {4, 5},
       {"K1 1", "K2 2", "K3 3", "K10 10", "K256 256"}},
      // In order all along, and kept so.
      {"SQLPRIMARYKEYS",
       keyColumns,
       {keyRow("K1", 1), keyRow("K2", 2), keyRow("K10", 10), keyRow("K256", 256)},
       {4, 5},
       {"K1 1", "K2 2", "K10 10", "K256 256"}},
      // By type, schema and name: a null schema first, a name before the longer ones it begins.
      {"SQLTABLES",
       tableColumns,
       {tableRow(std::string("S"), "A", "TABLE"), tableRow(std::string("S"), "AB", "TABLE"),
        tableRow(std::string("S"), "B", "VIEW"), tableRow(test::null, "Z", "TABLE"),
        tableRow(std::string("S"), "AA", "TABLE")},
       {2, 3, 4},
       {"- Z TABLE", "S A TABLE", "S AA TABLE", "S AB TABLE", "S B VIEW"}},
      {"SQLTABLES",
       tableColumns,
       {tableRow(std::string("S"), "AB", "TABLE"), tableRow(std::string("S"), "A", "TABLE")},
       {2, 3, 4},
       {"S A TABLE", "S AB TABLE"}},
  };
  for (const Case& c : cases) {
    ScriptedServer server(ServerIdentity::derby());
    Answer answer;
    answer.resultSets.push_back({.columns = c.columns, .rows = c.sent});
    server.on(c.procedure, std::move(answer));
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    Stmt stmt(dbc);
    const SQLRETURN rc =
        std::string_view(c.procedure) == "SQLTABLES"
            ? SQLTables(stmt, nullptr, 0, arg("%"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0)
            : SQLPrimaryKeys(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("T"), SQL_NTS);
    ASSERT_EQ(rc, SQL_SUCCESS) << c.procedure << stmt.message();
    const std::vector<int> picked = c.picked;
    std::vector<std::string> got;
    for (const auto& row : fetchAll(stmt)) {
      std::string line;
      for (const int column : picked) {
        const auto& value = row.at(size_t(column - 1));
        line += (line.empty() ? "" : " ") + (value ? *value : std::string("-"));
      }
      got.push_back(line);
    }
    EXPECT_THAT(got, ElementsAreArray(c.expected)) << c.procedure;
  }
}

// Rows written where they lie and the rows after one that can't be read there, read as values, are
// kept in one order: a name beyond the application's code page that comes after a later name is
// put before it.
TEST(ScriptedShapes, RowsReadBothWaysKeepOneOrder) {
  ScriptedServer server(ServerIdentity::derby());
  const auto row = [](const char* table) {
    return test::Row{std::string(), std::string("S"), std::string(table), std::string("TABLE"),
                     std::string()};
  };
  Answer answer;
  answer.resultSets.push_back({.columns = tablesColumns(),
                               .rows = {row("A"), row("D"), row("B\u03A9"), row("C"), row("E")}});
  server.on("SQLTABLES", std::move(answer));
  std::optional<Env> made;
  {
    const CodePageVariable page("819");
    made.emplace();
  }
  SQLSetEnvAttr(*made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc dbc(*made);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  EXPECT_EQ(SQLTables(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01517") << stmt.message();
  EXPECT_THAT(pick(fetchAll(stmt), {3}), ElementsAre("A", "B\x1A", "C", "D", "E"));
}

// A list of catalogs that the server answers in all of SQLTables' columns keeps the server's
// result, whose description of its rows the connection keeps for the next result of the same
// columns: an ODBC 2 application's names are given to the catalog call's result alone, and the
// same procedure called by the application answers in the server's names.
TEST(ScriptedShapes, AnOdbc2ApplicationsNamesStayWithTheCatalogCall) {
  ScriptedServer server(ServerIdentity::derby());
  Answer answer;
  answer.resultSets.push_back(
      {.columns = tablesColumns(),
       .rows = {{std::string("C"), test::null, test::null, test::null, test::null}}});
  server.on("SQLTABLES", std::move(answer));
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  const auto names = [](Stmt& stmt) {
    std::vector<std::string> names;
    for (const Described& column : describeAll(stmt)) names.push_back(column.name);
    return names;
  };
  for (int round = 0; round < 2; ++round) {
    Stmt catalogs(dbc);
    ASSERT_EQ(
        SQLTables(catalogs, arg("%"), SQL_NTS, arg(""), SQL_NTS, arg(""), SQL_NTS, nullptr, 0),
        SQL_SUCCESS)
        << catalogs.message();
    EXPECT_THAT(names(catalogs), ElementsAre("TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                             "TABLE_TYPE", "REMARKS"))
        << round;
    EXPECT_THAT(pick(fetchAll(catalogs), {1}), ElementsAre("C")) << round;
    Stmt called(dbc);
    const char* call = "CALL SYSIBM.SQLTABLES('%', '', '', '', 'GETCATALOGS=1')";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(called, sqlText(call), SQL_NTS))) << called.message();
    EXPECT_THAT(names(called),
                ElementsAre("TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"))
        << round;
  }
}

// A call that gives the columns of the statement's last result again gives them as described now:
// a server's answer of longer names makes ODBC's name columns as long, and another function's
// columns are its own.
TEST(ScriptedShapes, EachCallDescribesItsOwnColumns) {
  ScriptedServer server(ServerIdentity::derby());
  const auto tablesAnswer = [](uint16_t nameLength) {
    Answer answer;
    answer.resultSets.push_back({.columns = tablesColumns(nameLength),
                                 .rows = {{std::string(), std::string("S"), std::string("T"),
                                           std::string("TABLE"), std::string()}}});
    return answer;
  };
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  Stmt stmt(dbc);
  const auto tables = [&] {
    return SQLTables(stmt, nullptr, 0, arg("S"), SQL_NTS, arg("%"), SQL_NTS, nullptr, 0);
  };
  struct Case {
    uint16_t serverLength;  // of the server's TABLE_NAME
    SQLULEN described;      // ODBC's TABLE_NAME's size
  };
  for (const Case c : {Case{128, 128}, Case{128, 128}, Case{200, 200}, Case{100, 128}}) {
    server.on("SQLTABLES", tablesAnswer(c.serverLength));
    ASSERT_EQ(tables(), SQL_SUCCESS) << stmt.message();
    const std::vector<Described> described = describeAll(stmt);
    ASSERT_EQ(described.size(), 5u);
    EXPECT_EQ(described[2].name, "TABLE_NAME");
    EXPECT_EQ(described[2].size, c.described) << c.serverLength;
    EXPECT_THAT(pick(fetchAll(stmt), {2, 3}), ElementsAre("S T"));
  }
}

}  // namespace
}  // namespace zn8::test
