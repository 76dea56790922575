// The completion of an array of parameter sets, given replies that the server would not send.
#include <gmock/gmock.h>

#include <optional>

#include "platform/sqlcode.h"
#include "request/driver_connection.h"

namespace zn8 {
namespace {

// Differs from every status that the tests expect, so an element that still holds it was not
// written.
constexpr SQLUSMALLINT untouched = 99;

// Calls the completion callback directly with hand-built replies, so a test can pass more or fewer
// of them than the array has sets.
class ArrayCompletion : public DriverConnection {
 protected:
  void SetUp() override {
    connect();
    handle.emplace(hdbc);
    stmt = &statementOf(*handle);
    stmt->sStmtType = StmtType::Insert;
    stmt->flState.set(cliStmtState::Prepared);
    // Three sets against five status elements: the last two show whether the completion writes
    // past the array.
    stmt->pAPD->uiArraySize = 3;
    stmt->pIPDExternal->pArrayStatusPtr = statuses;
    stmt->pIPDExternal->pRowsProcessedPtr = &processed;
    dbc->pRequestDiag = &stmt->diag;
    dbc->flReplyStatus.clear();
    dbc->pConHandle->replyInfo.clear();
  }
  // The connection points into the statement's diagnostics, so the link is cut here, before
  // `handle` is destroyed.
  void TearDown() override {
    dbc->pRequestDiag = nullptr;
    dbc->replyQueue.reset();
  }

  // `sqlerrd[2]` carries the set's count of changed rows. It is assigned last so that filling the
  // sqlca from the sqlcode cannot replace it.
  static sqlca row(int32_t sqlcode, int32_t changed = 1) {
    sqlca ca = emptySqlca();
    if (sqlcode != 0) sqlzSqlcodeToSqlca(ca, "arrays", sqlcode, {"KEY"});
    ca.sqlerrd[2] = changed;
    return ca;
  }

  // The statement is found through the reply queue, so a test appends an Execute entry first if
  // the replies are to reach `stmt`.
  Zrc complete(std::initializer_list<sqlca> rows, bool whole = false) {
    const std::vector<sqlca> all(rows);
    return CLI_sqlCompleteArrayInputCallback(*dbc->pConHandle, all, whole, Zrc::Ok);
  }

  // Gives 0 if the field cannot be read, which no real row number equals, as they start at 1.
  int64_t rowNumberOf(SQLSMALLINT record) {
    SQLLEN number = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, *handle, record, SQL_DIAG_ROW_NUMBER, &number, 0, nullptr);
    return number;
  }

