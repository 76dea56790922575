// The connect events: what the monitor learns before a connect and once it has succeeded.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "blocks/handles.h"
#include "config/files.h"
#include "config/keyword.h"
#include "diag/diag.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "platform/drda/drda.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr int32_t sqlcodeRefusedByMonitor = -5194;
constexpr int32_t levelWithPreConnect = 6;
constexpr int32_t levelWithEnabledQuery = 9;
constexpr std::string_view maskedPassword = "*****";
constexpr char driverName[] = "ZN8CLI.DLL";
constexpr char driverVersion[] = "10.05.0006";

// A property list whose texts the driver keeps.
class PropertyList {
 public:
  void add(std::string_view name, std::string_view value) {
    texts_.emplace_back(name);
    texts_.emplace_back(value);
  }
  // Links the nodes; the list must not change afterwards.
  const cscProperties_1* nodes() {
    nodes_.assign(texts_.size() / 2, cscProperties_1{});
    for (size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i].name = texts_[2 * i].data();
      nodes_[i].value = texts_[2 * i + 1].data();
      nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
    }
    return nodes_.empty() ? nullptr : nodes_.data();
  }

 private:
  Vector<String> texts_;
  Vector<cscProperties_1> nodes_;
};

// A password reaches the monitor only masked, and a new password not at all.
void addMasked(PropertyList& list, std::string_view name, std::string_view value) {
  if (equalsIgnoringCase(name, "NEWPWD")) return;
  list.add(name, isPasswordKeyword(name) ? maskedPassword : value);
}

std::string_view keywordValue(const cliDbc& dbc, std::string_view keyword) {
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (entry.fValueSet && entry.row && entry.row->keyword() == keyword) return entry.value.view();
  }
  return {};
}

String toUtf8(const cliDbc& dbc, std::string_view text) {
  return convertText(text, dbc.cpLocalChar, cpUtf8).value_or("");
}

PropertyList keywordProperties(const cliDbc& dbc) {
  PropertyList list;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (!entry.fValueSet || !entry.row) continue;
    const bool password = entry.row->traits.has(KeywordTrait::Password);
    if (entry.row->keyword() == "NEWPWD") continue;
    list.add(toUtf8(dbc, entry.row->keyword()),
             password ? String(maskedPassword) : toUtf8(dbc, entry.value.view()));
  }
  return list;
}

// The [COMMON] section as name=value items ended by ";", white space removed, then the global
// parameters of the configuration file; nothing when that file can't be read.
std::optional<PropertyList> globalProperties(cliDbc& dbc) {
  const Secret section = CLI_iniReadSection(dbc, "COMMON");
  Secret compact;
  for (const char c : section.view()) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) compact += c;
  }
  PropertyList list;
  std::string_view rest = compact.view();
  while (!rest.empty()) {
    const std::string_view item = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    if (const size_t equals = item.find('='); equals != std::string_view::npos) {
      addMasked(list, item.substr(0, equals), item.substr(equals + 1));
    }
  }
  const std::optional<rccConfig> config = CLI_rccGetConfig();
  if (!config) return std::nullopt;
  for (const rccParamEntry& parameter : config->globalParameters.elements) {
    addMasked(list, toUtf8(dbc, parameter.name), toUtf8(dbc, parameter.value));
  }
  return list;
}

// The host as the monitor knows it: a loopback name becomes the machine's own name. The
// connection's own HOSTNAME is never changed.
String monitorHost(const cliDbc& dbc) {
  String host(keywordValue(dbc, "HOSTNAME"));
  if (equalsIgnoringCase(host, "LOCALHOST") || host == "127.0.0.1") {
    if (String full = hostName(); !full.empty()) host = full.substr(0, ConnectTarget::longestName);
  }
  return host;
}

// A list that the library handed out, as name=value items ended by ";", and given back to it.
String propertyText(const MonitorLibrary& library, cscProperties_1* list) {
  String text;
  for (const cscProperties_1* node = list; node; node = node->next) {
    if (node->name && node->value) text += concat(node->name, "=", node->value, ";");
  }
  if (list && library.freeProperties) library.freeProperties(list);
  return text;
}

// A text that the library handed out, given back to it once copied.
String takeText(const MonitorLibrary& library, char* text) {
  String copy(text ? text : "");
  if (text) library.freeBlock(text);
  return copy;
}

