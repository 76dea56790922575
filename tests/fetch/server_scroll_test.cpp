// Scrolling on the scripted server through the exports. Its cursors scroll at the server: an
// insensitive one, whose rows keep their numbers on the client, and a dynamic one, which the client
// moves from where the server stands. Each family opens the scrollable cursors that its server
// announces and claims no others, and a rowset comes whole whatever the blocks that carry it.
#include <gmock/gmock.h>

#include <array>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using testing::ElementsAreArray;

constexpr SQLULEN rowsetSize = 3;
constexpr int64_t resultRows = 10;

struct Step {
  SQLSMALLINT orientation;
  SQLLEN offset;
  SQLRETURN rc;
  std::vector<SQLINTEGER> ids;  // of the rows fetched
};

// The server stands on the last row of the rowset it sent or, where its open says so, on the
// rowset's first row: either way each fetch lands on the rows that it names.
TEST(ServerScrolling, EveryOrientationFindsItsRowsOnAStaticAndADynamicCursor) {
  ScriptedServer server{ServerIdentity::host()};
  std::vector<Row> rows;
  for (int64_t id = 1; id <= resultRows; ++id) rows.push_back({id});
  for (const bool onRowset : {false, true})
    for (const Scrolling scrolling : {Scrolling::Insensitive, Scrolling::SensitiveDynamic}) {
      SCOPED_TRACE(scrolling == Scrolling::Insensitive ? "static" : "dynamic");
      SCOPED_TRACE(onRowset ? "standing on its rowset" : "standing on its last row");
      server.on("FROM T", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false}},
                                     .rows = rows,
                                     .scrolling = scrolling,
                                     .onRowset = onRowset}});
      Env env;
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
      Dbc dbc(env);
      ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
      Stmt stmt(dbc);
      SQLINTEGER ids[rowsetSize] = {};
      SQLULEN fetched = 0;
      SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowsetSize), 0);
      SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
      // The server opens a scrollable cursor that was not asked for, and the execution says so.
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID FROM T"), SQL_NTS), SQL_SUCCESS_WITH_INFO)
          << stmt.message();
      ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);

      const Step steps[] = {
          {SQL_FETCH_FIRST, 0, SQL_SUCCESS, {1, 2, 3}},
          {SQL_FETCH_NEXT, 0, SQL_SUCCESS, {4, 5, 6}},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, {1, 2, 3}},
          {SQL_FETCH_ABSOLUTE, 8, SQL_SUCCESS, {8, 9, 10}},
          {SQL_FETCH_NEXT, 0, SQL_NO_DATA, {}},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, {8, 9, 10}},
          {SQL_FETCH_RELATIVE, -2, SQL_SUCCESS, {6, 7, 8}},
          {SQL_FETCH_LAST, 0, SQL_SUCCESS, {8, 9, 10}},
          {SQL_FETCH_ABSOLUTE, -4, SQL_SUCCESS, {7, 8, 9}},
          {SQL_FETCH_ABSOLUTE, resultRows + 1, SQL_NO_DATA, {}},
          {SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, {2, 3, 4}},
      };
      for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.orientation << " " << step.offset);
        std::fill(std::begin(ids), std::end(ids), 0);
        ASSERT_EQ(SQLFetchScroll(stmt, step.orientation, step.offset), step.rc) << stmt.message();
        if (step.rc != SQL_SUCCESS) continue;
        EXPECT_EQ(fetched, step.ids.size());
        EXPECT_THAT(std::vector<SQLINTEGER>(ids, ids + fetched), ElementsAreArray(step.ids));
      }
    }
}

struct Connection {
  Env env;
  Dbc dbc{env};

  explicit Connection(const ScriptedServer& server) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    EXPECT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
  }
};

std::vector<Row> numberedRows(int64_t count) {
  std::vector<Row> rows;
  for (int64_t id = 1; id <= count; ++id) rows.push_back({id});
  return rows;
}

// Fetches each step's rowset of IDs, bound from the first column.
void expectRowsets(const Stmt& stmt, SQLULEN rowset, const std::vector<Step>& steps) {
  std::vector<SQLINTEGER> ids(rowset);
  SQLULEN fetched = 0;
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0), SQL_SUCCESS);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, nullptr), SQL_SUCCESS);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.orientation << " " << step.offset);
    std::ranges::fill(ids, 0);
    ASSERT_EQ(SQLFetchScroll(stmt, step.orientation, step.offset), step.rc) << stmt.message();
    if (step.rc != SQL_SUCCESS) continue;
    EXPECT_THAT(std::vector<SQLINTEGER>(ids.begin(), ids.begin() + SQLLEN(fetched)),
                ElementsAreArray(step.ids));
  }
}

