// A branch's conversation with Derby, recorded and replayed with the result code of one XA reply
// taken out or spoilt: the verb that it answered fails as a damaged conversation, never as done.
#include <gmock/gmock.h>
#include <unistd.h>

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

struct SpoiltXaReply {
  const char* name;
  size_t verb;  // the step whose reply is spoilt: counted over the XA verbs alone, from 0
  std::function<void(scripted::Objects&)> spoil;
};

TEST(SpoiltXaReplies, AVerbWhoseReplyLacksItsResultFailsAsADamagedConversation) {
  Derby& derby = Derby::shared();
  {
    Env env;
    Dbc setup(env);
    ASSERT_EQ(driverConnect(setup, derby.connectionString()), SQL_SUCCESS) << setup.message();
    Stmt create(setup);
    SQLExecDirect(create, sqlText("CREATE TABLE spoilt_xa (id INTEGER)"), SQL_NTS);
  }
  const uint16_t derbyPort = uint16_t(std::stoi(derby.port()));
  std::vector<std::string> replies;
  {
    Relay relay(derbyPort);
    const BranchOutcome whole = runBranch(throughRelay(derby.connectionString(), derbyPort, relay),
                                          "spoilt_xa", "spoilt-" + std::to_string(getpid()));
    ASSERT_THAT(whole.codes, ElementsAreArray(std::vector<int>(std::size(branchSteps), XA_OK)));
    replies = relay.firstReplies();
  }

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

}  // namespace
}  // namespace zn8::test
