// Finding the LOB values of a rowset by row and column.
#include <gmock/gmock.h>

#include "csm/csm.h"

namespace zn8 {
namespace {

// Builds cursor blocks and lists of LOB entries by hand, without a server, and looks values up by
// row and column. Both numbers have to match, because a row may have no entry and its neighbour's
// must not be given instead.
TEST(LobValues, ARowWithoutDataHasNoEntryNotAnotherRows) {
  CCB ccb{ServerCursor{}};
  DataInfoList list;
  ccb.pDataInfoList = &list;
  // Row 2 brought no LOB value: its column was NULL in a way that registered nothing.
  for (const auto& [row, column] : {std::pair{1, 2}, {1, 4}, {3, 2}, {3, 4}}) {
    list.entries.push_back({.row = row, .column = column});
  }
  EXPECT_EQ(csmFindDataInfo(ccb, 2, 2), nullptr);
  EXPECT_EQ(csmFindDataInfo(ccb, 2, 4), nullptr);
  EXPECT_EQ(csmFindDataInfo(ccb, 1, 3), nullptr);
  ASSERT_NE(csmFindDataInfo(ccb, 3, 4), nullptr);
  EXPECT_EQ(csmFindDataInfo(ccb, 3, 4)->row, 3);
  EXPECT_EQ(csmFindDataInfo(ccb, 3, 2), &list.entries[2]);
  // The list is destroyed before ccb, being declared after it, so the pointer is cleared first.
  ccb.pDataInfoList = nullptr;
}

TEST(LobValues, AValueThatFollowedTheRowsIsReadWithoutItsIndicator) {
  zn8UCinterface uci;
  uci.server.level = 7;
  auto columns = makeShared<dataDescriptor>();
  columns->entries = {{SQLDD_INT4_BE, 4}, {nullable(SQLDD_LOBCMIXED), 1000, 1208}};
  CCB ccb{ServerCursor{.pResultDD = columns}};
  DataInfoList list;
  ccb.pDataInfoList = &list;
  uci.pCsrMgrCB = &ccb;
  // The zero byte in front is the indicator: six bytes are stored, but the value has length 5.
  const std::string text = std::string(1, '\0') + "hello";
  ccb.lobValues.push_back({LobBytes(Bytes(text.begin(), text.end())), 1, 2});
  list.entries.push_back({.row = 1, .column = 2});
  // This entry has no stored value; its flag alone gives length 0, whereas row 2, without an
  // entry, gives NoInlineLob.
  list.entries.push_back({.row = 3, .column = 2, .bfFlags = DataInfoFlag::Empty});

  LobRange value;
  ASSERT_EQ(csmReadInlineLob(uci, 1, 2, value), Zrc::Ok);
  EXPECT_EQ(std::string(value.memory().begin(), value.memory().end()), "hello");
  int64_t length = -1;
  EXPECT_EQ(csmGetInlineLobLength(uci, 1, 2, length), Zrc::Ok);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(csmGetInlineLobLength(uci, 3, 2, length), Zrc::Ok) << "empty";
  EXPECT_EQ(length, 0);
  EXPECT_EQ(csmReadInlineLob(uci, 2, 2, value), Zrc::NoInlineLob);
  ccb.pDataInfoList = nullptr;
}

}  // namespace
}  // namespace zn8
