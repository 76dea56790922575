// Byte streams to a server: TCP, and TLS over it. Every failure is thrown as a `Failure`.
#pragma once

#include <chrono>
#include <optional>

#include "platform/drda/connect_parameters.h"
#include "platform/os/memory.h"

namespace zn8::drda {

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
  void breakWait() const;

  std::optional<Clock::time_point> deadline;
  std::chrono::milliseconds longestSilence{0};

 private:
  int wakeUp_;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Takes in replies meanwhile, so that full buffers on both sides cannot stall it.
  virtual void send(ByteView bytes) = 0;
  // At least one byte.
  virtual size_t receiveSome(ByteSpan buffer) = 0;
};

Owned<Transport> openSocket(const ConnectParameters& parameters, const Waiter& waiter);

// Runs the handshake, which verifies the server's chain and its host name.
Owned<Transport> startTls(Owned<Transport> socket, const ConnectParameters& parameters);

// "host:port", for messages.
String addressOf(const ConnectParameters& parameters);

}  // namespace zn8::drda
