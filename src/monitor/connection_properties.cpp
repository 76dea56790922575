// Once a connect has succeeded, the monitor learns how the connection looks and answers whether
// it watches it; it may ask for the monitor properties that the database itself keeps.
#include <algorithm>

#include "blocks/handles.h"
#include "blocks/monitor.h"
#include "config/keyword.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "monitor/upcalls.h"
#include "platform/log/log.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Reports a connected database to the monitor library by one of two calls: one updates the
// properties of a connection that already has an id, the other obtains a token that brings the id.
// Either answer replaces the connection's state, and its flags may ask for the properties that a
// stored procedure returns. Those are fetched over the same connection and passed to the library,
// whose answer can change the state once more. If the library rejects a step, the state becomes
// Off and the caller gets false. Both entry points dereference dbc.csc, so the record must exist
// before they run.
constexpr std::string_view propertiesCall = "CALL VRL.ZN8MON_LOC(?)";
// The procedure's answer: at most 1,024 bytes, items separated by ";", ours led by "M:".
constexpr size_t longestAnswer = 1024;
constexpr std::string_view ourItem = "M:";
// The mark and at least one byte after it; a negative length, as for a null output, falls below
// this too.
constexpr SQLLEN shortestAnswer = 3;

enum class ExchangeFlag : int64_t { ReadMonitorProperties = 0x4 };

// The first item of the procedure's answer that is meant for the monitor, without its mark.
std::string_view monitorItem(std::string_view answer) {
  // With "A:1;M:x=2;M:y" the first pass drops four bytes and the second returns "x=2"; the last
  // item is never looked at. The min keeps an item without a closing ";" from removing more than
  // is left.
  while (!answer.empty()) {
    const std::string_view item = answer.substr(0, answer.find(';'));
    answer.remove_prefix(std::min(answer.size(), item.size() + 1));
    if (item.starts_with(ourItem)) return item.substr(ourItem.size());
  }
  return {};
}

// Ends the unit of work that the call opened, as the application would not.
void endCall(cliDbc& dbc, bool commit) {
  // Diagnostics of the commit or rollback land in a local area and are dropped, so the application
  // never sees them.
  cliDiagArea ignored;
  if (dbc.options.fAutoCommit) return;
  commit ? CLI_sqlCommit(dbc, ignored) : CLI_sqlRollback(dbc, ignored);
}

bool readsMonitorProperties(int64_t flags) {
  return (flags & static_cast<int64_t>(ExchangeFlag::ReadMonitorProperties)) != 0;
}

// The monitor properties go to the library whatever the database gave, nothing included.
bool sendMonitorProperties(cliDbc& dbc, const MonitorLibrary& library) {
  if (!library.updateMonitorProperties) return true;
  cscConnInfo& csc = *dbc.csc;
  const String properties = CLI_cscGetMonitorPropsFromServer(dbc);
  int32_t state = static_cast<int32_t>(csc.state.load());
  int64_t flags = 0;
  if (!CLI_cscCheckMonitorRc(dbc, library.updateMonitorProperties(
                                      csc.connectionId, properties.c_str(), &state, &flags))) {
    return false;
  }
  // Taken only from an accepted call; on failure the callers set Off themselves.
  csc.state = static_cast<CscState>(state);
  return true;
}

}  // namespace

String CLI_cscGetConnStrText(const cliDbc& dbc) {
  cliKeywordList sorted;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    // The sort below dereferences row, so entries without one must be left out here.
    if (entry.fValueSet && entry.row) sorted.push_back(entry);
  }
  // Ordering ignores ASCII case, and entries with equal keywords keep their order from the
  // connection's list.
  std::ranges::stable_sort(sorted, [](const cliKeywordEntry& a, const cliKeywordEntry& b) {
    return asciiUpper(a.row->keyword()) < asciiUpper(b.row->keyword());
  });
  return convertText(CLI_conMaskedConnStr(sorted, ConnStrForm::Braces), dbc.cpLocalChar, cpUtf8)
      .value_or("");
}

