// The cursor manager against the scripted server: query blocks of any size, the end of the data,
// errors among the rows, and cursors that the server closes itself.
#include <gmock/gmock.h>

#include "csm/cursor_client.h"
#include "platform/drda/code_points.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

// Plays prepared result sets from a scripted server, so that each test chooses its block size, its
// end condition or a broken connection. A test hands its rows to serve, connects, opens the query
// and fetches. The same rows are built twice, as the server's values and as the text that the
// client binds, so the two builders must change together. The fixture is itself a client, but
// separate clients can be connected where a test varies the buffer size.
std::vector<Row> numbers(int64_t count) {
  std::vector<Row> rows;
  for (int64_t n = 1; n <= count; ++n) rows.push_back({n, "t" + std::to_string(n)});
  return rows;
}

std::vector<BoundRow> expected(int64_t count) {
  std::vector<BoundRow> rows;
  for (int64_t n = 1; n <= count; ++n) rows.push_back({std::to_string(n), "t" + std::to_string(n)});
  return rows;
}

class ScriptedFetching : public testing::Test, protected CursorClient {
 protected:
  void connectWith(uint32_t bufferSize = 0) { connectClient(*this, bufferSize); }

  void connectClient(CursorClient& client, uint32_t bufferSize) {
    client.receiveTimeout = 30s;  // generous: a busy machine is slow, not silent
    const std::string port = std::to_string(server.port());
    ASSERT_EQ(client.connect({.host = "127.0.0.1",
                              .service = port,
                              .database = "SAMPLE",
                              .user = "tester",
                              .password = "secret",
                              .queryBlockSize = 100000},
                             bufferSize),
              Zrc::Ok);
  }

  void serve(ResultSet rows) { server.on("FROM t", {.query = std::move(rows)}); }

  static ResultSet table(int64_t count) {
    return {.columns = {{"N", WireType::Integer}, {"S", WireType::Varchar, 20}},
            .rows = numbers(count)};
  }

  ScriptedServer server{ServerIdentity::derby()};
};

TEST_F(ScriptedFetching, RowsThatSpanSmallBlocksAndBuffersArriveWhole) {
  ResultSet rows = table(200);
  // Each row has at least 4 integer bytes and 2 of text, so 200 rows need more than fifty such
  // blocks.
  rows.blockSize = 23;
  serve(rows);
  for (const uint32_t bufferSize : {0U, 8U}) {
    CursorClient client;
    connectClient(client, bufferSize);
    // Rowsets of 6 leave 2 rows for the last one, and 500 asks for more than the result holds.
    for (const int64_t rowset : {1, 6, 500}) {
      CCB* ccb = client.open("SELECT n, s FROM t");
      ASSERT_TRUE(ccb);
      Zrc end = Zrc::Ok;
      EXPECT_EQ(client.readAll(ccb, rowset, &end), expected(200)) << bufferSize << " " << rowset;
      EXPECT_EQ(end, Zrc::NoMoreRows);
      csmCloseAndFreeCursor(client);
    }
  }
}

TEST_F(ScriptedFetching, AnErrorAmongTheRowsEndsTheRowsetAfterTheGoodRows) {
  ResultSet rows = table(3);
  rows.end = {-802, "22003"};
  serve(rows);
  connectWith();
  CCB* ccb = open("SELECT n, s FROM t");
  ASSERT_TRUE(ccb);
  // Ten rows are asked for and three come before the error. The one fetch gives both the good rows
  // and the failure.
  const Fetched got = next(ccb, 10);
  EXPECT_EQ(got.rows, expected(3));
  EXPECT_EQ(got.rc, Zrc::SqlcaFilled);
  ASSERT_TRUE(rowError);
  EXPECT_EQ(rowError->sqlcode, -802);
  EXPECT_EQ(ca.sqlcode, -802) << "the row's SQLCA explains the failure";
}

TEST_F(ScriptedFetching, ACursorThatTheServerClosedIsNotClosedAgain) {
  ResultSet rows = table(5);
  // The server closes the cursor with the last rows, so freeing it must succeed without sending a
  // CLSQRY.
  rows.closedAtEnd = true;
  serve(rows);
  connectWith();
  CCB* ccb = open("SELECT n, s FROM t");
  ASSERT_TRUE(ccb);
  EXPECT_EQ(readAll(ccb, 2), expected(5));
  EXPECT_TRUE(csmIsCursorClosed(ccb));
  EXPECT_EQ(csmCloseAndFreeCursor(*this), Zrc::Ok);
  EXPECT_TRUE(server.requests(drda::CodePoint::CLSQRY).empty());
}

TEST_F(ScriptedFetching, AnEmptyResultEndsAtTheFirstFetch) {
  serve(table(0));
  connectWith();
  CCB* ccb = open("SELECT n, s FROM t");
  ASSERT_TRUE(ccb);
  const Fetched got = next(ccb, 4);
  EXPECT_EQ(got.rc, Zrc::NoMoreRows);
  EXPECT_TRUE(got.rows.empty());
  EXPECT_EQ(sqlstateOf(ca), "02000");
  EXPECT_EQ(next(ccb, 4).rc, Zrc::NoMoreRows) << "and at every fetch after it";
}

}  // namespace
}  // namespace zn8::test

namespace zn8::test {
namespace {

TEST_F(ScriptedFetching, ACursorLostWithItsConnectionEndsWithTheFetchThatSaysWhy) {
  ResultSet rows = table(100);
  // Blocks this small cannot bring all 100 rows with the open, so the fetch of 50 has to ask for
  // more with CNTQRY, and that request meets the closed connection.
  rows.blockSize = 40;
  serve(rows);
  connectWith();
  CCB* ccb = open("SELECT n, s FROM t");
  ASSERT_TRUE(ccb);
  EXPECT_EQ(next(ccb, 1).rows, expected(1));
  server.breakNext(drda::CodePoint::CNTQRY, Fault::Close);
  Fetched got = next(ccb, 50);
  EXPECT_TRUE(failed(got.rc));
  // Rows that arrived before the break may still be given, so only the upper bound is certain.
  EXPECT_LT(got.rows.size(), 50U);
  EXPECT_LT(ca.sqlcode, 0) << "the fetch says why";
  // The failed fetch has ended the cursor, so ccb must not be read through from here on.
  EXPECT_FALSE(isCursor(ccb));
}

}  // namespace
}  // namespace zn8::test
