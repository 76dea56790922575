// The rowsets that the interface builds on the client, read as the provider reads them: the
// provider types, and the data sources that an enumerator's provider gives. Also what the
// provider asks before it binds: which types convert, and what a statement's cursor can do.
#include <gmock/gmock.h>

#include <map>

#include "oledb/support.h"

namespace zn8::test {
namespace {

// Every row of the statement's open rowset, each column read as text or as a 16-bit number.
struct RowsetReader {
  // Borrowed, not owned: the reader neither frees the statement nor closes its cursor, so a caller
  // that wants to use the statement again closes the cursor itself.
  SQLHSTMT stmt;

  // Fetches in blocks of eight, the first from the start and the others on from the last rowset,
  // until SQL_NO_DATA. Eighteen rows arrive as 8, 8 and 2, and a fourth fetch ends the loop. An
  // empty rowset ends it at once and gives an empty list.
  std::vector<std::vector<std::string>> rows(std::vector<std::pair<DBORDINAL, DBTYPE>> columns) {
    std::vector<std::vector<std::string>> all;
    cliOledbFetchInfo info{};
    info.fPositioned = 1;
    // Must hold as many handles as the fetch below asks for.
    HROW handles[8];
    info.rghRows = handles;
    for (int16_t type = ZN8OLEDB_FETCH_FIRST;; type = ZN8OLEDB_FETCH_RELATIVE) {
      const SQLRETURN rc = SQLFetchOLEDB(stmt, type, 0, 8, &info, 0);
      if (rc == SQL_NO_DATA) return all;
      EXPECT_EQ(rc, SQL_SUCCESS);
      // EXPECT doesn't stop the function, so without this return a lasting error would keep the
      // loop going for ever.
      if (rc != SQL_SUCCESS) return all;
      // The rows are read before the next fetch, which writes its handles over these.
      for (uint64_t i = 0; i < info.cRowsObtained; ++i) all.push_back(read(handles[i], columns));
    }
  }

  // Binds the columns in the order given, so binding i belongs to columns[i] and the values come
  // back in that order, whatever their ordinals. Each binding gets 64 bytes, for text and numbers
  // alike.
  std::vector<std::string> read(HROW row,
                                const std::vector<std::pair<DBORDINAL, DBTYPE>>& columns) {
    ConsumerRow buffer;
    for (const auto& [ordinal, type] : columns) buffer.bind(ordinal, type, 64);
    DBBINDING** bindings = buffer.prepare();
    EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, row, buffer.count(), bindings, buffer.data(), nullptr,
                                 nullptr, nullptr),
              SQL_SUCCESS);
    std::vector<std::string> values;
    for (size_t i = 0; i < columns.size(); ++i) {
      // The null status is tested first, as a null has no value to read. It becomes the text NULL,
      // which is what the expected rows spell out.
      if (buffer.status(i) == DBSTATUS_S_ISNULL) {
        values.push_back("NULL");
      } else if (columns[i].second == DBTYPE_STR) {
        values.emplace_back(reinterpret_cast<char*>(buffer.value(i)));
      } else {
        // Whatever is not DBTYPE_STR is read as a signed 16-bit number, so callers ask for text or
        // DBTYPE_I2. A true VARIANT_BOOL therefore shows as -1.
        values.push_back(std::to_string(buffer.valueAs<int16_t>(i)));
      }
    }
    return values;
  }
};

using testing::ElementsAre;

class ProviderTypes : public testing::Test {
 protected:
  std::vector<std::vector<std::string>> typesOf(uint16_t type, uint16_t bestMatch) {
    // The type information is refused while a rowset is open on the statement, so closing first
    // lets a test call this several times in a row. On the first call there is nothing to close,
    // and the error is ignored.
    SQLCloseCursor(stmt);
    EXPECT_EQ(SQLGetTypeInfoOLEDB(stmt, type, bestMatch), SQL_SUCCESS) << stmt.message();
    // name, reported type, best match
    return RowsetReader{stmt}.rows({{1, DBTYPE_STR}, {2, DBTYPE_I2}, {20, DBTYPE_I2}});
  }

  // Takes the first column picked, which typesOf() makes the type's name.
  static std::vector<std::string> names(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> all;
    for (const auto& row : rows) all.push_back(row[0]);
    return all;
  }

  Env env;
  OleDbConnection dbc{env};
  Stmt stmt{dbc};
};

