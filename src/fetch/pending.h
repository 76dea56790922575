// Readers of SQLGetData that the request layer and the GetData worker ask about: the kept outputs
// of a CALL.
#pragma once

#include "fetch/fetch.h"
#include "platform/zrc.h"

namespace zn8 {

// Output parameters of a CALL that are streamed to SQLGetData.
bool CLI_getdataHasStreamedOutput(const cliStmt& stmt);
SQLRETURN CLI_getdataReadStreamedOutput(cliStmt& stmt, SQLUSMALLINT parameter,
                                        const GetDataTarget& target);

}  // namespace zn8
