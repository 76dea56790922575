// The OLE DB row changes and bookmark fetches on the scripted server, whose cursor the test reads
// ahead into the client and marks scrollable and updatable as a server's reply would: the
// statements generated, the consumer's values as parameters, the statuses written back, and the
// rows that the row handles name.
#include <gmock/gmock.h>

#include <zn8oledb.h>

#include <cstring>
#include <functional>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "oledb/bindings.h"
#include "oledb/internal.h"
#include "request/request.h"
#include "support/app_code_page.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Counting just these requests leaves the cursor's own traffic out: a SELECT that was opened
// doesn't appear among them.
constexpr drda::CodePoint execute = drda::CodePoint::EXCSQLSTT;
// Many expected row numbers below follow from this: the last row is 14, and the first inserted one
// gets 15.
constexpr int64_t staffRows = 14;

// One row of the consumer's data: an id, a name with its length, and a status for each.
struct StaffRow {
  int32_t id = 0;
  DBSTATUS idStatus = DBSTATUS_S_OK;
  char name[24] = {};
  // The text length that the binding sends, so it is set together with `name`.
  DBLENGTH nameLength = 0;
  DBSTATUS nameStatus = DBSTATUS_S_OK;
};

DBBINDING bindingOf(DBORDINAL ordinal, DBTYPE type, size_t value, size_t length, size_t status,
                    DBPART parts, DBLENGTH maxLength = 0) {
  // Zeroed first, so the fields not set below are null or 0. An offset of 0 for a length is
  // harmless as long as `parts` leaves out DBPART_LENGTH.
  DBBINDING b{};
  b.iOrdinal = ordinal;
  b.obValue = value;
  b.obLength = length;
  b.obStatus = status;
  b.dwPart = parts;
  b.eParamIO = DBPARAMIO_INPUT;
  b.cbMaxLen = maxLength;
  b.wType = type;
  return b;
}

// No length part: an INTEGER has a fixed size.
DBBINDING idBinding() {
  return bindingOf(1, DBTYPE_I4, offsetof(StaffRow, id), 0, offsetof(StaffRow, idStatus),
                   DBPART_VALUE | DBPART_STATUS);
}
DBBINDING nameBinding() {
  return bindingOf(2, DBTYPE_STR, offsetof(StaffRow, name), offsetof(StaffRow, nameLength),
                   offsetof(StaffRow, nameStatus), DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS,
                   sizeof StaffRow::name);
}

class OleDbRows : public testing::Test {
 protected:
  // What a static cursor that can be changed looks like; open() uses it unless a test passes other
  // attributes.
  static constexpr Flags<CursorAttr> changeable{CursorAttr::Scrollable, CursorAttr::Static,
                                                CursorAttr::SensitiveToOwnChanges,
                                                CursorAttr::Updatable, CursorAttr::Deletable};

  // Runs while the fixture is being built, from the initializer of `stmt`. The server, the code
  // page variable, the environment and the connection handle must therefore be declared before
  // that member.
  SQLHDBC connected() {
    // ID can't be null and NAME can. Neither is a key, so STAFF rows can be changed through the
    // cursor's position but not named by a value.
    ResultSet staff{.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "STAFF", "HR"},
                                {"NAME", WireType::Varchar, 20, 0, true, 0, "STAFF", "HR"}},
                    .held = true,
                    .changes = RowChanges::Update};
    // Row n has ID n and name "n" followed by n, so a row's number and its ID are the same.
    for (int64_t id = 1; id <= staffRows; ++id)
      staff.rows.push_back({id, "n" + std::to_string(id)});
    server.on("FROM HR.STAFF", {.query = staff});
    // The same rows under another table name, with ID marked as the key. The dynamic cursor's test
    // needs that key to build its WHERE clause.
    ResultSet keyed = staff;
    for (Column& column : keyed.columns) column.table = "KEYED";
    keyed.columns[0].key = true;
    server.on("FROM HR.KEYED", {.query = keyed});
    // ODBC wants the version before a connection is made, so this precedes driverConnect.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    // EXPECT and not ASSERT, because a function that returns a value can't contain an ASSERT. The
    // later calls then fail on their own.
    EXPECT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
    return hDbc;
  }

  // Looked up at each use instead of being stored, from the connection's handle and then the
  // statement's.
  cliStmt& block() { return *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(stmt)); }

  // The rows are read ahead, so that the cursor scrolls on the client and keeps their numbers,
  // and the cursor is marked as a server marks one whose rows may change.
  void open(Flags<CursorAttr> word = changeable, const std::string& table = "HR.STAFF") {
    // This execution returns success with information, so a plain SQL_SUCCESS would fail here too.
    ASSERT_EQ(
        SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM " + table + " FOR UPDATE"), SQL_NTS),
        SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    cliStmt& b = block();
    Flags<CursorAttr>& opened = b.stmtOptions.flOpenCursorAttrs;
    // The scripted reply makes the cursor updatable. Both marks are removed first, so that a
    // `word` without them really gives a read-only cursor.
    opened.clear({CursorAttr::Updatable, CursorAttr::Deletable});
    opened.set(word);
    // Without scrolling there is nothing to read ahead: the rows stay at the server and the cursor
    // keeps none on the client.
    if (!word.has(CursorAttr::Scrollable)) return;
    // The internal fetch runs inside a request as an API call would. The interface block is
    // pointed at the cursor and its result description before csmPrefetchAllRows uses them, and
    // finish() turns the internal code into a SQLRETURN.
    Request request(*b.pDbcInfo, b.diag, &b);
    zn8UCinterface& uci = request.uci();
    uci.pCsrMgrCB = b.pCCB;
    uci.replyDD = b.pCCB->pResultDD.get();
    const Zrc rc = csmPrefetchAllRows(uci);
    ASSERT_EQ(request.finish(rc, "TEST", StmtType::Select), SQL_SUCCESS);
    // The attributes are kept in two places, the statement's options and the cursor's own block,
    // and both must carry the marks.
    b.pCCB->bfAttributes.set(word);
  }

  // The rows that a bookmark fetch hands out, by their numbers in the result set.
  std::vector<int64_t> fetchAt(int64_t bookmark, int64_t offset, int64_t rows, bool skip = false) {
    // A negative count reads backward, so the room is its absolute value. The vector is refilled
    // on each call: a handle needed later must be copied out first.
    handles.assign(size_t(rows < 0 ? -rows : rows), 0);
    info.rghRows = handles.data();
    const SQLRETURN rc = SQLFetchRowsAtOLEDB(stmt, bookmark, offset, rows, &info, skip);
    EXPECT_EQ(rc, SQL_SUCCESS) << bookmark << " " << offset << " " << rows << stmt.message();
    std::vector<int64_t> out;
    // Just the handles that were obtained are turned into numbers; a block that ends early leaves
    // the rest at 0.
    for (uint64_t i = 0; i < info.cRowsObtained; ++i) out.push_back(rowOf(handles[i]));
    return out;
  }

  int64_t rowOf(HROW hRow) {
    const CCB& ccb = *block().pCCB;
    const std::optional<int64_t> row = CLI_oledbRowOf(block(), hRow);
    // The handle gives a position in the rowset, counted from 1. With a rowset that starts at row
    // 5, position 2 is row 5 + 2 - 1 = 6. A handle of an earlier rowset gives 0.
    return row ? ccb.iRowSetStart + *row - 1 : 0;
  }
  Flags<RowFlag> flagsOf(HROW hRow) {
    const std::optional<int64_t> row = CLI_oledbRowOf(block(), hRow);
    EXPECT_TRUE(row) << "a handle of the current rowset";
    // The positions count from 1 and the vector from 0. An unknown handle fails the test and
    // yields no flags, instead of indexing with nothing.
    return row ? block().pCCB->pRowHandles[size_t(*row - 1)].bfFlags : Flags<RowFlag>();
  }

  // A handle of the row with that number, fetched alone.
  HROW handleOf(int64_t row) {
    // This replaces the rowset, so a handle obtained earlier no longer names a row. Take the
    // handle just before it is used.
    fetchAt(row, 0, 1);
    return handles.at(0);
  }

  // Texts of the executed statements in the order they arrived. An empty list shows that a refusal
  // happened on the client.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (const ReceivedRequest& r : server.requests(execute)) out.push_back(r.sql);
    return out;
  }

  void setCapability(Capability capability, bool on) {
    // Changes what the driver believes of the server; the scripted server itself answers as
    // before.
    block().pDbcInfo->cliCapability.assign(capability, on);
  }

  ScriptedServer server{ServerIdentity::host()};
  // 8-bit text goes in the application's page and wide text in UTF-8: in UTF-8 the two are one
  // form. Under another page, a row whose text comes in the other form is stored but doesn't join
  // the rows that the cursor keeps, and gets no handle.
  const CodePageVariable utf8{"1208"};
  Env env;
  Dbc hDbc{env};
  Stmt stmt{connected()};
  std::vector<HROW> handles;
  cliOledbFetchInfo info{};
};

