// What a statement holds of its cursor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/flags.h"
#include "platform/os/lob_bytes.h"
#include "platform/os/memory.h"

namespace zn8 {

struct CCB;

enum class DataInfoFlag : uint32_t {
  HasData = 0x1,  // on the client
  HandedOut = 0x2,
  Empty = 0x4,  // or NULL: no data follow
  NotWanted = 0x8,
  ReadByGetData = 0x10,
  KeepReference = 0x20,  // no request is sent to free it
  LengthKnown = 0x40,
  LastPieceReceived = 0x80,
};

enum class LobMode : uint8_t {
  None = 0,
  Inline = 1,  // the data stand in the row
  FollowsRows = 2,
  Reference = 3,  // the server keeps the value and sends it in chunks
};

// A LOB or XML value of the current rowset.
struct DataInfo {
  int64_t row = 0;  // in the rowset; rows and columns count from 1
  int64_t column = 0;
  Flags<DataInfoFlag> bfFlags;
  LobMode uiMode = LobMode::None;
  uint64_t reference = 0;
  int64_t bytesLeft = 0;  // still to deliver; of a reference, still at the server
  // Of a reference: the piece that came last, and where in the value it begins.
  LobBytes chunk;
  uint64_t chunkAt = 0;

  // The value's length, as the server first gave it.
  uint64_t totalLength() const { return chunkAt + chunk.size() + uint64_t(bytesLeft); }
};

struct DataInfoList {
  Vector<DataInfo> entries;    // by row, then by column
  Vector<size_t> readAtFetch;  // the entries whose references the fetch reads before it returns

  void clear() {
    entries.clear();
    readAtFetch.clear();
  }
};

enum class LocatorFlag : uint32_t {
  Clob = 0x1,
  Blob = 0x2,
  Dbclob = 0x4,
  MustFree = 0x8,  // no buffer of the application received it: the driver frees it
};

// A LOB locator that a fetch received.
struct cliLocatorToFree {
  uint32_t locator = 0;  // 0 for a NULL value
  Flags<LocatorFlag> flags;
};

struct cliLocatorList {
  int64_t iLocatorColumns = 0;  // of a row: the list grows by so many entries a row
  Vector<cliLocatorToFree> entries;
};

// The statement's release ends its cursor (csmDropCursor), which takes the cursor's links to the
// statement with it, before the statement's block goes.
struct StmtCursor {
  StmtCursor() = default;
  StmtCursor(const StmtCursor&) = delete;

  CCB* pCCB = nullptr;  // belongs to the connection, and clears this when it is released
  DataInfoList dataInfoList;
  cliLocatorList pLocatorList;  // emptied by the next fetch, once the driver's own are freed
};

}  // namespace zn8
