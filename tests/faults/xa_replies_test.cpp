// A branch's conversation with Derby, recorded and replayed with the result code of one XA reply
// taken out or spoilt: the verb that it answered fails as a damaged conversation, never as done.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "faults/conversation.h"
#include "faults/recording.h"
#include "faults/xa_branch.h"
#include "support/derby.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;
using ::testing::Not;

// The reply's parameters, changed by `spoil`.
void spoilReply(SentObject& reply, const std::function<void(scripted::Objects&)>& spoil) {
  scripted::Objects parameters = scripted::parseObjects(reply.data);
  spoil(parameters);
  reply.data.clear();
  for (const scripted::Object& parameter : parameters) reply.data += parameter.encoded();
}

void dropResultCode(scripted::Objects& parameters) {
  std::erase_if(parameters,
                [](const scripted::Object& p) { return p.codePoint == drda::XARETVAL; });
}

void cutResultCode(scripted::Objects& parameters) {
  for (scripted::Object& parameter : parameters) {
    if (parameter.codePoint == drda::XARETVAL) parameter.data.resize(2);
  }
}

// The replies that Derby gives a whole branch on a table of its own, as the relay kept them; a
// failure is added where the branch did not complete.
std::vector<std::string> recordedBranch(const std::string& table, Ending ending) {
  Derby& derby = Derby::shared();
  {
    Env env;
    Dbc setup(env);
    EXPECT_EQ(driverConnect(setup, derby.connectionString()), SQL_SUCCESS) << setup.message();
    Stmt create(setup);
    SQLExecDirect(create, sqlText("CREATE TABLE " + table + " (id INTEGER)"), SQL_NTS);
  }
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  Relay relay(derbyPort);
  const BranchOutcome whole = runBranch(throughRelay(derby.connectionString(), derbyPort, relay),
                                        table, table + "-" + std::to_string(getpid()), ending);
  const size_t steps =
      ending == Ending::Committed ? std::size(branchSteps) : std::size(rolledBackSteps);
  EXPECT_THAT(whole.codes, ElementsAreArray(std::vector<int>(steps, XA_OK)));
  return relay.firstReplies();
}

struct SpoiltXaReply {
  const char* name;
  size_t verb;  // the step whose reply is spoilt: counted over the XA verbs alone, from 0
  std::function<void(scripted::Objects&)> spoil;
};

TEST(SpoiltXaReplies, AVerbWhoseReplyLacksItsResultFailsAsADamagedConversation) {
  Derby& derby = Derby::shared();
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  const std::vector<std::string> replies = recordedBranch("spoilt_xa", Ending::Committed);
  ASSERT_FALSE(testing::Test::HasFailure());

  const SpoiltXaReply cases[] = {
      {"the start's result code is taken out", 0, dropResultCode},
      {"the prepare's result code is taken out", 2, dropResultCode},
      {"the commit's result code is taken out", 3, dropResultCode},
      {"the commit's result code is cut short", 3, cutResultCode},
  };
  for (const SpoiltXaReply& spoilt : cases) {
    SCOPED_TRACE(spoilt.name);
    std::vector<SentExchange> recording = exchangesOf(replies);
    spoilReply(nthObject(recording, drda::SYNCCRD, spoilt.verb), spoilt.spoil);
    ScriptedServer server;
    server.replay(std::move(recording));
    const BranchOutcome outcome = runBranch(
        onPort(derby.connectionString(), derbyPort, server.port()), "spoilt_xa", "replayed");

    // The steps before it succeed as they did; the spoilt one is the last.
    const size_t failing = spoilt.verb == 0 ? 0 : spoilt.verb + 1;
    std::vector<int> expected(failing, XA_OK);
    expected.push_back(XAER_RMFAIL);
    EXPECT_THAT(outcome.codes, ElementsAreArray(expected)) << branchSteps[failing];
    EXPECT_THAT(outcome.sqlstates, Contains(MatchesRegex("08...")));
  }
}

// The replies of a branch that is rolled back and then recovered, with one XA reply lost or
// repeated: a verb that is answered by a reply to another request fails as a damaged
// conversation, a link that was up and broke, and takes nothing from that reply.
TEST(SpoiltXaReplies, AVerbAnsweredByAnotherVerbsReplyFailsAsADamagedConversation) {
  Derby& derby = Derby::shared();
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  const std::vector<std::string> replies = recordedBranch("strayed_xa", Ending::RolledBack);
  ASSERT_FALSE(testing::Test::HasFailure());
  // The exchange whose reply holds the `nth` SYNCCRD.
  const auto exchangeOfReply = [](std::vector<SentExchange>& recording, size_t nth) {
    const SentObject& reply = nthObject(recording, drda::SYNCCRD, nth);
    return std::ranges::find_if(recording, [&](const SentExchange& exchange) {
      return std::ranges::any_of(exchange, [&](const SentObject& o) { return &o == &reply; });
    });
  };
  constexpr size_t rollback = 2, recover = 3;  // counted over the XA verbs alone
  const struct {
    const char* name;
    std::function<void(std::vector<SentExchange>&)> spoil;
    size_t failing;  // the step that fails, in rolledBackSteps
  } cases[] = {
      {"the rollback's reply is lost, so the recover's answers it",
       [&](auto& recording) { recording.erase(exchangeOfReply(recording, rollback)); }, 3},
      {"the rollback's reply comes again in the recover's place",
       [&](auto& recording) {
         *exchangeOfReply(recording, recover) = *exchangeOfReply(recording, rollback);
       },
       4},
  };
  for (const auto& spoilt : cases) {
    SCOPED_TRACE(spoilt.name);
    std::vector<SentExchange> recording = exchangesOf(replies);
    spoilt.spoil(recording);
    ScriptedServer server;
    server.replay(std::move(recording));
    const BranchOutcome outcome =
        runBranch(onPort(derby.connectionString(), derbyPort, server.port()), "strayed_xa",
                  "replayed", Ending::RolledBack);
    std::vector<int> expected(spoilt.failing, XA_OK);
    expected.push_back(XAER_RMFAIL);
    EXPECT_THAT(outcome.codes, ElementsAreArray(expected)) << rolledBackSteps[spoilt.failing];
    EXPECT_THAT(outcome.sqlstates, Contains(MatchesRegex("08S01|40003")));
    EXPECT_THAT(outcome.sqlstates, Not(Contains("08001")));
  }
}

}  // namespace
}  // namespace zn8::test
