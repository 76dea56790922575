// Scanning that is not built yet.
#include "api/util.h"
#include "diag/diag.h"
#include "scan/internal.h"

namespace zn8 {

// Without translation a text passes as it is; an escape clause in it cannot be sent.
SQLRETURN CLI_scnTranslateEscapes(EscapeScan& scan, std::string_view text, String& out) {
  for (std::string_view rest = text; !rest.empty();) {
    if (rest.front() == '{') return fail(scan.diag, Msg::NotCapable);
    if (CLI_scnSkipCommentOrQuote(scan.map, rest, true) == Region::None) {
      CLI_scnStepChar(scan.map, rest);
    }
  }
  out.assign(text);
  return SQL_SUCCESS;
}

}  // namespace zn8
