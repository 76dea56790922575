// The code page that a locale name such as en_US.8859-1@euro stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zn8 {

std::optional<uint32_t> codePageOfLocale(std::string_view locale);

}  // namespace zn8
