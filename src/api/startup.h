// What the first environment sets up for the process, and the last one takes down.
#pragma once

#include <zn8cli.h>

namespace zn8 {

// Both take the process-wide latch themselves.
SQLRETURN prepareForEnvironment() noexcept;
void terminateIfUnused() noexcept;

void logLiveBlocks(const char* title);

// Reads the process's settings, unless that has been done. The caller holds `globalLatch`.
void CLI_allocReadProcessConfig();

// The application promises to call from one thread only, so no call takes a latch from now on.
void declareSingleThreaded();

}  // namespace zn8
