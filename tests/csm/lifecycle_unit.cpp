// How cursors end: with their statement's close, and at the end of a unit of work.
#include <gmock/gmock.h>

#include "csm/csm.h"
#include "csm/cursor_client.h"
#include "platform/drda/code_points.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

class Lifecycle : public testing::Test {
 protected:
  CCB* make(Flags<CursorAttr> attributes, std::optional<cliSectionId> call = std::nullopt) {
    ServerCursor opened{.CallSectionId = call,
                        .bfAttributes = attributes,
                        .pResultDD = makeShared<dataDescriptor>()};
    EXPECT_EQ(csmInitCursor(uci, std::move(opened)), Zrc::Ok);
    return uci.pCsrMgrCB;
  }

  bool exists(const CCB* ccb) const {
    return std::ranges::any_of(uci.pchain->cursors,
                               [&](const auto& each) { return each.get() == ccb; });
  }

  zn8UCinterface uci;
  cliSectionId callSection{.package = "SYSSH200", .number = 9};
};

TEST_F(Lifecycle, ACommitEndsOnlyTheCursorsWithoutHold) {
  EXPECT_TRUE(csmNoActiveCursors(uci)) << "none at all";
  CCB* held = make(CursorAttr::WithHold);
  CCB* plain = make({});
  csmEndTransactionCursors(uci, CursorEvent::Commit);
  EXPECT_TRUE(exists(held));
  EXPECT_TRUE(held->bfState2.has(CursorState2::RefetchRow));
  EXPECT_FALSE(exists(plain));

  csmEndTransactionCursors(uci, CursorEvent::Rollback);
  EXPECT_FALSE(exists(held));
}

TEST_F(Lifecycle, TheWaitingResultSetsOfTheCallThatEndsStay) {
  CCB* resultSet = make({}, callSection);
  CCB* other = make({});
  uci.section = &callSection;
  csmEndTransactionCursors(uci, CursorEvent::Rollback);
  EXPECT_TRUE(exists(resultSet));
  EXPECT_FALSE(exists(other));
  EXPECT_EQ(csmCountProcedureResultSets(uci), 1);

  ASSERT_EQ(csmNextProcedureResultSet(uci), Zrc::Ok);
  EXPECT_EQ(uci.pCsrMgrCB, resultSet);
  EXPECT_EQ(csmNextProcedureResultSet(uci), Zrc::NoMoreRows) << "it has been taken";
}

TEST_F(Lifecycle, AllClosedCursorsAreNoLongerActive) {
  make({});
  make(CursorAttr::Scrollable);
  EXPECT_FALSE(csmNoActiveCursors(uci));
  csmMarkAllCursorsClosed(uci);
  EXPECT_TRUE(csmNoActiveCursors(uci));
}

// The rows that come after an override lie in its types; a LOB column that now comes as a locator
// is no longer a LOB column. Rows that have already come keep the described types.
TEST_F(Lifecycle, OverridesRetypeOnlyTheRowsStillToCome) {
  auto described = makeShared<dataDescriptor>();
  described->entries = {{.type = nullable(SQLDD_LOBBYTES), .length = 100, .lobHeaderSize = 8},
                        {.type = SQLDD_INT4_LE, .length = 4}};
  described->lobCount = 1;
  ASSERT_EQ(csmInitCursor(uci, {.pResultDD = described}), Zrc::Ok);
  CCB& ccb = *uci.pCsrMgrCB;
  ASSERT_TRUE(ccb.is(CursorState::HasLobs));
  auto overrides = makeShared<dataDescriptor>();
  overrides->entries.resize(2);
  overrides->entries[0] = {.type = nullable(SQLDD_LOBBLOC), .length = 4};

  ASSERT_TRUE(csmSetOverrideDescriptor(ccb, overrides));
  EXPECT_EQ(ccb.pResultDD->entries[0].type, nullable(SQLDD_LOBBLOC));
  EXPECT_EQ(ccb.pResultDD->entries[1].type, SQLDD_INT4_LE)
      << "an entry without a type changes nothing";
  EXPECT_EQ(ccb.pResultDD->lobCount, 0U);
  EXPECT_FALSE(ccb.is(CursorState::HasLobs));
  EXPECT_EQ(ccb.pOverrideDD, overrides) << "for the next request";
  EXPECT_EQ(described->entries[0].type, nullable(SQLDD_LOBBYTES)) << "the description stays";

  ccb.pResultDD = described;
  ccb.receivedData.adopt(Bytes{0xFF});
  EXPECT_FALSE(csmSetOverrideDescriptor(ccb, overrides));
  EXPECT_EQ(ccb.pResultDD, described);
}

