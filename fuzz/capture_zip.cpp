// Any bytes as the zip archive in which a repository keeps the capture document.
#include <cstdlib>

#include "capture/zip.h"

using namespace zn8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t limit = 1 << 20;
  String fault;
  const auto entry = coFirstZipEntry({data, size}, limit, fault);
  // An entry never exceeds the limit, and a refusal always says why.
  if (entry ? entry->size() > limit : fault.empty()) std::abort();
  return 0;
}
