// Diffie-Hellman with OpenSSL's big numbers, and DES or AES through its ciphers. Single DES lives
// in OpenSSL's legacy provider, which is loaded into a library context of our own so that the
// application's OpenSSL keeps the providers it chose.
#include "platform/drda/encryption.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "platform/drda/failure.h"

namespace zn8::drda {
namespace {

// The first half derives a secret and the second half uses it. A KeyAgreement fixes its private
// exponent and public key when constructed, and sharedSecret then raises the peer's key to that
// exponent. A SessionCipher cuts its key and vector out of fixed-width byte strings, so both sides
// must pad their numbers alike. Encrypting and decrypting share one routine that sets up a fresh
// context for each call, so calls don't depend on one another. Refused input and cipher errors end
// in damaged(), failed big-number work in std::bad_alloc.
template <class T, auto release>
using Handle = std::unique_ptr<T, std::integral_constant<decltype(release), release>>;
using Number = Handle<BIGNUM, BN_clear_free>;

// The group of the DES mechanisms.
constexpr uint8_t desPrime[] = {
    0xC6, 0x21, 0x12, 0xD7, 0x3E, 0xE6, 0x13, 0xF0, 0x94, 0x7A, 0xB3, 0x1F, 0x0F, 0x68, 0x46, 0xA1,
    0xBF, 0xF5, 0xB3, 0xA4, 0xCA, 0x0D, 0x60, 0xBC, 0x1E, 0x4C, 0x7A, 0x0D, 0x8C, 0x16, 0xB3, 0xE3,
};
constexpr unsigned long generator = 2;

struct CipherShape {
  const char* name;
  size_t keySize;
  size_t blockSize;
};

// These sizes decide how many bytes the constructor cuts out and what run() later insists on, so
// the two can't disagree.
constexpr CipherShape shapeOf(CipherKind kind) {
  return kind == CipherKind::Des ? CipherShape{"DES-CBC", 8, 8}
                                 : CipherShape{"AES-256-CBC", 32, 16};
}

template <class T>
T* made(T* object) {
  if (!object) throw std::bad_alloc();
  return object;
}

BIGNUM* numberOf(ByteView bytes) {
  return made(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Both branches give a number that the caller owns: with a null argument OpenSSL allocates the RFC
// prime anew instead of filling one in.
Number primeOf(CipherKind kind) {
  if (kind == CipherKind::Des) return Number(numberOf(desPrime));
  return Number(made(BN_get_rfc3526_prime_2048(nullptr)));
}

// Pads with zeros on the left. Without them a secret that happens to begin with a zero byte would
// come out shorter, and its middle would shift away from the peer's.
Bytes bytesOf(const BIGNUM* number, size_t width) {
  Bytes bytes(width);
  if (BN_bn2binpad(number, bytes.data(), static_cast<int>(width)) < 0) throw std::bad_alloc();
  return bytes;
}

// The middle `count` bytes of `bytes`.
ByteView middle(ByteView bytes, size_t count) {
  // From a 32-byte DES secret, a key of 8 starts at (32 - 8) / 2 = 12; from 256 bytes for AES, a
  // key of 32 starts at 112. An odd surplus leaves its extra byte at the end.
  if (bytes.size() < count) damaged("a security token is too short");
  return bytes.subspan((bytes.size() - count) / 2, count);
}

OSSL_LIB_CTX* cipherLibrary() {
  // Built once, on first use, and kept until the process ends. The default provider is loaded by
  // name because loading another one explicitly turns off OpenSSL's automatic fallback to it, and
  // AES comes from there.
  static OSSL_LIB_CTX* library = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    if (made) {
      OSSL_PROVIDER_load(made, "default");
      OSSL_PROVIDER_load(made, "legacy");
    }
    return made;
  }();
  return library;
}

}  // namespace

struct KeyAgreement::Numbers {
  Number prime;
  Number exponent;
};

KeyAgreement::KeyAgreement(CipherKind kind) : KeyAgreement(kind, {}) {}

// An empty private value asks for a random one.
KeyAgreement::KeyAgreement(CipherKind kind, ByteView privateValue)
    : kind_(kind), numbers_(make<Numbers>()) {
  numbers_->prime = primeOf(kind);
  const int bits = BN_num_bits(numbers_->prime.get());
  numbers_->exponent.reset(privateValue.empty() ? made(BN_secure_new()) : numberOf(privateValue));
  // An exponent below p - 1, not 0 or 1.
  if (privateValue.empty() &&
      BN_priv_rand_range(numbers_->exponent.get(), numbers_->prime.get()) != 1) {
    throw std::bad_alloc();
  }
  // Exponents 0 and 1 would give the public keys 1 and 2, which show the exponent at once. The
  // replacement applies to a value passed in as well.
  if (BN_is_zero(numbers_->exponent.get()) || BN_is_one(numbers_->exponent.get())) {
    BN_set_word(numbers_->exponent.get(), 2);
  }
  // The private value must not show in the time that the powers take.
  BN_set_flags(numbers_->exponent.get(), BN_FLG_CONSTTIME);
  const Handle<BN_CTX, BN_CTX_free> context(made(BN_CTX_secure_new()));
  const Number base(made(BN_new()));
  const Number result(made(BN_new()));
  BN_set_word(base.get(), generator);
  if (BN_mod_exp(result.get(), base.get(), numbers_->exponent.get(), numbers_->prime.get(),
                 context.get()) != 1) {
    throw std::bad_alloc();
  }
  // Rounds up to whole bytes: 256 bits give 263 / 8 = 32. sharedSecret takes its own width from
  // this size.
  public_ = bytesOf(result.get(), static_cast<size_t>((bits + 7) / 8));
}

KeyAgreement::~KeyAgreement() = default;

Bytes KeyAgreement::sharedSecret(ByteView peerKey) const {
  const BIGNUM* prime = numbers_->prime.get();
  const Number peer(numberOf(peerKey));
  // The bound is p - 1 because that value raised to any exponent gives only 1 or p - 1, just as 1
  // gives only 1.
  const Number highest(made(BN_dup(prime)));
  BN_sub_word(highest.get(), 1);
  if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), highest.get()) >= 0) {
    damaged("the server's public key is outside its group");
  }
  const Handle<BN_CTX, BN_CTX_free> context(made(BN_CTX_secure_new()));
  const Number secret(made(BN_secure_new()));
  if (BN_mod_exp(secret.get(), peer.get(), numbers_->exponent.get(), prime, context.get()) != 1) {
    throw std::bad_alloc();
  }
  return bytesOf(secret.get(), public_.size());
}

