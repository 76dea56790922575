// The OLE DB columns rowset and its key columns, on Derby: the base tables behind a result, the
// keys that the catalog reveals, and the rows that describe each column, read back through the
// exports as the provider reads them.
#include <gmock/gmock.h>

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

  void connect(const std::string& extra = {}) {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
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
    std::vector<OleDbColumnId> ids;
    for (const uint32_t propid : optional)
      ids.push_back({dbcolumnGuid, dbkindGuidPropid, 0, propid, 0});
    return SQLGetColumnsRowsetOLEDB(*target, *source, flags, ids.size(), ids.data(), keys);
  }

  using Row = std::map<std::string, std::optional<std::string>>;

  // Every row of the target, each column read as text by its name.
  std::vector<Row> rows() {
    std::vector<Row> all;
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(*target, &count), SQL_SUCCESS);
    std::vector<std::string> names;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      SQLCHAR name[64] = {};
      SQLDescribeCol(*target, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
      names.emplace_back(reinterpret_cast<char*>(name));
    }
    while (SQLFetch(*target) == SQL_SUCCESS) {
      Row row;
      for (SQLSMALLINT i = 1; i <= count; ++i) {
        char value[512] = {};
        SQLLEN length = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(*target, i, SQL_C_CHAR, value, sizeof value, &length)))
            << target->message();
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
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

TEST_F(ColumnsRowset, Explore) {
  prepare("SELECT A, B, N, D, V, C FROM OLEDB_KEYED");
  ASSERT_EQ(columnsRowset(), SQL_SUCCESS) << source->message();
  for (const Row& row : rows()) {
    for (const auto& [k, v] : row) std::printf("%s=%s ", k.c_str(), v ? v->c_str() : "NULL");
    std::printf("\n");
  }
}

}  // namespace
}  // namespace zn8::test
