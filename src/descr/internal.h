// What the files of this folder share.
#pragma once

#include "descr/descr.h"
#include "platform/function_ref.h"

namespace zn8 {

constexpr bool takesPrecision(CType type) {
  return type == CType::Numeric || type == CType::PackedDecimal;
}

// From here on each record's indicator pointer no longer follows its octet-length pointer.
void separateIndicators(cliDescriptor& desc);

// Visits the statements that have `desc` as their current ARD, APD or IPD.
void forEachUser(cliDescriptor& desc, FunctionRef<void(cliStmt&)> visit);

// The statements that take their parameters from `desc` describe them anew to the server.
void noteChange(cliDescriptor& desc);

}  // namespace zn8
