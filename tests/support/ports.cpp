// Probing loopback ports below the system's range of ports for outgoing connections, and
// listening on one of the system's choosing.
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

// The port that the socket is bound to, or 0 when it could not be bound.
uint16_t bindTo(uint16_t port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t size = sizeof address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(probe);
  return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace

uint16_t freePort() {
  const uint16_t end = ephemeralStart();
  if (end > lowestPort) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<unsigned> choose(lowestPort, end - 1u);
    for (int probe = 0; probe < probes; ++probe) {
      if (const uint16_t port = bindTo(static_cast<uint16_t>(choose(random)))) return port;
    }
  }
  return bindTo(0);
}

int listenOnLoopback(int backlog, bool ipv6) {
  const sockaddr_in v4{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  const sockaddr_in6 v6{.sin6_family = AF_INET6, .sin6_addr = in6addr_loopback};
  const auto* address =
      ipv6 ? reinterpret_cast<const sockaddr*>(&v6) : reinterpret_cast<const sockaddr*>(&v4);
  const socklen_t size = ipv6 ? sizeof v6 : sizeof v4;
  for (int wait = 0;; ++wait) {
    const int listening = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) return -1;
    const int reuse = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (bind(listening, address, size) == 0 && listen(listening, backlog) == 0) {
      return listening;
    }
    const int reason = errno;
    close(listening);
    errno = reason;
    if (reason != EADDRINUSE || wait == waitsForAFreePort) return -1;
    std::this_thread::sleep_for(waitForAFreePort);
  }
}

ClosedPort::ClosedPort() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Without SO_REUSEADDR: no other socket may bind the port while this one holds it.
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t size = sizeof address;
  if (socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

ClosedPort::~ClosedPort() {
  if (socket_ >= 0) close(socket_);
}

}  // namespace zn8::test
