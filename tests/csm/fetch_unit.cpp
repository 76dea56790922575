// Fetching through the cursor manager from the real server: rowsets, limits, scrolling and several
// cursors, with the received data cut into buffers of every size.
#include <gmock/gmock.h>

#include "csm/cursor_client.h"
#include "support/derby_parameters.h"

namespace zn8::test {
namespace {

using testing::ElementsAreArray;

// Loads a table of 100,000 rows once for the suite, then checks that every way of fetching gives
// exactly the expected rows. Row n holds n and "v" followed by n, so rowsFrom can rebuild any
// range without asking the server. The Fetching tests read that table over a new connection per
// test, while the Scrolling tests need no connection and fetch from row bytes built in memory.
// Both fixtures are clients themselves, so a test's calls work on the fixture's own connection
// state and current cursor.
constexpr int64_t tableRows = 100'000;
constexpr std::string_view query = "SELECT n, s FROM csm_rows ORDER BY n";
constexpr Flags<CursorAttr> scrollable{CursorAttr::Scrollable, CursorAttr::Static};

// Values are text, as the client binds them: rowsFrom(6, 3) gives {"6", "v6"} to {"8", "v8"}. A
// count of zero gives no rows.
std::vector<BoundRow> rowsFrom(int64_t first, int64_t count) {
  std::vector<BoundRow> rows;
  for (int64_t n = first; n < first + count; ++n) {
    rows.push_back({std::to_string(n), "v" + std::to_string(n)});
  }
  return rows;
}

class Fetching : public testing::Test, protected CursorClient {
 protected:
  // Runs before any fixture object exists, so it needs a client of its own.
  static void SetUpTestSuite() {
    CursorClient client;
    ASSERT_EQ(client.connect(parametersOf(Derby::shared())), Zrc::Ok);
    // The outcome of the drops is ignored, because on a new database there is nothing to drop.
    client.run("DROP TABLE csm_rows");
    client.run("DROP TABLE csm_digits");
    client.run("CREATE TABLE csm_digits (d INT)");
    for (int d = 0; d < 10; ++d) {
      client.run("INSERT INTO csm_digits VALUES (" + std::to_string(d) + ")");
    }
    ASSERT_EQ(client.run("CREATE TABLE csm_rows (n INT PRIMARY KEY, s VARCHAR(20))"), "00000");
    // Joining the ten digits with themselves five times gives each number from 0 to 99,999 once,
    // and adding 1 makes the keys 1 to 100,000. The digits 0, 0, 0, 4, 2 give row 43.
    ASSERT_EQ(client.run("INSERT INTO csm_rows SELECT n, 'v' || TRIM(CHAR(n)) FROM (SELECT "
                         "a.d * 10000 + b.d * 1000 + c.d * 100 + e.d * 10 + f.d + 1 FROM "
                         "csm_digits a, csm_digits b, csm_digits c, csm_digits e, csm_digits f) "
                         "AS x (n)"),
              "00000")
        << tokensOf(client.ca);
    // The tests read over other connections, so the rows must be committed before this one ends.
    drdaCommit(client);
    sqleUCappConnectReset(client, client.ca, DisconnectMode::Commit);
  }

