// Feeds each kept case of a fuzz target's corpus to the target once, so that the faults the fuzzer
// found stay mended in every build, sanitized or not.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t cases = 0;
  for (int folder = 1; folder < argc; ++folder) {
    if (!std::filesystem::is_directory(argv[folder])) continue;
    for (const auto& entry : std::filesystem::directory_iterator(argv[folder])) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++cases;
    }
  }
  std::printf("%zu cases replayed\n", cases);
  return 0;
}
