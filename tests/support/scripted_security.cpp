// The server's side of the encrypting mechanisms and of Kerberos.
#include "support/scripted_security.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace zn8::test::scripted {
namespace {

// Agrees on a key with the client by Diffie-Hellman, enciphers and deciphers with it, and accepts
// Kerberos tokens through GSSAPI. A ServerCipher draws a private exponent, derives its public key,
// and raises the client's key to the same exponent; the middle of that secret becomes the cipher
// key. The flag `aes` picks group, key size and cipher together, so one exchange must keep the
// same value throughout. A bad peer key, text or keytab throws, whereas a refused token is
// reported in the returned Outcome.
const char* const desGroupPrime =
    "C62112D73EE613F0947AB31F0F6846A1BFF5B3A4CA0D60BC1E4C7A0D8C16B3E3";
constexpr size_t desKeySize = 8, aesKeySize = 32, desBlock = 8, aesBlock = 16;
constexpr int exponentBits = 512;

// Owns the prime and the scratch context of one calculation and frees both at the end of the
// scope.
struct Numbers {
  BN_CTX* context = BN_CTX_new();
  BIGNUM* prime = nullptr;
  ~Numbers() {
    BN_free(prime);
    BN_CTX_free(context);
  }
};

BIGNUM* fromBytes(std::string_view bytes) {
  return BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<int>(bytes.size()), nullptr);
}

// Pads with zeros on the left up to `width`. Without them a number with a leading zero byte would
// come out shorter, and middleOf would cut other bytes than the peer does.
std::string toBytes(const BIGNUM* number, size_t width) {
  std::string bytes(width, '\0');
  BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(width));
  return bytes;
}

void primeOf(bool aes, Numbers& numbers) {
  if (aes) {
    numbers.prime = BN_get_rfc3526_prime_2048(nullptr);
  } else {
    // BN_hex2bn allocates the number because the pointer is still null; Numbers frees it.
    BN_hex2bn(&numbers.prime, desGroupPrime);
  }
}

// base ^ exponent mod p, as wide as p.
std::string power(bool aes, const BIGNUM* base, std::string_view exponent) {
  Numbers numbers;
  primeOf(aes, numbers);
  BIGNUM* power = BN_new();
  BIGNUM* secret = fromBytes(exponent);
  BN_MONT_CTX* montgomery = BN_MONT_CTX_new();
  BN_MONT_CTX_set(montgomery, numbers.prime, numbers.context);
  BN_mod_exp_mont_consttime(power, base, secret, numbers.prime, numbers.context, montgomery);
  const std::string result = toBytes(power, static_cast<size_t>(BN_num_bytes(numbers.prime)));
  BN_MONT_CTX_free(montgomery);
  // The exponent is private, so its memory is wiped before it is freed.
  BN_clear_free(secret);
  BN_free(power);
  return result;
}

// `bytes` must be at least `count` long. Of a 256-byte number, 32 bytes start at (256 - 32) / 2 =
// 112, and 16 bytes at 120.
std::string middleOf(const std::string& bytes, size_t count) {
  return bytes.substr((bytes.size() - count) / 2, count);
}

// A library context of its own, made at first use and kept until the process ends. DES-CBC comes
// from the legacy provider and AES from the default one, so both are loaded here.
OSSL_LIB_CTX* ciphers() {
  static OSSL_LIB_CTX* library = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(made, "default");
    OSSL_PROVIDER_load(made, "legacy");
    return made;
  }();
  return library;
}

}  // namespace

// The generator is 2 in both groups.
std::string ServerCipher::publicKeyOf(bool aes, std::string_view privateValue) {
  BIGNUM* two = BN_new();
  BN_set_word(two, 2);
  std::string key = power(aes, two, privateValue);
  BN_free(two);
  return key;
}

std::string ServerCipher::agree(bool aes, std::string_view privateValue, std::string_view peerKey) {
  Numbers numbers;
  primeOf(aes, numbers);
  BIGNUM* peer = fromBytes(peerKey);
  BIGNUM* limit = BN_dup(numbers.prime);
  BN_sub_word(limit, 1);
  // The key must be exactly as wide as the prime p and lie between 1 and p - 1, both excluded: 0,
  // 1 and p - 1 would yield a secret that anyone can foretell.
  const bool inGroup = peerKey.size() == static_cast<size_t>(BN_num_bytes(numbers.prime)) &&
                       BN_cmp(peer, BN_value_one()) > 0 && BN_cmp(peer, limit) < 0;
  std::string secret = inGroup ? power(aes, peer, privateValue) : "";
  BN_free(limit);
  BN_free(peer);
  // Thrown only after the numbers are freed, since nothing else owns them.
  if (!inGroup) throw std::runtime_error("the client's public key is not of the group");
  return secret;
}

