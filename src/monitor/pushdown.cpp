// The settings that a monitor in its pushdown mode gives the driver, and the report of those that
// the driver could not apply.
#include "api/handles.h"
#include "conn/client_info.h"
#include "exec/exec.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "monitor/state.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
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
    if (empty() || !library.sendPushDownErrors) return;
    Vector<cscPushDownErrors_1> entries(names_.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].code = codes_[i];
      entries[i].kind = kindForCli;
      entries[i].name = names_[i].data();
      entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    int64_t exchange = 0;
    // The monitor's answer is its own: no result rule switches monitoring off here.
    library.sendPushDownErrors(csc.connectionId, &exchange, entries.data(), kindForCli);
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
// records in the connection's diagnostics and rolls back.
bool runSetting(cliDbc& dbc, std::string_view text) {
  cliStmt& stmt = CLI_allocInternalStmt(dbc);
  const bool ownTransaction = !dbc.options.fAutoCommit;
  bool applied = CLI_execPrepare(stmt, text, dbc.diag) == SQL_SUCCESS;
  applied = CLI_execExecute(stmt, dbc.diag) == SQL_SUCCESS && applied;
  cliDiagArea ignored;
  CLI_allocFreeStmt(stmt, FreeStmt::Drop, ignored);
  if (ownTransaction) {
    applied ? CLI_sqlCommit(dbc, ignored) : CLI_sqlRollback(dbc, ignored);
  }
  return applied;
}

}  // namespace

void CLI_cscPushDownSettings(cliDbc& dbc, std::string_view unknownKeywords) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !pushesDown(*library, dbc)) return;
  PushDownErrors errors;
  // The keywords that the monitor pushed down at pre-connect and the driver does not know.
  for (std::string_view rest = unknownKeywords; !rest.empty();) {
    const std::string_view item = rest.substr(0, rest.find(';'));
    rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    String name;
    for (const char c : item) {
      if (std::isspace(static_cast<unsigned char>(c)) == 0) name += c;
    }
    if (!name.empty()) errors.add(codeForSetting, name);
  }
  if (library->databaseProperties && library->freeProperties && dbc.isConnected()) {
    ConnectTarget target;
    CLI_cscGetConnectTarget(dbc, target, false);
    cscProperties_1* registers = nullptr;
    library->databaseProperties(dbc.csc->connectionId, target.database.c_str(), target.host.c_str(),
                                target.port.c_str(), specialRegisterGroup, &registers);
    for (const cscProperties_1* node = registers; node; node = node->next) {
      if (!node->name || !node->value) continue;
      const String text = concat("SET ", node->name, "  ", node->value);
      if (!runSetting(dbc, text)) errors.add(codeForSetting, text);
    }
    if (registers) library->freeProperties(registers);
  }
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
