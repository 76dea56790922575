// The directory runs Debian's slapd on a database that slapadd makes, from a configuration file.
#include "support/directory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/ports.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* slapd = "/usr/sbin/slapd";
constexpr const char* slapadd = "/usr/sbin/slapadd";
constexpr const char* coreSchema = "/etc/ldap/schema/core.schema";

}  // namespace

Directory::Directory() {
  // The first missing file becomes the reason. folder_ is still empty at this return, so the
  // destructor has nothing to remove.
  for (const char* needed : {slapd, slapadd, coreSchema}) {
    if (!fs::exists(needed)) {
      whyNot_ = std::string("slapd is not installed here (no ") + needed + ")";
      return;
    }
  }
  folder_ = (fs::temp_directory_path() / "zn8-directory-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on folder_ holds the real name.
  if (!mkdtemp(folder_.data())) {
    whyNot_ = "no temporary folder";
    return;
  }
  if (!start()) stop();
}

Directory::~Directory() {
  stop();
  if (!folder_.empty()) fs::remove_all(folder_);
}

// May be called repeatedly. Waiting for the process means that its port is closed and its files
// are no longer in use when this returns, which the destructor needs before it removes the folder.
// The -1 makes running() false and keeps a later call from signalling a process that has since
// been given the same number.
void Directory::stop() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  server_ = -1;
}

bool Directory::run(const std::string& command) const {
  // The shell applies the redirection, so the output of the command collects in setup.log. Only an
  // exit status of 0 counts as success.
  return std::system((command + " >>" + folder_ + "/setup.log 2>&1").c_str()) == 0;
}

bool Directory::start() {
  // slapd's mdb backend does not create its directory, so it has to exist before slapadd runs.
  fs::create_directories(folder_ + "/data");
  // The unnamed stream closes at the end of the statement, so the file is complete before slapadd
  // reads it. The read-only access rule does not bind the rootdn, which can still write.
  std::ofstream(folder_ + "/slapd.conf")
      << "include " << coreSchema << "\ninclude " << sourcePath("cfg/zn8cli-preferences.schema")
      << "\npidfile " << folder_ << "/slapd.pid\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\n"
      << "database mdb\nmaxsize 16777216\nsuffix \"" << base << "\"\nrootdn \"" << admin
      << "\"\nrootpw " << password << "\ndirectory " << folder_ << "/data\n"
      << "access to * by * read\n";
  // The value of "o" has to match the name in the entry's dn, here "zn8" in "o=zn8".
  std::ofstream(folder_ + "/base.ldif")
      << "dn: " << base << "\nobjectClass: organization\no: zn8\n";
  if (!run(std::string(slapadd) + " -f " + folder_ + "/slapd.conf -l " + folder_ + "/base.ldif")) {
    whyNot_ = "the directory's database could not be made (see " + folder_ + "/setup.log)";
    return false;
  }
  // The port was free when it was probed; another process may take it before slapd binds it.
  constexpr int portAttempts = 3;
  for (int attempt = 0; attempt < portAttempts; ++attempt) {
    port_ = freePort();
    if (launch()) return true;
    // A slapd that runs without answering is ended before the next port is tried. If launch()
    // already reaped it, server_ is -1 and this does nothing.
    stop();
  }
  // A reason that launch() has set is more exact and is kept.
  if (whyNot_.empty()) whyNot_ = "slapd did not come up (see " + folder_ + "/slapd.out)";
  return false;
}

bool Directory::launch() {
  // With a debug level slapd stays in the foreground, as a child that the object can end.
  std::vector<std::string> arguments{slapd, "-d", "0", "-h", url(), "-f", folder_ + "/slapd.conf"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t output;
  posix_spawn_file_actions_init(&output);
  const std::string log = folder_ + "/slapd.out";
  // The actions run in the order they are added: standard output is opened first, then standard
  // error becomes a copy of it. Appending keeps the output of earlier attempts.
  posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&output, STDOUT_FILENO, STDERR_FILENO);
  const int failed = posix_spawn(&server_, slapd, &output, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&output);
  if (failed != 0) {
    whyNot_ = "slapd cannot be started";
    server_ = -1;
    return false;
  }
  // 100 checks with pauses of 50 ms give slapd about 5 seconds.
  constexpr int readinessChecks = 100;
  for (int check = 0; check < readinessChecks; ++check) {
    if (answers()) return true;
    // WNOHANG returns 0 while the child runs. Its own number means that it has ended and is now
    // reaped, so it must not be signalled or waited for again.
    if (waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;  // it ended, most likely over its port
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A completed TCP connect is enough, and no LDAP is spoken. Each probe uses a new socket and
// closes it whatever the outcome.
bool Directory::answers() const {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket);
  return connected;
}

}  // namespace zn8::test
