// The scripted server's side of the security mechanisms, written from the protocol's description
// of each and sharing no routine with the driver: the Diffie-Hellman agreement through OpenSSL's
// key objects, the ciphers through its EVP interface, and Kerberos through GSS-API's acceptor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zn8::test::scripted {

// The server's half of an agreement, and the cipher that follows from it: DES with the 256-bit
// group, or AES-256 with the 2048-bit group of RFC 3526; generator 2; the key from the middle of
// the shared secret and the initialisation vector from the middle of the server's public key; CBC
// with PKCS #5 padding.
class ServerCipher {
 public:
  // Throws std::runtime_error when the client's key is not one of the group.
  ServerCipher(bool aes, std::string_view clientPublicKey);
  ~ServerCipher();

  const std::string& publicKey() const { return public_; }
  std::string encrypt(std::string_view plain) const;
  std::string decrypt(std::string_view enciphered) const;

  // For the known-answer tests: a cipher of a key and vector given as they are.
  static std::string run(bool aes, std::string_view key, std::string_view vector,
                         std::string_view input, bool encrypting);
  // For the known-answer tests: the agreement of a private value with a peer's public key.
  static std::string agree(bool aes, std::string_view privateValue, std::string_view peerKey);
  static std::string publicKeyOf(bool aes, std::string_view privateValue);

 private:
  bool aes_;
  std::string public_;
  std::string key_;
  std::string vector_;
};

// Accepts GSS-API context tokens with the keys of a keytab.
class TicketAcceptor {
 public:
  explicit TicketAcceptor(const std::string& keytab);
  ~TicketAcceptor();

  struct Outcome {
    bool accepted = false;
    std::string client;  // the client's principal
    std::string reply;   // the token that proves the server to the client
    std::string error;
  };
  Outcome accept(std::string_view token);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace zn8::test::scripted
