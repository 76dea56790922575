// Interrupts between the scripted server's connections. The token of a connection is its number.
#include "support/scripted_interrupt.h"

namespace zn8::test::scripted {

std::string interruptToken(size_t connection) { return bigEndian(connection, 8); }

Status runUntilInterrupted(Script& script, std::unique_lock<std::mutex>& lock, size_t connection,
                           std::chrono::seconds longest) {
  script.runningLong.insert(connection);
  const bool interrupted = script.interruptSignal.wait_for(
      lock, longest, [&] { return script.interrupted.contains(connection); });
  script.interrupted.erase(connection);
  script.runningLong.erase(connection);
  if (!interrupted) return {};
  return {-952, "57014"};
}

void interrupt(Script& script, const std::string& token) {
  if (token.size() != 8) return;
  size_t connection = 0;
  for (const char byte : token) connection = connection << 8 | static_cast<uint8_t>(byte);
  // Like a server, it interrupts what runs, not what comes next.
  if (!script.runningLong.contains(connection)) return;
  script.interrupted.insert(connection);
  script.interruptSignal.notify_all();
}

}  // namespace zn8::test::scripted