  void SetUp() override {
    ASSERT_EQ(connect(parametersOf(Derby::shared())), Zrc::Ok) << tokensOf(ca);
  }
  void TearDown() override { sqleUCappConnectReset(*this, ca, DisconnectMode::Rollback); }
};

TEST_F(Fetching, EveryRowsetSizeReadsEveryRowOnceAndLetsGoOfWhatItRead) {
  // Rowsets of 7 leave a last one of 5 rows (14,285 * 7 = 99,995), while 1000 divides the table
  // evenly, so the end comes only after a full rowset.
  for (const int64_t rowset : {1, 7, 1000}) {
    CCB* ccb = open(query);
    ASSERT_TRUE(ccb);
    // Starts the peak anew, so that the bound below judges this rowset size alone.
    peakBuffers = 0;
    Zrc end = Zrc::Ok;
    const std::vector<BoundRow> rows = readAll(ccb, rowset, &end);
    EXPECT_EQ(end, Zrc::NoMoreRows);
    EXPECT_TRUE(rows == rowsFrom(1, tableRows)) << rowset << ": " << rows.size() << " rows";
    EXPECT_LE(peakBuffers, 12U) << "a forward cursor keeps only the blocks it still reads";
    csmCloseAndFreeCursor(*this);
  }
}

TEST_F(Fetching, ValuesCutAcrossTinyBuffersArriveTheSame) {
  CursorClient tiny;
  // With buffers of 8 bytes even the bare values of a late row do not fit in one: "v100000" takes
  // 7 bytes and the integer 4.
  ASSERT_EQ(tiny.connect(parametersOf(Derby::shared()), 8), Zrc::Ok);
  for (const int64_t rowset : {1, 333}) {
    CCB* ccb = tiny.open(query);
    ASSERT_TRUE(ccb);
    EXPECT_TRUE(tiny.readAll(ccb, rowset) == rowsFrom(1, tableRows)) << rowset;
    csmCloseAndFreeCursor(tiny);
  }
  sqleUCappConnectReset(tiny, tiny.ca, DisconnectMode::Rollback);
}

TEST_F(Fetching, TheLimitOnRowsCountsAllSixtyFourBits) {
  CCB* ccb = open(query);
  // Rowsets of 4 under a limit of 10 come as 4, 4 and 2 rows.
  csmSetMaxRows(*ccb, 10);
  EXPECT_TRUE(readAll(ccb, 4) == rowsFrom(1, 10));
  csmCloseAndFreeCursor(*this);

  ccb = open(query);
  // Cut to 32 bits this limit would be 1 and stop after one row; taken whole it lies far above the
  // table's size, so every row comes.
  csmSetMaxRows(*ccb, (uint64_t{1} << 32) + 1);
  EXPECT_EQ(readAll(ccb, 500).size(), size_t(tableRows));
}

TEST_F(Fetching, SeveralCursorsOfOneConnectionKeepTheirOwnPlaces) {
  CCB* up = open(query);
  CCB* down = open("SELECT n, s FROM csm_rows ORDER BY n DESC");
  ASSERT_TRUE(up && down);
  std::vector<BoundRow> ups, downs;
  // The two cursors take turns, so a position shared between them would show at once. After 300
  // rounds they have read 11,100 and 3,300 rows, and neither has reached its end.
  for (int round = 0; round < 300; ++round) {
    const auto a = next(up, 37).rows;
    const auto b = next(down, 11).rows;
    ups.insert(ups.end(), a.begin(), a.end());
    downs.insert(downs.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(ups == rowsFrom(1, 300 * 37));
  // The descending cursor has read 100,000 down to 96,701, which is the ascending range from
  // 96,701 turned round.
  std::vector<BoundRow> expected = rowsFrom(tableRows - 300 * 11 + 1, 300 * 11);
  std::ranges::reverse(expected);
  EXPECT_TRUE(downs == expected);
}

TEST_F(Fetching, CountingTheRowsAheadLeavesTheNextFetchWhereItWas) {
  CCB* ccb = open(query);
  EXPECT_TRUE(next(ccb, 5).rows == rowsFrom(1, 5));
  std::optional<int64_t> count;
  // The count takes no cursor argument; it works on the client's current one.
  pCsrMgrCB = ccb;
  ASSERT_EQ(csmPrefetchRowCount(*this, count), Zrc::Ok);
  // The count covers the whole result, including the 5 rows already fetched. The next fetch must
  // still start at row 6.
  EXPECT_EQ(count, tableRows);
  EXPECT_TRUE(next(ccb, 3).rows == rowsFrom(6, 3));
  EXPECT_TRUE(readAll(ccb, 1000) == rowsFrom(9, tableRows - 8));
}

// The protocol layer opens forward cursors only, so these scroll a result set built on the client.
class Scrolling : public testing::Test, protected CursorClient {
 protected:
  void SetUp() override {
    auto columns = makeShared<dataDescriptor>();
    columns->entries = {{SQLDD_INT4_BE, 4}};
    for (int64_t n = 1; n <= tableRows; ++n) {
      // The number goes in with its high byte first, to match the SQLDD_INT4_BE column: 100,000
      // ends the row with 00 01 86 A0.
      const uint8_t row[] = {0xFF,      0x00, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                             uint8_t(n)};
      data.insert(data.end(), std::begin(row), std::end(row));
    }
    drdaAppendEndOfData(data, *columns);
    ccb = &csmOpenClientResultSet(*this, columns, scrollable, data);
    ASSERT_TRUE(ccb->isScrollable());
  }

  // The first row of the rowset that a fetch gives, and how many rows it has; 0 for no data.
  std::pair<int64_t, size_t> move(FetchType type, int64_t offset, int64_t rows,
                                  Zrc expected = Zrc::Ok) {
    const Fetched got = fetch(ccb, type, offset, rows);
    EXPECT_EQ(got.rc, expected) << int(type) << " " << offset;
    // Row numbers start at 1, so {0, 0} cannot be mistaken for a rowset.
    if (got.rows.empty()) return {0, 0};
    const int64_t first = std::stoll(*got.rows[0][0]);
    EXPECT_EQ(first, got.start);
    for (size_t i = 0; i < got.rows.size(); ++i) {
      EXPECT_EQ(*got.rows[i][0], std::to_string(first + int64_t(i)));
    }
    return {first, got.rows.size()};
  }

  Bytes data;
  CCB* ccb = nullptr;
};

// Each move starts from where the one before left the cursor, so the order matters. Relative -3
// counts from the rowset's start, 500, and gives 497. Absolute -2 counts back from the end, so
// only rows 99,999 and 100,000 are left for a rowset of 10.
TEST_F(Scrolling, EachFetchTypeFindsItsRowset) {
  using enum FetchType;
  EXPECT_EQ(move(Next, 0, 10), std::pair(int64_t{1}, size_t{10}));
  EXPECT_EQ(move(Absolute, 500, 10), std::pair(int64_t{500}, size_t{10}));
  EXPECT_EQ(move(Relative, -3, 10), std::pair(int64_t{497}, size_t{10}));
  EXPECT_EQ(move(Last, 0, 10), std::pair(tableRows - 9, size_t{10}));
  EXPECT_EQ(move(Absolute, -2, 10), std::pair(tableRows - 1, size_t{2}));
  EXPECT_EQ(move(First, 0, 3), std::pair(int64_t{1}, size_t{3}));
  EXPECT_EQ(move(Prior, 0, 3, Zrc::NoMoreRows), std::pair(int64_t{0}, size_t{0}));
  EXPECT_EQ(ccb->iRowSetStart, beforeFirstRow);
  EXPECT_EQ(move(Absolute, tableRows + 5, 3, Zrc::NoMoreRows), std::pair(int64_t{0}, size_t{0}));
  EXPECT_EQ(ccb->iRowSetStart, afterLastRow);
}

TEST_F(Scrolling, PriorFromAfterTheEndLearnsTheSizeFirst) {
  using enum FetchType;
  // Nothing has been counted yet when the cursor goes past the end, so Prior has to find the size
  // before it can place its rowset at 99,991.
  move(After, 0, 10, Zrc::NoMoreRows);
  EXPECT_EQ(move(Prior, 0, 10), std::pair(tableRows - 9, size_t{10}));
}

TEST_F(Scrolling, ARowsetMovedToTheFirstRowWarnsAndTheNextGoesOnFromIt) {
  using enum FetchType;
  move(Absolute, 5, 10);
  // Ten rows before row 5 would start at -5. The rowset starts at row 1 instead and is still full,
  // so Next goes on at 11.
  EXPECT_EQ(move(Prior, 0, 10, Zrc::MovedToFirstRow), std::pair(int64_t{1}, size_t{10}));
  EXPECT_EQ(move(Next, 0, 10), std::pair(int64_t{11}, size_t{10}));
}

TEST_F(Scrolling, EveryFetchTypeStopsAtTheLimitOnRows) {
  using enum FetchType;
  csmSetMaxRows(*ccb, 50);
  EXPECT_EQ(move(First, 0, 100), std::pair(int64_t{1}, size_t{50}));
  // Only rows 45 to 50 lie within the limit. Last counts back from the limit too, giving 41 to 50.
  EXPECT_EQ(move(Absolute, 45, 10), std::pair(int64_t{45}, size_t{6}));
  EXPECT_EQ(move(Next, 0, 10, Zrc::NoMoreRows), std::pair(int64_t{0}, size_t{0}));
  EXPECT_EQ(move(Last, 0, 10), std::pair(int64_t{41}, size_t{10}));
  EXPECT_EQ(move(Absolute, 51, 10, Zrc::NoMoreRows), std::pair(int64_t{0}, size_t{0}));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

TEST_F(Scrolling, TheSizeOfTheResultIsLearnedOnceAndHonoursTheLimit) {
  csmSetMaxRows(*ccb, 10);
  pCsrMgrCB = ccb;
  ASSERT_EQ(csmGetResultSetSize(*this), Zrc::Ok);
  // The size is that of the limited result, 10 and not 100,000, so the last 4 rows start at 7.
  EXPECT_EQ(ccb->iResultSetSize, 10);
  EXPECT_EQ(move(FetchType::Last, 0, 4), std::pair(int64_t{7}, size_t{4}));
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

TEST_F(Scrolling, ARefreshBindsTheRowsetAgainWithoutMoving) {
  using enum FetchType;
  EXPECT_EQ(move(Absolute, 10, 5), std::pair(int64_t{10}, size_t{5}));
  const int64_t next = ccb->iNextBindout;
  EXPECT_EQ(move(RefreshAll, 0, 5), std::pair(int64_t{10}, size_t{5}));
  // The row offset counts from zero within the rowset: 10 + 2 gives row 12.
  const Fetched row = fetch(ccb, RefreshRow, 2, 1);
  EXPECT_EQ(row.rc, Zrc::Ok);
  EXPECT_EQ(row.rows, std::vector<BoundRow>{{"12"}});
  EXPECT_EQ(ccb->iRowSetStart, 10);
  // Had the refresh moved this position, the Next below would not start at 15, right after rows 10
  // to 14.
  EXPECT_EQ(ccb->iNextBindout, next);
  EXPECT_EQ(move(Next, 0, 5), std::pair(int64_t{15}, size_t{5}));
  EXPECT_EQ(fetch(ccb, Bookmark, 1, 5).rc, Zrc::InvalidCursorRequest);
}

}  // namespace
}  // namespace zn8::test
