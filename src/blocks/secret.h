// Passwords: the type that holds them, and the masking of texts that contain them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

// A text that leaves no copy of itself in memory that it gives up.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) { append(text); }
  Secret(const Secret& other) : Secret(other.view()) {}
  Secret(Secret&&) noexcept = default;
  Secret& operator=(Secret other) noexcept {
    bytes_.swap(other.bytes_);
    return *this;
  }
  Secret& operator=(std::string_view text) { return *this = Secret(text); }
  ~Secret() { clear(); }

  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  Secret& append(std::string_view text);
  Secret& operator+=(std::string_view text) { return append(text); }
  Secret& operator+=(char c) { return append({&c, 1}); }
  void clear() noexcept;
  // Overwrites each byte with `c` in place, keeping the length; it cannot fail.
  void mask(char c) noexcept { std::fill(bytes_.begin(), bytes_.end(), c); }

 private:
  Vector<char> bytes_;  // not a String, whose short texts stay behind in a move
};

// Overwrites and empties a text that held a password for a moment.
void wipe(String& text) noexcept;

bool isPasswordKeyword(std::string_view keyword);

// keyword=value pairs with a "*" for each byte of each password, also of those inside a value.
String maskPasswords(std::string_view pairs);

}  // namespace zn8
