// TCP over IPv4 and IPv6, on a non-blocking socket so that every wait has its limits.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/drda/failure.h"
#include "platform/drda/transport.h"

namespace zn8::drda {
namespace {

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// EAGAIN says that the non-blocking socket isn't ready, EINTR that a signal came first. Neither
// harms the connection, so the callers wait and try again.
bool shouldRetry(int error) { return error == EAGAIN || error == EINTR; }

// An error of 0 stands for an orderly close by the peer, which sets no errno. strerrordesc_np
// gives null for a number it doesn't know, hence the fallback text.
[[noreturn]] void fail(std::string_view function, int error, std::string_view address) {
  const char* reason = error == 0 ? "Connection closed by the server" : strerrordesc_np(error);
  throw Failure(communicationError, {function, reason ? reason : "Unknown error", address}, error);
}

class Socket final : public Transport {
 public:
  // The waiter is borrowed: it must outlive the socket, or be replaced through waitWith before it
  // goes.
  Socket(const Waiter& waiter, String address) : waiter_(&waiter), address_(std::move(address)) {}
  ~Socket() override {
    if (fd_ >= 0) close(fd_);
  }

  // Returns 0 or an errno value.
  int connect(const addrinfo& to) {
    fd_ = socket(to.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, to.ai_protocol);
    if (fd_ < 0) return errno;
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);

    if (::connect(fd_, to.ai_addr, to.ai_addrlen) == 0) return 0;
    // After EINTR, as after EINPROGRESS, the attempt goes on in the background. The socket turns
    // writable on a refusal too, so the outcome has to be read from SO_ERROR.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    int error = waiter_->wait(fd_, POLLOUT);
    socklen_t size = sizeof error;
    if (error == 0) getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    return error;
  }

  void send(ByteView bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL makes a write to a closed connection return EPIPE, where SIGPIPE would by
      // default end the process.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        bytes = bytes.subspan(static_cast<size_t>(sent));
        continue;
      }
      if (!shouldRetry(errno)) fail("send", errno, address_);
      // POLLIN is watched too, since a server may answer before it has read the whole request: if
      // both sides only wrote, their buffers could fill and neither would go on.
      if (int error = waiter_->wait(fd_, POLLOUT | POLLIN)) fail("send", error, address_);
      keepEarlyReplies();
    }
    awaitingReply_ = true;
  }

  size_t receiveSome(ByteSpan buffer) override { return receiveAhead(buffer, {}); }

  void waitWith(const Waiter& waiter) override { waiter_ = &waiter; }

  bool quiet() const override {
    pollfd watched = {fd_, POLLIN, 0};
    // A close by the peer makes the socket readable, so a result of 0 rules out both unread bytes
    // and an ended connection.
    return early_.empty() && !awaitingReply_ && poll(&watched, 1, 0) == 0;
  }

  String peerAddress() const override {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* address =
        peer.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(peer).sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(peer).sin_addr);
    return inet_ntop(peer.ss_family, address, text, sizeof text) ? String(text) : String();
  }

  void ensureOpen() override {
    // POLLRDHUP, the peer's end of sending, has to be asked for; poll reports POLLERR and POLLHUP
    // unasked. The timeout of 0 makes this a look without a wait.
    pollfd watched = {fd_, POLLRDHUP, 0};
    if (poll(&watched, 1, 0) < 0) return;
    if (watched.revents & POLLERR) {
      int error = 0;
      socklen_t size = sizeof error;
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
      fail("send", error, address_);
    }
    if (watched.revents & (POLLRDHUP | POLLHUP)) fail("send", 0, address_);
  }

  size_t receiveAhead(ByteSpan buffer, ByteSpan after) override {
    // Bytes set aside during a send are older than those still in the socket, so they must go out
    // first to keep the stream in order. They go to `buffer` alone.
    if (!early_.empty()) return takeEarlyReplies(buffer);
    const Parts parts{buffer, after};
    if (std::exchange(awaitingReply_, false)) return receiveReply(parts);
    if (size_t received = receiveReady(parts)) return received;
    return receiveWaiting(parts);
  }

 private:
  // Where a read puts its bytes: `after` takes those that `first` has no room for.
  struct Parts {
    ByteSpan first, after;
  };

  // The first read for the reply to a request just sent is tried at once only while replies have
  // been there by then, as they are when the server runs on this processor before the sender runs
  // again. Otherwise the wait comes first, and spares a read that would find nothing; every so
  // often the read is tried at once all the same, to see whether that has changed.
  size_t receiveReply(const Parts& buffer) {
    constexpr uint32_t triedAgainEvery = 16;
    // The counter moves only while repliesWaiting_ is false: after a miss, 15 replies are waited
    // for first and the 16th is tried at once. If that finds bytes, the next is tried at once too.
    if (repliesWaiting_ || ++waitedFirst_ % triedAgainEvery == 0) {
      const size_t received = receiveReady(buffer);
      repliesWaiting_ = received != 0;
      if (received) return received;
    }
    return receiveWaiting(buffer);
  }

  size_t receiveWaiting(const Parts& buffer) {
    for (;;) {
      if (int error = waiter_->wait(fd_, POLLIN)) fail("recv", error, address_);
      // A read may still find nothing after the wait. Each further wait starts a new silence
      // limit, while the deadline stays the same.
      if (size_t received = receiveReady(buffer)) return received;
    }
  }

  // Returns 0 only when nothing can be read yet. The caller must give room for at least one byte,
  // since a read of 0 bytes is taken for a close by the server.
  size_t receiveReady(const Parts& buffer) {
    iovec pieces[] = {{buffer.first.data(), buffer.first.size()},
                      {buffer.after.data(), buffer.after.size()}};
    const ssize_t received = buffer.after.empty()
                                 ? recv(fd_, buffer.first.data(), buffer.first.size(), 0)
                                 : readv(fd_, pieces, std::size(pieces));
    if (received > 0) return static_cast<size_t>(received);
    if (received == 0) fail("recv", 0, address_);
    if (!shouldRetry(errno)) fail("recv", errno, address_);
    return 0;
  }

  void keepEarlyReplies() {
    constexpr size_t piece = 64 * 1024;
    const size_t kept = early_.size();
    // Room for a full piece is added, then cut to what came: with 100 bytes kept and 500 received,
    // the size goes to 65,636 and back to 600.
    early_.resize(kept + piece);
    early_.resize(kept + receiveReady({ByteSpan(early_).subspan(kept), {}}));
  }

  size_t takeEarlyReplies(ByteSpan buffer) {
    const size_t count = std::min(buffer.size(), early_.size() - earlyTaken_);
    std::memcpy(buffer.data(), early_.data() + earlyTaken_, count);
    earlyTaken_ += count;
    // With 600 bytes kept and a buffer of 256, three calls give 256, 256 and 88; the last one
    // releases the storage.
    if (earlyTaken_ == early_.size()) {
      early_ = Bytes();
      earlyTaken_ = 0;
    }
    return count;
  }

  const Waiter* waiter_;
  String address_;
  int fd_ = -1;
  Bytes early_;  // replies that came while the request was still going out
  size_t earlyTaken_ = 0;
  bool awaitingReply_ = false;  // nothing has been read since the last request went out
  bool repliesWaiting_ = true;  // the last reply was there by the time it was first read for
  uint32_t waitedFirst_ = 0;
};

