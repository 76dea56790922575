// What the inputs of an array of parameter sets share from row to row, and the indicator of a value
// given at execution.
#pragma once

#include <zn8cli.h>

#include "platform/zrc.h"

namespace zn8 {

struct cliAppDescRecord;
struct InputValue;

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
  // The bytes that the converter copies as the application stores them, and does nothing else; 0
  // where it converts.
  uint8_t storedBytes = 0;
};

// Whether a length or indicator says that the value is given at execution.
constexpr bool isDataAtExecution(SQLLEN indicator) {
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

}  // namespace zn8