ServerCipher::ServerCipher(bool aes, std::string_view clientPublicKey) : aes_(aes) {
  std::string exponent(exponentBits / 8, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(exponent.data()), static_cast<int>(exponent.size()));
  public_ = publicKeyOf(aes, exponent);
  const std::string secret = agree(aes, exponent, clientPublicKey);
  key_ = middleOf(secret, aes ? aesKeySize : desKeySize);
  // Taken from the public key, which the client receives too, so the vector need not be sent. It
  // has to follow the assignment of public_.
  vector_ = middleOf(public_, aes ? aesBlock : desBlock);
}

ServerCipher::~ServerCipher() = default;

std::string ServerCipher::encrypt(std::string_view plain) const {
  return run(aes_, key_, vector_, plain, true);
}

std::string ServerCipher::decrypt(std::string_view enciphered) const {
  return run(aes_, key_, vector_, enciphered, false);
}

// Both directions use the cipher's default padding: 16 bytes of plain text become 32 under AES and
// 24 under DES.
std::string ServerCipher::run(bool aes, std::string_view key, std::string_view vector,
                              std::string_view input, bool encrypting) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(ciphers(), aes ? "AES-256-CBC" : "DES-CBC", nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Padding adds at most one block, and the AES block is the larger of the two.
  std::string out(input.size() + aesBlock, '\0');
  int first = 0, last = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  const bool done =
      cipher && context &&
      EVP_CipherInit_ex2(context, cipher, reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(vector.data()), encrypting,
                         nullptr) == 1 &&
      EVP_CipherUpdate(context, to, &first, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) == 1 &&
      EVP_CipherFinal_ex(context, to + first, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  // Deciphering ends here when the input is no whole number of blocks or its padding is wrong.
  if (!done) throw std::runtime_error("an enciphered text does not decipher");
  out.resize(static_cast<size_t>(first + last));
  return out;
}

struct TicketAcceptor::Context {
  gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
};

TicketAcceptor::TicketAcceptor(const std::string& keytab) : context_(std::make_unique<Context>()) {
  OM_uint32 minor = 0;
  // The element only points into `keytab`, which outlives the call. Without a desired name, the
  // credential is not tied to one principal.
  gss_key_value_element_desc element{"keytab", keytab.c_str()};
  gss_key_value_set_desc store{1, &element};
  const OM_uint32 major =
      gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT,
                            &store, &context_->credential, nullptr, nullptr);
  if (GSS_ERROR(major)) throw std::runtime_error("the keytab gives no acceptor's credential");
}

TicketAcceptor::~TicketAcceptor() {
  OM_uint32 minor = 0;
  gss_release_cred(&minor, &context_->credential);
}

// Each call starts a new context and takes a single token; a result that asks for another token
// counts as not accepted.
TicketAcceptor::Outcome TicketAcceptor::accept(std::string_view token) {
  Outcome outcome;
  OM_uint32 minor = 0;
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  gss_buffer_desc in{token.size(), const_cast<char*>(token.data())};
  gss_buffer_desc out{};
  gss_name_t client = GSS_C_NO_NAME;
  const OM_uint32 major =
      gss_accept_sec_context(&minor, &context, context_->credential, &in, GSS_C_NO_CHANNEL_BINDINGS,
                             &client, nullptr, &out, nullptr, nullptr, nullptr);
  outcome.accepted = major == GSS_S_COMPLETE;
  // Copied whatever the result, because GSSAPI may also produce a token for the client when it
  // refuses.
  if (out.length > 0) outcome.reply.assign(static_cast<const char*>(out.value), out.length);
  gss_release_buffer(&minor, &out);
  if (outcome.accepted) {
    gss_buffer_desc name{};
    gss_display_name(&minor, client, &name, nullptr);
    outcome.client.assign(static_cast<const char*>(name.value), name.length);
    gss_release_buffer(&minor, &name);
  } else {
    outcome.error = "the token was not accepted (major status " + std::to_string(major) + ")";
  }
  gss_release_name(&minor, &client);
  gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
  return outcome;
}

}  // namespace zn8::test::scripted
