// The controlling terminal, opened by its own name, so that a process whose standard streams are
// redirected still reaches its user, and one without a terminal is told so.
#include "platform/os/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zn8 {

std::optional<Terminal> Terminal::open() {
  const int descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  return Terminal(descriptor);
}

Terminal::~Terminal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool Terminal::write(std::string_view text) const {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool Terminal::readLine(std::string_view prompt, Vector<char>& line, bool echo) const {
  line.clear();
  termios before{};
  const bool hide = !echo && ::tcgetattr(descriptor_, &before) == 0;
  if (hide) {
    termios quiet = before;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    if (::tcsetattr(descriptor_, TCSAFLUSH, &quiet) != 0) return false;
  }
  bool complete = false;
  if (!write(prompt)) {
    if (hide) ::tcsetattr(descriptor_, TCSAFLUSH, &before);
    return false;
  }
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(descriptor_, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (c == '\n') {
      complete = true;
      break;
    }
    if (c != '\r') line.push_back(c);
  }
  if (hide) ::tcsetattr(descriptor_, TCSAFLUSH, &before);
  return complete;
}

}  // namespace zn8