// The keywords that a library in its pushdown mode sets for the connect, in the connection's
// code page. A keyword that occurs twice keeps its later value: the driver's properties override
// the database's, those the target that the library names, and that the data source's.
Secret pushedKeywords(const cliDbc& dbc, const MonitorLibrary& library, int32_t connectionId,
                      const ConnectTarget& target) {
  constexpr int32_t kindForCli = 2;
  cscProperties_1* list = nullptr;
  String driverText;
  if (library.driverProperties) {
    library.driverProperties(&list, kindForCli);
    driverText = propertyText(library, std::exchange(list, nullptr));
  }
  // A count that the library doesn't give counts as not the first connection.
  int32_t count = -1;
  if (library.connectionCount) {
    library.connectionCount(target.database.c_str(), target.host.c_str(), target.port.c_str(),
                            &count);
  }
  String databaseText;
  String host;
  String database;
  int32_t port = 0;
  if (library.databaseProperties) {
    char* hostText = nullptr;
    char* databaseName = nullptr;
    int64_t group = 0;
    library.databaseProperties(connectionId, &hostText, &port, &databaseName, &list,
                               count == 0 ? 1 : 0, kindForCli, &group);
    host = takeText(library, hostText);
    database = takeText(library, databaseName);
    databaseText = propertyText(library, std::exchange(list, nullptr));
  }
  String dataSourceText;
  if (library.dataSourceProperties) {
    library.dataSourceProperties(connectionId, &list, kindForCli);
    dataSourceText = propertyText(library, std::exchange(list, nullptr));
  }
  String text = dataSourceText;
  if (!host.empty() && !database.empty() && port > 0) {
    text += concat("HOSTNAME=", host, ";PORT=", port, ";DATABASE=", database, ";");
  }
  text += databaseText + driverText;
  return Secret(convertText(text, cpUtf8, dbc.cpLocalChar).value_or(""));
}

SQLRETURN refuse(cliDbc& dbc, const MonitorLibrary& library) {
  const std::string_view token(
      library.global->refusalToken,
      strnlen(library.global->refusalToken, sizeof library.global->refusalToken));
  sqlca ca = emptySqlca();
  sqlzSqlcodeToSqlca(ca, "CLI", sqlcodeRefusedByMonitor, {token, "0"});
  CLI_errPostSqlca(ca, dbc.diag);
  return SQL_ERROR;
}

bool monitoredAfterConnect(const MonitorLibrary& library, CscState state) {
  return state == CscState::On || (state == CscState::Undecided && cscPropsPending(library) == 1) ||
         cscPropertiesMode(library) != 0;
}

void release(cliDbc& dbc, const MonitorLibrary& library) {
  if (dbc.csc && dbc.csc->connectionId != -1) library.freeConnectionToken(dbc.csc->connectionId);
  dbc.csc.reset();
  if (dbc.pConHandle) dbc.pConHandle->identifyStatements = false;
}

// Builds the record, and tells whether it was built and the monitor took it.
bool sendConnectCompleted(cliDbc& dbc, const MonitorLibrary& library) {
  cliCscConnData data{};
  const WallTime time = sqloGetGMTTime();
  data.timeMs = uint64_t{static_cast<uint32_t>(time.seconds)} * 1000 +
                static_cast<uint32_t>(time.microseconds) / 1000;
  const String dbms =
      dbc.dbmsNameOverride.empty() ? String(dbc.serverSignatureText) : dbc.dbmsNameOverride;
  std::strncpy(data.dbmsName, dbms.c_str(), sizeof data.dbmsName - 1);
  constexpr size_t productIdLength = 8;
  if (dbc.pConHandle) {
    std::strncpy(data.applicationToken,
                 dbc.pConHandle->server.productId.substr(0, productIdLength).c_str(),
                 productIdLength);
  }
  std::strncpy(data.driverName, driverName, sizeof data.driverName - 1);
  std::strncpy(data.driverVersion, driverVersion, sizeof data.driverVersion - 1);
  // Keywords that can't be converted leave their field null; properties that can't stop the event.
  const std::optional<String> keywords = convertText(
      CLI_conMaskedConnStr(dbc.keywordList, ConnStrForm::Braces), dbc.cpLocalChar, cpUtf8);
  std::optional<String> properties =
      convertText(CLI_cscBuildDriverProperties(library), dbc.cpLocalChar, cpUtf8);
  if (!properties) return false;
  data.keywords = keywords ? const_cast<char*>(keywords->c_str()) : nullptr;
  data.driverProperties = properties->data();
  // The driver reaches no server through a gateway: the gateway text stays null, its level 0.
  return CLI_cscCheckMonitorRc(dbc, library.connectCompleted(dbc.csc->connectionId, &data));
}

