// The shared helpers: argument refusals, and what a connection makes of statement text.
#include "api/util.h"

#include <cstring>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

// The message concerns an argument, not a row or column, so it is posted with neither number. The
// constant SQL_ERROR lets a check post and return in one expression.
SQLRETURN refuseArgument(Msg message, cliDiagArea& diag) {
  CLI_errPostMsg(message, diag, SQL_NO_ROW_NUMBER, SQL_NO_COLUMN_NUMBER);
  return SQL_ERROR;
}

bool isColumnAttribute(int32_t field) {
  // Both ends of a pair are accepted, and a field standing alone is written as a pair of equal
  // ends. A field that falls between two pairs is refused.
  constexpr std::pair<int32_t, int32_t> ranges[] = {
      {SQL_COLUMN_COUNT, SQL_COLUMN_LABEL},
      {SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME},
      {SQL_DESC_LITERAL_PREFIX, SQL_DESC_LOCAL_TYPE_NAME},
      {SQL_DESC_NUM_PREC_RADIX, SQL_DESC_NUM_PREC_RADIX},
      {SQL_DESC_COUNT, SQL_DESC_LENGTH},
      {SQL_DESC_PRECISION, SQL_DESC_SCALE},
      {SQL_DESC_NULLABLE, SQL_DESC_NULLABLE},
      {SQL_DESC_NAME, SQL_DESC_OCTET_LENGTH},
      {1098, 1098},  // the driver's own fields
      {1250, 1254},
      {1266, 1267},
  };
  return std::ranges::any_of(
      ranges, [field](auto range) { return field >= range.first && field <= range.second; });
}

}  // namespace

void CLI_utlRemapSqlcode(sqlca& ca) {
  constexpr int32_t knownCodes[] = {16, 464, 466, 332};
  if (ca.sqlcode != Sqlcode::forwardedWarning && ca.sqlcode != Sqlcode::forwardedError) return;
  // With +965 and a first token that reads as 464, the code becomes 464. A token that reads as 100
  // is not in the list, so +965 stays.
  const int32_t original = leadingInteger(tokensOf(ca));
  if (std::ranges::count(knownCodes, original) != 0) ca.sqlcode = original;
}

SQLRETURN CLI_utlCheckNullArg(const void* argument, cliDiagArea& diag) {
  return argument ? SQL_SUCCESS : refuseArgument(Msg::InvalidArgument, diag);
}

SQLRETURN CLI_utlCheckStrLenArg(AppText text, cliDiagArea& diag) {
  return text.hasBadLength() ? refuseArgument(Msg::InvalidLength, diag) : SQL_SUCCESS;
}

SQLRETURN CLI_utlCheckStrLenArg(const OutText& buffer, cliDiagArea& diag) {
  // A null buffer passes whatever its capacity, and a capacity of 0 passes too; only a real buffer
  // with a negative capacity is refused.
  const bool bad = buffer.data() != nullptr && buffer.capacity() < 0;
  return bad ? refuseArgument(Msg::InvalidLength, diag) : SQL_SUCCESS;
}

SQLRETURN CLI_utlCheckEnumArg(int32_t value, EnumArg kind, cliDiagArea& diag) {
  // Tests a closed range, so it suits only options whose constants are consecutive: SQL_CLOSE to
  // SQL_RESET_PARAMS is 0 to 3, and 4 is refused with the message of that kind.
  const auto within = [&](int32_t first, int32_t last, Msg otherwise) -> SQLRETURN {
    return value >= first && value <= last ? SQL_SUCCESS : fail(diag, otherwise);
  };
  switch (kind) {
    case EnumArg::FreeStmtOption: return within(SQL_CLOSE, SQL_RESET_PARAMS, Msg::InvalidOption);
    case EnumArg::CompletionType:
      return within(SQL_COMMIT, SQL_ROLLBACK, Msg::InvalidTransactionCode);
    case EnumArg::Direction: return within(SQL_FETCH_NEXT, SQL_FETCH_FIRST, Msg::InvalidDirection);
    case EnumArg::DriverCompletion:
      return within(SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE_REQUIRED,
                    Msg::InvalidDriverCompletion);
    case EnumArg::ColumnAttribute: break;
  }
  // Column attributes leave the switch because their identifiers form several ranges. An
  // enumerator added without a case that returns would be checked as a column attribute as well.
  return isColumnAttribute(value) ? SQL_SUCCESS : refuseArgument(Msg::InvalidDescriptorField, diag);
}

bool CLI_utlNamedParmsOff(const cliDbc& dbc, StmtType type) {
  using enum StmtType;
  // The pairs rely on the declaration order of StmtType. An enumerator inserted between two ends
  // joins that range without any change here.
  constexpr std::pair<StmtType, StmtType> withoutParameters[] = {
      {Undefined, CreateView},
      {DropPackage, Grant},
      {Revoke, Rollback},
      {CreateTableIn, Explain},
      {CreateProcedure, CreateFunction},
      {RollbackToSavepoint, CreateMethod},
      {Xquery, Xquery},
      {AlterProcedure, Database},
      {CreatePackage, CreatePackage},
      {AlterFunction, AlterFunction},
  };
  return dbc.options.iNamedParameterSupport != NamedParameters::On ||
         std::ranges::any_of(withoutParameters, [type](auto range) {
           return type >= range.first && type <= range.second;
         });
}

}  // namespace zn8

// Searches by length, so a NUL within the buffer does not end the search. The result points into
// the caller's buffer. The first test also keeps negative lengths from the casts to size_t: a
// buffer length of -1 is below any pattern length that passed.
char* CLI_utlStrSearch(char* buffer, int32_t bufferLength, const char* pattern,
                       int32_t patternLength) {
  if (!buffer || !pattern || patternLength <= 0 || bufferLength < patternLength) return nullptr;
  const size_t at = std::string_view(buffer, size_t(bufferLength))
                        .find(std::string_view(pattern, size_t(patternLength)));
  return at == std::string_view::npos ? nullptr : buffer + at;
}
