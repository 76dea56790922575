// SQLSetPos on the scripted server, whose cursors the test marks scrollable and updatable as a
// server's reply would: the statements that the driver generates, their parameters, the row
// statuses, and the order of the checks.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "api/handle_table.h"
#include "csm/csm.h"
#include "request/request.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

// Requests are filtered by this command so that a test counts the changes it sent: the prepares,
// commits and settings around them fall away, and in these tests one changed row gives one
// execution.
constexpr drda::CodePoint execute = drda::CodePoint::EXCSQLSTT;

// A server counts the row that a generated UPDATE or DELETE changes; one that changed none has not
// changed the row.
void answerChangesOfOneRow(ScriptedServer& server) {
  // The opening quote belongs to the pattern. Generated statements delimit their names, so these
  // answers fit them and not a query that merely ends in FOR UPDATE. The INSERT of an added row
  // needs no such answer in these tests.
  server.on(R"(UPDATE ")", {.status = {.rowCount = 1}});
  server.on(R"(DELETE FROM ")", {.status = {.rowCount = 1}});
}

// Every test gets its own scripted server, connection and statement, and one set of column-wise
// buffers for a rowset of three. A test opens and marks a cursor, fetches, edits the buffers as an
// application would, calls the operation and then looks at the buffers, the diagnostics and the
// requests that the server recorded.
class SetPos : public testing::Test {
 protected:
  // One less than the rows of HR.STAFF, so that its row 4 lies outside the first rowset: row
  // number 4 is out of range for SQLSetPos, while bookmark 4 still names a row.
  static constexpr SQLULEN rows = 3;
  // SensitiveToOwnChanges is what sets this word apart from the plain static cursor that
  // fetchStaff marks by default. Without it SQLBulkOperations refuses to add rows with HYC00.
  static constexpr Flags<CursorAttr> keyset{CursorAttr::Scrollable, CursorAttr::Static,
                                            CursorAttr::SensitiveToOwnChanges,
                                            CursorAttr::Updatable, CursorAttr::Deletable};

  // Scripts the server and connects, then hands the handle on so that it can run inside the
  // initializer of `stmt`. The check is an EXPECT because a fatal assertion needs a function that
  // returns void; if the connect fails, the handle is returned all the same and the message in the
  // output tells why.
  SQLHDBC connected() {
    // The strings at the end of a column are its table and schema, from which the driver builds
    // "HR"."STAFF". The cursor is held, so the commit that follows a change under autocommit
    // leaves it open and a test can go on with the next row.
    server.on("FROM HR.STAFF",
              {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "STAFF", "HR"},
                                     {"NAME", WireType::Varchar, 20, 0, true, 0, "STAFF", "HR"}},
                         .rows = {{1, "one"s}, {2, "two"s}, {3, "three"s}, {4, "four"s}},
                         .held = true,
                         .closedAtEnd = true,
                         .changes = RowChanges::Update}});
    // The trailing `true` on ID is what HR.STAFF lacks: it marks the column as the key, by which a
    // dynamic cursor's rows are named in WHERE "ID"=?.
    server.on("FROM HR.KEYED",
              {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "KEYED", "HR", true},
                                     {"NAME", WireType::Varchar, 20, 0, true, 0, "KEYED", "HR"}},
                         .rows = {{1, "one"s}, {2, "two"s}, {3, "three"s}},
                         .held = true}});
    // Table and column carry a quote inside their names and the schema is in lower case, so a
    // statement that left out the delimiters, or did not double the quotes, would have a different
    // text.
    server.on(
        "FROM odd",
        {.query = {.columns = {{"Na\"me", WireType::Varchar, 20, 0, true, 0, "we\"ird", "lower"}},
                   .rows = {{"x"s}},
                   .held = true}});
    answerChangesOfOneRow(server);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(hDbc, server.connectionString()), SQL_SUCCESS) << hDbc.message();
    return hDbc;
  }

  // Gives the driver's own block behind a statement handle, so a write through the reference
  // changes the state that the next ODBC call works with. The result of the lookup is dereferenced
  // at once: the handle must be a live statement of `hDbc`.
  cliStmt& blockOf(SQLHSTMT handle) {
    return *CLI_dstLookupStmt(*findConnection(valueOf(hDbc)), valueOf(handle));
  }

  // The cursor as a server that lets it scroll, and change the rows that `word` says, would have
  // opened it.
  void markCursor(Flags<CursorAttr> word) {
    // Just the two permissions are cleared; whatever else was set stays and `word` is added to it.
    // A second call can therefore take away Updatable, or turn a static cursor into a
    // keyset-driven one by adding SensitiveToOwnChanges, but it can't take away Static. The
    // callers mark the cursor after the execution that opens it.
    Flags<CursorAttr>& opened = blockOf(stmt).stmtOptions.flOpenCursorAttrs;
    opened.clear({CursorAttr::Updatable, CursorAttr::Deletable});
    opened.set(word);
  }

  // Opens the staff query, binds both columns by column for a rowset of three and fetches it.
  void fetchStaff(Flags<CursorAttr> word = {CursorAttr::Scrollable, CursorAttr::Static,
                                            CursorAttr::Updatable, CursorAttr::Deletable}) {
    openStaff(word);
    bindAndFetch();
  }

  // Leaves the cursor open and marked but not fetched, so that fetchKeyset can read the rows ahead
  // before the first fetch. The three attributes stay with the statement when its cursor is
  // closed, and later executions use them too.
  void openStaff(Flags<CursorAttr> word) {
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    // Besides the fetches, a refresh and a fetch by bookmark report their number of rows here.
    // Tests set it to 0 first to see that it was written.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
    // The query FOR UPDATE locks where the statement asked for read-only: 01S02.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.STAFF FOR UPDATE"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    markCursor(word);
  }

  // Needs an open cursor, the rowset size of three and `processed` set as the place for the number
  // of rows. The type of binding is left at its default, by column, so the buffers are plain
  // arrays with one element for each row.
  void bindAndFetch() {
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths), SQL_SUCCESS);
    // The size given is that of one row's element, 21 bytes: the column's 20 characters and the
    // terminator. It is also the stride from one row's name to the next.
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
    ASSERT_EQ(processed, rows);
    // From here on the server's record holds what the operation under test sends. The first
    // execution that a test finds is thus its first change and not the query.
    server.forgetRequests();
  }

  // The rows are read ahead into the client, where they scroll and keep their numbers, and the
  // cursor is marked as a server marks a keyset-driven cursor whose rows may change.
  void fetchKeyset() {
    openStaff(keyset);
    cliStmt& block = blockOf(stmt);
    Request request(*block.pDbcInfo, block.diag, &block);
    zn8UCinterface& uci = request.uci();
    // Reading ahead works on a cursor and the description of its result, which a request made by
    // hand doesn't have yet. Both pointers are borrowed: the description stays owned by the
    // cursor's block.
    uci.pCsrMgrCB = block.pCCB;
    uci.replyDD = block.pCCB->pResultDD.get();
    // Brings all four rows to the client, where they are numbered 1 to 4. Those numbers are the
    // bookmarks that the tests use.
    const Zrc rc = csmPrefetchAllRows(uci);
    // The request has to be finished before the next ODBC call on the statement; finishing also
    // turns the internal code into the ODBC return code that is checked.
    ASSERT_EQ(request.finish(rc, "TEST", StmtType::Select), SQL_SUCCESS);
    // The cursor's block has attributes of its own beside those of the statement, which openStaff
    // has marked. Both must say the same for the cursor to count as keyset-driven.
    block.pCCB->bfAttributes.set(keyset);
    bindAndFetch();
  }

  // `row` counts from 0, while SQLSetPos counts from 1. The name may have at most 20 characters,
  // since the copy doesn't check the room. The length must be set as well: a fetch leaves the
  // length of the old value, 3 for "one", and "changed" would be cut to "cha". It also overwrites
  // a NULL or data-at-execution mark, so a test sets such a mark after this call.
  void setName(size_t row, const std::string& name) {
    std::strcpy(reinterpret_cast<char*>(names[row]), name.c_str());
    nameLengths[row] = SQL_NTS;
  }

  // The texts that the server prepared or ran since the fetch, the driver's settings left out.
  std::vector<std::string> changes() const {
    // The texts come in the order in which they were sent. An empty result means that the call was
    // answered on the client, which is how tests show that a check refused before anything was
    // sent.
    std::vector<std::string> out;
    for (const std::string& text : server.statements())
      if (!text.starts_with("SET ")) out.push_back(text);
    return out;
  }

  std::string sqlstate() const { return stmt.sqlstate(); }

  // The order of the members matters: connected() runs while `stmt` is initialized and uses the
  // server, the environment and the connection, which must be constructed by then. In the other
  // direction the statement goes first and the server last.
  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc hDbc{env};
  Stmt stmt{connected()};
  SQLUSMALLINT statuses[rows] = {};
  SQLULEN processed = 0;
  SQLINTEGER ids[rows] = {};
  SQLLEN idLengths[rows] = {};
  SQLCHAR names[rows][21] = {};
  SQLLEN nameLengths[rows] = {};
};

