// Scrolling through the exports on the real server's scrollable cursors and on a result set that
// the driver builds: every orientation with rowsets of 1 and 7 rows, row statuses, rows fetched,
// bookmarks, and the rules that refuse a scroll.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/derby_connection.h"
#include "support/odbc.h"

namespace zn8::test {
namespace {

constexpr int tableRows = 100;

using Connection = DerbyConnection;

enum class Via { FetchScroll, ExtendedFetch };
// The table's rows from the server, or the columns of the wide table as the driver rebuilds the
// catalog's answer: an escaped pattern makes it filter the rows on the client.
enum class Source { Query, ClientBuilt };

// A rowset as the application's buffers hold it after one call.
struct Rowset {
  SQLRETURN rc = SQL_ERROR;
  std::vector<SQLINTEGER> ids;         // of the rows fetched
  std::vector<SQLUSMALLINT> statuses;  // the whole status array
  SQLULEN fetched = SQLULEN(-1);
};

class Scrolling : public testing::Test {
 protected:
  // Once for every suite that derives from this one.
  static void SetUpTestSuite() {
    if (!table.empty()) return;
    Env env;
    Connection dbc(env);
    Stmt stmt(dbc);
    const auto run = [&](const std::string& sql) {
      return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    };
    table = "SCROLL" + std::to_string(::getpid());
    ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER NOT NULL, name VARCHAR(20))"),
              SQL_SUCCESS)
        << stmt.message();
    std::string values;
    for (int id = 1; id <= tableRows; ++id) {
      values += (id > 1 ? ", (" : "(") + std::to_string(id) + ", 'n" + std::to_string(id) + "')";
    }
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES " + values), SQL_SUCCESS) << stmt.message();
    // A table of 100 columns, whose description the driver gives as a result set of its own.
    std::string columns;
    for (int id = 1; id <= tableRows; ++id)
      columns += (id > 1 ? ", C" : "C") + std::to_string(id) + " INT";
    ASSERT_EQ(run("CREATE TABLE " + table + "_COLS (" + columns + ")"), SQL_SUCCESS)
        << stmt.message();
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }

  // Opens the table's rows in the order of their ids on a static cursor, with `rows` to a rowset.
  void open(SQLULEN rows, Via via = Via::FetchScroll, SQLULEN cursorType = SQL_CURSOR_STATIC,
            Source source = Source::Query) {
    rowsetSize = rows;
    ids.assign(rows, 0);
    statuses.assign(rows, 0xEEEE);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(cursorType), 0);
    SQLSetStmtAttr(stmt, via == Via::FetchScroll ? SQL_ATTR_ROW_ARRAY_SIZE : SQL_ROWSET_SIZE,
                   SQLPOINTER(rows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (source == Source::ClientBuilt) {
      constexpr SQLUSMALLINT ordinalPosition = 17;
      ASSERT_EQ(SQLBindCol(stmt, ordinalPosition, SQL_C_SLONG, ids.data(), 0, nullptr),
                SQL_SUCCESS);
      const std::string pattern = table + "\\_COLS";
      ASSERT_EQ(SQLColumns(stmt, nullptr, 0, sqlText("APP"), SQL_NTS, sqlText(pattern), SQL_NTS,
                           sqlText("%"), SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
    } else {
      ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, nullptr), SQL_SUCCESS);
      ASSERT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(stmt, sqlText("SELECT id, name FROM " + table + " ORDER BY id"), SQL_NTS)))
          << stmt.message();
    }
    SQLULEN kind = 0;
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &kind, 0, nullptr);
    ASSERT_EQ(kind, cursorType);
  }

  Rowset scroll(Via via, SQLSMALLINT orientation, SQLLEN offset) {
    std::ranges::fill(statuses, 0xEEEE);
    fetched = SQLULEN(-1);
    Rowset got;
    got.rc = via == Via::FetchScroll ? SQLFetchScroll(stmt, orientation, offset)
                                     : SQLExtendedFetch(stmt, SQLUSMALLINT(orientation), offset,
                                                        &fetched, statuses.data());
    got.fetched = fetched;
    got.statuses = statuses;
    if (SQL_SUCCEEDED(got.rc) && fetched <= rowsetSize) {
      got.ids.assign(ids.begin(), ids.begin() + SQLLEN(fetched));
    }
    return got;
  }
  Rowset scroll(SQLSMALLINT orientation, SQLLEN offset = 0) {
    return scroll(Via::FetchScroll, orientation, offset);
  }

  static std::vector<SQLINTEGER> idsFrom(SQLINTEGER first, SQLULEN rows) {
    std::vector<SQLINTEGER> all;
    for (SQLINTEGER id = first; id <= tableRows && all.size() < rows; ++id) all.push_back(id);
    return all;
  }

  static inline std::string table;
  Env env;
  Connection dbc{env};
  Stmt stmt{dbc};
  SQLULEN rowsetSize = 1;
  std::vector<SQLINTEGER> ids;
  std::vector<SQLUSMALLINT> statuses;
  SQLULEN fetched = 0;
};

