// What a server has shown a connection, kept for the process so that the next connection to the
// same server needn't ask again, and forgotten with the last environment.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/os.h"

namespace zn8 {

// Every kind of note is linked into one list, so that all of them go at once.
class ServerNotesKind {
 public:
  ServerNotesKind(const ServerNotesKind&) = delete;
  ServerNotesKind& operator=(const ServerNotesKind&) = delete;

 protected:
  ServerNotesKind() noexcept;
  ~ServerNotesKind() = default;

 private:
  friend void drdaForgetServerNotes() noexcept;
  virtual void forget() noexcept = 0;

  ServerNotesKind* next_ = nullptr;
};

// One note for each server, keyed by the session's server key. The notes are held outside the
// pool, whose blocks the handles' lifetimes are checked by, since they outlive every handle; kept
// in a Lasting, so that a connection closed from an exit handler still finds them.
template <class Value>
class ServerNotes final : ServerNotesKind {
 public:
  ServerNotes() noexcept = default;

  std::optional<Value> find(std::string_view server) {
    const std::lock_guard hold(latch_);
    const auto found = notes_.find(server);
    if (found == notes_.end()) return std::nullopt;
    return found->second;
  }
  void remember(std::string_view server, Value value) {
    const std::lock_guard hold(latch_);
    notes_.insert_or_assign(std::string(server), std::move(value));
  }

 private:
  void forget() noexcept override {
    const std::lock_guard hold(latch_);
    notes_.clear();
  }

  Latch latch_;
  std::map<std::string, Value, std::less<>> notes_;
};

// Called when the last environment is freed: no connection is left to read the notes, and a
// library unloaded after it leaves nothing of them on the heap. A later connection learns them
// again.
void drdaForgetServerNotes() noexcept;

}  // namespace zn8