// Each family opens the scrollable cursors that its server announces, asked for by the clause
// that names each kind, and claims those and no others.
TEST(ServerScrolling, EachFamilyOpensTheKindsThatItClaims) {
  constexpr SQLUINTEGER forwardOnly = SQL_SO_FORWARD_ONLY, staticToo = forwardOnly | SQL_SO_STATIC;
  constexpr SQLUINTEGER keysetToo = staticToo | SQL_SO_KEYSET_DRIVEN;
  const struct Family {
    const char* name;
    ServerIdentity identity;
    SQLUINTEGER kinds;  // SQL_SCROLL_OPTIONS
  } families[] = {
      {"open systems 11.5", ServerIdentity::open(), keysetToo},
      {"open systems 8.1", ServerIdentity::open("08010"), keysetToo},
      {"open systems 7.2", ServerIdentity::open("07020"), forwardOnly},
      {"host 12", ServerIdentity::host(), keysetToo | SQL_SO_DYNAMIC},
      {"host 7", ServerIdentity::host("07015"), keysetToo},
      {"host 6", ServerIdentity::host("06015"), forwardOnly},
      {"midrange 7.3", ServerIdentity::midrange(), staticToo},
      {"midrange 5.3", ServerIdentity::midrange("05030"), staticToo},
      {"midrange 5.2", ServerIdentity::midrange("05020"), forwardOnly},
      {"Velmoran", ServerIdentity::velmoran(), staticToo},
      {"the other host", ServerIdentity::altHost(), forwardOnly},
  };
  const struct Kind {
    SQLULEN type;
    SQLUINTEGER claim;
    const char* clause;
  } kinds[] = {
      {SQL_CURSOR_STATIC, SQL_SO_STATIC, "INSENSITIVE SCROLL"},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_SO_KEYSET_DRIVEN, "SENSITIVE STATIC SCROLL"},
      {SQL_CURSOR_DYNAMIC, SQL_SO_DYNAMIC, "SENSITIVE DYNAMIC SCROLL"},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    ScriptedServer server{family.identity};
    server.on("FROM T", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false}},
                                   .rows = numberedRows(resultRows),
                                   .changes = RowChanges::Update}});
    Connection connection(server);
    SQLUINTEGER claimed = 0;
    ASSERT_EQ(SQLGetInfo(connection.dbc, SQL_SCROLL_OPTIONS, &claimed, sizeof claimed, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(claimed, family.kinds);
    SQLUINTEGER staticAttributes = 0;
    SQLGetInfo(connection.dbc, SQL_STATIC_CURSOR_ATTRIBUTES1, &staticAttributes,
               sizeof staticAttributes, nullptr);
    EXPECT_EQ((staticAttributes & SQL_CA1_ABSOLUTE) != 0, (family.kinds & SQL_SO_STATIC) != 0);
    {
      Stmt stmt(connection.dbc);
      const SQLRETURN rc =
          SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, SQLPOINTER(SQL_SCROLLABLE), 0);
      EXPECT_EQ(rc, family.kinds == forwardOnly ? SQL_ERROR : SQL_SUCCESS);
      EXPECT_EQ(stmt.sqlstate(), rc == SQL_ERROR ? "HYC00" : "");
    }
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(testing::Message() << "cursor type " << kind.type);
      Stmt stmt(connection.dbc);
      const bool offered = (family.kinds & kind.claim) != 0;
      EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(kind.type), 0),
                offered ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
      if (!offered) continue;
      server.forgetRequests();
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID FROM T"), SQL_NTS), SQL_SUCCESS)
          << stmt.message();
      const auto prepares = server.requests(drda::CodePoint::PRPSQLSTT);
      ASSERT_EQ(prepares.size(), 1U);
      EXPECT_THAT(prepares[0].attributes, testing::HasSubstr(kind.clause));
      SQLULEN opened = 0;
      SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &opened, 0, nullptr);
      EXPECT_EQ(opened, kind.type);
      expectRowsets(stmt, rowsetSize,
                    {{SQL_FETCH_LAST, 0, SQL_SUCCESS, {8, 9, 10}},
                     {SQL_FETCH_ABSOLUTE, 4, SQL_SUCCESS, {4, 5, 6}},
                     {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, {1, 2, 3}},
                     {SQL_FETCH_RELATIVE, 5, SQL_SUCCESS, {6, 7, 8}},
                     {SQL_FETCH_NEXT, 0, SQL_SUCCESS, {9, 10}}});
    }
  }
}

