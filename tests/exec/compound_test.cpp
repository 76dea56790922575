// Compound statements against the scripted server: the members between BEGIN COMPOUND and END
// COMPOUND are queued and travel as one block when it ends.
#include <gmock/gmock.h>

#include <map>

#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

// Runs compound blocks through two statements of one connection and checks what reached the
// scripted server. One statement begins and ends each block, while the other runs the inserts that
// become its members. The server answers an INSERT with one row, so the block's row count tells
// how many members ran. Received requests carry the number of their exchange, and grouping them by
// it shows what travelled together. Some blocks have no limit, others read one from a parameter
// when they begin, and the last test ends a block that was never begun.
class CompoundBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on("INSERT", {.status = {.rowCount = 1}});
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    owner = std::make_unique<Stmt>(dbc);
    member = std::make_unique<Stmt>(dbc);
    // Drops the requests that connecting caused, so that a test sees just its own.
    server.forgetRequests();
  }

  SQLRETURN run(Stmt& stmt, const char* text) {
    return SQLExecDirect(stmt, sqlText(text), SQL_NTS);
  }

  // The commands of each exchange that the block caused.
  std::vector<std::vector<CodePoint>> exchanges() const {
    // The map is ordered by exchange number, so the last element of the result is the latest
    // exchange. The tests take it with back() after END COMPOUND, which needs at least one
    // recorded request.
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
  // The statements are allocated in SetUp, once the connection stands. Declared after dbc, they
  // are freed before it.
  std::unique_ptr<Stmt> owner, member;
};