TEST_F(ProviderTypes, AreFilteredByTypeAndBestMatch) {
  // Derby reports no graphic types and no DATALINK: 18 of the 23.
  const auto all = typesOf(0, 1);
  EXPECT_EQ(all.size(), 18U);
  // Two rows share the name FLOAT and the reported type 5, which is DBTYPE_R8, and both are marked
  // as best matches, so the same row is expected twice.
  EXPECT_THAT(typesOf(DBTYPE_R8, 1),
              ElementsAre(ElementsAre("FLOAT", "5", "-1"), ElementsAre("FLOAT", "5", "-1")));
  // Character types are reported as wide ones, as the connection returns them.
  EXPECT_TRUE(typesOf(DBTYPE_STR, 1).empty());
  EXPECT_THAT(names(typesOf(DBTYPE_WSTR, 1)),
              ElementsAre("CHAR", "VARCHAR", "LONG VARCHAR", "CLOB"));
  // A type that no row reports gives an empty rowset and not an error, since typesOf() also
  // expects the call to succeed.
  EXPECT_TRUE(typesOf(DBTYPE_CY, 1).empty());
  // VARIANT_TRUE is -1, which the cast passes as the unsigned 16-bit argument; in the rows it
  // reads as -1 again. The value 1 used elsewhere is a different argument and doesn't narrow the
  // rows.
  for (const auto& row : typesOf(0, uint16_t(VARIANT_TRUE))) EXPECT_EQ(row[2], "-1") << row[0];
  // The best matches and the others must add up to the 18 rows that come without the filter.
  EXPECT_EQ(typesOf(0, uint16_t(VARIANT_TRUE)).size() + typesOf(0, VARIANT_FALSE).size(),
            all.size());
}

TEST_F(ProviderTypes, DescribeEachTypeFromTheConnectionsTypes) {
  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, DBTYPE_DECIMAL, 1), SQL_SUCCESS);
  // create params, minimum and maximum scale, is long, fixed length
  const auto decimal = RowsetReader{stmt}.rows(
      {{6, DBTYPE_STR}, {14, DBTYPE_I2}, {15, DBTYPE_I2}, {19, DBTYPE_I2}, {21, DBTYPE_I2}});
  // The scale may run from 0 to 31, and the two zeros at the end are false: not a long type, not
  // of fixed length.
  EXPECT_THAT(decimal, ElementsAre(ElementsAre("precision,scale", "0", "31", "0", "0")));
  SQLCloseCursor(stmt);
  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, DBTYPE_DBTIMESTAMP, 1), SQL_SUCCESS);
  const auto timestamp = RowsetReader{stmt}.rows(
      {{4, DBTYPE_STR}, {6, DBTYPE_STR}, {14, DBTYPE_I2}, {15, DBTYPE_I2}, {21, DBTYPE_I2}});
  // Literal prefix, create params, minimum and maximum scale, fixed length. There are no create
  // params, hence NULL, and -1 stands for true.
  EXPECT_THAT(timestamp, ElementsAre(ElementsAre("'", "NULL", "6", "6", "-1")));

  // The rowset scrolls, and stays while it is open.
  uint64_t word = 0;
  EXPECT_EQ(SQLGetCursorAttrOLEDB(stmt, &word), SQL_SUCCESS);
  // The same bits that a static cursor's word has in the cursor attributes test. The mask lets
  // other bits be set as well.
  EXPECT_EQ(word & 0x80000400U, 0x80000400U);
  // Reading the rows to the end didn't close the cursor, so a second request on the statement
  // fails.
  EXPECT_EQ(SQLGetTypeInfoOLEDB(stmt, 0, 1), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
}

