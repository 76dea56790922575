// The settings that a monitor in its pushdown mode gives the driver, and the report of those that
// the driver could not apply.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "blocks/handles.h"
#include "blocks/monitor.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "monitor/upcalls.h"
#include "platform/text.h"
#include "request/client_info.h"
#include "request/request.h"

namespace zn8 {

MonitorUpcalls monitorUpcalls;

namespace {

constexpr int32_t kindForCli = 2;
constexpr int64_t specialRegisterGroup = 2;
constexpr int32_t codeForSetting = 0;

enum class PushFlag : int64_t { Apply = 0x1, Asked = 0x2, Unchanged = 0x8 };

// What the connection could not apply, linked once complete; the monitor reads it during the call.
class PushDownErrors {
 public:
  void add(int32_t code, std::string_view name) {
    names_.emplace_back(name);
    codes_.push_back(code);
  }
  bool empty() const { return names_.empty(); }
  void send(const MonitorLibrary& library, const cscConnInfo& csc) {
    if (!library.sendPushDownErrors) return;
    Vector<cscPushDownErrors_1> entries(names_.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].code = codes_[i];
      entries[i].kind = kindForCli;
      entries[i].name = names_[i].data();
      entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    int64_t exchange = 0;
    // The monitor's answer is its own: no result rule switches monitoring off here.
    library.sendPushDownErrors(csc.connectionId, &exchange,
                               entries.empty() ? nullptr : entries.data(), kindForCli);
  }

 private:
  Vector<String> names_;
  Vector<int32_t> codes_;
};

bool pushesDown(const MonitorLibrary& library, const cliDbc& dbc) {
  return cscPropertiesMode(library) != 0 && dbc.csc && dbc.csc->connectionId != -1 &&
         dbc.pEnvInfo->sAppType == AppType::Cli;
}

// Runs one SET statement, committing it where the connection would not; a failure leaves its
// records in the connection's diagnostics and rolls back. Tells how many of its two steps failed.
int runSetting(cliDbc& dbc, std::string_view text) {
  cliStmt& stmt = monitorUpcalls.newInternalStatement(dbc);
  const bool ownTransaction = !dbc.options.fAutoCommit;
  cliDiagArea ignored;
  int failures = 0;
  const auto rollBack = [&] {
    ++failures;
    if (ownTransaction) CLI_sqlRollback(dbc, ignored);
  };
  // A text that didn't prepare cleanly is still executed: the server may take it.
  if (monitorUpcalls.prepare(stmt, text, dbc.diag) != SQL_SUCCESS) rollBack();
  if (monitorUpcalls.execute(stmt, dbc.diag) != SQL_SUCCESS) {
    rollBack();
  } else if (ownTransaction) {
    CLI_sqlCommit(dbc, ignored);
  }
  monitorUpcalls.freeStatement(stmt, FreeStmt::Drop, ignored);
  return failures;
}

// The settings that a library keeps for a database, which it gives back once read.
class DatabaseProperties {
 public:
  DatabaseProperties(const MonitorLibrary& library, const cliDbc& dbc, int64_t group)
      : library_(library) {
    if (!library.databaseProperties || !library.freeProperties) return;
    // After the connect the library's target for the database is of no use: its texts go back.
    char* host = nullptr;
    char* database = nullptr;
    int32_t port = 0;
    library.databaseProperties(dbc.csc->connectionId, &host, &port, &database, &list_, 0,
                               kindForCli, &group);
    for (char* text : {host, database}) {
      if (text) library.freeBlock(text);
    }
  }
  DatabaseProperties(const DatabaseProperties&) = delete;
  ~DatabaseProperties() {
    if (list_) library_.freeProperties(list_);
  }
  const cscProperties_1* list() const { return list_; }

 private:
  const MonitorLibrary& library_;
  cscProperties_1* list_ = nullptr;
};

}  // namespace

namespace {

// The pool's setters, by the names of the settings in the monitor's lists.
struct PoolSetter {
  std::string_view name;
  int (sqeuTransportPoolConfig::*set)(int32_t, sqlca&);
};
constexpr PoolSetter poolSetters[] = {
    {"maxTransportIdleTime", &sqeuTransportPoolConfig::SetMaxTransportIdleTime},
    {"maxTransportWaitTime", &sqeuTransportPoolConfig::SetMaxTransportWaitTime},
    {"maxRefreshInterval", &sqeuTransportPoolConfig::SetMaxRefreshInterval},
    {"maxTransports", &sqeuTransportPoolConfig::SetMaxTransports},
};

}  // namespace

bool CLI_cscBuildTransportPoolConfig(const cscProperties_1* list, const ConnectTarget& target,
                                     sqeuTransportPoolConfig& config) {
  bool any = false;
  // The pool validates what it is given, and its refusal is its own; a value without digits
  // counts as 0.
  sqlca refusal = emptySqlca();
  for (const cscProperties_1* node = list; node; node = node->next) {
    if (!node->name) continue;
    const std::string_view name = node->name;
    const auto* setter = std::ranges::find_if(
        poolSetters, [&](const PoolSetter& row) { return equalsIgnoringCase(row.name, name); });
    if (setter == std::end(poolSetters)) continue;
    static_cast<void>(
        (config.*setter->set)(leadingInteger(node->value ? node->value : ""), refusal));
    any = true;
  }
  // The pool knows a database by its name in upper case, padded to 18 characters; a longer
  // name stays whole, but never splits a character to fit the pool's 255 bytes.
  constexpr size_t paddedName = 18;
  constexpr size_t longestName = ConnectTarget::longestName;
  std::string_view name = trimRight(target.database, " ");
  if (name.empty() && !target.database.empty())
    name = std::string_view(target.database).substr(0, 1);
  name = cutAtCharacter(name, longestName);
  config.database.assign(std::max(name.size(), paddedName), ' ');
  std::ranges::transform(name, config.database.begin(), [](char c) { return asciiUpper(c); });
  config.host = String(cutAtCharacter(target.host, longestName));
  config.port = target.port.substr(0, ConnectTarget::longestPort);
  return any;
}

int CLI_cscPushDownTransportPool(cliDbc& dbc, const ConnectTarget& target) {
  constexpr int64_t transportPoolGroup = 1;
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !pushesDown(*library, dbc)) return 0;
  const DatabaseProperties properties(*library, dbc, transportPoolGroup);
  sqeuTransportPoolConfig config;
  if (!CLI_cscBuildTransportPoolConfig(properties.list(), target, config)) return 0;
  sqlca ca = emptySqlca();
  return sqleuPushDownTransportPoolConfig(config, ca);
}

