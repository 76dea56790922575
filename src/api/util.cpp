// The shared helpers: text trimming, argument refusals, and looks at statement text.
#include "api/util.h"

#include <cstring>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

std::string_view stripQuotes(std::string_view text, char quote) {
  text = CLI_utlStrTrim(text);
  if (!text.starts_with(quote)) return text;
  text.remove_prefix(1);
  if (text.ends_with(quote)) text.remove_suffix(1);
  return text;
}

bool isOneOrTwoDigits(std::string_view text) {
  return !text.empty() && text.size() <= 2 && std::ranges::all_of(text, isAsciiDigit);
}

SQLRETURN refuseArgument(Msg message, cliDiagArea& diag) {
  CLI_errPostMsg(message, diag, SQL_NO_ROW_NUMBER, SQL_NO_COLUMN_NUMBER);
  return SQL_ERROR;
}

bool isColumnAttribute(int32_t field) {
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

// Takes everything up to and including `closing` off the text.
Region skipThrough(const CharMap& map, std::string_view& text, std::string_view closing) {
  while (!text.empty() && !text.starts_with(closing)) CLI_scnStepChar(map, text);
  if (text.empty()) return Region::Unterminated;
  text.remove_prefix(closing.size());
  return Region::Closed;
}

bool isXquery(std::string_view statement) {
  constexpr std::string_view keyword = "XQUERY";
  const std::string_view text = trimLeft(statement, " \t\r\n");
  return text.size() > keyword.size() + 1 &&
         equalsIgnoringCase(text.substr(0, keyword.size()), keyword) &&
         CLI_utlStrIsBlank(text.substr(keyword.size(), 1));
}

}  // namespace

void writeInteger(void* out, int64_t value, IntegerWidth width) {
  if (out == nullptr) return;
  switch (width) {
    case IntegerWidth::Small: {
      const auto small = static_cast<int16_t>(value);
      std::memcpy(out, &small, sizeof small);
      return;
    }
    case IntegerWidth::Integer: {
      const auto integer = static_cast<int32_t>(value);
      std::memcpy(out, &integer, sizeof integer);
      return;
    }
    case IntegerWidth::Length: std::memcpy(out, &value, sizeof value); return;
  }
}

std::string_view CLI_utlStrStripSingleQuotes(std::string_view text) {
  return stripQuotes(text, '\'');
}

std::string_view CLI_utlStrStripDoubleQuotes(std::string_view text) {
  return stripQuotes(text, '"');
}

bool CLI_utlCheckTimeZone(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == text.npos || !(text.starts_with('+') || text.starts_with('-'))) return false;
  if (!isOneOrTwoDigits(text.substr(1, colon - 1)) || !isOneOrTwoDigits(text.substr(colon + 1))) {
    return false;
  }
  // The zones of the world run from UTC-12:00 to UTC+14:00.
  constexpr int32_t westmostHours = -12, eastmostHours = 14, minutesInHour = 60;
  const int32_t hours = leadingInteger(text);
  const int32_t minutes = leadingInteger(text.substr(colon + 1));
  return hours >= westmostHours && hours <= eastmostHours && minutes < minutesInHour &&
         (hours < eastmostHours || minutes == 0);
}

String CLI_optSetTimeZone(std::string_view text) {
  constexpr size_t signedLength = 6;
  text = CLI_utlStrTrim(text);
  const bool hasSign = text.starts_with('+') || text.starts_with('-');
  return hasSign || text.size() >= signedLength ? String(text) : concat('+', text);
}

void CLI_utlRemapSqlcode(sqlca& ca) {
  constexpr int32_t knownCodes[] = {16, 464, 466, 332};
  if (ca.sqlcode != Sqlcode::forwardedWarning && ca.sqlcode != Sqlcode::forwardedError) return;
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
  const bool bad = buffer.data() != nullptr && buffer.capacity() < 0;
  return bad ? refuseArgument(Msg::InvalidLength, diag) : SQL_SUCCESS;
}

SQLRETURN CLI_utlCheckEnumArg(int32_t value, EnumArg kind, cliDiagArea& diag) {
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
  return isColumnAttribute(value) ? SQL_SUCCESS : refuseArgument(Msg::InvalidDescriptorField, diag);
}

std::string_view CLI_scnStepChar(const CharMap& map, std::string_view& text) {
  const std::string_view character = text.substr(0, map.widthAt(text));
  text.remove_prefix(character.size());
  return character;
}

Region CLI_scnSkipCommentOrQuote(const CharMap& map, std::string_view& text,
                                 bool doubleQuoteDelimits) {
  constexpr std::pair<std::string_view, std::string_view> regions[] = {
      {"'", "'"}, {"\"", "\""}, {"/*", "*/"}, {"--", "\n"}};
  for (const auto& [opening, closing] : regions) {
    if (!text.starts_with(opening) || (opening == "\"" && !doubleQuoteDelimits)) continue;
    text.remove_prefix(opening.size());
    return skipThrough(map, text, closing);
  }
  return Region::None;
}

TextProbe CLI_utlFindLineComment(std::string_view statement) {
  if (isXquery(statement)) return {};
  static const CharMap bytes(cpAscii);
  while (!statement.empty()) {
    if (statement.starts_with('{')) return {true, false};
    if (statement.starts_with("--")) return {true, statement.find('\n') == statement.npos};
    if (CLI_scnSkipCommentOrQuote(bytes, statement, false) == Region::None) {
      statement.remove_prefix(1);
    }
  }
  return {};
}

bool CLI_utlNamedParmsOff(const cliDbc& dbc, StmtType type) {
  using enum StmtType;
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

char* CLI_utlStrSearch(char* buffer, int32_t bufferLength, const char* pattern,
                       int32_t patternLength) {
  if (!buffer || !pattern || patternLength <= 0 || bufferLength < patternLength) return nullptr;
  const size_t at = std::string_view(buffer, size_t(bufferLength))
                        .find(std::string_view(pattern, size_t(patternLength)));
  return at == std::string_view::npos ? nullptr : buffer + at;
}