TEST_F(CompoundBlocks, TheMembersTravelTogetherWhenTheBlockEnds) {
  // Both kinds run on the same two handles, so the second pass also shows that a new block can
  // begin once the one before has ended.
  for (const char* begin : {"BEGIN COMPOUND NOT ATOMIC STATIC", "BEGIN COMPOUND ATOMIC STATIC"}) {
    SCOPED_TRACE(begin);
    server.forgetRequests();
    ASSERT_EQ(run(*owner, begin), SQL_SUCCESS) << owner->message();
    ASSERT_EQ(run(*member, "INSERT INTO t VALUES (1)"), SQL_SUCCESS) << member->message();
    ASSERT_EQ(run(*member, "INSERT INTO t VALUES (2)"), SQL_SUCCESS) << member->message();
    // Other requests may have gone out by now; the rule is that none of them carries a member's
    // text.
    for (const ReceivedRequest& request : server.requests()) {
      EXPECT_THAT(request.sql, ::testing::Not(::testing::HasSubstr("INSERT")))
          << "no member is sent before the block ends";
    }
    ASSERT_EQ(run(*owner, "END COMPOUND"), SQL_SUCCESS) << owner->message();
    const auto sent = exchanges();
    ASSERT_FALSE(sent.empty());
    const auto& block = sent.back();
    EXPECT_EQ(std::ranges::count(block, CodePoint::EXCSQLIMM), 2) << "both members at the end";
    // Just the atomic block is framed by BGNATMCHN. In the first text find gives 15, so 0 is
    // expected; in the second it gives npos, so 1 is.
    EXPECT_EQ(std::ranges::count(block, CodePoint::BGNATMCHN),
              std::string(begin).find("NOT") == std::string::npos ? 1 : 0);
    // The owner reports the sum over its members, 1 + 1. Starting from -1 makes a count that was
    // never written fail.
    SQLLEN rows = -1;
    EXPECT_EQ(SQLRowCount(*owner, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 2);
  }
}

// STOP AFTER takes the number of members from its one parameter; a member beyond it is refused,
// and the block sends the members it holds.
TEST_F(CompoundBlocks, ABlockThatStopsAfterSoManyMembersRefusesTheNext) {
  const char* begin = "BEGIN COMPOUND NOT ATOMIC STATIC STOP AFTER FIRST ? STATEMENTS";
  // The parameter is bound before the begin runs, because the begin reads the limit from it.
  SQLINTEGER limit = 1;
  ASSERT_EQ(SQLBindParameter(*owner, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &limit, 0,
                             nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(run(*owner, begin), SQL_SUCCESS) << owner->message();
  ASSERT_EQ(run(*member, "INSERT INTO t VALUES (1)"), SQL_SUCCESS) << member->message();
  // With a limit of 1 the second member is already one too many. Its refusal leaves the block
  // open: END COMPOUND still succeeds and sends the first member.
  EXPECT_EQ(run(*member, "INSERT INTO t VALUES (2)"), SQL_ERROR);
  EXPECT_EQ(member->sqlstate(), "HY010");
  ASSERT_EQ(run(*owner, "END COMPOUND"), SQL_SUCCESS) << owner->message();
  EXPECT_EQ(std::ranges::count(exchanges().back(), CodePoint::EXCSQLIMM), 1);
}

// A block prepared from a package as one that stops after so many members takes the number from
// its parameter and refuses the member beyond it; a number it can't read is refused at its begin.
TEST_F(CompoundBlocks, ABlockThatStopsAfterItsLimitRefusesTheNextMember) {
  constexpr SQLSMALLINT notAtomicStop = 38;
  std::u16string text = u"BEGIN COMPOUND NOT ATOMIC STATIC STOP AFTER ? STATEMENTS";
  // Prepares the begin on the owner. It is a lambda because every case further down prepares it
  // afresh.
  const auto begin = [&] {
    return SQLJPrepare(*owner, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS, notAtomicStop, 1,
                       1, nullptr);
  };
  ASSERT_EQ(begin(), SQL_SUCCESS) << owner->message();
  // Read as a 16-bit number when the begin executes: members 1 and 2 fit, and member 3 is refused.
  SQLSMALLINT limit = 2;
  ASSERT_EQ(SQLBindParameter(*owner, 1, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 5, 0, &limit,
                             0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(*owner), SQL_SUCCESS) << owner->message();
  EXPECT_EQ(run(*member, "INSERT INTO t VALUES (1)"), SQL_SUCCESS) << member->message();
  EXPECT_EQ(run(*member, "INSERT INTO t VALUES (2)"), SQL_SUCCESS) << member->message();
  EXPECT_EQ(run(*member, "INSERT INTO t VALUES (3)"), SQL_ERROR);
  EXPECT_EQ(member->sqlstate(), "HY010");
  ASSERT_EQ(run(*owner, "END COMPOUND"), SQL_SUCCESS) << owner->message();
  // The refused member adds nothing, so the sum stays at 2.
  SQLLEN rows = -1;
  EXPECT_EQ(SQLRowCount(*owner, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(run(*member, "INSERT INTO t VALUES (4)"), SQL_SUCCESS) << "the limit went with it";

  // A parameter that the begin must refuse. With second set, another parameter is bound although
  // the text has one marker.
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLINTEGER value;
    SQLLEN indicator;
    bool second;
    const char* sqlstate;
  };
  SQLINTEGER value = 0;
  SQLLEN indicator = 0;
  // The last three cases keep 3, a positive number, so that the refusal comes from the indicator,
  // the C type or the extra parameter and not from the value.
  for (const Case& c : {
           Case{"negative", SQL_C_SLONG, -1, 0, false, "22005"},
           Case{"null", SQL_C_SLONG, 3, SQL_NULL_DATA, false, "22005"},
           Case{"text", SQL_C_CHAR, 3, 0, false, "HY003"},
           Case{"two parameters", SQL_C_SLONG, 3, 0, true, "07001"},
       }) {
    SCOPED_TRACE(c.name);
    // Drops the bindings of the limit above or of the case before, so that each case is judged by
    // its own.
    ASSERT_EQ(SQLFreeStmt(*owner, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(begin(), SQL_SUCCESS) << owner->message();
    value = c.value;
    indicator = c.indicator;
    ASSERT_EQ(SQLBindParameter(*owner, 1, SQL_PARAM_INPUT, c.cType, SQL_INTEGER, 10, 0, &value,
                               sizeof value, &indicator),
              SQL_SUCCESS);
    if (c.second) {
      ASSERT_EQ(SQLBindParameter(*owner, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                                 &value, 0, nullptr),
                SQL_SUCCESS);
    }
    EXPECT_EQ(SQLExecute(*owner), SQL_ERROR);
    EXPECT_EQ(owner->sqlstate(), c.sqlstate);
    EXPECT_EQ(run(*owner, "END COMPOUND"), SQL_ERROR) << "no block was begun";
  }
}

TEST_F(CompoundBlocks, OnlyAnOpenBlockEnds) {
  EXPECT_EQ(run(*owner, "END COMPOUND"), SQL_ERROR);
  EXPECT_EQ(owner->sqlstate(), "HY010");
}

}  // namespace
}  // namespace zn8::test