struct Step {
  SQLSMALLINT orientation;
  SQLLEN offset;
  SQLINTEGER startOfOne;    // the first row of the rowset with rowsets of 1; 0: no data
  SQLINTEGER startOfSeven;  // the same with rowsets of 7
  bool movedToFirst;        // with rowsets of 7: 01S06, the rowset begins with the first row
};

// One walk over the 100 rows, each step moving on from where the one before left the cursor.
// clang-format off
constexpr Step walk[] = {
    // orientation         offset  start/1 start/7 01S06
    {SQL_FETCH_NEXT,          0,     1,      1,     false},
    {SQL_FETCH_NEXT,          0,     2,      8,     false},
    {SQL_FETCH_PRIOR,         0,     1,      1,     false},
    {SQL_FETCH_PRIOR,         0,     0,      0,     false},  // before the start
    {SQL_FETCH_NEXT,          0,     1,      1,     false},
    {SQL_FETCH_LAST,          0,   100,     94,     false},
    {SQL_FETCH_NEXT,          0,     0,      0,     false},  // after the end
    {SQL_FETCH_PRIOR,         0,   100,     94,     false},
    {SQL_FETCH_FIRST,         0,     1,      1,     false},
    {SQL_FETCH_ABSOLUTE,     50,    50,     50,     false},
    {SQL_FETCH_RELATIVE,      5,    55,     55,     false},
    {SQL_FETCH_RELATIVE,     -3,    52,     52,     false},
    {SQL_FETCH_ABSOLUTE,     -1,   100,    100,     false},  // a rowset of one row
    {SQL_FETCH_ABSOLUTE,    -10,    91,     91,     false},
    {SQL_FETCH_ABSOLUTE,      3,     3,      3,     false},
    {SQL_FETCH_PRIOR,         0,     2,      1,     true},
    {SQL_FETCH_RELATIVE,    -20,     0,      0,     false},
    {SQL_FETCH_RELATIVE,      3,     3,      3,     false},  // on from before the start
    {SQL_FETCH_ABSOLUTE,      0,     0,      0,     false},
    {SQL_FETCH_ABSOLUTE,    101,     0,      0,     false},
    {SQL_FETCH_RELATIVE,      0,     0,      0,     false},  // still after the end
    {SQL_FETCH_ABSOLUTE,   -101,     0,      0,     false},
    {SQL_FETCH_ABSOLUTE,   -100,     1,      1,     false},
    {SQL_FETCH_RELATIVE,      0,     1,      1,     false},  // the same rowset again
    {SQL_FETCH_RELATIVE,   1000,     0,      0,     false},
    {SQL_FETCH_PRIOR,         0,   100,     94,     false},
    {SQL_FETCH_ABSOLUTE,     98,    98,     98,     false},  // three rows of seven
    {SQL_FETCH_NEXT,          0,    99,      0,     false},
    // Far beyond 32 bits: no row, rather than the row that the offset's low half names.
    {SQL_FETCH_ABSOLUTE, (SQLLEN{1} << 32) + 5, 0, 0, false},
    {SQL_FETCH_RELATIVE, -(SQLLEN{1} << 32) + 5, 0, 0, false},
};
// clang-format on

class EveryOrientation : public Scrolling,
                         public testing::WithParamInterface<std::tuple<Source, Via, SQLULEN>> {};

