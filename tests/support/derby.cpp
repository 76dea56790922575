// The work is done by tools/server, which the tests share with ./dev.
#include "support/derby.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/paths.h"

namespace zn8::test {
namespace {

// Runs the script with its input and output on a socket, whose other end is returned.
int spawnScript(std::vector<std::string> arguments, pid_t& pid) {
  // The script's path goes in front because argv[0] serves below both as the program to run and as
  // its own first argument.
  arguments.insert(arguments.begin(), sourcePath("tools/server"));
  std::vector<char*> argv;
  // The pointers lead into the strings of `arguments`, so that vector must not change again before
  // the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int ends[2];
  // Close-on-exec keeps both original ends out of the script. The copies that dup2 makes below
  // lack the flag, so the script holds the socket as its input and output alone.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error("no socket pair");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process kept a copy of the script's end, a script that died silently would never
  // show as end of file, and readLine would hang.
  close(ends[1]);
  if (error != 0) throw std::runtime_error("cannot run " + arguments[0]);
  return ends[0];
}

std::string readLine(int from) {
  std::string line;
  // Reading byte by byte takes nothing past the newline. End of file and a read error end the loop
  // too, and with no text before them the line counts as a failure.
  for (char c = 0; read(from, &c, 1) == 1 && c != '\n';) line += c;
  if (line.empty()) throw std::runtime_error("the Derby server did not come up");
  return line;
}

}  // namespace

Derby& Derby::shared() {
  static Derby server = plainServer();
  return server;
}

Derby Derby::plainServer() {
  const char* setting = std::getenv("ZN8_TEST_SERVER");
  // A variable set to an empty string counts as unset. Derby can be neither copied nor moved, so
  // each return builds the object in the caller's place.
  if (!setting || !*setting) return Derby(Options{});
  const std::string address = setting;
  // The last colon separates the port, so "::1:1527" gives the host "::1" and the port "1527".
  const size_t colon = address.rfind(':');
  return {address.substr(0, colon), address.substr(colon + 1)};
}

Derby::Derby(Options options) : options_(options) {
  std::vector<std::string> arguments{"run"};
  if (options.tls) arguments.emplace_back("--tls");
  if (options.authentication) arguments.emplace_back("--authentication");
  if (options.clientCertificates) arguments.emplace_back("--client-certificates");
  if (options.tls) host_ = "localhost";
  lifeline_ = spawnScript(arguments, keeper_);
  std::istringstream announcement(readLine(lifeline_));
  // Port and database end at white space and the folder takes the rest of the line, so a folder
  // name may contain spaces.
  std::getline(announcement >> port_ >> database_ >> std::ws, folder_);
}

// The database is created from the members, since the parameters have been moved from by then.
// This relies on host_ and port_ being declared before database_.
Derby::Derby(std::string host, std::string port)
    : host_(std::move(host)), port_(std::move(port)), database_(createDatabase(host_, port_)) {}

Derby::~Derby() {
  // keeper_ stays -1 for a database on a server that was already running, and that server is left
  // alone.
  if (keeper_ <= 0) return;
  shutdown(lifeline_, SHUT_RDWR);
  close(lifeline_);
  waitpid(keeper_, nullptr, 0);
}

void Derby::restartDatabase() const {
  pid_t restarter = -1;
  const int output = spawnScript({"restart", host_, port_, database_}, restarter);
  try {
    readLine(output);
  } catch (...) {
    // The script is reaped on failure too, before the error goes on to the caller.
    close(output);
    waitpid(restarter, nullptr, 0);
    throw;
  }
  close(output);
  waitpid(restarter, nullptr, 0);
}

std::string Derby::createDatabase(const std::string& host, const std::string& port,
                                  const std::string& name) {
  pid_t creator = -1;
  std::vector<std::string> arguments{"create", host, port};
  if (!name.empty()) arguments.push_back(name);
  const int output = spawnScript(arguments, creator);
  std::string created;
  try {
    created = readLine(output);
  } catch (...) {
    close(output);
    waitpid(creator, nullptr, 0);
    throw;
  }
  close(output);
  waitpid(creator, nullptr, 0);
  return created;
}

std::string Derby::connectionString() const {
  std::string text = "DATABASE=" + database_ + ";HOSTNAME=" + host_ + ";PORT=" + port_ +
                     ";PROTOCOL=TCPIP;UID=" + user + ";PWD=" + password + ";";
  if (options_.tls) text += "SECURITY=SSL;SSLServerCertificate=" + certificate() + ";";
  return text + extraKeywords();
}

}  // namespace zn8::test
