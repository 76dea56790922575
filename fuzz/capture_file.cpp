// Any bytes as a static capture file, in both modes.
#include <cstdlib>

#include "capture/static_file.h"

using namespace zn8;

namespace {

std::optional<String> rewrite(std::string_view text, CapMode mode) {
  CapFile file;
  if (!readCaptureText(text, mode, file).ok()) return std::nullopt;
  CapWriteReport report;
  return writeCaptureText(file, "2026-01-01 00:00:00", report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = asText({data, size});
  for (const CapMode mode : {CapMode::Capture, CapMode::Match}) {
    // What the writer makes of a file it read, it reads back to the same file.
    const auto written = rewrite(text, mode);
    if (!written) continue;
    const auto again = rewrite(*written, CapMode::Capture);
    if (!again || *again != *written) std::abort();
  }
  return 0;
}
