// Keywords that say who connects, where to and how.
#include <charconv>
#include <cmath>

#include "blocks/handles.h"
#include "config/effects.h"

namespace zn8::effects {
namespace {

using enum KeywordOutcome;
using namespace values;

// Applies single connection keywords: each function in effects takes one value and stores it in
// the processing state, the connection, its environment or the server address. The tables and
// parsers at the top turn the text into typed values. The outcome returned tells whether the value
// was recorded, left open, or found invalid or refused. Some keywords depend on others, as
// trustedConnection does with uid and pwd, and the address gathered here is completed later by
// settleAddress.
constexpr size_t maxNameLength = 255;

constexpr Word<ProtocolCode> cliProtocolNames[] = {
    {"TCPIP", ProtocolCode::Tcpip},   {"TCPIP6", ProtocolCode::Tcpip6},
    {"TCPIP4", ProtocolCode::Tcpip4}, {"IPC", ProtocolCode::Ipc},
    {"LOCAL", ProtocolCode::Ipc},
};

constexpr Word<Authentication> cliAuthenticationNames[] = {
    {"SERVER", Authentication::Server},
    {"SERVER_ENCRYPT", Authentication::ServerEncrypt},
    {"SERVER_ENCRYPT_AES", Authentication::ServerEncryptAes},
    {"DATA_ENCRYPT", Authentication::DataEncrypt},
    {"KERBEROS", Authentication::Kerberos},
    {"GSSPLUGIN", Authentication::GssPlugin},
    {"CERTIFICATE", Authentication::Certificate},
};

constexpr Word<bool> exclusiveModes[] = {{"SHARE", false}, {"EXCLUSIVE", true}};
// The empty word makes a keyword without a value mean None, so that security doesn't refuse it.
constexpr Word<Security> securityLayers[] = {
    {"SSL", Security::Ssl}, {"NONE", Security::None}, {"", Security::None}};
constexpr Word<SqlcodeMap> sqlcodeMappings[] = {{"NOMAP", SqlcodeMap::NoMap},
                                                {"1", SqlcodeMap::NoMap},
                                                {"MAP", SqlcodeMap::Map},
                                                {"2", SqlcodeMap::Map}};

// Takes a decimal number of seconds from 0 to 32767, both included, and nothing for other text.
// The whole value must be used up, so "2.5" gives 2.5 but "2.5s" gives nothing.
std::optional<double> secondsOf(std::string_view value) {
  constexpr double longest = 32767;
  // from_chars doesn't accept a leading plus sign, so it is taken off first.
  if (value.starts_with('+')) value.remove_prefix(1);
  const char* const last = value.data() + value.size();
  double seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), last, seconds);
  // isnormal keeps out NaN, infinity and subnormal numbers; it is false for zero too, which is why
  // zero is let through separately.
  const bool valid = error == std::errc() && end == last &&
                     (seconds == 0 || std::isnormal(seconds)) && seconds >= 0 && seconds <= longest;
  return valid ? std::optional(seconds) : std::nullopt;
}

// The bytes that "65536", "64K" or "64 kb" stands for; 0 when it is none of these forms.
int64_t bytesOf(std::string_view value) {
  constexpr int64_t kilobyte = 1024;
  const size_t unit = value.find_first_of("Kk");
  if (unit == std::string_view::npos)
    return allOf(CLI_utlStrTrim(value), digits) ? number(value) : 0;
  const bool wellFormed =
      allOf(value.substr(0, unit), "0123456789 \t") && allOf(value.substr(unit + 1), " \tBb");
  // "64K" gives 64 * 1024 = 65536. The text before the K may hold only digits and blanks, and the
  // text after it only blanks and the letter B.
  return wellFormed ? number(value) * kilobyte : 0;
}

}  // namespace

KeywordOutcome dsn(KeywordProcessing& processing, std::string_view value) {
  // Set on every call, so a later DSN with a name takes back what an earlier empty one said.
  processing.dataSourceGivenEmpty = value.empty();
  if (value.empty()) return Open;
  processing.dataSource = value.substr(0, maxNameLength);
  // The name is recorded in upper case and after the cut to 255 bytes, while dataSource keeps the
  // case it was given in.
  processing.recordAs(asciiUpper(processing.dataSource));
  return Recorded;
}

KeywordOutcome uid(KeywordProcessing& processing, std::string_view value) {
  // Once a trusted connection is in force, a user ID that comes later is ignored;
  // trustedConnection clears one that came earlier.
  if (processing.trustedConnection) return Open;
  processing.userId = value;
  return Recorded;
}

KeywordOutcome pwd(KeywordProcessing& processing, std::string_view value) {
  if (processing.trustedConnection) return Open;
  processing.password = Secret(value);
  return Recorded;
}

KeywordOutcome newPwd(KeywordProcessing& processing, std::string_view value) {
  // The flag is set for an empty value too, so the connection knows that the keyword was there
  // although the outcome is Open.
  processing.dbc.fNewPasswordGiven = true;
  processing.newPassword = Secret(value);
  return value.empty() ? Open : Recorded;
}

