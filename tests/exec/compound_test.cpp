// Compound statements against the scripted server: the members between BEGIN COMPOUND and END
// COMPOUND are queued and travel as one block when it ends.
#include <gmock/gmock.h>

#include <map>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

class CompoundBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("INSERT", {.status = {.rowCount = 1}});
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    owner = std::make_unique<Stmt>(dbc);
    member = std::make_unique<Stmt>(dbc);
    server.forgetRequests();
  }

  SQLRETURN run(Stmt& stmt, const char* text) {
    return SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  }

  // The commands of each exchange that the block caused.
  std::vector<std::vector<CodePoint>> exchanges() const {
    std::map<size_t, std::vector<CodePoint>> byExchange;
    for (const ReceivedRequest& request : server.requests()) {
      byExchange[request.exchange].push_back(request.command);
    }
    std::vector<std::vector<CodePoint>> all;
    for (auto& [exchange, commands] : byExchange) all.push_back(commands);
    return all;
  }

  ScriptedServer server{ServerIdentity::host()};
  Env env;
  Dbc dbc{env};
  std::unique_ptr<Stmt> owner, member;
};

TEST_F(CompoundBlocks, TheMembersTravelTogetherWhenTheBlockEnds) {
  for (const char* begin : {"BEGIN COMPOUND NOT ATOMIC STATIC", "BEGIN COMPOUND ATOMIC STATIC"}) {
    SCOPED_TRACE(begin);
    server.forgetRequests();
    ASSERT_EQ(run(*owner, begin), SQL_SUCCESS) << owner->message();
    ASSERT_EQ(run(*member, "INSERT INTO t VALUES (1)"), SQL_SUCCESS) << member->message();
    ASSERT_EQ(run(*member, "INSERT INTO t VALUES (2)"), SQL_SUCCESS) << member->message();
    for (const ReceivedRequest& request : server.requests()) {
      EXPECT_THAT(request.sql, ::testing::Not(::testing::HasSubstr("INSERT")))
          << "no member is sent before the block ends";
    }
    ASSERT_EQ(run(*owner, "END COMPOUND"), SQL_SUCCESS) << owner->message();
    const auto sent = exchanges();
    ASSERT_FALSE(sent.empty());
    const auto& block = sent.back();
    EXPECT_EQ(std::ranges::count(block, CodePoint::EXCSQLIMM), 2) << "both members at the end";
    EXPECT_EQ(std::ranges::count(block, CodePoint::BGNATMCHN),
              std::string(begin).find("NOT") == std::string::npos ? 1 : 0);
    SQLLEN rows = -1;
    EXPECT_EQ(SQLRowCount(*owner, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 2);
  }
}

TEST_F(CompoundBlocks, OnlyAnOpenBlockEnds) {
  EXPECT_EQ(run(*owner, "END COMPOUND"), SQL_ERROR);
  EXPECT_EQ(owner->sqlstate(), "HY010");
}

}  // namespace
}  // namespace zn8::test
