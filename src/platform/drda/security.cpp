// The mechanisms that send the user, and the password in clear or enciphered, and the choice of a
// mechanism for a connect.
#include "platform/drda/security.h"

#include <algorithm>
#include <cstring>

#include "platform/drda/failure.h"
#include "platform/drda/fields.h"
#include "platform/text.h"

namespace zn8::drda {
namespace {

// Turns the Authentication setting of a connect into one mechanism object, which writes the
// credentials in the form that the setting asks for. securityMechanismFor picks the class, and the
// passwords given pick the mechanism number where a class serves several. The enciphering class
// needs its calls in order: takeAccess builds the cipher from the server's public key, and
// writeCheck and protect then use it. provesUser and refusedMechanism judge from the same
// parameters without a mechanism object.
enum class EncryptionAlgorithm : uint16_t { Aes = 2 };
constexpr uint16_t aesKeyBits = 256;

struct MechanismName {
  uint16_t number;
  std::string_view name;
};

// Holds more numbers than the Mechanism enum, since a server may offer ones that a connect here
// doesn't ask for. The names serve only the text of a refusal.
constexpr MechanismName mechanismNames[] = {
    {3, "user id and password"},
    {4, "user id only"},
    {5, "user id, password and new password"},
    {6, "user id and password substitute"},
    {7, "user id and encrypted password"},
    {8, "user id and strong password substitute"},
    {9, "encrypted user id and password"},
    {10, "encrypted user id, password and new password"},
    {11, "Kerberos"},
    {12, "encrypted user id and data"},
    {13, "encrypted user id, password and data"},
    {14, "encrypted user id, password, new password and data"},
    {15, "plugin"},
    {16, "encrypted user id"},
    {18, "client certificate"},
};

// 9 becomes "9 (encrypted user id and password)"; a number without a row, such as 17, stays the
// bare "17".
String describe(uint16_t number) {
  String text = concat(number);
  const auto* row = std::ranges::find(mechanismNames, number, &MechanismName::number);
  if (row != std::end(mechanismNames)) text.append(" (").append(row->name).append(")");
  return text;
}

// The default covers the same settings for which securityMechanismFor falls back to plain().
std::string_view settingOf(Authentication authentication) {
  switch (authentication) {
    case Authentication::ServerEncrypt: return "SERVER_ENCRYPT";
    case Authentication::ServerEncryptAes: return "SERVER_ENCRYPT_AES";
    case Authentication::DataEncrypt: return "DATA_ENCRYPT";
    case Authentication::Kerberos: return "KERBEROS";
    case Authentication::GssPlugin: return "GSSPLUGIN";
    case Authentication::Certificate: return "CERTIFICATE";
    default: return "SERVER";
  }
}

// The user in clear, with the password, the new one as well, or none.
class PlainMechanism final : public SecurityMechanism {
 public:
  using SecurityMechanism::SecurityMechanism;

  void writeCheck(RequestWriter& writer, const Login& login) override {
    writer.bytesParameter(USRID, login.user);
    // An empty password is left out rather than sent empty, which agrees with plain() choosing
    // UserOnly for it.
    if (!login.password.empty()) writer.bytesParameter(PASSWORD, login.password);
    if (!login.newPassword.empty()) writer.bytesParameter(NEWPASSWORD, login.newPassword);
  }
  // True because this class overrides neither takeAccess nor protect, so nothing that it sends
  // depends on the server's answer.
  bool checksWithoutAccessAnswer() const override { return true; }
};

// The user and the passwords enciphered with a key agreed in ACCSEC; with `data`, the objects of
// the connection's requests and replies as well.
class EncryptingMechanism final : public SecurityMechanism {
 public:
  EncryptingMechanism(Mechanism mechanism, CipherKind kind, bool data)
      : SecurityMechanism(mechanism), agreement_(kind), data_(data) {}

  void writeAccess(RequestWriter& writer) override {
    // DES is what a server assumes without the algorithm, and some know no other.
    if (agreement_.kind() == CipherKind::Aes) {
      writer.parameter(ENCALG, static_cast<uint16_t>(EncryptionAlgorithm::Aes));
      writer.parameter(ENCKEYLEN, aesKeyBits);
    }
    writer.bytesParameter(SECTKN, agreement_.publicKey());
  }

  void takeAccess(ByteView reply) override {
    const auto serverKey = findParameter(reply, SECTKN);
    // Our own public key gives the expected length. The lines below dereference serverKey, so they
    // rely on damaged() not returning.
    if (!serverKey || serverKey->size() != agreement_.publicKey().size()) {
      damaged("the server sent no public key of the agreed size");
    }
    Bytes secret = agreement_.sharedSecret(*serverKey);
    cipher_.emplace(agreement_.kind(), secret, *serverKey);
    // A plain memset of a buffer about to be freed could be optimized away; explicit_bzero is not.
    explicit_bzero(secret.data(), secret.size());
  }

  void writeCheck(RequestWriter& writer, const Login& login) override {
    // Each value goes under the same code point, SECTKN, so only the order tells them apart: user,
    // password, new password. Without a new password two tokens are sent. takeAccess must have run
    // before, as cipher_ is dereferenced unchecked.
    for (ByteView text : {login.user, login.password, login.newPassword}) {
      if (text.empty()) continue;
      writer.bytesParameter(SECTKN, cipher_->encrypt(text));
    }
  }

  Owned<Transport> protect(Owned<Transport> transport) override {
    // Mechanisms 9 and 10 encipher the credentials alone and leave the transport as it is; 13 and
    // 14 wrap it with the cipher that the credentials used.
    if (!data_) return transport;
    return encryptingData(std::move(transport), *cipher_);
  }

