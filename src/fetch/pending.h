// Readers of SQLGetData that later work builds; their bodies are in pending.cpp. The test that
// sends a call to the kept outputs' reader is built, in getdata.cpp.
#pragma once

#include "fetch/fetch.h"
#include "platform/zrc.h"

namespace zn8 {

// Output parameters of a CALL that are streamed to SQLGetData.
bool CLI_getdataHasStreamedOutput(const cliStmt& stmt);
SQLRETURN CLI_getdataReadStreamedOutput(cliStmt& stmt, SQLUSMALLINT parameter,
                                        const GetDataTarget& target);

// Whether the long-data reader can read a value through a locator, so that a LOB column that
// nothing is bound to may be fetched as one.
bool CLI_getdataReadsLocators(const cliStmt& stmt);

}  // namespace zn8