TEST_P(EveryOrientation, LandsWhereTheRulesOfScrollingSay) {
  const auto [source, via, rows] = GetParam();
  open(rows, via, SQL_CURSOR_STATIC, source);
  for (const Step& step : walk) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << step.orientation << " offset " << step.offset);
    const Rowset got = scroll(via, step.orientation, step.offset);
    const SQLINTEGER start = rows == 1 ? step.startOfOne : step.startOfSeven;
    if (start == 0) {
      ASSERT_EQ(got.rc, SQL_NO_DATA) << stmt.message();
      EXPECT_EQ(got.fetched, 0u);
      continue;
    }
    const bool warned = rows != 1 && step.movedToFirst;
    ASSERT_EQ(got.rc, warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt.message();
    if (warned) {
      EXPECT_EQ(stmt.sqlstate(), "01S06");
    }
    const std::vector<SQLINTEGER> expected = idsFrom(start, rows);
    EXPECT_EQ(got.ids, expected);
    ASSERT_EQ(got.fetched, expected.size());
    for (SQLULEN row = 0; row < rows; ++row) {
      EXPECT_EQ(got.statuses[row], row < expected.size() ? SQL_ROW_SUCCESS : SQL_ROW_NOROW)
          << "row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RowsetsOfOneAndSeven, EveryOrientation,
                         testing::Combine(testing::Values(Source::Query, Source::ClientBuilt),
                                          testing::Values(Via::FetchScroll, Via::ExtendedFetch),
                                          testing::Values(SQLULEN{1}, SQLULEN{7})));

// A static cursor's rows don't change, so the rows that the client holds scroll with no exchange,
// every way; the first fetch brings them all in large rowsets.
TEST_F(Scrolling, AStaticCursorScrollsOverTheRowsThatItHoldsWithNoExchange) {
  const auto sends = [&] { return sendsSinceLastLook(dbc); };
  struct Move {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLINTEGER start;
    SQLINTEGER exchanges;
  };
  // clang-format off
  constexpr Move moves[] = {
      // orientation         offset  start  exchanges
      {SQL_FETCH_ABSOLUTE,      1,      1,     1},  // the rows come
      {SQL_FETCH_LAST,          0,    100,     0},
      {SQL_FETCH_FIRST,         0,      1,     0},
      {SQL_FETCH_ABSOLUTE,     50,     50,     0},
      {SQL_FETCH_PRIOR,         0,     49,     0},
      {SQL_FETCH_RELATIVE,    -30,     19,     0},
      {SQL_FETCH_RELATIVE,     40,     59,     0},
      {SQL_FETCH_ABSOLUTE,    -10,     91,     0},
      {SQL_FETCH_NEXT,          0,     92,     0},
      {SQL_FETCH_ABSOLUTE,      2,      2,     0},
  };
  // clang-format on
  open(1);
  for (const Move& move : moves) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << move.orientation << " offset " << move.offset);
    sends();
    const Rowset got = scroll(move.orientation, move.offset);
    ASSERT_EQ(got.rc, SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(got.ids, std::vector<SQLINTEGER>{move.start});
    EXPECT_EQ(sends(), move.exchanges);
  }
}

