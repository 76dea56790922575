// Where SQLFetchScroll puts the rowset, checked against ODBC's tables of cursor positions on every
// scrollable cursor there is: each kind that each family of the scripted server claims, and
// Derby's. Every orientation is tried from both ends, from the first rowsets, from a full last
// rowset and from two that the end cuts short; each move that counts from the rowset also after
// SQLSetPos has positioned on a row of it; with a server that stands on the last row it sent and
// with one that stands on its rowset; in rowsets of 3 and of more rows than the result has.
#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "support/derby_connection.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

constexpr int64_t resultRows = 20;
constexpr int64_t bookmarkedRow = 5;

// ODBC's tables of the first row of the rowset that each orientation fetches, for a result of
// `rows` rows in rowsets of `rowset`, from the rowset where the cursor stands.
class OdbcCursor {
 public:
  static constexpr int64_t beforeStart = 0, afterEnd = -1;

  struct Landing {
    int64_t start;
    bool movedToFirst = false;  // SQL_SUCCESS_WITH_INFO with 01S06
  };

  OdbcCursor(int64_t rows, int64_t rowset) : n_(rows), r_(rowset) {}

  Landing fetch(SQLSMALLINT orientation, int64_t offset, int64_t bookmark) {
    Landing to = land(orientation, offset, bookmark);
    if (to.start > n_) to = {afterEnd};
    start_ = to.start;
    return to;
  }
  int64_t rowsFetched() const { return start_ >= 1 ? std::min(r_, n_ - start_ + 1) : 0; }

 private:
  Landing land(SQLSMALLINT orientation, int64_t offset, int64_t bookmark) const {
    switch (orientation) {
      case SQL_FETCH_NEXT: return next();
      case SQL_FETCH_PRIOR: return prior();
      case SQL_FETCH_FIRST: return {1};
      case SQL_FETCH_LAST: return {r_ <= n_ ? n_ - r_ + 1 : 1};
      case SQL_FETCH_ABSOLUTE: return absolute(offset);
      case SQL_FETCH_RELATIVE: return relative(offset);
      case SQL_FETCH_BOOKMARK:
        return bookmark + offset < 1 ? Landing{beforeStart} : Landing{bookmark + offset};
      default: ADD_FAILURE() << "orientation " << orientation; return {start_};
    }
  }
  Landing next() const {
    if (start_ == beforeStart) return {1};
    if (start_ == afterEnd || start_ + r_ > n_) return {afterEnd};
    return {start_ + r_};
  }
  Landing prior() const {
    if (start_ == beforeStart || start_ == 1) return {beforeStart};
    if (start_ == afterEnd) return n_ < r_ ? Landing{1, true} : Landing{n_ - r_ + 1};
    return start_ <= r_ ? Landing{1, true} : Landing{start_ - r_};
  }
  Landing absolute(int64_t offset) const {
    if (offset == 0) return {beforeStart};
    if (offset > 0) return {offset};
    if (-offset <= n_) return {n_ + offset + 1};
    return -offset > r_ ? Landing{beforeStart} : Landing{1, true};
  }
  Landing relative(int64_t offset) const {
    if ((start_ == beforeStart && offset > 0) || (start_ == afterEnd && offset < 0))
      return absolute(offset);
    if (start_ == beforeStart || start_ == afterEnd) return {start_};
    if (start_ == 1 && offset < 0) return {beforeStart};
    if (start_ + offset >= 1) return {start_ + offset};
    return -offset > r_ ? Landing{beforeStart} : Landing{1, true};
  }

  const int64_t n_, r_;
  int64_t start_ = beforeStart;
};

struct Move {
  SQLSMALLINT orientation;
  SQLLEN offset = 0;
};

std::string nameOf(const Move& move) {
  const char* names[] = {"",         "NEXT",     "FIRST", "LAST",    "PRIOR",
                         "ABSOLUTE", "RELATIVE", "",      "BOOKMARK"};
  std::string name = names[move.orientation];
  if (move.orientation >= SQL_FETCH_ABSOLUTE) name += " " + std::to_string(move.offset);
  return name;
}

constexpr int64_t n = resultRows;  // N of the tables

