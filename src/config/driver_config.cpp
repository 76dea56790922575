// What the driver takes from its configuration file.
#include <algorithm>

#include "blocks/handles.h"
#include "config/files.h"
#include "config/keyword.h"
#include "diag/diag.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Reads the driver's configuration file and picks from it the parameters for a data source or a
// database. readFor or readConfigFile gets the text, configOf parses it, and the request's names,
// converted to UTF-8, are matched against its entries. While a ConnectReadsConfigFileOnce lives,
// CLI_rccGetConfigAndText and CLI_rccBuildConnStr share one reading kept in the connection; the
// other functions read the file anew. CLI_rccBuildConnStr writes its result as keyword text in the
// application's code page, while CLI_rccGetConnParams returns the list itself.
constexpr int32_t dataSourceNotFound = -1531;
constexpr int32_t unusableFile = -1532;
constexpr int32_t dataSourceElsewhere = -1533;
constexpr size_t maxListedNameLength = 33;

// Posts a condition whose tokens, with a path among them, may be longer than an SQLCA holds.
SQLRETURN post(cliDbc& dbc, int32_t sqlcode, Tokens tokens) {
  sqlca ca = emptySqlca();
  sqlzSqlcodeToSqlca(ca, "SQLCLIRC", sqlcode, tokens);
  // The record is posted from the SQLCA first, then its tokens are replaced by the full ones.
  // There may be no record to correct, in which case the error is still returned.
  if (cliDiagRecord* record = CLI_errPostSqlca(ca, dbc.diag); record && record->condition) {
    String whole;
    for (std::string_view token : tokens) whole += concat(token, sqlcaTokenSeparator);
    // Takes off the separator after the last token, so `tokens` must not be empty.
    whole.pop_back();
    record->condition->tokens = std::move(whole);
  }
  return SQL_ERROR;
}

String recoded(std::string_view text, CodePage source, CodePage target) {
  // Text that can't be converted is used as it is, so a lookup or a value is never lost to a
  // failed conversion.
  if (std::optional<String> converted = convertText(text, source, target)) {
    return std::move(*converted);
  }
  return String(text);
}

// The names that a connect gives, in the file's UTF-8. Any of them may be empty.
struct Request {
  String dataSource;
  rccTarget target;
};

Request requestOf(const cliDbc& dbc, std::string_view dataSource, std::string_view database) {
  const auto inFile = [&](std::string_view text) { return recoded(text, dbc.cpLocalChar, cpUtf8); };
  Request request{inFile(dataSource), {inFile(database), {}, {}}};
  if (dbc.serverAddress) {
    request.target.host = inFile(dbc.serverAddress->szHostName);
    request.target.port = inFile(dbc.serverAddress->szServiceName);
  }
  return request;
}

Request latestRequestOf(const cliDbc& dbc) {
  // Before there is an address, the database name serves as the data source name. Afterwards the
  // names are those that settleAddress stored in the address.
  if (!dbc.serverAddress) return requestOf(dbc, trimRight(dbc.databaseName), {});
  return requestOf(dbc, dbc.serverAddress->szDataSourceName, dbc.serverAddress->szDatabase);
}

bool fits(const rccDSNEntry& entry, const rccTarget& wanted) {
  const auto agrees = [&](String rccTarget::*part) {
    // A part that the request leaves empty agrees with any entry. Database "sales" without host or
    // port fits an entry for SALES on any server.
    return (wanted.*part).empty() || equalsIgnoringCase(wanted.*part, entry.target.*part);
  };
  return agrees(&rccTarget::database) && agrees(&rccTarget::host) && agrees(&rccTarget::port);
}

using Pairs = Vector<rccParamEntry>;

void add(Pairs& pairs, const rccList& list) {
  pairs.insert(pairs.end(), list.elements.begin(), list.elements.end());
}

Pairs pairsForDataSource(const rccConfig& config, const rccDSNEntry& entry,
                         const rccTarget& given) {
  Pairs pairs;
  // Only the parts that the connect left open are supplied, ahead of the entry's own parameters.
  if (given.database.empty()) pairs.push_back({"DATABASE", entry.target.database});
  if (given.host.empty()) pairs.push_back({"HOSTNAME", entry.target.host});
  if (given.port.empty()) pairs.push_back({"PORT", entry.target.port});
  add(pairs, config.getParamsForDSN(entry));
  return pairs;
}

// A database without an address is a local one.
Pairs pairsForDatabase(const rccConfig& config, const Request& request) {
  Pairs pairs;
  // A copy, because the defaults serve twice: as pairs and for the lookup below. A request for
  // SALES alone is looked up at LOCALHOST, port 50000.
  rccTarget target = request.target;
  if (target.host.empty()) {
    target.host = "LOCALHOST";
    pairs.push_back({"HOSTNAME", target.host});
    if (!request.dataSource.empty())
      pairs.insert(pairs.end(), {{"PORT", "0"}, {"PROTOCOL", "IPC"}});
  }
  if (target.port.empty()) {
    target.port = "50000";
    pairs.push_back({"PORT", target.port});
  }
  add(pairs, config.getParamsForDb(target));
  return pairs;
}

