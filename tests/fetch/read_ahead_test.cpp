// Reading ahead: a forward-only, read-only cursor has its next block asked for while the
// application works on the one in hand. What the application sees never changes: the same rows,
// return codes and diagnostics as a cursor that is not read ahead, through closes, commits,
// interleaved statements and a server that goes away; and no cursor that is updatable,
// scrollable, held or read under repeatable read is read ahead at all.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using drda::CodePoint;

constexpr int64_t tableRows = 120;
constexpr size_t rowsOfABlock = 10;
constexpr size_t blockBytes = rowsOfABlock * 12;  // about as many rows

std::vector<Row> numbered(int64_t count) {
  std::vector<Row> rows;
  for (int64_t n = 1; n <= count; ++n) rows.push_back({n, "r" + std::to_string(n)});
  return rows;
}

// What a run of calls showed the application, to compare a cursor read ahead with one that isn't.
struct Seen {
  std::vector<SQLINTEGER> keys;
  std::vector<std::string> outcomes;  // of the calls that were not plain successes
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.keys.size() << " keys, last " << (seen.keys.empty() ? 0 : seen.keys.back());
  for (const auto& outcome : seen.outcomes) *out << "; " << outcome;
}

// The key of each row fetched, up to `count` rows or the end.
void fetchKeys(SQLHSTMT stmt, size_t count, Seen& seen) {
  for (size_t row = 0; row < count; ++row) {
    SQLINTEGER key = 0;
    SQLLEN length = 0;
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_SUCCESS) rc = SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length);
    if (rc != SQL_SUCCESS) {
      const auto diagnostics = diagnosticsOf(SQL_HANDLE_STMT, stmt);
      seen.outcomes.push_back(std::to_string(rc) + " " +
                              (diagnostics.empty() ? "" : diagnostics.front().sqlstate));
      return;
    }
    seen.keys.push_back(key);
  }
}

std::vector<SQLINTEGER> keysFrom(SQLINTEGER first, SQLINTEGER last) {
  std::vector<SQLINTEGER> keys;
  for (SQLINTEGER key = first; key <= last; ++key) keys.push_back(key);
  return keys;
}

void open(SQLHSTMT stmt, const std::string& query, SQLULEN isolation = SQL_TXN_READ_COMMITTED) {
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(isolation), 0), SQL_SUCCESS);
  // A cursor that can't lock rows says so, and still reads.
  const SQLRETURN rc = SQLExecDirect(stmt, sqlText(query), SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message;
}

class ReadAhead : public testing::Test {
 protected:
  void SetUp() override {
    server.on("FROM t",
              {.query = {.columns = {{"N", WireType::Integer}, {"S", WireType::Varchar, 8}},
                         .rows = numbered(tableRows),
                         .blockSize = blockBytes}});
    server.on("FROM held",
              {.query = {.columns = {{"N", WireType::Integer}, {"S", WireType::Varchar, 8}},
                         .rows = numbered(tableRows),
                         .held = true,
                         .blockSize = blockBytes}});
  }

  std::unique_ptr<Dbc> connect(const std::string& keywords = "") {
    auto dbc = std::make_unique<Dbc>(env);
    EXPECT_TRUE(SQL_SUCCEEDED(driverConnect(*dbc, server.connectionString() + keywords)))
        << dbc->message();
    return dbc;
  }

  struct Opening {
    std::string keywords = "CursorHold=0;";
    std::string query = "SELECT n, s FROM t";
    SQLULEN isolation = SQL_TXN_READ_COMMITTED;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
  };

  // The continuations that the server received for a cursor opened so, of which `rows` rows were
  // fetched; they must come whole and in order.
  size_t continuationsAfter(const Opening& opening, size_t rows) {
    auto dbc = connect(opening.keywords);
    Stmt stmt(*dbc);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(opening.concurrency), 0),
              SQL_SUCCESS);
    server.forgetRequests();
    open(stmt, opening.query, opening.isolation);
    Seen seen;
    fetchKeys(stmt, rows, seen);
    EXPECT_EQ(seen.keys, keysFrom(1, SQLINTEGER(std::min<size_t>(rows, tableRows))));
    return continuations();
  }

  // The continuations that the server has received, once they stop coming.
  size_t continuations() {
    size_t count = server.requests(CodePoint::CNTQRY).size();
    for (auto waited = 0ms; waited < 300ms; waited += 20ms) {
      std::this_thread::sleep_for(20ms);
      const size_t now = server.requests(CodePoint::CNTQRY).size();
      if (now != count) waited = 0ms;
      count = now;
    }
    return count;
  }

  ScriptedServer server{ServerIdentity::derby()};
  Env env;
};

