// Where the tests find the repository and what was built from it.
#pragma once

#include <string>

namespace zn8::test {

std::string sourcePath(const std::string& relative);
std::string buildPath(const std::string& relative);

}  // namespace zn8::test
