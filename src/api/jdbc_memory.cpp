// The driver's allocator, exported for the JDBC driver.
#include <zn8cli.h>

#include <utility>

#include "platform/os/memory.h"

using namespace zn8;

int32_t CLI_memAllocJDBC(void** block, int32_t size) {
  if (block != nullptr) *block = nullptr;
  return CLI_memReAllocJDBC(block, size);
}

int32_t CLI_memReAllocJDBC(void** block, int32_t size) {
  if (block == nullptr) return -1;
  try {
    if (size < 0) throw std::bad_alloc();
    *block = CLI_memReAlloc(*block, static_cast<size_t>(size));
    return 0;
  } catch (const std::bad_alloc&) {
    // The caller's pointer is cleared on failure, so nobody else could free the old block.
    CLI_memFreeJDBC(block);
    return -1;
  }
}

int32_t CLI_memFreeJDBC(void** block) {
  if (block != nullptr) CLI_memFree(std::exchange(*block, nullptr));
  return 0;
}
