// What is not built yet of preparing and executing.
#include "diag/diag.h"
#include "exec/internal_call.h"

namespace zn8 {

SQLRETURN CLI_execCallInternal(cliDbc&, std::string_view, std::span<const InternalParameter>,
                               cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
