// What the exported ini functions need beyond config/files.h.
#pragma once

#include "config/files.h"

namespace zn8 {

// Both narrow `scope` to the copy that answered.
std::optional<String> findIniValue(std::string_view file, std::string_view section,
                                   std::string_view keyword, IniScope& scope);
Vector<String> findIniKeywords(std::string_view file, std::string_view section, IniScope& scope);

int32_t iniNumberOf(std::string_view keyword, std::string_view value);

void emptyIniCache() noexcept;

}  // namespace zn8
