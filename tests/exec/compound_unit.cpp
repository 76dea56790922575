// While a compound statement is open, its members and the other statements of the connection keep
// to its rules.
#include <gmock/gmock.h>

#include "api/handle_table.h"
#include "blocks/handles.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

using drda::CodePoint;

// Puts a connection into an open compound block by setting the driver's own fields, with no BEGIN
// COMPOUND sent, and checks which calls are then refused with HY010. SetUp finds the internal
// connection behind the ODBC handle, open() marks it as being in a block with an owner, and
// TearDown clears those marks before the connection goes. One test covers preparing statements,
// the other the limit on executions.
class Compound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString())));
    connection = findConnection(connectionNumber(SQL_HANDLE_DBC, dbc));
    ASSERT_TRUE(connection);
  }
  void TearDown() override {
    connection->fCompoundOpen = false;
    connection->compoundBlock = {};
  }

  cliStmt& statementOf(SQLHSTMT handle) { return *CLI_dstLookupStmt(*connection, valueOf(handle)); }

  // Sets the owner and the phase and leaves the limit alone, so a test that needs one writes
  // statementLimit itself. A second call moves the same block to its other phase.
  void open(SQLHSTMT owner, bool preparingMembers) {
    connection->fCompoundOpen = true;
    connection->compoundBlock.pOwner = &statementOf(owner);
    connection->compoundBlock.fMembersPrepared = preparingMembers;
  }

  ScriptedServer server;
  Env env;
  Dbc dbc{env};
  cliDbc* connection = nullptr;
};

TEST_F(Compound, OnlyItsOwnerEndsItAndOthersWaitWhileItsMembersArePrepared) {
  Stmt owner(dbc);
  Stmt other(dbc);
  open(owner, true);
  EXPECT_EQ(SQLPrepare(other, sqlText("INSERT INTO t VALUES (1)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(other.sqlstate(), "HY010");
  // Being the owner is not enough in this phase: its insert is refused like the other statement's,
  // and just its END COMPOUND is taken.
  EXPECT_EQ(SQLPrepare(owner, sqlText("INSERT INTO t VALUES (1)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(owner.sqlstate(), "HY010");
  EXPECT_EQ(SQLPrepare(owner, sqlText("END COMPOUND"), SQL_NTS), SQL_SUCCESS) << owner.message();

  // Once the members are in, the others may add theirs.
  open(owner, false);
  EXPECT_EQ(SQLPrepare(other, sqlText("INSERT INTO t VALUES (1)"), SQL_NTS), SQL_SUCCESS)
      << other.message();
}

TEST_F(Compound, NoMoreMembersRunThanItsLimit) {
  Stmt owner(dbc);
  Stmt member(dbc);
  open(owner, false);
  // The limit counts executions, not statements: one prepared insert runs twice and is refused the
  // third time.
  connection->compoundBlock.statementLimit = 2;
  SQLINTEGER value = 1;
  ASSERT_EQ(SQLBindParameter(member, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                             nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(member, sqlText("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS)
      << member.message();
  server.forgetRequests();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(member))) << member.message();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(member))) << member.message();
  EXPECT_EQ(SQLExecute(member), SQL_ERROR);
  EXPECT_EQ(member.sqlstate(), "HY010");
  // The refusal happens before anything is sent, so the third execution leaves no request.
  EXPECT_EQ(server.requests(CodePoint::EXCSQLSTT).size(), 2u);
}

}  // namespace
}  // namespace zn8::test