// Under repeatable read a cursor is not read ahead, so its continuations are those that the
// fetches needed.
TEST_F(ReadAhead, TheNextBlockIsAskedForBeforeTheFetchThatNeedsIt) {
  const Opening readAhead{.isolation = SQL_TXN_READ_COMMITTED};
  const Opening notReadAhead{.isolation = SQL_TXN_REPEATABLE_READ};
  EXPECT_EQ(continuationsAfter(readAhead, rowsOfABlock + 1),
            continuationsAfter(notReadAhead, rowsOfABlock + 1) + 1)
      << "the block after the one in hand is on its way";
  // The block that ends the rows may hold their end without the server saying so apart, so the
  // end is read ahead once.
  EXPECT_LE(continuationsAfter(readAhead, tableRows + 1),
            continuationsAfter(notReadAhead, tableRows + 1) + 1);
}

// A server that hands out LOB locators may be asked, at the first fetch, for LOB columns in other
// types; a result without LOB columns asks for none, and is read ahead all the same, whether the
// server sends LOB values progressively or not.
TEST_F(ReadAhead, EveryFamilyHasTheNextBlockOfAResultWithoutLobsAskedFor) {
  const std::pair<const char*, ServerIdentity> families[] = {
      {"open", ServerIdentity::open()},
      {"host", ServerIdentity::host()},
      {"midrange", ServerIdentity::midrange()},
      {"derby", ServerIdentity::derby()},
  };
  for (const auto& [name, identity] : families) {
    server.claimToBe(identity);
    for (const std::string lobValues : {"", "DynamicDataFormat=0;"}) {
      const std::string keywords = "CursorHold=0;" + lobValues;
      EXPECT_EQ(continuationsAfter({.keywords = keywords}, rowsOfABlock + 1),
                continuationsAfter({.keywords = keywords, .isolation = SQL_TXN_REPEATABLE_READ},
                                   rowsOfABlock + 1) +
                    1)
          << name << " " << lobValues;
    }
  }
}

// A rowset that needs several blocks asks for fewer extra blocks as it fills: the block read ahead
// serves the fetch all the same, and no row is skipped.
TEST_F(ReadAhead, RowsetsThatSpanBlocksGetEveryRow) {
  constexpr SQLULEN rowset = 45;
  for (const SQLULEN isolation : {SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ}) {
    auto dbc = connect("CursorHold=0;");
    Stmt stmt(*dbc);
    SQLINTEGER keys[rowset] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, keys, 0, nullptr), SQL_SUCCESS);
    open(stmt, "SELECT n, s FROM t", isolation);
    std::vector<SQLINTEGER> seen;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) seen.insert(seen.end(), keys, keys + fetched);
    EXPECT_EQ(rc, SQL_NO_DATA) << diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message;
    EXPECT_EQ(seen, keysFrom(1, tableRows)) << isolation;
  }
}

// Each is read as it always was: only the continuations that the fetches needed.
TEST_F(ReadAhead, CursorsThatChangeHoldOrLockRowsAreNeverReadAhead) {
  const size_t needed =
      continuationsAfter({.isolation = SQL_TXN_REPEATABLE_READ}, 3 * rowsOfABlock);
  const std::pair<const char*, Opening> cases[] = {
      {"serializable", {.isolation = SQL_TXN_SERIALIZABLE}},
      {"held", {.keywords = "", .query = "SELECT n, s FROM held"}},
      {"for update", {.query = "SELECT n, s FROM t FOR UPDATE"}},
      {"locking", {.concurrency = SQL_CONCUR_LOCK}},
  };
  for (const auto& [name, opening] : cases) {
    EXPECT_EQ(continuationsAfter(opening, 3 * rowsOfABlock), needed) << name;
  }
}

