// A loopback relay between a driver and its server that counts the exchanges: each time the
// client speaks again after the server has answered, one exchange has ended and the next begun.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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

 private:
  void serve();
  void relay(int client);

  int listener_;
  std::string host_, port_, relayed_;
  std::atomic<long> exchanges_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace bench
