// Which ODBC functions the library exports, by the numbers that SQLGetFunctions is asked for.
#pragma once

#include <zn8cli.h>

#include <array>

namespace zn8 {

// True when the library exports the function that ODBC numbers `function`, in its 8-bit form or
// its W form. A function built anew, or one taken out, changes the list in exported.cpp; the claims
// test finds an export that the list misses.
bool CLI_apiIsExported(SQLUSMALLINT function);

// The same answer for every function at once, in the layout of SQL_API_ODBC3_ALL_FUNCTIONS.
using ExportedBitmap = std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE>;
const ExportedBitmap& CLI_apiExportedBitmap();

}  // namespace zn8
