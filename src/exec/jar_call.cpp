// The JAR-management procedures: their arguments are checked on the client before the procedure
// runs, and a failed check keeps it from running.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "exec/call.h"
#include "request/request.h"

namespace zn8 {
namespace {

// The arguments each procedure takes, and the number of its integer argument (0: none). The
// integer is the deployment flag and comes last: the application may leave it out.
struct JarProcedure {
  SpecialCall kind;
  size_t arguments;
  size_t integerArgument;
};

constexpr JarProcedure jarProcedures[] = {
    {SpecialCall::InstallJar, 3, 3},    {SpecialCall::ReplaceJar, 2, 0},
    {SpecialCall::UpdateJarInfo, 3, 0}, {SpecialCall::RemoveJar, 2, 2},
    {SpecialCall::RecoverJar, 1, 0},
};

constexpr JarProcedure notAJarProcedure{SpecialCall::None, 0, 0};

const JarProcedure& procedureOf(SpecialCall kind) {
  const auto* row = std::ranges::find(jarProcedures, kind, &JarProcedure::kind);
  return row == std::end(jarProcedures) ? notAJarProcedure : *row;
}

SQLLEN read(const SQLLEN* at) {
  SQLLEN value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// One argument from the parameter that is bound for it.
SQLRETURN checkArgument(const cliStmt& stmt, size_t number, bool integer, cliDiagArea& diag) {
  const cliDescriptor& apd = *stmt.pAPD;
  const cliAppDescRecord& record = apd.app[number];
  const BoundValue value = apd.addressesOf(record, 0);
  const SQLLEN* nullMark = value.indicator ? value.indicator : value.octetLength;
  const bool isNull = nullMark && read(nullMark) == SQL_NULL_DATA;
  SQLLEN length = value.octetLength ? read(value.octetLength) : SQLLEN{SQL_NTS};
  if (isNull) length = 0;
  const bool text = record.CType == CType::Char || record.CType == CType::WChar;
  if (!value.data && !(length == 0 && (text || record.CType == CType::Binary))) {
    return fail(diag, Msg::InvalidArgument);
  }
  if (text && length < 0 && length != SQL_NTS) return fail(diag, Msg::ErrorInAssignment);
  if (record.CType == CType::Long)
    return integer ? SQL_SUCCESS : fail(diag, Msg::UnexpectedFailure);
  if (record.CType == CType::WChar) {
    if (integer) return fail(diag, Msg::UnexpectedFailure);
    return SQL_SUCCESS;
  }
  if (record.CType != CType::Char) return fail(diag, Msg::UnexpectedFailure);
  if (!integer || !value.data) return SQL_SUCCESS;
  const char* chars = static_cast<const char*>(static_cast<const void*>(value.data));
  const std::string digits =
      length == SQL_NTS ? std::string(chars) : std::string(chars, size_t(length));
  errno = 0;
  const long parsed = std::strtol(digits.c_str(), nullptr, 10);
  if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
    return fail(diag, Msg::NumericOutOfRange);
  }
  return SQL_SUCCESS;
}

SQLRETURN checkArguments(const cliStmt& stmt, cliDiagArea& diag) {
  const JarProcedure& procedure = procedureOf(stmt.specialCall);
  if (stmt.pAPD->sCount < stmt.iNumParams) return fail(diag, Msg::WrongParameterCount);
  size_t count = size_t(std::max(stmt.iNumParams, 0));
  // The deployment flag that the application may leave out is taken as 0.
  const bool defaulted = procedure.integerArgument != 0 && count + 1 == procedure.integerArgument;
  if (defaulted) ++count;
  if (count != procedure.arguments) return fail(diag, Msg::UnexpectedFailure);
  const size_t bound = defaulted ? count - 1 : count;
  for (size_t number = 1; number <= bound; ++number) {
    const bool integer = number == procedure.integerArgument;
    if (const SQLRETURN rc = checkArgument(stmt, number, integer, diag); failed(rc)) return rc;
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN CLI_stpExecuteCall(cliStmt& stmt, cliDiagArea& diag,
                             FunctionRef<SQLRETURN()> runProcedure) {
  // Any failure before the procedure runs keeps it from running, and the call fails: a name that
  // cannot be read as well as an argument that the procedure cannot take.
  const bool asWritten = stmt.pDbcInfo->can(Capability::CallDescribe);
  if (failed(CLI_stpExtractProcName(stmt, !asWritten, diag))) return SQL_ERROR;
  {
    // Literal arguments are checked as the values that they are, in their places.
    ParamMapping arguments(stmt);
    if (failed(arguments.take(diag)) || failed(checkArguments(stmt, diag))) return SQL_ERROR;
  }
  const SQLRETURN rc = runProcedure();
  return failed(rc) ? SQL_ERROR : rc;
}

}  // namespace zn8
