// The application's C types and SQL types, as descriptors keep them.
#pragma once

#include <cstdint>

#include "blocks/convert_types.h"

namespace zn8 {

struct cliDbc;

enum class CTypeClass : uint8_t { Other, Text, DoubleByteText, Binary, Number, DateTime, Locator };

struct CLI_CTYPE_DESC {
  CTypeClass typeClass = CTypeClass::Other;
  uint8_t fixedLength = 0;  // 0: the buffer has the length that the application gives
  uint8_t precision = 0;
  uint8_t displayLength = 0;
};

CLI_CTYPE_DESC cTypeDesc(CType type);

constexpr bool takesPrecision(CType type) {
  return type == CType::Numeric || type == CType::PackedDecimal;
}

// The type under which a parameter of an SQL type travels; SQLDD_NONE for no SQL type.
SqlddType sqlddTypeOf(const cliDbc& dbc, int64_t sqlType);
// The same, where `binaryTypes` says whether the server has BINARY and VARBINARY of their own.
SqlddType sqlddTypeOf(int64_t sqlType, bool binaryTypes);

}  // namespace zn8
