// A private Apache Derby on loopback: the real server of the tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace zn8::test {

class Derby {
 public:
  struct Options {
    bool tls = false;             // with a certificate of its own, for "localhost" only
    bool authentication = false;  // only `user` with `password` and `otherUser` with its own get in
    // With `tls`: only a client that shows a certificate that the server trusts gets in.
    bool clientCertificates = false;
  };

  static constexpr const char* user = "app";
  static constexpr const char* password = "secret";
  // A second user of a server with `authentication`.
  static constexpr const char* otherUser = "bob";
  static constexpr const char* otherPassword = "pw2";

  // The plain server of this process, started at the first call. When ZN8_TEST_SERVER=host:port is
  // set, it is a fresh database on that running server instead.
  static Derby& shared();

  // Starts a server on a free port in a temporary folder, and creates its database. Both go away
  // with this object, or with the process if that dies first.
  explicit Derby(Options options);
  ~Derby();
  Derby(const Derby&) = delete;
  Derby& operator=(const Derby&) = delete;

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& database() const { return database_; }
  // The PEM file of a TLS server's certificate.
  std::string certificate() const { return folder_ + "/server.pem"; }
  // With `clientCertificates`: the file of the certificate that the server trusts, and its key, as
  // "pem" (unencrypted) or "p12" (with `password`, named `user`); "stranger.pem" is not trusted.
  std::string clientCertificate(const std::string& kind) const {
    return folder_ + (kind == "stranger.pem" ? "/stranger.pem" : "/client." + kind);
  }

  // All that SQLDriverConnect needs, ending in a semicolon.
  std::string connectionString() const;

  // Shuts the database down and boots it again, as the properties that count at boot need.
  void restartDatabase() const;

  // Creates a database on a server that is running, of a fresh name unless one is given, and
  // returns the name.
  static std::string createDatabase(const std::string& host, const std::string& port,
                                    const std::string& name = {});

 private:
  Derby(std::string host, std::string port);
  static Derby plainServer();

  Options options_;
  std::string host_ = "127.0.0.1";
  std::string port_;
  std::string database_ = "test";
  std::string folder_;
  pid_t keeper_ = -1;
  int lifeline_ = -1;
};

}  // namespace zn8::test
