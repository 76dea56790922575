// What the OLE DB workers keep in a statement.
#pragma once

#include <zn8cli.h>

#include "platform/os/memory.h"

namespace zn8 {

struct StmtOleDbBindings {
  // The lengths and indicators that the consumer's bindings are bound with, one for each
  // binding, until the statement has run and they have gone back into the parameter rows.
  Vector<SQLLEN> oledbParamLengths;
};

}  // namespace zn8