// Takes one statement through its states, from no result set over an open cursor without a row to
// a fetched rowset, and then makes calls that break one rule or several. The SQLSTATE shows which
// check came first.
TEST_F(SetPos, ChecksComeInTheirOrder) {
  // No result set yet, then a forward-only cursor, which is only positioned, on a fetched row.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "HY010");
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.STAFF"), SQL_NTS), SQL_SUCCESS);
  // The cursor has no current row yet and is forward-only, so two rules are broken. HY109 shows
  // that the kind of cursor is checked before the position; the positioning after it, which a
  // forward-only cursor allows, gets as far as 24000.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "HY109");
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR) << "before a fetch";
  EXPECT_EQ(sqlstate(), "24000");

  // Being scrollable doesn't replace the fetch: the same call still ends in 24000.
  markCursor({CursorAttr::Scrollable, CursorAttr::Static});
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR) << "before a fetch";
  EXPECT_EQ(sqlstate(), "24000");
  // The statement is executed again by fetchStaff, which an open cursor would not allow.
  SQLFreeStmt(stmt, SQL_CLOSE);
  // Neither Updatable nor Deletable is given, so a change of any row must fail. The cases below
  // rely on it to show that the row number is checked earlier.
  fetchStaff({CursorAttr::Scrollable, CursorAttr::Static});

  struct Case {
    SQLSETPOSIROW row;
    SQLUSMALLINT operation, lock;
    std::string sqlstate;
  };
  // Row 4 is past the rowset of three, and it gives HY107 even for a change that this cursor would
  // refuse anyway: SQL_ADD gives HY107 for row 4 and HYC00 for row 1. Operation 5 is one past
  // SQL_ADD, and lock 7 is no lock type, hence HY092, while the exclusive and unlock types exist
  // in ODBC but aren't supported, hence HYC00. Row 0 means the whole rowset, to which a cursor
  // can't be positioned: HY109.
  for (const Case& c :
       {Case{4, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY107"},
        Case{4, SQL_UPDATE, SQL_LOCK_NO_CHANGE, "HY107"},
        Case{4, SQL_DELETE, SQL_LOCK_NO_CHANGE, "HY107"},
        Case{4, SQL_ADD, SQL_LOCK_NO_CHANGE, "HY107"}, Case{1, 5, 7, "HY092"},
        Case{1, SQL_POSITION, SQL_LOCK_EXCLUSIVE, "HYC00"},
        Case{1, SQL_REFRESH, SQL_LOCK_UNLOCK, "HYC00"}, Case{1, SQL_POSITION, 7, "HY092"},
        Case{1, SQL_ADD, SQL_LOCK_NO_CHANGE, "HYC00"},
        Case{0, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY109"}}) {
    EXPECT_EQ(SQLSetPos(stmt, c.row, c.operation, c.lock), SQL_ERROR) << c.row << c.operation;
    EXPECT_EQ(sqlstate(), c.sqlstate) << c.row << " " << c.operation << " " << c.lock;
  }
  // A cursor that can't change rows refuses as the server would.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  // The code is the one that a server gives, but it is set by the client: no statement has gone
  // out, as the next check shows.
  EXPECT_EQ(stmt.nativeError(), -510);
  EXPECT_THAT(changes(), testing::IsEmpty());
}

TEST_F(SetPos, PositionAndRefreshKeepTheRowsetAndChooseTheRowForGetData) {
  fetchStaff();
  // Row 3 becomes the current row without a new fetch, and SQLGetData then reads from it although
  // the column is bound too.
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  SQLCHAR name[21];
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(name), "three"s);

  // Spoils the buffers of the first and the last row. What reads "one" or "three" again afterwards
  // was written by the refresh, and what stays "changed" was left alone.
  setName(0, "changed");
  setName(2, "changed");
  processed = 0;
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(reinterpret_cast<char*>(names[0]), "one"s);
  EXPECT_EQ(reinterpret_cast<char*>(names[2]), "changed"s) << "one row only";
  EXPECT_EQ(processed, 1U);
  // Row 0 stands for the whole rowset, so all three buffers are written again and the number of
  // rows goes from 1 to 3.
  ASSERT_EQ(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(reinterpret_cast<char*>(names[2]), "three"s);
  EXPECT_EQ(processed, rows);
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(name), "1"s) << "the refreshed row is the current one";
  EXPECT_THAT(changes(), testing::IsEmpty()) << "both work on the rows received";
}

TEST_F(SetPos, UpdateAndDeleteNameTheCursorAndSendTheBoundValues) {
  fetchStaff();
  // The application changes its own buffers, and the update reads them when it is called. Both
  // columns of row 2 are bound and not ignored, so both are set.
  ids[1] = 20;
  setName(1, "deux");
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(statuses[1], SQL_ROW_UPDATED);

  // A column whose length says SQL_COLUMN_IGNORE is left out; the row gets a text of its own.
  idLengths[2] = SQL_COLUMN_IGNORE;
  setName(2, "trois");
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(statuses[0], SQL_ROW_DELETED);

  const std::vector<std::string> texts = changes();
  ASSERT_EQ(texts.size(), 3U);
  // The name of the cursor is left open in the pattern because the test gives the statement none.
  // The parts before it are fixed: delimited names, and the columns in the order of the result
  // set.
  EXPECT_THAT(texts[0], testing::MatchesRegex(
                            R"(UPDATE "HR"\."STAFF" SET "ID"=\?,"NAME"=\? WHERE CURRENT OF \S+)"));
  EXPECT_THAT(texts[1],
              testing::StartsWith(R"(UPDATE "HR"."STAFF" SET "NAME"=? WHERE CURRENT OF)"));
  EXPECT_THAT(texts[2], testing::StartsWith(R"(DELETE FROM "HR"."STAFF" WHERE CURRENT OF)"));
  EXPECT_THAT(texts[0], testing::Not(HasSubstr("deux"))) << "values travel as parameters";

  // The parameters follow the SET list. Row 2 sends 20 and "deux"; row 3, whose ID is ignored,
  // sends "trois" as its single parameter and not as the second; the DELETE names its row by the
  // cursor and has none.
  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 3U);
  ASSERT_EQ(executes[0].parameters.size(), 2U);
  EXPECT_EQ(executes[0].parameters[0].integer(), 20);
  EXPECT_EQ(executes[0].parameters[1].bytes, "deux");
  ASSERT_EQ(executes[1].parameters.size(), 1U);
  EXPECT_EQ(executes[1].parameters[0].bytes, "trois");
  EXPECT_TRUE(executes[2].parameters.empty());
}

