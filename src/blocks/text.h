// Strings as they cross the API. The encoding belongs to the argument, so that a function and its W
// twin share one worker. Reading and writing post nothing: they say what went wrong, and the caller
// hands that to diag (`post` in diag/diag.h) or keeps only its return code.
#pragma once

#include <zn8cli.h>

#include <variant>

#include "platform/nls/nls.h"
#include "platform/os/memory.h"

namespace zn8 {

struct cliDbc;
struct cliEnv;
struct cliStmt;

// The code pages of an application's 8-bit and UTF-16 strings.
struct AppCodePages {
  AppCodePages(const cliEnv& env);
  AppCodePages(const cliDbc& dbc);
  // For a call that names no handle.
  AppCodePages() : narrow(cpUtf8), wide(cpUtf16LE), terminate(true) {}

  CodePage narrow;
  CodePage wide;
  bool terminate;  // SQL_ATTR_OUTPUT_NTS
};

// What a read or a write of application text came to: done, or what went wrong.
struct TextOutcome {
  enum class Problem : uint8_t {
    None,
    BadLength,  // HY090
    CodePage,   // a character that the target page lacks, or no conversion between the pages
    Cut,        // 01004: the buffer holds the first `consumed` bytes of the source
  };

  Problem problem = Problem::None;
  CodePage source = 0;
  CodePage target = 0;
  size_t consumed = 0;

  SQLRETURN rc() const {
    switch (problem) {
      case Problem::None: return SQL_SUCCESS;
      case Problem::Cut: return SQL_SUCCESS_WITH_INFO;
      case Problem::BadLength:
      case Problem::CodePage: return SQL_ERROR;
    }
    return SQL_ERROR;
  }
};

// A string that the application passes in.
class AppText {
 public:
  static AppText narrow(const void* text, SQLLEN length) { return {text, length, false}; }
  static AppText wide(const void* text, SQLLEN characters) { return {text, characters, true}; }
  // Attributes and descriptor fields count the bytes of a UTF-16 string.
  static AppText wideBytes(const void* text, SQLLEN bytes) {
    return wide(text, bytes > 0 ? bytes / 2 : bytes);
  }

  const void* data() const { return text_; }
  SQLLEN length() const { return length_; }  // in units, or SQL_NTS
  bool isWide() const { return wide_; }
  bool isNull() const { return text_ == nullptr; }
  bool hasBadLength() const { return !isNull() && length_ < 0 && length_ != SQL_NTS; }

  // The string as it stands; empty when it is null or its length is bad.
  ByteView bytes() const;

  // The string as far as its first terminator within the length given. Statement text, cursor
  // names, catalog arguments and connection strings end there: some applications count the
  // terminator in the length. A value that is data keeps the terminators that its length covers.
  AppText toTerminator() const;

  // The string in the code page `target`. A bad length is refused; a null string is empty. A
  // string with a character that `target` lacks is refused, as a substitute would change what it
  // says.
  TextOutcome read(AppCodePages pages, CodePage target, String& text) const;

 private:
  AppText(const void* text, SQLLEN length, bool wide) : text_(text), length_(length), wide_(wide) {}

  const void* text_;
  SQLLEN length_;
  bool wide_;
};

// The code page in which text given as UTF-16 is worked on and sent: the connection's link carries
// statements and names in UTF-8, which holds every character that UTF-16 does.
inline constexpr CodePage wideTextPage = cpUtf8;

// The code page that the workers take `text` in: the application's 8-bit page, or wideTextPage
// for UTF-16 text, which is never squeezed through the 8-bit page.
CodePage textPageOf(const cliDbc& dbc, const AppText& text);

// A copy of a string that the application passed, for a worker that runs after the call has
// returned. A null string or a bad length stays as it was given, for the worker to refuse.
class KeptText {
 public:
  explicit KeptText(const AppText& text);
  AppText text() const;

 private:
  AppText given_;
  std::shared_ptr<const String> copy_;
};

// A buffer that the application passes for a string, and the place for the string's full length.
class OutText {
 public:
  using LengthPtr = std::variant<SQLSMALLINT*, SQLINTEGER*, SQLLEN*>;

  static OutText narrow(void* buffer, SQLLEN bytes, LengthPtr length) {
    return {buffer, bytes, length, false, 1};
  }
  static OutText wide(void* buffer, SQLLEN characters, LengthPtr length) {
    return {buffer, characters, length, true, sizeof(char16_t)};
  }
  static OutText wideBytes(void* buffer, SQLLEN bytes, LengthPtr length) {
    return {buffer, bytes, length, true, 1};
  }

  void* data() const { return buffer_; }
  SQLLEN capacity() const { return capacity_; }  // as the application gave it
  SQLLEN capacityInBytes() const { return capacity_ * unit_; }
  LengthPtr lengthPtr() const { return length_; }
  bool isWide() const { return wide_; }

  // Converts `text` from the code page `source` into the buffer and reports its full length.
  // Without a buffer the caller asks only for the length, and nothing is cut.
  TextOutcome write(AppCodePages pages, std::string_view text, CodePage source) const;

  // Stores a length, or the largest that the application's type holds.
  void setLength(SQLLEN length) const;

  // What `write` left in the buffer, without its terminator.
  AppText written() const;

 private:
  OutText(void* buffer, SQLLEN capacity, LengthPtr length, bool wide, uint8_t unit)
      : buffer_(buffer), capacity_(capacity), length_(length), wide_(wide), unit_(unit) {}

  void* buffer_;
  SQLLEN capacity_;
  LengthPtr length_;
  bool wide_;
  uint8_t unit_;  // the bytes that its capacity and length count as one
};

}  // namespace zn8
