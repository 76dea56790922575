// A relay on loopback between the driver and a server, which passes the server's replies on up to a
// chosen byte and then closes both ends, as a server that dies or a network that fails would. The
// byte is counted from the start, or from the moment that a test arms the cut. It also keeps the
// replies of the first connection, exchange by exchange, for the scripted server to replay.
//
// The driver may ask for a block before it is wanted and never read its reply, which comes in
// whenever the server sends it: what the driver has read is what passed on less what waits unread
// at its end of the connection, which lives in this same process.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ports.h"

namespace zn8::test {

class Relay {
 public:
  static constexpr size_t never = std::numeric_limits<size_t>::max();

  // Passes `limit` bytes of replies on, counted over all connections; `never`: all of them.
  explicit Relay(uint16_t serverPort, size_t limit = never)
      : serverPort_(serverPort), limit_(limit) {
    listener_ = listenOnLoopback(8);
    if (listener_ < 0) throw cannotListen("listen");
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw cannotListen("getsockname");
    if (pipe2(wakeUp_, O_CLOEXEC) != 0) throw cannotListen("pipe2");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { serve(); });
  }

  ~Relay() {
    static_cast<void>(write(wakeUp_[1], "x", 1));
    acceptor_.join();
    for (std::thread& pump : pumps_) pump.join();
    for (int end : {listener_, wakeUp_[0], wakeUp_[1]}) close(end);
  }

  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  uint16_t port() const { return port_; }
  // The bytes of replies passed on so far.
  size_t passed() const { return passed_.load(); }
  // The connections that it has taken so far, and those of them that are still open.
  size_t accepted() const { return accepted_.load(); }
  size_t open() const {
    const std::lock_guard lock(forwardLatch_);
    return clients_.size() + starting_;
  }
  // The bytes of replies that the driver has read so far, while it waits for none.
  size_t received() const {
    const std::lock_guard lock(forwardLatch_);
    size_t unread = 0;
    for (int client : clients_) unread += unreadAtPeer(client);
    return forwarded_ - unread;
  }
  // From now on, passes `bytes` more of the replies than the driver has read and then cuts;
  // `never`: all of them.
  void cutAfter(size_t bytes) { limit_ = bytes == never ? never : received() + bytes; }
  // The bytes that the server sent on the first connection, one string for each exchange: all that
  // came between one request and the next.
  std::vector<std::string> firstReplies() const {
    const std::lock_guard lock(recordLatch_);
    return firstReplies_;
  }

 private:
  static std::runtime_error cannotListen(const char* call) {
    return std::runtime_error(std::string("the relay cannot listen: ") + call + ": " +
                              std::strerror(errno));
  }
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // The bytes that wait unread at the other end of `client`: the socket of this process whose
  // address is the client's.
  static size_t unreadAtPeer(int client) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(client, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return 0;
    DIR* open = opendir("/proc/self/fd");
    if (open == nullptr) throw std::runtime_error("the relay cannot list its process's files");
    size_t unread = 0;
    while (const dirent* entry = readdir(open)) {
      const int end = std::atoi(entry->d_name);
      sockaddr_in own{};
      socklen_t ownSize = sizeof own;
      if (end == dirfd(open) || entry->d_name[0] < '0' || entry->d_name[0] > '9' ||
          getsockname(end, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
          own.sin_family != AF_INET || own.sin_port != peer.sin_port ||
          own.sin_addr.s_addr != peer.sin_addr.s_addr) {
        continue;
      }
      int waiting = 0;
      if (ioctl(end, FIONREAD, &waiting) == 0) unread = size_t(waiting);
      break;
    }
    closedir(open);
    return unread;
  }

  // Sends all of `count` bytes to the driver, each counted as forwarded as it goes, so that
  // `received()` never sees bytes in neither count; a full connection is waited on unlatched.
  bool forward(int client, const char* bytes, size_t count) {
    while (count > 0) {
      std::unique_lock lock(forwardLatch_);
      const ssize_t sent = send(client, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        forwarded_ += size_t(sent);
        bytes += sent, count -= size_t(sent);
        continue;
      }
      lock.unlock();
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      pollfd room = {client, POLLOUT, 0};
      if (poll(&room, 1, -1) < 0) return false;
    }
    return true;
  }

  void serve() {
    for (;;) {
      pollfd waits[] = {{listener_, POLLIN, 0}, {wakeUp_[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const bool first = pumps_.empty();
      if (client < 0) continue;
      {
        const std::lock_guard lock(forwardLatch_);
        ++starting_;
      }
      ++accepted_;
      pumps_.emplace_back([this, client, first] { pump(client, first); });
    }
  }

  // Until either side closes, the relay is told to stop, or the limit is reached.
  void pump(int client, bool recorded) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(serverPort_);
    bool open = connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    {
      const std::lock_guard lock(forwardLatch_);
      clients_.push_back(client);
      --starting_;
    }
    char buffer[4096];
    while (open) {
      pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wakeUp_[0], POLLIN, 0}};
      if (poll(waits, 3, -1) < 0 || waits[2].revents != 0) break;
      if (waits[0].revents != 0) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (recorded && got > 0) keep(false, buffer, 0);
        open = got > 0 && send(server, buffer, size_t(got), MSG_NOSIGNAL) == got;
      }
      if (open && waits[1].revents != 0) {
        const size_t limit = limit_.load();
        const size_t room = limit - std::min(limit, passed_.load());
        const ssize_t got = read(server, buffer, std::min(room, sizeof buffer));
        // Counted before the driver can see them, so that the count is never behind it.
        if (got > 0) passed_ += size_t(got);
        if (recorded && got > 0) keep(true, buffer, size_t(got));
        open = got > 0 && forward(client, buffer, size_t(got));
        open = open && passed_.load() < limit_.load();
      }
    }
    close(server);
    const std::lock_guard lock(forwardLatch_);
    std::erase(clients_, client);
    close(client);
  }

  // A request after a reply opens the next exchange.
  void keep(bool fromServer, const char* bytes, size_t count) {
    const std::lock_guard lock(recordLatch_);
    if (!fromServer) {
      if (firstReplies_.empty() || !firstReplies_.back().empty()) firstReplies_.emplace_back();
      return;
    }
    if (firstReplies_.empty()) firstReplies_.emplace_back();
    firstReplies_.back().append(bytes, count);
  }

  uint16_t serverPort_;
  std::atomic<size_t> limit_;
  int listener_ = -1;
  int wakeUp_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<size_t> passed_ = 0;
  mutable std::mutex forwardLatch_;
  size_t forwarded_ = 0;      // of those, sent to the driver
  std::vector<int> clients_;  // the driver's connections still open
  size_t starting_ = 0;       // taken, and not yet among them
  std::atomic<size_t> accepted_ = 0;
  std::vector<std::thread> pumps_;
  mutable std::mutex recordLatch_;
  std::vector<std::string> firstReplies_;
  std::thread acceptor_;
};

}  // namespace zn8::test
