// What the server said of the result sets of its catalog procedures: whether they outlast a
// commit, which decides whether the commit of autocommit may ride with the call.
#include "platform/drda/drda.h"
#include "platform/drda/server_notes.h"
#include "platform/drda/session.h"

namespace zn8 {
namespace {

// The server's, not the connection's: once one connection has seen it, the next connection's
// first call rides as its later calls do.
ServerNotes<bool>& knownHolds() {
  static Lasting<ServerNotes<bool>> known;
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
