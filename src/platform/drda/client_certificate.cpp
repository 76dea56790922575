// Reading the client's certificate and key through OpenSSL, from PKCS#12 or PEM.
#include "platform/drda/client_certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "platform/drda/failure.h"
#include "platform/text.h"

namespace zn8::drda {
namespace {

// The release function is part of the type, so a handle stores no function pointer and frees its
// object on each way out, including the exception of `refuse`.
template <class T, auto release>
using Handle = std::unique_ptr<T, std::integral_constant<decltype(release), release>>;
using Certificate = Handle<X509, X509_free>;
using Key = Handle<EVP_PKEY, EVP_PKEY_free>;

constexpr size_t longestPassword = 1024;

// Frees the certificates along with the stack, so the chain owns whatever is pushed to it.
void freeChain(STACK_OF(X509) * chain) { sk_X509_pop_free(chain, X509_free); }

// What the keystore gave.
struct Identity {
  Certificate certificate;
  Key key;
  Handle<STACK_OF(X509), freeChain> chain;
};

[[noreturn]] void refuse(std::string_view keyword, std::string_view value, std::string_view why) {
  // OpenSSL queues errors per thread, and a stale entry could be taken for the failure of a later
  // TLS call.
  ERR_clear_error();
  throw Failure(settingRefused, {concat(keyword, "=", value, ": ", why)});
}

// The password in a string that wipes itself.
class Password {
 public:
  explicit Password(const ConnectParameters& parameters) {
    // A stash file wins over a password given directly.
    if (!parameters.clientKeystash.empty()) {
      readStash(String(parameters.clientKeystash));
    } else {
      text_.assign(parameters.clientKeystorePassword);
    }
  }
  // A plain memset just before the memory is freed could be optimised away.
  ~Password() { explicit_bzero(text_.data(), text_.size()); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;

  const char* get() const { return text_.c_str(); }

 private:
  void readStash(const String& path) {
    const Handle<BIO, BIO_free> file(BIO_new_file(path.c_str(), "rbe"));
    if (!file) refuse("SSLClientKeystash", path, "the file cannot be read");
    // Room for the longest password, a line end and the terminator.
    char line[longestPassword + 2] = {};
    const int read = BIO_gets(file.get(), line, sizeof line);
    // An empty file or a failed read gives 0 or less, which leaves the password empty.
    text_.assign(line, static_cast<size_t>(std::max(read, 0)));
    explicit_bzero(line, sizeof line);
    while (!text_.empty() && (text_.back() == '\n' || text_.back() == '\r')) text_.pop_back();
  }

  String text_;
};

// OpenSSL calls this for an encrypted PEM block. The result is a length, so no terminator is
// copied, and -1 fails the read rather than cutting the password short.
int passwordCallback(char* buffer, int size, int, void* password) {
  const char* text = static_cast<const Password*>(password)->get();
  const int length = static_cast<int>(std::strlen(text));
  if (length > size) return -1;
  std::memcpy(buffer, text, static_cast<size_t>(length));
  return length;
}

// The view points into the certificate and must not outlive it; without an alias it is empty.
std::string_view friendlyName(X509* certificate) {
  int length = 0;
  const unsigned char* alias = X509_alias_get0(certificate, &length);
  return alias ? std::string_view(reinterpret_cast<const char*>(alias), static_cast<size_t>(length))
               : std::string_view();
}

String commonName(X509* certificate) {
  char name[256] = {};
  const int length = X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName,
                                               name, sizeof name);
  // The length is -1 when the subject has no common name.
  return length > 0 ? String(name, static_cast<size_t>(length)) : String();
}

bool named(X509* certificate, std::string_view label) {
  return label.empty() || friendlyName(certificate) == label || commonName(certificate) == label;
}

bool readPkcs12(BIO* file, const Password& password, Identity& identity) {
  const Handle<PKCS12, PKCS12_free> store(d2i_PKCS12_bio(file, nullptr));
  if (!store) return false;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  // Parsing fills local pointers, and `identity` takes them over only on success, so a failed try
  // leaves it empty for readPem.
  if (PKCS12_parse(store.get(), password.get(), &key, &certificate, &chain) != 1) {
    return false;
  }
  identity.key.reset(key);
  identity.certificate.reset(certificate);
  identity.chain.reset(chain);
  return true;
}

// Every certificate of the file goes to the chain; the one with the label, or else the first,
// becomes the client's.
bool readPem(BIO* file, const Password& password, std::string_view label, Identity& identity) {
  identity.chain.reset(sk_X509_new_null());
  while (X509* read = PEM_read_bio_X509_AUX(file, nullptr, passwordCallback,
                                            const_cast<Password*>(&password))) {
    Certificate certificate(read);
    if (!identity.certificate && named(certificate.get(), label)) {
      identity.certificate = std::move(certificate);
    } else {
      // `release` passes ownership to the stack; later certificates with a matching label land
      // here too.
      sk_X509_push(identity.chain.get(), certificate.release());
    }
  }
  // The loop ends on a failed read, which leaves an error queued. The rewind lets the key stand
  // before, between or after the certificates.
  ERR_clear_error();
  BIO_reset(file);
  identity.key.reset(
      PEM_read_bio_PrivateKey(file, nullptr, passwordCallback, const_cast<Password*>(&password)));
  // One of the two is enough here, so that the caller can say which is missing.
  return identity.certificate || identity.key;
}

}  // namespace

void useClientCertificate(SSL_CTX* context, const ConnectParameters& parameters) {
  if (parameters.clientKeystore.empty()) return;
  const String path(parameters.clientKeystore);
  const std::string_view keyword = "SSLClientKeystoreDb";
  const Password password(parameters);
  const Handle<BIO, BIO_free> file(BIO_new_file(path.c_str(), "rbe"));
  if (!file) refuse(keyword, path, "the file cannot be read");

  Identity identity;
  if (!readPkcs12(file.get(), password, identity)) {
    ERR_clear_error();
    // The PKCS#12 attempt has consumed bytes of the file, so PEM must start again from the
    // beginning.
    BIO_reset(file.get());
    if (!readPem(file.get(), password, parameters.clientLabel, identity)) {
      refuse(keyword, path, "neither PKCS#12 nor PEM, or the password does not open it");
    }
  }
  // readPem has already chosen by label, but readPkcs12 takes the certificate that the store
  // yields, so its label is checked here.
  if (!identity.certificate || !named(identity.certificate.get(), parameters.clientLabel)) {
    refuse("SSLClientLabel", parameters.clientLabel, "no such certificate in the keystore");
  }
  if (!identity.key) refuse(keyword, path, "no private key, or the password does not open it");
  // The context takes its own references, so `identity` can release its objects on return.
  const bool used = SSL_CTX_use_certificate(context, identity.certificate.get()) == 1 &&
                    SSL_CTX_use_PrivateKey(context, identity.key.get()) == 1 &&
                    SSL_CTX_check_private_key(context) == 1;
  if (!used) refuse(keyword, path, "the key does not belong to the certificate");
  // Chain certificates attach to the context's current certificate, so this must follow
  // SSL_CTX_use_certificate. The chain may be null after PKCS#12.
  for (int i = 0; identity.chain && i < sk_X509_num(identity.chain.get()); ++i) {
    SSL_CTX_add1_chain_cert(context, sk_X509_value(identity.chain.get(), i));
  }
  ERR_clear_error();
}

}  // namespace zn8::drda
