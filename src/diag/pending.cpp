// Diagnostic fields that are not built yet.
#include "diag/internal.h"

namespace zn8 {

SQLRETURN CLI_diagPendingState(const DiagTarget& target, const FieldRequest&) {
  return fail(target.area, Msg::NotCapable);
}

}  // namespace zn8
