// The numeric output converters, and what they share. Private to this folder.
#pragma once

#include "convert/output_numbers.h"

namespace zn8 {

// The targets that every exact or binary number reaches the same way: the integers, the floats
// without a range test, and the decimal structures.
Zrc deliverNumber(OutputValue& out, CType target, const Number& value);

// SQL_C_DECIMAL64 and SQL_C_DECIMAL128 from any number.
Zrc clientboToDecfloat(OutputValue& out, CType target, const Number& value);

Zrc clientboConvertDecimal(OutputValue& out);
// The same into SQL_C_CHAR (`wide` false) or SQL_C_WCHAR, chosen for those targets once.
template <bool wide>
Zrc clientboConvertDecimalToText(OutputValue& out);
Zrc clientboConvertZoned(OutputValue& out);
Zrc clientboConvertStringNum(OutputValue& out);
Zrc clientboConvertDecfloat(OutputValue& out);

}  // namespace zn8