TEST_F(SetPos, EveryRowHonoursTheOperationArrayAndReportsFailedRows) {
  // Under autocommit a failed change rolls back, which closes the cursor and ends the operation.
  SQLSetConnectAttr(hDbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  fetchStaff();
  // The second of the three rows is to be passed over, so an operation on the whole rowset tries
  // rows 1 and 3.
  SQLUSMALLINT operations[rows] = {SQL_ROW_PROCEED, SQL_ROW_IGNORE, SQL_ROW_PROCEED};
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, operations, 0);
  // No row status has this value. If it is still there afterwards, the status of the ignored row
  // was not written.
  statuses[1] = 77;
  // The failure strikes one execution, the next. The rows are taken in order, so it hits row 1,
  // and row 3 is still tried: two executions, one error and one update, which makes
  // SQL_SUCCESS_WITH_INFO.
  server.failNext(execute, {-803, "23505"});
  EXPECT_EQ(SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS_WITH_INFO);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ERROR, 77, SQL_ROW_UPDATED));
  EXPECT_EQ(server.requests(execute).size(), 2U);

  // Every row that was tried failed: an error, also for a single row.
  server.failNext(execute, {-803, "23505"});
  // The operation array still says SQL_ROW_IGNORE for this row, but it counts only where row 0
  // asks for the whole rowset. A row that is named by its number is tried, fails here and leaves
  // no row that succeeded.
  EXPECT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(statuses[1], SQL_ROW_ERROR);
  EXPECT_EQ(stmt.nativeError(), -803);
}

// A quote within a name is written twice between the delimiters, so we"ird becomes "we""ird", for
// the table as for the column.
TEST_F(SetPos, NamesAreDelimitedWithTheirQuotesDoubled) {
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM odd"), SQL_NTS), SQL_SUCCESS);
  markCursor(
      {CursorAttr::Scrollable, CursorAttr::Static, CursorAttr::Updatable, CursorAttr::Deletable});
  SQLCHAR name[21] = "y";
  SQLLEN length = SQL_NTS;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  server.forgetRequests();
  // The fetch has written "x" and its length into the buffers, so the new value and its SQL_NTS
  // are set once more.
  std::strcpy(reinterpret_cast<char*>(name), "y");
  length = SQL_NTS;
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  // The INSERT is compared whole, because it names no cursor. The UPDATE ends in the cursor's
  // name, so its beginning is compared.
  EXPECT_THAT(changes(),
              ElementsAre(testing::StartsWith(
                              R"(UPDATE "lower"."we""ird" SET "Na""me"=? WHERE CURRENT OF)"),
                          R"(INSERT INTO "lower"."we""ird" ("Na""me") VALUES (?))"));
}