int CLI_cscNewPropertyNode(int32_t kind, cscProperties_1** node) {
  *node = new (CLI_memAlloc(sizeof(cscProperties_1))) cscProperties_1{};
  (*node)->kind = kind;
  return 0;
}

void CLI_cscFreePropertyList(cscProperties_1* list) {
  while (list) {
    cscProperties_1* next = list->next;
    CLI_memFree(list->name);
    CLI_memFree(list->value);
    CLI_memFree(list);
    list = next;
  }
}

namespace {

char* copyOfText(std::string_view text) {
  auto* copy = static_cast<char*>(CLI_memAlloc(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace

int CLI_cscBuildPoolSettingsList(const cliDbc& dbc, cscProperties_1** list) {
  *list = nullptr;
  ConnectTarget target;
  if (!dbc.pConHandle || !drdaIsConnected(*dbc.pConHandle) ||
      CLI_cscGetConnectTarget(dbc, target, false) != 0) {
    return 0;
  }
  const TransportPoolSettings settings =
      sqleuTransportPoolSettings(target.database, target.host, target.port);
  const std::pair<std::string_view, int32_t> values[] = {
      {"maxTransportIdleTime", settings.maxTransportIdleTime},
      {"maxTransportWaitTime", settings.maxTransportWaitTime},
      {"maxTransports", settings.maxTransports},
      {"maxRefreshInterval", settings.maxRefreshInterval},
  };
  cscProperties_1** end = list;
  try {
    for (const auto& [name, value] : values) {
      CLI_cscNewPropertyNode(0, end);
      (*end)->name = copyOfText(name);
      (*end)->value = copyOfText(concat(value));
      end = &(*end)->next;
    }
  } catch (const std::bad_alloc&) {
    // The connection's properties go without the settings.
    CLI_cscFreePropertyList(std::exchange(*list, nullptr));
  }
  return 0;
}

void CLI_cscPushDownSpecialRegisters(cliDbc& dbc) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !pushesDown(*library, dbc) || !dbc.isConnected()) return;
  const DatabaseProperties registers(*library, dbc, specialRegisterGroup);
  PushDownErrors errors;
  for (const cscProperties_1* node = registers.list(); node; node = node->next) {
    if (!node->name || !node->value) continue;
    const String text = concat("SET ", node->name, "  ", node->value);
    for (int failures = runSetting(dbc, text); failures > 0; --failures) {
      errors.add(codeForSetting, text);
    }
  }
  if (!errors.empty()) errors.send(*library, *dbc.csc);
}

void CLI_cscReportRejectedKeywords(cliDbc& dbc, std::string_view keywords) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !pushesDown(*library, dbc)) return;
  PushDownErrors errors;
  for (std::string_view rest = keywords; !rest.empty();) {
    const std::string_view item = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    String name;
    for (const char c : item) {
      if (std::isspace(static_cast<unsigned char>(c)) == 0) name += c;
    }
    if (!name.empty()) errors.add(codeForSetting, name);
  }
  // Sent even when nothing but separators was left: the monitor hears that the report is empty.
  errors.send(*library, *dbc.csc);
}

bool CLI_cscPushDownClientInfo(cliDbc& dbc) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !library->connectionProperties || !pushesDown(*library, dbc)) return false;
  cscConnInfo& csc = *dbc.csc;
  // The monitor hears whether the application changed its client information since it last asked.
  int64_t flags = static_cast<int64_t>(PushFlag::Asked);
  if (!csc.changedForPushdown) flags |= static_cast<int64_t>(PushFlag::Unchanged);
  csc.changedForPushdown = false;
  cscProperties_1* properties = nullptr;
  const int rc =
      library->connectionProperties(csc.connectionId, &csc.txn, &properties, &flags, kindForCli);
  if (properties && library->freeProperties) library->freeProperties(properties);
  if (rc != 0 || (flags & static_cast<int64_t>(PushFlag::Apply)) == 0) return false;
  constexpr ClientInfo kinds[] = {ClientInfo::UserId, ClientInfo::WrkstnName, ClientInfo::ApplName,
                                  ClientInfo::AcctStr};
  bool applied = false;
  for (size_t k = 0; k < std::size(kinds); ++k) {
    const char* value = csc.txn.pushed[k][0];
    if (!value) continue;
    // The pushed value is the connection's own from now on, as if the application had set it.
    CLI_utlSetClientInfo(dbc, kinds[k], value);
    dbc.options.flClientInfoSet.set(kinds[k]);
    csc.clientInfoFromCall.at(k) = false;
    applied = true;
  }
  return applied;
}

}  // namespace zn8
