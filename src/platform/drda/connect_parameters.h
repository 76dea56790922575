// Where a server is and how to log on to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace zn8 {

enum class ProtocolCode : uint8_t { Tcpip = 3, Ipc = 6, Tcpip4 = 9, Tcpip6 = 10, NotGiven = 255 };

enum class Authentication : uint8_t {
  Server = 0,
  ServerEncrypt = 4,
  Kerberos = 7,
  GssPlugin = 9,
  DataEncrypt = 11,
  ServerEncryptAes = 13,
  Certificate = 14,
  NotGiven = 255,
};

// A server that can take the connection's place when its own is lost.
struct AlternateServer {
  std::string_view host;
  std::string_view service;
};

// Client reroute: where to connect again when the connection is lost between or during requests,
// and how hard to try. The request that met the loss then ends with SQLCODE -30108.
struct RerouteSettings {
  std::span<const AlternateServer> alternates;  // tried after the connect's own server
  uint32_t rounds = 1;                          // passes through all the servers, at least 1
  std::chrono::milliseconds interval{0};        // between two passes
  bool seamless = true;  // a request that met the loss may be repeated on the new connection
  bool lossWhenNotRepeated = false;  // a -30108 that is not repeated becomes a lost connection
  bool seamlessWhenRouted = false;   // repeat also after a reroute that a member's routing asked
  // Reroute also when neither the settings nor the server name another server: the connect's own
  // is made again. Otherwise only the servers that the server lists at the connect are tried.
  bool withoutAlternates = false;
};

// The texts are only borrowed for the connect; database, user and passwords are in `codePage`.
// A setting that the layer cannot honour fails the connect with a message that names it.
struct ConnectParameters {
  std::string_view host;
  std::string_view service;  // a port number or a service name
  std::string_view database;
  std::string_view user;      // empty: the process's user
  std::string_view password;  // empty: the user alone is sent
  std::string_view newPassword;
  std::string_view programName;
  uint16_t codePage = 1208;  // the application's; it becomes the connection's
  ProtocolCode protocol = ProtocolCode::NotGiven;
  Authentication authentication = Authentication::NotGiven;
  bool tls = false;
  std::string_view serverCertificate;  // a PEM or DER file to trust; empty: the system's store
  bool aes = false;                    // the encrypting mechanisms use AES, not DES
  std::string_view targetPrincipal;    // the server's Kerberos principal; empty: its host service
  // The client's certificate and key: a PEM or PKCS#12 file, the password of its key or a file that
  // holds it, and the certificate's name in it.
  std::string_view clientKeystore;
  std::string_view clientKeystash;
  std::string_view clientKeystorePassword;
  std::string_view clientLabel;
  bool trustedContext = false;
  bool readOnly = false;
  bool xa = false;  // the connection is a resource of global transactions
  std::chrono::milliseconds connectTimeout{0};  // for the whole connect; 0: none
  uint32_t queryBlockSize = 0;                  // 0: the default
  const RerouteSettings* reroute = nullptr;     // none: a lost connection stays lost
  std::string_view spillDirectory;              // for LOB values of replies; empty: the default
};

}  // namespace zn8
