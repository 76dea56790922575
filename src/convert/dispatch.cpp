// From a matrix cell to its converter: the one output dispatch and the one input dispatch. The
// output dispatch carries the fast arms itself (numbers in the client's byte order, packed
// decimals and locators) and hands every other cell to the family that owns it.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "convert/codes.h"
#include "convert/converters.h"
#include "platform/decimal/decimal.h"

namespace zn8 {
namespace {

// Turns a matrix cell into a function pointer that converts one value. The two public lookups at
// the end give choose an ordered list of families, and it takes the first converter offered. The
// output list starts with a table built here from inlineArms. The arms that write share one
// protocol: set iValueLength, return Ok early when there is no target buffer, refuse one that is
// too small, then write and set the byte counts.
template <class Value>
using ConverterOf = Zrc (*)(Value&);

template <class Value>
ConverterOf<Value> choose(
    const CLIENT_CONV_ENTRY& cell,
    std::initializer_list<ConverterOf<Value> (*)(const CLIENT_CONV_ENTRY&)> families) {
  // A cell that is not convertible is refused before any family sees it, with a different code
  // from the one below. Both refusals are functions too, so callers get a converter they can call
  // without a null check.
  if (!cell.convertible()) return [](Value&) { return Zrc::UnsupportedConversion; };
  for (auto family : families)
    if (const auto converter = family(cell)) return converter;
  return [](Value&) { return Zrc::NotSupported; };
}

// ---- Numbers as they arrive ----

template <bool reversed>
Zrc copyNumber(OutputValue& value) {
  const ByteView bytes = value.source;
  // Set before the checks, so that a call without a target still learns the length, and so does
  // one whose target is too small.
  value.iValueLength = int64_t(bytes.size());
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < bytes.size()) return Zrc::InvalidArgument;
  copyNumberBytes(bytes, value.target.data(), reversed ? NumberCopy::Reversed : NumberCopy::Same);
  value.iTargetBytesWritten = value.iSourceBytesConsumed = bytes.size();
  return Zrc::Ok;
}

// The length is that of the C type written, which may differ from the source's, while the whole
// source counts as consumed.
template <class Number>
Zrc store(OutputValue& value, Number number) {
  value.iValueLength = sizeof number;
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < sizeof number) return Zrc::InvalidArgument;
  storeNumber(value.target.data(), number);
  value.iTargetBytesWritten = sizeof number;
  value.iSourceBytesConsumed = value.source.size();
  return Zrc::Ok;
}

Zrc hexDouble(OutputValue& value) { return store(value, CLI_boShiftDigits(value.source)); }

// A magnitude that a float cannot hold is out of range; it never becomes infinity.
Zrc hexFloat(OutputValue& value) {
  const double number = CLI_boShiftDigits(value.source);
  // NaN needs its own test because every ordered comparison with it is false. A value such as
  // 1e39, above the float maximum of about 3.4e38, stops here, before store sets any length.
  if (std::isnan(number) || std::fabs(number) > std::numeric_limits<float>::max())
    return Zrc::OutOfRange;
  return store(value, float(number));
}

Zrc locator(OutputValue& value) {
  // The size is checked first because the load below reads four bytes whatever the view holds.
  if (value.source.size() != sizeof(uint32_t)) return Zrc::MalformedValue;
  return store(value, loadNumber<uint32_t>(value.source.data(), value.numberOrder));
}

// A LOB that came as its value, in place of a locator, has no locator to give.
Zrc noLocator(OutputValue&) { return Zrc::UnsupportedConversion; }

