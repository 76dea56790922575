// The OLE DB columns rowset and its key columns, on Derby: the base tables behind a result, the
// keys that the catalog reveals, and the rows that describe each column, read back through the
// exports as the provider reads them.
#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <optional>

#include "api/handle_table.h"
#include "fetch/fetch.h"
#include "oledb/columns_rowset.h"
#include "support/derby.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

// ---- The containers, without a server ----

TEST(OleDbLists, GrowByBlocksOfTwentyAndWalkNewestFirst) {
  cliDiagArea diag;
  OleDbList<int> list(diag);
  for (int i = 1; i <= 21; ++i) ASSERT_TRUE(list.add(i));
  EXPECT_EQ(list.size(), 21u);
  EXPECT_EQ(list.extraBlocks(), 1u);  // the 21st lives in a block of its own
  std::vector<int> walked;
  list.forEach([&](int value) { walked.push_back(value); });
  EXPECT_EQ(walked.front(), 21);
  EXPECT_EQ(walked.back(), 1);
}

OleDbNamePair pair(std::string_view qualifier, std::string_view name) {
  OleDbNamePair names;
  copyName(names.qualifier, qualifier);
  copyName(names.name, name);
  return names;
}

OleDbKeyColumn item(std::string_view name) {
  OleDbKeyColumn column;
  copyName(column.name, name);
  return column;
}

TEST(OleDbLists, AnIndexMarksTheTableOnlyWhenTheTableHoldsItWhole) {
  cliDiagArea diag;
  OleDbBaseTable table(diag, pair("APP", "T"));
  for (const char* column : {"A", "B", "C"}) ASSERT_TRUE(table.addColumn(column));

  OleDbIndexGroups indexes(diag);
  ASSERT_TRUE(CLI_oledbAddIndexColumn(indexes, pair("APP", "WHOLE"), item("A")));
  ASSERT_TRUE(CLI_oledbAddIndexColumn(indexes, pair("APP", "WHOLE"), item("B")));
  EXPECT_FALSE(CLI_oledbAddIndexColumn(indexes, pair("APP", "WHOLE"), item("B")));  // repeated
  ASSERT_TRUE(CLI_oledbAddIndexColumn(indexes, pair("APP", "PART"), item("C")));
  ASSERT_TRUE(CLI_oledbAddIndexColumn(indexes, pair("APP", "PART"), item("D")));
  EXPECT_EQ(indexes.size(), 2u);

  Owned<OleDbColumnGroup>* whole = indexes.find(
      [](const Owned<OleDbColumnGroup>& g) { return nameOf(g->names.name) == "WHOLE"; });
  Owned<OleDbColumnGroup>* part = indexes.find(
      [](const Owned<OleDbColumnGroup>& g) { return nameOf(g->names.name) == "PART"; });
  ASSERT_TRUE(whole && part);
  EXPECT_TRUE(CLI_oledbMarkIndexKey(table, **whole));
  EXPECT_EQ(table.keyComplete, 1);
  EXPECT_EQ(table.findColumn("A")->isKey, 1);
  // An index with a column that the result lacks takes back every mark, earlier ones too.
  EXPECT_FALSE(CLI_oledbMarkIndexKey(table, **part));
  EXPECT_EQ(table.keyComplete, 0);
  for (const char* column : {"A", "B", "C"}) EXPECT_EQ(table.findColumn(column)->isKey, 0);
}

// ---- On Derby ----

std::string derbyConnection(const std::string& extra = {}) {
  return Derby::shared().connectionString() + extra;
}

using Row = std::map<std::string, std::optional<std::string>>;

