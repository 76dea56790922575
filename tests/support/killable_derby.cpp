// tools/server becomes the server, so that its process is the one to kill.
#include "support/killable_derby.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/derby.h"
#include "support/paths.h"
#include "support/ports.h"

namespace zn8::test {
namespace {

using namespace std::chrono_literals;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

KillableDerby::KillableDerby(const std::string& database) {
  std::string folder = std::filesystem::temp_directory_path() / "zn8-killable-XXXXXX";
  folder_ = mkdtemp(folder.data());
  // The port was free when it was probed: another process may bind it before Derby does, and
  // then Derby ends at once, saying so; a fresh port is tried.
  constexpr int portAttempts = 5;
  const std::string log = folder_ + "/output.log";
  for (int attempt = 1;; ++attempt) {
    port_ = freePort();
    std::filesystem::remove(log);
    try {
      start();
      break;
    } catch (const std::runtime_error&) {
      std::ifstream output(log);
      const std::string said{std::istreambuf_iterator<char>(output), {}};
      if (pid_ > 0 || attempt == portAttempts ||
          said.find("Address already in use") == std::string::npos) {
        throw;
      }
    }
  }
  database_ = Derby::createDatabase("127.0.0.1", std::to_string(port_), database);
}

KillableDerby::~KillableDerby() {
  kill();
  std::filesystem::remove_all(folder_);
}

void KillableDerby::start() {
  const std::string log = folder_ + "/output.log";
  std::vector<std::string> arguments = {sourcePath("tools/server"), "serve", folder_,
                                        std::to_string(port_)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec; the server dies with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!accepting()) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("Derby ended as it started: see " + log);
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no Derby");
    std::this_thread::sleep_for(50ms);
  }
}

void KillableDerby::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string KillableDerby::connectionString() const {
  return "DATABASE=" + database_ + ";HOSTNAME=127.0.0.1;PORT=" + std::to_string(port_) +
         ";PROTOCOL=TCPIP;UID=app;PWD=secret;" + extraKeywords();
}

bool KillableDerby::accepting() const {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port_);
  const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return up;
}

}  // namespace zn8::test
