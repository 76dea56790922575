// A branch's conversation with Derby, recorded and replayed with the result code of one XA reply
// taken out or spoilt: the verb that it answered fails as a damaged conversation, never as done.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "faults/conversation.h"
#include "faults/recording.h"
#include "support/derby.h"
#include "zn8xa.h"

namespace zn8::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// The verbs of one branch on an XA connection, in order: each one's XA code (an insert counts
// XA_OK when it succeeds) up to the first that fails, and the connection's SQLSTATEs after it.
struct BranchOutcome {
  std::vector<int> codes;
  std::vector<std::string> sqlstates;
};

const char* const branchSteps[] = {"start", "insert", "end", "prepare", "commit"};

BranchOutcome runBranch(const std::string& connectionString, const std::string& gtrid) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  SQLSetConnectAttr(dbc, SQL_ATTR_CONNECT_WITH_XA, SQLPOINTER(1), 0);
  BranchOutcome outcome;
  if (driverConnect(dbc, connectionString) != SQL_SUCCESS) {
    ADD_FAILURE() << dbc.message();
    return outcome;
  }
  SQLPOINTER table = nullptr;
  SQLGetConnectAttr(dbc, SQL_ATTR_GET_XA_RESOURCE, &table, 0, nullptr);
  const auto& verbs = *static_cast<const zn8XaResourceTable*>(table);
  XID xid{};
  xid.formatID = 4713;
  xid.gtrid_length = long(gtrid.size());
  xid.bqual_length = 1;
  std::memcpy(xid.data, gtrid.data(), gtrid.size());
  xid.data[gtrid.size()] = 'b';
  const std::function<int()> steps[] = {
      [&] { return verbs.start(dbc, &xid, TMNOFLAGS); },
      [&] {
        Stmt stmt(dbc);
        const SQLRETURN rc =
            SQLExecDirect(stmt, sqlText("INSERT INTO spoilt_xa VALUES (1)"), SQL_NTS);
        return rc == SQL_SUCCESS ? XA_OK : XAER_PROTO;
      },
      [&] { return verbs.end(dbc, &xid, TMSUCCESS); },
      [&] { return verbs.prepare(dbc, &xid); },
      [&] { return verbs.commit(dbc, &xid, TMNOFLAGS); },
  };
  for (const auto& step : steps) {
    outcome.codes.push_back(step());
    if (outcome.codes.back() != XA_OK) break;
  }
  for (const Diagnostic& record : dbc.diagnostics()) outcome.sqlstates.push_back(record.sqlstate);
  SQLDisconnect(dbc);
  return outcome;
}

std::string withPort(std::string text, const std::string& port, uint16_t instead) {
  const std::string given = "PORT=" + port + ";";
  return text.replace(text.find(given), given.size(), "PORT=" + std::to_string(instead) + ";");
}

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
    const BranchOutcome whole =
        runBranch(withPort(derby.connectionString(), derby.port(), relay.port()),
                  "spoilt-" + std::to_string(getpid()));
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
    const BranchOutcome outcome =
        runBranch(withPort(derby.connectionString(), derby.port(), server.port()), "replayed");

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
