// What the server said of the result sets of its catalog procedures: whether they outlast a
// commit, which decides whether the commit of autocommit may ride with the call.
#include <map>
#include <mutex>
#include <string>

#include "platform/drda/drda.h"
#include "platform/drda/session.h"

namespace zn8 {
namespace {

// The server's, not the connection's: once one connection has seen it, the next connection's
// first call rides as its later calls do. It lives as long as the library, outside the pool whose
// blocks the handles' lifetimes are checked by.
class KnownHolds {
 public:
  std::optional<bool> find(std::string_view server) {
    const std::lock_guard hold(latch_);
    const auto found = holds_.find(server);
    if (found == holds_.end()) return std::nullopt;
    return found->second;
  }
  void remember(std::string_view server, bool held) {
    const std::lock_guard hold(latch_);
    holds_.insert_or_assign(std::string(server), held);
  }

 private:
  std::mutex latch_;
  std::map<std::string, bool, std::less<>> holds_;
};

// Never destroyed, so that a connection closed from an exit handler still finds it.
KnownHolds& knownHolds() {
  static Lasting<KnownHolds> known;
  return *known;
}

}  // namespace

std::optional<bool> drdaCatalogResultSetsHeld(const zn8UCinterface& uci) {
  if (!uci.session || uci.session->serverKey.empty()) return std::nullopt;
  return knownHolds().find(uci.session->serverKey);
}

void drdaNoteCatalogResultSetsHeld(const zn8UCinterface& uci, bool held) {
  if (uci.session && !uci.session->serverKey.empty())
    knownHolds().remember(uci.session->serverKey, held);
}

}  // namespace zn8
