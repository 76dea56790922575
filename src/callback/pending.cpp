// Data callbacks that are not built yet.
#include "callback/input.h"

namespace zn8 {

Zrc CLI_biPutDataAtExecution(cliStmt&) { return Zrc::NotSupported; }

}  // namespace zn8
