// Reading unbound LOB columns through locators, which is not built yet.
#include "fetch/pending.h"
#include "diag/diag.h"

namespace zn8 {

// Until the long-data reader reads through locators, unbound LOB columns are fetched as data.
bool CLI_getdataReadsLocators(const cliStmt&) { return false; }

}  // namespace zn8