TEST_F(OleDbRows, BookmarkFetchesReturnTheBlockThatTheBookmarkAndOffsetName) {
  open();
  struct Case {
    int64_t bookmark, offset, rows;
    std::vector<int64_t> expected;
  };
  // A block starts at bookmark plus offset, so 5 and -2 give row 3. Both -1 and -7 stand for the
  // last row: with offset -1 and two rows, -7 gives 13 and 14. A block that runs over an end is
  // cut there, and one that starts beyond it is empty; neither is an error.
  for (const Case& c :
       {Case{5, 0, 3, {5, 6, 7}}, Case{5, 0, -3, {5, 4, 3}}, Case{2, 0, -5, {2, 1}},
        Case{5, 2, 2, {7, 8}}, Case{5, -2, 1, {3}}, Case{-1, 0, 1, {staffRows}},
        Case{-7, -1, 2, {staffRows - 1, staffRows}}, Case{13, 0, 5, {13, 14}}, Case{14, 1, 3, {}},
        Case{2, -2, 1, {}}, Case{-1, 1, 1, {}}, Case{3, 0, 0, {}}}) {
    EXPECT_EQ(fetchAt(c.bookmark, c.offset, c.rows), c.expected)
        << c.bookmark << " " << c.offset << " " << c.rows;
  }
  EXPECT_EQ(info.eLastFetchKind, uint32_t(ZN8OLEDB_FETCH_AT_BOOKMARK));
  EXPECT_EQ(info.fRestorePosition, 1) << "the sequential position is kept for the next fetch";

  // Bookmarks count from 1 or stand for the last row, so 0 is invalid even with the cursor open.
  EXPECT_EQ(SQLFetchRowsAtOLEDB(stmt, 0, 0, 1, &info, 0), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY111");
  // With the cursor closed the bookmark 1 is fine in itself, so the state of the cursor is what
  // gets refused.
  SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_EQ(SQLFetchRowsAtOLEDB(stmt, 1, 0, 1, &info, 0), SQL_ERROR) << "no cursor";
  EXPECT_EQ(stmt.sqlstate(), "24000");
}

TEST_F(OleDbRows, DeletedRowsAreLeftOutAndNotCountedWhenSkipped) {
  open();
  // Out of order on purpose of the cases below: 11 is crossed by a forward offset, 6 and 8 by
  // blocks in both directions.
  for (const int64_t row : {11, 6, 8}) {
    ASSERT_EQ(SQLDeleteRowOLEDB(stmt, handleOf(row), 0), SQL_SUCCESS) << stmt.message();
  }
  // From row 10 an offset of 2 passes over the deleted 11 and lands on 13. Without skipping, 11
  // counts and the result is 12.
  EXPECT_EQ(fetchAt(10, 2, 1, true), std::vector<int64_t>{13});
  EXPECT_EQ(fetchAt(10, 2, 1, false), std::vector<int64_t>{12});
  // A block that meets deleted rows grows past them: it holds as many rows as were asked for.
  EXPECT_EQ(fetchAt(9, 0, -5, true), (std::vector<int64_t>{9, 7, 5, 4, 3}));
  EXPECT_EQ(fetchAt(5, 0, 3, true), (std::vector<int64_t>{5, 7, 9}));
  EXPECT_EQ(fetchAt(3, 0, -5, true), (std::vector<int64_t>{3, 2, 1})) << "the first row ends it";
  // Without skipping, the deleted rows 8 and 6 still take their places in the block.
  EXPECT_EQ(fetchAt(9, 0, -5, false), (std::vector<int64_t>{9, 8, 7, 6, 5}));
  // The mark stays with the row in every rowset that holds it.
  fetchAt(6, 0, 1);
  EXPECT_TRUE(flagsOf(handles[0]).has(RowFlag::Hole));

  const std::vector<std::string> texts = changes();
  ASSERT_EQ(texts.size(), 3U);
  // Just the beginning is compared, since the cursor's name that follows is not fixed by the test.
  // The rest of the clause shows a positioned delete.
  EXPECT_THAT(texts[0], testing::StartsWith(R"(DELETE FROM "HR"."STAFF" WHERE CURRENT OF )"));
}

TEST_F(OleDbRows, UpdateSetsTheBoundColumnsAndEachUpdateIsRefreshedOnce) {
  open();
  const HROW row = handleOf(2);
  StaffRow data;
  // The new values differ from the row's own 2 and "n2", so the parameters sent can't be mistaken
  // for the old row.
  data.id = 20;
  std::strcpy(data.name, "deux");
  data.nameLength = 4;
  DBBINDING id = idBinding(), name = nameBinding();
  DBBINDING* bindings[] = {&id, &name};
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 2, bindings, &data), SQL_SUCCESS) << stmt.message();
  // The row is marked as changed by its consumer right away, before it is read again.
  EXPECT_TRUE(flagsOf(row).has(RowFlag::ChangedByConsumer));

  // A null value, and a column that the consumer leaves as it is.
  data.idStatus = DBSTATUS_S_IGNORE;
  data.nameStatus = DBSTATUS_S_ISNULL;
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 2, bindings, &data), SQL_SUCCESS) << stmt.message();
  // Only a column left as it is: nothing to send, and the row counts as updated.
  data.nameStatus = DBSTATUS_S_IGNORE;
  // Succeeds without a request: the list of executions below has two entries for three updates.
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 2, bindings, &data), SQL_SUCCESS) << stmt.message();

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 2U);
  // The SET list follows the bindings, and so do the parameter markers.
  EXPECT_THAT(executes[0].sql,
              testing::StartsWith(R"(UPDATE "HR"."STAFF" SET "ID"=?,"NAME"=? WHERE CURRENT OF )"));
  ASSERT_EQ(executes[0].parameters.size(), 2U);
  EXPECT_EQ(executes[0].parameters[0].integer(), 20);
  EXPECT_EQ(executes[0].parameters[1].bytes, "deux");
  // An ignored column is left out of the statement altogether, so ID has neither a marker nor a
  // parameter.
  EXPECT_THAT(executes[1].sql, testing::StartsWith(R"(UPDATE "HR"."STAFF" SET "NAME"=? WHERE)"));
  ASSERT_EQ(executes[1].parameters.size(), 1U);
  // No bytes at all stand for a null, which differs from an empty text.
  EXPECT_EQ(executes[1].parameters[0].bytes, std::nullopt);

  // The repeat of the fetch reads the row again once; a later update asks for it again.
  info.eLastFetchKind = ZN8OLEDB_FETCH_AT_BOOKMARK;
  // The repeat needs the handle and the kind of the last fetch. It reads the row again and marks
  // it as refreshed.
  ASSERT_EQ(SQLRedoLastFetchOLEDB(stmt, row, &info), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(flagsOf(row).has(RowFlag::Refreshed));
  data.nameStatus = DBSTATUS_S_OK;
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 2, bindings, &data), SQL_SUCCESS) << stmt.message();
  // Another update takes the mark away. If it stayed, the next repeat would take the row for up to
  // date and keep the old values.
  EXPECT_FALSE(flagsOf(row).has(RowFlag::Refreshed));
  ASSERT_EQ(SQLRedoLastFetchOLEDB(stmt, row, &info), SQL_SUCCESS) << stmt.message();
  EXPECT_TRUE(flagsOf(row).has(RowFlag::Refreshed));
  // The refresh keeps the same rowset, so the handle still names row 2.
  EXPECT_EQ(rowOf(row), 2) << "the rowset is the one fetched last";
}

