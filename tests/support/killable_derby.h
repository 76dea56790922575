// A Derby of a test's own, which the test kills and starts again on the same data and port. It
// syncs each commit, unlike the shared one, so that a reported commit outlives the process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zn8::test {

class KillableDerby {
 public:
  // Starts it in a fresh folder on a free port, with a database of its own, of a fresh name unless
  // one is given.
  explicit KillableDerby(const std::string& database = {});
  ~KillableDerby();
  KillableDerby(const KillableDerby&) = delete;
  KillableDerby& operator=(const KillableDerby&) = delete;

  // Again on the same data and port, once the server says that it listens.
  void start();
  void kill();

  uint16_t port() const { return port_; }
  const std::string& database() const { return database_; }
  // All that SQLDriverConnect needs, ending in a semicolon.
  std::string connectionString() const;
  // What the server has written since its first start, for a test that failed to reach it.
  std::string log() const;

 private:
  bool launch();
  bool accepting() const;

  std::string folder_;
  std::string database_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace zn8::test
