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

// A socket listening on a loopback port below that range too, or of the system's choosing when
// none is free there; -1, with errno set, when none could be had. The tests open connections
// faster than the ports of the closed ones leave TIME_WAIT, which can hold every port of the
// system's range: one below it is not taken by a connect, and the socket may take one that only
// closed connections of the tests' own servers still hold.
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
