// A loopback port for a server that a test starts as another program, which binds it later, and
// a listening socket for one that runs in the test's own process.
#pragma once

#include <cstdint>

namespace zn8::test {

// A port that was free when it was probed, chosen below the range from which the system takes
// the ports of outgoing connections: the tests open and close so many connections that a port
// probed free in that range is soon taken by a connect, before the server binds it or binds it
// again after a restart.
uint16_t freePort();

// A socket listening on a loopback port of the system's choosing; -1, with errno set, when none
// could be had. The tests open connections faster than the ports of the closed ones leave
// TIME_WAIT, and other programs' connections hold loopback ports too: the socket may take a port
// that only closed connections still hold, and waits a little for one when none is free.
int listenOnLoopback(int backlog, bool ipv6 = false);

// A loopback port that refuses every connection for as long as it lives: it is bound and never
// listens, so no other server takes it meanwhile, as one could the port of a server just closed.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace zn8::test
