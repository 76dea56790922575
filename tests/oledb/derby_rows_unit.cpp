// The OLE DB row changes, bookmark fetches and parameter bindings on the real server.
#include <gmock/gmock.h>

#include <zn8oledb.h>

#include <cstring>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "oledb/bindings.h"
#include "oledb/internal.h"
#include "support/derby.h"
#include "support/five_rows.h"

namespace zn8::test {
namespace {

using testing::ElementsAre;

struct NameRow {
  char name[24] = {};
  DBLENGTH length = 0;
  DBSTATUS status = DBSTATUS_S_OK;
};

DBBINDING nameBinding() {
  DBBINDING b{};
  b.iOrdinal = 2;
  b.obValue = offsetof(NameRow, name);
  b.obLength = offsetof(NameRow, length);
  b.obStatus = offsetof(NameRow, status);
  b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
  b.eParamIO = DBPARAMIO_INPUT;
  b.cbMaxLen = sizeof NameRow::name;
  b.wType = DBTYPE_STR;
  return b;
}

class DerbyOleDbRows : public DerbyFiveRows {
 protected:
  DerbyOleDbRows() : DerbyFiveRows("OLEDBROWS") {}

  cliStmt& block() { return *CLI_dstLookupStmt(*findConnection(valueOf(dbc)), valueOf(stmt)); }

  // The handle of row `row` (from 1) of the rowset, as the provider's fetches hand them out.
  HROW handleOf(int64_t row) {
    return CLI_oledbHandleOf(block(), block().pCCB->pRowHandles[size_t(row - 1)]);
  }

  // The table's rows in the order of their ids, read on another connection after the commit.
  std::vector<std::string> tableRows() {
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    DerbyConnection other(env);
    Stmt reader(other);
    EXPECT_EQ(
        SQLExecDirect(reader, sqlText("SELECT id, name FROM " + table + " ORDER BY id"), SQL_NTS),
        SQL_SUCCESS);
    std::vector<std::string> rows;
    SQLINTEGER id = 0;
    SQLCHAR name[21];
    SQLLEN length = 0;
    SQLBindCol(reader, 1, SQL_C_SLONG, &id, 0, nullptr);
    SQLBindCol(reader, 2, SQL_C_CHAR, name, sizeof name, &length);
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      rows.push_back(std::to_string(id) + ":" +
                     (length == SQL_NULL_DATA ? "null" : reinterpret_cast<char*>(name)));
    }
    return rows;
  }
};

// A cursor over a query FOR UPDATE lets its row be changed, on the server's forward-only and
// scrollable cursors alike.
TEST_F(DerbyOleDbRows, ARowOfACursorForUpdateIsUpdatedAndDeleted) {
  for (const SQLULEN type : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(type), 0);
    // A static cursor can't be opened for changes: the keyset-driven one opens; the forward-only
    // one locks. Each says so.
    ASSERT_EQ(run("SELECT id, name FROM " + table + " WHERE id >= 4 FOR UPDATE"),
              SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    NameRow data;
    std::strcpy(data.name, type == SQL_CURSOR_STATIC ? "cuatro" : "quatre");
    data.length = std::strlen(data.name);
    DBBINDING name = nameBinding();
    DBBINDING* bindings[] = {&name};
    EXPECT_EQ(SQLUpdateRowOLEDB(stmt, handleOf(1), 1, bindings, &data), SQL_SUCCESS)
        << type << stmt.message();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    EXPECT_EQ(SQLDeleteRowOLEDB(stmt, handleOf(1), 1), SQL_SUCCESS) << type << stmt.message();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(run("INSERT INTO " + table + " VALUES (5, 'five')"), SQL_SUCCESS) << stmt.message();
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1:one", "2:two", "3:three", "4:cuatro", "5:five"));
}

// A row inserted through a scrollable cursor FOR UPDATE reaches the table and joins the rowset,
// where its handle reads back what was sent. A forward-only cursor could never hand the row out,
// so it refuses the insert before anything is sent.
TEST_F(DerbyOleDbRows, ARowIsInsertedThroughAScrollableCursorForUpdate) {
  struct Row {
    int32_t id = 0;
    DBSTATUS idStatus = DBSTATUS_S_OK;
    NameRow name;
  };
  DBBINDING id{};
  id.iOrdinal = 1;
  id.obValue = offsetof(Row, id);
  id.obStatus = offsetof(Row, idStatus);
  id.dwPart = DBPART_VALUE | DBPART_STATUS;
  id.eParamIO = DBPARAMIO_INPUT;
  id.wType = DBTYPE_I4;
  DBBINDING name = nameBinding();
  name.obValue += offsetof(Row, name);
  name.obLength += offsetof(Row, name);
  name.obStatus += offsetof(Row, name);
  DBBINDING* bindings[] = {&id, &name};
  const auto rowOf = [](int32_t number, const char* text) {
    Row row;
    row.id = number;
    std::strcpy(row.name.name, text);
    row.name.length = std::strlen(text);
    return row;
  };

  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_FORWARD_ONLY), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table + " FOR UPDATE"), SQL_SUCCESS_WITH_INFO)
      << stmt.message();
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  Row refused = rowOf(7, "seven");
  cliOledbFetchInfo info{};
  EXPECT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &refused, &info), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  SQLFreeStmt(stmt, SQL_CLOSE);

  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table + " FOR UPDATE"), SQL_SUCCESS) << stmt.message();
  HROW handles[2] = {};
  info.rghRows = handles;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 2, &info, 0), SQL_SUCCESS)
      << stmt.message();
  for (const Row& sent : {rowOf(6, "six"), rowOf(8, "eight")}) {
    Row data = sent;
    ASSERT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(info.cRowsObtained, 1U);
    EXPECT_EQ(info.eLastFetchKind, uint32_t(ZN8OLEDB_FETCH_INSERTED));
    Row read;
    ASSERT_EQ(
        SQLGetRowDataOLEDB(stmt, 0, handles[0], 2, bindings, &read, nullptr, nullptr, nullptr),
        SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(read.id, sent.id);
    EXPECT_STREQ(read.name.name, sent.name.name);
    EXPECT_EQ(read.name.length, sent.name.length);
  }
  // Each new row is counted once, although the server's cursor may see it too.
  SQLLEN rows = 0;
  ASSERT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(rows, 7);
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(),
              ElementsAre("1:one", "2:two", "3:three", "4:four", "5:five", "6:six", "8:eight"));
}

