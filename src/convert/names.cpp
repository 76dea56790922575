// Looking up C types and conversion codes.
#include "convert/c_types.h"
#include "convert/codes.h"
#include "convert/convert.h"

namespace zn8 {

CType cTypeIndex(int32_t sqlCType) {
  if (sqlCType == 0) return CType::None;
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