// The three rows show three ways to give a value: a text in the buffer, NULL by the length alone,
// and data that is sent after the call. The operation stops for the last one and ends in the
// SQLParamData that finds nothing more to ask for.
TEST_F(SetPos, AddInsertsTheBoundRowsAndAskedDataComesThroughParamData) {
  fetchStaff();
  for (size_t row = 0; row < rows; ++row) ids[row] = SQLINTEGER(10 + row);
  setName(0, "ten");
  // The buffer of this row still holds "two" from the fetch. The length decides, so NULL is sent
  // and not the old text.
  nameLengths[1] = SQL_NULL_DATA;
  nameLengths[2] = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLSetPos(stmt, 0, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << sqlstate();
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR) << "the operation waits";
  EXPECT_EQ(sqlstate(), "HY010");
  SQLPOINTER token = nullptr;
  // The first call says which value is wanted. Its token is the address of that value in the bound
  // array, so the third element stands for row 3, column 2.
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, names[2]);
  ASSERT_EQ(SQLPutData(stmt, SQLPOINTER("twelve"), SQL_NTS), SQL_SUCCESS) << sqlstate();
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << sqlstate();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ADDED, SQL_ROW_ADDED, SQL_ROW_ADDED));

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 3U);
  EXPECT_EQ(executes[0].sql, R"(INSERT INTO "HR"."STAFF" ("ID","NAME") VALUES (?,?))");
  EXPECT_EQ(executes[0].parameters[1].bytes, "ten");
  EXPECT_EQ(executes[1].parameters[1].bytes, std::nullopt);
  // The other column of the row that waited still comes from its buffer: 10 + 2 = 12.
  EXPECT_EQ(executes[2].parameters[0].integer(), 12);
  EXPECT_EQ(executes[2].parameters[1].bytes, "twelve");

  // A cancel ends the wait without the row.
  ASSERT_EQ(SQLSetPos(stmt, 3, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << sqlstate();
  ASSERT_EQ(SQLCancel(stmt), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(SQLParamData(stmt, &token), SQL_ERROR);
  EXPECT_EQ(sqlstate(), "HY010");
  // The statement is out of its waiting state and the cursor is still on its rowset. The count
  // below stays at the three rows added earlier, so the cancelled row was not sent.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << sqlstate();
  EXPECT_EQ(server.requests(execute).size(), 3U);
}

// A dynamic cursor's changes don't say WHERE CURRENT OF: the row is named by the value of its key
// column. ID is left unbound on purpose, so that the key can't come from the application's
// buffers.
TEST_F(SetPos, ADynamicCursorNamesItsRowsByTheirKey) {
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.KEYED"), SQL_NTS), SQL_SUCCESS)
      << stmt.message();
  markCursor({CursorAttr::Scrollable, CursorAttr::Dynamic, CursorAttr::SensitiveToAllChanges,
              CursorAttr::Deletable});
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  server.forgetRequests();
  // Row 2 keeps the name that was fetched. It is updated all the same, since the update sends the
  // buffers as they stand and doesn't look for a difference.
  setName(0, "uno");
  setName(2, "tres");
  ASSERT_EQ(SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();

  const auto executes = server.requests(execute);
  // Three updates for the rowset and one delete for row 2. In an update the new name comes first
  // and the key second; in the delete the key is the sole parameter. The status of row 2 goes from
  // updated to deleted.
  ASSERT_EQ(executes.size(), 4U);
  EXPECT_EQ(executes[0].sql, R"(UPDATE "HR"."KEYED" SET "NAME"=? WHERE "ID"=?)");
  EXPECT_EQ(executes[3].sql, R"(DELETE FROM "HR"."KEYED" WHERE "ID"=?)");
  // Each row's own key, read from the row, whatever the application bound.
  EXPECT_EQ(executes[0].parameters[0].bytes, "uno");
  for (size_t row = 0; row < 3; ++row)
    EXPECT_EQ(executes[row].parameters[1].integer(), int64_t(row + 1)) << row;
  EXPECT_EQ(executes[3].parameters[0].integer(), 2);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_UPDATED, SQL_ROW_DELETED, SQL_ROW_UPDATED));
}

// ---- SQLBulkOperations ----

TEST_F(SetPos, BulkOperationsNeedAKeysetOrDynamicCursorAndABookmarkColumn) {
  // The default word gives a static cursor that may change its rows, and that is not enough for
  // SQLBulkOperations.
  fetchStaff();
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR) << "a static cursor";
  EXPECT_EQ(sqlstate(), "HYC00");
  // Now the cursor is of the right kind, but column 0 isn't bound. The operations that take their
  // rows from bookmarks have nothing to read and are refused as out of sequence.
  markCursor(keyset);
  for (const SQLSMALLINT operation :
       {SQL_UPDATE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK, SQL_FETCH_BY_BOOKMARK}) {
    EXPECT_EQ(SQLBulkOperations(stmt, operation), SQL_ERROR) << operation;
    EXPECT_EQ(sqlstate(), "HY010");
  }
  // The operations of this function run from SQL_ADD, 4, to SQL_FETCH_BY_BOOKMARK, 7. SQL_DELETE,
  // 3, belongs to SQLSetPos, and with 8 the range is tried on both sides.
  for (const SQLSMALLINT operation : {SQL_DELETE, 8}) {
    EXPECT_EQ(SQLBulkOperations(stmt, operation), SQL_ERROR) << operation;
    EXPECT_EQ(sqlstate(), "HY092");
  }
  for (size_t row = 0; row < rows; ++row) ids[row] = SQLINTEGER(10 + row);
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << "needs no bookmarks";
  EXPECT_EQ(server.requests(execute).size(), rows);
}

