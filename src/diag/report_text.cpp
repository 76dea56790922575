// The bounded text of the service reports.
#include "diag/report_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zn8 {

ReportText::ReportText(std::span<char> buffer) noexcept : buffer_(buffer) {
  if (buffer_.empty()) {
    stopped_ = true;
  } else {
    buffer_[0] = '\0';
  }
}

void ReportText::append(std::string_view piece) noexcept {
  if (stopped_) return;
  const size_t room = buffer_.size() - 1 - used_;
  const size_t taken = std::min(room, piece.size());
  std::memcpy(buffer_.data() + used_, piece.data(), taken);
  used_ += taken;
  buffer_[used_] = '\0';
  if (taken < piece.size()) stopped_ = true;
}

void ReportText::appendLine(std::string_view line, std::string_view tag) noexcept {
  if (stopped_) return;
  if (used_ + line.size() < buffer_.size()) {
    append(line);
    return;
  }
  if (tag.empty()) return;
  stopped_ = true;
  // The tag takes the end of what is there, and the text comes out one character shorter, so a
  // reader sees at once which line was the first one missing.
  if (used_ < tag.size() + 1) return;
  const size_t end = used_ - 1;
  std::memcpy(buffer_.data() + end - tag.size(), tag.data(), tag.size());
  used_ = end;
  buffer_[used_] = '\0';
}

void ReportText::dropLast() noexcept {
  if (used_ == 0) return;
  buffer_[--used_] = '\0';
}

std::string_view formatPiece(std::span<char> piece, const char* format, ...) noexcept {
  if (piece.empty()) return {};
  va_list arguments;
  va_start(arguments, format);
  const int wanted = std::vsnprintf(piece.data(), piece.size(), format, arguments);
  va_end(arguments);
  if (wanted < 0) return {};
  return {piece.data(), std::min(size_t(wanted), piece.size() - 1)};
}

}  // namespace zn8