// Bindings that can't take their columns' markers are refused before anything is sent.
TEST_F(OleDbRows, BindingsThatMatchNoColumnOrAskForAnUnavailableDefaultAreRefused) {
  open();
  const HROW row = handleOf(1);
  // With both capabilities off, a column whose status asks for the default can't be written as
  // DEFAULT in the statement.
  setCapability(Capability::UpdateDefault, false);
  setCapability(Capability::InsertDefault, false);
  struct Case {
    DBORDINAL firstOrdinal, secondOrdinal;
    DBSTATUS idStatus;
    std::string sqlstate;
    // The statuses expected in the consumer's row after the call, in the order of the bindings.
    DBSTATUS firstAfter, secondAfter;
  };
  // The result has two columns, so ordinals 5 and 3 match none, and 2 followed by 1 goes backward.
  // Bindings before the refused one keep their status, the refused one gets its reason, and a
  // later one is marked unavailable because it wasn't looked at.
  for (const Case& c :
       {Case{1, 5, DBSTATUS_S_OK, "07009", DBSTATUS_S_OK, DBSTATUS_E_BADACCESSOR},
        Case{2, 1, DBSTATUS_S_OK, "07009", DBSTATUS_S_OK, DBSTATUS_E_BADACCESSOR},
        Case{1, 2, DBSTATUS_S_DEFAULT, "HY009", DBSTATUS_E_BADSTATUS, DBSTATUS_E_UNAVAILABLE},
        Case{3, 2, DBSTATUS_S_OK, "07009", DBSTATUS_E_BADACCESSOR, DBSTATUS_E_UNAVAILABLE}}) {
    // Insert and update check their bindings alike, so each case runs through both with the same
    // expectations.
    for (const bool insert : {false, true}) {
      // Fresh for each call, because the refusal writes its statuses into this row.
      StaffRow data;
      data.idStatus = c.idStatus;
      DBBINDING id = idBinding(), name = nameBinding();
      id.iOrdinal = c.firstOrdinal;
      name.iOrdinal = c.secondOrdinal;
      DBBINDING* bindings[] = {&id, &name};
      const SQLRETURN rc = insert ? SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info)
                                  : SQLUpdateRowOLEDB(stmt, row, 2, bindings, &data);
      EXPECT_EQ(rc, SQL_ERROR) << c.firstOrdinal << c.secondOrdinal << insert;
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << c.firstOrdinal << c.secondOrdinal << insert;
      EXPECT_EQ(data.idStatus, c.firstAfter) << c.firstOrdinal << c.secondOrdinal << insert;
      EXPECT_EQ(data.nameStatus, c.secondAfter) << c.firstOrdinal << c.secondOrdinal << insert;
    }
  }
  EXPECT_THAT(changes(), IsEmpty());
  // The address of an unrelated object passed as a handle: it is checked against the rowset and
  // refused with HY109.
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, HROW(&info), 0, nullptr, nullptr), SQL_ERROR)
      << "not a handle of the rowset";
  EXPECT_EQ(stmt.sqlstate(), "HY109");
}

TEST_F(OleDbRows, AnInsertedRowJoinsTheCursorAndBecomesTheRowset) {
  open();
  // The name's status below asks for the default, and the test above shows it being refused
  // without this capability.
  setCapability(Capability::InsertDefault, true);
  StaffRow data;
  data.id = 50;
  data.nameStatus = DBSTATUS_S_DEFAULT;
  DBBINDING id = idBinding(), name = nameBinding();
  DBBINDING* bindings[] = {&id, &name};
  HROW inserted = 0;
  info.rghRows = &inserted;
  ASSERT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(info.cRowsObtained, 1U);
  EXPECT_EQ(info.eLastFetchKind, uint32_t(ZN8OLEDB_FETCH_INSERTED));
  EXPECT_EQ(info.fRestorePosition, 1);
  // The row is added behind the 14 rows that were read ahead, so it gets number 15.
  EXPECT_EQ(rowOf(inserted), staffRows + 1);
  EXPECT_EQ(fetchAt(-1, 0, 1), std::vector<int64_t>{staffRows + 1}) << "the last row now";

  // The server's cursor doesn't hold it: it can be neither changed nor deleted through it.
  const HROW again = handles[0];
  // Refused with -508 on the client. The list at the end holds three inserts, so neither this
  // update nor the delete was sent.
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, again, 2, bindings, &data), SQL_ERROR);
  EXPECT_EQ(stmt.nativeError(), -508);
  EXPECT_EQ(SQLDeleteRowOLEDB(stmt, again, 0), SQL_ERROR);
  EXPECT_EQ(stmt.nativeError(), -508);

  // Without bindings every column takes its default, and the row joins as nulls; rows that give
  // other columns values join under the same description.
  ASSERT_EQ(SQLInsertRowOLEDB(stmt, 0, nullptr, nullptr, &info), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(info.cRowsObtained, 1U);
  // fetchAt() pointed rghRows at `handles`, so the new handle arrives there and `inserted` keeps
  // its old value. That is what lets the old handle be tested further down.
  EXPECT_EQ(rowOf(info.rghRows[0]), staffRows + 2);
  data.id = 60;
  std::strcpy(data.name, "sixty");
  data.nameLength = 5;
  data.nameStatus = DBSTATUS_S_OK;
  ASSERT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(info.cRowsObtained, 1U);
  EXPECT_EQ(rowOf(info.rghRows[0]), staffRows + 3);
  EXPECT_EQ(rowOf(inserted), 0) << "the first insert's rowset was replaced";
  // Three rows from row 15 on are exactly the added ones, now read through the ordinary ODBC
  // calls.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, staffRows + 1), SQL_SUCCESS) << stmt.message();
  std::vector<std::string> added;
  for (SQLSETPOSIROW row = 1; row <= 3; ++row) {
    // SQLGetData reads the current row of a block, so the cursor is moved to each row before its
    // columns are read.
    ASSERT_EQ(SQLSetPos(stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
        << stmt.message();
    for (const SQLUSMALLINT column : {1, 2}) {
      // Twenty characters, the column's width, and the terminator.
      SQLCHAR value[21] = {};
      SQLLEN length = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length)))
          << row << " " << column << stmt.message();
      // The indicator is tested before the buffer is used, since a null leaves no text in it.
      added.push_back(length == SQL_NULL_DATA ? "null" : reinterpret_cast<char*>(value));
    }
  }
  // Columns inserted with DEFAULT read as null here, because the value that the server chose is
  // not known to the client.
  EXPECT_THAT(added, ElementsAre("50", "null", "null", "null", "60", "sixty"));

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 3U);
  // DEFAULT is written into the text and takes no marker, so two bound columns send one parameter.
  EXPECT_EQ(executes[0].sql, R"(INSERT INTO "HR"."STAFF" ("ID","NAME") VALUES (?,DEFAULT))");
  ASSERT_EQ(executes[0].parameters.size(), 1U);
  EXPECT_EQ(executes[0].parameters[0].integer(), 50);
  EXPECT_EQ(executes[1].sql, R"(INSERT INTO "HR"."STAFF" ("ID","NAME") VALUES (DEFAULT,DEFAULT))");
}

