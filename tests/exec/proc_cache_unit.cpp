// The procedure cache: one entry for each procedure and parameter count.
#include <gmock/gmock.h>

#include "exec/proc_cache.h"

namespace zn8 {
namespace {

// Calling the same procedure again replaces its entry: the cache does not grow with each CALL.
TEST(ProcCache, AProcedureCalledAgainKeepsOneEntry) {
  cliProcCache cache;
  for (int i = 0; i < 250; ++i) {
    cliProcCacheEntry& entry = cache.store("APP.PROC", 2);
    EXPECT_EQ(entry.iHits, 0);  // a fresh description
    entry.iHits = i + 1;
  }
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.limit, cliProcCache::growth);
  // Another parameter count, or another spelling, is another procedure.
  cache.store("APP.PROC", 3);
  cache.store("app.proc", 2);
  EXPECT_EQ(cache.entries.size(), 3u);
  EXPECT_NE(cache.find("APP.PROC", 2), nullptr);
  EXPECT_EQ(cache.find("APP.PROC", 4), nullptr);
}

TEST(ProcCache, RemovalMovesTheLastEntryIntoTheGap) {
  cliProcCache cache;
  cache.store("A", 1);
  cache.store("B", 1);
  cache.store("C", 1);
  EXPECT_TRUE(cache.remove("A", 1));
  EXPECT_FALSE(cache.remove("A", 1));
  ASSERT_EQ(cache.entries.size(), 2u);
  EXPECT_EQ(cache.entries[0].name, "C");
  EXPECT_EQ(cache.entries[1].name, "B");
}

TEST(ProcCache, GrowsInStepsAndIgnoresLongNames) {
  cliProcCache cache;
  for (int i = 0; i < 101; ++i) cache.store("P" + std::to_string(i), 1);
  EXPECT_EQ(cache.limit, 2 * cliProcCache::growth);
  const std::string longName(cliProcCache::maxName + 1, 'X');
  EXPECT_EQ(cache.find(longName, 1), nullptr);
  cache.clear();
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_EQ(cache.limit, 0u);
}

}  // namespace
}  // namespace zn8