class ColumnsRowset : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Env env;
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, derbyConnection()), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    for (const char* sql : {
             "DROP TABLE OLEDB_KEYED",
             "DROP TABLE OLEDB_UNIQUE",
             "DROP TABLE OLEDB_LOOSE",
             "DROP TABLE OTHER.OLEDB_KEYED",
         }) {
      SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    }
    for (const char* sql : {
             "CREATE TABLE OLEDB_KEYED (A INT NOT NULL, B INT NOT NULL, N INT, D DECIMAL(10,0), "
             "V VARCHAR(20), C CLOB(1K), PRIMARY KEY (A, B))",
             "CREATE TABLE OLEDB_UNIQUE (A INT NOT NULL PRIMARY KEY, U1 INT NOT NULL, "
             "U2 INT NOT NULL, W INT, CONSTRAINT OLEDB_U UNIQUE (U1, U2))",
             "CREATE TABLE OLEDB_LOOSE (X INT, Y INT)",
             "CREATE TABLE OTHER.OLEDB_KEYED (A INT)",
         }) {
      ASSERT_EQ(SQLExecDirect(stmt, sqlText(sql), SQL_NTS), SQL_SUCCESS) << stmt.message();
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }

  // Connects afresh, with keywords of the test's own.
  void connect(const std::string& extra = {}, AppType app = AppType::Cli) {
    source.reset();
    target.reset();
    SQLDisconnect(hDbc);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_APP_TYPE, SQLPOINTER(intptr_t(app)), 0), SQL_SUCCESS);
    ASSERT_EQ(driverConnect(hDbc, derbyConnection(extra)), SQL_SUCCESS) << hDbc.message();
    source.emplace(hDbc);
    target.emplace(hDbc);
  }
  void SetUp() override { connect(); }

  cliDbc& dbc() { return *findConnection(valueOf(hDbc)); }
  cliStmt& blockOf(SQLHSTMT handle) { return *CLI_dstLookupStmt(dbc(), valueOf(handle)); }

  void prepare(const std::string& sql) {
    ASSERT_EQ(SQLPrepare(*source, sqlText(sql), SQL_NTS), SQL_SUCCESS) << source->message();
  }
  // Without a server that names base columns, the query's own text is analysed.
  void withoutServerBaseNames() { dbc().cliCapability.clear(Capability::ExtendedDescribe); }

  SQLRETURN columnsRowset(uint32_t flags = 0, std::vector<uint32_t> optional = {},
                          bool keys = false) {
    std::vector<DBID> ids;
    for (const uint32_t propid : optional) {
      DBID id{};
      std::memcpy(&id.uGuid.guid, dbcolumnGuid.data(), dbcolumnGuid.size());
      id.eKind = dbkindGuidPropid;
      id.uName.ulPropid = propid;
      ids.push_back(id);
    }
    return SQLGetColumnsRowsetOLEDB(*target, *source, flags, ids.size(), ids.data(), keys);
  }

  // Every row of a statement, each column read as text by its name.
  std::vector<Row> rows() { return rowsOf(*target); }
  std::vector<Row> rowsOf(SQLHSTMT stmt) {
    std::vector<Row> all;
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    std::vector<std::string> names;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      SQLCHAR name[64] = {};
      SQLDescribeCol(stmt, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
      names.emplace_back(reinterpret_cast<char*>(name));
    }
    while (SQLFetch(stmt) == SQL_SUCCESS) {
      Row row;
      for (SQLSMALLINT i = 1; i <= count; ++i) {
        char value[512] = {};
        SQLLEN length = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, i, SQL_C_CHAR, value, sizeof value, &length)))
            << "";
        row[names[i - 1].substr(std::string("DBCOLUMN_").size())] =
            length == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(value);
      }
      all.push_back(std::move(row));
    }
    return all;
  }

  std::vector<std::string> columnNames() {
    std::vector<std::string> names;
    SQLSMALLINT count = 0;
    SQLNumResultCols(*target, &count);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      SQLCHAR name[64] = {};
      SQLDescribeCol(*target, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
      names.emplace_back(reinterpret_cast<char*>(name));
    }
    return names;
  }

  // The key marks of the base-table list, "TABLE.COLUMN" of each marked column.
  std::vector<std::string> keyMarks(OleDbBaseTableList& list) {
    std::vector<std::string> marked;
    list.tables.forEach([&](const Owned<OleDbBaseTable>& table) {
      table->columns.forEach([&](const OleDbKeyColumn& column) {
        if (column.isKey)
          marked.push_back(std::string(nameOf(table->names.name)) + "." +
                           std::string(nameOf(column.name)));
      });
    });
    return marked;
  }

  Env env;
  Dbc hDbc{env};
  std::optional<Stmt> source, target;
};

