// Locales built for the tests, and the application's text in their code pages.
#include "support/app_code_page.h"

#include <iconv.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "support/paths.h"

namespace zn8::test {
namespace {

// The folder of the build tree that LOCPATH names while a built locale is in use; it goes with the
// process.
// The name outlives the handler that removes the folder at exit, so it is never destroyed.
const std::string& localeFolder() {
  static const std::string* const folder = [] {
    auto* path = new std::string(buildPath("locales/process" + std::to_string(::getpid())));
    std::filesystem::create_directories(*path);
    std::atexit([] { std::filesystem::remove_all(localeFolder()); });
    return path;
  }();
  return *folder;
}

std::string localeName(const AppCodePage& page) {
  return std::string(page.locale) + "." + page.charset;
}

// Builds the locale once. Its tool may warn, and exit with 1, about a map whose ASCII half is not
// ASCII (Shift-JIS), and still build it: the locale's files decide.
bool built(const AppCodePage& page) {
  static std::mutex latch;
  static std::map<std::string, bool> done;
  const std::lock_guard hold(latch);
  const std::string name = localeName(page);
  if (const auto found = done.find(name); found != done.end()) return found->second;
  const std::string target = localeFolder() + "/" + name;
  const std::string command = "localedef --no-warnings=ascii -i " + std::string(page.locale) +
                              " -f " + page.charset + " " + target + " >/dev/null 2>&1";
  [[maybe_unused]] const int status = std::system(command.c_str());
  return done[name] = std::filesystem::exists(target + "/LC_CTYPE");
}

bool convertible(const AppCodePage& page) {
  const iconv_t handle = iconv_open(page.iconv, "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(handle);
  return true;
}

std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
  const iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* at = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  const size_t rc = iconv(handle, &in, &inLeft, &at, &outLeft);
  iconv_close(handle);
  if (rc == size_t(-1) || rc > 0) return std::nullopt;  // a character that the page lacks
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

AsApplicationOf::AsApplicationOf(const AppCodePage& page) : page_(page) {
  savedLocale_ = std::setlocale(LC_ALL, nullptr);
  if (!convertible(page)) return;
  if (!page.locale) {
    ::setenv("ZN8CODEPAGE", page.charset, 1);
    active_ = true;
    return;
  }
  if (!built(page)) return;
  ::setenv("LOCPATH", localeFolder().c_str(), 1);
  active_ = std::setlocale(LC_ALL, localeName(page).c_str()) != nullptr;
}

AsApplicationOf::~AsApplicationOf() {
  if (!page_.locale) {
    ::unsetenv("ZN8CODEPAGE");
    return;
  }
  // The locale in use before came from the C library's own locales, which LOCPATH hides.
  ::unsetenv("LOCPATH");
  std::setlocale(LC_ALL, savedLocale_.c_str());
}

std::optional<std::string> textIn(const AppCodePage& page, std::string_view utf8) {
  return convert(page.iconv, "UTF-8", utf8);
}

std::u16string utf16Of(std::string_view utf8) {
  const std::string bytes = convert("UTF-16LE", "UTF-8", utf8).value_or("");
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  return text;
}

}  // namespace zn8::test
