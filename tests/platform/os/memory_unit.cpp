// The byte buffer's growth for data that is read straight into it.
#include "platform/os/memory.h"

#include <gtest/gtest.h>

#include <new>

namespace zn8 {
namespace {

TEST(GrowForOverwrite, KeepsWhatWasThereAndHandsBackOnlyTheNewBytes) {
  Bytes bytes;
  size_t moves = 0;
  const uint8_t* last = nullptr;
  for (size_t round = 0; round < 4096; ++round) {
    const ByteSpan grown = growForOverwrite(bytes, round % 3);  // a growth of nothing too
    ASSERT_EQ(grown.size(), round % 3);
    ASSERT_EQ(grown.data(), bytes.data() + bytes.size() - grown.size());
    for (uint8_t& byte : grown) byte = static_cast<uint8_t>(round);
    if (bytes.data() != last) ++moves, last = bytes.data();
  }
  ASSERT_EQ(bytes.size(), 4095u);
  for (size_t round = 0, at = 0; round < 4096; ++round) {
    for (size_t i = 0; i < round % 3; ++i, ++at) {
      ASSERT_EQ(bytes[at], static_cast<uint8_t>(round)) << at;
    }
  }
  EXPECT_LT(moves, 20u);           // it grows as `resize` does, not by each request
  bytes.resize(bytes.size() + 8);  // every other growth still clears
  EXPECT_EQ(bytes.back(), 0);
}

TEST(GrowForOverwrite, AFailedGrowthLeavesTheBufferAsItWas) {
  Bytes bytes{1, 2, 3};
  bytes.shrink_to_fit();
  CLI_memFailAfter(1);
  EXPECT_THROW(static_cast<void>(growForOverwrite(bytes, 1 << 20)), std::bad_alloc);
  CLI_memFailAfter(0);
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace zn8
