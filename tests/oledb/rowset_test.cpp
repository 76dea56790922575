// SQLFetchOLEDB and SQLGetRowDataOLEDB on the real server: rowsets forward and positioned, row
// handles in order and in reverse, and the edges of the result.
#include <gmock/gmock.h>

#include "oledb/support.h"

namespace zn8::test {
namespace {

// Checks fetches against one table whose ids run from 1 to 25 in result order, so an id read back
// is also the row's position. A test opens a cursor with open(), asks for a rowset with fetch(),
// which turns each handle into an id through idOf(), and compares the result with the sequence
// that ids() builds. The statement and the fetch info are shared within a test: fPositioned has to
// be set before the fetches that depend on it, and the counts and edge flags stay in the info for
// the checks that follow. The expected ranges are written out as numbers, so a change to this
// count means changing them too.
constexpr int tableRows = 25;

class Rowsets : public testing::Test {
 protected:
  // Runs once for the suite, on a connection of its own. The tests share the table and do no more
  // than read it, so their order does not matter.
  static void SetUpTestSuite() {
    Env env;
    OleDbConnection dbc(env);
    // The result is ignored because the table may not exist yet.
    run(dbc, "DROP TABLE OLEDB_ROWS");
    ASSERT_EQ(run(dbc, "CREATE TABLE OLEDB_ROWS (id INTEGER NOT NULL, name VARCHAR(20))"),
              SQL_SUCCESS);
    // Builds one statement with 25 tuples: (1, 'row 1'), (2, 'row 2') and so on, with a comma
    // before each tuple but the first.
    std::string insert = "INSERT INTO OLEDB_ROWS VALUES ";
    for (int id = 1; id <= tableRows; ++id)
      insert += (id > 1 ? ", (" : "(") + std::to_string(id) + ", 'row " + std::to_string(id) + "')";
    ASSERT_EQ(run(dbc, insert), SQL_SUCCESS);
  }

  // A command over the table, through the interface, with a cursor of the type asked for.
  void open(SQLULEN cursorType) {
    // The cursor type can't change while a cursor is open, so a test that opens twice closes in
    // between. A failed ASSERT returns from open() alone, not from the test that called it.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(cursorType), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id, name FROM OLEDB_ROWS ORDER BY id"), SQL_NTS),
              SQL_SUCCESS);
    uint64_t columns = 0;
    int64_t rows = 0;
    ASSERT_EQ(SQLExecuteOLEDB(stmt, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              &columns, &rows),
              SQL_SUCCESS)
        << stmt.message();
    ASSERT_EQ(columns, 2U);
  }

  struct Fetched {
    SQLRETURN rc = SQL_ERROR;
    std::vector<int32_t> ids;
  };

  // The sign of rows gives the direction, so the handle array is sized by its absolute value: a
  // request for -10 gets 14 slots, the last four spare and zero. The vector lives for this call
  // only, which is why the handles become ids before it returns.
  Fetched fetch(int16_t type, int64_t offset, int64_t rows) {
    Fetched out;
    std::vector<HROW> handles(size_t(std::abs(rows)) + 4, 0);
    info.rghRows = handles.data();
    out.rc = SQLFetchOLEDB(stmt, type, offset, rows, &info, 0);
    for (uint64_t i = 0; i < info.cRowsObtained; ++i) out.ids.push_back(idOf(handles[i]));
    // The slots start at zero, so the first one after the obtained rows shows whether the fetch
    // wrote too far.
    EXPECT_EQ(handles[info.cRowsObtained], 0U) << "a handle beyond those obtained";
    return out;
  }

  // Reads column 1 through a buffer with a single binding. Columns count from 1 here, but status()
  // and valueAs() take the binding's place, which counts from 0.
  int32_t idOf(HROW row) {
    ConsumerRow buffer;
    buffer.bind(1, DBTYPE_I4, 4);
    DBBINDING** bindings = buffer.prepare();
    EXPECT_EQ(
        SQLGetRowDataOLEDB(stmt, 0, row, 1, bindings, buffer.data(), nullptr, nullptr, nullptr),
        SQL_SUCCESS)
        << stmt.message();
    // The return code covers the call and the status covers the column; a call can succeed while a
    // column in it fails, so both are checked.
    EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
    return buffer.valueAs<int32_t>(0);
  }

