// The 64-bit cursor attribute word: what a statement asks of a cursor, and what the server granted.
#pragma once

#include <cstdint>

namespace zn8 {

enum class CursorAttr : uint64_t {
  EarlyClose = 0x1,  // EarlyClose=1, SQL_ATTR_EARLYCLOSE: the server closes at the end of the data
  WithHold = 0x2,    // CursorHold, SQL_ATTR_CURSOR_HOLD
  OptLockColumns = 0x4,  // SQL_ATTR_RETURN_OPTLOCK_COLUMNS = 1
  RowsStayValid = 0x8,   // rows that were sent ahead may serve later fetches
  ConcurrencyLock = 0x10,
  ConcurrencyValues = 0x20,
  Deletable = 0x40,
  Updatable = 0x80,
  SensitiveToOwnChanges = 0x100,
  SensitiveToAllChanges = 0x200,
  Sensitive = 0x300,  // either of the two above
  Static = 0x400,     // static or keyset-driven: the set of rows is fixed at the open
  Dynamic = 0x800,
  ReturnToCaller = 0x1000,  // a result set of a procedure
  ReturnToClient = 0x2000,
  ReleaseLocksOnClose = 0x4000,  // SQL_ATTR_CLOSE_BEHAVIOR
  EarlyCloseOff = 0x10000,       // EarlyClose=0
  BlockedRows = 0x80000,
  OptLockColumnsNoFalseNegatives = 0x800000,  // SQL_ATTR_RETURN_OPTLOCK_COLUMNS = 2
  Rowset = 0x2000000,
  ProgressiveLobs = 0x8000000,
  Scrollable = 0x80000000,
  WaitForOutcome = 0x200000000,  // ConcurrentAccessResolution: at most one of these three
  CurrentlyCommitted = 0x400000000,
  SkipLockedData = 0x800000000,
  AccessResolution = 0xE00000000,
  CommitAtEarlyClose = 0x1000000000,
  // The first fetch may ask for LOB columns in other types, so the open brings no rows ahead.
  LobOverrides = 0x2000000000,
  // The driver lets the protocol layer ask for the next block while it converts the one in hand:
  // nothing it reads depends on when the server makes the rows.
  ReadAhead = 0x4000000000,
};

}  // namespace zn8
