// The login of a set of shared connections, compared without keeping the password in clear.
#include "conn/connection_set.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zn8 {

AcceptedLogin::AcceptedLogin(std::string_view dataSource, std::string_view userId,
                             std::string_view password)
    : dataSource_(dataSource), userId_(userId) {
  // Without a random salt the digest is still one-way; the salt only keeps equal passwords of two
  // sets from having equal digests.
  RAND_bytes(salt_.data(), static_cast<int>(salt_.size()));
  digest_ = digestOf(password);
}

AcceptedLogin::Digest AcceptedLogin::digestOf(std::string_view password) const {
  Digest digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool made = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, salt_.data(), salt_.size()) == 1 &&
                    EVP_DigestUpdate(context, password.data(), password.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  EVP_MD_CTX_free(context);
  // A digest that could not be made is all zeros, which admits nobody (below).
  if (!made) digest.fill(0);
  return digest;
}

bool AcceptedLogin::admits(std::string_view userId, std::string_view password) const {
  if (userId != userId_) return false;
  const Digest given = digestOf(password);
  if (given == Digest{}) return false;  // no digest, no admission
  return CRYPTO_memcmp(given.data(), digest_.data(), given.size()) == 0;
}

}  // namespace zn8
