// The process's controlling terminal, on which the connect dialog asks the user.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "platform/os/memory.h"

namespace zn8 {

class Terminal {
 public:
  // Nothing when the process has no controlling terminal.
  static std::optional<Terminal> open();
  Terminal(Terminal&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Terminal& operator=(Terminal&&) = delete;
  ~Terminal();

  bool write(std::string_view text) const;
  // Shows `prompt`, then reads one line, without its end, into `line` (emptied first). Without
  // `echo` the characters typed are not shown: echo goes off before the prompt appears, so that
  // nothing typed in answer to it is ever shown, and the terminal's settings are restored before
  // it returns. False at the end of the input (the user typed the end-of-file character) or when
  // the terminal fails.
  bool readLine(std::string_view prompt, Vector<char>& line, bool echo) const;

 private:
  explicit Terminal(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace zn8
