// Where a server is and how to log on to it.
#pragma once

#include <chrono>
#include <cstdint>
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
  std::chrono::milliseconds connectTimeout{0};  // for the whole connect; 0: none
  uint32_t queryBlockSize = 0;                  // 0: the default
};

}  // namespace zn8