KeywordOutcome mode(KeywordProcessing& processing, std::string_view value) {
  return set<&DbcConfig::fExclusiveMode, oneOf<exclusiveModes>, Invalid>(processing, value);
}

KeywordOutcome trustedConnection(KeywordProcessing& processing, std::string_view value) {
  // Only the exact text "YES" has an effect; another value is recorded and changes nothing, not
  // even an earlier "YES".
  if (value != "YES") return Recorded;
  processing.trustedConnection = true;
  processing.fDriverCompletion = processing.fRetry ? SQL_DRIVER_PROMPT : SQL_DRIVER_NOPROMPT;
  // On the first attempt the credentials already read are dropped, so the order of the keywords
  // doesn't matter. On a retry they stay and prompting is turned on instead.
  if (!processing.fRetry) {
    processing.userId.clear();
    processing.password = Secret();
  }
  return Recorded;
}

KeywordOutcome dbName(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t width = 8;
  processing.dbc.szDbName = value;
  // The name always fills eight bytes: "SALES" gets three blanks and "WAREHOUSE" is cut to
  // "WAREHOUS".
  processing.dbc.szDbName.resize(width, ' ');
  return Recorded;
}

KeywordOutcome database(KeywordProcessing& processing, std::string_view value) {
  // The length isn't checked here but in settleDatabase, which reports a name that is too long.
  processing.database = value;
  processing.hideIfConfigured("DATABASE=");
  return Recorded;
}

KeywordOutcome hostname(KeywordProcessing& processing, std::string_view value) {
  processing.hideIfConfigured("HOSTNAME=");
  return setText<&cliServerAddress::szHostName, maxNameLength>(processing, value);
}

KeywordOutcome port(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxLength = 14;
  processing.hideIfConfigured("PORT=");
  return setText<&cliServerAddress::szServiceName, maxLength>(processing, value);
}

KeywordOutcome protocol(KeywordProcessing& processing, std::string_view value) {
  cliServerAddress& address = processing.address();
  const auto code = oneOf<cliProtocolNames>(value);
  // An unknown protocol also undoes one set earlier, so that no stale protocol is left beside the
  // cleared host and port.
  address.protocolCode = code.value_or(ProtocolCode::NotGiven);
  if (code) {
    processing.hideIfConfigured("PROTOCOL=IPC");
    return Recorded;
  }
  // The place goes with the protocol. The security settings stay, for an address given later.
  address.szHostName.clear();
  address.szServiceName.clear();
  return Invalid;
}

KeywordOutcome connectNode(KeywordProcessing& processing, std::string_view value) {
  constexpr std::string_view catalogNodeName = "SQL_CONN_CATALOG_NODE";
  constexpr int32_t lastNode = 999;
  cliDbc& dbc = processing.dbc;
  if (equalsIgnoringCase(value, catalogNodeName)) {
    dbc.connectNode = DbcConfig::catalogNode;
  } else if (allOf(value.substr(0, 1), digits)) {
    // A number outside 0 to 999, such as "1000", leaves the node as it was, and so does text that
    // starts with anything but a digit.
    dbc.connectNode = within<0, lastNode>(value).value_or(dbc.connectNode);
  }
  dbc.fConnectNodeGiven = true;
  // Records the node now in force, not the text given. The catalog node is held as a number above
  // 999, which is how it is told apart here.
  processing.recordAs(dbc.connectNode > lastNode ? catalogNodeName : concat(dbc.connectNode));
  return Recorded;
}

KeywordOutcome connectType(KeywordProcessing& processing, std::string_view value) {
  cliEnv& env = *processing.dbc.pEnvInfo;
  // The connect type belongs to the environment, which may serve several connections, so it can't
  // change once it is locked. Before that, a value outside 1 to 2 counts as 1.
  if (env.fConnectTypeLocked) return Open;
  env.sConnectType = static_cast<int16_t>(within<1, 2, shortNumber>(value).value_or(1));
  return Recorded;
}

KeywordOutcome syncPoint(KeywordProcessing& processing, std::string_view value) {
  cliEnv& env = *processing.dbc.pEnvInfo;
  if (env.fConnectTypeLocked) return Open;
  // Anything but 1 counts as 2, unlike connectType, which falls back to 1.
  env.sSyncPoint = shortNumber(value) == 1 ? 1 : 2;
  return Recorded;
}

KeywordOutcome maxConn(KeywordProcessing& processing, std::string_view value) {
  processing.dbc.pEnvInfo->iMaxConn = static_cast<uint32_t>(number(value));
  return Recorded;
}

