// The allocator: its block count, failed resizes, and use from many threads.
#include "platform/os/memory.h"

#include <gtest/gtest.h>
#include <zn8cli.h>

#include <thread>

namespace zn8 {

TEST(Memory, JdbcBlocksAreCountedAndAFailedResizeLeaksNothing) {
  // A baseline, because the count belongs to the whole process.
  const uint32_t before = CLI_memBlockCount();
  void* block = nullptr;
  ASSERT_EQ(CLI_memAllocJDBC(&block, 0), 0);
  ASSERT_EQ(CLI_memReAllocJDBC(&block, 4096), 0);
  EXPECT_EQ(CLI_memBlockCount(), before + 1);
  // Unlike realloc, a failed resize frees the old block and clears the pointer, so the caller has
  // nothing left to free.
  EXPECT_EQ(CLI_memReAllocJDBC(&block, -1), -1);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(CLI_memBlockCount(), before);
}

TEST(Memory, EightThreadsAllocatingAndFreeingHandlesLeaveNoBlock) {
  const auto churn = [](bool odbc2) {
    for (int round = 0; round < 200; ++round) {
      SQLHANDLE env, dbc, stmt;
      ASSERT_EQ(odbc2 ? SQLAllocEnv(&env) : SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env),
                SQL_SUCCESS);
      ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
      // Fails for want of a connection; what the failure leaves on `dbc` must go with
      // SQLFreeConnect.
      ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_ERROR);
      ASSERT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
      ASSERT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
    }
  };
  {
    // Each jthread joins as the vector leaves this scope, so the count below is read after the
    // last thread has ended.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back(churn, i % 2 == 0);
  }
  // Zero, not a baseline: nothing in the process may still hold a block.
  EXPECT_EQ(CLI_memBlockCount(), 0U);
}

}  // namespace zn8
