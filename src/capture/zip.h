// Reading the capture document out of the zip archive in which a repository keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/os/memory.h"

namespace zn8 {

// The content of the archive's first entry, at most `limit` bytes; none, with `fault` saying why,
// when the archive is damaged, empty or holds more.
std::optional<String> coFirstZipEntry(std::span<const uint8_t> archive, size_t limit,
                                      String& fault);

}  // namespace zn8
