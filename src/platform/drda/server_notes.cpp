// The list of every kind of note kept of the servers, and their forgetting.
#include "platform/drda/server_notes.h"

namespace zn8 {
namespace {

constinit Latch kindsLatch;
constinit ServerNotesKind* firstKind = nullptr;

}  // namespace

ServerNotesKind::ServerNotesKind() noexcept {
  const std::lock_guard hold(kindsLatch);
  next_ = firstKind;
  firstKind = this;
}

void drdaForgetServerNotes() noexcept {
  const std::lock_guard hold(kindsLatch);
  for (ServerNotesKind* kind = firstKind; kind != nullptr; kind = kind->next_) kind->forget();
}

}  // namespace zn8
