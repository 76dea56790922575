// What the OLE DB workers keep in a statement.
#pragma once

#include <zn8cli.h>

#include "platform/os/memory.h"

namespace zn8 {

struct StmtOleDbBindings {
  // The lengths and indicators that the consumer's bindings are bound with, one for each
  // binding, until the statement has run and they have gone back into the parameter rows.
  Vector<SQLLEN> oledbParamLengths;
  // The number of the rowset whose rows the provider was last handed, which each of their
  // handles carries; 0 before the first.
  uint32_t oledbRowset = 0;
};

}  // namespace zn8
