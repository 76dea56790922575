// Looking up C types and conversion codes.
#include <array>
#include <cstdint>

#include "convert/c_types.h"
#include "convert/codes.h"
#include "convert/convert.h"

namespace zn8 {

namespace {

// The C types that applications name most, from the driver's own below 0 to the standard ones,
// are found by their value at once; the rest by a search of the rows.
constexpr int32_t directLowest = -400, directEnd = 128;
static_assert(cTypeCount <= UINT8_MAX);

constexpr auto directIndex = [] {
  std::array<uint8_t, directEnd - directLowest> indexes{};
  const auto note = [&](int32_t value, size_t index) {
    if (value == 0 || value < directLowest || value >= directEnd) return;
    uint8_t& slot = indexes[size_t(value - directLowest)];
    if (slot == 0) slot = uint8_t(index);
  };
  for (size_t index = 1; index < cTypeCount; ++index) {
    note(cTypeRows[index].value, index);
    note(cTypeRows[index].alias, index);
  }
  return indexes;
}();

}  // namespace

CType cTypeIndex(int32_t sqlCType) {
  if (sqlCType == 0) return CType::None;
  if (sqlCType >= directLowest && sqlCType < directEnd)
    return CType(directIndex[size_t(sqlCType - directLowest)]);
  for (size_t index = 1; index < cTypeCount; ++index) {
    const CTypeRow& row = cTypeRows[index];
    if (row.value == sqlCType || row.alias == sqlCType) return CType(index);
  }
  return CType::None;
}

int16_t sqlCTypeOf(CType type) { return cTypeRows[size_t(type)].value; }

std::string_view cTypeName(CType type) { return cTypeRows[size_t(type)].name; }

String convCodeName(CLIENT_CONV_CODE code) {
  const bool named = code >= 0 && code < convCodeCount && !codeNames[code].ending.empty();
  const CodeName& name = codeNames[named ? code : CLIENT_CONV_INVALID];
  return String("CLIENT_CONV_").append(name.prefix).append(name.ending);
}

}  // namespace zn8
