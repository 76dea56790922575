// What follows from the keywords together, and the combinations that can't be connected with.
#include "blocks/handles.h"
#include "blocks/strings.h"
#include "config/processing.h"
#include "diag/diag.h"
#include "platform/sqlcode.h"

namespace zn8 {
namespace {

// Settles what the connection keywords mean together, once each has been taken on its own.
// settleAddress completes the server address through completeAddress and passes it to
// settleDatabase, which checks the database name and copies it into the address. An address that
// can't be completed is dropped without an error, whereas a bad database name or alias posts a
// diagnostic and fails. checkCertificateKeywords stands apart and only tests combinations.
constexpr size_t maxDatabaseLength = 255;
constexpr int32_t sqlcodeStringTooLong = -102;

// Supplies the protocol. False when the address is too incomplete to connect to.
bool completeAddress(cliServerAddress& address, bool databaseGiven, bool attach) {
  // Without both host and port the protocol becomes Ipc, even if another one was given.
  if (address.szHostName.empty() || address.szServiceName.empty()) {
    address.protocolCode = ProtocolCode::Ipc;
    if (attach && address.szInstance.empty()) address.szInstance = " ";
  } else if (databaseGiven && address.protocolCode == ProtocolCode::NotGiven) {
    address.protocolCode = ProtocolCode::Tcpip;
  }
  if (attach) return true;
  if (address.protocolCode == ProtocolCode::Ipc) return !address.szInstance.empty();
  return address.protocolCode != ProtocolCode::NotGiven;
}

bool aliasNamesAnotherDatabase(const KeywordProcessing& processing) {
  const String& alias = processing.dbc.pszDbAlias;
  // The alias is compared as it stands with the database name in upper case, so alias "SALES"
  // agrees with database "sales".
  return !alias.empty() && alias != asciiUpper(processing.database) &&
         alias != processing.dataSourceKey;
}

SQLRETURN settleDatabase(KeywordProcessing& processing, cliServerAddress& address) {
  cliDbc& dbc = processing.dbc;
  if (processing.database.empty()) {
    if (dbc.fAttach) return SQL_SUCCESS;
    processing.post(Msg::InvalidKeywordValue, "Database");
    return SQL_ERROR;
  }
  if (address.protocolCode != ProtocolCode::Ipc && aliasNamesAnotherDatabase(processing)) {
    processing.post(Msg::InvalidConnectionKeyword, "DBAlias");
    return SQL_ERROR;
  }
  // A name of 255 bytes still passes; one of 256 gives SQLCODE -102, which reaches the diagnostics
  // through the connection's SQLCA.
  if (processing.database.size() > maxDatabaseLength) {
    sqlzSqlcodeToSqlca(dbc.sqlcaConn, "CLI", sqlcodeStringTooLong, {processing.database});
    CLI_errPostServerError(dbc.sqlcaConn, dbc.diag);
    return SQL_ERROR;
  }
  processing.dataSource = address.szDatabase = processing.database;
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN settleAddress(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  const bool databaseGiven = !processing.database.empty();
  if (!dbc.serverAddress && !databaseGiven) return SQL_SUCCESS;

  cliServerAddress& address = processing.address();
  if (!completeAddress(address, databaseGiven, dbc.fAttach)) {
    dbc.serverAddress.reset();
    return SQL_SUCCESS;
  }
  // AES isn't kept as a method of its own: the address gets the general one and the algorithm
  // moves to the connection.
  if (address.fAuthentication == Authentication::ServerEncryptAes) {
    address.fAuthentication = Authentication::ServerEncrypt;
    dbc.clientEncAlg = ClientEncAlg::Aes;
  }
  address.szDataSourceName = processing.dataSourceKey;
  return settleDatabase(processing, address);
}

SQLRETURN checkCertificateKeywords(KeywordProcessing& processing) {
  const auto method = keywordValue(processing.dbc.keywordList, "AUTHENTICATION");
  const bool certificate = method && CLI_utlStrTrim(*method) == "CERTIFICATE";
  const bool label = processing.isSet("SSLCLIENTLABEL");
  cliDiagArea& diag = processing.dbc.diag;

  // The first check that fails decides the message, so a certificate with a password but no label
  // reports the password.
  if (certificate && !processing.password.empty()) return fail(diag, Msg::PasswordWithCertificate);
  if (label && !certificate) return fail(diag, Msg::ClientLabelWithoutCertificate);
  if (processing.isSet("SSL_CLIENT_KEYSTASH") && processing.isSet("SSLCLIENTKEYSTOREDBPASSWORD")) {
    return fail(diag, Msg::KeystashWithPassword);
  }
  if (certificate && !label) return fail(diag, Msg::ClientLabelMissing);
  return SQL_SUCCESS;
}

}  // namespace zn8