TEST_F(ColumnsRowset, BaseTablesListEachTableOnceAndItsColumnsNewestFirst) {
  prepare("SELECT K.A, K.B, K.N, K.A, K.N + 1, O.A FROM OLEDB_KEYED K, OTHER.OLEDB_KEYED O");
  cliStmt& stmt = blockOf(*source);
  SQLRETURN rc = SQL_SUCCESS;
  const dataDescriptor* description = CLI_retrDescribeResult(stmt, DescribeLevel::Extended, rc);
  ASSERT_NE(description, nullptr) << source->message();
  Owned<OleDbBaseTableList> list =
      CLI_oledbBuildBaseTableList(stmt, blockOf(*target), *description);
  std::vector<std::string> listed;
  list->tables.forEach([&](const Owned<OleDbBaseTable>& table) {
    std::string entry = std::string(nameOf(table->names.qualifier)) + "." +
                        std::string(nameOf(table->names.name)) + ":";
    table->columns.forEach(
        [&](const OleDbKeyColumn& c) { entry += " " + std::string(nameOf(c.name)); });
    listed.push_back(entry);
  });
  // The repeated A is listed once and the columns after it still are; the expression has a group
  // with no table; the same table name under another schema is another table.
  EXPECT_THAT(listed,
              UnorderedElementsAre("APP.OLEDB_KEYED: N B A", ".: 5", "OTHER.OLEDB_KEYED: A"));
}

TEST_F(ColumnsRowset, KeysAreTheFirstKeyOfTheTableThatTheResultHoldsWhole) {
  struct Case {
    const char* query;
    std::vector<std::string> marks;
  };
  const Case cases[] = {
      // the primary key whole, with another column
      {"SELECT N, B, A FROM OLEDB_KEYED", {"OLEDB_KEYED.A", "OLEDB_KEYED.B"}},
      // half of it, and no unique index that the result holds
      {"SELECT A, N FROM OLEDB_KEYED", {}},
      // not the primary key, but a unique index
      {"SELECT W, U2, U1 FROM OLEDB_UNIQUE", {"OLEDB_UNIQUE.U2", "OLEDB_UNIQUE.U1"}},
      // neither a primary key nor a unique index
      {"SELECT X, Y FROM OLEDB_LOOSE", {}},
      // no base table to ask about
      {"SELECT A + 1 FROM OLEDB_KEYED", {}},
  };
  // The catalog answers the provider in the shapes of the OLE DB rowsets.
  for (const AppType app : {AppType::Cli, AppType::OleDb}) {
    connect({}, app);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.query << " for application type " << int(app));
      prepare(c.query);
      SQLRETURN rc = SQL_SUCCESS;
      cliStmt& stmt = blockOf(*source);
      const dataDescriptor* description = CLI_retrDescribeResult(stmt, DescribeLevel::Extended, rc);
      ASSERT_NE(description, nullptr);
      Owned<OleDbBaseTableList> list =
          CLI_oledbBuildBaseTableList(stmt, blockOf(*target), *description);
      ASSERT_EQ(CLI_oledbFindKeyColumns(*list), SQL_SUCCESS) << target->message();
      EXPECT_THAT(keyMarks(*list), testing::UnorderedElementsAreArray(c.marks));
      // The work statement is left without a result, scrollable for the rowset it will hold.
      EXPECT_FALSE(blockOf(*target).isCursorOpen());
    }
  }
}

// Picks the named columns of each row, as "NAME=value" with NULL for a null.
std::vector<std::string> picked(const std::vector<Row>& rows,
                                std::initializer_list<const char*> columns) {
  std::vector<std::string> all;
  for (const auto& row : rows) {
    std::string line;
    for (const char* column : columns) {
      const auto found = row.find(column);
      const std::string value = found == row.end() ? "(absent)" : found->second.value_or("NULL");
      line += (line.empty() ? "" : " ") + value;
    }
    all.push_back(line);
  }
  return all;
}

