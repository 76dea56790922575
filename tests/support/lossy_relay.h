// A relay on loopback between the driver and a server that loses what a test asks it to: the reply
// to a request that the server has done, or the connections themselves before the next request,
// as a network that fails or a server that ends would. It serves for a bounded time only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zn8::test {

class LossyRelay {
 public:
  // How much of a lost reply reaches the driver before the connection closes.
  enum class Loss { Whole, FirstHalf };

  // Connects each connection that it takes to `serverPort` on loopback.
  explicit LossyRelay(uint16_t serverPort,
                      std::chrono::seconds lifetime = std::chrono::seconds(300));
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  uint16_t port() const { return port_; }

  // The request `nth` from now (1: the next) is passed on, the server's whole reply to it is
  // dropped (or all of it but its first half is), and then the connection's sockets on both sides
  // are closed.
  void loseReply(int nth = 1, Loss loss = Loss::Whole) {
    halfPasses_ = loss == Loss::FirstHalf;
    repliesToLose_ = nth;
  }
  // The requests that began so far, on every connection: the bytes that the driver sends after
  // a reply, or first on a connection, up to the next reply.
  int requests() const { return requests_; }
  // Closes every connection on both sides now, before its next request.
  void closeConnections();
  // The replies dropped so far.
  int repliesLost() const { return repliesLost_; }

 private:
  void serve();
  void pump(int client);
  bool stopping() const;
  // Reads what the server sends until it has been silent for a while, and passes the first half
  // of it on to `client` where a half is to pass.
  void drainReply(int server, int client) const;

  uint16_t serverPort_;
  std::chrono::steady_clock::time_point end_;
  int listener_ = -1;
  int wakeUp_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> repliesToLose_ = 0;
  std::atomic<int> repliesLost_ = 0;
  std::atomic<int> requests_ = 0;
  std::atomic<bool> halfPasses_ = false;
  std::mutex latch_;
  std::vector<int> open_;  // both sides of the connections that are open
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

}  // namespace zn8::test