  // Counts down when first is above last: ids(3, 1) gives 3, 2, 1. Both ends are included, so the
  // result is never empty, and a step that expects no rows says {} instead.
  static std::vector<int32_t> ids(int32_t first, int32_t last) {
    std::vector<int32_t> all;
    for (int32_t id = first; first <= last ? id <= last : id >= last; first <= last ? ++id : --id)
      all.push_back(id);
    return all;
  }

  // Each handle is built from the one declared above it, so the order of these members matters:
  // they are constructed downwards and destroyed upwards.
  Env env;
  OleDbConnection dbc{env};
  Stmt stmt{dbc};
  cliOledbFetchInfo info{};
};

TEST_F(Rowsets, ForwardOnlySkipsThenFetchesForward) {
  open(SQL_CURSOR_FORWARD_ONLY);
  Fetched got = fetch(ZN8OLEDB_FETCH_RELATIVE, 3, 5);  // the type does not matter here
  EXPECT_EQ(got.rc, SQL_SUCCESS) << stmt.message();
  // The offset of 3 passes over rows 1 to 3, so the five rows start at 4.
  EXPECT_EQ(got.ids, ids(4, 8));
  EXPECT_EQ(info.cRowsLastRequest, 5);
  // A backward skip is no skip, and a backward count fetches forward.
  got = fetch(0, -2, -5);
  EXPECT_EQ(got.ids, ids(9, 13));
  // Twelve rows are left after row 13, so the request for 20 comes back short, and the fetch after
  // it finds the end.
  got = fetch(0, 0, 20);
  EXPECT_EQ(got.ids, ids(14, 25));
  got = fetch(0, 0, 5);
  EXPECT_EQ(got.rc, SQL_NO_DATA);
  EXPECT_EQ(info.cRowsObtained, 0U);
}

TEST_F(Rowsets, PositionedFetchesMoveByTypeAndDirection) {
  // One fetch and what it should give. The steps of a case run on the same cursor, so each starts
  // where the one before it stopped.
  struct Step {
    int16_t type;
    int64_t offset, rows;
    SQLRETURN rc;
    std::vector<int32_t> ids;
  };
  const std::vector<std::vector<Step>> cases = {
      // absolute: from the first row; backward, the rows up to the one asked for, last first
      {{ZN8OLEDB_FETCH_ABSOLUTE, 0, 10, SQL_SUCCESS, ids(1, 10)}},
      {{ZN8OLEDB_FETCH_ABSOLUTE, 3, -10, SQL_SUCCESS, ids(3, 1)}},
      {{ZN8OLEDB_FETCH_ABSOLUTE, 20, -3, SQL_SUCCESS, ids(20, 18)}},
      // relative: on from the rowset last returned, and back past the first row to nothing
      {{ZN8OLEDB_FETCH_FIRST, 0, 10, SQL_SUCCESS, ids(1, 10)},
       {ZN8OLEDB_FETCH_RELATIVE, 0, 10, SQL_SUCCESS, ids(11, 20)},
       {ZN8OLEDB_FETCH_RELATIVE, 0, 10, SQL_SUCCESS, ids(21, 25)},
       {ZN8OLEDB_FETCH_RELATIVE, 0, 10, SQL_NO_DATA, {}}},
      {{ZN8OLEDB_FETCH_RELATIVE, -5, 3, SQL_NO_DATA, {}}},
      {{ZN8OLEDB_FETCH_LAST, 0, 3, SQL_SUCCESS, ids(23, 25)}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    // The first case has no cursor to close, so the result is ignored.
    SQLCloseCursor(stmt);
    // Clearing the info drops what the last case left in it, and fPositioned with it, which must
    // then be set again.
    info = {};
    info.fPositioned = 1;
    open(SQL_CURSOR_STATIC);
    for (const Step& step : cases[c]) {
      const Fetched got = fetch(step.type, step.offset, step.rows);
      EXPECT_EQ(got.rc, step.rc) << stmt.message();
      EXPECT_EQ(got.ids, step.ids);
    }
  }
}

TEST_F(Rowsets, EdgesOfTheResultAreNotedAndClearedByTheNextRowset) {
  info.fPositioned = 1;
  open(SQL_CURSOR_STATIC);
  // Thirty rows on from the start is past the 25 in the table.
  EXPECT_EQ(fetch(ZN8OLEDB_FETCH_ABSOLUTE, 30, 2).rc, SQL_NO_DATA);
  EXPECT_EQ(info.dwEdgeFlags, uint32_t(ZN8OLEDB_AFTER_LAST));
  const Fetched got = fetch(ZN8OLEDB_FETCH_FIRST, 0, 2);
  EXPECT_EQ(got.ids, ids(1, 2));
  EXPECT_EQ(info.dwEdgeFlags, 0U);
  EXPECT_EQ(info.cRowsLastFetch, 2);
  // The kind noted is sequential although the request was for the first rows.
  EXPECT_EQ(info.eLastFetchKind, uint32_t(ZN8OLEDB_FETCH_SEQUENTIAL));
  // Without a handle array the rows are only counted.
  info.rghRows = nullptr;
  EXPECT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, 4, &info, 0), SQL_SUCCESS);
  EXPECT_EQ(info.cRowsObtained, 4U);
}

