// With GET2CONNECTIONS=0 a shared set opens its update connection only when a logical connection
// first changes something, and that connection gets the SETs recorded before it existed.
#include "conn/shared/shared_fixture.h"

namespace zn8::test {
namespace {

const auto* const settings =
    ::testing::AddGlobalTestEnvironment(new MultiConnectSettings("GET2CONNECTIONS=0\n"));

TEST_F(SharedConnections, TheUpdateConnectionOpensOnFirstNeedWithTheSetsBeforeIt) {
  watcher->exec("CREATE TABLE late_schema.shared_rows (id INT, who VARCHAR(20))");
  {
    Environment app;
    auto first = app.connect();
    auto second = app.connect();
    EXPECT_EQ(first->scalar("SELECT COUNT(*) FROM shared_rows"), "0");
    EXPECT_EQ(sessions(), 1);
    second->exec("SET SCHEMA late_schema");
    second->exec("INSERT INTO shared_rows VALUES (1, 'second')");
    EXPECT_EQ(sessions(), 2);
    EXPECT_EQ(watcher->scalar("SELECT who FROM late_schema.shared_rows"), "second");
  }
  watcher->exec("DROP TABLE late_schema.shared_rows");
  watcher->exec("DROP SCHEMA late_schema RESTRICT");
}

}  // namespace
}  // namespace zn8::test
