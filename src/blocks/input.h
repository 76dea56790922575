// The callback through which the protocol layer asks for parameter values.
#pragma once

#include <zn8cli.h>

#include "platform/zrc.h"

namespace zn8 {

struct cliAppDescRecord;
struct cliStmt;
struct InputValue;
struct zn8UCinterface;

// What every row of an array shares of an input that needs none of the checks that hold for all
// its rows: its binding, the addresses of its first row's value, length and indicator with the
// distance to the next row's, and its converter. Worked out at the array's first row.
struct PlainInput {
  const cliAppDescRecord* record = nullptr;  // null: the input is not a plain one
  const uint8_t* data = nullptr;
  const SQLLEN* octetLength = nullptr;
  const SQLLEN* indicator = nullptr;
  uintptr_t dataStep = 0, octetLengthStep = 0, indicatorStep = 0;
  Zrc (*converter)(InputValue&) = nullptr;
};

// Writes the next row of the current statement's parameter set, and advances `iParamSetCounter`.
Zrc CLI_callbDrdaInput(zn8UCinterface& uci);
// Writes the whole parameter set of a multi-row execute, parameter by parameter, and records where
// each parameter's values begin. LOB values that follow the data are left in the order of the rows.
Zrc CLI_callbDrdaParamWiseArrayInput(zn8UCinterface& uci);

struct cliDataAtExecEntry;

// Whether a length or indicator says that the value is given at execution.
constexpr bool isDataAtExecution(SQLLEN indicator) {
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The value that the application gave with SQLPutData for a parameter (from 1) of a parameter set
// (from 0); null when it gave none.
const cliDataAtExecEntry* CLI_biPutDataAtExecution(const cliStmt& stmt, int64_t row,
                                                   int32_t parameter);

}  // namespace zn8