KeywordOutcome connectTimeout(KeywordProcessing& processing, std::string_view value) {
  constexpr double microsecondsPerSecond = 1e6;
  const std::optional<double> seconds = secondsOf(value);
  double wholeSeconds = 0;
  // Splits the time for two options: "2.5" stores 2 seconds and 0.5 * 1e6 = 500000 microseconds.
  const double fraction = std::modf(seconds.value_or(0), &wholeSeconds);
  processing.store(&cliConnectOptions::iLoginTimeout, wholeSeconds);
  processing.store(&cliConnectOptions::iConnectTimeoutAux, fraction * microsecondsPerSecond);
  // The flag tells a timeout of 0 that was asked for from one that couldn't be read, since both
  // store zeros.
  processing.assign(&cliConnectOptions::stmtOptionFlags, ConnOption::LoginTimeoutGiven,
                    seconds.has_value());
  return seconds ? Recorded : Open;
}

KeywordOutcome authentication(KeywordProcessing& processing, std::string_view value) {
  const auto method = oneOf<cliAuthenticationNames>(CLI_utlStrTrim(value));
  // An unknown method replaces an earlier one with NotGiven, so the earlier one doesn't stay in
  // force by accident.
  processing.address().fAuthentication = method.value_or(Authentication::NotGiven);
  return method ? Recorded : Invalid;
}

// A misspelt value must not send the credentials unprotected, so it fails the connect.
KeywordOutcome security(KeywordProcessing& processing, std::string_view value) {
  return set<&cliServerAddress::fSecurity, oneOf<securityLayers>, Refused>(processing,
                                                                           CLI_utlStrTrim(value));
}

KeywordOutcome attach(KeywordProcessing& processing, std::string_view value) {
  processing.dbc.fAttach = is<"TRUE">(value);
  // Called only so that an address exists: an attach may come without a database, and
  // settleAddress returns at once when there is neither.
  if (processing.dbc.fAttach) processing.address();
  return Recorded;
}

// Kept only as a secret, which wipes itself, and never recorded in clear outside the keyword list.
KeywordOutcome keystorePassword(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxPasswordLength = 256;
  processing.address().abSslKeystorePassword = Secret(value.substr(0, maxPasswordLength));
  return Recorded;
}

KeywordOutcome serverCertificate(KeywordProcessing& processing, std::string_view value) {
  constexpr size_t maxPathLength = 1024;
  // Cleared before the checks, so that a failure doesn't leave the path of an earlier value in
  // place.
  processing.dbc.pszSslServerCertificate.clear();
  if (value.size() > maxPathLength) return processing.failWith(Msg::NameTooLong);
  if (!ossIsFile(value)) return processing.failWith(Msg::FileOpenFailed);
  processing.dbc.pszSslServerCertificate = value;
  return Recorded;
}

KeywordOutcome sqlcodeMap(KeywordProcessing& processing, std::string_view value) {
  SqlcodeMap& mapping = processing.address().fSqlcodeMap;
  // An unknown word keeps the mapping that was set before, yet the keyword still counts as given.
  mapping = oneOf<sqlcodeMappings>(value).value_or(mapping);
  processing.dbc.fSqlcodeMapGiven = true;
  // The driver passes every SQLCODE on as the server gave it, which is what NOMAP asks for.
  if (mapping == SqlcodeMap::Map) processing.noteWithoutEffect();
  return Recorded;
}

KeywordOutcome fileDsn(KeywordProcessing& processing, std::string_view) {
  // A dialog mode that was already set to something else is kept.
  if (processing.dialogMode == PromptMode::Default) processing.dialogMode = PromptMode::Address;
  return Recorded;
}

KeywordOutcome saveFile(KeywordProcessing& processing, std::string_view) {
  processing.saveFile = true;
  return Recorded;
}

KeywordOutcome clientLocale(KeywordProcessing& processing, std::string_view value) {
  const cliEnv& env = *processing.dbc.pEnvInfo;
  // In an ADO.NET application the locale is taken only with fEnableVmnEnv set; otherwise it is
  // ignored, though the outcome is still Recorded.
  if (env.sAppType != AppType::AdoNet || env.fEnableVmnEnv) {
    processing.dbc.pszClientLocale = value.substr(0, maxNameLength);
  }
  return Recorded;
}

KeywordOutcome fetBufSize(KeywordProcessing& processing, std::string_view value) {
  constexpr int64_t step = 32768;
  constexpr int64_t smallest = 2 * step;
  constexpr int64_t largest = 8 * step;
  const int64_t wanted = bytesOf(value);
  const bool possible = wanted >= smallest && wanted <= largest;
  // Rounds up to a multiple of 32768: 70000 becomes 3 * 32768 = 98304, while 65536 stays as it is.
  // Sizes outside 65536 to 262144 give 0.
  const int64_t size = possible ? (wanted + step - 1) / step * step : 0;
  processing.dbc.fetchBufferSize = static_cast<uint32_t>(size);
  if (!possible || size != wanted) processing.noteValueChanged();
  // The outcome depends only on the number being positive, so "999" is Recorded although the size
  // stored is 0.
  return number(value) > 0 ? Recorded : Open;
}

}  // namespace zn8::effects
