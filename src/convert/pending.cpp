// Conversions that are not built yet.
#include "convert/converters.h"
#include "convert/numeric_out.h"

namespace zn8 {

// These families have no converters yet, so each of their cells fails with HYC00.
InputConverter datetimeInputConverter(const CLIENT_CONV_ENTRY&) { return nullptr; }

// Decimal floating point for the application is not built yet.
Zrc clientboToDecfloat(OutputValue& out, CType target, const NumberValue&) {
  out.iValueLength = target == CType::Decimal64 ? 8 : 16;
  return Zrc::NotSupported;
}
Zrc clientboConvertDecfloat(OutputValue&) { return Zrc::NotSupported; }

}  // namespace zn8
