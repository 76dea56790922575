// The C type that each conversion code delivers to, read from its name. Private to this folder.
#pragma once

#include "convert/c_types.h"
#include "convert/codes.h"

namespace zn8 {

inline constexpr auto codeTargets = [] {
  std::array<CType, convCodeCount> targets{};
  for (size_t code = 0; code < targets.size(); ++code) {
    const auto [prefix, ending] = codeNames[code];
    std::string_view form;
    if (prefix.ends_with("_X_")) {
      form = ending;
    } else if (const size_t x = ending.find("_X_"); x != ending.npos) {
      form = ending.substr(x + 3);
    }
    if (form.ends_with("_BR")) form.remove_suffix(3);
    for (size_t type = 1; type < cTypeCount && !form.empty(); ++type)
      if (cTypeRows[type].form() == form) targets[code] = CType(type);
  }
  return targets;
}();

// CType::None for a family code and for codes without a C type of their own.
constexpr CType targetOf(CLIENT_CONV_CODE code) {
  return code >= 0 && code < convCodeCount ? codeTargets[size_t(code)] : CType::None;
}

}  // namespace zn8