// Where each walk begins: both ends, the first rowsets, the last full one and two cut short. The
// moves that name their rows are tried from the ends and from a first and a short rowset.
struct Start {
  Move move;
  bool jumps;
};

std::vector<Start> startsFor(int64_t r) {
  return {{{SQL_FETCH_ABSOLUTE, 0}, true},  {{SQL_FETCH_FIRST}, true},
          {{SQL_FETCH_ABSOLUTE, 2}, false}, {{SQL_FETCH_ABSOLUTE, r + 1}, false},
          {{SQL_FETCH_LAST}, false},        {{SQL_FETCH_ABSOLUTE, n - 1}, false},
          {{SQL_FETCH_ABSOLUTE, -1}, true}, {{SQL_FETCH_ABSOLUTE, n + 1}, true}};
}

// The moves that count from the rowset, with offsets on either side of the rowset's size R and of
// the result's ends.
std::vector<Move> stepsFor(int64_t r) {
  return {{SQL_FETCH_NEXT},
          {SQL_FETCH_PRIOR},
          {SQL_FETCH_RELATIVE, 0},
          {SQL_FETCH_RELATIVE, 1},
          {SQL_FETCH_RELATIVE, -1},
          {SQL_FETCH_RELATIVE, r - 1},
          {SQL_FETCH_RELATIVE, 1 - r},
          {SQL_FETCH_RELATIVE, r},
          {SQL_FETCH_RELATIVE, -r},
          {SQL_FETCH_RELATIVE, -r - 1},
          {SQL_FETCH_RELATIVE, n - r},
          {SQL_FETCH_RELATIVE, -n},
          {SQL_FETCH_RELATIVE, n + 1}};
}

// The moves that name their rows, from both ends and from a bookmark.
std::vector<Move> jumpsFor(int64_t r) {
  return {{SQL_FETCH_FIRST},
          {SQL_FETCH_LAST},
          {SQL_FETCH_ABSOLUTE, 0},
          {SQL_FETCH_ABSOLUTE, 1},
          {SQL_FETCH_ABSOLUTE, n},
          {SQL_FETCH_ABSOLUTE, n + 1},
          {SQL_FETCH_ABSOLUTE, -1},
          {SQL_FETCH_ABSOLUTE, -r},
          {SQL_FETCH_ABSOLUTE, -n},
          {SQL_FETCH_ABSOLUTE, -n - 1},
          {SQL_FETCH_ABSOLUTE, -n - r},
          {SQL_FETCH_ABSOLUTE, -n - r - 1},
          {SQL_FETCH_BOOKMARK, 0},
          {SQL_FETCH_BOOKMARK, 1 - bookmarkedRow},
          {SQL_FETCH_BOOKMARK, -bookmarkedRow},
          {SQL_FETCH_BOOKMARK, n - bookmarkedRow},
          {SQL_FETCH_BOOKMARK, n + 1 - bookmarkedRow}};
}

