// The key agreement and the ciphers of the encrypting security mechanisms.
//
// The client and the server agree on a secret by Diffie-Hellman over a fixed group: a 256-bit
// prime for DES, the 2048-bit group of RFC 3526 for AES, generator 2 for both. The cipher's key
// is the middle of the shared secret, and its initialisation vector the middle of the server's
// public key. Texts are padded to whole blocks (PKCS #5) and enciphered in CBC mode.
#pragma once

#include "platform/os/memory.h"

namespace zn8::drda {

enum class CipherKind : uint8_t { Des, Aes };

// Our half of one agreement. The private value never leaves the object, which wipes it.
class KeyAgreement {
 public:
  explicit KeyAgreement(CipherKind kind);
  // For tests: a private value of our own choosing.
  KeyAgreement(CipherKind kind, ByteView privateValue);
  ~KeyAgreement();
  KeyAgreement(const KeyAgreement&) = delete;
  KeyAgreement& operator=(const KeyAgreement&) = delete;

  CipherKind kind() const { return kind_; }
  // As wide as the prime, big-endian.
  const Bytes& publicKey() const { return public_; }
  // Refuses a peer's key outside 2 .. p - 2, which would make the secret guessable.
  Bytes sharedSecret(ByteView peerKey) const;

 private:
  struct Numbers;
  CipherKind kind_;
  Owned<Numbers> numbers_;
  Bytes public_;
};

// A block cipher in CBC mode with its key and initialisation vector.
class SessionCipher {
 public:
  // The key and vector as the agreement gives them.
  SessionCipher(CipherKind kind, ByteView sharedSecret, ByteView serverPublicKey);
  // For tests: a key and a vector given as they are.
  static SessionCipher withKey(CipherKind kind, ByteView key, ByteView vector);
  ~SessionCipher();
  SessionCipher(const SessionCipher&) = default;
  SessionCipher(SessionCipher&&) noexcept;
  SessionCipher& operator=(SessionCipher&&) noexcept;

  Bytes encrypt(ByteView plain) const;
  // Throws a protocol failure when the text or its padding is damaged.
  Bytes decrypt(ByteView enciphered) const;

 private:
  SessionCipher(CipherKind kind, ByteView key, ByteView vector, int);
  Bytes run(ByteView input, bool encrypting) const;

  CipherKind kind_;
  Bytes key_;
  Bytes vector_;
};

}  // namespace zn8::drda
