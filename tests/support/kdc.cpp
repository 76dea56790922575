// The KDC runs Debian's krb5kdc on a database that kdb5_util and kadmin.local make.
#include "support/kdc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ports.h"

namespace zn8::test {
namespace {

namespace fs = std::filesystem;

bool installed(const char* program) {
  // Debian puts the servers in /usr/sbin and user tools such as kinit in /usr/bin, so either place
  // will do.
  return fs::exists(fs::path("/usr/sbin") / program) || fs::exists(fs::path("/usr/bin") / program);
}

}  // namespace

Kdc::Kdc() {
  for (const char* program : {"krb5kdc", "kdb5_util", "kadmin.local", "kinit"}) {
    if (!installed(program)) {
      whyNot_ = std::string("Kerberos is not installed here (no ") + program + ")";
      return;
    }
  }
  folder_ = (fs::temp_directory_path() / "zn8-kdc-XXXXXX").string();
  if (!mkdtemp(folder_.data())) {
    whyNot_ = "no temporary folder";
    return;
  }
  if (!start()) {
    // The comma keeps both calls under the `if`.
    if (kdc_ > 0) kill(kdc_, SIGTERM), waitpid(kdc_, nullptr, 0);
    kdc_ = -1;
  }
}

Kdc::~Kdc() {
  if (kdc_ > 0) {
    kill(kdc_, SIGTERM);
    waitpid(kdc_, nullptr, 0);
  }
  // These are the variables that start() sets. Left in place, they would point later Kerberos
  // calls of this process at a folder that is gone.
  for (const char* variable : {"KRB5_CONFIG", "KRB5_KDC_PROFILE", "KRB5CCNAME", "KRB5RCACHEDIR"}) {
    unsetenv(variable);
  }
  if (!folder_.empty()) fs::remove_all(folder_);
}

bool Kdc::run(const std::string& command) const {
  return std::system((command + " >>" + folder_ + "/setup.log 2>&1").c_str()) == 0;
}

void Kdc::writeSettings(uint16_t port) const {
  const std::string realmName = realm, at = "127.0.0.1:" + std::to_string(port);
  // With the DNS lookups off, the realm is found through this file alone. The UDP limit of 1 byte
  // makes clients try TCP first.
  std::ofstream(folder_ + "/krb5.conf")
      << "[libdefaults]\n default_realm = " << realmName
      << "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n rdns = false\n"
         " dns_canonicalize_hostname = false\n udp_preference_limit = 1\n"
         " ignore_acceptor_hostname = true\n\n[realms]\n "
      << realmName << " = {\n  kdc = " << at << "\n }\n";
  std::ofstream(folder_ + "/kdc.conf")
      << "[kdcdefaults]\n kdc_listen = " << at << "\n kdc_tcp_listen = " << at << "\n\n[realms]\n "
      << realmName << " = {\n  database_name = " << folder_
      << "/principal\n  key_stash_file = " << folder_ << "/stash\n  acl_file = " << folder_
      << "/kadm5.acl\n  max_life = 1d\n }\n\n[logging]\n kdc = FILE:" << folder_ << "/kdc.log\n";
}

bool Kdc::start() {
  writeSettings(freePort());
  std::ofstream(folder_ + "/kadm5.acl");
  // Set before the first command, because the tools, the KDC and the Kerberos library in this
  // process all find their files through the environment.
  setenv("KRB5_CONFIG", (folder_ + "/krb5.conf").c_str(), 1);
  setenv("KRB5_KDC_PROFILE", (folder_ + "/kdc.conf").c_str(), 1);
  setenv("KRB5CCNAME", ("FILE:" + folder_ + "/ccache").c_str(), 1);
  setenv("KRB5RCACHEDIR", folder_.c_str(), 1);

  const std::string realmName = realm;
  const std::string admin = "kadmin.local -r " + realmName + " -q ";
  // The chain stops at the first failure, and its order matters: the database comes before the
  // principals, and each principal before its keytab. The -s stashes the master key, so krb5kdc
  // can start without asking for it. With random keys there is no password, and the keytabs are
  // the way to log in.
  const bool made = run("kdb5_util create -s -r " + realmName + " -P master-of-the-test-realm") &&
                    run(admin + "'addprinc -randkey " + user + "'") &&
                    run(admin + "'ktadd -k " + folder_ + "/user.keytab " + user + "'") &&
                    run(admin + "'addprinc -randkey " + service + "'") &&
                    run(admin + "'ktadd -k " + serviceKeytab() + " " + service + "'");
  if (!made) {
    whyNot_ = "the KDC's database could not be made (see " + folder_ + "/setup.log)";
    return false;
  }
  // The port was free when it was probed; another process may take it before the KDC binds it.
  constexpr int portAttempts = 3;
  for (int attempt = 0; attempt < portAttempts; ++attempt) {
    // The first attempt uses the port written at the top of start(). Later ones change only the
    // settings, as the database does not depend on the port.
    if (attempt > 0) writeSettings(freePort());
    if (launch()) return true;
    if (kdc_ > 0) kill(kdc_, SIGTERM), waitpid(kdc_, nullptr, 0);
    kdc_ = -1;
  }
  if (whyNot_.empty()) whyNot_ = "krb5kdc did not come up (see " + folder_ + "/kdc.log)";
  return false;
}

bool Kdc::launch() {
  std::string program = "/usr/sbin/krb5kdc";
  // The -n keeps krb5kdc in the foreground, so kdc_ is the number of the server itself and not of
  // a parent that has exited.
  std::vector<std::string> arguments{program, "-n", "-r", realm};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t output;
  posix_spawn_file_actions_init(&output);
  const std::string log = folder_ + "/kdc.out";
  posix_spawn_file_actions_addopen(&output, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&output, STDOUT_FILENO, STDERR_FILENO);
  const int failed = posix_spawn(&kdc_, program.c_str(), &output, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&output);
  if (failed != 0) {
    whyNot_ = "krb5kdc cannot be started";
    kdc_ = -1;
    return false;
  }
  // The pauses alone add up to 10 seconds, and the time that the kinit runs take comes on top.
  constexpr int readinessChecks = 100;
  for (int check = 0; check < readinessChecks; ++check) {
    // A real ticket shows that the port, the database and the user's keytab all work. It also
    // means that a Kdc that is running starts out with a one-hour ticket in the cache.
    if (obtainTicket()) return true;
    if (waitpid(kdc_, nullptr, WNOHANG) == kdc_) {
      kdc_ = -1;  // it ended, most likely over its port
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool Kdc::obtainTicket(std::chrono::seconds lifetime) const {
  // The old ticket goes first, so a refused request leaves none behind that could pass for a new
  // one.
  destroyTickets();
  // The lifetime is passed in seconds, so the default of one hour becomes "3600s". The key comes
  // from the keytab, so kinit asks for no password.
  return run("kinit -l " + std::to_string(lifetime.count()) + "s -k -t " + folder_ +
             "/user.keytab " + user);
}

// The result is ignored, since there may be no cache to destroy, as at the first readiness check.
void Kdc::destroyTickets() const { run("kdestroy -q"); }

}  // namespace zn8::test