// The server marks the row updated through the cursor with a condition of its own, which the
// repeat of the fetch reads as the row's state and never hands on as an SQLSTATE.
TEST_F(DerbyOleDbRows, TheRepeatedFetchOfAnUpdatedRowHasNoServerMarker) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table), SQL_SUCCESS) << stmt.message();
  HROW handles[2] = {};
  cliOledbFetchInfo info{};
  info.rghRows = handles;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 2, &info, 0), SQL_SUCCESS)
      << stmt.message();
  NameRow data;
  std::strcpy(data.name, "uno");
  data.length = 3;
  DBBINDING name = nameBinding();
  DBBINDING* bindings[] = {&name};
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, handles[0], 1, bindings, &data), SQL_SUCCESS) << stmt.message();
  for (int repeat = 0; repeat < 2; ++repeat) {
    EXPECT_EQ(SQLRedoLastFetchOLEDB(stmt, handles[0], &info), SQL_SUCCESS) << stmt.sqlstate();
    EXPECT_THAT(stmt.diagnostics(), testing::IsEmpty());
  }
  NameRow read;
  ASSERT_EQ(SQLGetRowDataOLEDB(stmt, 0, handles[0], 1, bindings, &read, nullptr, nullptr, nullptr),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_STREQ(read.name, "uno");
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_EQ(tableRows().front(), "1:uno");
}

