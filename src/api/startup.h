// What the first environment sets up for the process, and the last one takes down.
#pragma once

#include <zn8cli.h>

namespace zn8 {

// Both take the process-wide latch themselves.
SQLRETURN prepareForEnvironment() noexcept;
void terminateIfUnused() noexcept;

void logLiveBlocks(const char* title);

}  // namespace zn8