TEST_F(ReadAhead, AScrollableCursorIsNeverReadAhead) {
  server.on("FROM t", {.query = {.columns = {{"N", WireType::Integer}},
                                 .rows = numbered(tableRows),
                                 .scrolling = Scrolling::Insensitive}});
  auto dbc = connect("CursorHold=0;");
  Stmt stmt(*dbc);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  open(stmt, "SELECT n FROM t", SQL_TXN_READ_COMMITTED);
  server.forgetRequests();
  Seen seen;
  fetchKeys(stmt, 3, seen);
  EXPECT_EQ(seen.keys, keysFrom(1, 3));
  EXPECT_EQ(continuations(), 3U) << "a continuation for each fetch, and no other";
}

// Each script runs on a cursor that is read ahead and on one read under repeatable read, which
// is not; the application sees the same from both.
TEST_F(ReadAhead, ClosesCommitsAndOtherStatementsSeeWhatTheyAlwaysSaw) {
  struct Case {
    const char* name;
    std::function<void(SQLHDBC, SQLHSTMT, Seen&)> script;
  };
  const auto otherQuery = [](SQLHDBC dbc, Seen& seen) {
    Stmt other(dbc);
    open(other, "SELECT n, s FROM t", SQL_TXN_READ_COMMITTED);
    fetchKeys(other, 3, seen);
  };
  const Case cases[] = {
      {"closed and opened again",
       [](SQLHDBC, SQLHSTMT stmt, Seen& seen) {
         EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
         open(stmt, "SELECT n, s FROM t", SQL_TXN_READ_COMMITTED);
         fetchKeys(stmt, 2 * rowsOfABlock, seen);
       }},
      {"another query in between",
       [&](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
         otherQuery(dbc, seen);
         fetchKeys(stmt, tableRows, seen);
       }},
      {"committed",
       [](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
         seen.outcomes.push_back(std::to_string(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)));
         fetchKeys(stmt, tableRows, seen);
       }},
      {"rolled back, then another query",
       [&](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
         seen.outcomes.push_back(std::to_string(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)));
         fetchKeys(stmt, 1, seen);
         otherQuery(dbc, seen);
       }},
      {"freed, then another query",
       [&](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
         EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
         otherQuery(dbc, seen);
       }},
  };
  for (const Case& c : cases) {
    Seen seenOf[2];
    for (const SQLULEN isolation : {SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ}) {
      auto dbc = connect("CursorHold=0;AUTOCOMMIT=0;");
      Stmt stmt(*dbc);
      Seen& seen = seenOf[isolation == SQL_TXN_REPEATABLE_READ];
      open(stmt, "SELECT n, s FROM t", isolation);
      fetchKeys(stmt, rowsOfABlock + 1, seen);
      if (isolation == SQL_TXN_READ_COMMITTED) continuations();  // the block read ahead is in
      c.script(*dbc, stmt, seen);
    }
    EXPECT_EQ(seenOf[0], seenOf[1]) << c.name;
  }
}

// The server goes away with the block after the one read ahead: the rows that came arrive whole
// and in order, and then the fetch fails as a fetch that was not read ahead does.
TEST_F(ReadAhead, AServerThatGoesAwayEndsTheFetchesAfterTheRowsThatCame) {
  for (const Fault fault : {Fault::Truncated, Fault::Close}) {
    Seen seenOf[2];
    for (const SQLULEN isolation : {SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ}) {
      auto dbc = connect("CursorHold=0;");
      Stmt stmt(*dbc);
      open(stmt, "SELECT n, s FROM t", isolation);
      Seen& seen = seenOf[isolation == SQL_TXN_REPEATABLE_READ];
      fetchKeys(stmt, rowsOfABlock + 1, seen);
      continuations();
      server.breakNext(CodePoint::CNTQRY, fault);
      fetchKeys(stmt, tableRows, seen);
      EXPECT_LT(seen.keys.size(), size_t(tableRows));
      EXPECT_EQ(seen.keys, keysFrom(1, SQLINTEGER(seen.keys.size())));
    }
    EXPECT_GT(seenOf[0].keys.size(), seenOf[1].keys.size()) << "the block read ahead is kept";
    EXPECT_EQ(seenOf[0].outcomes, seenOf[1].outcomes);
    EXPECT_THAT(seenOf[0].outcomes, testing::ElementsAre(testing::StartsWith("-1 ")));
  }
}