// The bookmark array and not the rowset decides which rows are meant and in which order. The same
// binding serves for reading, changing and deleting, and between the calls the test changes the
// bookmarks in place.
TEST_F(SetPos, BookmarksNameTheRowsThatAreReadChangedOrDeleted) {
  fetchKeyset();
  // 64-bit bookmarks are read at their own width and stride.
  SQLUBIGINT bookmarks[rows] = {3, 1, 4};
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_UBIGINT, bookmarks, 8, nullptr), SQL_SUCCESS);
  // The fetch of the first rowset left 3 here. Setting it to 0 shows that the fetch by bookmark
  // writes the number itself.
  processed = 0;
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  // The rows arrive in the order of the bookmarks 3, 1, 4. Row 4 was not in the fetched rowset and
  // is found by its number.
  EXPECT_THAT(ids, ElementsAre(3, 1, 4));
  EXPECT_EQ(reinterpret_cast<char*>(names[2]), "four"s);
  EXPECT_EQ(processed, rows);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR) << "the position is undefined";
  EXPECT_EQ(sqlstate(), "HY010");

  // A bookmark that names no row fails its own row only.
  bookmarks[1] = 0;
  setName(0, "drei");
  setName(2, "vier");
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK), SQL_SUCCESS_WITH_INFO);
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_UPDATED, SQL_ROW_ERROR, SQL_ROW_UPDATED));
  EXPECT_EQ(sqlstate(), "HY111");
  // With a bookmark that names a row again, all three deletes go out, for rows 3, 2 and 4.
  bookmarks[1] = 2;
  EXPECT_EQ(SQLBulkOperations(stmt, SQL_DELETE_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_DELETED, SQL_ROW_DELETED, SQL_ROW_DELETED));

  const auto executes = server.requests(execute);
  // Two updates and three deletes. The refused bookmark sent nothing, so the second execution
  // already belongs to the third element, "vier". A keyset-driven cursor names its rows by
  // position, even when a bookmark chose them.
  ASSERT_EQ(executes.size(), 5U);
  EXPECT_THAT(executes[0].sql, testing::StartsWith(R"(UPDATE "HR"."STAFF" SET "ID"=?,"NAME"=?)"));
  EXPECT_EQ(executes[0].parameters[1].bytes, "drei");
  EXPECT_EQ(executes[1].parameters[1].bytes, "vier");
  EXPECT_THAT(executes[4].sql, testing::StartsWith(R"(DELETE FROM "HR"."STAFF" WHERE CURRENT OF)"));
}

// The server scrolls this cursor itself, and tells the client that it is dynamic: every fetch by
// bookmark goes to the server, and the rows are changed by their keys.
TEST_F(SetPos, ADynamicCursorChangesTheRowsOfItsBookmarksByTheirKeys) {
  // Here the reply itself says that the cursor scrolls and is dynamic, so the test doesn't mark
  // it. ID is the key column, as in HR.KEYED.
  server.on("FROM HR.MOVING",
            {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "MOVING", "HR", true},
                                   {"NAME", WireType::Varchar, 20, 0, true, 0, "MOVING", "HR"}},
                       .rows = {{1, "one"s}, {2, "two"s}, {3, "three"s}, {4, "four"s}},
                       .held = true,
                       .scrolling = Scrolling::SensitiveDynamic,
                       .changes = RowChanges::Update}});
  // Under concurrency by values each row is first found as it was delivered.
  server.on(R"(SELECT COUNT(*) FROM "HR"."MOVING" WHERE "ID"=? AND "NAME"=?)",
            {.query = {.columns = {{"COUNT", WireType::Integer}}, .rows = {{1}}}});
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
  // A dynamic cursor that was not asked for is an option value changed.
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.MOVING"), SQL_NTS),
            SQL_SUCCESS_WITH_INFO)
      << stmt.message();
  // The order differs from that of the table, so a driver that took the rows as they come would
  // pair names and keys wrongly.
  SQLULEN bookmarks[rows] = {4, 2, 3};
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_BOOKMARK, bookmarks, sizeof bookmarks[0], nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);
  // The first rows are read by bookmark, without an SQLFetch before it.
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  const std::string fetched[] = {"four", "two", "three"};
  for (size_t row = 0; row < rows; ++row)
    EXPECT_EQ(reinterpret_cast<char*>(names[row]), fetched[row]) << row;
  server.forgetRequests();

  setName(0, "vier");
  setName(1, "zwei");
  setName(2, "drei");
  // To learn the keys the driver has to read the rows of the bookmarks again. Those rows must not
  // land in the bound buffers, where "vier", "zwei" and "drei" wait to be sent.
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_UPDATED, SQL_ROW_UPDATED, SQL_ROW_UPDATED));
  EXPECT_EQ(reinterpret_cast<char*>(names[0]), "vier"s) << "the rows read for their keys stay out";
  EXPECT_THAT(bookmarks, ElementsAre(4, 2, 3));
  // Together with the smaller rowset this leaves two bookmarks that count, 4 and 1. The 3 in the
  // last element is not looked at.
  bookmarks[1] = 1;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_DELETE_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[0], SQL_ROW_DELETED);
  EXPECT_EQ(statuses[1], SQL_ROW_DELETED);

  // Three updates and two deletes. The queries that look for each row first, and the fetches, are
  // not among these executions.
  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), 5U);
  // The new name with the key of the row that its bookmark names: element 0 has bookmark 4 and so
  // ID 4. Only NAME is bound, so ID is in the WHERE clause and not in the SET list.
  const std::pair<std::string, int64_t> updated[] = {{"vier", 4}, {"zwei", 2}, {"drei", 3}};
  for (size_t row = 0; row < rows; ++row) {
    EXPECT_EQ(executes[row].sql, R"(UPDATE "HR"."MOVING" SET "NAME"=? WHERE "ID"=?)");
    ASSERT_EQ(executes[row].parameters.size(), 2U);
    EXPECT_EQ(executes[row].parameters[0].bytes, updated[row].first) << row;
    EXPECT_EQ(executes[row].parameters[1].integer(), updated[row].second) << "each row its own key";
  }
  EXPECT_EQ(executes[3].sql, R"(DELETE FROM "HR"."MOVING" WHERE "ID"=?)");
  EXPECT_EQ(executes[3].parameters[0].integer(), 4);
  EXPECT_EQ(executes[4].parameters[0].integer(), 1);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR) << "the position is undefined";
  EXPECT_EQ(sqlstate(), "HY010");

  // An added row gets no bookmark: a dynamic cursor keeps no numbers for its rows.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  setName(0, "fuenf");
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(statuses[0], SQL_ROW_ADDED);
  // The value is the one that the test set. On a keyset-driven cursor an added row would have its
  // own number written here.
  EXPECT_EQ(bookmarks[0], 4U);
  const auto added = server.requests(execute);
  // The record was not cleared since the updates, so the INSERT is the sixth execution. It lists
  // NAME alone, the one bound column of the result.
  ASSERT_EQ(added.size(), 6U);
  EXPECT_EQ(added[5].sql, R"(INSERT INTO "HR"."MOVING" ("NAME") VALUES (?))");
  EXPECT_EQ(added[5].parameters[0].bytes, "fuenf");
}

