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

// A LOB value that the server keeps, read in chunks.
SQLRETURN CLI_getdataReadLobChunk(cliStmt& stmt, SQLUSMALLINT column, CType cType,
                                  const GetDataTarget& target, SQLLEN& length);

// Whether the long-data reader can read a value through a locator, so that a LOB column that
// nothing is bound to may be fetched as one.
bool CLI_getdataReadsLocators(const cliStmt& stmt);

// Locators, and LOB values in the cursor manager's LOB buffers. Posts its own diagnostics.
Zrc CLI_getdataGetLongData(cliStmt& stmt, SQLUSMALLINT column, CType cType, SqlddType type,
                           void* value, SQLLEN capacity, SQLLEN* length, cliDiagArea& diag);

}  // namespace zn8
