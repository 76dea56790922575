// What the interrupt request needs of a connection, kept when the connection is made.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/drda/connect_parameters.h"
#include "platform/drda/transport.h"
#include "platform/os/memory.h"

namespace zn8 {
struct zn8UCinterface;
}

namespace zn8::drda {

// The interrupt goes on a connection of its own, so that it never mixes with the replies of the
// request that it ends. Another thread reads this while the connection's own thread runs a request.
struct InterruptAddress {
  String host;
  String service;
  String serverCertificate;
  ProtocolCode protocol = ProtocolCode::NotGiven;
  bool tls = false;
  uint16_t nameCodePage = 0;
  String databaseName;  // padded, in `nameCodePage`
  Bytes token;          // the server's interrupt token; empty when it gave none
};

// The connection's own thread marks each request that it sends, until its replies are in; another
// thread's interrupt marks that it is wanted. Whichever comes second acts: an interrupt that finds
// no request under way is not sent, and the next request is refused in its place.
enum class InterruptMark : uint8_t { RequestUnderWay = 0x1, Wanted = 0x2 };

struct InterruptTarget {
  mutable std::mutex latch;  // guards `address`
  InterruptAddress address;
  std::atomic<uint8_t> marks = 0;  // of InterruptMark
};

// A request of the connection's own thread, from its sending to its last reply. One that began
// within another's replies is part of it.
class RequestUnderWay {
 public:
  explicit RequestUnderWay(InterruptTarget& target);
  RequestUnderWay(const RequestUnderWay&) = delete;
  ~RequestUnderWay();

  // An interrupt came first: the request is not to go. The interrupt is spent on it.
  bool interrupted() const { return interrupted_; }

 private:
  InterruptTarget& target_;
  bool outermost_ = false;
  bool interrupted_ = false;
};

// Sends the interrupt again from the thread that waits for the interrupted request's replies, a few
// times while they have not come: a server that heard it before it had begun the request stopped
// nothing, and says nothing of it.
class InterruptRepeat final : public WaitErrand {
 public:
  explicit InterruptRepeat(const zn8UCinterface& uci);
  // After an interrupt has gone, from the thread that sent it.
  void arm();
  bool due() const override;
  void run() override;

 private:
  const zn8UCinterface& uci_;
  std::atomic<int> left_ = 0;
};

// Called by the connect once the server has accepted it; `access` is its ACCRDBRM.
void rememberInterruptTarget(InterruptTarget& target, const ConnectParameters& parameters,
                             uint16_t nameCodePage, std::string_view databaseName, ByteView access);

}  // namespace zn8::drda
