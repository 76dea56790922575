// The repository and build folders, as CMake gave them to the tests.
#include "support/paths.h"

#include <cstdlib>

namespace zn8::test {

std::string sourcePath(const std::string& relative) { return SOURCE_DIR "/" + relative; }
std::string buildPath(const std::string& relative) { return BUILD_DIR "/" + relative; }

std::string extraKeywords() {
  const char* keywords = std::getenv("ZN8_TEST_KEYWORDS");
  return keywords ? keywords : "";
}

}  // namespace zn8::test
