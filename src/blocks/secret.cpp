// Wiping passwords, and masking the password values of keyword pairs.
#include "blocks/secret.h"

#include <functional>

#include "platform/text.h"

namespace zn8 {
namespace {

// Where the value that `text` starts with ends: a brace or a quote protects its semicolons.
size_t valueLength(std::string_view text) {
  size_t from = 0;
  if (text.starts_with('{') || text.starts_with('"') || text.starts_with('\'')) {
    const char closing = text[0] == '{' ? '}' : text[0];
    from = text.find(closing, 1);
    // A doubled closing character stands for itself.
    while (from < text.size() - 1 && text[from + 1] == closing) from = text.find(closing, from + 2);
  }
  return std::min(text.find(';', from), text.size());
}

}  // namespace

Secret::Secret(std::string_view text) {
  // In room of its size, which spares the append its growth.
  bytes_.reserve(text.size());
  append(text);
}

Secret& Secret::append(std::string_view text) {
  if (size() + text.size() > bytes_.capacity()) {
    Secret grown;
    grown.bytes_.reserve(std::max(size() + text.size(), 2 * size()));
    grown.append(view()).append(text);
    return *this = std::move(grown);
  }
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

void Secret::assign(std::string_view text) {
  const auto before = std::less<const char*>();
  const bool partOfThis = before(text.data(), bytes_.data() + bytes_.size()) &&
                          before(bytes_.data(), text.data() + text.size());
  if (partOfThis || text.size() > bytes_.capacity()) {
    *this = Secret(text);
    return;
  }
  clear();
  append(text);
}

void Secret::reserve(size_t size) {
  if (size <= bytes_.capacity()) return;
  Secret grown;
  grown.bytes_.reserve(size);
  grown.append(view());
  *this = std::move(grown);
}

void Secret::clear() noexcept {
  if (!empty()) explicit_bzero(bytes_.data(), size());
  bytes_.clear();
}

void wipe(String& text) noexcept {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

bool isPasswordKeyword(std::string_view keyword) {
  // Clients send keywords of their own (a Password=, a client's secret) that the driver doesn't
  // know; their names say what they hold all the same.
  constexpr std::string_view secrets[] = {"PWD", "PASSWORD", "PASSWD", "PASSPHRASE", "SECRET"};
  const String name = asciiUpper(trimRight(trimLeft(keyword), " \t"));
  return std::ranges::any_of(secrets, [&](std::string_view secret) {
    return std::string_view(name).find(secret) != std::string_view::npos;
  });
}

String maskPasswords(std::string_view pairs, KnownKeyword known) {
  String masked(pairs);
  size_t keyStart = 0;
  bool inValue = false;  // past a keyword's '=', before the ';' that ends its value
  const auto hides = [&](std::string_view keyword) {
    return isPasswordKeyword(keyword) || (known && !inValue && !known(keyword));
  };
  for (size_t at = 0; at < pairs.size(); ++at) {
    if (pairs[at] == '=' && hides(pairs.substr(keyStart, at - keyStart))) {
      const std::string_view value = trimLeft(pairs.substr(at + 1));
      const size_t start = pairs.size() - value.size();
      const size_t length = valueLength(value);
      const size_t shown = masked.size() - pairs.size() + start;  // where it is in `masked`
      if (length != 0) masked.replace(shown, length, secretMask);
      at = start + length;
      keyStart = at + 1;
      inValue = false;
    } else if (std::string_view(";={\"'\r\n").find(pairs[at]) != pairs.npos) {
      keyStart = at + 1;
      if (pairs[at] == '=') inValue = true;
      if (pairs[at] == ';') inValue = false;
    }
  }
  return masked;
}

}  // namespace zn8
