// A relay that loses a reply after the server did the work, or the connections before a request.
#include "support/lossy_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/ports.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

// How often a wait looks whether the relay is to stop.
constexpr int lookEveryMs = 50;
// A server that has been silent this long after its first bytes has sent the whole reply.
constexpr int silenceAfterReplyMs = 300;

std::runtime_error failure(const char* call) {
  return std::runtime_error(std::string("the relay failed: ") + call + ": " + std::strerror(errno));
}

// send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a broken
// connection into a false result where SIGPIPE would end the test process.
bool sendAll(int to, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(to, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    count -= size_t(sent);
  }
  return true;
}

}  // namespace

LossyRelay::LossyRelay(uint16_t serverPort, std::chrono::seconds lifetime)
    : serverPort_(serverPort), end_(std::chrono::steady_clock::now() + lifetime) {
  listener_ = listenOnLoopback(8);
  if (listener_ < 0) throw failure("listen");
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw failure("getsockname");
  if (pipe2(wakeUp_, O_CLOEXEC) != 0) throw failure("pipe2");
  port_ = ntohs(address.sin_port);
  // The thread starts last, because serve() uses the listener and the pipe at once.
  acceptor_ = std::thread([this] { serve(); });
}

// The order matters. The flag and the byte in the pipe end serve(), and only after its thread is
// joined can pumps_ no longer grow and be walked. The descriptors are closed once no thread uses
// them.
LossyRelay::~LossyRelay() {
  stop_ = true;
  static_cast<void>(write(wakeUp_[1], "x", 1));
  acceptor_.join();
  for (std::thread& pump : pumps_) pump.join();
  for (int end : {listener_, wakeUp_[0], wakeUp_[1]}) close(end);
}

// Shutting down wakes the pumps, which still own the descriptors and close them themselves.
void LossyRelay::closeConnections() {
  const std::lock_guard lock(latch_);
  for (int end : open_) shutdown(end, SHUT_RDWR);
}

bool LossyRelay::stopping() const { return stop_ || std::chrono::steady_clock::now() >= end_; }

void LossyRelay::serve() {
  while (!stopping()) {
    pollfd waits[] = {{listener_, POLLIN, 0}, {wakeUp_[0], POLLIN, 0}};
    if (poll(waits, 2, lookEveryMs) < 0 || waits[1].revents != 0) return;
    if (waits[0].revents == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) pumps_.emplace_back([this, client] { pump(client); });
  }
}

void LossyRelay::pump(int client) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(serverPort_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // If the server cannot be reached, the loop below is skipped and the client just sees its
  // connection close.
  bool open = connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  {
    const std::lock_guard lock(latch_);
    open_.insert(open_.end(), {client, server});
  }
  bool replied = true;  // the next bytes from the driver begin a request
  bool losing = false;  // the reply to the request under way is to be lost
  char buffer[16 * 1024];
  while (open && !stopping()) {
    pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(waits, 2, lookEveryMs) < 0) break;
    if (waits[0].revents != 0) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      // Only the first bytes after a reply count as a request, so one that arrives in several
      // reads is counted once.
      if (got > 0 && replied) {
        replied = false;
        ++requests_;
        int due = repliesToLose_.load();
        // The counter is shared by the pumps, and a failed exchange reloads `due`. From 2, one
        // request lowers it to 1 and keeps its reply; the next lowers it to 0 and loses its reply.
        // At 0 nothing is lost.
        while (due > 0 && !repliesToLose_.compare_exchange_weak(due, due - 1)) {
        }
        losing = due == 1;
      }
      open = got > 0 && sendAll(server, buffer, size_t(got));
    }
    if (open && waits[1].revents != 0) {
      if (losing) {
        // The request has already gone to the server. Its reply is read here and withheld, in
        // whole or in part, and then both connections close.
        drainReply(server, client);
        ++repliesLost_;
        break;
      }
      const ssize_t got = read(server, buffer, sizeof buffer);
      replied = true;
      open = got > 0 && sendAll(client, buffer, size_t(got));
    }
  }
  // The latch is held until both descriptors are closed, so closeConnections() cannot shut down a
  // number that has been reused.
  const std::lock_guard lock(latch_);
  std::erase(open_, client);
  std::erase(open_, server);
  close(server);
  close(client);
}

void LossyRelay::drainReply(int server, int client) const {
  std::string reply;
  char buffer[16 * 1024];
  for (;;) {
    pollfd wait = {server, POLLIN, 0};
    // The first wait finds data at once, as pump() has just seen it. After that, 300 ms of silence
    // end the reply.
    if (poll(&wait, 1, silenceAfterReplyMs) <= 0 || stopping()) break;
    const ssize_t got = read(server, buffer, sizeof buffer);
    if (got <= 0) break;
    reply.append(buffer, size_t(got));
  }
  // The half is rounded down: of 101 bytes, 50 pass. Otherwise the driver gets nothing.
  if (halfPasses_) static_cast<void>(sendAll(client, reply.data(), reply.size() / 2));
}

}  // namespace zn8::test
