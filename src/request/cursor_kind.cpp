// The kind of cursor that a statement asks for, and the attributes of the cursor that a reply
// opened.
#include <array>
#include <bit>

#include "request/request.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// The kind of a statement that has asked for none.
constexpr cliCursorKindEntry forwardOnlyReadOnly{
    SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_UNSPECIFIED, 0, {}};

using enum CursorKind;

constexpr Flags<CursorAttr> fixedRows{CursorAttr::Scrollable, CursorAttr::Static};

// In the order of the bits of CursorKind. `sensitivity` is the keyset-driven and dynamic kinds'.
constexpr std::array<cliCursorKindEntry, 6> kindsWith(CursorAttr seen, int16_t sensitivity) {
  const auto sensitive = [&](Flags<CursorAttr> word) {
    cliCursorKindEntry kind = describeCursor(word);
    kind.sensitivity = sensitivity;
    return kind;
  };
  return {describeCursor({}),
          describeCursor(fixedRows),
          sensitive(fixedRows | seen | CursorAttr::ConcurrencyValues),
          sensitive(fixedRows | seen | CursorAttr::ConcurrencyLock),
          describeCursor(CursorAttr::ConcurrencyLock),
          sensitive({CursorAttr::Scrollable, CursorAttr::Rowset, CursorAttr::Dynamic,
                     CursorAttr::SensitiveToOwnChanges, CursorAttr::ConcurrencyValues})};
}

constexpr auto cursorKindsStandard = kindsWith(CursorAttr::SensitiveToAllChanges, SQL_SENSITIVE);
constexpr auto cursorKindsWithDynamic = kindsWith(CursorAttr::SensitiveToOwnChanges, SQL_SENSITIVE);
constexpr auto cursorKindsForUpdate = kindsWith(CursorAttr::SensitiveToOwnChanges, SQL_UNSPECIFIED);

}  // namespace

const cliCursorKindEntry& cursorKindEntry(const cliDbc& dbc, CursorKind kind) {
  const bool keyset = kind == KeysetValues || kind == KeysetLock;
  if (keyset && dbc.cursorAttrTable == CursorKinds::StaticOnly) kind = Static;
  const auto index = size_t(std::countr_zero(static_cast<uint32_t>(kind)));
  switch (dbc.cursorAttrTable) {
    case CursorKinds::WithDynamic: return cursorKindsWithDynamic[index];
    case CursorKinds::KeysetForUpdate: return cursorKindsForUpdate[index];
    default: return cursorKindsStandard[index];
  }
}

bool opensAnotherCursor(const cliStmt& stmt, Flags<CursorAttr> opened) {
  const cliCursorKindEntry& asked =
      cursorKindEntry(*stmt.pDbcInfo, stmt.stmtOptions.ulCursorKindApplied);
  const cliCursorKindEntry actual = describeCursor(opened);
  return actual.type != asked.type || actual.concurrency != asked.concurrency ||
         actual.scrollable != asked.scrollable;
}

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
  // The concurrency asked for stands only where the server lets the rows change: a forward-only,
  // static or keyset-driven cursor that it opened read-only is read-only, and its execution says
  // so. A dynamic one changes its rows by their keys.
  if (!actual.has(CursorAttr::Dynamic) && !actual.any(changeable)) {
    actual.clear(concurrency);
  }
  if (isTracing()) traceNote("Actual Cursor Attributes", static_cast<int64_t>(actual.bits()));
  return actual;
}

}  // namespace zn8
