// The answers of SQLGetInfo that depend on the kind of server alone. Private to this folder.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/server.h"
#include "platform/flags.h"

namespace zn8 {

struct NumericInfo {
  uint32_t value;
  size_t width;  // in bytes
};

std::optional<NumericInfo> numericInfo(SQLUSMALLINT type, Flags<ServerType> server);
std::optional<std::string_view> stringInfo(SQLUSMALLINT type, Flags<ServerType> server);

}  // namespace zn8
