// Which ODBC functions the library exports, by the numbers that SQLGetFunctions is asked for.
#pragma once

#include <zn8cli.h>

namespace zn8 {

// True when the library exports the function that ODBC numbers `function`, in its 8-bit form or
// its W form. The answer is read from the library's own symbols, so a function counts from the
// build that exports it, and no list has to follow.
bool CLI_apiIsExported(SQLUSMALLINT function);

}  // namespace zn8