// The second of three rows asks for its data, so the operation stops in the middle. It must keep
// its place among the bookmarks and go on with the third row once the data is there.
TEST_F(SetPos, AnUpdateByBookmarkThatWaitsForDataGoesOnWithTheNextRows) {
  fetchKeyset();
  SQLULEN bookmarks[rows] = {2, 3, 1};
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_BOOKMARK, bookmarks, sizeof bookmarks[0], nullptr),
            SQL_SUCCESS);
  // The indicator, bound apart from the length, says NULL for the last row.
  SQLLEN indicators[rows] = {0, 0, SQL_NULL_DATA};
  SQLHDESC ard = nullptr;
  // SQLBindCol uses one array for both length and indicator. Setting the indicator pointer in the
  // row descriptor parts them: nameLengths keeps the lengths, and `indicators` alone says which
  // row is NULL.
  SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
  ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, indicators, 0), SQL_SUCCESS);
  setName(0, "zwei");
  // A valid text with a valid length, which must not be sent, because the indicator of this row
  // says NULL.
  setName(2, "stale");
  // The macro gives -4 - 100 = -104, a length that asks for data at execution and announces four
  // bytes, as many as "drei" has.
  nameLengths[1] = SQL_LEN_DATA_AT_EXEC(4);
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK), SQL_NEED_DATA) << stmt.message();
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, names[1]);
  ASSERT_EQ(SQLPutData(stmt, SQLPOINTER("drei"), 4), SQL_SUCCESS) << stmt.message();
  ASSERT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_UPDATED, SQL_ROW_UPDATED, SQL_ROW_UPDATED));

  const auto executes = server.requests(execute);
  ASSERT_EQ(executes.size(), rows) << "the rows after the one that waited are updated too";
  // The parameters come in the order of the bookmarks 2, 3, 1, each row with its own source: the
  // buffer, the data sent after the call, and NULL.
  EXPECT_EQ(executes[0].parameters[1].bytes, "zwei");
  EXPECT_EQ(executes[1].parameters[1].bytes, "drei");
  EXPECT_EQ(executes[2].parameters[1].bytes, std::nullopt);
}

// An added row gets the next number after the rows that the cursor has, and that number is written
// into the bound column 0. The rest of the test shows that the number works for scrolling and as a
// bookmark, with the values that were inserted.
TEST_F(SetPos, AddedRowsJoinTheCursorWithBookmarksThatNameThem) {
  fetchKeyset();
  // 32-bit bookmarks are written at their own width and stride.
  SQLUINTEGER bookmarks[rows] = {};
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_ULONG, bookmarks, 4, nullptr), SQL_SUCCESS);
  for (size_t row = 0; row < rows; ++row) {
    ids[row] = SQLINTEGER(10 + row);
    setName(row, "new" + std::to_string(row));
  }
  // Set after the loop, since setName writes SQL_NTS for every row. The name "new1" stays in the
  // buffer and isn't sent.
  nameLengths[1] = SQL_NULL_DATA;
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_ADDED, SQL_ROW_ADDED, SQL_ROW_ADDED));
  // HR.STAFF has four rows, and 4 + 1 = 5 is the first new number. All four must have been read
  // ahead for this, which fetchKeyset does.
  EXPECT_THAT(bookmarks, ElementsAre(5, 6, 7)) << "after the four rows of the result set";

  // The cursor scrolls to them, where they are rows like any other.
  std::fill(std::begin(ids), std::end(ids), 0);
  // Starts at the first added row, so the rowset is rows 5 to 7. The IDs were set to 0 before, so
  // the values 10 to 12 come from this fetch.
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5), SQL_SUCCESS) << stmt.message();
  EXPECT_THAT(ids, ElementsAre(10, 11, 12));
  EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));
  EXPECT_EQ(reinterpret_cast<char*>(names[0]), "new0"s);
  EXPECT_EQ(nameLengths[1], SQL_NULL_DATA);
  // With a rowset of one, a single bookmark is read: 7, the last of the added rows, with ID 12.
  bookmarks[0] = 7;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(1), 0);
  ASSERT_EQ(SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(ids[0], 12);
  EXPECT_EQ(reinterpret_cast<char*>(names[0]), "new2"s);
  EXPECT_EQ(server.requests(execute).size(), rows) << "the rows come from the client";
}

// A rowset that begins among the rows of the result set goes on into the rows added after them,
// whether the rows are held on the client or the server scrolls its cursor itself.
TEST_F(SetPos, ARowsetGoesOnFromTheResultSetIntoTheAddedRows) {
  // The client's pass must come first. It sets the place for the number of rows fetched, which
  // closing the cursor leaves set and which the other pass relies on when bindAndFetch checks
  // `processed`.
  for (const bool serverScrolls : {false, true}) {
    SCOPED_TRACE(serverScrolls ? "the server scrolls" : "the rows are held on the client");
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (serverScrolls) {
      // The reply says that the server scrolls this cursor, so nothing is marked or read ahead
      // here.
      server.on("FROM HR.KEYSET",
                {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "KEYSET", "HR"},
                                       {"NAME", WireType::Varchar, 20, 0, true, 0, "KEYSET", "HR"}},
                           .rows = {{1, "one"s}, {2, "two"s}, {3, "three"s}, {4, "four"s}},
                           .held = true,
                           .scrolling = Scrolling::SensitiveStatic,
                           .changes = RowChanges::Update}});
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
      // A scrollable cursor that was not asked for is an option value changed.
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.KEYSET FOR UPDATE"), SQL_NTS),
                SQL_SUCCESS_WITH_INFO)
          << stmt.message();
      bindAndFetch();
    } else {
      fetchKeyset();
    }
    for (size_t row = 0; row < 2; ++row) {
      ids[row] = SQLINTEGER(10 + row);
      setName(row, "new" + std::to_string(row));
    }
    // Two rows are added, so the smaller size keeps the third element of the buffers out of the
    // INSERTs. The size goes back to three before the scrolling.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
    ASSERT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_SUCCESS) << stmt.message();

    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0);
    // The cursor now has six rows, four from the query and two added. From row 3 the rowset takes
    // rows 3 and 4 of the query and row 5, the first added one: IDs 3, 4, 10.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(processed, rows);
    EXPECT_THAT(ids, ElementsAre(3, 4, 10));
    EXPECT_EQ(reinterpret_cast<char*>(names[1]), "four"s);
    EXPECT_EQ(reinterpret_cast<char*>(names[2]), "new0"s);
    EXPECT_THAT(statuses, ElementsAre(SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS));
    // The next rowset would be rows 6 to 8, of which row 6 alone exists. A short rowset is still a
    // success, and the fetch after it finds no data.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(processed, 1U) << "the last added row";
    EXPECT_EQ(ids[0], 11);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    // The last rowset is a full one that ends at row 6: rows 4, 5 and 6, with IDs 4, 10 and 11.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS) << stmt.message();
    EXPECT_THAT(ids, ElementsAre(4, 10, 11));
  }
}

