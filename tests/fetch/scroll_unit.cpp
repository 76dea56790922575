// Scrolling on the scripted server, whose cursors scroll at the server: an insensitive one, whose
// rows keep their numbers on the client, and a dynamic one, which the client moves from where
// the server stands.
#include <gmock/gmock.h>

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

TEST(ServerScrolling, EveryOrientationFindsItsRowsOnAStaticAndADynamicCursor) {
  ScriptedServer server{ServerIdentity::host()};
  std::vector<Row> rows;
  for (int64_t id = 1; id <= resultRows; ++id) rows.push_back({id});
  for (const Scrolling scrolling : {Scrolling::Insensitive, Scrolling::SensitiveDynamic}) {
    SCOPED_TRACE(scrolling == Scrolling::Insensitive ? "static" : "dynamic");
    server.on("FROM T", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false}},
                                   .rows = rows,
                                   .scrolling = scrolling}});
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

}  // namespace
}  // namespace zn8::test
