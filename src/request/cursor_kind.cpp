// The kind of cursor that a statement asks for, and the attributes of the cursor that a reply
// opened.
#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The kind of a statement that has asked for none.
constexpr cliCursorKindEntry forwardOnlyReadOnly{
    SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_UNSPECIFIED, 0, {}};

}  // namespace

const cliCursorKindEntry& cursorKindOf(const cliStmtOptions& options) {
  return options.pCursorKind != nullptr ? *options.pCursorKind : forwardOnlyReadOnly;
}

// The reply says what the cursor is; the early-close request stays the statement's own. A sensitive
// cursor whose reply names no concurrency takes the one its kind implies.
Flags<CursorAttr> CLI_scrolSetCursorAttrs(Flags<CursorAttr> requested, Flags<CursorAttr> reply,
                                          bool keysetsMayLock) {
  constexpr Flags<CursorAttr> requestBits{CursorAttr::EarlyClose, CursorAttr::EarlyCloseOff};
  constexpr Flags<CursorAttr> concurrency{CursorAttr::ConcurrencyLock,
                                          CursorAttr::ConcurrencyValues};
  constexpr Flags<CursorAttr> changeable{CursorAttr::Deletable, CursorAttr::Updatable};
  if (isTracing()) {
    traceNote("Requested Cursor Attributes", static_cast<int64_t>(requested.bits()));
    traceNote("Reply Cursor Attributes", static_cast<int64_t>(reply.bits()));
  }
  Flags<CursorAttr> actual = reply;
  actual.clear(requestBits);
  actual.set(requested & requestBits);
  if (!actual.any(concurrency) && actual.any(CursorAttr::Sensitive)) {
    if (actual.has(CursorAttr::Static)) {
      const bool locks = keysetsMayLock && requested.has(CursorAttr::ConcurrencyLock);
      actual.set(locks ? CursorAttr::ConcurrencyLock : CursorAttr::ConcurrencyValues);
    } else if (actual.has(CursorAttr::Dynamic)) {
      actual.set(CursorAttr::ConcurrencyValues);
    } else if (actual.any(changeable)) {
      actual.set(actual.has(CursorAttr::Scrollable) ? CursorAttr::ConcurrencyValues
                                                    : CursorAttr::ConcurrencyLock);
    }
  }
  if (isTracing()) traceNote("Actual Cursor Attributes", static_cast<int64_t>(actual.bits()));
  return actual;
}

}  // namespace zn8