TEST_F(ColumnsRowset, EachColumnIsDescribedFromItsTypeAndTheServersDescription) {
  prepare("SELECT A, N, D, V, C, N + 1 AS E FROM OLEDB_KEYED");
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  std::vector<std::string> expected;
  for (const CLI_frsColumnDef& column : OleDbColumnsRowsetColumns) expected.push_back(column.name);
  EXPECT_EQ(columnNames(), expected);  // no column asked for: all twenty, in table order
  EXPECT_THAT(picked(rows(), {"NUMBER", "NAME", "TYPE", "COLUMNSIZE", "PRECISION", "SCALE", "FLAGS",
                              "OCTETLENGTH", "ISSEARCHABLE", "ISCASESENSITIVE", "BASESCHEMANAME",
                              "BASETABLENAME", "BASECOLUMNNAME", "KEYCOLUMN"}),
              ElementsAre(
                  // number name type size prec scale flags octets search case schema table base key
                  "1 A 3 4 10 NULL 24 NULL 3 False APP OLEDB_KEYED A False",
                  "2 N 3 4 10 NULL 120 NULL 3 False APP OLEDB_KEYED N False",
                  "3 D 14 12 10 0 120 NULL 3 False APP OLEDB_KEYED D False",
                  "4 V 130 20 NULL NULL 104 20 4 True APP OLEDB_KEYED V False",
                  "5 C 130 1024 NULL NULL 232 1024 2 True APP OLEDB_KEYED C False",
                  "6 E 3 4 10 NULL 120 NULL 3 False NULL NULL E False"));
}

TEST_F(ColumnsRowset, CharacterDataIsReportedNarrowWhenTheConnectionSaysSo) {
  connect("OleDbReturnCharAsWChar=0;");
  prepare("SELECT V FROM OLEDB_KEYED");
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  EXPECT_THAT(picked(rows(), {"NAME", "TYPE"}), ElementsAre("V 129"));
}

TEST_F(ColumnsRowset, OptionalColumnsFollowTheMandatoryOnesInTheOrderAsked) {
  prepare("SELECT A FROM OLEDB_KEYED");
  // KEYCOLUMN and BASETABLENAME; NAME is mandatory anyway, and 999 names no column.
  ASSERT_EQ(columnsRowset(0, {41, 11, 3, 999}), SQL_SUCCESS) << source->message();
  std::vector<std::string> expected;
  for (size_t i = 0; i < mandatoryRowsetColumns; ++i)
    expected.push_back(OleDbColumnsRowsetColumns[i].name);
  expected.push_back("DBCOLUMN_KEYCOLUMN");
  expected.push_back("DBCOLUMN_BASETABLENAME");
  EXPECT_EQ(columnNames(), expected);
  EXPECT_THAT(picked(rows(), {"NAME", "KEYCOLUMN", "BASETABLENAME", "BASECOLUMNNAME"}),
              ElementsAre("A False OLEDB_KEYED (absent)"));
}