// Each value is sent in its column's own form, whatever form the consumer gives it in, so every
// inserted row joins the cursor under the one description of the added rows.
TEST_F(OleDbRows, RowsInsertedFromOtherFormsEachGetAHandle) {
  open();
  struct Row {
    // Aligned because a double is placed here, and the name's buffer takes a BSTR pointer.
    alignas(8) uint8_t id[16] = {};
    DBLENGTH idLength = 0;
    alignas(8) uint8_t name[40] = {};
    DBLENGTH nameLength = 0;
  };
  const auto text = [](std::string_view value, uint8_t* to, DBLENGTH& length, bool wide) {
    // For wide text the characters go to the even bytes and the zeros already in the row serve as
    // the high bytes. "sixty" thus takes 10 bytes.
    for (size_t i = 0; i < value.size(); ++i) to[wide ? 2 * i : i] = uint8_t(value[i]);
    length = value.size() * (wide ? 2 : 1);
  };
  const double seventy = 70;
  // The BSTRs stay the consumer's: the inserts read them, and the test frees them after the loop.
  std::vector<BSTR> owned;
  struct Case {
    DBTYPE idType, nameType;
    int32_t id;
    std::string name;
  };
  for (const Case& c :
       {Case{DBTYPE_I4, DBTYPE_STR, 50, "fifty"}, Case{DBTYPE_STR, DBTYPE_WSTR, 60, "sixty"},
        Case{DBTYPE_R8, DBTYPE_BSTR, 70, "seventy"}}) {
    // Must start zeroed, because the wide form writes just the low byte of each character.
    Row data;
    if (c.idType == DBTYPE_I4) std::memcpy(data.id, &c.id, sizeof c.id);
    if (c.idType == DBTYPE_R8) std::memcpy(data.id, &seventy, sizeof seventy);
    if (c.idType == DBTYPE_STR) text(std::to_string(c.id), data.id, data.idLength, false);
    if (c.nameType == DBTYPE_BSTR) {
      const std::u16string wide(c.name.begin(), c.name.end());
      owned.push_back(
          SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), uint32_t(wide.size())));
      // The pointer itself is copied into the row, so it doesn't matter that the vector may grow
      // later.
      std::memcpy(data.name, &owned.back(), sizeof(BSTR));
    } else {
      text(c.name, data.name, data.nameLength, c.nameType == DBTYPE_WSTR);
    }
    // No status part, so the values are taken as given. The length stays 0 for the integer, the
    // double and the BSTR: the first two have a fixed size and the last carries its own.
    constexpr DBPART parts = DBPART_VALUE | DBPART_LENGTH;
    DBBINDING id = bindingOf(1, c.idType, offsetof(Row, id), offsetof(Row, idLength), 0, parts, 16);
    DBBINDING name =
        bindingOf(2, c.nameType, offsetof(Row, name), offsetof(Row, nameLength), 0, parts, 40);
    DBBINDING* bindings[] = {&id, &name};
    HROW inserted = 0;
    info.rghRows = &inserted;
    ASSERT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(info.cRowsObtained, 1U) << c.name;

    // Read back as an integer and 8-bit text whatever form went in, which shows that the row was
    // kept in the columns' own form.
    StaffRow read;
    DBBINDING readId = idBinding(), readName = nameBinding();
    DBBINDING* readBindings[] = {&readId, &readName};
    ASSERT_EQ(
        SQLGetRowDataOLEDB(stmt, 0, inserted, 2, readBindings, &read, nullptr, nullptr, nullptr),
        SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(read.id, c.id);
    EXPECT_EQ(std::string(read.name), c.name);
  }
  for (BSTR b : owned) SysFreeString(b);
  // The last row is now 14 + 3 = 17, so all three inserts joined the cursor.
  EXPECT_EQ(fetchAt(-1, 0, 1), std::vector<int64_t>{staffRows + 3});
}

TEST_F(OleDbRows, AnInsertThroughACursorThatKeepsNoRowsIsRefusedBeforeItIsSent) {
  // Not scrollable, so open() reads nothing ahead and an added row would have no place on the
  // client. Updatable is set to rule out a refusal for a read-only cursor.
  open({CursorAttr::Updatable, CursorAttr::Deletable});
  StaffRow data;
  DBBINDING id = idBinding();
  DBBINDING* bindings[] = {&id};
  EXPECT_EQ(SQLInsertRowOLEDB(stmt, 1, bindings, &data, &info), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
  SQLFreeStmt(stmt, SQL_CLOSE);
  // The reverse: the rows are kept, but the cursor may not be changed. The insert is refused by
  // SQLSTATE HY010 and the update by native error -510.
  open({CursorAttr::Scrollable, CursorAttr::Static});
  EXPECT_EQ(SQLInsertRowOLEDB(stmt, 1, bindings, &data, &info), SQL_ERROR) << "read-only";
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, handleOf(1), 1, bindings, &data), SQL_ERROR);
  EXPECT_EQ(stmt.nativeError(), -510);
  EXPECT_THAT(changes(), IsEmpty());
}

// A dynamic cursor's statements name the row by its key, read from the row that the handle
// names, whatever the consumer bound.
TEST_F(OleDbRows, ADynamicCursorNamesTheHandlesRowByItsKey) {
  // Marked deletable but not updatable, and the update below is accepted all the same.
  open({CursorAttr::Scrollable, CursorAttr::Dynamic, CursorAttr::SensitiveToAllChanges,
        CursorAttr::Deletable},
       "HR.KEYED");
  HROW rows[3] = {};
  info.rghRows = rows;
  // Fetches rows 1 to 3 as one rowset, so the three handles remain usable together through the
  // changes that follow.
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_FIRST, 0, 3, &info, 0), SQL_SUCCESS)
      << stmt.message();
  ASSERT_EQ(info.cRowsObtained, 3U);
  // Drops the requests so far, so the indexes into the list below start with the first change.
  server.forgetRequests();
  StaffRow data;
  // A decoy: the status says to ignore it, and the key in the WHERE clause has to be the row's own
  // 2 and not this 99.
  data.id = 99;
  data.idStatus = DBSTATUS_S_IGNORE;
  std::strcpy(data.name, "deux");
  data.nameLength = 4;
  DBBINDING id = idBinding(), name = nameBinding();
  DBBINDING* bindings[] = {&id, &name};
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, rows[1], 2, bindings, &data), SQL_SUCCESS) << stmt.message();
  // Row 3 is deleted before row 1, so the keys sent must be 3 and then 1. A key kept over from the
  // call before would show.
  ASSERT_EQ(SQLDeleteRowOLEDB(stmt, rows[2], 1), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLDeleteRowOLEDB(stmt, rows[0], 0), SQL_SUCCESS) << stmt.message();
  // An inserted row is met at the server by a later fetch: the insert hands out no handle.
  setCapability(Capability::InsertDefault, true);
  // The 99 now counts as a value, and it arrives as the insert's one parameter.
  data.idStatus = DBSTATUS_S_OK;
  data.nameStatus = DBSTATUS_S_DEFAULT;
  HROW inserted = 0;
  info.rghRows = &inserted;
  ASSERT_EQ(SQLInsertRowOLEDB(stmt, 2, bindings, &data, &info), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(info.cRowsObtained, 0U);
  EXPECT_EQ(inserted, 0U);

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 4U);
  EXPECT_EQ(executes[3].sql, R"(INSERT INTO "HR"."KEYED" ("ID","NAME") VALUES (?,DEFAULT))");
  EXPECT_EQ(executes[3].parameters.at(0).integer(), 99);
  EXPECT_EQ(executes[0].sql, R"(UPDATE "HR"."KEYED" SET "NAME"=? WHERE "ID"=?)");
  ASSERT_EQ(executes[0].parameters.size(), 2U);
  EXPECT_EQ(executes[0].parameters[0].bytes, "deux");
  // The key's marker comes after those of the SET list, so its value is the last parameter.
  EXPECT_EQ(executes[0].parameters[1].integer(), 2);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(executes[i].sql, R"(DELETE FROM "HR"."KEYED" WHERE "ID"=?)");
    ASSERT_EQ(executes[i].parameters.size(), 1U);
  }
  EXPECT_EQ(executes[1].parameters[0].integer(), 3);
  EXPECT_EQ(executes[2].parameters[0].integer(), 1) << "the statement kept, with the new key";
  // The deleted row stays in the rowset and is marked as a hole, so its handle can still be
  // resolved.
  EXPECT_TRUE(flagsOf(rows[0]).has(RowFlag::Hole));

  // Without a key, a row can't be named.
  SQLFreeStmt(stmt, SQL_CLOSE);
  // STAFF has no key column, and a dynamic cursor can't fall back on its position, so the delete
  // is refused before anything is sent.
  open({CursorAttr::Scrollable, CursorAttr::Dynamic, CursorAttr::Deletable});
  ASSERT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_FIRST, 0, 1, &info, 0), SQL_SUCCESS);
  server.forgetRequests();
  EXPECT_EQ(SQLDeleteRowOLEDB(stmt, info.rghRows[0], 1), SQL_ERROR);
  EXPECT_EQ(stmt.nativeError(), -510);
  EXPECT_THAT(changes(), IsEmpty());
}

// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII text. "twelve"
// becomes 12 bytes.
std::string utf16(std::string_view text) {
  std::string out;
  for (const char c : text) out.append({c, '\0'});
  return out;
}

