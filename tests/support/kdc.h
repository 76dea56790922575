// A Kerberos key distribution centre of the tests' own, on loopback, in a temporary folder: a
// realm, a user and a service with their keytabs. It points this process's Kerberos settings at
// itself, and goes away with the object.
//
//   const Kdc kdc;
//   if (!kdc.running()) GTEST_SKIP() << kdc.whyNot();
//   kdc.obtainTicket();  // for `Kdc::user`, into the process's credential cache
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace zn8::test {

class Kdc {
 public:
  static constexpr const char* realm = "ZN8.TEST";
  static constexpr const char* user = "tester";
  static constexpr const char* service = "drda/localhost@ZN8.TEST";

  Kdc();
  ~Kdc();
  Kdc(const Kdc&) = delete;
  Kdc& operator=(const Kdc&) = delete;

  bool running() const { return kdc_ > 0; }
  const std::string& whyNot() const { return whyNot_; }

  // The keys of `service`, for the server that accepts the tickets.
  std::string serviceKeytab() const { return folder_ + "/service.keytab"; }
  // A fresh credential cache with a ticket of this lifetime; false if the KDC refused it.
  bool obtainTicket(std::chrono::seconds lifetime = std::chrono::hours(1)) const;
  // Forgets the ticket.
  void destroyTickets() const;

 private:
  bool start();
  void writeSettings(uint16_t port) const;
  bool launch();
  bool run(const std::string& command) const;

  std::string folder_;
  std::string whyNot_;
  pid_t kdc_ = -1;
};

}  // namespace zn8::test
