// The relay that counts exchanges, and the rewriting of a connection string to go through it.
#include "proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

constexpr const char* portKeys[] = {"PORT"};
constexpr const char* hostKeys[] = {"HOSTNAME", "SERVER", "SERVERNAME", "HOST"};
constexpr int pollMilliseconds = 100;
constexpr size_t relayChunk = 64 * 1024;

struct Pair {
  std::string key, value;
};

bool sameKey(const std::string& key, const char* name) {
  return std::equal(
      key.begin(), key.end(), name, name + std::char_traits<char>::length(name),
      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// KEY=VALUE;... with values that may be in braces.
std::vector<Pair> parse(const std::string& text) {
  std::vector<Pair> pairs;
  size_t at = 0;
  while (at < text.size()) {
    size_t equals = text.find('=', at);
    if (equals == std::string::npos) break;
    Pair pair{text.substr(at, equals - at), {}};
    size_t end = equals + 1;
    if (end < text.size() && text[end] == '{') end = text.find('}', end);
    end = std::min(text.find(';', end == std::string::npos ? text.size() : end), text.size());
    pair.value = text.substr(equals + 1, end - equals - 1);
    pairs.push_back(std::move(pair));
    at = end + 1;
  }
  return pairs;
}

Pair* findKey(std::vector<Pair>& pairs, std::span<const char* const> names) {
  for (auto& pair : pairs) {
    for (const char* name : names) {
      if (sameKey(pair.key, name)) return &pair;
    }
  }
  return nullptr;
}

int listenOnLoopback(std::string& port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the exchange counter could not listen on loopback");
  }
  port = std::to_string(ntohs(address.sin_port));
  return listener;
}

void noDelay(int socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Relays what one side sent, first giving it to `seen`: so the record holds every reply that the
// client has received.
template <class Seen>
bool forward(int from, int to, Seen seen) {
  std::array<char, relayChunk> buffer;
  ssize_t got = read(from, buffer.data(), buffer.size());
  if (got <= 0) return false;
  seen(buffer.data(), size_t(got));
  for (ssize_t sent = 0; sent < got;) {
    ssize_t wrote = write(to, buffer.data() + sent, got - sent);
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

}  // namespace

std::unique_ptr<ExchangeCounter> ExchangeCounter::around(const std::string& connectionString) {
  auto pairs = parse(connectionString);
  Pair* port = findKey(pairs, portKeys);
  Pair* host = findKey(pairs, hostKeys);
  if (!port || !host) return nullptr;
  std::string relayPort;
  int listener = listenOnLoopback(relayPort);
  std::string target = port->value;
  port->value = relayPort;
  std::string relayed;
  for (auto& pair : pairs) relayed += pair.key + "=" + pair.value + ";";
  return std::make_unique<ExchangeCounter>(listener, host->value, target, relayed);
}

ExchangeCounter::ExchangeCounter(int listener, std::string host, std::string port,
                                 std::string relayed)
    : listener_(listener),
      host_(std::move(host)),
      port_(std::move(port)),
      relayed_(std::move(relayed)),
      thread_([this] { serve(); }) {}

ExchangeCounter::~ExchangeCounter() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void ExchangeCounter::serve() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, pollMilliseconds) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client >= 0) relay(client);
  }
}

std::vector<Exchange> ExchangeCounter::recorded() const {
  const std::lock_guard<std::mutex> hold(recordLatch_);
  return recorded_;
}

// One connection at a time: the benchmark counts on one connection only, and a new connection
// starts the record afresh.
void ExchangeCounter::relay(int client) {
  int server = connectTo(host_, port_);
  noDelay(client);
  {
    const std::lock_guard<std::mutex> hold(recordLatch_);
    recorded_.clear();
  }
  FrameCounter frames;
  bool serverSpokeLast = true;
  while (server >= 0 && !stopping_.load()) {
    pollfd both[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(both, 2, pollMilliseconds) <= 0) continue;
    if (both[0].revents) {
      const bool begins = serverSpokeLast;
      if (begins) ++exchanges_;
      serverSpokeLast = false;
      const bool relayed = forward(client, server, [&](const char* bytes, size_t count) {
        const std::lock_guard<std::mutex> hold(recordLatch_);
        if (begins || recorded_.empty()) recorded_.emplace_back();
        recorded_.back().request.append(bytes, count);
      });
      if (!relayed) break;
    }
    if (both[1].revents) {
      serverSpokeLast = true;
      const bool relayed = forward(server, client, [&](const char* bytes, size_t count) {
        const long before = frames.chainsEnded();
        frames.take(bytes, count);
        const std::lock_guard<std::mutex> hold(recordLatch_);
        if (recorded_.empty()) recorded_.emplace_back();
        recorded_.back().replyChains += frames.chainsEnded() - before;
        recorded_.back().replyBytes += count;
      });
      if (!relayed) break;
    }
  }
  if (server >= 0) close(server);
  close(client);
}

}  // namespace bench
