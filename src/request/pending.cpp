// Not built yet: the report on a connection that Zn8DumpSQLCodes asks for.
#include "request/request.h"

namespace zn8 {

void CLI_sqlConnInfoReport(cliDbc&, const sqlca&) {}

}  // namespace zn8