 private:
  KeyAgreement agreement_;
  bool data_;
  // Empty until takeAccess, because the key depends on the server's half of the agreement.
  std::optional<SessionCipher> cipher_;
};

// The TLS layer has shown the client's certificate; a user id that was given names whom it must
// map to, and without one the server takes the certificate's own.
class CertificateMechanism final : public SecurityMechanism {
 public:
  explicit CertificateMechanism(bool userGiven)
      : SecurityMechanism(Mechanism::Certificate), userGiven_(userGiven) {}

  void writeCheck(RequestWriter& writer, const Login& login) override {
    if (userGiven_) writer.bytesParameter(USRID, login.user);
  }

 private:
  bool userGiven_;
};

[[noreturn]] void passwordMissing() { throw Failure(securityRefused, {"3", "PASSWORD MISSING"}); }

// Either source is enough: DATA_ENCRYPT with the aes parameter set uses AES too. Shared by
// encrypting and refusedMechanism, so that a refusal names the algorithm that was really asked
// for.
bool usesAes(const ConnectParameters& parameters) {
  return parameters.aes || parameters.authentication == Authentication::ServerEncryptAes;
}

// Must list the mechanisms that encrypting() can choose, or a refusal would leave out their
// algorithm.
bool enciphers(Mechanism mechanism) {
  return mechanism == Mechanism::EncryptedUserAndPassword ||
         mechanism == Mechanism::EncryptedNewPassword || mechanism == Mechanism::EncryptedData ||
         mechanism == Mechanism::EncryptedDataNewPassword;
}

Owned<SecurityMechanism> encrypting(const ConnectParameters& parameters, bool data) {
  if (parameters.password.empty()) passwordMissing();
  const bool changing = !parameters.newPassword.empty();
  // With a new password, DATA_ENCRYPT asks for 14 and SERVER_ENCRYPT for 10; without one they ask
  // for 13 and 9.
  const Mechanism mechanism =
      data ? (changing ? Mechanism::EncryptedDataNewPassword : Mechanism::EncryptedData)
           : (changing ? Mechanism::EncryptedNewPassword : Mechanism::EncryptedUserAndPassword);
  return make<EncryptingMechanism>(mechanism,
                                   usesAes(parameters) ? CipherKind::Aes : CipherKind::Des, data);
}

Owned<SecurityMechanism> plain(const ConnectParameters& parameters) {
  // A new password decides first, giving 5; otherwise the password decides between 3 and 4.
  if (!parameters.newPassword.empty()) return make<PlainMechanism>(Mechanism::NewPassword);
  return make<PlainMechanism>(parameters.password.empty() ? Mechanism::UserOnly
                                                          : Mechanism::UserAndPassword);
}

}  // namespace

Owned<SecurityMechanism> securityMechanismFor(const ConnectParameters& parameters) {
  switch (parameters.authentication) {
    case Authentication::ServerEncrypt:
    case Authentication::ServerEncryptAes: return encrypting(parameters, false);
    case Authentication::DataEncrypt: return encrypting(parameters, true);
    case Authentication::Kerberos: return gssMechanism(Mechanism::Kerberos, parameters);
    case Authentication::GssPlugin: return gssMechanism(Mechanism::Plugin, parameters);
    case Authentication::Certificate:
      // Both are required because the mechanism itself sends at most a user id; the proof is the
      // certificate shown by the TLS layer.
      if (!parameters.tls || parameters.clientKeystore.empty()) {
        throw Failure(settingRefused, {"Authentication=CERTIFICATE without Security=SSL and "
                                       "SSLClientKeystoreDb"});
      }
      return make<CertificateMechanism>(!parameters.user.empty());
    default: return plain(parameters);
  }
}

bool provesUser(const ConnectParameters& parameters) {
  switch (parameters.authentication) {
    case Authentication::ServerEncrypt:
    case Authentication::ServerEncryptAes:
    case Authentication::DataEncrypt:
    case Authentication::Kerberos:
    case Authentication::GssPlugin:
    // The passwords needn't be looked at for the enciphering settings, since encrypting() refuses
    // an empty one.
    case Authentication::Certificate: return true;
    // The plain mechanism proves the user with the password alone.
    default: return !parameters.password.empty();
  }
}

// A full text reads "UNSUPPORTED FUNCTION: Authentication=SERVER_ENCRYPT asks for mechanism 9
// (encrypted user id and password) with DES; the server offers 3 (user id and password), 4 (user
// id only)".
String refusedMechanism(const ConnectParameters& parameters, Mechanism asked,
                        std::span<const uint16_t> offered, std::string_view refusal) {
  String text = "UNSUPPORTED FUNCTION: Authentication=";
  text.append(settingOf(parameters.authentication))
      .append(" asks for mechanism ")
      .append(describe(static_cast<uint16_t>(asked)));
  if (enciphers(asked)) text.append(usesAes(parameters) ? " with AES" : " with DES");
  // A refusal text takes precedence: the function returns here and offered is not looked at.
  if (!refusal.empty()) {
    return text.append("; the server refused the request (")
        .append(refusal)
        .append(") and listed no mechanisms");
  }
  text.append("; the server offers ");
  // With nothing offered the loop below adds nothing, so the sentence ends in "none".
  if (offered.empty()) text.append("none");
  for (size_t i = 0; i < offered.size(); ++i) {
    text.append(i == 0 ? "" : ", ").append(describe(offered[i]));
  }
  return text;
}

}  // namespace zn8::drda
