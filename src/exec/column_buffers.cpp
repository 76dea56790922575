// Column-wise multi-row input: the size that each parameter's element takes in the buffers of a
// chain.
#include <cstring>

#include "convert/convert.h"
#include "exec/internal.h"

namespace zn8 {
namespace {

// The terminator that a text buffer may hold besides its buffer length.
int32_t terminatorSize(CType type) {
  switch (type) {
    case CType::WChar:
    case CType::DbChar: return 2;
    case CType::Char:
    case CType::Datalink: return 1;
    default: return 0;
  }
}

}  // namespace

bool asksForDataAtExecution(const BoundValue& value) {
  const SQLLEN* length = value.indicator ? value.indicator : value.octetLength;
  if (!length) return false;
  SQLLEN given;
  std::memcpy(&given, length, sizeof given);
  return given == SQL_DATA_AT_EXEC || given <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

int32_t CLI_execColumnElementSize(const cliStmt& stmt, int16_t number) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (number < 1 || size_t(number) >= apd.app.size()) return 0;
  const cliAppDescRecord& record = apd.app[size_t(number)];
  if (hasVariableLength(record.CType)) {
    if (record.iBufferLength <= 0 || record.iBufferLength >= longestColumnElement) return 0;
    return int32_t(record.iBufferLength) + terminatorSize(record.CType);
  }
  const bool digits = record.CType == CType::Numeric || record.CType == CType::PackedDecimal;
  if (digits && record.Precision != 0) return int32_t(record.Precision) + 1;
  return fixedSizeOf(record.CType);
}

}  // namespace zn8
