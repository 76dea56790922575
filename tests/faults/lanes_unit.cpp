// The fetch loops that the cut replies and the allocation walk take: each call of a row already
// received takes the frame's fast lane and reads nothing from the server, and the fetches at a
// block's edge read the next block, so that the walks prove both.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "api/frame.h"
#include "faults/paths.h"

namespace zn8::test {
namespace {

// What each call of a path did: whether the frame would take its fast lane for it, as the call was
// made, and whether it read any reply.
struct Turn {
  std::string call;
  bool fastLane = false;
  bool readReply = false;
};

// A session of the shared paths through a relay that tells, for each call, which lane the frame
// had for it and whether its replies came.
class LaneSession {
 public:
  LaneSession(SQLHSTMT statement, const Relay& relay)
      : stmt(statement), relay_(relay), read_(relay.received()) {
    expect();
  }

  bool ok(const char* call, SQLRETURN rc) {
    const std::string name = call;
    // What the driver read during the call: a reply to a block asked for ahead counts to the call
    // that reads it, whenever the server sent it.
    const size_t read = relay_.received();
    turns.push_back({name, name == "get data" ? getDataFast_ : fetchFast_, read != read_});
    read_ = read;
    expect();
    return SQL_SUCCEEDED(rc);
  }
  bool fail(const char* call, SQLRETURN, const std::string& why) {
    ADD_FAILURE() << call << ": " << why;
    return false;
  }

  SQLHSTMT stmt;
  std::vector<Turn> turns;

 private:
  // Whether the frame, as it stands after the last call, takes the fast lane for the next call of
  // each function: as it decides, nothing tracing and the statement holding the grant.
  void expect() {
    fetchFast_ = granted(Api::Fetch);
    getDataFast_ = granted(Api::GetData);
  }
  bool granted(const ApiFunction& api) const {
    const uint64_t conditions = callConditions.load();
    if ((conditions & callConditionBits) != 0) return false;
    ConnectionSlot* slot = statementSlot(stmt);
    if (slot == nullptr) return false;
    const std::lock_guard latch(slot->latch);
    PlainCall plain;
    return frame::grantedStatement(Call<cliStmt>{api}, *slot, stmt, conditions, plain) != nullptr;
  }

  const Relay& relay_;
  size_t read_;
  bool fetchFast_ = false, getDataFast_ = false;
};

TEST(Lanes, TheWalksFetchLoopsTakeTheFastLaneForRowsInHandAndReadAtEachBlocksEdge) {
  ScriptedServer server;
  staffInSmallBlocks()(server);
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound ? "bound columns" : "SQLGetData");
    Relay relay(server.port());
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, throughRelay(server, relay)), SQL_SUCCESS) << dbc.message();
    Stmt stmt(dbc);
    LaneSession session(stmt, relay);
    ASSERT_TRUE(fetchEveryRow(session, bound));

    int fetches = 0, fastInHand = 0, blocksRead = 0, readsFast = 0, reads = 0;
    std::string told;
    for (const Turn& turn : session.turns) {
      told +=
          turn.call + (turn.fastLane ? " fast" : " general") + (turn.readReply ? " read\n" : "\n");
      if (turn.call == "get data") {
        ++reads;
        readsFast += turn.fastLane;
        EXPECT_FALSE(turn.readReply) << "a value of a row in hand needs no reply";
      } else if (turn.call == "fetch") {
        ++fetches;
        blocksRead += turn.readReply;
        fastInHand += turn.fastLane && !turn.readReply;
      }
    }
    SCOPED_TRACE(told);
    EXPECT_EQ(fetches, rowCount);
    // Five rows a block, the open's reply bringing the first.
    EXPECT_GE(blocksRead, rowCount / 5 - 1) << "the fetches at the blocks' edges read them";
    EXPECT_GE(fastInHand, rowCount - blocksRead - 1) << "the rows in hand take the fast lane";
    if (!bound) {
      EXPECT_GE(readsFast, reads - 2) << "their values too";
    }
  }
}

}  // namespace
}  // namespace zn8::test
