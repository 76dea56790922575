// The floor under a driver's wall time: a bare client that sends the server the requests that the
// driver sent, byte for byte, and reads the replies without looking into them beyond their frames.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// What the client said in one exchange, and how many reply chains and bytes the server answered.
struct Exchange {
  std::string request;
  long replyChains = 0;
  size_t replyBytes = 0;
};

// Counts the reply chains in a stream of frames: each frame opens with its length (whose high bit
// says that segments of two-byte lengths follow), a mark and its format, whose chain bit says that
// another frame of the same chain follows.
class FrameCounter {
 public:
  void take(const char* bytes, size_t count);
  long chainsEnded() const { return chainsEnded_; }

 private:
  enum class Stage { Header, Body, SegmentHeader };
  Stage stage_ = Stage::Header;
  unsigned char header_[6] = {};
  size_t have_ = 0, left_ = 0;
  bool segmented_ = false, chained_ = false;
  long chainsEnded_ = 0;
};

// A connection to the server, with no delay for small writes; -1 if none could be made.
int connectTo(const std::string& host, const std::string& port);

// Replays `exchanges` on a connection of its own to `host` and `port`, the first `untimed` of them
// (the connect and what the driver said before the work) before the clock starts. Gives the wall
// seconds of the rest, or nothing when the server answered otherwise than it answered the driver;
// with `cpuSeconds`, also this process's user and system time over the same exchanges.
std::optional<double> replayExchanges(const std::string& host, const std::string& port,
                                      const std::vector<Exchange>& exchanges, size_t untimed,
                                      double* cpuSeconds = nullptr);

}  // namespace bench