// Against the real server: two cursors of one connection read in turn give every row once, and a
// close, a commit or another statement while a block is read ahead leave the application seeing
// what a cursor that is not read ahead shows.
TEST(ReadAheadOnDerby, RowsComeWholeThroughClosesCommitsAndOtherStatements) {
  constexpr SQLINTEGER rows = 2000;
  const std::string query = "SELECT n, s FROM readahead ORDER BY n";
  const auto connectToDerby = [](Dbc& dbc) {
    ASSERT_TRUE(SQL_SUCCEEDED(
        driverConnect(dbc, Derby::shared().connectionString() + "CursorHold=0;AUTOCOMMIT=0;")))
        << dbc.message();
  };
  Env env;
  {
    Dbc dbc(env);
    connectToDerby(dbc);
    Stmt setup(dbc);
    SQLExecDirect(setup, sqlText("DROP TABLE readahead"), SQL_NTS);
    ASSERT_EQ(SQLExecDirect(setup, sqlText("CREATE TABLE readahead (n INTEGER, s VARCHAR(200))"),
                            SQL_NTS),
              SQL_SUCCESS)
        << setup.message();
    std::vector<SQLINTEGER> keys = keysFrom(1, rows);
    const std::string filler(150, 'x');
    std::vector<SQLLEN> fillerLengths(rows, SQLLEN(filler.size()));
    std::string fillers;
    for (SQLINTEGER row = 0; row < rows; ++row) fillers += filler;
    ASSERT_EQ(SQLPrepare(setup, sqlText("INSERT INTO readahead VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(setup, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(rows)), 0),
              SQL_SUCCESS);
    SQLBindParameter(setup, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0,
                     nullptr);
    SQLBindParameter(setup, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 200, 0, fillers.data(),
                     SQLLEN(filler.size()), fillerLengths.data());
    ASSERT_EQ(SQLExecute(setup), SQL_SUCCESS) << setup.message();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);

    Stmt first(dbc), second(dbc);
    open(first, query);
    open(second, query);
    Seen a, b;
    while (a.outcomes.empty() || b.outcomes.empty()) {
      if (a.outcomes.empty()) fetchKeys(first, 300, a);
      if (b.outcomes.empty()) fetchKeys(second, 170, b);
    }
    EXPECT_EQ(a.keys, keysFrom(1, rows));
    EXPECT_EQ(b.keys, keysFrom(1, rows));
    EXPECT_THAT(a.outcomes, testing::ElementsAre(testing::StartsWith("100 ")));
    EXPECT_EQ(a.outcomes, b.outcomes);
  }

  {
    // Rowsets of many blocks, whose fetches ask for fewer extra blocks as the rowset fills.
    Dbc dbc(env);
    connectToDerby(dbc);
    Stmt stmt(dbc);
    constexpr SQLULEN rowset = 700;
    std::vector<SQLINTEGER> keys(rowset);
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rowset), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, keys.data(), 0, nullptr), SQL_SUCCESS);
    open(stmt, query);
    std::vector<SQLINTEGER> seen;
    while (SQLFetch(stmt) == SQL_SUCCESS)
      seen.insert(seen.end(), keys.begin(), keys.begin() + ptrdiff_t(fetched));
    EXPECT_EQ(seen, keysFrom(1, rows));
  }

  using Script = std::function<void(SQLHDBC, SQLHSTMT, Seen&)>;
  const Script scripts[] = {
      [&](SQLHDBC, SQLHSTMT stmt, Seen& seen) {
        EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
        open(stmt, query);
        fetchKeys(stmt, 5, seen);
      },
      [&](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
        seen.outcomes.push_back(std::to_string(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)));
        fetchKeys(stmt, 5, seen);
        Stmt other(dbc);
        open(other, query);
        fetchKeys(other, 5, seen);
      },
      [&](SQLHDBC dbc, SQLHSTMT stmt, Seen& seen) {
        Stmt other(dbc);
        open(other, "SELECT COUNT(*) FROM readahead");
        fetchKeys(other, 2, seen);
        fetchKeys(stmt, rows, seen);
      },
  };
  for (size_t script = 0; script < std::size(scripts); ++script) {
    Seen seenOf[2];
    for (const SQLULEN isolation : {SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ}) {
      Dbc dbc(env);
      connectToDerby(dbc);
      Stmt stmt(dbc);
      Seen& seen = seenOf[isolation == SQL_TXN_REPEATABLE_READ];
      open(stmt, query, isolation);
      fetchKeys(stmt, 300, seen);
      scripts[script](dbc, stmt, seen);
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    EXPECT_EQ(seenOf[0], seenOf[1]) << "script " << script;
  }
}

}  // namespace
}  // namespace zn8::test