  // Optional because a statement needs a connected `hdbc`, which exists only once SetUp has run;
  // `stmt` points to what this handle owns.
  std::optional<Stmt> handle;
  cliStmt* stmt = nullptr;
  SQLUSMALLINT statuses[5] = {untouched, untouched, untouched, untouched, untouched};
  SQLULEN processed = 0;
};

TEST_F(ArrayCompletion, AFailingSetIsReportedWithItsRowAndTheOthersAreCounted) {
  dbc->replyQueue.append(stmt, cliReplyKind::Execute);
  complete({row(0, 1), row(-803, 0), row(0, 1)});
  EXPECT_THAT(statuses, testing::ElementsAre(SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS,
                                             untouched, untouched));
  EXPECT_TRUE(dbc->flReplyStatus.has(ReplyStatus::Error));
  // The sum over the sets: 1 + 0 + 1.
  EXPECT_EQ(stmt->iRowCount, 2);
  ASSERT_EQ(stmt->diag.records.size(), 1U);
  // The second set is row 2 in the diagnostics, which count from 1, but key 1 in `rowSqlcodes`,
  // which counts from 0.
  EXPECT_EQ(rowNumberOf(1), 2);
  EXPECT_EQ(stmt->rowSqlcodes.at(1), -803);
}

TEST_F(ArrayCompletion, RepliesBeyondTheArrayTouchNothingOutsideIt) {
  dbc->replyQueue.append(stmt, cliReplyKind::Execute);
  // The fourth and fifth replies have no set, so their -803 and 100 must leave neither a status
  // nor a record.
  complete({row(0), row(0), row(0), row(-803), row(100)});
  EXPECT_THAT(statuses, testing::ElementsAre(SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                             SQL_PARAM_SUCCESS, untouched, untouched));
  EXPECT_EQ(stmt->rowSqlcodes.size(), 3U);
  EXPECT_TRUE(stmt->diag.records.empty());
}

TEST_F(ArrayCompletion, SkippedSetsAreUnusedAndNoDataIsAWarning) {
  SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  stmt->pAPD->pArrayStatusPtr = operations;
  dbc->replyQueue.append(stmt, cliReplyKind::Execute);
  // Two replies serve three sets, as the ignored one gets none: the 100 belongs to the third set,
  // hence row number 3 below.
  complete({row(0), row(100, 0)});
  // `operations` is local to the test, so the descriptor must not keep pointing to it.
  stmt->pAPD->pArrayStatusPtr = nullptr;
  EXPECT_THAT(statuses, testing::ElementsAre(SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED,
                                             SQL_PARAM_SUCCESS_WITH_INFO, untouched, untouched));
  EXPECT_EQ(rowNumberOf(1), 3);
  EXPECT_TRUE(dbc->flReplyStatus.has(ReplyStatus::Warning));
}

TEST_F(ArrayCompletion, ARefusedArrayLeavesEverySetUnknown) {
  dbc->replyQueue.append(stmt, cliReplyKind::Execute);
  sqlca& whole = *dbc->pConHandle->pSqlca;
  // The sqlca for the whole array lives in the connection and counts only with the HasSqlca flag
  // set.
  whole = row(-803, 0);
  dbc->pConHandle->replyInfo.set(ReplyInfo::HasSqlca);
  // With `whole` set, the -803 among the rows marks no set as failed; the single record stands for
  // the array.
  complete({row(0), row(-803), row(0)}, true);
  EXPECT_THAT(statuses, testing::ElementsAre(SQL_PARAM_DIAG_UNAVAILABLE, SQL_PARAM_DIAG_UNAVAILABLE,
                                             SQL_PARAM_DIAG_UNAVAILABLE, untouched, untouched));
  // All three sets count as processed even though their outcome is unknown.
  EXPECT_EQ(processed, 3U);
  EXPECT_TRUE(dbc->flReplyStatus.has(ReplyStatus::Error));
  EXPECT_EQ(stmt->diag.records.size(), 1U);
}

// Each set's row count goes where the execution made room for them, and nowhere else: not past
// the sets of the array, and not at all where there is no room.
TEST_F(ArrayCompletion, EachSetsRowCountIsKeptWhereTheExecutionMadeRoom) {
  for (const size_t room : {size_t{3}, size_t{0}}) {
    stmt->pRowCounts.assign(room, 0);
    dbc->replyQueue.append(stmt, cliReplyKind::Execute);
    // The fourth reply's 7 is beyond the array, so three places receive 2, 0 and 5.
    complete({row(0, 2), row(-803, 0), row(0, 5), row(0, 7)});
    // Both passes share one statement, so the queue entry and the -803 record are cleared before
    // the next.
    dbc->replyQueue.reset();
    CLI_errClearDiags(stmt->diag);
    const std::vector<uint32_t> counts(stmt->pRowCounts.begin(), stmt->pRowCounts.end());
    const std::vector<uint32_t> expected =
        room == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{2, 0, 5};
    EXPECT_EQ(counts, expected);
  }
}

TEST_F(ArrayCompletion, AReplyThatNothingWaitsForIsCompletedWithoutAStatement) {
  // Nothing was appended, so the position must be the same afterwards: the completion consumes no
  // entry.
  const size_t next = dbc->replyQueue.nextReply();
  EXPECT_EQ(complete({row(0), row(-803)}), Zrc::Ok);
  EXPECT_EQ(dbc->replyQueue.nextReply(), next);
  EXPECT_THAT(statuses, testing::Each(untouched));
  EXPECT_TRUE(stmt->diag.records.empty());
}

}  // namespace
}  // namespace zn8