// The rows that a static cursor holds are found again by where each value ended: over many
// blocks of texts of every length and of nulls in every column, each row comes back as it went in,
// wherever the cursor jumps, and the rows after the last jump's too.
TEST_F(Scrolling, RowsHeldOverManyBlocksComeBackWithTheirNullsAndTexts) {
  constexpr SQLINTEGER rows = 3000, longest = 300;
  struct Row {
    SQLINTEGER id = 0;
    std::string text;  // empty: null
    SQLBIGINT big = 0;
    bool bigNull = false;
    double real = 0;
    bool realNull = false;
    SQL_TIMESTAMP_STRUCT stamp{};
    bool stampNull = false;
  };
  const auto rowOf = [](SQLINTEGER id) {
    Row row{.id = id};
    if (id % 7 != 0) row.text = std::string(size_t(id % longest) + 1, char('a' + id % 26));
    row.bigNull = id % 5 == 0;
    row.big = SQLBIGINT{id} * 1000003;
    row.realNull = id % 3 == 0;
    row.real = id * 1.25;
    row.stampNull = id % 11 == 0;
    row.stamp = {SQLSMALLINT(2000 + id % 30),
                 SQLUSMALLINT(1 + id % 12),
                 SQLUSMALLINT(1 + id % 28),
                 SQLUSMALLINT(id % 24),
                 SQLUSMALLINT(id % 60),
                 SQLUSMALLINT(id % 59),
                 0};
    return row;
  };
  Stmt make(dbc);
  const std::string held = table + "_HELD";
  ASSERT_EQ(SQLExecDirect(make,
                          sqlText("CREATE TABLE " + held +
                                  " (id INTEGER NOT NULL, v VARCHAR(300), b BIGINT, f DOUBLE, "
                                  "t TIMESTAMP)"),
                          SQL_NTS),
            SQL_SUCCESS)
      << make.message();
  {
    std::vector<SQLINTEGER> idIn(rows);
    std::vector<char> textIn(size_t(rows) * longest);
    std::vector<SQLBIGINT> bigIn(rows);
    std::vector<double> realIn(rows);
    std::vector<SQL_TIMESTAMP_STRUCT> stampIn(rows);
    std::vector<SQLLEN> textLength(rows), bigLength(rows), realLength(rows), stampLength(rows);
    for (SQLINTEGER at = 0; at < rows; ++at) {
      const Row row = rowOf(at + 1);
      idIn[at] = row.id;
      std::memcpy(&textIn[size_t(at) * longest], row.text.data(), row.text.size());
      textLength[at] = row.text.empty() ? SQL_NULL_DATA : SQLLEN(row.text.size());
      bigIn[at] = row.big;
      bigLength[at] = row.bigNull ? SQL_NULL_DATA : 0;
      realIn[at] = row.real;
      realLength[at] = row.realNull ? SQL_NULL_DATA : 0;
      stampIn[at] = row.stamp;
      stampLength[at] = row.stampNull ? SQL_NULL_DATA : 0;
    }
    SQLSetStmtAttr(make, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(rows)), 0);
    SQLBindParameter(make, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, idIn.data(), 0,
                     nullptr);
    SQLBindParameter(make, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, longest, 0, textIn.data(),
                     longest, textLength.data());
    SQLBindParameter(make, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bigIn.data(), 0,
                     bigLength.data());
    SQLBindParameter(make, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, realIn.data(), 0,
                     realLength.data());
    SQLBindParameter(make, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                     stampIn.data(), 0, stampLength.data());
    ASSERT_EQ(
        SQLExecDirect(make, sqlText("INSERT INTO " + held + " VALUES (?, ?, ?, ?, ?)"), SQL_NTS),
        SQL_SUCCESS)
        << make.message();
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  }
  struct Drop {
    Stmt& stmt;
    std::string table;
    ~Drop() { SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS); }
  } drop{make, held};

  Row got;
  char text[longest + 1] = {};
  SQLLEN idLength = 0, textLength = 0, bigLength = 0, realLength = 0, stampLength = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &got.id, 0, &idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, &textLength);
  SQLBindCol(stmt, 3, SQL_C_SBIGINT, &got.big, 0, &bigLength);
  SQLBindCol(stmt, 4, SQL_C_DOUBLE, &got.real, 0, &realLength);
  SQLBindCol(stmt, 5, SQL_C_TYPE_TIMESTAMP, &got.stamp, 0, &stampLength);
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("SELECT id, v, b, f, t FROM " + held + " ORDER BY id"), SQL_NTS),
      SQL_SUCCESS)
      << stmt.message();
  const auto expectRow = [&](SQLINTEGER id) {
    const Row want = rowOf(id);
    EXPECT_EQ(got.id, id);
    if (want.text.empty()) {
      EXPECT_EQ(textLength, SQL_NULL_DATA);
    } else {
      EXPECT_EQ(textLength, SQLLEN(want.text.size()));
      EXPECT_EQ(text, want.text);
    }
    EXPECT_EQ(bigLength == SQL_NULL_DATA, want.bigNull);
    if (!want.bigNull) {
      EXPECT_EQ(got.big, want.big);
    }
    EXPECT_EQ(realLength == SQL_NULL_DATA, want.realNull);
    if (!want.realNull) {
      EXPECT_EQ(got.real, want.real);
    }
    EXPECT_EQ(stampLength == SQL_NULL_DATA, want.stampNull);
    if (!want.stampNull) {
      EXPECT_EQ(std::memcmp(&got.stamp, &want.stamp, sizeof want.stamp), 0);
    }
  };
  struct Move {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLINTEGER id;
  };
  // clang-format off
  constexpr Move moves[] = {
      // orientation         offset  row
      {SQL_FETCH_ABSOLUTE,   1777,   1777},  // the rows up to it come and are held
      {SQL_FETCH_ABSOLUTE,     14,     14},
      {SQL_FETCH_RELATIVE,   1000,   1014},
      {SQL_FETCH_LAST,          0,   3000},  // the rest come
      {SQL_FETCH_ABSOLUTE,   2310,   2310},
      {SQL_FETCH_PRIOR,         0,   2309},
      {SQL_FETCH_ABSOLUTE,    -77,   2924},
      {SQL_FETCH_FIRST,         0,      1},
  };
  // clang-format on
  for (const Move& move : moves) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << move.orientation << " offset " << move.offset);
    ASSERT_EQ(SQLFetchScroll(stmt, move.orientation, move.offset), SQL_SUCCESS) << stmt.message();
    expectRow(move.id);
  }
  // From the first row on, every row held in turn.
  for (SQLINTEGER id = 2; id <= rows; ++id) {
    SCOPED_TRACE(testing::Message() << "row " << id);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmt.message();
    expectRow(id);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_UNBIND);
}

