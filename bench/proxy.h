// A loopback relay between a driver and its server that counts the exchanges: each time the
// client speaks again after the server has answered, one exchange has ended and the next begun.
// It keeps what the client said in each, and what the server answered, for a bare client to
// replay.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bare.h"

namespace bench {

class ExchangeCounter {
 public:
  // Relays to the server that the connection string names; nothing if it names none (a data
  // source, say), for then there is nowhere to point the driver.
  static std::unique_ptr<ExchangeCounter> around(const std::string& connectionString);

  ExchangeCounter(int listener, std::string host, std::string port, std::string relayed);
  ExchangeCounter(const ExchangeCounter&) = delete;
  ExchangeCounter& operator=(const ExchangeCounter&) = delete;
  ~ExchangeCounter();

  // The same connection string, sent through the relay.
  const std::string& connectionString() const { return relayed_; }
  long exchanges() const { return exchanges_.load(); }
  // The server that it relays to, and the exchanges of its connection so far.
  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  std::vector<Exchange> recorded() const;

 private:
  void serve();
  void relay(int client);

  int listener_;
  std::string host_, port_, relayed_;
  std::atomic<long> exchanges_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex recordLatch_;
  std::vector<Exchange> recorded_;
  std::thread thread_;
};

}  // namespace bench