std::optional<rccList> parametersFor(const cliDbc& dbc, const Request& request,
                                     const rccConfig& config) {
  const rccDSNEntry* entry = config.findDSN(request.dataSource);
  // An entry whose database, host or port contradicts the request is passed over, and the search
  // goes on by database.
  if (entry && fits(*entry, request.target)) return config.getParamsForDSN(*entry);
  if (request.target.database.empty()) return std::nullopt;

  // The .NET provider gives a data source as a database without a host.
  if (dbc.pEnvInfo->sAppType == AppType::AdoNet && request.dataSource.empty() &&
      request.target.host.empty()) {
    // The database name is tried as a data source name. Without a match the failure is only
    // logged, and no diagnostic is posted on the connection.
    if ((entry = config.findDSN(request.target.database))) return config.getParamsForDSN(*entry);
    pdLog(LogLevel::Severe, __func__,
          concat("Could not retrieve parameters (error code = ", dataSourceNotFound, ')'));
    return std::nullopt;
  }
  // The target is looked up as given, without the defaults that pairsForDatabase fills in.
  return config.getParamsForDb(request.target);
}

std::optional<String> globalParameter(std::string_view name) {
  // Each call reads and parses the whole file again. A file that can't be used gives the same
  // answer as a parameter that isn't set, apart from the log entry.
  const auto config = CLI_rccGetConfig();
  return config ? config->globalParameters.find(name) : std::nullopt;
}

// The reroute sections, from their opening tag to the end of their closing one (or of a tag that
// closes itself), are what a reload may change.
bool opensTag(std::string_view text, size_t at, std::string_view name) {
  // The name must be followed by a character that can end it, so "<acrs>" isn't taken for "<acr",
  // nor is a name at the very end of the text.
  const size_t end = at + name.size();
  return end < text.size() && equalsIgnoringCase(text.substr(at, name.size()), name) &&
         std::string_view("> \t\r\n/").find(text[end]) != std::string_view::npos;
}

String withoutRerouteSections(std::string_view text) {
  String kept;
  // `from` is where the text not yet copied starts. In "a<acr>x</acr>b" the section runs from 1 to
  // 13, so "a" is copied, `from` becomes 13 and the result is "ab".
  size_t from = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (!opensTag(text, at, "<acr")) continue;
    const size_t tagEnd = text.find('>', at);
    // A section that is never closed ends the search and stays in the result, together with
    // everything after it.
    if (tagEnd == std::string_view::npos) break;
    size_t end = tagEnd + 1;
    if (text[tagEnd - 1] != '/') {
      size_t close = at;
      // The first closing tag ends the section; nesting isn't counted.
      while ((close = text.find("</", close + 1)) != std::string_view::npos &&
             !opensTag(text, close, "</acr")) {
      }
      if (close == std::string_view::npos) break;
      end = text.find('>', close);
      if (end == std::string_view::npos) break;
      ++end;
    }
    kept += text.substr(from, at - from);
    from = end;
    // The loop goes on at at + 1, which is the first character after the section.
    at = end - 1;
  }
  kept += text.substr(from);
  return kept;
}

cliConfigFileRead readConfigFile(String path) {
  std::optional<String> text = readFile(path);
  // Tells a file that isn't there from one that exists but can't be read. It must be worked out
  // before `path` and `text` are moved away.
  const bool missing = !text && !ossPathExists(path);
  return {std::move(path), std::move(text), missing};
}

// The file as the connect in progress read it, read now if it hasn't yet; without a connect that
// keeps it, as it is now, in `fresh`.
const cliConfigFileRead& readFor(cliDbc& dbc, std::optional<cliConfigFileRead>& fresh) {
  // The result refers either to the connection's copy or to the caller's `fresh`, so `fresh` must
  // live as long as the result is used.
  std::optional<cliConfigFileRead>& read = dbc.fKeepsConfigFile ? dbc.connectsConfigFile : fresh;
  if (!read) read = readConfigFile(CLI_utlGetCfgFilePath());
  return *read;
}

// A missing file is an empty configuration; for one that can't be used, nothing and why.
std::optional<rccConfig> configOf(const cliConfigFileRead& read, rccFault& fault) {
  if (read.text) return rccConfig::parse(*read.text, fault);
  if (read.missing) return rccConfig();
  fault = {1, "it can't be read"};
  return std::nullopt;
}

std::optional<rccConfig> loggedConfigOf(const cliConfigFileRead& read) {
  rccFault fault;
  std::optional<rccConfig> config = configOf(read, fault);
  if (!config) {
    // Logs the path, line and reason under this one name, whichever function asked for the
    // configuration.
    pdLog(LogLevel::Severe, "CLI_rccGetConfig",
          concat(read.path, ':', fault.line, ": ", fault.reason));
  }
  return config;
}