// A scrolled fetch to a row that the cursor holds binds the row as any fetch does: a text cut by
// its buffer warns, a null reaches the indicator, SQLGetData reads the row fetched, and a bind
// offset moved between fetches moves where the values go.
TEST_F(Scrolling, AScrolledFetchToAHeldRowBindsItAsAnyFetchDoes) {
  struct Move {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLLEN bindOffset;  // in rows of the buffers below
    SQLINTEGER id;
    const char* name;  // as the buffer holds it; nullptr: null
    SQLRETURN rc;
  };
  // clang-format off
  constexpr Move moves[] = {
      // orientation         offset  bind offset  id   name    rc
      {SQL_FETCH_ABSOLUTE,     50,     0,         50,  "n50",  SQL_SUCCESS},  // the rows come
      {SQL_FETCH_RELATIVE,    -45,     0,          5,  "n5",   SQL_SUCCESS},
      {SQL_FETCH_ABSOLUTE,    100,     0,        100,  "n10",  SQL_SUCCESS_WITH_INFO},  // cut
      {SQL_FETCH_PRIOR,         0,     1,         99,  "n99",  SQL_SUCCESS},
      {SQL_FETCH_FIRST,         0,     1,          1,  nullptr, SQL_SUCCESS},  // null
      {SQL_FETCH_NEXT,          0,     0,          2,  "n2",   SQL_SUCCESS},
      {SQL_FETCH_LAST,          0,     0,        100,  "n10",  SQL_SUCCESS_WITH_INFO},
  };
  // clang-format on
  Stmt change(dbc);
  const auto setName = [&](const char* name) {
    return SQLExecDirect(
        change, sqlText("UPDATE " + table + " SET name = " + name + " WHERE id = 1"), SQL_NTS);
  };
  ASSERT_EQ(setName("NULL"), SQL_SUCCESS) << change.message();
  struct Restore {
    decltype(setName)& set;
    ~Restore() { set("'n1'"); }
  } restore{setName};
  struct Row {
    SQLINTEGER id = 0;
    char name[4] = {};
    SQLLEN length = 0;
  };
  Row rows[2];
  SQLLEN bindOffset = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &bindOffset, 0);
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].length),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, name FROM " + table + " ORDER BY id"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  for (const Move& move : moves) {
    SCOPED_TRACE(testing::Message()
                 << "orientation " << move.orientation << " offset " << move.offset);
    bindOffset = move.bindOffset * SQLLEN(sizeof(Row));
    rows[move.bindOffset] = {};
    ASSERT_EQ(SQLFetchScroll(stmt, move.orientation, move.offset), move.rc) << stmt.message();
    if (move.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(stmt.sqlstate(), "01004");
    }
    const Row& row = rows[move.bindOffset];
    EXPECT_EQ(row.id, move.id);
    if (move.name) {
      EXPECT_STREQ(row.name, move.name);
      EXPECT_EQ(row.length, SQLLEN(std::strlen("n") + std::to_string(move.id).size()));
    } else {
      EXPECT_EQ(row.length, SQL_NULL_DATA);
    }
    SQLINTEGER read = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &read, 0, nullptr)));
    EXPECT_EQ(read, move.id);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_F(Scrolling, AForwardOnlyCursorMovesOnlyForward) {
  open(3, Via::FetchScroll, SQL_CURSOR_FORWARD_ONLY);
  for (SQLSMALLINT orientation : {SQL_FETCH_PRIOR, SQL_FETCH_FIRST, SQL_FETCH_LAST,
                                  SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE, SQL_FETCH_BOOKMARK}) {
    EXPECT_EQ(scroll(orientation, 1).rc, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY106") << orientation;
  }
  EXPECT_EQ(scroll(SQL_FETCH_NEXT, 40).ids, idsFrom(1, 3));  // the offset is not looked at
  EXPECT_EQ(scroll(SQL_FETCH_NEXT).ids, idsFrom(4, 3));
}

TEST_F(Scrolling, OrientationsOutsideTheListAreRefusedByBothFunctions) {
  open(2);
  for (SQLSMALLINT orientation : {0, 7, 9, 100}) {
    EXPECT_EQ(scroll(orientation).rc, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY106");
    EXPECT_EQ(scroll(Via::ExtendedFetch, orientation, 0).rc, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HY106");
  }
}

TEST_F(Scrolling, EachCursorKeepsToOneStyleOfFetching) {
  open(2);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_NEXT, 0).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  EXPECT_EQ(scroll(SQL_FETCH_NEXT).ids, idsFrom(3, 2));  // SQLFetchScroll after SQLFetch
  EXPECT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_NEXT, 0).rc, SQL_ERROR);

  // A new cursor forgets; after SQLExtendedFetch neither of the others may fetch.
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, SQLPOINTER(2), 0);
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id FROM " + table + " ORDER BY id"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_LAST, 0).ids, idsFrom(99, 2));
  EXPECT_EQ(scroll(SQL_FETCH_NEXT).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");
}

TEST_F(Scrolling, WithoutAnOpenCursorThereIsNothingToScroll) {
  EXPECT_EQ(scroll(SQL_FETCH_NEXT).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");  // never executed
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("UPDATE " + table + " SET name = name WHERE id = 0"), SQL_NTS),
      SQL_NO_DATA);
  EXPECT_EQ(scroll(SQL_FETCH_FIRST).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "24000");
}

// Bookmarks are the rows' numbers. They are read in the width that column 0 is bound with.
class Bookmarks : public Scrolling {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0),
              SQL_SUCCESS)
        << stmt.message();
  }

  Rowset byBookmark(const void* mark, SQLLEN offset) {
    SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, const_cast<void*>(mark), 0);
    return scroll(SQL_FETCH_BOOKMARK, offset);
  }
};

