// An LDAP directory of the tests' own, on loopback, in a temporary folder, with the driver's
// schema of users' preferences and an empty base. It goes away with the object.
//
//   Directory directory;
//   if (!directory.running()) GTEST_SKIP() << directory.whyNot();
//   ... directory.url(), Directory::base, Directory::admin, Directory::password ...
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zn8::test {

class Directory {
 public:
  static constexpr const char* base = "o=zn8";
  // Only this name may write; anyone may read.
  static constexpr const char* admin = "cn=admin,o=zn8";
  static constexpr const char* password = "secret-of-the-test-directory";

  Directory();
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool running() const { return server_ > 0; }
  const std::string& whyNot() const { return whyNot_; }
  std::string url() const { return "ldap://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Ends the server; its address then refuses connections.
  void stop();

 private:
  bool start();
  bool launch();
  bool answers() const;
  bool run(const std::string& command) const;

  std::string folder_;
  std::string whyNot_;
  uint16_t port_ = 0;
  pid_t server_ = -1;
};

}  // namespace zn8::test