// Under autocommit, a change through a cursor that a commit closes, as these families' cursors are
// by default, is one operation: every row's change goes first, then a single commit, which closes
// the cursor only after the last row. A row that the server refuses is marked and told by its own
// record; the others change and are committed.
TEST(SetPosUnderAutocommit, EveryRowChangesBeforeTheCommitThatClosesTheCursor) {
  // A status of 77 in the expected values means that the element must stay as the test filled it:
  // updating row 2 writes neither neighbour. In the last case the refused row doesn't stop the two
  // after it.
  const struct {
    const char* what;
    SQLSETPOSIROW row;
    SQLUSMALLINT operation;
    bool refuseFirst;
    SQLRETURN rc;
    std::vector<SQLUSMALLINT> statuses;
  } cases[] = {
      {"one row updated", 2, SQL_UPDATE, false, SQL_SUCCESS, {77, SQL_ROW_UPDATED, 77}},
      {"the rowset updated",
       0,
       SQL_UPDATE,
       false,
       SQL_SUCCESS,
       {SQL_ROW_UPDATED, SQL_ROW_UPDATED, SQL_ROW_UPDATED}},
      {"the rowset deleted",
       0,
       SQL_DELETE,
       false,
       SQL_SUCCESS,
       {SQL_ROW_DELETED, SQL_ROW_DELETED, SQL_ROW_DELETED}},
      {"the rowset updated, its first row refused",
       0,
       SQL_UPDATE,
       true,
       SQL_SUCCESS_WITH_INFO,
       {SQL_ROW_ERROR, SQL_ROW_UPDATED, SQL_ROW_UPDATED}},
  };
  for (const auto& [family, identity] : {std::pair("host", ServerIdentity::host()),
                                         std::pair("midrange", ServerIdentity::midrange()),
                                         std::pair("open", ServerIdentity::open())}) {
    // Server, handles and buffers are made anew for every case, since the commit closes the cursor
    // and the record of requests must hold one operation.
    for (const auto& each : cases) {
      SCOPED_TRACE(testing::Message() << family << ": " << each.what);
      ScriptedServer server(identity);
      answerChangesOfOneRow(server);
      // Unlike the cursors of the fixture this one is not held, so the commit closes it. A commit
      // after the first row would leave the others without a cursor.
      server.on("FROM HR.STAFF",
                {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false, 0, "STAFF", "HR"},
                                       {"NAME", WireType::Varchar, 20, 0, true, 0, "STAFF", "HR"}},
                           .rows = {{1, "one"s}, {2, "two"s}, {3, "three"s}},
                           .changes = RowChanges::Update}});
      Env env;
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
      Dbc dbc(env);
      ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
      Stmt stmt(dbc);
      SQLUSMALLINT statuses[3] = {};
      SQLINTEGER ids[3] = {};
      SQLCHAR names[3][21] = {};
      SQLLEN idLengths[3] = {}, nameLengths[3] = {};
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(3), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
      // The FOR UPDATE query may succeed with information, because it locks where the statement
      // asked for read-only, so both kinds of success pass.
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(stmt, sqlText("SELECT ID, NAME FROM HR.STAFF FOR UPDATE"), SQL_NTS)))
          << stmt.message();
      cliStmt& block = *CLI_dstLookupStmt(*findConnection(valueOf(dbc)), valueOf(stmt));
      block.stmtOptions.flOpenCursorAttrs.set({CursorAttr::Scrollable, CursorAttr::Static,
                                               CursorAttr::Updatable, CursorAttr::Deletable});
      SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idLengths);
      SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLengths);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
      // Filled after the fetch, which writes a status for each of its rows and would overwrite the
      // marks.
      std::fill(std::begin(statuses), std::end(statuses), SQLUSMALLINT(77));
      server.forgetRequests();
      // Set up after the query and the fetch, so that it is the change of the first row that the
      // server refuses.
      if (each.refuseFirst) server.failNext(execute, {-803, "23505"});

      EXPECT_EQ(SQLSetPos(stmt, each.row, each.operation, SQL_LOCK_NO_CHANGE), each.rc)
          << stmt.message();
      EXPECT_EQ(std::vector(statuses, statuses + 3), each.statuses);
      // The refused row has the first diagnostic record, with the server's SQLSTATE and the row's
      // number, which counts from 1.
      if (each.refuseFirst) {
        EXPECT_EQ(stmt.sqlstate(), "23505");
        SQLLEN row = 0;
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(row, 1);
      }
      // The rows' executions, then the commit.
      std::vector<drda::CodePoint> sent;
      // Keeps the executions and the commits in the order in which they were sent and drops the
      // rest, such as the prepares.
      for (const drda::CodePoint command : server.commands()) {
        if (command == execute || command == drda::CodePoint::RDBCMM) sent.push_back(command);
      }
      const size_t rowsSent = each.row == 0 ? 3 : 1;
      ASSERT_GE(sent.size(), rowsSent + 1) << "the rows' executions and the commit";
      EXPECT_EQ(
          std::ranges::count(sent, drda::CodePoint::RDBCMM) + std::ranges::count(sent, execute),
          std::ptrdiff_t(sent.size()));
      EXPECT_EQ(std::ranges::count(sent, execute), std::ptrdiff_t(rowsSent));
      // For a rowset this means three executions and then one commit, also where the first row was
      // refused. For a single row the checks above ask for its execution and at least one commit.
      if (each.row == 0) {
        EXPECT_EQ(sent.back(), drda::CodePoint::RDBCMM) << "the commit follows the last row";
        EXPECT_EQ(std::ranges::count(sent, drda::CodePoint::RDBCMM), 1);
      }
    }
  }
}