TEST_F(Bookmarks, NameTheRowsThatWereDeliveredInTheWidthOfTheirBinding) {
  std::vector<uint32_t> marks(3);
  open(3);
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_ULONG, marks.data(), 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(scroll(SQL_FETCH_ABSOLUTE, 20).ids, idsFrom(20, 3));
  EXPECT_THAT(marks, testing::ElementsAre(20u, 21u, 22u));

  // Four bytes are read, whatever follows them.
  const uint32_t four[2] = {21, 0xFFFFFFFF};
  EXPECT_EQ(byBookmark(four, 0).ids, idsFrom(21, 3));
  EXPECT_EQ(byBookmark(four, 2).ids, idsFrom(23, 3));
  EXPECT_EQ(byBookmark(four, -21).rc, SQL_NO_DATA);  // before the first row

  struct Refused {
    uint32_t mark;
    const char* why;
  };
  for (const Refused& refused : {Refused{0, "none"}, Refused{26, "not delivered yet"}}) {
    EXPECT_EQ(byBookmark(&refused.mark, 0).rc, SQL_ERROR) << refused.why;
    EXPECT_EQ(stmt.sqlstate(), "HY111") << refused.why;
  }
  EXPECT_EQ(byBookmark(nullptr, 0).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY111");

  // Bound as a 64-bit integer, the column gives and the fetch reads eight bytes.
  std::vector<uint64_t> wide(3, ~uint64_t{0});
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_UBIGINT, wide.data(), 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(scroll(SQL_FETCH_ABSOLUTE, 2).ids, idsFrom(2, 3));
  EXPECT_THAT(wide, testing::ElementsAre(2u, 3u, 4u));
  const uint64_t eight = (uint64_t{1} << 32) + 21;  // no row of the low half
  EXPECT_EQ(byBookmark(&eight, 0).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY111");
}

TEST_F(Bookmarks, SQLExtendedFetchTakesTheBookmarkAsItsRow) {
  open(4, Via::ExtendedFetch);
  ASSERT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_ABSOLUTE, 10).ids, idsFrom(10, 4));
  EXPECT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_BOOKMARK, 12).ids, idsFrom(12, 4));
  EXPECT_EQ(scroll(Via::ExtendedFetch, SQL_FETCH_BOOKMARK, 16).rc, SQL_ERROR);  // 15 is the last
  EXPECT_EQ(stmt.sqlstate(), "HY111");
}

TEST_F(Scrolling, ABookmarkNeedsBookmarksSwitchedOn) {
  open(2);
  ASSERT_EQ(scroll(SQL_FETCH_FIRST).rc, SQL_SUCCESS);
  const uint32_t mark = 1;
  SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, const_cast<uint32_t*>(&mark), 0);
  EXPECT_EQ(scroll(SQL_FETCH_BOOKMARK).rc, SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY106");
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// What the driver claims of scrolling on this server is what the tests above use.
TEST_F(Scrolling, TheServerInformationClaimsWhatScrolls) {
  const auto info = [&](SQLUSMALLINT type) {
    SQLUINTEGER value = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  };
  EXPECT_EQ(info(SQL_SCROLL_OPTIONS),
            SQLUINTEGER{SQL_SO_FORWARD_ONLY | SQL_SO_STATIC | SQL_SO_KEYSET_DRIVEN});
  EXPECT_EQ(
      info(SQL_FETCH_DIRECTION),
      SQLUINTEGER{SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
                  SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE | SQL_FD_FETCH_BOOKMARK});
  EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES1) &
                (SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK),
            SQLUINTEGER{SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK});
  EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES2) & SQL_CA2_LOCK_CONCURRENCY, 0u);
  // The keyset-driven cursor, which lets rows be changed, scrolls as the static one does.
  EXPECT_EQ(info(SQL_KEYSET_CURSOR_ATTRIBUTES1) &
                (SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK),
            SQLUINTEGER{SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK});
  EXPECT_EQ(info(SQL_DYNAMIC_CURSOR_ATTRIBUTES1), 0u);
  EXPECT_EQ(info(SQL_BOOKMARK_PERSISTENCE), SQLUINTEGER{SQL_BP_SCROLL});
  EXPECT_EQ(info(SQL_SCROLL_CONCURRENCY), SQLUINTEGER{SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES});

  SQLUSMALLINT functions[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, functions), SQL_SUCCESS);
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLFETCHSCROLL));
  EXPECT_TRUE(SQL_FUNC_EXISTS(functions, SQL_API_SQLEXTENDEDFETCH));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

struct Kind {
  SQLULEN type, concurrency, scrollable, sensitivity;
  bool operator==(const Kind&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Kind& kind) {
  return out << "{type " << kind.type << ", concurrency " << kind.concurrency << ", scrollable "
             << kind.scrollable << ", sensitivity " << kind.sensitivity << "}";
}

constexpr Kind forwardOnly{SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE,
                           SQL_UNSPECIFIED};
constexpr Kind lockingForwardOnly{SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK, SQL_NONSCROLLABLE,
                                  SQL_UNSPECIFIED};
constexpr Kind insensitiveStatic{SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, SQL_SCROLLABLE,
                                 SQL_INSENSITIVE};

Kind kindOf(SQLHSTMT stmt) {
  Kind kind{};
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &kind.type, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &kind.concurrency, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, &kind.scrollable, 0, nullptr);
  SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, &kind.sensitivity, 0, nullptr);
  return kind;
}