TEST_F(Rowsets, TheBookmarkIsTheRowsNumberInEightBytes) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0),
            SQL_SUCCESS);
  info.fPositioned = 1;
  open(SQL_CURSOR_STATIC);
  HROW handles[2] = {};
  info.rghRows = handles;
  // Going forward, the offset is the number of rows passed over: 6 gives rows 7 and 8, so
  // handles[1] is row 8, the value expected of both the bookmark and the id.
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_ABSOLUTE, 6, 2, &info, 0), SQL_SUCCESS);
  ConsumerRow buffer;
  // Column 0 is the bookmark.
  buffer.bind(0, DBTYPE_I8, 8);
  ConsumerRow wrong;
  wrong.bind(0, DBTYPE_I4, 4);
  wrong.bind(1, DBTYPE_I4, 4);
  for (ConsumerRow* row : {&buffer, &wrong}) {
    DBBINDING** bindings = row->prepare();
    EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, handles[1], row->count(), bindings, row->data(), nullptr,
                                 nullptr, nullptr),
              SQL_SUCCESS);
  }
  EXPECT_EQ(buffer.status(0), DBSTATUS_S_OK);
  EXPECT_EQ(buffer.valueAs<int64_t>(0), 8);
  EXPECT_EQ(buffer.length(0), 8U);
  EXPECT_EQ(wrong.status(0), DBSTATUS_E_CANTCONVERTVALUE);
  EXPECT_EQ(wrong.valueAs<int32_t>(1), 8);  // the rest of the row is still served

  // Without bookmarks there is no bookmark column.
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  // The attribute applies to a cursor opened after it, hence the close before and the open after.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_OFF), 0), SQL_SUCCESS);
  open(SQL_CURSOR_STATIC);
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_FIRST, 0, 1, &info, 0), SQL_SUCCESS);
  DBBINDING** bindings = buffer.prepare();
  EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, handles[0], 1, bindings, buffer.data(), nullptr, nullptr,
                               nullptr),
            SQL_SUCCESS);
  // The call itself still succeeds; the missing column shows in its status alone.
  EXPECT_EQ(buffer.status(0), DBSTATUS_E_BADACCESSOR);
}

TEST_F(Rowsets, RowDataNeedsAnOpenCursorAndARowOfItsRowset) {
  open(SQL_CURSOR_FORWARD_ONLY);
  const Fetched got = fetch(0, 0, 2);
  ASSERT_EQ(got.ids, ids(1, 2));
  ConsumerRow buffer;
  buffer.bind(1, DBTYPE_I4, 4);
  DBBINDING** bindings = buffer.prepare();
  // The address of a local gives a handle that is not null and belongs to no rowset.
  int stranger = 0;
  EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, HROW(&stranger), 1, bindings, buffer.data(), nullptr,
                               nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY109");
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  // The same handle now gives a different state, so the missing cursor is reported ahead of the
  // unknown row.
  EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, HROW(&stranger), 1, bindings, buffer.data(), nullptr,
                               nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  // A cursor closed under the provider leaves nothing to fetch from.
  EXPECT_EQ(SQLFetchOLEDB(stmt, 0, 0, 1, &info, 0), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
  // The earlier fetch left 2 here, so the failed one must have reset it.
  EXPECT_EQ(info.cRowsObtained, 0U);
}

}  // namespace
}  // namespace zn8::test