// The gap that a row deleted through the cursor leaves reaches the consumer as the row's state,
// never as a condition of the bookmark fetch that meets it.
TEST_F(DerbyOleDbRows, ABookmarkFetchOverADeletedRowHasNoServerMarker) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table), SQL_SUCCESS) << stmt.message();
  HROW handles[3] = {};
  cliOledbFetchInfo info{};
  info.rghRows = handles;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 3, &info, 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLDeleteRowOLEDB(stmt, handles[1], 1), SQL_SUCCESS) << stmt.message();
  for (const uint8_t skip : {0, 1}) {
    EXPECT_EQ(SQLFetchRowsAtOLEDB(stmt, 1, 0, 3, &info, skip), SQL_SUCCESS) << stmt.message();
    EXPECT_THAT(stmt.diagnostics(), testing::IsEmpty()) << stmt.sqlstate();
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1:one", "3:three", "4:four", "5:five"));
}

// A handle names its row while the rowset that it came with is the current one. Once a later
// fetch has replaced that rowset the handle names no row, although its place in the rowset now
// holds another: a change or read through it is refused and changes nothing.
TEST_F(DerbyOleDbRows, AHandleOfARowsetThatAFetchReplacedNamesNoRow) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(run("SELECT id, name FROM " + table + " FOR UPDATE")))
      << stmt.message();
  HROW earlier[2] = {}, current[2] = {};
  cliOledbFetchInfo info{};
  info.rghRows = earlier;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 2, &info, 0), SQL_SUCCESS)
      << stmt.message();
  info.rghRows = current;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 2, &info, 0), SQL_SUCCESS)
      << stmt.message();
  NameRow data;
  std::strcpy(data.name, "changed");
  data.length = std::strlen(data.name);
  DBBINDING name = nameBinding();
  DBBINDING* bindings[] = {&name};
  const auto refusals = [&](HROW stale) {
    std::vector<std::string> states;
    const auto note = [&](SQLRETURN rc) {
      states.push_back(rc == SQL_ERROR ? stmt.sqlstate() : "rc " + std::to_string(rc));
    };
    NameRow read;
    note(SQLGetRowDataOLEDB(stmt, 0, stale, 1, bindings, &read, nullptr, nullptr, nullptr));
    note(SQLUpdateRowOLEDB(stmt, stale, 1, bindings, &data));
    note(SQLDeleteRowOLEDB(stmt, stale, 1));
    note(SQLRedoLastFetchOLEDB(stmt, stale, &info));
    return states;
  };
  for (const HROW stale : earlier)
    EXPECT_THAT(refusals(stale), ElementsAre("HY109", "HY109", "HY109", "HY109"));
  // The current rowset's handles name its rows: the second is row 4.
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, current[1], 1, bindings, &data), SQL_SUCCESS) << stmt.message();
  // A bookmark fetch replaces the rowset as well.
  HROW first = 0;
  info.rghRows = &first;
  ASSERT_EQ(SQLFetchRowsAtOLEDB(stmt, 1, 0, 1, &info, 0), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(refusals(current[0]), ElementsAre("HY109", "HY109", "HY109", "HY109"));
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1:one", "2:two", "3:three", "4:changed", "5:five"));
}

