// Attributes whose work is not built yet.
#include "attr/connection_rows.h"
#include "attr/statement.h"
#include "blocks/handles.h"
#include "diag/diag.h"

namespace zn8::connattr {

// The load utility's own LOB file functions are not here to be installed: the connection keeps
// writing LOB files through the driver's, and only null, which asks for those, is taken.
SQLRETURN setLobFileFetch(Set set) {
  if (set.apply != 0) return fail(set.diag, Msg::NotCapable);
  set.options.pLobFileFetch = nullptr;
  return SQL_SUCCESS;
}

}  // namespace zn8::connattr
