// Applications whose code page is not UTF-8. A real locale is built by the C library's own tool
// into a private folder, once per process, so that the tests need nothing of the machine but the
// locale sources; a code page that no locale names is set as a user would, with ZN8CODEPAGE.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace zn8::test {

struct AppCodePage {
  const char* name;     // as a test reports it
  const char* locale;   // the locale source, e.g. "en_US"; null: ZN8CODEPAGE names the page
  const char* charset;  // the character map of the locale, or the page's number for ZN8CODEPAGE
  const char* iconv;    // the C library's name of the page, to write the application's text
};

inline constexpr AppCodePage latin1{"ISO-8859-1", "en_US", "ISO-8859-1", "ISO-8859-1"};
inline constexpr AppCodePage shiftJis{"Shift-JIS", "ja_JP", "SHIFT_JIS", "SHIFT_JIS"};
inline constexpr AppCodePage windows1252{"CP1252", "en_US", "CP1252", "CP1252"};
inline constexpr AppCodePage gbk{"GBK", "zh_CN", "GBK", "GBK"};
inline constexpr AppCodePage ibm943{"943", nullptr, "943", "CP932"};

// While it lives, environment handles allocated in this process take `page` as the application's
// code page; the locale and ZN8CODEPAGE are as they were afterwards. `active()` is false when this
// machine can build no such locale or its C library cannot convert the page.
class AsApplicationOf {
 public:
  explicit AsApplicationOf(const AppCodePage& page);
  ~AsApplicationOf();
  AsApplicationOf(const AsApplicationOf&) = delete;
  AsApplicationOf& operator=(const AsApplicationOf&) = delete;

  bool active() const { return active_; }

 private:
  const AppCodePage& page_;
  std::string savedLocale_;
  bool active_ = false;
};

// While it lives, ZN8CODEPAGE names `page` (is unset for null); afterwards it is as it was. A test
// that means one code page says so, whatever the environment it was started in.
class CodePageVariable {
 public:
  explicit CodePageVariable(const char* page) {
    if (const char* was = std::getenv("ZN8CODEPAGE")) saved_ = was;
    page ? ::setenv("ZN8CODEPAGE", page, 1) : ::unsetenv("ZN8CODEPAGE");
  }
  ~CodePageVariable() {
    saved_ ? ::setenv("ZN8CODEPAGE", saved_->c_str(), 1) : ::unsetenv("ZN8CODEPAGE");
  }
  CodePageVariable(const CodePageVariable&) = delete;
  CodePageVariable& operator=(const CodePageVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// UTF-8 text as the application writes it in `page`; nothing when the page lacks a character.
std::optional<std::string> textIn(const AppCodePage& page, std::string_view utf8);

// UTF-8 text as UTF-16 in the machine's order, as SQL_C_WCHAR holds it.
std::u16string utf16Of(std::string_view utf8);

}  // namespace zn8::test