// The resolver would reduce a larger number modulo 65,536 and reach some other service.
bool isImpossiblePort(std::string_view service) {
  uint16_t port = 0;
  const auto error = std::from_chars(service.data(), service.data() + service.size(), port).ec;
  // "70000" overflows uint16_t and is refused here. A name such as "http" gives invalid_argument
  // instead, and is left to the resolver.
  return service.empty() || error == std::errc::result_out_of_range;
}

AddressList resolve(const ConnectParameters& parameters) {
  if (isImpossiblePort(parameters.service)) throw Failure(unknownService, {parameters.service});
  addrinfo hints{};
  // Without a socket type, the resolver could list an address once for each type, and openSocket
  // would try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  if (parameters.protocol == ProtocolCode::Tcpip4) hints.ai_family = AF_INET;
  if (parameters.protocol == ProtocolCode::Tcpip6) hints.ai_family = AF_INET6;

  addrinfo* found = nullptr;
  const int error = getaddrinfo(String(parameters.host).c_str(), String(parameters.service).c_str(),
                                &hints, &found);
  if (error == EAI_SERVICE) throw Failure(unknownService, {parameters.service});
  if (error != 0) throw Failure(unknownHost, {parameters.host});
  return {found, freeaddrinfo};
}

}  // namespace

Waiter::Waiter() : wakeUp_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waiter::~Waiter() {
  if (wakeUp_ >= 0) close(wakeUp_);
}

void Waiter::breakWait() const {
  // The flag is set before the write, so that a waiter woken by the write finds it. A break made
  // while nobody waits stays pending and ends the next wait.
  broken_.store(true);
  eventfd_write(wakeUp_, 1);
}

// Without the flag, a wait goes round its loop again and asks anew whether the errand is due.
void Waiter::wake() const { eventfd_write(wakeUp_, 1); }

int Waiter::wait(int socket, short events) const {
  auto limit = deadline;
  // The limit is fixed once for each call, so wake-ups and errands don't extend it.
  if (longestSilence.count() > 0) {
    limit = std::min(limit.value_or(Clock::time_point::max()), Clock::now() + longestSilence);
  }
  for (;;) {
    int timeout = -1;
    if (limit) {
      // Rounded up, so that 0.4 ms left becomes a poll of 1 ms and not an early ETIMEDOUT.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - Clock::now()).count();
      if (left <= 0) return ETIMEDOUT;
      timeout = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    }
    const bool errandDue = errand != nullptr && errand->due();
    if (errandDue) {
      const auto every = static_cast<int>(errand->every.count());
      timeout = timeout < 0 ? every : std::min(timeout, every);
    }
    pollfd watched[] = {{socket, events, 0}, {wakeUp_, POLLIN, 0}};
    const int ready = poll(watched, std::size(watched), timeout);
    if (ready < 0 && errno != EINTR) return errno;
    // The read resets the eventfd's counter, so several wake-ups count as one. Going round again
    // loses no socket event, since poll reports it anew.
    if (eventfd_t count = 0; watched[1].revents != 0 && eventfd_read(wakeUp_, &count) == 0) {
      if (broken_.exchange(false)) return ECANCELED;
      continue;
    }
    // Errors and hang-ups count as ready too; the caller's next socket call finds out which it
    // was.
    if (watched[0].revents != 0) return 0;
    if (ready == 0 && errandDue) errand->run();
  }
}

String addressOf(const ConnectParameters& parameters) {
  return String(parameters.host).append(":").append(parameters.service);
}

Owned<Transport> openSocket(const ConnectParameters& parameters, const Waiter& waiter) {
  const AddressList addresses = resolve(parameters);
  int error = EHOSTUNREACH;
  // A break ends the whole search, while other errors move on to the next address. The last error
  // is the one reported; EHOSTUNREACH stands only if no address was tried.
  for (const addrinfo* to = addresses.get(); to && error != ECANCELED; to = to->ai_next) {
    auto socket = make<Socket>(waiter, addressOf(parameters));
    error = socket->connect(*to);
    if (error == 0) return socket;
  }
  fail("connect", error, addressOf(parameters));
}

}  // namespace zn8::drda
