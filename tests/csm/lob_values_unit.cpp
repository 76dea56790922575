// Finding the LOB values of a rowset by row and column.
#include <gmock/gmock.h>

#include "csm/csm.h"

namespace zn8 {
namespace {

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
  ccb.pDataInfoList = nullptr;
}

}  // namespace
}  // namespace zn8
