// The exported ini functions. They need no environment, and let no exception out.
#include <algorithm>

#include "config/files.h"
#include "config/ini.h"
#include "platform/nls/nls.h"

using namespace zn8;

namespace {

constexpr int32_t writeFailed = -1;

std::span<char> bufferOf(char* buffer, int32_t length) {
  return buffer && length > 0 ? std::span(buffer, size_t(length)) : std::span<char>();
}

IniScope scopeOf(const int16_t* scope) {
  if (!scope || *scope == int16_t(IniScope::Both)) return IniScope::Both;
  return *scope == int16_t(IniScope::User) ? IniScope::User : IniScope::System;
}

// Gives the bytes written, without the NUL.
int32_t copyText(std::string_view text, std::span<char> buffer) {
  if (buffer.empty()) return 0;
  if (text.size() >= buffer.size())
    text = text.substr(
        0, sqlnlsFixDangling(asBytes(text.substr(0, buffer.size() - 1)), sqlogetcpcc()));
  *std::ranges::copy(text, buffer.begin()).out = '\0';
  return int32_t(text.size());
}

// Gives the length of the whole list. One that is cut still ends in two NULs.
int32_t copySections(const Vector<String>& names, std::span<char> buffer) {
  String list;
  for (const String& name : names) list += name + '\0';
  list += '\0';
  const size_t copied = list.copy(buffer.data(), buffer.size());
  if (copied < list.size()) std::ranges::fill(buffer.last(std::min<size_t>(copied, 2)), '\0');
  return names.empty() ? 0 : int32_t(list.size());
}

// Gives the bytes of the names that fit, each with its NUL.
int32_t copyKeywords(const Vector<String>& names, std::span<char> buffer) {
  size_t used = 0;
  for (const String& name : names) {
    if (used + name.size() + 2 > buffer.size()) break;
    used += size_t(copyText(name, buffer.subspan(used))) + 1;
  }
  if (!buffer.empty()) buffer[used] = '\0';
  return int32_t(used);
}

// Nothing when the default is the answer.
std::optional<int32_t> readIni(const char* file, const char* section, const char* keyword,
                               std::span<char> buffer, int16_t* scope,
                               int16_t* userSectionCount) noexcept try {
  if (!file) return std::nullopt;
  IniScope copy = scopeOf(scope);
  if (!section) {
    if (userSectionCount && copy == IniScope::Both)
      *userSectionCount = int16_t(iniSections(file, IniScope::User).size());
    return copySections(iniSections(file, copy), buffer);
  }
  int32_t length = 0;
  if (keyword) {
    std::optional<String> value = findIniValue(file, section, keyword, copy);
    if (!value) return std::nullopt;
    length = copyText(*value, buffer);
    wipe(*value);
  } else {
    const Vector<String> names = findIniKeywords(file, section, copy);
    if (names.empty()) return std::nullopt;
    length = copyKeywords(names, buffer);
  }
  if (scopeOf(scope) == IniScope::Both && scope) *scope = int16_t(copy);
  return length;
} catch (...) {
  return std::nullopt;
}

int32_t readOrDefault(const char* file, const char* section, const char* keyword,
                      std::span<char> buffer, const char* fallback, int16_t* scope,
                      int16_t* userSectionCount) noexcept {
  if (const auto length = readIni(file, section, keyword, buffer, scope, userSectionCount))
    return *length;
  return copyText(fallback ? fallback : "", buffer);
}

int32_t writeIni(const char* file, const char* section, const char* keyword, const char* value,
                 IniScope scope) noexcept try {
  if (!file || !section || !keyword) return writeFailed;
  return iniWrite(file, section, keyword, value ? value : "", scope) ? 0 : writeFailed;
} catch (...) {
  return writeFailed;
}

int32_t writeUsersCopy(const char* file, const char* section, const char* keyword,
                       const char* value) noexcept try {
  if (!file || !keyword) return writeFailed;
  return iniWriteUsersCopy(file, section, keyword, value ? value : "");
} catch (...) {
  return writeFailed;
}

}  // namespace

extern "C" {

int32_t CLI_iniReadStr(const char* file, const char* section, const char* keyword, char* buffer,
                       int32_t length, const char* fallback, const unsigned char*) {
  auto scope = int16_t(IniScope::System);
  return readOrDefault(file, section, keyword, bufferOf(buffer, length), fallback, &scope, nullptr);
}

int32_t CLI_iniReadStrNew(const char* file, const char* section, const char* keyword, char* buffer,
                          int32_t length, const char* fallback, const unsigned char*,
                          int16_t* scope, int16_t* userSectionCount) {
  if (!section && !userSectionCount) return 0;
  return readOrDefault(file, section, keyword, bufferOf(buffer, length), fallback, scope,
                       userSectionCount);
}

int32_t CLI_iniReadLong(const char* file, const char* section, const char* keyword,
                        int32_t fallback, const unsigned char*, int16_t* scope,
                        int16_t* userSectionCount) {
  char text[80];
  if (!section || !keyword || !readIni(file, section, keyword, text, scope, userSectionCount))
    return fallback;
  return iniNumberOf(keyword, text);
}

int32_t CLI_iniWriteStr(const char* file, const char* section, const char* keyword,
                        const char* value, const unsigned char*) {
  return writeIni(file, section, keyword, value, IniScope::System);
}

int32_t CLI_iniWriteStrNew(const char* file, const char* section, const char* keyword,
                           const char* value, const unsigned char*, int16_t scope) {
  if (!section) return 0;
  if (scopeOf(&scope) != IniScope::User)
    return writeIni(file, section, keyword, value, IniScope::System);
  return writeUsersCopy(file, section, keyword, value);
}

void CLI_iniTerm() {
  emptyIniCache();
  forgetFileLocations();
}

}  // extern "C"