std::optional<String> textOutsideReroute(const cliConfigFileRead& read) {
  // The text isn't parsed, so a file with a syntax error still gives its text here although
  // loggedConfigOf gives nothing.
  if (read.text) return withoutRerouteSections(*read.text);
  if (read.missing) return String();
  return std::nullopt;
}

}  // namespace

std::optional<rccConfig> CLI_rccGetConfig() {
  return loggedConfigOf(readConfigFile(CLI_utlGetCfgFilePath()));
}

std::optional<String> CLI_rccTextOutsideReroute() {
  return textOutsideReroute(readConfigFile(CLI_utlGetCfgFilePath()));
}

rccConfigAndText CLI_rccGetConfigAndText(cliDbc& dbc) {
  std::optional<cliConfigFileRead> fresh;
  // Both results come from one reading, so they match even if the file is changed meanwhile.
  const cliConfigFileRead& read = readFor(dbc, fresh);
  return {loggedConfigOf(read), textOutsideReroute(read)};
}

ConnectReadsConfigFileOnce::ConnectReadsConfigFileOnce(cliDbc& dbc) : dbc_(dbc) {
  // From here on readFor keeps its reading in the connection, which must outlive this object.
  dbc_.fKeepsConfigFile = true;
}

ConnectReadsConfigFileOnce::~ConnectReadsConfigFileOnce() {
  // The text is wiped before its memory is released, as it may hold passwords. Two of these
  // objects must not be nested on one connection, since the end of the inner one drops the reading
  // and the flag for both.
  if (dbc_.connectsConfigFile && dbc_.connectsConfigFile->text)
    wipe(*dbc_.connectsConfigFile->text);
  dbc_.connectsConfigFile.reset();
  dbc_.fKeepsConfigFile = false;
}

std::optional<String> CLI_rccGetTraceStartupSize() { return globalParameter("zn8trcStartupSize"); }

std::optional<String> CLI_rccGetDiagLevel() { return globalParameter("diaglevel"); }

std::optional<String> CLI_rccGetMonitorLibrary() {
  return globalParameter("connectionSupervisorLibrary");
}

std::optional<String> CLI_rccGetDumpSQLCodesInterval() {
  return globalParameter("zn8DumpSQLCodesInterval");
}

SQLRETURN CLI_rccGetDSNList(Vector<String>& names) {
  const auto config = CLI_rccGetConfig();
  if (!config) return SQL_NO_DATA;
  const size_t known = names.size();
  for (const rccDSNEntry& entry : config->dataSources) {
    // A name already in the caller's list, in whatever case, isn't added again.
    const auto isSame = [&](const String& name) { return equalsIgnoringCase(name, entry.name); };
    if (std::ranges::none_of(names, isSame))
      names.push_back(entry.name.substr(0, maxListedNameLength));
  }
  // SQL_SUCCESS means that at least one name was added; a file whose names were all listed already
  // gives SQL_NO_DATA.
  return names.size() > known ? SQL_SUCCESS : SQL_NO_DATA;
}

std::optional<rccList> CLI_rccGetConnParams(const cliDbc& dbc) {
  const auto config = CLI_rccGetConfig();
  if (!config) return std::nullopt;
  return parametersFor(dbc, latestRequestOf(dbc), *config);
}

std::optional<rccList> CLI_rccGetConnParams(const cliDbc& dbc, const rccConfig& config) {
  // Uses the configuration that the caller already holds instead of reading the file again.
  return parametersFor(dbc, latestRequestOf(dbc), config);
}

// A data source that fits the request comes first, then the database, and with neither name only
// the global parameters are used. `text` changes only on success, because every error returns
// before it is cleared.
SQLRETURN CLI_rccBuildConnStr(cliDbc& dbc, std::string_view dataSource, std::string_view database,
                              Secret& text) {
  std::optional<cliConfigFileRead> fresh;
  const cliConfigFileRead& read = readFor(dbc, fresh);
  const std::string_view path = read.path;
  rccFault fault;
  const auto config = configOf(read, fault);
  if (!config) return post(dbc, unusableFile, {path, concat(fault.line), fault.reason});

  const Request request = requestOf(dbc, dataSource, database);
  const rccDSNEntry* entry = config->findDSN(request.dataSource);
  Pairs pairs;
  if (entry && fits(*entry, request.target)) {
    pairs = pairsForDataSource(*config, *entry, request.target);
  } else if (!database.empty()) {
    pairs = pairsForDatabase(*config, request);
  } else if (!dataSource.empty()) {
    // The database is empty here, so an entry that was found can only have failed on host or port,
    // which gets an SQLCODE of its own.
    return post(dbc, entry ? dataSourceElsewhere : dataSourceNotFound, {dataSource, path});
  } else {
    add(pairs, config->globalParameters);
  }

  text.clear();
  for (rccParamEntry& pair : pairs) {
    String value = recoded(pair.value, cpUtf8, dbc.cpLocalChar);
    appendValue(text.append(pair.name).append("="), value).append(";");
    // Both plain copies of the value are wiped, as it may be a password; only the Secret keeps it.
    wipe(value);
    wipe(pair.value);
  }
  return SQL_SUCCESS;
}

}  // namespace zn8