// Each request is answered with the cursor that the server can give; a kind it can't give is
// changed with 01S02, and the cursor that opens is the one that was reported.
TEST_F(Scrolling, CursorAttributesReportTheCursorThatTheStatementHas) {
  const struct {
    SQLINTEGER attribute;
    SQLULEN value;
    const char* sqlstate;  // empty: SQL_SUCCESS
    Kind kind;
  } cases[] = {
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "", insensitiveStatic},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, "01S02", insensitiveStatic},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, "01S02", insensitiveStatic},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, "", forwardOnly},
      {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, "", insensitiveStatic},
      {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE, "", insensitiveStatic},
      {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE, "HYC00", forwardOnly},
      {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, "", lockingForwardOnly},
      {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES, "01S02", lockingForwardOnly},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << test.attribute << " = " << test.value);
    Stmt fresh(dbc);
    const SQLRETURN rc = SQLSetStmtAttr(fresh, test.attribute, SQLPOINTER(test.value), 0);
    EXPECT_EQ(fresh.sqlstate(), test.sqlstate);
    EXPECT_EQ(rc, *test.sqlstate == 0       ? SQL_SUCCESS
                  : test.sqlstate[0] == '0' ? SQL_SUCCESS_WITH_INFO
                                            : SQL_ERROR);
    EXPECT_EQ(kindOf(fresh), test.kind);
    ASSERT_EQ(SQLExecDirect(fresh, sqlText("SELECT id FROM " + table), SQL_NTS), SQL_SUCCESS)
        << fresh.message();
    EXPECT_EQ(kindOf(fresh), test.kind) << "once open";
    const bool scrolls = test.kind.scrollable == SQL_SCROLLABLE;
    EXPECT_EQ(SQLFetchScroll(fresh, SQL_FETCH_LAST, 0), scrolls ? SQL_SUCCESS : SQL_ERROR);
  }
}

