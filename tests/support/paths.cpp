// The repository and build folders, as CMake gave them to the tests.
#include "support/paths.h"

namespace zn8::test {

std::string sourcePath(const std::string& relative) { return SOURCE_DIR "/" + relative; }
std::string buildPath(const std::string& relative) { return BUILD_DIR "/" + relative; }

}  // namespace zn8::test