// A server whose describe names no base columns: the query's own text names them.
TEST(SetPosByQueryText, TheQueryNamesTheTableAndItsPlainColumns) {
  ScriptedServer server(ServerIdentity::host("07015"));
  answerChangesOfOneRow(server);
  // The columns have a name and a type but no table or schema, so an UPDATE has to take its names
  // from the query.
  server.on("hr.staff",
            {.query = {.columns = {{"ID", WireType::Integer}, {"NEXT", WireType::Integer}},
                       .rows = {{1, 2}},
                       .held = true,
                       .changes = RowChanges::Update}});
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  Stmt stmt(dbc);
  // Closes the cursor of the query before, so that it can be called again with another text. The
  // bindings stay, because SQL_CLOSE doesn't drop them, and each fetch writes into `values`.
  const auto open = [&](const std::string& query) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Each query is FOR UPDATE, which locks where read-only was asked: 01S02.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    cliStmt& block = *CLI_dstLookupStmt(*findConnection(valueOf(dbc)), valueOf(stmt));
    block.stmtOptions.flOpenCursorAttrs.set(
        {CursorAttr::Scrollable, CursorAttr::Static, CursorAttr::Updatable});
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  };
  SQLINTEGER values[2] = {7, 8};
  SQLBindCol(stmt, 1, SQL_C_SLONG, &values[0], 0, nullptr);
  SQLBindCol(stmt, 2, SQL_C_SLONG, &values[1], 0, nullptr);

  open("SELECT id, id + 1 AS next FROM hr.staff FOR UPDATE");
  server.forgetRequests();
  // The fetch has put the row's own 1 here, so the new value is set again after it.
  values[0] = 7;
  ASSERT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << stmt.message();
  const auto executes = server.requests(drda::CodePoint::EXCSQLSTT);
  ASSERT_EQ(executes.size(), 1U);
  // The names in the query are not delimited and so are folded to upper case: hr.staff gives
  // "HR"."STAFF". NEXT is bound as well, but it is computed from id + 1 and is left out, with its
  // value.
  EXPECT_THAT(executes[0].sql, testing::StartsWith(R"(UPDATE "HR"."STAFF" SET "ID"=? WHERE)"))
      << "the expression is no column to set";
  ASSERT_EQ(executes[0].parameters.size(), 1U);
  EXPECT_EQ(executes[0].parameters[0].integer(), 7);

  // A query that the analysis refuses is an error, whatever its reason.
  open("SELECT a.id, b.id FROM hr.staff a, hr.staff b FOR UPDATE");
  // The query names two tables, so there is no single one to update. The query itself was opened
  // and fetched; it is the change that is refused.
  EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HYC00");
}

// On a server whose describe names no base columns, SQLColAttribute takes them from the query's
// text for an application of the ADO.NET kind, and a keyset-driven cursor learns from it which
// columns can be set (where a patch does not make every column's answer unknown).
TEST(SetPosByQueryText, ColumnAttributesTakeTheBaseNamesThatTheTextGives) {
  ScriptedServer server(ServerIdentity::host("07015"));
  server.on("hr.staff",
            {.query = {.columns = {{"ID", WireType::Integer}, {"NEXT", WireType::Integer}},
                       .rows = {{1, 2}},
                       .scrolling = Scrolling::SensitiveStatic}});
  server.on("FROM A, B", {.query = {.columns = {{"X", WireType::Integer}}, .rows = {{1}}}});
  // Reads a text attribute by the length that is returned, so an attribute without a value gives
  // an empty string.
  const auto text = [](Stmt& stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    char buffer[64] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLColAttribute(stmt, column, field, buffer, sizeof buffer, &length, nullptr),
              SQL_SUCCESS)
        << stmt.message();
    return std::string(buffer, size_t(length));
  };
  // Starts from -1, so that an attribute that was not written doesn't look like 0.
  const auto number = [](Stmt& stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLLEN value = -1;
    EXPECT_EQ(SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &value), SQL_SUCCESS)
        << stmt.message();
    return value;
  };
  for (const AppType app : {AppType::AdoNet, AppType::Jdbc}) {
    const bool adoNet = app == AppType::AdoNet;
    SCOPED_TRACE(adoNet ? "ADO.NET" : "JDBC");
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    // The type of the application is set on the environment before the connection is made, hence
    // new handles for each of the two types.
    SQLSetEnvAttr(env, SQL_ATTR_APP_TYPE, SQLPOINTER(SQLLEN(app)), 0);
    Dbc dbc(env);
    // The describe brings the columns' names and types only.
    ASSERT_EQ(driverConnect(dbc, server.connectionString() + "DescribeOutputLevel=1;"), SQL_SUCCESS)
        << dbc.message();
    Stmt stmt(dbc);
    // The scrollable cursor was not asked for, and the execution says so.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("select id, id + 1 as next from hr.staff"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    // The text names the columns in both passes, but only the ADO.NET type is shown the base
    // names. The other type gets empty strings, although the answers for SQL_DESC_UPDATABLE below
    // still tell the two columns apart for it.
    EXPECT_EQ(text(stmt, 1, SQL_DESC_BASE_COLUMN_NAME), adoNet ? "ID" : "");
    EXPECT_EQ(text(stmt, 1, SQL_DESC_BASE_TABLE_NAME), adoNet ? "STAFF" : "");
    EXPECT_EQ(text(stmt, 1, SQL_DESC_SCHEMA_NAME), adoNet ? "HR" : "");
    EXPECT_EQ(text(stmt, 2, SQL_DESC_BASE_COLUMN_NAME), "") << "an expression has no base column";
    EXPECT_EQ(text(stmt, 2, SQL_DESC_BASE_TABLE_NAME), "");
    // The rows of the keyset-driven cursor are held on the client.
    EXPECT_EQ(number(stmt, 1, SQL_DESC_UPDATABLE),
              adoNet ? SQL_ATTR_READWRITE_UNKNOWN : SQL_ATTR_WRITE);
    // Where the answer is known, the plain column can be written and the expression is read-only.
    // For the ADO.NET type both are unknown.
    EXPECT_EQ(number(stmt, 2, SQL_DESC_UPDATABLE),
              adoNet ? SQL_ATTR_READWRITE_UNKNOWN : SQL_ATTR_READONLY);

    // A query of two tables can't be taken apart: its columns have no base names.
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Succeeds without information, since this result doesn't scroll. The base name is empty for
    // both types of application, even though X is a plain column.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT X FROM A, B"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(text(stmt, 1, SQL_DESC_BASE_TABLE_NAME), "");
  }
}

}  // namespace
}  // namespace zn8::test
