// A recorded conversation replayed with its replies out of step with the requests: objects dropped,
// repeated or given to another request. The call whose reply is spoiled fails with the SQLSTATE of
// a damaged conversation; no call believes such a reply, and no row comes twice or goes missing.
#include <gmock/gmock.h>

#include <functional>

#include "faults/conversation.h"

namespace zn8::test {
namespace {

using drda::CodePoint;
using Recording = std::vector<SentExchange>;

// Where the reply to a request lies in a recording.
struct Place {
  size_t exchange = 0;
  uint16_t correlator = 0;
};

// The `nth` request of its kind, counted from 0. The exchanges of the server are counted over all
// connections, so the recording must be of the server's first one.
Place placeOf(const ScriptedServer& server, CodePoint command, size_t nth = 0) {
  const std::vector<ReceivedRequest> all = server.requests();
  size_t exchange = SIZE_MAX;
  uint16_t correlator = 0;
  for (const ReceivedRequest& request : all) {
    correlator = request.exchange == exchange ? correlator + 1 : 1;
    exchange = request.exchange;
    if (request.command == command && nth-- == 0) return {exchange, correlator};
  }
  throw std::logic_error("no such request");
}

SentExchange& objectsAt(Recording& recording, Place place) { return recording.at(place.exchange); }

bool answers(const SentObject& object, Place place) {
  return object.correlator == place.correlator;
}

void drop(Recording& recording, Place place, CodePoint object) {
  std::erase_if(objectsAt(recording, place), [&](const SentObject& sent) {
    return answers(sent, place) && sent.codePoint == object;
  });
}

void repeat(Recording& recording, Place place, CodePoint object) {
  SentExchange& objects = objectsAt(recording, place);
  const auto found = std::ranges::find_if(objects, [&](const SentObject& sent) {
    return answers(sent, place) && sent.codePoint == object;
  });
  objects.insert(found + 1, *found);
}

// The objects that answer one request, and the rest of its exchange.
std::pair<SentExchange, SentExchange> split(const SentExchange& objects, Place place) {
  std::pair<SentExchange, SentExchange> parts;
  for (const SentObject& sent : objects)
    (answers(sent, place) ? parts.first : parts.second).push_back(sent);
  return parts;
}

// Each of two requests gets the other's reply, where the other's was.
void swapReplies(Recording& recording, Place one, Place other) {
  auto [ofOne, _] = split(objectsAt(recording, one), one);
  auto [ofOther, __] = split(objectsAt(recording, other), other);
  const auto giveTo = [&](Place place, SentExchange given) {
    SentExchange& objects = objectsAt(recording, place);
    auto at = std::ranges::find_if(objects, [&](const SentObject& s) { return answers(s, place); });
    const ptrdiff_t offset = at - objects.begin();
    std::erase_if(objects, [&](const SentObject& sent) { return answers(sent, place); });
    for (SentObject& sent : given) sent.correlator = place.correlator;
    objects.insert(objects.begin() + offset, given.begin(), given.end());
  };
  giveTo(one, std::move(ofOther));
  giveTo(other, std::move(ofOne));
}

struct FaultCase {
  const char* name;
  std::function<void(const ScriptedServer&, Recording&)> spoil;
  const char* failingCall;
};

const FaultCase faultCases[] = {
    {"the commit lacks its end of the unit of work",
     [](const ScriptedServer& server, Recording& recording) {
       drop(recording, placeOf(server, drda::RDBCMM), drda::ENDUOWRM);
     },
     "commit"},
    {"the commit's reply comes twice",
     [](const ScriptedServer& server, Recording& recording) {
       const Place commit = placeOf(server, drda::RDBCMM);
       repeat(recording, commit, drda::ENDUOWRM);
     },
     "commit"},
    {"the close gets the commit's reply, and the commit the close's",
     [](const ScriptedServer& server, Recording& recording) {
       swapReplies(recording, placeOf(server, drda::CLSQRY), placeOf(server, drda::RDBCMM));
     },
     "close"},
    {"a block of rows comes twice",
     [](const ScriptedServer& server, Recording& recording) {
       repeat(recording, placeOf(server, drda::CNTQRY, 1), drda::QRYDTA);
     },
     "fetch"},
    {"the rows of the open are dropped",
     [](const ScriptedServer& server, Recording& recording) {
       drop(recording, placeOf(server, drda::OPNQRY), drda::QRYDTA);
     },
     "execute"},
    {"a fetch gets the open's reply",
     [](const ScriptedServer& server, Recording& recording) {
       const Place open = placeOf(server, drda::OPNQRY);
       const Place fetch = placeOf(server, drda::CNTQRY);
       auto [opened, _] = split(objectsAt(recording, open), open);
       for (SentObject& sent : opened) sent.correlator = fetch.correlator;
       objectsAt(recording, fetch) = opened;
     },
     "fetch"},
    {"a reply answers a request that was not made",
     [](const ScriptedServer& server, Recording& recording) {
       const Place commit = placeOf(server, drda::RDBCMM);
       for (SentObject& sent : objectsAt(recording, commit)) sent.correlator += 5;
     },
     "commit"},
};

class SpoiltReplies : public testing::TestWithParam<FaultCase> {};

TEST_P(SpoiltReplies, EndTheConversationAtTheCallWhoseReplyIsSpoilt) {
  ScriptedServer server;
  // Blocks of whole rows, so that a block out of place still reads as rows.
  server.on("FROM staff",
            {.query = staff(10 * rowSize), .parameters = {{"ABOVE", WireType::Integer}}});
  server.record();
  const Outcome whole = converse(server.connectionString());
  ASSERT_EQ(whole.stoppedAt, "") << whole.sqlstate;
  ASSERT_EQ(whole.rows, rowCount);

  Recording recording = server.recorded(0);
  const Place fetch = placeOf(server, drda::CNTQRY);
  ASSERT_EQ(objectsAt(recording, fetch).front().data.size(), 10 * rowSize);
  GetParam().spoil(server, recording);
  server.replay(std::move(recording));
  const Outcome outcome = converse(server.connectionString());

  EXPECT_EQ(outcome.stoppedAt, GetParam().failingCall);
  EXPECT_EQ(outcome.rc, SQL_ERROR);
  EXPECT_THAT(outcome.sqlstate, testing::MatchesRegex("08...|40003"));
  EXPECT_TRUE(outcome.inOrder) << "a row came twice or went missing";
  EXPECT_LE(outcome.rows, rowCount);
  EXPECT_FALSE(outcome.endOfData && outcome.rows < rowCount);
  EXPECT_TRUE(server.awaitAllClosed());
}

// The prepare's description, given to another request after the first object that answers it.
void describeAgain(const ScriptedServer& server, Recording& recording, Place to) {
  const Place prepare = placeOf(server, drda::PRPSQLSTT);
  auto [described, _] = split(objectsAt(recording, prepare), prepare);
  std::erase_if(described, [](const SentObject& sent) { return sent.codePoint != drda::SQLDARD; });
  ASSERT_EQ(described.size(), 1U);
  described.front().correlator = to.correlator;
  SentExchange& objects = objectsAt(recording, to);
  const auto first =
      std::ranges::find_if(objects, [&](const SentObject& s) { return answers(s, to); });
  ASSERT_NE(first, objects.end());
  objects.insert(first + 1, described.front());
}

class RecordedReplies : public testing::Test {
 protected:
  void SetUp() override {
    server.on("FROM staff",
              {.query = staff(10 * rowSize), .parameters = {{"ABOVE", WireType::Integer}}});
    server.record();
    ASSERT_EQ(converse(server.connectionString()).stoppedAt, "");
    recording = server.recorded(0);
  }

