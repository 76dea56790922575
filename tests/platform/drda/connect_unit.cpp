// Connecting: to the real server, and to peers that refuse, say nothing, hang up or talk nonsense.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/drda/client.h"
#include "platform/drda/transport.h"
#include "support/ports.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::HasSubstr;

// Accepts one connection on a free port and hands it to a function. On a busy machine closed
// connections can hold every port for a while: the peer waits a little for one, and says so when
// it gets none, rather than leave its connect to be refused.
class Peer {
 public:
  // The address is settled before the thread starts, so host and port can be used as soon as the
  // constructor returns.
  explicit Peer(std::function<void(int)> serve, bool ipv6 = false) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    auto* address = ipv6 ? reinterpret_cast<sockaddr*>(&v6) : reinterpret_cast<sockaddr*>(&v4);
    socklen_t size = ipv6 ? sizeof v6 : sizeof v4;
    listener_ = listenOnLoopback(1, ipv6);
    listening = listener_ >= 0;
    if (listening) getsockname(listener_, address, &size);
    host = ipv6 ? "::1" : "127.0.0.1";
    port = std::to_string(ntohs(ipv6 ? v6.sin6_port : v4.sin_port));
    thread_ = std::thread([this, serve] {
      // Without a listener this fails at once, so the thread ends and the destructor can still
      // join it.
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      serve(connection);
      close(connection);
    });
  }
  ~Peer() {
    // The shutdown wakes a thread still waiting in accept. The listener is closed only after the
    // join, while nobody uses its descriptor any more. A peer that is serving ends when its
    // function does, so the client must hang up first.
    if (listening) shutdown(listener_, SHUT_RDWR);
    thread_.join();
    if (listening) close(listener_);
  }

  ConnectParameters parameters() const {
    EXPECT_TRUE(listening) << "no loopback port to listen on";
    return {.host = host, .service = port, .database = "db", .connectTimeout = 20s};
  }

  std::string host, port;
  bool listening = false;

 private:
  int listener_;
  std::thread thread_;
};

// Discards what arrives until the other side closes or fails, which also keeps the connection open
// meanwhile.
void staySilent(int connection) {
  for (char buffer[4096]; read(connection, buffer, sizeof buffer) > 0;) {
  }
}

auto answer(std::string bytes) {
  // The bytes are captured by value because the peer's thread uses them after answer has returned.
  return [bytes](int connection) {
    send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Ends the peer's sending side, then keeps reading. Closing with unread input could reset the
    // connection and lose the answer before the client has read it.
    shutdown(connection, SHUT_WR);
    staySilent(connection);
  };
}

// The sqlcode must match exactly, the reason only as part of the tokens, so an empty reason
// accepts any text.
void expectRefusal(const ConnectParameters& parameters, int sqlcode, const std::string& reason) {
  Client client;
  EXPECT_EQ(client.connect(parameters), Zrc::SqlcaFilled) << reason;
  EXPECT_EQ(client.ca.sqlcode, sqlcode) << reason;
  EXPECT_THAT(std::string(drdaWholeTokens(client, client.ca)), HasSubstr(reason));
  EXPECT_FALSE(drdaIsConnected(client));
}

TEST(Connect, LeavesTheServersIdentity) {
  const Derby& server = Derby::shared();
  Client client;
  ASSERT_EQ(client.connect(parametersOf(server)), Zrc::Ok) << tokensOf(client.ca);
  EXPECT_EQ(std::string_view(client.ca.sqlerrp, 3), "CSS");
  // The tokens are separated by the byte 0xFF. An octal escape takes at most three digits, so
  // \3771208 is the separator followed by 1208.
  EXPECT_EQ(tokensOf(client.ca), "1\3771208\377app\377" + server.database() + "\377Apache Derby");
  EXPECT_TRUE(client.server.features.all({ServerFeature::Bigint, ServerFeature::Lobs}));
  EXPECT_FALSE(client.server.has(ServerFeature::Decfloat));
}

TEST(Connect, TakesLongAndNonAsciiNames) {
  ConnectParameters parameters = parametersOf(Derby::shared());
  parameters.database = "memory:a_database_with_a_long_name_ö;create=true";
  parameters.user = "дима";
  parameters.password = {};
  Client client;
  ASSERT_EQ(client.connect(parameters), Zrc::Ok) << tokensOf(client.ca);
  EXPECT_TRUE(tokensOf(client.ca).ends_with("Apache Derby"));
  // The server folds an unquoted user name to upper case, Cyrillic letters included, which shows
  // that the name arrived as characters and not as broken bytes.
  EXPECT_EQ(client.query("VALUES CURRENT_USER").at(0).at(0), "ДИМА");
}

