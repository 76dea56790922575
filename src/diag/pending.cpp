// Diagnostic fields that are not built yet.
#include "diag/internal.h"

namespace zn8 {

// A read never changes the area that it reads: a field not built yet fails without a record, as
// every other failure of SQLGetDiagField does.
SQLRETURN CLI_diagPendingState(const DiagTarget&, const FieldRequest&) { return SQL_ERROR; }

}  // namespace zn8
