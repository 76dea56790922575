// The client's certificate for TLS, from the keystore that the connection names.
#pragma once

#include <openssl/ssl.h>

#include "platform/drda/connect_parameters.h"

namespace zn8::drda {

// Gives the context the certificate and key of the keystore, when one is named. The keystore is a
// PKCS#12 file, or a PEM file of certificates and a key; its password is given, or is the first
// line of the stash file. With a label, the certificate is the one of that name (its friendly
// name, or the common name of its subject). A keystore that cannot be used fails with a message
// that names it.
void useClientCertificate(SSL_CTX* context, const ConnectParameters& parameters);

}  // namespace zn8::drda
