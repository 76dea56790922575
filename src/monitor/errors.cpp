// The errors that applications meet, for a monitor that works with connection properties.
#include <cstring>

#include "blocks/handles.h"
#include "blocks/monitor.h"
#include "diag/diag.h"
#include "monitor/library.h"
#include "monitor/monitor.h"

namespace zn8 {
namespace {

constexpr size_t messageCapacity = 1025;  // 1,024 bytes and the terminator
constexpr size_t sqlstateCapacity = 12;
constexpr int32_t kindForCli = 2;

struct AppErrorEntry {
  cscAppError_1 node{};
  std::array<char, messageCapacity> message{};
  std::array<char, sqlstateCapacity> sqlstate{};
};

void copyInto(std::span<char> target, std::string_view text) {
  const std::string_view kept = cutAtCharacter(text, target.size() - 1);
  std::memcpy(target.data(), kept.data(), kept.size());
}

// One entry per record of the area, in record order, linked once they are all in place.
Vector<AppErrorEntry> buildAppErrors(cliDiagArea& area) {
  Vector<AppErrorEntry> entries(area.records.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    cliDiagRecord& record = area.records[i];
    AppErrorEntry& entry = entries[i];
    copyInto(entry.message, CLI_errGetMsgText(area, record));
    copyInto(entry.sqlstate, CLI_errGetSqlstate(area, record));
    entry.node.message = entry.message.data();
    entry.node.sqlstate = entry.sqlstate.data();
    entry.node.nativeError = nativeErrorOf(record);
  }
  for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i].node.next = &entries[i + 1].node;
  return entries;
}

}  // namespace

int CLI_cscSendAppErrors(cliStmt& stmt) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library || !library->sendApplicationErrors || cscPropertiesMode(*library) == 0) return 0;
  cliDbc& dbc = *stmt.pDbcInfo;
  // Applications of other kinds hear of their errors otherwise.
  if (!dbc.csc || dbc.pEnvInfo->sAppType != AppType::Cli || stmt.diag.records.empty()) return 0;
  Vector<AppErrorEntry> entries = buildAppErrors(stmt.diag);
  // The monitor's answer is its own: no result rule switches monitoring off here.
  return library->sendApplicationErrors(dbc.csc->connectionId, &entries.front().node, kindForCli);
}

}  // namespace zn8