TEST(Connect, SaysWhatItCannotHonourOrFind) {
  struct Case {
    std::function<void(ConnectParameters&)> change;
    int sqlcode;
    std::string reason;
  };
  const Case cases[] = {
      {[](auto& p) { p.database = "nosuchdb"; }, -30061, "nosuchdb"},
      {[](auto& p) { p.host = "no such host"; }, -1336, "no such host"},
      {[](auto& p) { p.service = "70000"; }, -1337, "70000"},
      {[](auto& p) { p.service = "1"; }, -30081, "Connection refused"},
      {[](auto& p) { p.protocol = ProtocolCode::Tcpip6; }, -1336, "127.0.0.1"},
      {[](auto& p) { p.protocol = ProtocolCode::Ipc; }, -30073, "Protocol=IPC"},
      {[](auto& p) { p.authentication = Authentication::Kerberos; }, -30082,
       "KERBEROS asks for mechanism 11"},
      {[](auto& p) { p.clientKeystore = "keys"; }, -30073, "SSLClientKeystoreDb"},
      {[](auto& p) { p.readOnly = true; }, -30073, "ReadOnlyConnection"},
      {[](auto& p) { p.newPassword = "new"; }, -30082, "UNSUPPORTED FUNCTION"},
      {[](auto& p) { p.tls = true; }, -30081, ""},
  };
  // Each case starts from parameters that work and spoils one of them, so the refusal can come
  // only from that change.
  for (const auto& [change, sqlcode, reason] : cases) {
    ConnectParameters parameters = parametersOf(Derby::shared());
    change(parameters);
    expectRefusal(parameters, sqlcode, reason);
  }
}