// A cursor that the server doesn't scroll stands where the last row it sent left it: a change
// through it can name no other row.
TEST_F(OleDbRows, ACursorThatDoesNotScrollChangesNoRowBehindTheServersPosition) {
  // Two rows arrive with one fetch, which leaves the server on the second while the client still
  // has a handle for the first.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  open({CursorAttr::Updatable, CursorAttr::Deletable});
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  // SQLFetch hands out no row handles, so this one is made from the cursor's own record of the
  // row.
  const HROW first = CLI_oledbHandleOf(block(), block().pCCB->pRowHandles[0]);
  EXPECT_EQ(SQLDeleteRowOLEDB(stmt, first, 1), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY109");
  StaffRow data;
  DBBINDING name = nameBinding();
  DBBINDING* bindings[] = {&name};
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, first, 1, bindings, &data), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY109");
  EXPECT_THAT(changes(), IsEmpty());
}

// A consumer's storage object, read in pieces of at most `piece` bytes; it fails at read
// `failAt` (from 1) without writing a count.
struct TestStream {
  // Must remain the first member: read() gets a pointer to the stream and casts it to the object
  // around it.
  ISequentialStream stream{&vtable};
  std::string data;
  size_t piece = 0;
  int failAt = 0;
  size_t at = 0;
  int reads = 0;

  static HRESULT read(ISequentialStream* self, void* buffer, uint32_t size, uint32_t* done) {
    auto& s = *reinterpret_cast<TestStream*>(self);
    // The count goes up before the comparison, so a failAt of 0 matches no read and the stream
    // doesn't fail.
    if (++s.reads == s.failAt) return E_FAIL;
    // The least of the room offered, the piece size and what is left, so a read can neither
    // overrun the buffer nor pass the end of the data.
    const size_t n = std::min({size_t(size), s.piece, s.data.size() - s.at});
    std::memcpy(buffer, s.data.data() + s.at, n);
    s.at += n;
    *done = uint32_t(n);
    // A read of zero bytes ends the stream.
    return n == 0 ? S_FALSE : S_OK;
  }
  // The slots for QueryInterface, AddRef, Release and Write are null, so the stream can just be
  // read: a call through one of the others would crash the test.
  static constexpr ISequentialStreamVtbl vtable{nullptr, nullptr, nullptr, read, nullptr};
};

TEST_F(OleDbRows, AStorageObjectIsSentInPiecesAndAFailingOneEndsTheChange) {
  open();
  const HROW row = handleOf(3);
  struct Data {
    ISequentialStream* object;
    DBSTATUS status;
  };
  // The binding has no length part, so the size of the value is found by reading until the stream
  // ends.
  DBBINDING name = bindingOf(2, DBTYPE_IUNKNOWN, offsetof(Data, object), 0, offsetof(Data, status),
                             DBPART_VALUE | DBPART_STATUS);
  DBBINDING* bindings[] = {&name};

  // Character data comes as UTF-16, as the connection asks by default.
  TestStream good{.data = utf16("twelve"), .piece = 5};
  Data data{&good.stream, DBSTATUS_S_OK};
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 1, bindings, &data), SQL_SUCCESS) << stmt.message();
  // The 12 bytes come as 5, 5 and 2. Pieces of 5 split a two-byte character, and the value must
  // still arrive as "twelve".
  EXPECT_EQ(good.reads, 4) << "three pieces, and the read that ends the stream";

  // The first read delivers 2 of the 6 bytes and the second fails, so the change has begun when it
  // is given up.
  TestStream bad{.data = utf16("abc"), .piece = 2, .failAt = 2};
  data.object = &bad.stream;
  EXPECT_EQ(SQLUpdateRowOLEDB(stmt, row, 1, bindings, &data), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "58004");
  EXPECT_FALSE(flagsOf(row).has(RowFlag::Refreshed));

  // The failed change waits for nothing: the next one runs.
  TestStream next{.data = utf16("fine"), .piece = 10};
  data.object = &next.stream;
  ASSERT_EQ(SQLUpdateRowOLEDB(stmt, row, 1, bindings, &data), SQL_SUCCESS) << stmt.message();

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 2U) << "the failed one never ran";
  // The UTF-16 of the stream reaches the server as 8-bit text, as the column is sent.
  EXPECT_EQ(executes[0].parameters.at(0).bytes, "twelve");
  EXPECT_EQ(executes[1].parameters.at(0).bytes, "fine");
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// One value of the consumer's row, with room for any of the forms below.
struct Cell {
  // Large enough for the 24 bytes of a VARIANT, and aligned for the pointers placed in it.
  alignas(8) uint8_t value[32] = {};
  DBLENGTH length = 0;
  DBSTATUS status = DBSTATUS_S_OK;
};

// A BSTR: its byte length before its UTF-16 text.
struct Bstr {
  explicit Bstr(std::string_view text) {
    // Four bytes of length, two for each character and two for the terminator: "hello" takes 16
    // bytes with a length of 10.
    bytes.assign(4 + 2 * text.size() + 2, 0);
    const auto length = uint32_t(2 * text.size());
    std::memcpy(bytes.data(), &length, 4);
    for (size_t i = 0; i < text.size(); ++i) bytes[4 + 2 * i] = uint8_t(text[i]);
  }
  // Points past the length prefix and into the vector, so it is valid while this object lives and
  // must not go to SysFreeString.
  BSTR get() { return reinterpret_cast<BSTR>(bytes.data() + 4); }
  std::vector<uint8_t> bytes;
};

class OleDbBindings : public testing::Test {
 protected:
  SQLHDBC connected() {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
    return hDbc;
  }
  cliStmt& block() { return *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(stmt)); }

  // The handles of the first `count` rows of the query, which holds at least as many.
  std::vector<HROW> firstRows(const std::string& query, uint64_t count) {
    // A function that returns a value can't use ASSERT, so a failure is recorded and the handles
    // come back as 0.
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
    std::vector<HROW> rows(count);
    cliOledbFetchInfo info{};
    info.rghRows = rows.data();
    // The handles stay usable until the next fetch, and the caller may read the rows in whatever
    // order it likes.
    EXPECT_EQ(SQLFetchOLEDB(stmt, ZN8OLEDB_FETCH_RELATIVE, 0, int64_t(count), &info, 0),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(info.cRowsObtained, count);
    return rows;
  }

  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc hDbc{env};
  Stmt stmt{connected()};
};

