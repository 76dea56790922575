// The callback through which the protocol layer asks for parameter values.
#pragma once

#include "platform/zrc.h"

namespace zn8 {

struct cliStmt;
struct zn8UCinterface;

// Writes the next row of the current statement's parameter set, and advances `iParamSetCounter`.
Zrc CLI_callbDrdaInput(zn8UCinterface& uci);

// For a value that the application gives with SQLPutData.
Zrc CLI_biPutDataAtExecution(cliStmt& stmt);

}  // namespace zn8
