// The caller's record of a package bound beforehand, as SQLJPrepare reads it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zn8::test {

// Builds a 300-byte record, zero-filled: the token's 8 bytes at 8, then collection and package,
// each behind a two-byte length in host order. `token` needs at least 8 bytes.
inline std::vector<unsigned char> packageIdentity(const std::string& collection,
                                                  const std::string& package,
                                                  const std::string& token) {
  std::vector<unsigned char> identity(300, 0);
  const auto put = [&](size_t at, const std::string& name) {
    const auto length = static_cast<uint16_t>(name.size());
    std::memcpy(&identity[at], &length, sizeof length);
    std::memcpy(&identity[at + 2], name.data(), name.size());
  };
  std::memcpy(&identity[8], token.data(), 8);
  // The collection has 128 bytes after its length: 32 + 2 + 128 reaches the package's field.
  put(32, collection);
  put(162, package);
  return identity;
}

}  // namespace zn8::test