// A connect that the monitor can't follow: no event, and no later ones for the connection.
void stopMonitoring(cliDbc& dbc) { dbc.csc->state = CscState::Off; }

// Asks whether the monitor watches the connection; only an answer counts, so that after a
// failure the state that the result rule set stands.
void askIfMonitored(cliDbc& dbc, const MonitorLibrary& library, const ConnectTarget& target,
                    int32_t port) {
  cscConnInfo& csc = *dbc.csc;
  const int32_t level = cscLevel(library);
  constexpr int32_t subLevelWithEnabledQuery = 2;
  if (level < levelWithEnabledQuery &&
      (level != levelWithPreConnect || cscSubLevel(library) < subLevelWithEnabledQuery)) {
    return;
  }
  int32_t state = static_cast<int32_t>(csc.state.load());
  int64_t flags = 0;
  int64_t mask = csc.identityMask;
  if (CLI_cscCheckMonitorRc(
          dbc, library.isMonitorEnabled(csc.connectionId, &state, &flags, &mask,
                                        target.database.c_str(), target.host.c_str(), port))) {
    csc.state = static_cast<CscState>(state);
    csc.identityMask = mask;
  }
}

// The monitor's settings for the database that the configuration file keeps; false, with the
// connection no longer monitored, when the file can't be read or the monitor refuses them.
bool updateConfiguration(cliDbc& dbc, const MonitorLibrary& library, const ConnectTarget& target,
                         int32_t port) {
  constexpr std::string_view parameter = "connectionSupervisorDatabaseProperties";
  if (!CLI_rccGetConfig()) {
    pdLog(LogLevel::Error, "CLI_cscUpdateConfiguration",
          concat("Could not retrieve CSC database properties (error code = ", -1, ")"));
    return false;
  }
  const std::optional<rccList> parameters = CLI_rccGetConnParams(dbc);
  const std::optional<String> text = parameters ? parameters->find(parameter) : std::nullopt;
  if (!text || !library.updateConfiguration) return true;
  const std::optional<String> utf8 = convertText(*text, dbc.cpLocalChar, cpUtf8);
  if (!utf8) return false;
  return CLI_cscCheckMonitorRc(
      dbc, library.updateConfiguration(target.database.c_str(), target.host.c_str(), port,
                                       utf8->c_str()));
}

// Tells the monitor how the connection looks and takes its answer; false when the event goes no
// further. A library in its pushdown mode first has its settings applied.
bool exchangeConnectionState(cliDbc& dbc, const MonitorLibrary& library,
                             const ConnectTarget& target, int32_t port,
                             std::string_view dataSource) {
  const int32_t level = cscLevel(library);
  if (cscPropertiesMode(library) != 0) {
    CLI_cscPushDownTransportPool(dbc, target);
    if (level >= levelWithEnabledQuery) CLI_cscPushDownSpecialRegisters(dbc);
    if (level >= levelWithPreConnect) return CLI_cscUpdateConnProperties(dbc, target, port);
  } else {
    askIfMonitored(dbc, library, target, port);
  }
  // Otherwise the connection's id comes with the token, once the connection is to be watched.
  const CscState state = dbc.csc->state.load();
  if (state == CscState::Off || state == CscState::Ask) return false;
  return CLI_cscGetConnectionToken(dbc, target, port, dataSource);
}

void announceConnection(cliDbc& dbc, const MonitorLibrary& library, std::string_view dataSource) {
  cscConnInfo& csc = *dbc.csc;
  if (csc.connectDone) return;
  ConnectTarget target;
  if (CLI_cscGetConnectTarget(dbc, target, true) != 0) {
    pdLog(LogLevel::Error, "CLI_cscConnectCompleted",
          "CSC monitoring is disabled since TCP/IP is not being used for connection");
    return stopMonitoring(dbc);
  }
  const int32_t port = leadingInteger(target.port);
  if (port <= 0 || !updateConfiguration(dbc, library, target, port)) return stopMonitoring(dbc);
  if (!exchangeConnectionState(dbc, library, target, port, dataSource)) return;
  csc.preConnectReply.clear();
  if (!dbc.pEnvInfo->fCscOff.load() && monitoredAfterConnect(library, csc.state.load()) &&
      !sendConnectCompleted(dbc, library)) {
    return stopMonitoring(dbc);
  }
  csc.connectDone = true;
  if (!monitoredAfterConnect(library, csc.state.load())) return release(dbc, library);
  // The server's own identifier of each statement, for a monitor that asks for it.
  dbc.pConHandle->identifyStatements = true;
}

}  // namespace

