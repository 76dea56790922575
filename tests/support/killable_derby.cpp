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
#include <string_view>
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
  for (int attempt = 1;; ++attempt) {
    port_ = freePort();
    if (launch()) break;
    if (attempt == portAttempts) throw std::runtime_error("no free port for Derby: " + log());
  }
  database_ = Derby::createDatabase("127.0.0.1", std::to_string(port_), database);
}

KillableDerby::~KillableDerby() {
  kill();
  std::filesystem::remove_all(folder_);
}

// While it was down, a server of another test may have taken its port, which a connect then
// reaches in its place: Derby ends at once, and starts again once that server lets the port go.
void KillableDerby::start() {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!launch()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Derby's port stayed taken: " + log());
    }
    std::this_thread::sleep_for(500ms);
  }
}

// Only once it says that it listens: a probe alone would take another server that bound the port
// meanwhile for this one. False where Derby ended as it started because the port was taken.
bool KillableDerby::launch() {
  const std::string logFile = folder_ + "/output.log";
  const size_t said = log().size();
  const auto saysSinceLaunch = [&](std::string_view words) {
    return log().find(words, said) != std::string::npos;
  };
  std::vector<std::string> arguments = {sourcePath("tools/server"), "serve", folder_,
                                        std::to_string(port_)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec; the server dies with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int output = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!saysSinceLaunch("ready to accept connections") || !accepting()) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      if (saysSinceLaunch("Address already in use")) return false;
      throw std::runtime_error("Derby ended as it started: " + log());
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no Derby");
    std::this_thread::sleep_for(50ms);
  }
  return true;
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

std::string KillableDerby::log() const {
  std::ifstream output(folder_ + "/output.log");
  return {std::istreambuf_iterator<char>(output), {}};
}

bool KillableDerby::accepting() const {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port_);
  const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return up;
}

}  // namespace zn8::test
