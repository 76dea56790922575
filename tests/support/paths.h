// Where the tests find the repository and what was built from it.
#pragma once

#include <string>

namespace zn8::test {

std::string sourcePath(const std::string& relative);
std::string buildPath(const std::string& relative);

// Keywords that every test server's connection string ends with, from ZN8_TEST_KEYWORDS, so that
// the whole suite can run under a setting (say "CSMBufferSize=8;"); empty when it is not set.
std::string extraKeywords();

}  // namespace zn8::test
