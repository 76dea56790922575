// Readers of SQLGetData that the request layer and the GetData worker ask about: the kept outputs
// of a CALL, and whether a LOB column may come as a locator.
#pragma once

#include "fetch/fetch.h"
#include "platform/zrc.h"

namespace zn8 {

// Output parameters of a CALL that are streamed to SQLGetData.
bool CLI_getdataHasStreamedOutput(const cliStmt& stmt);
SQLRETURN CLI_getdataReadStreamedOutput(cliStmt& stmt, SQLUSMALLINT parameter,
                                        const GetDataTarget& target);

// Whether the long-data reader can read a value through a locator, so that a LOB column that
// nothing is bound to may be fetched as one: only a server that hands out locators is asked.
bool CLI_getdataReadsLocators(const cliStmt& stmt);

}  // namespace zn8