  ScriptedServer server;
  Recording recording;
};

// As the server answers the open of a prepared query that another connection's change of its
// table made it compile again: the opened query, its description again, then its rows.
TEST_F(RecordedReplies, AnOpenThatDescribesItsQueryAgainIsRead) {
  describeAgain(server, recording, placeOf(server, drda::OPNQRY));
  server.replay(std::move(recording));
  const Outcome outcome = converse(server.connectionString());

  EXPECT_EQ(outcome.stoppedAt, "") << outcome.message;
  EXPECT_EQ(outcome.rows, rowCount);
  EXPECT_TRUE(outcome.inOrder);
  EXPECT_TRUE(server.awaitAllClosed());
}

// A user's report of a damaged conversation can name the request and the object that came to it.
TEST_F(RecordedReplies, OutOfStepNamesTheCommandAndTheObjectThatDisagree) {
  describeAgain(server, recording, placeOf(server, drda::CNTQRY));
  server.replay(std::move(recording));
  const Outcome outcome = converse(server.connectionString());

  EXPECT_EQ(outcome.stoppedAt, "fetch");
  EXPECT_EQ(outcome.sqlstate, "40003");
  EXPECT_THAT(outcome.message, testing::HasSubstr("a description (0x2411) to a request that "
                                                  "cannot get it (0x2006)"));
  EXPECT_TRUE(server.awaitAllClosed());
}

INSTANTIATE_TEST_SUITE_P(Replay, SpoiltReplies, testing::ValuesIn(faultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace zn8::test
