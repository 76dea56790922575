// The security mechanisms of the connect: what each one sends with ACCSEC and SECCHK, and what it
// takes from the server's answers. The Authentication setting chooses one; there is no fall-back.
#pragma once

#include "platform/drda/connect_parameters.h"
#include "platform/drda/encryption.h"
#include "platform/drda/framing.h"

namespace zn8::drda {

enum class Mechanism : uint16_t {
  UserAndPassword = 3,
  UserOnly = 4,
  NewPassword = 5,
  EncryptedUserAndPassword = 9,
  EncryptedNewPassword = 10,
  Kerberos = 11,
  EncryptedData = 13,  // the user, the password and the data that follow
  EncryptedDataNewPassword = 14,
  Plugin = 15,       // a GSS-API mechanism
  Certificate = 18,  // the TLS client certificate proves the user
};

// The credentials, in the code page of the connect's names.
struct Login {
  ByteView user;
  ByteView password;
  ByteView newPassword;
};

class SecurityMechanism {
 public:
  explicit SecurityMechanism(Mechanism mechanism) : mechanism_(mechanism) {}
  virtual ~SecurityMechanism() = default;
  SecurityMechanism(const SecurityMechanism&) = delete;
  SecurityMechanism& operator=(const SecurityMechanism&) = delete;

  Mechanism mechanism() const { return mechanism_; }
  // The parameters of ACCSEC after SECMEC.
  virtual void writeAccess(RequestWriter&) {}
  // The server's ACCSECRD, once it has accepted the mechanism.
  virtual void takeAccess(ByteView) {}
  // The parameters of SECCHK after SECMEC and RDBNAM.
  virtual void writeCheck(RequestWriter& writer, const Login& login) = 0;
  // The server's SECCHKRM, once it has passed the check.
  virtual void takeCheck(ByteView) {}
  // The connection's transport from the credentials on.
  virtual Owned<Transport> protect(Owned<Transport> transport) { return transport; }
  // Whether its check and the transport after it take nothing from the server's ACCSECRD, so
  // that SECCHK may ride in the chain of the ACCSEC.
  virtual bool checksWithoutAccessAnswer() const { return false; }

 private:
  Mechanism mechanism_;
};

// Throws a failure that names the setting when the parameters cannot be honoured.
Owned<SecurityMechanism> securityMechanismFor(const ConnectParameters& parameters);

// Whether the mechanism of a connect proves its user with more than the name: a password, a
// ticket or a certificate. A server may take the name alone on a connection on which it has taken
// that user before, where it refuses it on a new one.
bool provesUser(const ConnectParameters& parameters);

// The reason of a refused mechanism: what was asked, and what the server offers, or the reply
// message with which it refused the request that asked.
String refusedMechanism(const ConnectParameters& parameters, Mechanism asked,
                        std::span<const uint16_t> offered, std::string_view refusal = {});

// Kerberos and the plugin mechanism, through GSS-API.
Owned<SecurityMechanism> gssMechanism(Mechanism mechanism, const ConnectParameters& parameters);

// Enciphers each object that is sent, and deciphers each one that arrives enciphered.
Owned<Transport> encryptingData(Owned<Transport> transport, SessionCipher cipher);

}  // namespace zn8::drda