TEST_F(OleDbBindings, EachFormOfAValueIsMeasuredOrRefusedAsItsTypeSays) {
  // Declared outside the loop because the cells hold bare pointers into them.
  Bstr hello("hello"), inVariant("vb");
  uint8_t arrayBytes[] = {1, 2, 3, 4};
  // One dimension of four one-byte elements counted from 1. Built by hand over a local array, so
  // there is nothing to destroy.
  SAFEARRAY array{1, 0, 1, 0, 0, arrayBytes, {{4, 1}}};
  const char16_t wide[] = u"abc";
  const char* text = "abcdef";
  uint8_t bytes[] = {9, 9};
  // A cell whose value is the pointer and not the bytes behind it, as BSTR, array and by-reference
  // types expect.
  const auto pointer = [](const void* p) {
    Cell cell;
    std::memcpy(cell.value, &p, sizeof p);
    return cell;
  };
  const auto variant = [](VARTYPE vt, auto value) {
    Cell cell;
    VARIANT v{};
    v.vt = vt;
    // Copied into the union at the size of its own type, so one lambda serves numbers and
    // pointers.
    std::memcpy(&v.value, &value, sizeof value);
    std::memcpy(cell.value, &v, sizeof v);
    return cell;
  };
  constexpr DBPART all = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
  constexpr DBPART noLength = DBPART_VALUE | DBPART_STATUS;
  struct Case {
    const char* what;
    DBTYPE type;
    DBPART parts;
    Cell cell;
    // The type that the parameter is described with, which decides the form in which the value
    // reaches the server.
    SqlddType sent;
    std::string sqlstate;  // empty: bound
    DBSTATUS status;
    // What the server received. Nothing means a null if the case is bound; a refused case doesn't
    // get that far.
    std::optional<std::string> received;
  };
  Cell shortText = pointer(text);
  // The text has six characters, and the length part limits it to "abc".
  shortText.length = 3;
  Cell isNull;
  isNull.status = DBSTATUS_S_ISNULL;
  Cell byDefault;
  byDefault.status = DBSTATUS_S_DEFAULT;
  // A null needs no value part, while the same binding with an ordinary status is refused as a bad
  // accessor. Bytes by reference have no terminator to measure by, so they need a length, which
  // text doesn't. The 3 is DBSTATUS_S_ISNULL, left as the consumer set it.
  const Case cases[] = {
      {"BSTR", DBTYPE_BSTR, noLength, pointer(hello.get()), SQLDD_VCMIXED, "", 0, "hello"},
      {"wide text by reference", DBTYPE_WSTR | DBTYPE_BYREF, noLength, pointer(wide), SQLDD_VCMIXED,
       "", 0, "abc"},
      {"text by reference, with its length", DBTYPE_STR | DBTYPE_BYREF, all, shortText,
       SQLDD_VCMIXED, "", 0, "abc"},
      {"VARIANT of a number", DBTYPE_VARIANT, noLength, variant(VT_I4, int32_t(7)), SQLDD_INT4_LE,
       "", 0, std::string("\x07\0\0\0", 4)},
      {"VARIANT of a BSTR", DBTYPE_VARIANT, noLength, variant(VT_BSTR, inVariant.get()),
       SQLDD_VCMIXED, "", 0, "vb"},
      {"SAFEARRAY of bytes", DBTYPE_ARRAY | DBTYPE_UI1, noLength, pointer(&array), SQLDD_VBYTES, "",
       0, "\x01\x02\x03\x04"},
      {"null, without a value", DBTYPE_I4, DBPART_STATUS, isNull, SQLDD_INT4_LE, "", 3,
       std::nullopt},
      {"empty VARIANT", DBTYPE_VARIANT, noLength, variant(VT_EMPTY, 0), SQLDD_INT4_LE, "HY003",
       DBSTATUS_E_CANTCONVERTVALUE, std::nullopt},
      {"array of numbers", DBTYPE_ARRAY | DBTYPE_I4, noLength, Cell(), SQLDD_INT4_LE, "HY003",
       DBSTATUS_E_CANTCONVERTVALUE, std::nullopt},
      {"bytes by reference without a length", DBTYPE_BYTES | DBTYPE_BYREF, noLength, pointer(bytes),
       SQLDD_VBYTES, "HY009", DBSTATUS_E_UNAVAILABLE, std::nullopt},
      {"no value", DBTYPE_I4, DBPART_STATUS, Cell(), SQLDD_INT4_LE, "HY009", DBSTATUS_E_BADACCESSOR,
       std::nullopt},
      {"the default, by position", DBTYPE_I4, noLength, byDefault, SQLDD_INT4_LE, "HY009",
       DBSTATUS_E_BADSTATUS, std::nullopt},
  };
  for (const Case& c : cases) {
    // Clears the parameter that the case before has bound; the statement is then prepared anew.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLPrepare(stmt, sqlText("INSERT INTO HR.VALS VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    // A copy, because the call writes the status into the consumer's row.
    Cell cell = c.cell;
    DBBINDING binding{};
    binding.iOrdinal = 1;
    binding.obValue = offsetof(Cell, value);
    binding.obLength = offsetof(Cell, length);
    binding.obStatus = offsetof(Cell, status);
    binding.dwPart = c.parts;
    binding.eParamIO = DBPARAMIO_INPUT;
    binding.cbMaxLen = sizeof Cell::value;
    binding.wType = c.type;
    DBBINDING* bindings[] = {&binding};
    cliOledbParamInfo param{};
    param.info.ulParamSize = 20;
    param.sSqlddType = int16_t(nullable(c.sent));
    cliStmt& b = block();
    const SQLRETURN rc = CLI_oledbBindParameters(
        b, b.diag, {bindings, {&param, 1}, reinterpret_cast<uint8_t*>(&cell)}, 1, {},
        SkippedBindings::Refused);
    // Done before the cases part, so a refused binding releases its buffers as a bound one does.
    CLI_oledbFreeParamBuffers({&param, 1});
    EXPECT_EQ(cell.status, c.status) << c.what;
    if (!c.sqlstate.empty()) {
      EXPECT_EQ(rc, SQL_ERROR) << c.what;
      EXPECT_EQ(stmt.sqlstate(), c.sqlstate) << c.what;
      continue;
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << c.what << stmt.message();
    // Removes the traffic of preparing, so the execution is the one request found below.
    server.forgetRequests();
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << c.what << stmt.message();
    const auto executes = server.requests(drda::CodePoint::EXCSQLSTT);
    ASSERT_EQ(executes.size(), 1U) << c.what;
    ASSERT_EQ(executes[0].parameters.size(), 1U) << c.what;
    EXPECT_EQ(executes[0].parameters[0].bytes, c.received) << c.what;
  }
}

// The provider's objects over LOB locators: what each call was given.
struct LocatorObjects {
  struct Call {
    SQLHSTMT reader;
    int32_t inMemory;
    uint32_t locator;
    int32_t length;
    int32_t sqlType;
  };
  std::vector<Call> calls;
  bool refuse = false;
  int made = 0;

  static void* create(void* context, SQLHSTMT reader, int32_t inMemory, void* data, int32_t length,
                      int32_t sqlType, int32_t) {
    auto& self = *static_cast<LocatorObjects*>(context);
    uint32_t locator = 0;
    // For a locator, `data` points to the locator's four bytes and not to the value.
    std::memcpy(&locator, data, sizeof locator);
    self.calls.push_back({reader, inMemory, locator, length, sqlType});
    // The address of a member serves as the object: it isn't null, and the test can recognize it
    // in the row.
    return self.refuse ? nullptr : &self.made;
  }
  static void* alloc(void*, uint32_t) { return nullptr; }  // a locator needs no buffer
};

TEST_F(OleDbBindings, AStorageObjectOverALocatorReadsWithAStatementOfItsOwn) {
  // The two rows have different locators, so the callback's record shows which row was read.
  server.on("FROM HR.DOCS", {.query = {.columns = {{"NOTE", WireType::ClobLocator}},
                                       .rows = {{int64_t(0x2A)}, {int64_t(0x2B)}}}});
  const std::vector<HROW> rows = firstRows("SELECT NOTE FROM HR.DOCS", 2);
  struct Data {
    void* object;
    DBSTATUS status;
  };
  DBBINDING binding{};
  binding.iOrdinal = 1;
  binding.obValue = offsetof(Data, object);
  binding.obStatus = offsetof(Data, status);
  binding.dwPart = DBPART_VALUE | DBPART_STATUS;
  binding.wType = DBTYPE_IUNKNOWN;
  DBBINDING* bindings[] = {&binding};
  LocatorObjects objects;
  const auto read = [&](HROW row, Data& data) {
    return SQLGetRowDataOLEDB(stmt, 0, row, 1, bindings, &data, &objects, LocatorObjects::create,
                              LocatorObjects::alloc);
  };

  // Neither value is a valid outcome here, so both must have been written by the call.
  Data data{nullptr, 99};
  // The second row is read first. Getting 0x2B shows that the handle chooses the row, not the
  // order of reading.
  ASSERT_EQ(read(rows[1], data), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(data.status, DBSTATUS_S_OK);
  EXPECT_EQ(data.object, &objects.made);
  ASSERT_EQ(objects.calls.size(), 1U);
  const LocatorObjects::Call& call = objects.calls[0];
  EXPECT_EQ(call.inMemory, 0);
  EXPECT_EQ(call.locator, 0x2BU);
  // The value stays at the server, and its length is passed as unknown.
  EXPECT_EQ(call.length, -1);
  EXPECT_EQ(call.sqlType, SQL_CLOB_LOCATOR);
  ASSERT_NE(call.reader, nullptr);
  EXPECT_NE(call.reader, SQLHSTMT(stmt));
  // The free succeeds, so the reader was still open after the call and passed to the provider
  // together with the object.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, call.reader), SQL_SUCCESS) << "the provider's to free";

  // A statement that no object took is gone again.
  objects.refuse = true;
  // An object that the provider refuses doesn't fail the call; the binding's status alone tells of
  // it.
  ASSERT_EQ(read(rows[0], data), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(data.status, DBSTATUS_E_CANTCREATE);
  EXPECT_EQ(data.object, nullptr);
  ASSERT_EQ(objects.calls.size(), 2U);
  EXPECT_EQ(objects.calls[1].locator, 0x2AU);
  // The handle is already invalid: with no object to own it, the reader was freed by the
  // interface.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, objects.calls[1].reader), SQL_INVALID_HANDLE);
}

// Every other form of a LOB that comes as a locator reads the value behind it with the locator
// questions, on the row that the handle names: whole, cut to the room given, or only measured.
TEST_F(OleDbBindings, ALobThatComesAsALocatorIsReadThroughItInEachForm) {
  // Two distinct locators, so the requests show which column's value was asked for.
  constexpr int64_t doc = 0x11, pic = 0x22;
  server.on("FROM HR.FILES",
            {.query = {.columns = {{"DOC", WireType::ClobLocator}, {"PIC", WireType::BlobLocator}},
                       .rows = {{doc, pic}, {null, null}}}});
  // The answer to a length question: the result comes back in an output parameter and not as a
  // row.
  const auto lengthOf = [](int64_t length) {
    return Answer{.parameters = {{"LENGTH", WireType::Integer, 0, 0, true, SQL_PARAM_OUTPUT}},
                  .outputValues = {length}};
  };
  // The scripts are found by a piece of the statement's text. The lengths must agree with the
  // pieces below: 11 characters of "hello world" and 3 bytes.
  server.on("LENGTH(CAST(? AS CLOB", lengthOf(11));
  server.on("SUBSTR(CAST(? AS CLOB",
            {.parameters = {{"PIECE", WireType::Varchar, 100, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string("hello world")}});
  server.on("LENGTH(CAST(? AS BLOB", lengthOf(3));
  server.on("SUBSTR(CAST(? AS BLOB",
            {.parameters = {{"PIECE", WireType::Varbinary, 100, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string("\x01\xAB\xFF")}});
  const std::vector<HROW> rows = firstRows("SELECT DOC, PIC FROM HR.FILES", 2);

  struct Data {
    uint8_t value[64];
    DBLENGTH length;
    DBSTATUS status;
  };
  const auto text = [](const Data& d) {
    return std::string(reinterpret_cast<const char*>(d.value));
  };
  const auto pointerIn = [](const Data& d) {
    void* p = nullptr;
    std::memcpy(&p, d.value, sizeof p);
    return p;
  };
  const struct {
    const char* what;
    DBORDINAL column;
    DBTYPE type;
    DBLENGTH room;
    // Added to the length and status parts, which each case has; 0 therefore asks for a
    // measurement without a value.
    DBPART parts;
    DBSTATUS status;
    DBLENGTH length;
    // Null for the case that gets no value. The others also free what they were handed.
    std::function<void(const Data&)> check;
  } cases[] = {
      {"text", 1, DBTYPE_STR, 32, DBPART_VALUE, DBSTATUS_S_OK, 11,
       [&](const Data& d) { EXPECT_EQ(text(d), "hello world"); }},
      {"text cut", 1, DBTYPE_STR, 6, DBPART_VALUE, DBSTATUS_S_TRUNCATED, 11,
       [&](const Data& d) { EXPECT_EQ(text(d), "hello"); }},
      {"measured", 1, DBTYPE_STR, 0, 0, DBSTATUS_S_OK, 11, nullptr},
      {"wide", 1, DBTYPE_WSTR, 64, DBPART_VALUE, DBSTATUS_S_OK, 22,
       [&](const Data& d) {
         EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(d.value)), u"hello world");
       }},
      {"BSTR", 1, DBTYPE_BSTR, 0, DBPART_VALUE, DBSTATUS_S_OK, 8,
       [&](const Data& d) {
         auto* bstr = static_cast<BSTR>(pointerIn(d));
         ASSERT_NE(bstr, nullptr);
         // The binding's length of 8 is the size of the pointer, so the text is measured with
         // SysStringLen.
         EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bstr), SysStringLen(bstr)),
                   u"hello world");
         SysFreeString(bstr);
       }},
      {"by reference", 1, DBTYPE_STR | DBTYPE_BYREF, 0, DBPART_VALUE, DBSTATUS_S_OK, 11,
       [&](const Data& d) {
         void* memory = pointerIn(d);
         ASSERT_NE(memory, nullptr);
         EXPECT_STREQ(static_cast<const char*>(memory), "hello world");
         CoTaskMemFree(memory);
       }},
      {"bytes", 2, DBTYPE_BYTES, 8, DBPART_VALUE, DBSTATUS_S_OK, 3,
       [&](const Data& d) { EXPECT_EQ(std::string(d.value, d.value + 3), "\x01\xAB\xFF"); }},
      {"bytes cut", 2, DBTYPE_BYTES, 2, DBPART_VALUE, DBSTATUS_S_TRUNCATED, 3,
       [&](const Data& d) { EXPECT_EQ(std::string(d.value, d.value + 2), "\x01\xAB"); }},
  };
  // The binding's value from the first row, with the requests that it made.
  const auto readFirstRow = [&](DBBINDING& binding) {
    DBBINDING* bindings[] = {&binding};
    // Forgotten before the read, so the caller finds just this read's requests on the server.
    server.forgetRequests();
    Data data{};
    EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, rows[0], 1, bindings, &data, nullptr, nullptr, nullptr),
              SQL_SUCCESS)
        << stmt.message();
    return data;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DBBINDING binding =
        bindingOf(c.column, c.type, offsetof(Data, value), offsetof(Data, length),
                  offsetof(Data, status), c.parts | DBPART_LENGTH | DBPART_STATUS, c.room);
    // Set to the other owner first, so that the change to the client's ownership can be seen.
    binding.dwMemOwner = DBMEMOWNER_PROVIDEROWNED;
    const Data data = readFirstRow(binding);
    EXPECT_EQ(data.status, c.status);
    EXPECT_EQ(data.length, c.length);
    if (c.check) c.check(data);
    if (c.type & DBTYPE_BYREF) {
      EXPECT_EQ(binding.dwMemOwner, DBMEMOWNER_CLIENTOWNED);
    }
    // The row's own locator was asked about.
    bool asked = false;
    for (const ReceivedRequest& request : server.requests())
      if (request.sql.find("LENGTH(") != std::string::npos && !request.parameters.empty()) {
        // Remembered, because without a matching request the loop would compare nothing and pass.
        asked = true;
        EXPECT_EQ(request.parameters[0].integer(), c.column == 1 ? doc : pic);
      }
    EXPECT_TRUE(asked);
  }

  // A NULL value has no locator, and nothing is asked.
  for (const DBTYPE type :
       {DBTYPE(DBTYPE_STR), DBTYPE(DBTYPE_BSTR), DBTYPE(DBTYPE_WSTR | DBTYPE_BYREF)}) {
    DBBINDING binding =
        bindingOf(1, type, offsetof(Data, value), offsetof(Data, length), offsetof(Data, status),
                  DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS, 32);
    DBBINDING* bindings[] = {&binding};
    server.forgetRequests();
    Data data{};
    // Must become 0, so the call does write a length for a NULL.
    data.length = 99;
    ASSERT_EQ(SQLGetRowDataOLEDB(stmt, 0, rows[1], 1, bindings, &data, nullptr, nullptr, nullptr),
              SQL_SUCCESS)
        << stmt.message();
    EXPECT_EQ(data.status, DBSTATUS_S_ISNULL) << type;
    EXPECT_EQ(data.length, 0U) << type;
    EXPECT_THAT(server.requests(execute), IsEmpty()) << type;
    // CoTaskMemFree accepts null, so this holds whether or not memory was handed out.
    if (type & DBTYPE_BYREF) CoTaskMemFree(pointerIn(data));
  }

  // A value far longer than the binding: only what the binding takes is asked of the server, in
  // one piece, and the length is the whole value's (bytes as hexadecimal text are twice as long).
  constexpr int64_t longLength = 1'000'000;
  // These replace the answers above for the same statement texts, now with a length far beyond the
  // binding's 64 bytes.
  server.on("LENGTH(CAST(? AS CLOB", lengthOf(longLength));
  server.on("SUBSTR(CAST(? AS CLOB",
            {.parameters = {{"PIECE", WireType::Varchar, 64, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string(64, 'x')}});
  server.on("LENGTH(CAST(? AS BLOB", lengthOf(longLength));
  server.on("SUBSTR(CAST(? AS BLOB",
            {.parameters = {{"PIECE", WireType::Varbinary, 32, 0, true, SQL_PARAM_OUTPUT}},
             .outputValues = {std::string(32, '\xAB')}});
  // The bytes 0xAB as hexadecimal text: 63 digits, ending in an A, since the 64th place goes to
  // the terminator.
  std::string digits;
  while (digits.size() < 63) digits += digits.size() % 2 == 0 ? 'A' : 'B';
  const struct {
    DBORDINAL column;
    DBTYPE type;
    std::string expected;
    DBLENGTH length;
    // The length asked for in the SUBSTR call. 64 bytes of room take 64 characters as bytes, but
    // just 32 bytes as hexadecimal digits.
    int64_t asked;
  } longCases[] = {
      {1, DBTYPE_BYTES, std::string(64, '\xA7'), longLength, 64},  // 'x' in the server's page
      {2, DBTYPE_STR, digits + '\0', 2 * longLength, 32},
  };
  for (const auto& c : longCases) {
    SCOPED_TRACE(c.type);
    DBBINDING binding =
        bindingOf(c.column, c.type, offsetof(Data, value), offsetof(Data, length),
                  offsetof(Data, status), DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS, 64);
    const Data data = readFirstRow(binding);
    EXPECT_EQ(data.status, DBSTATUS_S_TRUNCATED);
    // The full length comes from the length question: 1,000,000 bytes, or 2,000,000 digits as
    // text.
    EXPECT_EQ(data.length, c.length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.value), c.expected.size()),
              c.expected);
    std::vector<int64_t> asked;
    for (const ReceivedRequest& request : server.requests())
      if (request.sql.find("SUBSTR(") != std::string::npos && request.parameters.size() >= 3)
        asked.push_back(request.parameters[2].integer());
    // A single entry, so the value wasn't fetched in further pieces.
    EXPECT_THAT(asked, ElementsAre(c.asked));
  }
}

