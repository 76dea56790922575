// TLS through OpenSSL. It works on memory buffers, so that all waiting, the time limits and the
// absence of SIGPIPE stay with the socket.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>

#include "platform/drda/client_certificate.h"
#include "platform/drda/failure.h"
#include "platform/drda/transport.h"

namespace zn8::drda {
namespace {

template <class T, auto release>
using Handle = std::unique_ptr<T, std::integral_constant<decltype(release), release>>;

constexpr size_t recordSize = 16 * 1024;

template <class T>
T* allocated(T* object) {
  if (!object) throw std::bad_alloc();
  return object;
}

bool trustDerFile(SSL_CTX* context, const char* path) {
  const Handle<BIO, BIO_free> file(BIO_new_file(path, "rbe"));
  const Handle<X509, X509_free> certificate(file ? d2i_X509_bio(file.get(), nullptr) : nullptr);
  return certificate && X509_STORE_add_cert(SSL_CTX_get_cert_store(context), certificate.get());
}

void loadTrust(SSL_CTX* context, const String& path) {
  if (path.empty()) {
    SSL_CTX_set_default_verify_paths(context);
    return;
  }
  const bool loaded =
      SSL_CTX_load_verify_file(context, path.c_str()) == 1 || trustDerFile(context, path.c_str());
  ERR_clear_error();
  if (!loaded) throw Failure(settingRefused, {"SSLServerCertificate=" + path});
  // The file may hold the server's own certificate instead of its issuer's.
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context), X509_V_FLAG_PARTIAL_CHAIN);
}

class Tls final : public Transport {
 public:
  Tls(Owned<Transport> socket, const ConnectParameters& parameters)
      : socket_(std::move(socket)), address_(addressOf(parameters)) {
    const Handle<SSL_CTX, SSL_CTX_free> context(allocated(SSL_CTX_new(TLS_client_method())));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    loadTrust(context.get(), String(parameters.serverCertificate));
    useClientCertificate(context.get(), parameters);

    ssl_.reset(allocated(SSL_new(context.get())));
    SSL_set0_rbio(ssl_.get(), allocated(BIO_new(BIO_s_mem())));
    SSL_set0_wbio(ssl_.get(), allocated(BIO_new(BIO_s_mem())));
    expectHost(String(parameters.host));
    run("TLS handshake", [&] { return SSL_connect(ssl_.get()); });
  }

  void send(ByteView bytes) override {
    while (!bytes.empty()) {
      size_t written = 0;
      const size_t piece = std::min(bytes.size(), 4 * recordSize);
      run("TLS send", [&] { return SSL_write_ex(ssl_.get(), bytes.data(), piece, &written); });
      bytes = bytes.subspan(written);
    }
  }

  void ensureOpen() override { socket_->ensureOpen(); }

  size_t receiveSome(ByteSpan buffer) override {
    size_t received = 0;
    run("TLS recv",
        [&] { return SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &received); });
    return received;
  }

 private:
  void expectHost(String host) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host.c_str()) == 1) return;
    SSL_set_hostflags(ssl_.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (host.empty() || SSL_set1_host(ssl_.get(), host.c_str()) != 1) fail("TLS handshake");
    SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, host.data());
  }

  // Repeats an operation, carrying its records to and from the socket, until it is done.
  template <class Operation>
  void run(std::string_view function, Operation operation) {
    for (;;) {
      ERR_clear_error();
      const int status = SSL_get_error(ssl_.get(), operation());
      if (status != SSL_ERROR_NONE && status != SSL_ERROR_WANT_READ) fail(function);
      sendRecords();
      if (status == SSL_ERROR_NONE) return;
      const int received = static_cast<int>(socket_->receiveSome(buffer_));
      if (BIO_write(SSL_get_rbio(ssl_.get()), buffer_.data(), received) != received) fail(function);
    }
  }

  void sendRecords() {
    size_t size = 0;
    while (BIO_read_ex(SSL_get_wbio(ssl_.get()), buffer_.data(), buffer_.size(), &size) == 1) {
      socket_->send(ByteView(buffer_).first(size));
    }
  }

  [[noreturn]] void fail(std::string_view function) {
    const long verdict = SSL_get_verify_result(ssl_.get());
    const char* reason = verdict != X509_V_OK ? X509_verify_cert_error_string(verdict)
                                              : ERR_reason_error_string(ERR_peek_last_error());
    ERR_clear_error();
    throw Failure(communicationError, {function, reason ? reason : "Connection closed", address_});
  }

  Owned<Transport> socket_;
  String address_;
  Handle<SSL, SSL_free> ssl_;
  std::array<uint8_t, 2 * recordSize> buffer_;
};

}  // namespace

Owned<Transport> startTls(Owned<Transport> socket, const ConnectParameters& parameters) {
  return make<Tls>(std::move(socket), parameters);
}

}  // namespace zn8::drda