// Packed decimal repacked to the target's precision and scale; dropped fraction digits are cut.
Zrc repackDecimal(OutputValue& value) {
  const unsigned precision = value.TargetPrecision, scale = uint8_t(value.TargetScale);
  value.iValueLength = int64_t(packedSize(precision));
  if (!value.target.data()) return Zrc::Ok;
  if (value.target.size() < packedSize(precision)) return Zrc::InvalidArgument;
  DecimalDigits number;
  // The source's scale comes from the entry, the target's from the bound value. Failure to decode
  // and failure to fit are both reported as OutOfRange.
  if (Zrc rc = decimalFromPacked(value.source, value.entry.scale(), number); failed(rc))
    return Zrc::OutOfRange;
  // The span is cut to the exact packed size because the sign sits in the last half byte:
  // precision 5 takes 3 bytes, even in a buffer of 20.
  if (Zrc rc = decimalToPacked(number, precision, scale, value.target.first(packedSize(precision)));
      failed(rc))
    return Zrc::OutOfRange;
  value.iTargetBytesWritten = packedSize(precision);
  value.iSourceBytesConsumed = value.source.size();
  return Zrc::Ok;
}

// ---- The arms ----

struct Arm {
  CLIENT_CONV_CODE code;
  OutputConverter converter;
};

constexpr Arm inlineArms[] = {
    {convCode("INT4_X_LONG"), copyNumber<false>},
    {convCode("INT2_X_SHORT"), copyNumber<false>},
    {convCode("INT8_X_BIGINT"), copyNumber<false>},
    {convCode("FLT8_IEEE_X_DOUBLE"), copyNumber<false>},
    {convCode("FLT4_IEEE_X_FLOAT"), copyNumber<false>},
    {convCode("INT4_X_LONG_BR"), copyNumber<true>},
    {convCode("INT2_X_SHORT_BR"), copyNumber<true>},
    {convCode("INT8_X_BIGINT_BR"), copyNumber<true>},
    {convCode("FLT8_IEEE_X_DOUBLE_BR"), copyNumber<true>},
    {convCode("FLT4_IEEE_X_FLOAT_BR"), copyNumber<true>},
    {convCode("DECIMAL_X_DECIMAL_JVQ"), repackDecimal},
    {convCode("FLT8_QXR_X_DOUBLE"), hexDouble},
    {convCode("FLT4_QXR_X_FLOAT"), hexFloat},
    {convCode("LOBBLOC_X_BLOB_LOCATOR"), locator},
    {convCode("LOBCLOC_X_CLOB_LOCATOR"), locator},
    {convCode("LOBCDBCSLOC_X_DBCLOB_LOCATOR"), locator},
    {convCode("LOBBYTES_X_BLOB_LOCATOR"), noLocator},
    {convCode("LOBCSBCS_X_CLOB_LOCATOR"), noLocator},
    {convCode("LOBCDBCS_X_DBCLOB_LOCATOR"), noLocator},
    {convCode("LOBCMIXED_X_CLOB_LOCATOR"), noLocator},
};

// Filled at compile time and indexed by code. A code without an arm stays null, which sends the
// cell on to the next family; if a code were listed twice, the later arm would win.
constexpr auto inlineConverters = [] {
  std::array<OutputConverter, convCodeCount> table{};
  for (const Arm& arm : inlineArms) table[arm.code] = arm.converter;
  return table;
}();

OutputConverter inlineOutputConverter(const CLIENT_CONV_ENTRY& cell) {
  const CLIENT_CONV_CODE code = cell.convFunction;
  return code >= 0 && code < convCodeCount ? inlineConverters[size_t(code)] : nullptr;
}

}  // namespace

// Recognises the plain copies by function address, so a wrapper around copyNumber would count as
// None, as does every other converter.
NumberCopy numberCopyOf(OutputConverter converter) {
  if (converter == copyNumber<false>) return NumberCopy::Same;
  return converter == copyNumber<true> ? NumberCopy::Reversed : NumberCopy::None;
}

// Order matters: an earlier family hides a later one for any code that both accept.
OutputConverter outputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<OutputValue>(
      cell,
      {inlineOutputConverter, textOutputConverter, numericOutputConverter, datetimeOutputConverter,
       pointerOutputConverter, datalinkOutputConverter, neighbourOutputConverter});
}

InputConverter inputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<InputValue>(cell, {textInputConverter, numericInputConverter,
                                   datetimeInputConverter, neighbourInputConverter});
}

}  // namespace zn8
