// Server character and graphic values that hold numbers, into numeric C types.
#include "convert/numeric_out.h"
#include "convert/output_numbers.h"
#include "convert/plain_text.h"

namespace zn8 {
namespace {

bool isGraphic(SqlddType type) {
  const SqlddType base = baseType(type);
  return base == SQLDD_FCDBCS || base == SQLDD_VCDBCS || base == SQLDD_LVCDBCS;
}

bool isCharacter(SqlddType type) {
  switch (baseType(type)) {
    case SQLDD_NTSBCS:
    case SQLDD_FCSBCS:
    case SQLDD_VCSBCS:
    case SQLDD_LVCSBCS:
    case SQLDD_FCMIXED:
    case SQLDD_VCMIXED:
    case SQLDD_LVCMIXED:
    case SQLDD_NTMIXED:
    case SQLDD_FCDBCS:
    case SQLDD_VCDBCS:
    case SQLDD_LVCDBCS: return true;
    default: return false;
  }
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && std::ranges::equal(text, word, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
         });
}

Zrc booleanOf(OutputValue& out, std::string_view text) {
  out.iValueLength = sizeof(int16_t);
  for (std::string_view word : {"on", "true"})
    if (equalsIgnoringCase(text, word)) return clientboToOleBool(out, true);
  for (std::string_view word : {"off", "false"})
    if (equalsIgnoringCase(text, word)) return clientboToOleBool(out, false);
  const auto value = parseNumberText(text);
  if (!value) return Zrc::NotANumber;
  if (value->overflow) return Zrc::OutOfRange;
  // The whole number decides, truncated toward zero.
  const Zrc stored = clientboToOleBool(out, value->whole() != 0);
  return failed(stored) ? stored : value->hasFraction() ? Zrc::FractionDropped : Zrc::Ok;
}

template <class Real>
Zrc realOf(OutputValue& out, const Number& value) {
  const double d = value.toDouble();
  return storeReal<Real>(out, d == 0 ? 0.0 : d, true);
}

}  // namespace

Zrc clientboConvertStringNum(OutputValue& out) {
  const CType target = targetOf(out.cell.conv);
  if (!isCharacter(out.entry.type) || target == CType::OleDecimal)
    return Zrc::UnsupportedConversion;
  PlainText plain;
  const auto text = plain.of(out.source, out.entry.ccsid, isGraphic(out.entry.type));
  if (!text || text->empty()) return Zrc::NotANumber;
  if (target == CType::OleBool) return booleanOf(out, *text);

  const auto value = parseNumberText(*text);
  if (!value) {
    out.iValueLength =
        target == CType::PackedDecimal ? int64_t(packedSize(out.TargetPrecision)) : 0;
    return Zrc::NotANumber;
  }
  switch (target) {
    case CType::Float: return realOf<float>(out, *value);
    case CType::Double: return realOf<double>(out, *value);
    case CType::Numeric:
      return clientboToNumeric(out, *value,
                               {.zeroIsPositive = false, .scalingOverflow = Zrc::InvalidPrecision});
    default: return deliverNumber(out, target, *value);
  }
}

}  // namespace zn8
