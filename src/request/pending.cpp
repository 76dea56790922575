// Not built yet: the ping.
#include "diag/diag.h"
#include "request/request.h"

namespace zn8 {

SQLRETURN CLI_sqlPingServer(cliDbc&, int32_t&, cliDiagArea& diag) {
  return fail(diag, Msg::NotCapable);
}

}  // namespace zn8
