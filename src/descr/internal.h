// What the files of this folder share.
#pragma once

#include "descr/descr.h"
#include "descr/types.h"
#include "platform/drda/drda.h"
#include "platform/function_ref.h"

namespace zn8 {

bool serverHas(const cliDbc& dbc, ServerFeature feature);

constexpr bool isBetween(SqlddType type, SqlddType first, SqlddType last) {
  return baseType(type) >= first && baseType(type) <= last;
}

// The length word of a data-descriptor entry of `type`, from an implementation record.
uint32_t lengthWordOf(const cliDbc& dbc, SqlddType type, const cliImpDescRecord& record);

// Posts an error about one record.
SQLRETURN failOnRecord(cliDiagArea& diag, Msg message, size_t record);

// From here on each record's indicator pointer no longer follows its octet-length pointer.
void separateIndicators(cliDescriptor& desc);

// Visits the statements that have `desc` as their current ARD, APD or IPD.
void forEachUser(cliDescriptor& desc, FunctionRef<void(cliStmt&)> visit);

// The statements that take their parameters from `desc` describe them anew to the server.
void noteChange(cliDescriptor& desc);

// Makes sure that the result of the IRD's statement is described as fully as `level` asks, as far
// as the server can. SQL_NO_DATA for a statement that has no result.
SQLRETURN describeResult(cliDescriptor& ird, DescribeLevel level, cliDiagArea& diag);

// The description that an IRD reports, or null.
const dataDescriptor* resultDescription(const cliDescriptor& ird);

}  // namespace zn8