// The end of the data is found past the rows that came, however they lie: rows read in hand a
// buffer at a time, a row that runs on into the next buffer, a row without data, values that hold
// the bytes of an end, a column whose values end with a zero byte, and rows that stop short.
TEST_F(Lifecycle, TheEndOfTheDataIsFoundPastEveryRowThatCame) {
  // An SQLCA whose SQLCODE is +100, and the start of its other fields.
  const Bytes end = {0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes row = {0xFF, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'};
  const Bytes nulls = {0xFF, 0x00, 0xFF, 0xFF};
  // An end within a text value is the value's.
  const Bytes endInText = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x64, 0x00, 0x00, 0x00};
  const Bytes noData = {0xFF, 0xFF};
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
  };
  const Bytes rows = join({row, nulls, endInText, row});
  struct Case {
    const char* what;
    std::vector<Bytes> buffers;
    bool ended;
    bool terminatedText = false;
  };
  const Case cases[] = {
      {"rows and the end in one buffer", {join({rows, end})}, true},
      {"rows without their end", {rows}, false},
      {"the end alone in the next buffer", {rows, end}, true},
      {"a row cut across two buffers",
       {Bytes(rows.begin(), rows.begin() + 7), join({Bytes(rows.begin() + 7, rows.end()), end})},
       true},
      {"a row without data", {join({row, noData, row, end})}, true},
      {"a last row cut short", {join({row, Bytes(row.begin(), row.end() - 1)})}, false},
      {"a text that runs past the buffer",
       {join({row, {0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 'a'}, end})},
       false},
      {"text that ends with a zero byte",
       {join({{0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 'x', 'y', 0x00}, end})},
       true,
       true},
  };
  for (const Case& c : cases) {
    auto described = makeShared<dataDescriptor>();
    described->entries = {
        {.type = nullable(SQLDD_INT4_LE), .length = 4},
        {.type = nullable(c.terminatedText ? SQLDD_NTMIXED : SQLDD_VCMIXED), .length = 40}};
    ASSERT_EQ(csmInitCursor(uci, {.pResultDD = described}), Zrc::Ok);
    CCB& ccb = *uci.pCsrMgrCB;
    for (const Bytes& buffer : c.buffers) ccb.receivedData.adopt(Bytes(buffer));
    EXPECT_EQ(csmEndOfDataReceived(uci, ccb), c.ended) << c.what;
  }
}

TEST(EarlyClose, AHeldBlockCursorWhoseRowsAllCameIsClosedAtOnce) {
  ScriptedServer server{ServerIdentity::derby()};
  server.on("FROM t", {.query = {.columns = {{"N", WireType::Integer}}, .rows = {{1}, {2}}}});
  CursorClient client;
  client.receiveTimeout = std::chrono::seconds(30);
  ASSERT_EQ(client.connect({.host = "127.0.0.1",
                            .service = std::to_string(server.port()),
                            .database = "SAMPLE",
                            .user = "tester",
                            .password = "secret"}),
            Zrc::Ok);
  const Flags<CursorAttr> heldBlocks{CursorAttr::WithHold, CursorAttr::BlockedRows};
  CCB* ccb = client.open("SELECT n FROM t", heldBlocks);
  ASSERT_TRUE(ccb);
  if (!csmIsCursorClosed(ccb)) {
    EXPECT_EQ(csmCloseIfEndReceived(client, *ccb, heldBlocks), Zrc::Ok);
    EXPECT_EQ(server.requests(drda::CodePoint::CLSQRY).size(), 1U);
  }
  EXPECT_TRUE(csmIsCursorClosed(ccb));
  EXPECT_THAT(client.readAll(ccb, 5), testing::ElementsAre(BoundRow{"1"}, BoundRow{"2"}))
      << "its rows can still be fetched";
  EXPECT_EQ(csmSendCloseQuery(client, *ccb), Zrc::Ok);
  EXPECT_EQ(server.requests(drda::CodePoint::CLSQRY).size(), 1U) << "and it is not closed again";
}

}  // namespace
}  // namespace zn8::test
