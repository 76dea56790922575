#include "platform/os/memory.h"

#include <gtest/gtest.h>
#include <zn8cli.h>

namespace zn8 {

TEST(Memory, JdbcBlocksAreCountedAndAFailedResizeLeaksNothing) {
  const uint32_t before = CLI_memBlockCount();
  void* block = nullptr;
  ASSERT_EQ(CLI_memAllocJDBC(&block, 0), 0);
  ASSERT_EQ(CLI_memReAllocJDBC(&block, 4096), 0);
  EXPECT_EQ(CLI_memBlockCount(), before + 1);
  EXPECT_EQ(CLI_memReAllocJDBC(&block, -1), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(CLI_memBlockCount(), before);
}

}  // namespace zn8