TEST(Connect, TlsVerifiesTheServerAndTheServerThePassword) {
  const Derby server({.tls = true, .authentication = true});
  const std::string certificate = server.certificate();
  ConnectParameters good = parametersOf(server);
  good.tls = true;
  good.serverCertificate = certificate;

  Client client;
  ASSERT_EQ(client.connect(good), Zrc::Ok) << tokensOf(client.ca);
  const std::string text(30'000, 'x');
  // Three rows of 30,000 characters make both the statement and the answer far longer than one TLS
  // record, which holds at most 16 KiB. Checking the last row proves that the data before it was
  // joined correctly.
  const std::string select = "VALUES '" + text + "'";
  EXPECT_EQ(client.query(select + ", '" + text + "', '" + text + "'").at(2).at(0), text);

  ConnectParameters bad = good;
  bad.password = "wrong";
  expectRefusal(bad, -30082, "PASSWORD INVALID");
  // Starts again from the good parameters, so the wrong password can't hide the certificate error.
  bad = good;
  bad.host = "127.0.0.1";
  expectRefusal(bad, -30081, "mismatch");
  bad = good;
  bad.serverCertificate = {};
  expectRefusal(bad, -30081, "self-signed");
  bad.serverCertificate = "/dev/null";
  expectRefusal(bad, -30073, "SSLServerCertificate");
  // A second server lends its certificate, which is well formed but does not belong to the server
  // being connected to. The static keeps that server running while the refusal is tested.
  const std::string strangers = [] {
    static const Derby stranger({.tls = true});
    return stranger.certificate();
  }();
  bad.serverCertificate = strangers;
  expectRefusal(bad, -30081, "certificate");
}

TEST(Connect, APeerThatMisbehavesGivesAnError) {
  // A frame starts with a two-byte length that counts its six-byte header, and its last header
  // bytes are the request's number. An object has its own length and a code point, four bytes
  // together: 0x0A is thus a header and one empty object. Each entry breaks one such rule, except
  // the last, a well-formed reply that reports an error. The zeros inside need the s suffix.
  const std::pair<std::string, std::string> garbled[] = {
      {"HTTP/1.1 400 Bad Request\r\n\r\n", "does not speak DRDA"},
      {"\0\2\xD0\2\0\1"s, "shorter than its header"},
      {"\0\x0A\xD0\2\0\x09\0\4\x14\x43"s, "belongs to no request"},
      {"\0\x12\xD0\2\0\1\x80\x0C\x14\x43\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, "longer than its"},
      {"\0\x0A\xD0\2\0\1\0\x10\x14\x43"s, "object is longer than its structure"},
      {"\0\x0A\xD0\2\0\1\0\2\x14\x43"s, "object is shorter than its header"},
      {"\0\x0E\xD0\2\0\1\0\x08\x14\x43\x70\0\x11\x47"s, "in the middle of a field"},
      {"\0\x0A\xD0\2\0\1\0\4\x12\x4C"s, "SYNTAXRM"},
  };
  for (const auto& [bytes, reason] : garbled) {
    // The temporary peer lives to the end of the statement, so it is still serving while the
    // client connects, and the client is gone before it is joined.
    expectRefusal(Peer(answer(bytes)).parameters(), -30020, reason);
  }
  // One peer closes without a word; the other announces 32,767 bytes and sends seven.
  for (const std::string& cut : {""s, "\x7F\xFF\xD0\2\0\1\x7F"s}) {
    expectRefusal(Peer(answer(cut)).parameters(), -30081, "closed");
  }
  // The time limit must cover the TLS handshake as well as the first DRDA reply, so both are made
  // to wait for a silent peer.
  for (bool tls : {false, true}) {
    const Peer peer(staySilent);
    ConnectParameters parameters = peer.parameters();
    parameters.connectTimeout = 100ms;
    parameters.tls = tls;
    expectRefusal(parameters, -30081, "timed out");
  }
}

TEST(Connect, ReachesAnIpv6Address) {
  const Peer peer(answer("nonsense"), true);
  // Must come before parameters(), which would record a failure where the machine merely lacks
  // IPv6.
  if (!peer.listening) GTEST_SKIP() << "no IPv6 loopback";
  expectRefusal(peer.parameters(), -30020, "does not speak DRDA");
}

TEST(Transport, SendingNeverDeadlocksWithAPeerThatAnswersAsItReads) {
  // Echoes as it reads. If the sender read nothing until it had finished, the buffers in both
  // directions would fill and each side would wait for the other.
  const Peer echo([](int connection) {
    char buffer[4096];
    for (ssize_t size; (size = read(connection, buffer, sizeof buffer)) > 0;) {
      send(connection, buffer, static_cast<size_t>(size), MSG_NOSIGNAL);
    }
  });
  drda::Waiter waiter;
  // Bounds the wait, so that a deadlock fails the test instead of hanging it.
  waiter.longestSilence = 20s;
  const auto socket = drda::openSocket(echo.parameters(), waiter);
  // 24 MiB is meant to exceed what the socket buffers can absorb.
  std::vector<uint8_t> sent(24 << 20), received(sent.size());
  // The marks fall at steps of 251 bytes with changing values, 0, 251, 246 and so on, so lost or
  // shifted blocks show in the comparison.
  for (size_t i = 0; i < sent.size(); i += 251) sent[i] = static_cast<uint8_t>(i);
  socket->send(sent);
  for (ByteSpan rest(received); !rest.empty();) rest = rest.subspan(socket->receiveSome(rest));
  // A plain truth check keeps a failure from printing both arrays.
  EXPECT_TRUE(sent == received);
}

TEST(Transport, ATimeOutOrABrokenWaitCompletesEveryReplyAsLost) {
  Client holder;
  ASSERT_EQ(holder.connect(parametersOf(Derby::shared())), Zrc::Ok);
  // Nothing commits this, so the holder's open transaction keeps the table locked and the DELETE
  // below has to wait. The rollback at the end releases it.
  holder.run("CREATE TABLE locked (n INT)");

  for (bool byTimeOut : {true, false}) {
    Client client;
    ASSERT_EQ(client.connect(parametersOf(Derby::shared())), Zrc::Ok);
    if (byTimeOut) client.receiveTimeout = 100ms;
    // Declared after the client, so it is joined first and can't touch a client that is gone. In
    // the time-out round it only sleeps.
    const std::jthread breaker([&] {
      std::this_thread::sleep_for(100ms);
      if (!byTimeOut) drdaBreakWait(client);
    });
    client.prepare("DELETE FROM locked");
    client.request.set(RequestFlag::EndUnitOfWork);
    EXPECT_EQ(drdaExecute(client), Zrc::CommunicationError);

    // The queued prepare, the execute and the commit each get a completion, although no reply came
    // for any of them.
    EXPECT_EQ(client.completions.size(), 3U);
    EXPECT_TRUE(client.replyInfo.has(ReplyInfo::ConnectionLost));
    EXPECT_EQ(client.ca.sqlcode, -30081);
    EXPECT_THAT(std::string(tokensOf(client.ca)), HasSubstr(byTimeOut ? "timed out" : "canceled"));
    // The loss is lasting: a later request on the same client fails too.
    EXPECT_EQ(drdaCommit(client), Zrc::CommunicationError);
  }
  drdaRollback(holder);
}

}  // namespace
}  // namespace zn8::test