// The unused int only sets this constructor apart from the public one, whose other parameters have
// the same types.
SessionCipher::SessionCipher(CipherKind kind, ByteView key, ByteView vector, int)
    : kind_(kind), key_(key.begin(), key.end()), vector_(vector.begin(), vector.end()) {}

SessionCipher::SessionCipher(CipherKind kind, ByteView sharedSecret, ByteView serverPublicKey)
    : SessionCipher(kind, middle(sharedSecret, shapeOf(kind).keySize),
                    middle(serverPublicKey, shapeOf(kind).blockSize), 0) {}

SessionCipher SessionCipher::withKey(CipherKind kind, ByteView key, ByteView vector) {
  return {kind, key, vector, 0};
}

SessionCipher::~SessionCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }
SessionCipher::SessionCipher(SessionCipher&&) noexcept = default;
SessionCipher& SessionCipher::operator=(SessionCipher&&) noexcept = default;

Bytes SessionCipher::encrypt(ByteView plain) const { return run(plain, true); }
Bytes SessionCipher::decrypt(ByteView enciphered) const { return run(enciphered, false); }

Bytes SessionCipher::run(ByteView input, bool encrypting) const {
  const CipherShape shape = shapeOf(kind_);
  // Keys from an agreement fit by construction; this catches those that withKey took unmeasured.
  if (key_.size() != shape.keySize || vector_.size() != shape.blockSize) {
    damaged("a cipher key of the wrong size");
  }
  // An empty text passes this test, but fails in the final step for want of a padding block.
  if (!encrypting && input.size() % shape.blockSize != 0) damaged("an enciphered text is cut");
  const Handle<EVP_CIPHER, EVP_CIPHER_free> cipher(
      EVP_CIPHER_fetch(cipherLibrary(), shape.name, nullptr));
  if (!cipher) damaged("the cipher is not available");
  const Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(made(EVP_CIPHER_CTX_new()));
  if (EVP_CipherInit_ex2(context.get(), cipher.get(), key_.data(), vector_.data(),
                         encrypting ? 1 : 0, nullptr) != 1) {
    damaged("the cipher cannot start");
  }
  // Padding adds between one byte and a whole block: 16 bytes under AES become 32, and 15 become
  // 16.
  Bytes output(input.size() + shape.blockSize);
  int written = 0;
  int last = 0;
  const bool done = EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                                     static_cast<int>(input.size())) == 1 &&
                    EVP_CipherFinal_ex(context.get(), output.data() + written, &last) == 1;
  // Bad padding shows only in the final step, when deciphered bytes already stand in the output,
  // so they are wiped before the throw.
  if (!done) {
    OPENSSL_cleanse(output.data(), output.size());
    damaged("an enciphered text is damaged");
  }
  output.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
  return output;
}

}  // namespace zn8::drda