// A locator that the server no longer knows fails the binding in every form: its status says the
// value could not be had, the bindings after it in the run are not served, nothing is handed out,
// and the call fails with the server's reason, said once.
TEST_F(OleDbBindings, AFailedReadThroughALocatorFailsTheCallWithTheServersReason) {
  server.on("FROM HR.NOTES",
            {.query = {.columns = {{"DOC", WireType::ClobLocator}, {"ID", WireType::Integer}},
                       .rows = {{int64_t(0x33), int64_t(7)}}}});
  // The length question fails, and it comes before any piece is read, so each form fails at the
  // same step.
  server.on("LENGTH(CAST(? AS CLOB", {.status = {-423, "0F001"}});
  const std::vector<HROW> rows = firstRows("SELECT DOC, ID FROM HR.NOTES", 1);

  struct Data {
    uint8_t value[32];
    DBLENGTH length;
    DBSTATUS status;
    int32_t id;
    DBSTATUS idStatus;
  };
  const struct {
    const char* what;
    DBTYPE type;
    DBPART parts;
  } forms[] = {
      {"text", DBTYPE_STR, DBPART_VALUE},
      {"measured", DBTYPE_STR, 0},
      {"BSTR", DBTYPE_BSTR, DBPART_VALUE},
      {"by reference", DBTYPE_STR | DBTYPE_BYREF, DBPART_VALUE},
      {"byte array", DBTYPE_ARRAY | DBTYPE_UI1, DBPART_VALUE},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    DBBINDING doc =
        bindingOf(1, form.type, offsetof(Data, value), offsetof(Data, length),
                  offsetof(Data, status), form.parts | DBPART_LENGTH | DBPART_STATUS, 32);
    DBBINDING id = bindingOf(2, DBTYPE_I4, offsetof(Data, id), 0, offsetof(Data, idStatus),
                             DBPART_VALUE | DBPART_STATUS);
    DBBINDING* bindings[] = {&doc, &id};
    Data data{};
    // A value that the row's 7 can't produce, so an untouched column is recognized.
    data.id = -1;
    EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, rows[0], 2, bindings, &data, nullptr, nullptr, nullptr),
              SQL_ERROR);
    EXPECT_EQ(data.status, DBSTATUS_E_CANTCONVERTVALUE);
    // The column after the failed one wasn't reached. A failed conversion, unlike this, leaves the
    // rest of the row served.
    EXPECT_EQ(data.idStatus, DBSTATUS_E_BADACCESSOR);
    EXPECT_EQ(data.id, -1);
    // The row began as zeros, so no pointer was left in it that a consumer would have to free.
    EXPECT_THAT(data.value, testing::Each(0)) << "nothing handed out";
    const std::vector<Diagnostic> diagnostics = stmt.diagnostics();
    // One record, although the failure passes through an inner question to the server and the call
    // itself.
    ASSERT_EQ(diagnostics.size(), 1U);
    EXPECT_EQ(diagnostics[0].sqlstate, "0F001");
  }
  // The statement is sound: the column after it is still read.
  DBBINDING id = bindingOf(2, DBTYPE_I4, offsetof(Data, id), 0, offsetof(Data, idStatus),
                           DBPART_VALUE | DBPART_STATUS);
  DBBINDING* bindings[] = {&id};
  Data data{};
  // The row handle is the one used before the failures, so the cursor and its rowset have outlived
  // them.
  EXPECT_EQ(SQLGetRowDataOLEDB(stmt, 0, rows[0], 1, bindings, &data, nullptr, nullptr, nullptr),
            SQL_SUCCESS)
      << stmt.message();
  EXPECT_EQ(data.id, 7);
}