// A scrollable cursor can't hold LOB values: the query opens forward-only with 01S02, says so
// when asked, refuses to scroll, and reads its rows forward.
TEST_F(Scrolling, AScrollableCursorOverALobBecomesForwardOnly) {
  Stmt setup(dbc);
  const std::string lobs = table + "_LOBS";
  for (const std::string& sql : {"CREATE TABLE " + lobs + " (id INTEGER, doc CLOB(1M))",
                                 "INSERT INTO " + lobs + " VALUES (1, 'first'), (2, 'second')"}) {
    SQLFreeStmt(setup, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(setup, sqlText(sql), SQL_NTS), SQL_SUCCESS) << setup.message();
  }
  const std::string query = "SELECT id, doc FROM " + lobs + " ORDER BY id";
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "direct");
    Stmt lob(dbc);
    ASSERT_EQ(SQLSetStmtAttr(lob, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    const SQLRETURN rc = prepared ? (SQLPrepare(lob, sqlText(query), SQL_NTS), SQLExecute(lob))
                                  : SQLExecDirect(lob, sqlText(query), SQL_NTS);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << lob.message();
    EXPECT_EQ(lob.sqlstate(), "01S02") << lob.message();
    SQLULEN kind = 0;
    SQLGetStmtAttr(lob, SQL_ATTR_CURSOR_TYPE, &kind, 0, nullptr);
    EXPECT_EQ(kind, SQLULEN{SQL_CURSOR_FORWARD_ONLY});
    EXPECT_EQ(SQLFetchScroll(lob, SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_EQ(lob.sqlstate(), "HY106");
    for (const char* doc : {"first", "second"}) {
      char text[16] = "";
      SQLLEN length = 0;
      ASSERT_EQ(SQLFetchScroll(lob, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << lob.message();
      ASSERT_EQ(SQLGetData(lob, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
          << lob.message();
      EXPECT_STREQ(text, doc);
    }
    EXPECT_EQ(SQLFetchScroll(lob, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
  }
}

TEST_F(Scrolling, ScrollOptionsOfOdbc2BecomeTheCursorAttributes) {
  const struct {
    SQLUSMALLINT concurrency;
    SQLLEN keyset;
    SQLUSMALLINT rowset;
    SQLRETURN rc;
    Kind kind;
    SQLULEN arraySize;
  } cases[] = {
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 20, SQL_SUCCESS, insensitiveStatic, 20},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, 20, SQL_SUCCESS_WITH_INFO, insensitiveStatic,
       20},
      {SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 1, SQL_SUCCESS, forwardOnly, 1},
      {SQL_CONCUR_READ_ONLY, 50, 20, SQL_SUCCESS_WITH_INFO, forwardOnly, 20},  // keyset size 0
      {SQL_CONCUR_READ_ONLY, 10, 20, SQL_ERROR, forwardOnly, 1},
      {SQL_CONCUR_READ_ONLY, -4, 20, SQL_ERROR, forwardOnly, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "keyset " << test.keyset << " rowset " << test.rowset);
    Stmt fresh(dbc);
    EXPECT_EQ(SQLSetScrollOptions(fresh, test.concurrency, test.keyset, test.rowset), test.rc)
        << fresh.message();
    if (test.rc == SQL_ERROR) {
      EXPECT_EQ(fresh.sqlstate(), "HY107");
    }
    EXPECT_EQ(kindOf(fresh), test.kind);
    SQLULEN arraySize = 0;
    SQLGetStmtAttr(fresh, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr);
    EXPECT_EQ(arraySize, test.arraySize);
  }
  ASSERT_EQ(SQLPrepare(stmt, sqlText("SELECT id FROM " + table), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 1), SQL_ERROR);
  EXPECT_EQ(stmt.sqlstate(), "HY010");
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// The CLI trace shows what each fetch left in the bound buffers: an entry for each bound value,
// row by row, the bookmark first.
TEST_F(Scrolling, TheTraceShowsTheBoundValuesOfTheRowset) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("zn8rowset" + std::to_string(getpid()));
  const auto setTrace = [](const std::string& keywords) {
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE, sqlText(keywords), SQL_NTS);
  };
  SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
  open(2);
  SQLLEN third[2] = {};
  std::vector<uint64_t> marks(2);
  ASSERT_EQ(SQLBindCol(stmt, 0, SQL_C_UBIGINT, marks.data(), 0, nullptr), SQL_SUCCESS);
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(
      SQLExecDirect(stmt, sqlText("SELECT id, name, id + 1000 FROM " + table + " ORDER BY id"),
                    SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_SLONG, third, 0, nullptr), SQL_SUCCESS);
  setTrace("trace=1;TracePidTid=0;TraceTimeStamp=0;TraceStmtOnly=0;TraceFileName=" + file.string());
  ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 41), SQL_SUCCESS);
  // SQLExtendedFetch's statuses are shown row by row.
  Stmt odbc2(dbc);
  SQLULEN count = 0;
  SQLUSMALLINT statuses[2] = {};
  SQLSetStmtAttr(odbc2, SQL_ROWSET_SIZE, SQLPOINTER(2), 0);
  ASSERT_EQ(SQLExecDirect(odbc2, sqlText("SELECT id FROM " + table), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExtendedFetch(odbc2, SQL_FETCH_NEXT, 0, &count, statuses), SQL_SUCCESS);
  setTrace("TRACE=0");
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  fs::remove(file);
  const std::string trace = text.str();
  // Rows and columns in order, column 2 passed over.
  std::vector<std::string> entries;
  const std::regex entry(R"(iRow=(\d+), iCol=(\d+))");
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), entry);
       it != std::sregex_iterator(); ++it) {
    entries.push_back((*it)[1].str() + "," + (*it)[2].str());
  }
  EXPECT_THAT(entries, testing::ElementsAre("1,0", "1,1", "1,3", "2,0", "2,1", "2,3")) << trace;
  EXPECT_THAT(trace, testing::HasSubstr("1041"));
  EXPECT_THAT(trace, testing::HasSubstr("1042"));
  EXPECT_THAT(trace, testing::HasSubstr("pcRow=2"));
  EXPECT_THAT(trace, testing::HasSubstr("rgfRowStatus[2]=SQL_ROW_SUCCESS"));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

// On the listener thread too, an offset beyond 32 bits goes as it is, and the server, which reads
// row numbers in 32 bits, is asked for no other row: no row, rather than the one of the low half.
TEST_F(Scrolling, AnAsynchronousScrollCarriesTheWholeOffset) {
  open(3);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, SQLPOINTER(SQL_ASYNC_ENABLE_ON), 0),
            SQL_SUCCESS)
      << stmt.message();
  const auto untilDone = [&](SQLSMALLINT orientation, SQLLEN offset) {
    SQLRETURN rc = SQLFetchScroll(stmt, orientation, offset);
    EXPECT_EQ(rc, SQL_STILL_EXECUTING);
    while (rc == SQL_STILL_EXECUTING) rc = SQLFetchScroll(stmt, orientation, offset);
    return rc;
  };
  EXPECT_EQ(untilDone(SQL_FETCH_ABSOLUTE, 5), SQL_SUCCESS) << stmt.message();
  EXPECT_EQ(std::vector<SQLINTEGER>(ids.begin(), ids.end()), idsFrom(5, 3));
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(untilDone(SQL_FETCH_ABSOLUTE, (SQLLEN{1} << 32) + 5), SQL_NO_DATA);
  EXPECT_EQ(untilDone(SQL_FETCH_RELATIVE, (SQLLEN{1} << 32) + 7 - (SQLLEN{1} << 33)), SQL_NO_DATA);
  EXPECT_EQ(untilDone(SQL_FETCH_ABSOLUTE, 90), SQL_SUCCESS);
  EXPECT_EQ(std::vector<SQLINTEGER>(ids.begin(), ids.end()), idsFrom(90, 3));
}

}  // namespace
}  // namespace zn8::test