// One cursor of IDs 1 to `resultRows`, walked from each start, positioned or not, by each move.
class Walk {
 public:
  Walk(SQLHDBC dbc, const std::string& query, SQLULEN kind, SQLULEN rowset, bool bookmarks)
      : stmt_(dbc), rowset_(rowset), bookmarks_(bookmarks), ids_(rowset), model_(n, rowset) {
    SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(kind), 0);
    // Derby's keyset-driven cursor is the one that lets rows be changed.
    if (kind == SQL_CURSOR_KEYSET_DRIVEN)
      SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0);
    if (bookmarks_) SQLSetStmtAttr(stmt_, SQL_ATTR_USE_BOOKMARKS, SQLPOINTER(SQL_UB_VARIABLE), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
    opened_ = SQL_SUCCEEDED(SQLExecDirect(stmt_, sqlText(query), SQL_NTS));
    EXPECT_TRUE(opened_) << stmt_.message();
    SQLULEN opened = 0;
    SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &opened, 0, nullptr);
    EXPECT_EQ(opened, kind);
    SQLBindCol(stmt_, 1, SQL_C_SLONG, ids_.data(), 0, nullptr);
  }

  // Stops at the first fetch that lands elsewhere than ODBC says, and tells the way there. Each
  // step is also taken after SQLSetPos has positioned on the rowset's second row, which a step
  // counts from no more than from any other.
  void run() {
    if (!opened_ || (bookmarks_ && !takeBookmark())) return;
    const auto r = int64_t(rowset_);
    for (const auto& [start, jumps] : startsFor(r)) {
      OdbcCursor landing = model_;
      landing.fetch(start.orientation, start.offset, bookmarkedRow);
      for (const Move& jump : jumps ? jumpsFor(r) : std::vector<Move>())
        if (!walk(start, 0, jump)) return;
      for (const int64_t positioned : {0, 2}) {
        if (positioned > landing.rowsFetched()) continue;
        for (const Move& step : stepsFor(r))
          if (!walk(start, positioned, step)) return;
      }
    }
  }

 private:
  bool walk(const Move& start, int64_t positioned, const Move& move) {
    if (move.orientation == SQL_FETCH_BOOKMARK && !bookmarks_) return true;
    path_.str("");
    return fetch(start) && (positioned == 0 || positionOn(positioned)) && fetch(move);
  }

  bool takeBookmark() {
    if (!fetch({SQL_FETCH_ABSOLUTE, bookmarkedRow})) return false;
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt_, 0, SQL_C_VARBOOKMARK, bookmark_, sizeof bookmark_, &length),
              SQL_SUCCESS)
        << stmt_.message();
    return SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_FETCH_BOOKMARK_PTR, bookmark_, 0));
  }

  bool positionOn(int64_t row) {
    path_ << "SQLSetPos(" << row << ", SQL_POSITION), ";
    const SQLRETURN rc = SQLSetPos(stmt_, SQLSETPOSIROW(row), SQL_POSITION, SQL_LOCK_NO_CHANGE);
    if (rc == SQL_SUCCESS) return true;
    ADD_FAILURE() << path_.str() << "returned " << rc << " " << stmt_.message();
    return false;
  }

  bool fetch(const Move& move) {
    const OdbcCursor::Landing expected = model_.fetch(move.orientation, move.offset, bookmarkedRow);
    const std::string wanted =
        outcome(expected.start < 1      ? SQL_NO_DATA
                : expected.movedToFirst ? SQL_SUCCESS_WITH_INFO
                                        : SQL_SUCCESS,
                expected.movedToFirst ? "01S06" : "", expected.start, model_.rowsFetched());
    std::ranges::fill(ids_, 0);
    fetched_ = 0;
    const SQLRETURN rc = SQLFetchScroll(stmt_, move.orientation, move.offset);
    const std::string state =
        rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR ? stmt_.sqlstate() : "";
    std::string got;
    if (SQL_SUCCEEDED(rc) && fetched_ >= 1 && fetched_ <= rowset_) {
      got = outcome(rc, state, ids_[0], int64_t(fetched_));
      // The IDs are counted from the first, so that the outcome reads them as a run.
      for (SQLULEN i = 1; i < fetched_; ++i)
        if (ids_[i] != ids_[0] + SQLINTEGER(i)) got += " (not a run of IDs)";
    } else {
      got = outcome(rc, state, 0, SQL_SUCCEEDED(rc) ? int64_t(fetched_) : 0);
    }
    path_ << nameOf(move);
    if (got == wanted) {
      path_ << ", ";
      return true;
    }
    ADD_FAILURE() << path_.str() << " gave " << got << ", where ODBC gives " << wanted;
    return false;
  }

  static std::string outcome(SQLRETURN rc, const std::string& state, int64_t first, int64_t rows) {
    std::ostringstream text;
    text << (rc == SQL_SUCCESS             ? "SQL_SUCCESS"
             : rc == SQL_SUCCESS_WITH_INFO ? "SQL_SUCCESS_WITH_INFO"
             : rc == SQL_NO_DATA           ? "SQL_NO_DATA"
                                           : "rc " + std::to_string(rc));
    if (!state.empty()) text << " " << state;
    if (rows > 0) text << " with IDs " << first << " to " << first + rows - 1;
    return text.str();
  }

  Stmt stmt_;
  const SQLULEN rowset_;
  const bool bookmarks_;
  bool opened_ = false;
  std::vector<SQLINTEGER> ids_;
  SQLULEN fetched_ = 0;
  uint8_t bookmark_[16] = {};
  OdbcCursor model_;
  std::ostringstream path_;
};