// A consumer takes COLUMN_SIZE for the longest value of the type: each is the size that
// SQLGetTypeInfo gives on an ODBC connection to the same server, but for the floating types,
// whose precision OLE DB counts in decimal digits.
TEST_F(ProviderTypes, HaveTheSizesThatTypeInfoGives) {
  std::map<std::string, std::string> odbcSizes;
  {
    // The ODBC environment, connection and statement end with this block; just the map of sizes is
    // kept for the comparison.
    Env odbcEnv;
    SQLSetEnvAttr(odbcEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc odbc(odbcEnv);
    ASSERT_EQ(driverConnect(odbc, Derby::shared().connectionString()), SQL_SUCCESS);
    Stmt types(odbc);
    ASSERT_EQ(SQLGetTypeInfo(types, SQL_ALL_TYPES), SQL_SUCCESS);
    while (SQLFetch(types) == SQL_SUCCESS) {
      char name[129] = "", size[32] = "";
      SQLLEN length = 0;
      SQLGetData(types, 1, SQL_C_CHAR, name, sizeof name, &length);
      SQLGetData(types, 3, SQL_C_CHAR, size, sizeof size, &length);
      // By now length belongs to column 3, the size, because the second SQLGetData wrote over the
      // one for the name. A null size is kept as the text NULL, the way RowsetReader gives it, so
      // the two sides compare as strings.
      odbcSizes[name] = length == SQL_NULL_DATA ? "NULL" : size;
    }
  }
  SQLCloseCursor(stmt);
  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, 0, 1), SQL_SUCCESS) << stmt.message();
  size_t compared = 0;
  for (const auto& row : RowsetReader{stmt}.rows({{1, DBTYPE_STR}, {3, DBTYPE_STR}})) {
    // These two are held to fixed numbers, 7 and 15 decimal digits, and don't count as compared.
    if (row[0] == "REAL" || row[0] == "FLOAT") {
      EXPECT_EQ(row[1], row[0] == "REAL" ? "7" : "15");
      continue;
    }
    // A type that the ODBC connection doesn't list has nothing to be compared with.
    if (!odbcSizes.contains(row[0])) continue;
    EXPECT_EQ(row[1], odbcSizes[row[0]]) << row[0];
    ++compared;
  }
  // Without this floor the test would pass even if the names on the two sides never matched and
  // the loop skipped each row.
  EXPECT_GE(compared, 14U);
}

