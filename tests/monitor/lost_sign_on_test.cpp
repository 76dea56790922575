// A connect on a transport that the pool kept, whose sign-on loses a reply: it signs on again on a
// new transport as a fresh connect does, and the connection works.
#include "monitor/monitored.h"
#include "support/lossy_relay.h"

namespace zn8::test {
namespace {

class LostSignOn : public Monitored {
 protected:
  LostSignOn() : relay(uint16_t(std::stoi(Derby::shared().port()))) {
    recorder.global().propertiesMode = 1;
    recorder.global().monitorLevel = 6;
  }

  std::string throughRelay() const {
    return "DATABASE=" + Derby::shared().database() +
           ";HOSTNAME=127.0.0.1;PORT=" + std::to_string(relay.port()) +
           ";PROTOCOL=TCPIP;UID=" + Derby::user + ";PWD=" + Derby::password + ";";
  }

  Env kept;  // the pools last as long as an environment does
  LossyRelay relay;
};

// The sign-on on a kept transport is one exchange, the mechanism, the credentials and the access
// in one chain: it skips the exchange of attributes, and the code page of names that it needs for
// the rest is the one the server chose when the transport was new.
TEST_F(LostSignOn, APooledSignOnIsOneExchange) {
  recorder.pool("maxTransports=4");
  {
    const Session before("", throughRelay());
    ASSERT_TRUE(SQL_SUCCEEDED(before.rc)) << before.dbc.message();
  }
  const int requestsBefore = relay.requests();
  const Session session("", throughRelay());
  ASSERT_EQ(session.rc, SQL_SUCCESS) << session.dbc.sqlstate() << " " << session.dbc.message();
  EXPECT_EQ(relay.requests() - requestsBefore, 1);
  const Stmt stmt(session.dbc);
  EXPECT_EQ(firstValue(stmt, "VALUES CURRENT_USER"), "APP");
}

// That one exchange is the one that meets a transport lost while idle: its reply lost, the connect
// signs on again on a new transport as a fresh connect does, with an alternate or without.
TEST_F(LostSignOn, APooledSignOnThatLosesAReplySignsOnAfresh) {
  recorder.pool("maxTransports=4");
  const std::string alternate = "AltHostName=127.0.0.1;AltPort=" + Derby::shared().port() + ";";
  for (const std::string& keywords : {std::string(), alternate}) {
    for (const auto loss : {LossyRelay::Loss::Whole, LossyRelay::Loss::FirstHalf}) {
      SCOPED_TRACE(testing::Message()
                   << "the sign-on's reply lost"
                   << (loss == LossyRelay::Loss::Whole ? "" : " after its first half")
                   << (keywords.empty() ? "" : ", with an alternate"));
      {
        // Its transport goes back to the pool at its end.
        const Session before("", throughRelay());
        ASSERT_TRUE(SQL_SUCCEEDED(before.rc)) << before.dbc.message();
      }
      const int lostBefore = relay.repliesLost();
      relay.loseReply(1, loss);
      const Session session(keywords, throughRelay());
      relay.loseReply(0);
      EXPECT_EQ(relay.repliesLost(), lostBefore + 1);
      ASSERT_EQ(session.rc, SQL_SUCCESS) << session.dbc.sqlstate() << " " << session.dbc.message();
      const Stmt stmt(session.dbc);
      EXPECT_EQ(firstValue(stmt, "VALUES CURRENT_USER"), "APP");
    }
  }
}

}  // namespace
}  // namespace zn8::test
