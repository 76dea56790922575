// A monitoring library for the tests: it records every event that it receives, and answers as a
// test tells it to.
#include <zn8monitor.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
cscGlobalRecord cscGlobalInfo = {1, 0, {}, 9, 0, {}, {}, "recorder", "1.0", 0, 0, "RECORDER"};
}

namespace {

std::mutex latch;
std::string events;                  // one line each
std::map<std::string, int> answers;  // what the calls return, by name of the call
std::atomic<int> nextConnectionId = 1;
// The transport pool's settings that a test gives, as names and values, and the list of them.
std::vector<std::pair<std::string, std::string>> givenPool;
std::vector<cscProperties_1> givenPoolList;

int answer(const char* name, int fallback = 0) {
  const auto found = answers.find(name);
  return found == answers.end() ? fallback : found->second;
}

void record(const std::string& line) {
  const std::lock_guard lock(latch);
  events += line + "\n";
}

std::string text(const char* value) { return value ? value : "(null)"; }
std::string text(const cliCscText& field) { return text(field.text); }

std::string listOf(const cscProperties_1* list) {
  std::string joined;
  for (; list; list = list->next) joined += text(list->name) + "=" + text(list->value) + ";";
  return joined;
}

std::string txnLine(const char* event, int32_t id, const cliCscTxnData* data) {
  return std::string(event) + " id=" + std::to_string(id) + " authid=" + text(data->AUTHID) +
         " user=" + text(data->CLIENTUSER) + " wrkstn=" + text(data->CLIENTWRKSTN) +
         " appl=" + text(data->CLIENTAPPL) + " acct=" + text(data->CLIENTACCOUNTING) +
         " schema=" + text(data->currentSchema);
}

}  // namespace

