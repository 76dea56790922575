// The process's peak resident memory, for tests that a value of any size passes through bounded
// memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace zn8::test {

// Under the sanitizers every call costs many times more, and freed memory is held back: the largest
// values are tried in large pieces only, or not at all, and peaks mean nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool underSanitizers = true;
#else
inline constexpr bool underSanitizers = false;
#endif

// The peak of the process's resident memory, from the moment it was last reset.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = kilobytes("VmRSS:");
  }
  int64_t growth() const { return (kilobytes("VmHWM:") - start_) * 1024; }

 private:
  static int64_t kilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
    return 0;
  }
  int64_t start_ = 0;
};

}  // namespace zn8::test