int32_t CLI_cscGetConnectTarget(const cliDbc& dbc, ConnectTarget& target, bool resolveLocalHost) {
  constexpr int32_t notConnected = -1;
  constexpr size_t longestName = ConnectTarget::longestName;
  if (!dbc.pConHandle) return notConnected;
  // The name that the server accepted, else the one that the connection asked for.
  const std::string_view accepted = dbc.pConHandle->server.databaseName;
  String database = toUtf8(dbc, accepted.empty() ? keywordValue(dbc, "DATABASE") : accepted);
  constexpr std::string_view trailing = " \t\n\r";
  while (!database.empty() && trailing.find(database.back()) != std::string_view::npos) {
    database.pop_back();
  }
  target.database = String(cutAtCharacter(database, longestName));
  const String host = resolveLocalHost ? monitorHost(dbc) : String(keywordValue(dbc, "HOSTNAME"));
  target.host = String(cutAtCharacter(toUtf8(dbc, host), longestName));
  target.port =
      String(cutAtCharacter(toUtf8(dbc, keywordValue(dbc, "PORT")), ConnectTarget::longestPort));
  return 0;
}

void CLI_cscDisconnect(cliDbc& dbc) {
  if (const MonitorLibrary* library = monitorLibrary()) release(dbc, *library);
}

SQLRETURN CLI_cscPreConnect(cliDbc& dbc, std::string_view dataSource, Secret& pushed) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library) return SQL_SUCCESS;
  release(dbc, *library);
  if (!cscLibraryActive(*library) || dbc.pEnvInfo->fCscOff.load()) return SQL_SUCCESS;
  // Every connection that the library may watch has its record; only a library in its pushdown
  // mode, at a level that knows the event, hears of the connect before it is made.
  dbc.csc = make<cscConnInfo>();
  if (cscPropertiesMode(*library) == 0 || cscLevel(*library) < levelWithPreConnect ||
      dbc.pEnvInfo->sAppType != AppType::Cli) {
    return SQL_SUCCESS;
  }
  const String source = toUtf8(dbc, dataSource.substr(0, 256));
  const String database = toUtf8(dbc, keywordValue(dbc, "DATABASE"));
  if (source.empty() && database.empty()) return SQL_ERROR;
  const String host = toUtf8(dbc, monitorHost(dbc));
  const String port = toUtf8(dbc, keywordValue(dbc, "PORT"));

  std::optional<PropertyList> globals = globalProperties(dbc);
  if (!globals) return SQL_ERROR;
  PropertyList keywords = keywordProperties(dbc);
  const String keywordText =
      toUtf8(dbc, CLI_conMaskedConnStr(dbc.keywordList, ConnStrForm::Semicolons));

  int32_t connectionId = -1;
  int32_t state = 0;
  int32_t refused = 0;
  char* reply = nullptr;
  library->preConnect(1, &connectionId, &state, static_cast<uint16_t>(cpUtf8),
                      static_cast<int16_t>(source.size()), source.c_str(), database.c_str(),
                      static_cast<int16_t>(database.size()), host.c_str(), port.c_str(), &reply,
                      globals->nodes(), keywords.nodes(), keywordText.c_str(), &dbc, &refused, 0,
                      0);
  // The reply goes back to the library with the connection token, once the connect succeeded.
  if (reply) {
    dbc.csc->preConnectReply = reply;
    library->freeBlock(reply);
  }
  dbc.csc->connectionId = connectionId;
  dbc.csc->state = static_cast<CscState>(state);
  if (refused != 0) {
    release(dbc, *library);
    return refuse(dbc, *library);
  }
  if (cscPropertiesMode(*library) != 0 && connectionId != -1) {
    pushed = pushedKeywords(dbc, *library, connectionId, {database, host, port});
  }
  return SQL_SUCCESS;
}

void CLI_cscConnectCompleted(cliDbc& dbc, SQLRETURN rc, std::string_view dataSource,
                             std::string_view unknownKeywords) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !dbc.csc) return;
  if (failed(rc) || !cscLibraryActive(*library) || dbc.pEnvInfo->fCscOff.load()) {
    release(dbc, *library);
    return;
  }
  announceConnection(dbc, *library, dataSource);
  // The keywords that the monitor pushed down and the driver doesn't know go back to it, whatever
  // became of the event.
  if (cscPropertiesMode(*library) != 0 && dbc.csc && !unknownKeywords.empty()) {
    CLI_cscReportRejectedKeywords(dbc, unknownKeywords);
  }
}

}  // namespace zn8
