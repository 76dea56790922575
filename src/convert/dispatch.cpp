// From a matrix cell to its converter.
#include "convert/converters.h"

namespace zn8 {
namespace {

template <class Value>
using ConverterOf = Zrc (*)(Value&);

template <class Value>
ConverterOf<Value> choose(
    const CLIENT_CONV_ENTRY& cell,
    std::initializer_list<ConverterOf<Value> (*)(const CLIENT_CONV_ENTRY&)> families) {
  if (!cell.convertible()) return [](Value&) { return Zrc::UnsupportedConversion; };
  for (auto family : families)
    if (const auto converter = family(cell)) return converter;
  return [](Value&) { return Zrc::NotSupported; };
}

}  // namespace

OutputConverter outputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<OutputValue>(
      cell, {textOutputConverter, numericOutputConverter, datetimeOutputConverter});
}

InputConverter inputConverterFor(const CLIENT_CONV_ENTRY& cell) {
  return choose<InputValue>(cell,
                            {textInputConverter, numericInputConverter, datetimeInputConverter});
}

}  // namespace zn8
