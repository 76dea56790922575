// Literal substitution of client optimization: whether each literal that a marker took the place of
// fits the parameter that the server described there. One that doesn't, like a server that refuses
// the text with markers, sends the statement back to the application's own text.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "blocks/handles.h"
#include "capture/capture.h"
#include "capture/xml_conn.h"
#include "platform/drda/data_descriptor.h"

namespace zn8 {
namespace {

enum class ValueKind : uint8_t { Integer, Floating, Decimal, Character, Other };

ValueKind kindOf(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_INT2_BE:
    case SQLDD_INT2_LE:
    case SQLDD_INT4_BE:
    case SQLDD_INT4_LE:
    case SQLDD_INT8_BE:
    case SQLDD_INT8_LE: return ValueKind::Integer;
    case SQLDD_FLT16_QXR:
    case SQLDD_FLT16_IEEE_BE:
    case SQLDD_FLT16_IEEE_LE:
    case SQLDD_FLT8_QXR:
    case SQLDD_FLT8_IEEE_BE:
    case SQLDD_FLT8_IEEE_LE:
    case SQLDD_FLT4_QXR:
    case SQLDD_FLT4_IEEE_BE:
    case SQLDD_FLT4_IEEE_LE:
    case SQLDD_DECFLOAT: return ValueKind::Floating;
    case SQLDD_DECIMAL:
    case SQLDD_ZONED:
    case SQLDD_ZONED2:
    case SQLDD_NUMCHAR: return ValueKind::Decimal;
    case SQLDD_VCMIXED:
    case SQLDD_LVCMIXED: return ValueKind::Character;
    default: return ValueKind::Other;
  }
}

// The range of an integer parameter of that type.
std::pair<int64_t, int64_t> rangeOf(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_INT2_BE:
    case SQLDD_INT2_LE: return {INT16_MIN, INT16_MAX};
    case SQLDD_INT4_BE:
    case SQLDD_INT4_LE: return {INT32_MIN, INT32_MAX};
    default: return {INT64_MIN, INT64_MAX};
  }
}

struct Digits {
  int32_t whole = 0;     // before the decimal point, leading zeros left out
  int32_t fraction = 0;  // after it
};

// The digits of a number written as an integer or a decimal; of a floating value, the digits
// before its point only.
Digits digitsOf(const ScannedLiteral& literal, ValueKind kind) {
  if (kind == ValueKind::Decimal) return {literal.length - literal.scale, literal.scale};
  std::string_view text = literal.value;
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  if (kind == ValueKind::Integer) {
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    return {int32_t(text.size()), 0};
  }
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return {value < 1 ? 0 : int32_t(std::floor(std::log10(value))) + 1, 0};
}

bool fitsDecimal(const Digits& digits, const DDEntry& parameter, bool countFraction) {
  const int32_t precision = parameter.precision();
  const int32_t scale = parameter.scale();
  return digits.whole <= precision - scale && (!countFraction || digits.fraction <= scale);
}

bool fits(const ScannedLiteral& literal, const DDEntry& parameter) {
  const ValueKind given = kindOf(SqlddType(literal.sqlType));
  const ValueKind wanted = kindOf(parameter.type);
  const bool numeric =
      wanted == ValueKind::Integer || wanted == ValueKind::Floating || wanted == ValueKind::Decimal;
  switch (given) {
    case ValueKind::Integer: {
      if (wanted == ValueKind::Decimal)
        return fitsDecimal(digitsOf(literal, given), parameter, false);
      if (wanted != ValueKind::Integer) return true;
      int64_t value = 0;
      const std::string_view text = literal.value;
      const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
      const auto [low, high] = rangeOf(parameter.type);
      return value >= low && value <= high;
    }
    case ValueKind::Floating:
      if (wanted == ValueKind::Integer) return false;
      return wanted != ValueKind::Decimal ||
             fitsDecimal(digitsOf(literal, given), parameter, false);
    case ValueKind::Decimal:
      if (wanted == ValueKind::Integer) return false;
      return wanted != ValueKind::Decimal || fitsDecimal(digitsOf(literal, given), parameter, true);
    case ValueKind::Character:
      if (numeric) return false;
      return parameter.length == 0 || literal.value.size() <= parameter.length;
    case ValueKind::Other: return true;
  }
  return true;
}

}  // namespace

bool CLI_coSubstitutedLiterals(const cliStmt& stmt) {
  const cliCoConnInfo* info = stmt.pDbcInfo->pCoInfo.get();
  return info && info->literalSubstitution && stmt.fLiteralsReplaced &&
         stmt.scanInfo.literalCount > 0;
}

bool CLI_coCheckLiteralParams(const cliStmt& stmt) {
  if (stmt.sStmtType == StmtType::Call) return true;
  const cliScanInfo& info = stmt.scanInfo;
  // The description of every marker, the literals' among them.
  const dataDescriptor* described =
      info.pArgumentsDD ? info.pArgumentsDD.get() : stmt.pDescribedInputDD.get();
  if (!described || described->size() != size_t(info.markerCount)) return true;
  const auto fitsItsMarker = [&](const ScannedLiteral& literal) {
    // A NULL, or a literal of no described marker, holds nothing to check.
    if (literal.isNull || literal.marker < 1 || size_t(literal.marker) > described->size())
      return true;
    return fits(literal, (*described)[size_t(literal.marker - 1)]);
  };
  return std::ranges::all_of(info.literals, fitsItsMarker);
}

void CLI_coLogRetry(const cliStmt& stmt, std::string_view substituted, std::string_view original) {
  coWriteLog(*stmt.pDbcInfo, categoryInfo,
             "Database server rejected literal substituted SQL (" + String(substituted) +
                 "), retrying with original SQL (" + String(original) + ") now.");
}

}  // namespace zn8
