// The bare client: replays recorded requests and reads their replies by their frames alone.
#include "bare.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace bench {
namespace {

// The length in a frame's header counts the header itself, and a later segment's length counts its
// own two bytes, so both sizes are subtracted to find what is left to skip.
constexpr size_t headerBytes = 6, segmentHeaderBytes = 2, readChunk = 64 * 1024;
constexpr unsigned segmentedBit = 0x8000, lengthBits = 0x7FFF;
constexpr unsigned char chainedBit = 0x40;

// One write may take only part of the bytes, so the loop goes on from what was sent. An empty
// request succeeds without a write.
bool sendAll(int socket, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = write(socket, bytes.data() + sent, bytes.size() - sent);
    if (wrote <= 0) return false;
    sent += size_t(wrote);
  }
  return true;
}

// Reads until `chains` more reply chains have ended; false if the connection ended first.
bool readChains(int socket, FrameCounter& frames, long chains, size_t& bytes) {
  std::array<char, readChunk> buffer;
  // The counter runs on over the whole connection, so the goal is set from its present count. All
  // bytes of a read are added to `bytes`, even those past the last awaited chain.
  const long until = frames.chainsEnded() + chains;
  while (frames.chainsEnded() < until) {
    const ssize_t got = read(socket, buffer.data(), buffer.size());
    if (got <= 0) return false;
    frames.take(buffer.data(), size_t(got));
    bytes += size_t(got);
  }
  return true;
}

}  // namespace

int connectTo(const std::string& host, const std::string& port) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  // Frees the address list on every way out of the loop below.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, freeaddrinfo);
  for (addrinfo* each = found; each; each = each->ai_next) {
    int server = socket(each->ai_family, each->ai_socktype, each->ai_protocol);
    if (server >= 0 && connect(server, each->ai_addr, each->ai_addrlen) == 0) {
      int on = 1;
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return server;
    }
    if (server >= 0) close(server);
  }
  return -1;
}

// Input may be cut anywhere, even inside a header, so the stage, the header bytes held and the
// bytes left to skip are kept between calls.
void FrameCounter::take(const char* bytes, size_t count) {
  while (count > 0) {
    if (stage_ == Stage::Body) {
      const size_t skipped = std::min(left_, count);
      left_ -= skipped, bytes += skipped, count -= skipped;
      if (left_ > 0) return;
      if (segmented_) {
        stage_ = Stage::SegmentHeader;
      } else {
        // Reached only after a frame's last segment; a frame with the chain bit set leaves its
        // chain open.
        if (!chained_) ++chainsEnded_;
        stage_ = Stage::Header;
      }
      have_ = 0;
      continue;
    }
    const size_t wanted = stage_ == Stage::Header ? headerBytes : segmentHeaderBytes;
    const size_t taken = std::min(wanted - have_, count);
    std::copy_n(bytes, taken, header_ + have_);
    have_ += taken, bytes += taken, count -= taken;
    if (have_ < wanted) return;
    const unsigned length = unsigned(header_[0]) << 8 | header_[1];
    segmented_ = (length & segmentedBit) != 0;
    // A segment header has no format byte, so the chain bit of the frame's own header stands for
    // all its segments.
    if (stage_ == Stage::Header) chained_ = (header_[3] & chainedBit) != 0;
    // The bytes 0x80 0x0A give a segmented length of 10, which leaves 4 after a six-byte header. A
    // length below the header's size leaves 0 rather than wrapping round.
    left_ = std::max<size_t>(length & lengthBits, wanted) - wanted;
    stage_ = Stage::Body;
  }
}

std::optional<double> replayExchanges(const std::string& host, const std::string& port,
                                      const std::vector<Exchange>& exchanges, size_t untimed,
                                      double* cpuSeconds) {
  const int server = connectTo(host, port);
  if (server < 0) return std::nullopt;
  const auto cpuNow = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  };
  FrameCounter frames;
  bool same = true;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double cpuStart = cpuNow();
  for (size_t at = 0; at < exchanges.size() && same; ++at) {
    if (at == untimed) {
      start = std::chrono::steady_clock::now();
      cpuStart = cpuNow();
    }
    size_t bytes = 0;
    // The first failure ends the replay, since a reply out of step would spoil the exchanges after
    // it.
    same = sendAll(server, exchanges[at].request) &&
           readChains(server, frames, exchanges[at].replyChains, bytes) &&
           bytes == exchanges[at].replyBytes;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  // Written even when a reply differed, but left untouched when the connection failed.
  if (cpuSeconds) *cpuSeconds = cpuNow() - cpuStart;
  close(server);
  if (!same) return std::nullopt;
  return wall.count();
}

}  // namespace bench
