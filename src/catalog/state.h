// What a statement keeps of a result set that the driver built itself.
#pragma once

#include <memory>

#include "descr/state.h"
#include "platform/drda/drda.h"

namespace zn8 {

// The rows of a result set that no server sent, in the form of a server's query data. The cursor
// reads them where they lie, so the block lives as long as the statement.
struct cliClientResultSet {
  Flags<CursorAttr> cursorAttributes;  // asked of the cursor that opens over the rows
  std::shared_ptr<dataDescriptor> pDD;
  Bytes buffer;
  // The LOB values that followed a kept reply row, in their order, for the cursor over the row.
  Vector<LobBytes> following;
  bool opened = false;
};

// The parameters of the catalog queries, kept apart from those that the application bound, and the
// columns that the driver binds to read a server's answer.
struct cliCatalogParameters {
  cliDescriptor apd;
  cliDescriptor ipd;
  cliDescriptor ard;
  // Where those columns are read, kept from one call to the next, so that it is set up once.
  Bytes readBuffer;
};

struct StmtCatalog {
  Owned<cliClientResultSet> pClientResultSet;
  Owned<cliCatalogParameters> pCatalogParameters;  // made by the first catalog call
};

}  // namespace zn8
