// The login of a set of shared connections, compared without keeping the password in clear.
#include "blocks/connection_set.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zn8 {

AcceptedLogin::AcceptedLogin(std::string_view dataSource, std::string_view userId,
                             std::string_view password, std::string_view settings)
    : dataSource_(dataSource), userId_(userId) {
  // Without a random salt the digest is still one-way; the salt only keeps equal passwords of two
  // sets from having equal digests.
  RAND_bytes(salt_.data(), static_cast<int>(salt_.size()));
  digest_ = digestOf(password);
  settingsDigest_ = digestOf(settings);
}

AcceptedLogin::Digest AcceptedLogin::digestOf(std::string_view text) const {
  Digest digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool made = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, salt_.data(), salt_.size()) == 1 &&
                    EVP_DigestUpdate(context, text.data(), text.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  EVP_MD_CTX_free(context);
  // A digest that could not be made is all zeros, which admits nobody (below).
  if (!made) digest.fill(0);
  return digest;
}

bool AcceptedLogin::matches(std::string_view text, const Digest& kept) const {
  const Digest given = digestOf(text);
  if (given == Digest{}) return false;  // no digest, no admission
  return CRYPTO_memcmp(given.data(), kept.data(), given.size()) == 0;
}

bool AcceptedLogin::admits(std::string_view userId, std::string_view password,
                           std::string_view settings) const {
  return userId == userId_ && matches(password, digest_) && matches(settings, settingsDigest_);
}

}  // namespace zn8