// Derby's catalog answers in ODBC's columns whoever asks; the provider reads OLE DB's COLUMNS
// rowset, each column's type the one that the provider types give its SQL type.
TEST_F(ProviderTypes, TheColumnsRowsetHasOleDbsShapeAndTypes) {
  run(dbc, "CREATE SCHEMA OLEDB_SHAPE");
  ASSERT_EQ(run(dbc,
                "CREATE TABLE OLEDB_SHAPE.COLS (I INT NOT NULL, S SMALLINT, BI BIGINT, R REAL, "
                "DB DOUBLE, D DECIMAL(9,2), C CHAR(4), V VARCHAR(20) DEFAULT 'x', LV LONG VARCHAR, "
                "CL CLOB(1M), BL BLOB(2K), VB VARCHAR(8) FOR BIT DATA, DT DATE, TM TIME, "
                "TS TIMESTAMP, X XML)"),
            SQL_SUCCESS);
  std::map<std::string, std::string> providerType;
  ASSERT_EQ(SQLGetTypeInfoOLEDB(stmt, 0, 1), SQL_SUCCESS) << stmt.message();
  // A name can occur twice, as FLOAT does, and emplace keeps the first row's type.
  for (const auto& row : RowsetReader{stmt}.rows({{1, DBTYPE_STR}, {2, DBTYPE_I2}}))
    providerType.emplace(row[0], row[1]);
  // The statement is used again for the catalog call, which needs the last cursor closed.
  SQLCloseCursor(stmt);

  ASSERT_EQ(SQLColumns(stmt, nullptr, 0, sqlText("OLEDB_SHAPE"), SQL_NTS, sqlText("COLS"), SQL_NTS,
                       nullptr, 0),
            SQL_SUCCESS)
      << stmt.message();
  // The names are read from the result's description, so the shape is checked before a row is
  // fetched.
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  std::vector<std::string> names;
  for (SQLUSMALLINT column = 1; column <= count; ++column) {
    SQLCHAR name[64] = "";
    SQLDescribeCol(stmt, column, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
    names.emplace_back(reinterpret_cast<char*>(name));
  }
  ASSERT_EQ(names.size(), 28U);
  // Of the 28 columns, the first 18 and the last are compared by name.
  EXPECT_THAT(
      std::vector(names.begin(), names.begin() + 18),
      ElementsAre("TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "COLUMN_GUID",
                  "COLUMN_PROPID", "ORDINAL_POSITION", "COLUMN_HASDEFAULT", "COLUMN_DEFAULT",
                  "COLUMN_FLAGS", "IS_NULLABLE", "DATA_TYPE", "TYPE_GUID", "CHAR_MAXIMUM_LEN",
                  "CHAR_OCTET_LENGTH", "NUMERIC_PRECISION", "NUMERIC_SCALE", "DATETIME_PRECISION"));
  EXPECT_EQ(names.back(), "DESCRIPTION");

  std::vector<std::pair<DBORDINAL, DBTYPE>> picked;
  // Numbers are asked for as text too, so a row can be compared as one line.
  for (const DBORDINAL column : {4, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18})
    picked.emplace_back(column, DBTYPE_STR);
  std::vector<std::string> lines;
  std::map<std::string, std::string> typeOfColumn;
  for (const auto& row : RowsetReader{stmt}.rows(picked)) {
    std::string line;
    // The space goes in front of each value but the first. D, a DECIMAL(9,2) in sixth place,
    // becomes "D 6 0 NULL 112 -1 14 NULL NULL 9 2 NULL".
    for (const auto& value : row) line += (line.empty() ? "" : " ") + value;
    lines.push_back(line);
    // Place 6 in the row is the seventh column picked, ordinal 12, DATA_TYPE. Adding a column to
    // the list ahead of it would move it.
    typeOfColumn[row[0]] = row[6];
  }
  // By name: name, place, has a default, default, flags, nullable, type, characters, octets,
  // precision, scale, datetime precision.
  EXPECT_THAT(lines, ElementsAre("BI 3 0 NULL 112 -1 20 NULL NULL 19 NULL NULL",
                                 "BL 11 0 NULL 224 -1 128 2048 2048 NULL NULL NULL",
                                 "C 7 0 NULL 112 -1 130 4 4 NULL NULL NULL",
                                 "CL 10 0 NULL 224 -1 130 1048576 1048576 NULL NULL NULL",
                                 "D 6 0 NULL 112 -1 14 NULL NULL 9 2 NULL",
                                 "DB 5 0 NULL 112 -1 5 NULL NULL 15 NULL NULL",
                                 "DT 13 0 NULL 112 -1 133 NULL NULL NULL NULL 0",
                                 "I 1 0 NULL 16 0 3 NULL NULL 10 NULL NULL",
                                 "LV 9 0 NULL 96 -1 130 32700 32700 NULL NULL NULL",
                                 "R 4 0 NULL 112 -1 4 NULL NULL 7 NULL NULL",
                                 "S 2 0 NULL 112 -1 2 NULL NULL 5 NULL NULL",
                                 "TM 14 0 NULL 112 -1 134 NULL NULL NULL NULL 0",
                                 "TS 15 0 NULL 112 -1 135 NULL NULL NULL NULL 9",
                                 "V 8 -1 'x' 96 -1 130 20 20 NULL NULL NULL",
                                 "VB 12 0 NULL 96 -1 128 8 8 NULL NULL NULL",
                                 "X 16 0 NULL 240 -1 130 2147483647 NULL NULL NULL NULL"));
  // The same types as the provider types give.
  const std::pair<const char*, const char*> typeNames[] = {
      {"I", "INTEGER"},       {"S", "SMALLINT"},  {"BI", "BIGINT"}, {"R", "REAL"},
      {"DB", "FLOAT"},        {"D", "DECIMAL"},   {"C", "CHAR"},    {"V", "VARCHAR"},
      {"LV", "LONG VARCHAR"}, {"CL", "CLOB"},     {"BL", "BLOB"},   {"DT", "DATE"},
      {"TM", "TIME"},         {"TS", "TIMESTAMP"}};
  // The pairs give the name under which the provider types list a column's type, which can differ
  // from the declaration: DB was declared DOUBLE and is looked up as FLOAT. VB and X have no pair,
  // so their types are checked in the lines above alone.
  for (const auto& [column, type] : typeNames)
    EXPECT_EQ(typeOfColumn[column], providerType[type]) << column;

  // By position where the connection says so.
  Env sortedEnv;
  SQLSetEnvAttr(sortedEnv, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  SQLSetEnvAttr(sortedEnv, SQL_ATTR_APP_TYPE, SQLPOINTER(oleDbApplication), 0);
  Dbc sorted(sortedEnv);
  ASSERT_EQ(
      driverConnect(sorted, Derby::shared().connectionString() + "OleDbSQLColumnsSortByOrdinal=1;"),
      SQL_SUCCESS);
  Stmt byPlace(sorted);
  ASSERT_EQ(SQLColumns(byPlace, nullptr, 0, sqlText("OLEDB_SHAPE"), SQL_NTS, sqlText("COLS"),
                       SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  std::vector<std::string> places;
  for (const auto& row : RowsetReader{byPlace}.rows({{4, DBTYPE_STR}})) places.push_back(row[0]);
  // The order of the CREATE TABLE, where the connection without the keyword gave the same columns
  // by name.
  EXPECT_THAT(places, ElementsAre("I", "S", "BI", "R", "DB", "D", "C", "V", "LV", "CL", "BL", "VB",
                                  "DT", "TM", "TS", "X"));
}

TEST(CursorAttributes, TellWhatTheStatementsCursorCanDo) {
  Env env;
  OleDbConnection dbc(env);
  Stmt stmt(dbc);
  // Starts at 1 so that the 0 expected below shows that the call wrote to it.
  uint64_t word = 1;
  EXPECT_EQ(SQLGetCursorAttrOLEDB(stmt, &word), SQL_SUCCESS);
  EXPECT_EQ(word, 0U);  // forward only, read only
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  // Setting the attribute is enough to change the answer; nothing has been executed on the
  // statement.
  EXPECT_EQ(SQLGetCursorAttrOLEDB(stmt, &word), SQL_SUCCESS);
  EXPECT_EQ(word, 0x80000400U);
  // The output is required here, whereas SQLCanConvertOLEDB accepts a null one.
  EXPECT_EQ(SQLGetCursorAttrOLEDB(stmt, nullptr), SQL_ERROR);
}

TEST(CanConvert, AnswersFromTheMatricesAndTheRulesBeforeThem) {
  Env env;
  OleDbConnection dbc(env);
  Stmt stmt(dbc);
  constexpr uint16_t toServer = ZN8OLEDB_TO_SERVER, fromServer = ZN8OLEDB_FROM_SERVER;
  // One question and its answer. The direction is part of the question, since the rules for data
  // going to the server and coming from it are tested apart.
  struct Case {
    DBTYPE from, to;
    uint16_t direction;
    uint16_t converts;
  };
  const Case cases[] = {
      {DBTYPE_I4, DBTYPE_WSTR, fromServer, 1},
      {DBTYPE_I4, DBTYPE_WSTR | DBTYPE_BYREF, fromServer, 1},  // by reference as by value
      {DBTYPE_I4, DBTYPE_VARIANT, fromServer, 1},
      {DBTYPE_BYTES, DBTYPE_VARIANT, fromServer, 0},
      {DBTYPE_R8, DBTYPE_VARNUMERIC, fromServer, 1},
      {DBTYPE_I8, DBTYPE_VARNUMERIC, fromServer, 0},
      {DBTYPE_I4, DBTYPE_CY, fromServer, 1},
      {DBTYPE_DECIMAL, DBTYPE_CY, fromServer, 0},  // as the row data refuses it
      {DBTYPE_DECIMAL, DBTYPE_DATE, fromServer, 0},
      {DBTYPE_GUID, DBTYPE_GUID, toServer, 0},
      {DBTYPE_GUID, DBTYPE_I4, fromServer, 0},
      {DBTYPE_CY, DBTYPE_I4, toServer, 0},
      {DBTYPE_I4, DBTYPE_BOOL, toServer, 0},
      {DBTYPE_WSTR, DBTYPE_I4, toServer, 1},
      {DBTYPE_FILETIME, DBTYPE_I4, fromServer, 0},
      {DBTYPE_ARRAY | DBTYPE_UI1, DBTYPE_BYTES, toServer, 0},
  };
  for (const Case& c : cases) {
    // Starts at 9, which is neither answer, so a call that leaves it alone fails the comparison.
    uint16_t converts = 9;
    // A conversion that isn't possible is an answer of 0 and not an error, so each case expects
    // SQL_SUCCESS.
    EXPECT_EQ(SQLCanConvertOLEDB(stmt, c.from, c.to, c.direction, &converts), SQL_SUCCESS);
    EXPECT_EQ(converts, c.converts) << c.from << " to " << c.to << " direction " << c.direction;
  }
  EXPECT_EQ(SQLCanConvertOLEDB(stmt, DBTYPE_I4, DBTYPE_I4, toServer, nullptr), SQL_SUCCESS);
}

// Gives each test a connection opened by SQLEnumConnectOLEDB, with no connection string and no
// server named.
class Enumerator : public testing::Test {
 protected:
  Env env;
  Dbc dbc{env};

  void SetUp() override {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(SQLEnumConnectOLEDB(dbc), SQL_SUCCESS) << dbc.message();
  }
};

TEST_F(Enumerator, ListsTheSourcesThatItsProviderGives) {
  // SetUp() has already connected this handle, so a second connect is refused as a connection in
  // use.
  EXPECT_EQ(SQLEnumConnectOLEDB(dbc), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "08002");
  // A raw handle and not a Stmt, because the disconnect at the end of the test frees it, and a
  // wrapper would still hold it.
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  // Set by the setup call and passed on to the append and finalize calls. Rows can be added
  // between those two steps.
  void* rowset = nullptr;
  ASSERT_EQ(SQLSetupEnumRowsetOLEDB(stmt, &rowset), SQL_SUCCESS);
  EXPECT_EQ(
      SQLAppendEnumRowOLEDB(rowset, "SAMPLE", "SAMPLE::1", "The sample database", 1, VARIANT_FALSE),
      SQL_SUCCESS);
  EXPECT_EQ(
      SQLAppendEnumRowOLEDB(rowset, "HOSTS", "HOSTS::2", "A folder of sources", 2, VARIANT_TRUE),
      SQL_SUCCESS);
  // A name of 129 characters is refused and leaves no row behind: the rowset read below has the
  // other two alone.
  EXPECT_EQ(SQLAppendEnumRowOLEDB(rowset, std::string(129, 'x').c_str(), "", "", 1, 0), SQL_ERROR);
  // The 1 opens the rowset on the statement; with 0, as in the next test, no cursor is left to
  // fetch from.
  ASSERT_EQ(SQLFinalizeEnumRowsetOLEDB(rowset, 1), SQL_SUCCESS);
  // Once finalized, the rowset takes no more rows.
  EXPECT_EQ(SQLAppendEnumRowOLEDB(rowset, "LATE", "", "", 1, 0), SQL_ERROR);

  const auto rows = RowsetReader{stmt}.rows(
      {{1, DBTYPE_STR}, {2, DBTYPE_STR}, {3, DBTYPE_STR}, {4, DBTYPE_I2}, {5, DBTYPE_I2}});
  EXPECT_THAT(rows,
              ElementsAre(ElementsAre("SAMPLE", "SAMPLE::1", "The sample database", "1", "0"),
                          ElementsAre("HOSTS", "HOSTS::2", "A folder of sources", "2", "-1")));

  // A connection to a server is not the enumerator's to end; the enumerator's own statements go.
  EXPECT_EQ(SQLEnumDisconnectOLEDB(dbc), SQL_SUCCESS) << dbc.message();
  // An invalid handle here shows that the disconnect has already freed the statement.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_INVALID_HANDLE);
}

TEST_F(Enumerator, AnUnopenedRowsetLeavesNoCursor) {
  Stmt stmt(dbc);
  void* rowset = nullptr;
  ASSERT_EQ(SQLSetupEnumRowsetOLEDB(stmt, &rowset), SQL_SUCCESS);
  ASSERT_EQ(SQLFinalizeEnumRowsetOLEDB(rowset, 0), SQL_SUCCESS);
  cliOledbFetchInfo info{};
  // With no cursor the fetch is an error, unlike the empty rowset below, which is open and gives
  // SQL_NO_DATA.
  EXPECT_EQ(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  // An empty rowset opens as one.
  ASSERT_EQ(SQLSetupEnumRowsetOLEDB(stmt, &rowset), SQL_SUCCESS);
  // The same statement takes a second rowset after the first was finalized unopened.
  ASSERT_EQ(SQLFinalizeEnumRowsetOLEDB(rowset, 1), SQL_SUCCESS);
  EXPECT_EQ(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0), SQL_NO_DATA);
}

TEST(EnumeratorDisconnect, LeavesAConnectionToAServerAlone) {
  Env env;
  OleDbConnection dbc(env);
  // This connection was made to a server and not by SQLEnumConnectOLEDB, so the call is refused as
  // out of sequence.
  EXPECT_EQ(SQLEnumDisconnectOLEDB(dbc), SQL_ERROR);
  EXPECT_EQ(dbc.sqlstate(), "HY010");
  // A query that still runs shows that the refused call left the connection open.
  EXPECT_EQ(run(dbc, "VALUES 1"), SQL_SUCCESS);
}

}  // namespace
}  // namespace zn8::test