std::vector<SQLINTEGER> idsFrom(SQLINTEGER first, SQLINTEGER last) {
  std::vector<SQLINTEGER> ids;
  for (SQLINTEGER id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// The server puts into a block only the rows that fit, and sends a block to each fetch: the driver
// asks for the rest of the rowset from where the server stopped, as often as it takes.
TEST(ServerScrolling, ARowsetThatCrossesBlocksComesWhole) {
  std::vector<Row> longRows;
  for (int64_t id = 1; id <= 60; ++id) longRows.push_back({id, std::string(3000, 'x')});
  const struct Case {
    const char* name;
    ResultSet rows;
    SQLULEN rowset;
    std::vector<Step> steps;
    size_t continuations;
  } cases[] = {
      // Two rows fill a block: three continuations to a rowset of five, two to its last three
      // rows, and none where the driver knows that the rowset lies beyond the end.
      {"blocks of two rows",
       {.columns = {{"ID", WireType::Integer, 0, 0, false}},
        .rows = numberedRows(20),
        .blockSize = 12},
       5,
       {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, idsFrom(1, 5)},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, idsFrom(6, 10)},
        {SQL_FETCH_ABSOLUTE, 18, SQL_SUCCESS, idsFrom(18, 20)},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, idsFrom(13, 17)},
        {SQL_FETCH_RELATIVE, -7, SQL_SUCCESS, idsFrom(6, 10)},
        {SQL_FETCH_LAST, 0, SQL_SUCCESS, idsFrom(16, 20)},
        {SQL_FETCH_NEXT, 0, SQL_NO_DATA, {}},
        {SQL_FETCH_ABSOLUTE, -6, SQL_SUCCESS, idsFrom(15, 19)}},
       6 * 3 + 2},
      // Blocks of the size that the driver asks for hold 21 of these rows.
      {"long rows",
       {.columns = {{"ID", WireType::Integer, 0, 0, false}, {"TEXT", WireType::Varchar, 4000}},
        .rows = longRows},
       50,
       {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, idsFrom(1, 50)},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, idsFrom(51, 60)}},
       3 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server{ServerIdentity::open()};
    server.on("FROM T", {.query = c.rows});
    Connection connection(server);
    Stmt stmt(connection.dbc);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT * FROM T"), SQL_NTS), SQL_SUCCESS)
        << stmt.message();
    server.forgetRequests();
    expectRowsets(stmt, c.rowset, c.steps);
    EXPECT_EQ(server.requests(drda::CodePoint::CNTQRY).size(), c.continuations);
  }
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// A keyset-driven cursor that the server opens without letting its rows be changed reads back as
// read-only, its execution says so, and a change through it is refused for its concurrency: no
// statement of the change reaches the server.
TEST(ServerScrolling, AKeysetCursorThatTheServerOpensReadOnlyReadsBackSo) {
  ScriptedServer server{ServerIdentity::host()};
  server.on("FROM T", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false}},
                                 .rows = numberedRows(resultRows),
                                 .scrolling = Scrolling::SensitiveStatic}});
  Connection connection(server);
  Stmt stmt(connection.dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID FROM T"), SQL_NTS), SQL_SUCCESS_WITH_INFO)
      << stmt.message();
  EXPECT_EQ(stmt.sqlstate(), "01S02");
  SQLULEN type = 0, concurrency = 0;
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
  EXPECT_EQ(type, SQL_CURSOR_KEYSET_DRIVEN);
  EXPECT_EQ(concurrency, SQL_CONCUR_READ_ONLY);

  SQLINTEGER id = 11;
  SQLLEN length = sizeof id;
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &length);
  server.forgetRequests();
  for (const bool fetched : {false, true}) {
    SCOPED_TRACE(fetched ? "after a fetch" : "before any fetch");
    if (fetched) {
      ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    }
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY092") << stmt.message();
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY092") << stmt.message();
  }
  EXPECT_TRUE(server.requests(drda::CodePoint::EXCSQLIMM).empty());
  EXPECT_TRUE(server.requests(drda::CodePoint::PRPSQLSTT).empty());
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// A scrollable cursor is of the kind that the server's open says, whatever was asked, and its rows
// change only where the server lets them: a static or keyset-driven cursor that it opens read-only
// reads back so, with 01S02, and a change through it is refused before anything is sent. A dynamic
// one changes its rows by their keys, and stays changeable.
TEST(ServerScrolling, ACursorIsOfTheKindAndConcurrencyThatTheServerOpens) {
  const struct Case {
    SQLULEN askedType, askedConcurrency;
    Scrolling opened;
    RowChanges rowChanges;
    SQLULEN type, concurrency;
    bool refusesChanges;  // SQLSetPos(SQL_UPDATE) and SQLBulkOperations(SQL_ADD)
  } cases[] = {
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::Insensitive, RowChanges::ReadOnly,
       SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, true},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::SensitiveStatic, RowChanges::ReadOnly,
       SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, true},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::SensitiveStatic, RowChanges::Update,
       SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, false},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, Scrolling::Insensitive, RowChanges::ReadOnly,
       SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, true},
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, Scrolling::SensitiveDynamic, RowChanges::ReadOnly,
       SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "asked type " << c.askedType << ", opened as "
                                    << int(c.opened) << ", rows changing " << int(c.rowChanges));
    ScriptedServer server{ServerIdentity::host()};
    server.on("FROM T", {.query = {.columns = {{.name = "ID", .table = "T", .key = true}},
                                   .rows = numberedRows(resultRows),
                                   .scrolling = c.opened,
                                   .changes = c.rowChanges}});
    Connection connection(server);
    Stmt stmt(connection.dbc);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(c.askedType), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(c.askedConcurrency), 0),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT ID FROM T"), SQL_NTS), SQL_SUCCESS_WITH_INFO)
        << stmt.message();
    EXPECT_EQ(stmt.sqlstate(), "01S02");
    SQLULEN type = 99, concurrency = 99;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrency, 0, nullptr);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(concurrency, c.concurrency);
    if (!c.refusesChanges) continue;

    SQLINTEGER id = 0;
    SQLLEN length = sizeof id;
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &length);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS) << stmt.message();
    server.forgetRequests();
    id = 42;
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "42828") << stmt.message();
    EXPECT_EQ(SQLBulkOperations(stmt, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY092") << stmt.message();
    EXPECT_TRUE(server.requests(drda::CodePoint::PRPSQLSTT).empty());
    EXPECT_TRUE(server.requests(drda::CodePoint::EXCSQLIMM).empty());
  }
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// A prepared query executed again takes the cursor that its reply opens for what it asks at that
// execute: where the reply grants the same while the kind asked for differs, and where the kind
// asked is the same while the reply grants another, the return code, the warning and the cursor
// read back are those of a new statement that runs the query once under the same settings.
TEST(ServerScrolling, AQueryExecutedAgainTakesTheCursorOpenedForWhatItAsksNow) {
  const struct Step {
    SQLULEN type, concurrency;
    Scrolling opened;
    RowChanges rowChanges;
  } steps[] = {
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, Scrolling::Insensitive, RowChanges::ReadOnly},
      {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, Scrolling::Insensitive, RowChanges::ReadOnly},
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, Scrolling::Insensitive, RowChanges::ReadOnly},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::Insensitive, RowChanges::ReadOnly},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::SensitiveStatic, RowChanges::Update},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::SensitiveStatic, RowChanges::ReadOnly},
      {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, Scrolling::SensitiveDynamic, RowChanges::ReadOnly},
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, Scrolling::SensitiveDynamic, RowChanges::ReadOnly},
      {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, Scrolling::Insensitive, RowChanges::ReadOnly},
      {SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, Scrolling::None, RowChanges::ReadOnly},
      {SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK, Scrolling::None, RowChanges::ReadOnly},
      {SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, Scrolling::None, RowChanges::ReadOnly},
  };
  ScriptedServer server{ServerIdentity::host()};
  Connection connection(server);
  const char* const query = "SELECT ID FROM T";
  Stmt again(connection.dbc);
  ASSERT_EQ(SQLPrepare(again, sqlText(query), SQL_NTS), SQL_SUCCESS) << again.message();
  const auto readBack = [](const Stmt& stmt) {
    std::array<SQLULEN, 3> cursor{99, 99, 99};
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &cursor[0], 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &cursor[1], 0, nullptr);
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, &cursor[2], 0, nullptr);
    return cursor;
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "asked type " << step.type << " and concurrency "
                                    << step.concurrency << ", opened as " << int(step.opened)
                                    << ", rows changing " << int(step.rowChanges));
    server.on("FROM T", {.query = {.columns = {{.name = "ID", .table = "T", .key = true}},
                                   .rows = numberedRows(resultRows),
                                   .scrolling = step.opened,
                                   .changes = step.rowChanges}});
    Stmt first(connection.dbc);
    for (const Stmt* stmt : {&again, &first}) {
      SQLSetStmtAttr(*stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(step.type), 0);
      SQLSetStmtAttr(*stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(step.concurrency), 0);
    }
    const SQLRETURN expected = SQLExecDirect(first, sqlText(query), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(expected)) << first.message();
    EXPECT_EQ(SQLExecute(again), expected) << again.message();
    EXPECT_EQ(again.sqlstate(), first.sqlstate());
    EXPECT_EQ(readBack(again), readBack(first));
    SQLFreeStmt(again, SQL_CLOSE);
    SQLFreeStmt(first, SQL_CLOSE);
  }
}

}  // namespace
}  // namespace zn8::test
