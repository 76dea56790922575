// Byte streams to a server: TCP, and TLS over it. Every failure is thrown as a `Failure`.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/drda/connect_parameters.h"
#include "platform/os/memory.h"

namespace zn8::drda {

// Work that a wait does on the waiting thread for as long as it is due: once each `every`.
class WaitErrand {
 public:
  explicit WaitErrand(std::chrono::milliseconds every) : every(every) {}
  virtual ~WaitErrand() = default;
  // Read at the start of a wait, and again each time that it is woken.
  virtual bool due() const = 0;
  virtual void run() = 0;

  const std::chrono::milliseconds every;
};

// Waits for a socket within the time limits, and can be woken from another thread.
class Waiter {
 public:
  using Clock = std::chrono::steady_clock;

  Waiter();
  ~Waiter();
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Returns 0 when one of the poll events has come, else the reason as an errno value.
  int wait(int socket, short events) const;
  // Ends the present wait, or the next, with ECANCELED.
  void breakWait() const;
  // Makes the present wait look again whether its errand is due; it waits on.
  void wake() const;

  std::optional<Clock::time_point> deadline;
  std::chrono::milliseconds longestSilence{0};
  WaitErrand* errand = nullptr;  // set once, before the first wait

 private:
  int wakeUp_;
  mutable std::atomic<bool> broken_ = false;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Takes in replies meanwhile, so that full buffers on both sides cannot stall it.
  virtual void send(ByteView bytes) = 0;
  // At least one byte.
  virtual size_t receiveSome(ByteSpan buffer) = 0;
  // As receiveSome, with the bytes that `buffer` has no room for, up to the size of `after`, in
  // `after`; gives the count over both. One call where the next bytes are there already.
  virtual size_t receiveAhead(ByteSpan buffer, ByteSpan /*after*/) { return receiveSome(buffer); }

  // What a pool needs of a transport that outlives its connection. A transport that adds to the
  // bytes of the one that it carries (TLS, enciphered data) belongs to its connection alone, and
  // gives up nothing.
  // The transport that this one carries, which it gives up; none where it can't.
  virtual Owned<Transport> release() { return nullptr; }
  virtual Transport* carried() { return nullptr; }
  // The connection that takes the transport waits for it from now on.
  virtual void waitWith(const Waiter& /*waiter*/) {}
  // Nothing has come since the last reply was read: no bytes, and no end of the connection.
  virtual bool quiet() const { return false; }
  // The address of the server's end, as text; empty when it has none.
  virtual String peerAddress() const { return {}; }

  // Throws, as a send would, when the server has closed its end already: a look that waits for
  // nothing, so that a request kept back then is known never to have reached it. One that can't
  // look takes the server to be there.
  virtual void ensureOpen() {}
};

Owned<Transport> openSocket(const ConnectParameters& parameters, const Waiter& waiter);

// Runs the handshake, which verifies the server's chain and its host name.
Owned<Transport> startTls(Owned<Transport> socket, const ConnectParameters& parameters);

// "host:port", for messages.
String addressOf(const ConnectParameters& parameters);

}  // namespace zn8::drda
