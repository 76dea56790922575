// Binding loopback ports below the system's range of ports for outgoing connections, to probe
// them, to listen on them and to hold them closed.
#include "support/ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace zn8::test {
namespace {

constexpr uint16_t lowestPort = 10000;
constexpr uint16_t defaultEphemeralStart = 32768;
constexpr int probes = 1000;
constexpr int waitsForAFreePort = 200;
constexpr std::chrono::milliseconds waitForAFreePort{50};

uint16_t ephemeralStart() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned start = defaultEphemeralStart;
  range >> start;
  return static_cast<uint16_t>(start);
}

bool bindLoopback(int socket, uint16_t port, bool ipv6) {
  if (ipv6) {
    const sockaddr_in6 address{
        .sin6_family = AF_INET6, .sin6_port = htons(port), .sin6_addr = in6addr_loopback};
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A socket bound to a loopback port below the range of outgoing connections' ports, one tried at
// random after another, or else to one of the system's choosing; -1, with errno set, when none
// could be had. A port that the system chooses is one of that range: with as many closed
// connections in TIME_WAIT as the range has ports, it has none to give, whatever SO_REUSEADDR
// says, and the bind fails with EADDRINUSE.
int boundSocket(bool ipv6, bool reuseAddress) {
  const int bound = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bound < 0) return -1;
  if (reuseAddress) {
    const int reuse = 1;
    setsockopt(bound, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  }
  const uint16_t end = ephemeralStart();
  if (end > lowestPort) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<unsigned> choose(lowestPort, end - 1u);
    for (int probe = 0; probe < probes; ++probe) {
      if (bindLoopback(bound, static_cast<uint16_t>(choose(random)), ipv6)) return bound;
    }
  }
  if (bindLoopback(bound, 0, ipv6)) return bound;
  const int reason = errno;
  close(bound);
  errno = reason;
  return -1;
}

uint16_t portOf(int socket) {
  sockaddr_in6 address{};  // room for either family; the port is at the same place in both
  socklen_t size = sizeof address;
  if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin6_port);
}

}  // namespace

uint16_t freePort() {
  const int probe = boundSocket(false, false);
  const uint16_t port = portOf(probe);
  if (probe >= 0) close(probe);
  return port;
}

int listenOnLoopback(int backlog, bool ipv6) {
  for (int wait = 0;; ++wait) {
    const int listening = boundSocket(ipv6, true);
    if (listening >= 0 && listen(listening, backlog) == 0) return listening;
    // Another socket bound with SO_REUSEADDR may have listened on the port first.
    const int reason = errno;
    if (listening >= 0) close(listening);
    errno = reason;
    if (reason != EADDRINUSE || wait == waitsForAFreePort) return -1;
    std::this_thread::sleep_for(waitForAFreePort);
  }
}

// Without SO_REUSEADDR: no other socket may bind the port while this one holds it.
ClosedPort::ClosedPort() : socket_(boundSocket(false, false)), port_(portOf(socket_)) {}

ClosedPort::~ClosedPort() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace zn8::test
