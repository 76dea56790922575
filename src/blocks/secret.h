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
  explicit Secret(std::string_view text);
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
  // Holds `text` in place of what it held, in the same room where that is large enough.
  void assign(std::string_view text);
  // Room for a text of `size` in all, so that appending up to it moves nothing.
  void reserve(size_t size);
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

// What stands for a secret wherever one is shown: the same whatever the secret's length.
inline constexpr std::string_view secretMask = "*****";

// A keyword whose name reads as a secret, known to the driver or not: a password or passphrase, a
// PWD in any place, a secret.
bool isPasswordKeyword(std::string_view keyword);

// Whether a keyword is one that the reader of a masked text knows to hold no secret.
using KnownKeyword = bool (*)(std::string_view keyword);

// keyword=value pairs with the mask for the value of each keyword that names a secret, also of
// those inside a value; given `known`, also for the value of each keyword of the pairs that it
// doesn't know, whose name need not say what it holds. An empty value stays empty.
String maskPasswords(std::string_view pairs, KnownKeyword known = nullptr);

}  // namespace zn8