// A row deleted through the cursor keeps its place in the rowset with no values: reading it warns,
// and each binding's status says that its row no longer exists, its value left as it was.
TEST_F(DerbyOleDbRows, ADeletedRowReadsAsARowThatNoLongerExists) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table), SQL_SUCCESS) << stmt.message();
  HROW handles[3] = {};
  cliOledbFetchInfo info{};
  info.rghRows = handles;
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 3, &info, 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(SQLDeleteRowOLEDB(stmt, handles[1], 1), SQL_SUCCESS) << stmt.message();
  DBBINDING name = nameBinding();
  DBBINDING bare = nameBinding();
  bare.dwPart = DBPART_VALUE;
  struct Read {
    SQLRETURN rc;
    DBSTATUS status;
    std::string name;
  };
  const auto read = [&](HROW row, DBBINDING& binding) {
    NameRow data;
    std::strcpy(data.name, "untouched");
    data.status = 0xEEEEEEEE;
    DBBINDING* bindings[] = {&binding};
    const SQLRETURN rc =
        SQLGetRowDataOLEDB(stmt, 0, row, 1, bindings, &data, nullptr, nullptr, nullptr);
    return Read{rc, data.status, data.name};
  };
  const Read deleted = read(handles[1], name);
  EXPECT_EQ(deleted.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt.sqlstate(), "01S01");
  EXPECT_EQ(deleted.status, DBSTATUS(DBSTATUS_E_DOESNOTEXIST));
  EXPECT_EQ(deleted.name, "untouched");
  // Without a status part nothing is written; the rows beside it read as before.
  const Read withoutStatus = read(handles[1], bare);
  EXPECT_EQ(withoutStatus.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(withoutStatus.status, 0xEEEEEEEE);
  EXPECT_EQ(withoutStatus.name, "untouched");
  const Read neighbour = read(handles[2], name);
  EXPECT_EQ(neighbour.rc, SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(neighbour.status, DBSTATUS(DBSTATUS_S_OK));
  EXPECT_EQ(neighbour.name, "three");
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1:one", "3:three", "4:four", "5:five"));
}

// A read-only cursor refuses the changes as SQLSetPos refuses them, before anything is sent, and
// the table stays as it was.
TEST_F(DerbyOleDbRows, ChangesThroughAReadOnlyCursorAreRefused) {
  for (const SQLULEN type : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(type), 0);
    ASSERT_EQ(run("SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    NameRow data;
    std::strcpy(data.name, "uno");
    data.length = 3;
    DBBINDING name = nameBinding();
    DBBINDING* bindings[] = {&name};
    cliOledbFetchInfo info{};
    EXPECT_EQ(SQLUpdateRowOLEDB(stmt, handleOf(1), 1, bindings, &data), SQL_ERROR) << type;
    EXPECT_EQ(stmt.nativeError(), -510);
    EXPECT_EQ(SQLDeleteRowOLEDB(stmt, handleOf(1), 1), SQL_ERROR) << type;
    EXPECT_EQ(stmt.sqlstate(), "HY010");
    EXPECT_EQ(SQLInsertRowOLEDB(stmt, 1, bindings, &data, &info), SQL_ERROR) << type;
    EXPECT_EQ(stmt.sqlstate(), "HY010");
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_THAT(tableRows(), ElementsAre("1:one", "2:two", "3:three", "4:four", "5:five"));
}

TEST_F(DerbyOleDbRows, BookmarkFetchesScrollAStaticCursor) {
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  ASSERT_EQ(run("SELECT id, name FROM " + table + " ORDER BY id"), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
  HROW handles[5] = {};
  cliOledbFetchInfo info{};
  info.rghRows = handles;
  const auto idsAt = [&](int64_t bookmark, int64_t offset, int64_t rows) {
    std::vector<SQLINTEGER> ids;
    EXPECT_EQ(SQLFetchRowsAtOLEDB(stmt, bookmark, offset, rows, &info, 0), SQL_SUCCESS)
        << stmt.message();
    for (uint64_t i = 0; i < info.cRowsObtained; ++i) {
      const std::optional<int64_t> row = CLI_oledbRowOf(block(), handles[i]);
      EXPECT_TRUE(row);
      SQLINTEGER id = 0;
      EXPECT_EQ(SQLSetPos(stmt, SQLSETPOSIROW(row.value_or(1)), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                SQL_SUCCESS)
          << stmt.message();
      EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
      ids.push_back(id);
    }
    return ids;
  };
  EXPECT_THAT(idsAt(2, 1, 2), ElementsAre(3, 4));
  EXPECT_THAT(idsAt(4, 0, -3), ElementsAre(4, 3, 2));
  EXPECT_THAT(idsAt(-1, -1, 2), ElementsAre(4, 5));
  EXPECT_THAT(idsAt(5, 1, 1), testing::IsEmpty());
}

// A command's output and input/output parameters bound from the consumer's bindings: a text and a
// VARNUMERIC in, numbers out. Arrays.fill(a, v) gives the procedures' first argument the second.
TEST_F(DerbyOleDbRows, ACallsParametersAreBoundFromTheConsumersBindings) {
  const std::string suffix = table.substr(std::string("OLEDBROWS").size());
  const std::string fillInt = "FILLINT" + suffix, fillLong = "FILLLONG" + suffix;
  for (const std::string& sql :
       {"CREATE PROCEDURE " + fillInt + " (OUT A INTEGER, IN V INTEGER)",
        "CREATE PROCEDURE " + fillLong + " (INOUT A BIGINT, IN V BIGINT)"}) {
    ASSERT_EQ(run(sql + " LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME "
                        "'java.util.Arrays.fill'"),
              SQL_SUCCESS)
        << stmt.message();
  }
  struct Row {
    int64_t number = 0;
    DBLENGTH numberLength = 0;
    DBSTATUS numberStatus = DBSTATUS_S_OK;
    uint8_t value[8] = {};
    DBLENGTH valueLength = 0;
  } data;
  const auto binding = [](DBTYPE type, DBPARAMIO io, size_t value, size_t length, DBPART parts) {
    DBBINDING b{};
    b.obValue = value;
    b.obLength = length;
    b.obStatus = offsetof(Row, numberStatus);
    b.dwPart = parts;
    b.eParamIO = io;
    b.wType = type;
    b.cbMaxLen = 8;
    return b;
  };
  const auto parameter = [](SqlddType type) {
    cliOledbParamInfo p{};
    p.info.ulParamSize = ~DBLENGTH(0);
    p.sSqlddType = int16_t(nullable(type));
    return p;
  };
  // The output length goes back into the parameter row.
  const auto bindAndRun = [&](const std::string& call, DBBINDING& first, DBBINDING& second,
                              SqlddType type, int32_t length) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLPrepare(stmt, sqlText(call), SQL_NTS), SQL_SUCCESS) << stmt.message();
    DBBINDING* bindings[] = {&first, &second};
    cliOledbParamInfo params[] = {parameter(type), parameter(type)};
    uint64_t columns = 0;
    int64_t rows = 0;
    ASSERT_EQ(SQLExecuteOLEDB(stmt, 2, bindings, params, &data, nullptr, nullptr, nullptr, &columns,
                              &rows),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(params[0].cbValue, length);
    EXPECT_EQ(params[0].pBuffer, nullptr) << "the command lets go of its buffers";
  };

  // The text "42", with its length, for an INTEGER.
  DBBINDING out =
      binding(DBTYPE_I4, DBPARAMIO_OUTPUT, offsetof(Row, number), 0, DBPART_VALUE | DBPART_STATUS);
  DBBINDING text = binding(DBTYPE_STR, DBPARAMIO_INPUT, offsetof(Row, value),
                           offsetof(Row, valueLength), DBPART_VALUE | DBPART_LENGTH);
  std::memcpy(data.value, "42", 2);
  data.valueLength = 2;
  bindAndRun("CALL " + fillInt + "(?, ?)", out, text, SQLDD_INT4_LE, 4);
  EXPECT_EQ(int32_t(data.number), 42);

  // 3 at scale -2 is 300, converted at precision 7 and scale 0.
  // Without a length part, an input/output number keeps none.
  DBBINDING inOut = binding(DBTYPE_I8, DBPARAMIO_INPUT | DBPARAMIO_OUTPUT, offsetof(Row, number),
                            offsetof(Row, numberLength), DBPART_VALUE | DBPART_STATUS);
  DBBINDING varNumeric = binding(DBTYPE_VARNUMERIC, DBPARAMIO_INPUT, offsetof(Row, value),
                                 offsetof(Row, valueLength), DBPART_VALUE | DBPART_LENGTH);
  data.number = 7;
  const uint8_t threeHundred[] = {5, uint8_t(-2), 1, 3};
  std::memcpy(data.value, threeHundred, sizeof threeHundred);
  data.valueLength = sizeof threeHundred;
  bindAndRun("CALL " + fillLong + "(?, ?)", inOut, varNumeric, SQLDD_INT8_LE, 0);
  EXPECT_EQ(data.number, 300);
}

}  // namespace
}  // namespace zn8::test
