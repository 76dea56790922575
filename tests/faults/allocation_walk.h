// The walk that fails each allocation of a conversation in turn, one more each run: what the
// calls said, how the run must end when one of them ran out of memory, and the handles' opening
// and freeing around the conversation.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "faults/conversation.h"
#include "platform/os/memory.h"
#include "support/odbc.h"

namespace zn8::test {

inline size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The scripted server runs in this process, and closes its end of a connection a moment after the
// driver has closed its own: the count is given that moment to come down to `expected`.
inline size_t settledDescriptors(size_t expected) {
  size_t count = openDescriptors();
  for (int wait = 0; count > expected && wait < 200; ++wait) {
    usleep(10000);
    count = openDescriptors();
  }
  return count;
}

// The calls of a conversation, each with what it returned; a conversation stops at the first call
// that fails. What it read goes into `seen`, so that a run that met no failure can be compared with
// one that ran clean.
struct Step {
  std::string name;
  SQLRETURN rc = SQL_SUCCESS;
  std::string sqlstate;
};

struct Story {
  std::vector<Step> steps;
  std::string seen;
  // Said by a conversation that disarms the failure itself before its end, to read back on
  // connections of its own what it was told was done: whether the failure came before that.
  std::optional<bool> failureMet;

  bool note(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    const auto all = handle ? diagnosticsOf(type, handle) : std::vector<Diagnostic>{};
    steps.push_back({name, rc, all.empty() ? "" : all.front().sqlstate});
    return SQL_SUCCEEDED(rc);
  }

  std::string told() const {
    std::string text;
    for (const Step& step : steps)
      text += step.name + " " + std::to_string(step.rc) + " " + step.sqlstate + "\n";
    return text;
  }
};

// Whether the connection is known to be gone once the call that failed has returned; then its
// statement, the connection and the environment are freed, each noted.
inline void noteTheEnd(Story& story, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  if (dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    story.steps.push_back({"dead", SQL_SUCCESS, dead == SQL_CD_TRUE ? "yes" : "no"});
  }
  // A free or a disconnect that ran out of memory left its handle as it was, to be tried again.
  if (stmt &&
      !story.note("free stmt", SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_STMT, stmt)) {
    story.note("free stmt again", SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_HANDLE_STMT, stmt);
  }
  if (dbc) {
    if (!story.note("disconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc) &&
        story.steps.back().sqlstate == "HY001") {
      story.note("disconnect again", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
    }
    story.note("free dbc", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_ENV, env);
  }
  if (env) story.note("free env", SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_HANDLE_ENV, nullptr);
}

// The first call that fails says HY001, and those after it at most that the connection went with
// it, which the connection says as soon as the call that lost it returns. The handles are freed
// whatever came before. A run that met no failure fails no call, and reads what a clean run read.
inline void expectOutOfMemoryReported(const Story& story, bool failed, const std::string& clean) {
  const std::string told = story.told();
  const auto& steps = story.steps;
  const auto firstFailure = std::find_if(steps.begin(), steps.end(), [](const Step& step) {
    return !SQL_SUCCEEDED(step.rc) && step.rc != SQL_NO_DATA;
  });
  if (firstFailure == steps.end()) {
    // Met or not, a failure that was absorbed must leave what was read as it should be.
    EXPECT_EQ(story.seen, clean) << told;
    return;
  }
  ASSERT_TRUE(failed) << "a run that met no failure ends well:\n" << told;
  if (firstFailure->name == "env") return;  // no handle to hold the reason
  ASSERT_EQ(firstFailure->sqlstate, "HY001") << told;
  const auto dead = std::find_if(steps.begin(), steps.end(),
                                 [](const Step& step) { return step.name == "dead"; });
  const bool knownDead = dead != steps.end() && dead->sqlstate == "yes";
  for (auto later = firstFailure + 1; later != steps.end(); ++later) {
    if (SQL_SUCCEEDED(later->rc)) continue;
    EXPECT_THAT(later->sqlstate, testing::MatchesRegex("HY001|08...|40003")) << told;
    if (later->sqlstate == "40003" || later->sqlstate == "08S01") {
      EXPECT_TRUE(knownDead) << "lost late:\n" << told;
    }
  }
  for (const Step& step : steps) {
    if (step.name.ends_with("again") || step.name == "free dbc" || step.name == "free env") {
      EXPECT_EQ(step.rc, SQL_SUCCESS) << told;
    }
  }
}

// The handles of a conversation with a scripted server, each allocation and the connect noted;
// false when one failed.
inline bool openNoted(Story& story, SQLHENV& env, SQLHDBC& dbc, SQLHSTMT& stmt,
                      const std::string& connectionString) {
  return story.note("env", SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV,
                    env) &&
         story.note("version",
                    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0),
                    SQL_HANDLE_ENV, env) &&
         story.note("dbc", SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env) &&
         story.note("connect", driverConnect(dbc, connectionString + "AUTOCOMMIT=0;"),
                    SQL_HANDLE_DBC, dbc) &&
         story.note("stmt", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);
}

// The walks of the program so far, each of whose figures goes into its report.
inline int walksRecorded = 0;

// Runs `conversation` with one more allocation failing each time, until a run meets none.
template <class Conversation>
void failEachAllocationInTurn(const Conversation& conversation, uint64_t allocations = 100) {
  const Story clean = conversation(0);
  ASSERT_EQ(CLI_memBlockCount(), 0U) << clean.told();
  for (const Step& step : clean.steps) {
    ASSERT_TRUE(SQL_SUCCEEDED(step.rc) || step.rc == SQL_NO_DATA) << clean.told();
  }
  const size_t descriptors = openDescriptors();
  uint64_t ordinal = 1;
  for (;; ++ordinal) {
    SCOPED_TRACE("allocation " + std::to_string(ordinal));
    CLI_memFailAfter(ordinal);
    const Story story = conversation(ordinal);
    const bool failed = story.failureMet.value_or(!CLI_memFailurePending());
    CLI_memFailAfter(0);
    ASSERT_EQ(CLI_memBlockCount(), 0U) << story.told();
    ASSERT_LE(settledDescriptors(descriptors), descriptors) << story.told();
    expectOutOfMemoryReported(story, failed, clean.seen);
    if (testing::Test::HasFailure() || !failed) break;
  }
  testing::Test::RecordProperty("allocations of walk " + std::to_string(++walksRecorded),
                                std::to_string(ordinal - 1));
  EXPECT_GT(ordinal, allocations);
}

// A conversation with a scripted server on handles of its own: `work` runs once they are open.
template <class Work>
Story onScripted(const std::string& connectionString, const Work& work) {
  Story story;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (openNoted(story, env, dbc, stmt, connectionString)) work(story, stmt);
  noteTheEnd(story, env, dbc, stmt);
  return story;
}

// The calls of a path shared with the cut replies, noted in a story: a call that returned what
// the path did not expect of it is a step that failed for that reason.
struct NotedSession {
  Story& story;
  SQLHSTMT stmt;

  bool ok(const char* call, SQLRETURN rc) { return story.note(call, rc, SQL_HANDLE_STMT, stmt); }
  bool fail(const char* call, SQLRETURN, const std::string& why) {
    story.steps.push_back({call, SQL_ERROR, why});
    return false;
  }
};

}  // namespace zn8::test