String CLI_cscGetMonitorPropsFromServer(cliDbc& dbc) {
  constexpr std::string_view where = "CLI_cscGetMonitorPropsFromServer";
  // One byte beyond the longest answer leaves room for the terminator.
  String answer(longestAnswer + 1, '\0');
  SQLLEN length = static_cast<SQLLEN>(answer.size());
  const InternalParameter out{.direction = SQL_PARAM_OUTPUT,
                              .cType = SQL_C_CHAR,
                              .sqlType = SQL_VARCHAR,
                              .size = answer.size(),
                              .scale = 0,
                              .value = answer.data(),
                              .capacity = static_cast<SQLLEN>(answer.size()),
                              .indicator = &length};
  cliDiagArea diag;
  const SQLRETURN rc = monitorUpcalls.callInternal(dbc, propertiesCall, std::span(&out, 1), diag);
  // Only a plain success counts: an answer that came with a warning is discarded and its unit of
  // work rolled back.
  if (rc == SQL_SUCCESS) {
    endCall(dbc, true);
    if (length < shortestAnswer) return {};
    answer.resize(std::min(static_cast<size_t>(length), longestAnswer));
    return String(monitorItem(answer));
  }
  pdLog(LogLevel::Error, where,
        rc == SQL_SUCCESS_WITH_INFO
            ? "Returned string length of VRL.ZN8MON_LOC stored procedure out parameter is greater "
              "than CSC_MONITOR_PROPERTIES_FROM_SP_LEN."
            : "Invocation of the VRL.ZN8MON_LOC stored procedure failed");
  endCall(dbc, false);
  return {};
}

bool CLI_cscUpdateConnProperties(cliDbc& dbc, const ConnectTarget& target, int32_t port) {
  const MonitorLibrary* library = monitorLibrary();
  cscConnInfo& csc = *dbc.csc;
  // Without an id there is nothing to update, which counts as success and leaves the state as it
  // was.
  if (!library || !library->updateConnectionProperties || csc.connectionId == -1) return true;
  int32_t state = static_cast<int32_t>(csc.state.load());
  int64_t flags = 0;
  cscProperties_1* poolSettingsList = nullptr;
  CLI_cscBuildPoolSettingsList(dbc, &poolSettingsList);
  const int rc =
      library->updateConnectionProperties(target.database.c_str(), target.host.c_str(), port,
                                          &state, csc.connectionId, &flags, poolSettingsList, &dbc);
  // Freed before the result is checked, so that the failure path releases the list as well.
  CLI_cscFreePropertyList(poolSettingsList);
  if (!CLI_cscCheckMonitorRc(dbc, rc)) {
    csc.state = CscState::Off;
    return false;
  }
  // Stored before the properties are sent, because that step starts from the state in the record.
  csc.state = static_cast<CscState>(state);
  if (readsMonitorProperties(flags) && !sendMonitorProperties(dbc, *library)) {
    csc.state = CscState::Off;
    return false;
  }
  return true;
}

bool CLI_cscGetConnectionToken(cliDbc& dbc, const ConnectTarget& target, int32_t port,
                               std::string_view dataSource) {
  const MonitorLibrary* library = monitorLibrary();
  cscConnInfo& csc = *dbc.csc;
  if (!library || !library->getConnectionToken) return true;
  const String keywords = CLI_cscGetConnStrText(dbc);
  const String source = convertText(dataSource, dbc.cpLocalChar, cpUtf8).value_or("");
  int32_t state = 0;
  int32_t connectionId = -1;
  int64_t flags = 0;
  if (!CLI_cscCheckMonitorRc(dbc, library->getConnectionToken(
                                      csc.preConnectReply.c_str(), source.c_str(),
                                      target.database.c_str(), target.host.c_str(), port,
                                      keywords.c_str(), &state, &connectionId, &flags, &dbc))) {
    csc.state = CscState::Off;
    return false;
  }
  // An id that the pre-connect obtained and the library now replaces goes back to it.
  if (csc.connectionId != -1 && csc.connectionId != connectionId) {
    library->freeConnectionToken(csc.connectionId);
  }
  // The new id must be in place before the monitor properties go out, as that call identifies the
  // connection by it.
  csc.connectionId = connectionId;
  csc.state = static_cast<CscState>(state);
  if (readsMonitorProperties(flags) && !sendMonitorProperties(dbc, *library)) {
    csc.state = CscState::Off;
    return false;
  }
  return true;
}

}  // namespace zn8