struct Kind {
  SQLULEN type;
  SQLUINTEGER claim;        // in SQL_SCROLL_OPTIONS
  SQLUSMALLINT attributes;  // its SQL_..._CURSOR_ATTRIBUTES1
  const char* name;
};

constexpr Kind kinds[] = {
    {SQL_CURSOR_STATIC, SQL_SO_STATIC, SQL_STATIC_CURSOR_ATTRIBUTES1, "static"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_SO_KEYSET_DRIVEN, SQL_KEYSET_CURSOR_ATTRIBUTES1,
     "keyset-driven"},
    {SQL_CURSOR_DYNAMIC, SQL_SO_DYNAMIC, SQL_DYNAMIC_CURSOR_ATTRIBUTES1, "dynamic"},
};

// Walks every kind of cursor that the connection claims, with a bookmark where the kind claims one,
// in rowsets of 3 rows and, if asked, in rowsets of more rows than the result has.
void walkClaimedKinds(SQLHDBC dbc, const std::string& query, bool largeRowsetsToo) {
  SQLUINTEGER claimed = 0;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_SCROLL_OPTIONS, &claimed, sizeof claimed, nullptr), SQL_SUCCESS);
  for (const Kind& kind : kinds) {
    if ((claimed & kind.claim) == 0) continue;
    SCOPED_TRACE(kind.name);
    SQLUINTEGER moves = 0;
    SQLGetInfo(dbc, kind.attributes, &moves, sizeof moves, nullptr);
    for (const SQLULEN rowset : {SQLULEN{3}, SQLULEN{resultRows + 5}}) {
      if (rowset > 3 && !largeRowsetsToo) continue;
      SCOPED_TRACE(testing::Message() << "rowsets of " << rowset);
      Walk(dbc, query, kind.type, rowset, (moves & SQL_CA1_BOOKMARK) != 0).run();
    }
  }
}

std::vector<Row> numberedRows() {
  std::vector<Row> rows;
  for (int64_t id = 1; id <= resultRows; ++id) rows.push_back({id});
  return rows;
}

TEST(ScrollPositions, EveryFetchPutsTheRowsetWhereOdbcDoes) {
  // Host 12 has every kind: its server stands on the last row it sent or on its rowset's first,
  // and its rowsets are of a few rows or of more than the result has.
  const struct Family {
    const char* name;
    ServerIdentity identity;
    bool everyWay;
  } families[] = {
      {"open systems 11.5", ServerIdentity::open(), false},
      {"open systems 8.1", ServerIdentity::open("08010"), false},
      {"host 12", ServerIdentity::host(), true},
      {"host 7", ServerIdentity::host("07015"), false},
      {"midrange 7.3", ServerIdentity::midrange(), false},
      {"midrange 5.3", ServerIdentity::midrange("05030"), false},
      {"Velmoran", ServerIdentity::velmoran(), false},
  };
  for (const Family& family : families) {
    ScriptedServer server{family.identity};
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    for (const bool onRowset : {false, true}) {
      if (onRowset && !family.everyWay) continue;
      SCOPED_TRACE(testing::Message()
                   << family.name << (onRowset ? ", standing on its rowset" : ""));
      server.on("FROM T", {.query = {.columns = {{"ID", WireType::Integer, 0, 0, false}},
                                     .rows = numberedRows(),
                                     .onRowset = onRowset}});
      walkClaimedKinds(dbc, "SELECT ID FROM T", family.everyWay && !onRowset);
    }
  }

  SCOPED_TRACE("Derby");
  Env env;
  DerbyConnection dbc(env);
  Stmt stmt(dbc);
  const std::string table = "POSITIONS" + std::to_string(::getpid());
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE " + table + " (ID INT)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  std::string values;
  for (int64_t id = 1; id <= resultRows; ++id)
    values += (id > 1 ? ", (" : "(") + std::to_string(id) + ")";
  ASSERT_EQ(SQLExecDirect(stmt, sqlText("INSERT INTO " + table + " VALUES " + values), SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  walkClaimedKinds(dbc, "SELECT ID FROM " + table, false);
  SQLExecDirect(stmt, sqlText("DROP TABLE " + table), SQL_NTS);
}

}  // namespace
}  // namespace zn8::test