TEST_F(ColumnsRowset, KeyColumnsComeFromTheCatalogWhenTheServerNamesNoBaseColumns) {
  struct Case {
    bool serverNamesBaseColumns;
    bool keys;
    std::vector<std::string> keyColumn;  // of A, B, A again, N
  };
  const Case cases[] = {
      {false, true, {"A True", "B True", "A False", "N False"}},  // a key selected twice: once
      {false, false, {"A False", "B False", "A False", "N False"}},
      // The server's own description says which columns are keys, and Derby names none.
      {true, true, {"A False", "B False", "A False", "N False"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.serverNamesBaseColumns << c.keys);
    connect();
    if (!c.serverNamesBaseColumns) withoutServerBaseNames();
    prepare("SELECT A, B, A, N FROM OLEDB_KEYED");
    ASSERT_EQ(columnsRowset(0, {}, c.keys), SQL_SUCCESS) << source->message() << target->message();
    EXPECT_EQ(picked(rows(), {"NAME", "KEYCOLUMN"}), c.keyColumn);
  }
}

TEST_F(ColumnsRowset, TheSourcesStateDecidesWhatIsDescribed) {
  // The call works in UTF-8 and gives the application its own code page back.
  const CodePage page = 819;
  dbc().cpLocalChar = page;
  // Neither prepared nor executed.
  EXPECT_EQ(columnsRowset(), SQL_ERROR);
  EXPECT_EQ(source->sqlstate(), "HY010");
  EXPECT_EQ(dbc().cpLocalChar, page);

  // A statement without a result: an empty rowset.
  prepare("DELETE FROM OLEDB_LOOSE");
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_EQ(dbc().cpLocalChar, page);

  // A cursor with bookmarks: the bookmark column comes first.
  ASSERT_EQ(SQLSetStmtAttr(*source, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(*source, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(*source, sqlText("SELECT X FROM OLEDB_LOOSE"), SQL_NTS), SQL_SUCCESS)
      << source->message();
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  EXPECT_THAT(picked(rows(), {"NUMBER", "NAME", "TYPE", "COLUMNSIZE", "PRECISION", "FLAGS",
                              "PROPID", "ISSEARCHABLE"}),
              ElementsAre("0 NULL 20 8 19 17 2 1", "1 X 3 4 10 120 NULL 3"));
}

TEST_F(ColumnsRowset, TheTargetIsAnotherStatementOfTheSameConnection) {
  prepare("SELECT A FROM OLEDB_KEYED");
  EXPECT_EQ(SQLGetColumnsRowsetOLEDB(*source, *source, 0, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(source->sqlstate(), "HY009");
  Dbc other(env);
  ASSERT_EQ(driverConnect(other, derbyConnection()), SQL_SUCCESS);
  Stmt elsewhere(other);
  EXPECT_EQ(SQLGetColumnsRowsetOLEDB(elsewhere, *source, 0, 0, nullptr, 0), SQL_INVALID_HANDLE);
}

std::string selectOf(int columns) {
  std::string sql = "SELECT 1";
  for (int i = 2; i <= columns; ++i) sql += "," + std::to_string(i);
  return sql + " FROM SYSIBM.SYSDUMMY1";
}

TEST_F(ColumnsRowset, ASchemaRowsetIsDescribedFromItsStaticColumns) {
  constexpr uint32_t tables = 11 << 8, indexes = 4 << 8, sources = 12 << 8;
  prepare(selectOf(9));
  ASSERT_EQ(columnsRowset(tables), SQL_SUCCESS) << source->message();
  EXPECT_THAT(
      picked(rows(), {"NUMBER", "NAME", "TYPE", "COLUMNSIZE", "PRECISION", "FLAGS", "OCTETLENGTH",
                      "BASETABLENAME"}),
      ElementsAre("1 TABLE_CATALOG 130 128 NULL 96 256 NULL",
                  "2 TABLE_SCHEMA 130 128 NULL 96 256 NULL", "3 TABLE_NAME 130 128 NULL 0 256 NULL",
                  "4 TABLE_TYPE 130 128 NULL 96 256 NULL", "5 TABLE_GUID 72 16 NULL 112 16 NULL",
                  "6 DESCRIPTION 130 254 NULL 96 508 NULL", "7 TABLE_PROPID 19 4 10 112 NULL NULL",
                  "8 DATE_CREATED 7 8 NULL 112 NULL NULL",
                  "9 DATE_MODIFIED 7 8 NULL 112 NULL NULL"));

  prepare(selectOf(22));
  ASSERT_EQ(columnsRowset(indexes), SQL_SUCCESS) << source->message();
  EXPECT_EQ(picked(rows(), {"NAME", "TYPE", "COLUMNSIZE", "PRECISION"}).back(),
            "CARDINALITY 21 8 19");

  // More columns than the rowset has, or no such rowset.
  EXPECT_EQ(columnsRowset(sources), SQL_ERROR);
  EXPECT_EQ(source->sqlstate(), "HY009");
  EXPECT_EQ(columnsRowset(13 << 8), SQL_ERROR);
  EXPECT_EQ(source->sqlstate(), "HY009");
}

TEST_F(ColumnsRowset, AColumnsRowsetIsDescribedFromItsMetadata) {
  prepare("SELECT A FROM OLEDB_KEYED");
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  // The columns rowset on the target is now the source of another.
  Stmt described(hDbc);
  ASSERT_EQ(
      SQLGetColumnsRowsetOLEDB(described, *target, ColumnsSource::ColumnsRowset, 0, nullptr, 0),
      SQL_SUCCESS)
      << target->message();
  const auto all = picked(rowsOf(described), {"NUMBER", "NAME", "PROPID", "TYPE", "COLUMNSIZE",
                                              "OCTETLENGTH", "FLAGS"});
  ASSERT_EQ(all.size(), rowsetColumnCount);
  EXPECT_EQ(all[3], "4 DBCOLUMN_NAME 3 130 128 256 104");
  EXPECT_EQ(all[19], "20 DBCOLUMN_KEYCOLUMN 41 11 2 NULL 24");

  // A source said to hold a columns rowset whose column is not one of the twenty is refused,
  // and the connection's code page is as it was.
  const CodePage page = 819;
  dbc().cpLocalChar = page;
  EXPECT_EQ(columnsRowset(ColumnsSource::ColumnsRowset), SQL_ERROR);
  EXPECT_EQ(source->sqlstate(), "HY009");
  EXPECT_EQ(dbc().cpLocalChar, page);
}

// ---- The provider's small entries ----

TEST_F(ColumnsRowset, AnEmptyRowsetHasTheColumnsOfItsSchemaRowset) {
  ASSERT_EQ(SQLCreateEmptyRowsetOLEDB(*target, int32_t(EmptyRowset::ForeignKeys)), SQL_SUCCESS)
      << target->message();
  const std::vector<std::string> names = columnNames();
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names[2], "PK_TABLE_NAME");
  SQLSMALLINT type = 0, nullable = 0;
  SQLDescribeCol(*target, 3, nullptr, 0, nullptr, &type, nullptr, nullptr, &nullable);
  EXPECT_EQ(nullable, SQL_NO_NULLS);
  SQLDescribeCol(*target, 18, nullptr, 0, nullptr, &type, nullptr, nullptr, &nullable);
  EXPECT_EQ(type, SQL_SMALLINT);
  EXPECT_EQ(nullable, SQL_NULLABLE);
  EXPECT_EQ(SQLFetch(*target), SQL_NO_DATA);

  EXPECT_EQ(SQLCreateEmptyRowsetOLEDB(*target, 3), SQL_ERROR);
  EXPECT_EQ(hDbc.sqlstate(), "HY009");  // the provider reads the connection's conditions
}

TEST_F(ColumnsRowset, AFurtherStatementRunsOnTheSameConnection) {
  SQLHSTMT added = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocStmtOLEDB(*source, &added), SQL_SUCCESS) << hDbc.message();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(SQLExecDirect(added, sqlText("SELECT X FROM OLEDB_LOOSE"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, added), SQL_SUCCESS);
  EXPECT_EQ(SQLAllocStmtOLEDB(*source, nullptr), SQL_ERROR);
  EXPECT_EQ(hDbc.sqlstate(), "HY009");
}

TEST_F(ColumnsRowset, KeywordAttributesAreTheConnectionsSwitches) {
  OleDbKeywordAttrs attrs{9, 9, 9};
  ASSERT_EQ(SQLGetKeywordAttrsOLEDB(hDbc, &attrs), SQL_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>({attrs.returnCharAsWChar, attrs.sqlColumnsSortByOrdinal,
                                   attrs.reportIsLongForLongTypes}),
            std::vector<uint32_t>({1, 0, 0}));
  EXPECT_EQ(SQLGetKeywordAttrsOLEDB(hDbc, nullptr), SQL_ERROR);
  EXPECT_EQ(hDbc.sqlstate(), "HY009");

  connect("OleDbReturnCharAsWChar=0;OleDbSQLColumnsSortByOrdinal=1;");
  ASSERT_EQ(SQLGetKeywordAttrsOLEDB(hDbc, &attrs), SQL_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>({attrs.returnCharAsWChar, attrs.sqlColumnsSortByOrdinal,
                                   attrs.reportIsLongForLongTypes}),
            std::vector<uint32_t>({0, 1, 0}));
}

}  // namespace
}  // namespace zn8::test
