// The procedure cache: one entry for each procedure and parameter count.
#include <gmock/gmock.h>

#include "blocks/handles.h"
#include "exec/procedure_cache.h"
#include "request/request.h"
#include "support/unit/blocks.h"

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

// A description of every parameter of a procedure gives the markers of a CALL with literal
// arguments theirs, in order; the return value's marker has an entry only when it counts as a
// parameter.
TEST(ProcCache, TheMarkersOfACallWithLiteralsTakeTheirPlacesDescriptions) {
  cliEnv env;
  StartedDbc dbc(env, 1);
  StartedStmt stmt(dbc, 0);
  stmt.fReturnMarker = true;
  cliScanInfo& info = stmt.scanInfo;
  info.markerCount = 4;  // the return value's marker, then three arguments
  info.literalCount = 1;
  info.literalBitmap = {1u << 2};  // the third marker, the second argument
  const auto described = [](std::initializer_list<SqlddType> types) {
    dataDescriptor dd;
    for (const SqlddType type : types) dd.entries.push_back({.type = type});
    return dd;
  };
  const auto typesOf = [](const SharedDD& dd) {
    std::vector<SqlddType> types;
    for (const DDEntry& entry : dd->entries) types.push_back(entry.type);
    return types;
  };
  const SqlddType a = nullable(SQLDD_INT4_LE), b = nullable(SQLDD_VCMIXED),
                  c = nullable(SQLDD_INT2_LE), r = nullable(SQLDD_INT8_LE);
  EXPECT_EQ(typesOf(CLI_stpCompactCallParamDD(stmt, described({a, b, c}))),
            (std::vector<SqlddType>{a, c}));
  stmt.stmtOptions.fCallRetValAsParm = true;
  EXPECT_EQ(typesOf(CLI_stpCompactCallParamDD(stmt, described({r, a, b, c}))),
            (std::vector<SqlddType>{r, a, c}));
  info.literalCount = 0;
  EXPECT_EQ(CLI_stpCompactCallParamDD(stmt, described({r, a, b, c})), nullptr);
}

}  // namespace
}  // namespace zn8