// An input/output byte array is copied into the driver's buffer, which the value that comes back
// fills; the consumer's array goes, and its place is cleared for the one that the copy-back makes.
TEST_F(OleDbBindings, AnInputOutputByteArrayIsTakenOverByTheDriver) {
  ASSERT_EQ(SQLPrepare(stmt, sqlText("CALL HR.SWAP(?)"), SQL_NTS), SQL_SUCCESS);
  // Four elements from index 0. SafeArrayCreate is used here because the driver destroys the
  // array, which it couldn't do with one built on the stack.
  SAFEARRAYBOUND bound{4, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  ASSERT_NE(array, nullptr);
  std::memcpy(array->pvData, "\x01\x02\x03\x04", 4);
  Cell cell;
  std::memcpy(cell.value, &array, sizeof array);
  DBBINDING binding{};
  binding.iOrdinal = 1;
  binding.obValue = offsetof(Cell, value);
  binding.obStatus = offsetof(Cell, status);
  binding.dwPart = DBPART_VALUE | DBPART_STATUS;
  // Both directions: the same place in the row supplies the array and later receives a new one.
  binding.eParamIO = DBPARAMIO_INPUT | DBPARAMIO_OUTPUT;
  binding.wType = DBTYPE_ARRAY | DBTYPE_UI1;
  DBBINDING* bindings[] = {&binding};
  cliOledbParamInfo param{};
  // Twice the four bytes that are sent, so a longer value has room to come back.
  param.info.ulParamSize = 8;
  param.sSqlddType = int16_t(nullable(SQLDD_VBYTES));
  cliStmt& b = block();
  ASSERT_EQ(
      CLI_oledbBindParameters(b, b.diag, {bindings, {&param, 1}, reinterpret_cast<uint8_t*>(&cell)},
                              1, {}, SkippedBindings::Refused),
      SQL_SUCCESS)
      << stmt.message();
  void* held = nullptr;
  std::memcpy(&held, cell.value, sizeof held);
  // The array is gone, so the test must not destroy it. The null keeps the consumer from freeing
  // it a second time.
  EXPECT_EQ(held, nullptr);
  ASSERT_NE(param.pBuffer, nullptr);
  // The buffer has the parameter's size and not the value's: 8 bytes, of which cbValue says that 4
  // are in use.
  EXPECT_EQ(param.cbBuffer, 8U);
  EXPECT_EQ(std::memcmp(param.pBuffer, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(param.cbValue, 4);
  CLI_oledbFreeParamBuffers({&param, 1});
}

}  // namespace
}  // namespace zn8::test
