// The text writer of the service reports: it fills a buffer of fixed size and never runs past it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string_view>

namespace zn8 {

// Keeps the text NUL-terminated in the buffer it is given. Two ways of meeting the end: `append`
// cuts the piece and drops what follows it; `appendLine` keeps only whole lines and, at the first
// line that does not fit, ends the text with that line's overflow tag and takes nothing more.
class ReportText {
 public:
  explicit ReportText(std::span<char> buffer) noexcept;

  void append(std::string_view piece) noexcept;
  // `tag` empty: a line that is left out without a mark when it does not fit.
  void appendLine(std::string_view line, std::string_view tag) noexcept;

  std::string_view text() const noexcept { return {buffer_.data(), used_}; }
  size_t size() const noexcept { return used_; }
  bool full() const noexcept { return stopped_; }
  // Drops the last character (a separator that nothing follows).
  void dropLast() noexcept;

 private:
  std::span<char> buffer_;
  size_t used_ = 0;
  bool stopped_ = false;
};

// printf into `piece`, cut to its size; what it holds as a view.
[[gnu::format(printf, 2, 3)]] std::string_view formatPiece(std::span<char> piece,
                                                           const char* format, ...) noexcept;

}  // namespace zn8