extern "C" {

// For the tests: sets what a call answers (for a state, the state that it hands back).
void recorderAnswer(const char* name, int value) {
  const std::lock_guard lock(latch);
  answers[name] = value;
}

// For the tests: the events so far, which it forgets.
std::string* recorderTake() {
  const std::lock_guard lock(latch);
  auto* taken = new std::string(events);
  events.clear();
  return taken;
}

// For the tests: the transport pool's settings, "name=value;..." (empty: none), that it keeps for
// every database.
void recorderPool(const char* settings) {
  const std::lock_guard lock(latch);
  givenPool.clear();
  for (std::string rest = settings; !rest.empty();) {
    const size_t end = rest.find(';');
    const std::string item = rest.substr(0, end);
    const size_t equals = item.find('=');
    givenPool.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  givenPoolList.assign(givenPool.size(), {});
  for (size_t i = 0; i < givenPool.size(); ++i) {
    givenPoolList[i] = {i + 1 < givenPool.size() ? &givenPoolList[i + 1] : nullptr, 0, 0,
                        givenPool[i].first.data(), givenPool[i].second.data()};
  }
}

void recorderReset() {
  const std::lock_guard lock(latch);
  events.clear();
  answers.clear();
  givenPool.clear();
  givenPoolList.clear();
  nextConnectionId = 1;
  cscGlobalInfo.propertiesMode = 0;
  cscGlobalInfo.monitorLevel = 9;
  cscGlobalInfo.monitorSubLevel = 0;
}

int zn8MonitorInterfaceVersion(void) {
  const char* version = std::getenv("RECORDER_VERSION");
  return version ? std::atoi(version) : ZN8_MONITOR_VERSION;
}

void sqlofmblkEx(void* block) { std::free(block); }

int sqle_cscDoPreConnectProcessing(int, int32_t* connectionId, int32_t* state, uint16_t,
                                   int16_t dataSourceLength, const char* dataSource,
                                   const char* database, int16_t, const char* host,
                                   const char* port, char** reply, const cscProperties_1* globals,
                                   const cscProperties_1* keywords, const char* keywordText, void*,
                                   int32_t* refused, int16_t, int16_t) {
  record("preconnect dsn=" + std::string(dataSource, dataSourceLength) + " db=" + text(database) +
         " host=" + text(host) + " port=" + text(port) + " globals=" + listOf(globals) +
         " keywords=" + listOf(keywords) + " text=" + text(keywordText));
  *refused = answer("refuse");
  *state = answer("preconnect.state", 1);
  *connectionId = answer("preconnect.id", 0) == -1 ? -1 : nextConnectionId++;
  // The reply names the id, so that the connection token gives the same one back.
  *reply = strdup(("reply-" + std::to_string(*connectionId)).c_str());
  return 0;
}

int sqle_cscInvokeGetConnectionToken(const char* reply, const char* dataSource,
                                     const char* database, const char* host, int32_t port,
                                     const char* keywordText, int32_t* state, int32_t* connectionId,
                                     int64_t* flags, void*) {
  record("token reply=" + text(reply) + " dsn=" + text(dataSource) + " db=" + text(database) +
         " host=" + text(host) + " port=" + std::to_string(port) +
         " keywords=" + text(keywordText));
  // A connect that had no pre-connect gets its id here.
  const std::string given = text(reply);
  *connectionId = given.starts_with("reply-") ? std::atoi(given.c_str() + 6) : nextConnectionId++;
  *state = answer("token.state", 1);
  if (answer("monitorprops") != 0) *flags |= 4;
  return answer("token");
}

int sqle_cscInvokeUpdateConnectionProperties(const char* database, const char* host, int32_t port,
                                             int32_t* state, int32_t connectionId, int64_t* flags,
                                             const cscProperties_1* poolSettings, void*) {
  record("connupdate id=" + std::to_string(connectionId) + " db=" + text(database) +
         " host=" + text(host) + " port=" + std::to_string(port) + " pool=" + listOf(poolSettings));
  *state = answer("connupdate.state", 1);
  if (answer("monitorprops") != 0) *flags |= 4;
  return answer("connupdate");
}

int sqle_cscInvokeUpdateMonitorProperties(int32_t connectionId, const char* properties,
                                          int32_t* state, int64_t*) {
  record("monitorprops id=" + std::to_string(connectionId) + " text=" + text(properties));
  *state = answer("monitorprops.state", *state);
  return 0;
}

int sqle_cscInvokeUpdateConfiguration(const char* database, const char* host, int32_t port,
                                      const char* properties) {
  record("configuration db=" + text(database) + " host=" + text(host) +
         " port=" + std::to_string(port) + " text=" + text(properties));
  return answer("configuration");
}

int sqle_cscInvokeFreeConnectionToken(int32_t connectionId) {
  record("free id=" + std::to_string(connectionId));
  return 0;
}

int sqle_cscInvokeIsMonitorEnabled(int32_t connectionId, int32_t* state, int64_t* identityFlags,
                                   int64_t* identityMask, const char* database, const char* host,
                                   int32_t port) {
  record("enabled id=" + std::to_string(connectionId) + " db=" + text(database) +
         " host=" + text(host) + " port=" + std::to_string(port));
  *state = answer("enabled.state", *state);
  *identityFlags = 0;
  *identityMask = 0;
  return answer("enabled");
}

int sqle_cscInvokeConnectCompleted(int32_t connectionId, cliCscConnData* data) {
  // The properties hold a line separator, which the line of the event shows as \n.
  std::string properties = text(data->driverProperties);
  for (size_t at = 0; (at = properties.find('\n', at)) != std::string::npos;) {
    properties.replace(at, 1, "\\n");
  }
  record("connected id=" + std::to_string(connectionId) + " dbms=" + data->dbmsName +
         " product=" + data->applicationToken + " driver=" + data->driverName +
         " version=" + data->driverVersion + " keywords=" + text(data->keywords) +
         " gateway=" + text(data->gateway) + "/" + std::to_string(data->gatewayLevel) +
         " properties=" + properties);
  return answer("connected");
}

int sqle_cscInvokeTxnStart(int32_t connectionId, cliCscTxnData* data, int32_t* state,
                           int64_t* identityMask, int64_t* identityFlags) {
  record(txnLine("txnstart", connectionId, data));
  *state = answer("txnstart.state", *state);
  *identityMask = answer("mask", static_cast<int>(*identityMask));
  *identityFlags = answer("identityflags", static_cast<int>(*identityFlags));
  return answer("txnstart");
}

int sqle_cscInvokeTxnComplete(int32_t connectionId, cliCscTxnData* data) {
  record(txnLine("txncomplete", connectionId, data));
  return answer("txncomplete");
}

int sqle_cscInvokeStmtComplete(int32_t connectionId, cliCscStmtData* data) {
  record("stmt id=" + std::to_string(connectionId) + " type=" + std::to_string(data->STMTTYPE) +
         " stmtid=" + data->STATEMENTID + " idlength=" + std::to_string(data->identifierLength) +
         " rows=" + std::to_string(data->NUMQRYROWS) + " firstneg=" +
         std::to_string(data->FIRSTNEGSQLCODE) + " totneg=" + std::to_string(data->TOTNEGSQLCODE) +
         " appltype=" + std::to_string(data->APPLTIMETYPE) + " drivertype=" +
         std::to_string(data->DRIVERTIMETYPE) + " multi=" + std::to_string(data->APPLTIME >= 0) +
         " drivertime=" + std::to_string(data->DRIVERTIME > 0) +
         " second=" + std::to_string(data->secondStmtType) + ":" + data->secondStatementId +
         " key=" + text(data->staticKey) + " collection=" + text(data->collection) +
         " flags=" + std::to_string(data->identityFlags));
  return answer("stmt");
}

bool sqle_cscIsRoutineIdPresent(const char* identifier, int32_t length) {
  record("routine " + std::string(identifier, static_cast<size_t>(length)));
  return answer("routine") != 0;
}

int sqle_cscInvokeSendApplicationErrors(int32_t connectionId, const cscAppError_1* errors,
                                        int32_t kind) {
  std::string line =
      "apperrors id=" + std::to_string(connectionId) + " kind=" + std::to_string(kind);
  for (; errors; errors = errors->next) {
    line += " [" + std::to_string(errors->nativeError) + " " + errors->sqlstate + " " +
            errors->message + "]";
  }
  record(line);
  return answer("apperrors");
}

// The special registers that the recorder keeps for every database: one that Derby knows, one
// that it doesn't.
cscProperties_1 unknownRegister = {nullptr, 0, 0, const_cast<char*>("NO_SUCH_REGISTER"),
                                   const_cast<char*>("1")};
cscProperties_1 schemaRegister = {&unknownRegister, 0, 0, const_cast<char*>("SCHEMA"),
                                  const_cast<char*>("SYS")};
char pushedWorkstation[] = "pushed-ws";
// The connection's properties that it hands out with the client information that it pushes.
cscProperties_1 connectionAccounting = {nullptr, 0, 0, const_cast<char*>("ClientAcctStr"),
                                        const_cast<char*>("pushed-acct")};

// The connection keywords that it sets, when told to: the database's override the data
// source's, and the driver's name one that the driver doesn't know.
cscProperties_1 dataSourceApplication = {nullptr, 0, 0, const_cast<char*>("ClientApplName"),
                                         const_cast<char*>("from-ds")};
cscProperties_1 dataSourceSchema = {&dataSourceApplication, 0, 0,
                                    const_cast<char*>("CurrentSchema"), const_cast<char*>("APP")};
cscProperties_1 databaseSchema = {nullptr, 0, 0, const_cast<char*>("CurrentSchema"),
                                  const_cast<char*>("SYS")};
cscProperties_1 driverUnknown = {nullptr, 0, 0, const_cast<char*>("NoSuchKeyword"),
                                 const_cast<char*>("1")};

// The transport pool's settings, among others that the driver ignores.
cscProperties_1 poolWlb = {nullptr, 0, 0, const_cast<char*>("enableWlb"),
                           const_cast<char*>("true")};
cscProperties_1 poolWait = {&poolWlb, 0, 0, const_cast<char*>("maxTransportWaitTime"),
                            const_cast<char*>("")};
cscProperties_1 poolIdle = {&poolWait, 0, 0, const_cast<char*>("maxTransportIdleTime"),
                            const_cast<char*>(" -5")};
cscProperties_1 poolTransports = {&poolIdle, 0, 0, const_cast<char*>("MAXTRANSPORTS"),
                                  const_cast<char*>("10abc")};

// The target that it names for a connect, when told the port: the one database that the tests
// reach.
int sqle_cscGetDatabaseProperties(int32_t connectionId, char** host, int32_t* port, char** database,
                                  cscProperties_1** properties, int32_t firstConnection,
                                  int32_t kind, int64_t* group) {
  record("dbprops id=" + std::to_string(connectionId) + " group=" + std::to_string(*group) +
         " first=" + std::to_string(firstConnection) + " kind=" + std::to_string(kind));
  *properties = nullptr;
  if (answer("registers") != 0 && *group == 2) *properties = &schemaRegister;
  if (answer("keywords") != 0 && *group == 0) *properties = &databaseSchema;
  if (answer("pool") == 1 && *group == 1) *properties = &poolTransports;
  if (answer("pool") == 2 && *group == 1) *properties = &poolWlb;
  if (*group == 1) {
    const std::lock_guard lock(latch);
    if (!givenPoolList.empty()) *properties = givenPoolList.data();
  }
  if (answer("target.port") != 0 && *group == 0) {
    *host = strdup("127.0.0.1");
    *database = strdup("test");
    *port = answer("target.port");
  }
  return 0;
}

int sqle_cscGetConnCount(const char* database, const char* host, const char* port, int32_t* count) {
  record("conncount db=" + text(database) + " host=" + text(host) + " port=" + text(port));
  *count = answer("conncount");
  return 0;
}

int sqle_cscGetDataSourceProperties(int32_t connectionId, cscProperties_1** properties,
                                    int32_t kind) {
  record("dsprops id=" + std::to_string(connectionId) + " kind=" + std::to_string(kind));
  *properties = answer("keywords") != 0 ? &dataSourceSchema : nullptr;
  return 0;
}

int sqle_cscGetDriverProperties(cscProperties_1** properties, int32_t kind) {
  record("driverprops kind=" + std::to_string(kind));
  *properties = answer("keywords") != 0 ? &driverUnknown : nullptr;
  return 0;
}

// Told to, it records each list given back by its first item, by which the tests know the lists
// that it hands out.
int sqle_cscInvokeFreeCSCProperties(cscProperties_1* list) {
  if (answer("frees") != 0) {
    record("freeprops " + (list ? text(list->name) + "=" + text(list->value) : "(null)"));
  }
  return 0;
}

int sqle_cscInvokeSendPushDownErrors(int32_t connectionId, int64_t*,
                                     const cscPushDownErrors_1* errors, int32_t kind) {
  std::string line =
      "pushdownerrors id=" + std::to_string(connectionId) + " kind=" + std::to_string(kind);
  for (; errors; errors = errors->next) {
    line += " [" + std::to_string(errors->code) + " " + text(errors->name) + "]";
  }
  record(line);
  return 0;
}

int sqle_cscInvokeGetConnectionProperties(int32_t connectionId, cliCscTxnData* data,
                                          cscProperties_1** properties, int64_t* flags,
                                          int32_t kind) {
  record("connprops id=" + std::to_string(connectionId) + " flags=" + std::to_string(*flags) +
         " kind=" + std::to_string(kind));
  *properties = nullptr;
  if (answer("pushclient") != 0) {
    data->pushed[1][0] = pushedWorkstation;
    *flags |= 1;
    *properties = &connectionAccounting;
  }
  return 0;
}

}  // extern "C"
