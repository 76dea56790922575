// The identifiers of SQLGetDiagField that show the state of other parts of the driver.
#include <zn8monitor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "blocks/server.h"
#include "diag/internal.h"
#include "diag/upcalls.h"
#include "platform/drda/drda.h"
#include "platform/drda/transport_pool.h"
#include "platform/log/log.h"
#include "platform/text.h"

namespace zn8 {

DiagUpcalls diagUpcalls;

namespace {

constexpr SQLRETURN itemAnswered = 0;
constexpr SQLRETURN itemRefused = -1;

// The words of a statement's state, in the order in which they are written.
struct StateName {
  cliStmtState flag;
  const char* text;
};
constexpr StateName stateNames[] = {
    {cliStmtState::Allocated, " ALLOCATED"},
    {cliStmtState::Prepared, " | PREPARED"},
    {cliStmtState::DefPrep, " | DEFPREP"},
    {cliStmtState::Executed, " | EXECUTED"},
    {cliStmtState::ExecDirect, " | EXECDIRECT"},
    {cliStmtState::Fetched, " | FETCHED"},
    {cliStmtState::ExtendedPrepare, " | EXTENDEDPREPARE"},
    {cliStmtState::BufInsOnly, " | BUF_INS_ONLY"},
    {cliStmtState::BufInsQualified, " | BUF_INS_QUALIFIED"},
    {cliStmtState::StmtMatched, " | STMT_MATCHED"},
};

template <class T>
SQLRETURN store(const FieldRequest& request, T value) {
  std::memcpy(request.out.data(), &value, sizeof value);
  return itemAnswered;
}

// Whether an asynchronous call runs on the connection, for the statement when one is given.
bool asyncCallOf(const cliDbc& dbc, const cliStmt* stmt) {
  return dbc.isAsyncCallRunning() && (stmt == nullptr || dbc.pAsyncStmt == stmt);
}

// The application's length pointer carries the text: "00000" clears the override.
SQLRETURN overrideSqlstate(const DiagTarget& target, const FieldRequest& request) {
  constexpr size_t sqlstateLength = 5;
  const auto* text = reinterpret_cast<const char*>(request.lengthArgument);
  if (text == nullptr) return SQL_SUCCESS;
  const std::string_view sqlstate(text, strnlen(text, sqlstateLength));
  String& kept = target.stmt->pDbcInfo->overrideSqlstate;
  kept = sqlstate == "00000" ? String() : String(sqlstate);
  return SQL_SUCCESS;
}

// The cursor manager's test action that holds every row of the cursor on the client.
constexpr int32_t allRowsOnClientAction = 12;

// The cursor manager's report or test action, by the record number. Its text is ASCII, made to
// fit the buffer whole, with an overflow tag where it was cut.
SQLRETURN cursorManager(const DiagTarget& target, const FieldRequest& request) {
  cliStmt& stmt = *target.stmt;
  const OutText& out = request.out;
  if (out.data() == nullptr) return SQL_SUCCESS;
  if (!stmt.pDbcInfo->pConHandle) return out.write(codePagesOf(target.area), "", cpUtf8).rc();

  // A wide buffer gets the same text, made narrow first, in as many characters as it holds.
  const SQLLEN characters =
      out.isWide() ? out.capacityInBytes() / SQLLEN{sizeof(char16_t)} : out.capacity();
  const auto room = static_cast<uint64_t>(std::max<SQLLEN>(characters, 0));
  uint64_t space = room;
  String wideSource(out.isWide() ? room : 0, '\0');
  char* text = out.isWide() ? wideSource.data() : static_cast<char*>(out.data());
  SQLRETURN rc = diagUpcalls.dumpCursorManager(stmt, target.area, request.record, text, space);
  // A client that has read every row scrolls it as a static cursor.
  if (request.record == allRowsOnClientAction && stmt.pCCB) {
    diagUpcalls.adjustCursorAttrs(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    stmt.stmtOptions.flOpenCursorAttrs.set({CursorAttr::Scrollable, CursorAttr::Static});
  }
  if (out.isWide() && room > 0) {
    wideSource.resize(strnlen(wideSource.data(), room));
    const SQLRETURN written = out.write(codePagesOf(target.area), wideSource, cpUtf8).rc();
    if (!failed(rc)) rc = written;
  }
  if (!out.isWide()) out.setLength(static_cast<SQLLEN>(space));
  return rc;
}

// The conversion report, in a buffer that the application owns from now on.
SQLRETURN conversionTablePointer(const DiagTarget& target, const FieldRequest& request) {
  const cliDbc* dbc = target.area.pDbc;
  if (dbc == nullptr || dbc->inputMatrix == nullptr) return SQL_ERROR;
  if (request.out.data() == nullptr) return SQL_SUCCESS;
  store(request, static_cast<char*>(nullptr));
  char* text = nullptr;
  size_t length = 0;
  if (diagUpcalls.conversionReport(*dbc, text, length) != 0) return SQL_ERROR;
  store(request, text);
  // The length field holds 16 bits: a longer report is read to its terminator, never cut.
  const bool fits = length <= size_t(std::numeric_limits<SQLSMALLINT>::max());
  request.out.setLength(fits ? SQLLEN(length) : SQL_NTS);
  return SQL_SUCCESS;
}

// Read and set back to 0, so that the next read gives what came since.
SQLRETURN requestTime(const DiagTarget& target, const FieldRequest& request) {
  cliDbc& dbc = *target.area.pDbc;
  if (!dbc.pConHandle || request.out.data() == nullptr) return SQL_SUCCESS;
  RequestTimes& times = dbc.pConHandle->times;
  uint64_t* value = nullptr;
  switch (request.identifier) {
    case SQL_DIAG_ELAPSED_SERVER_TIME: value = &times.elapsedServer; break;
    case SQL_DIAG_ELAPSED_NETWORK_TIME: value = &times.elapsedNetwork; break;
    case SQL_DIAG_ACCUMULATED_SERVER_TIME: value = &times.accumulatedServer; break;
    default: value = &times.accumulatedNetwork; break;
  }
  store(request, std::exchange(*value, 0));
  return SQL_SUCCESS;
}

// Six words, and the counters start again from 0. The first four bytes are the application's own,
// the next four count the counters that follow.
SQLRETURN networkStatistics(const DiagTarget& target, const FieldRequest& request) {
  cliDbc& dbc = *target.area.pDbc;
  if (!dbc.pConHandle) return SQL_SUCCESS;
  NetworkStatistics& totals = dbc.pConHandle->statistics;
  constexpr uint64_t counters = 5;  // the words after the first
  if (auto* out = static_cast<uint8_t*>(request.out.data())) {
    uint32_t requestWord = 0;
    std::memcpy(&requestWord, out, sizeof requestWord);
    const uint64_t words[] = {
        requestWord | counters << 32,
        totals.exchanges,
        totals.bytesSent,
        totals.bytesReceived,
        static_cast<uint64_t>(totals.elapsed.count()),
        static_cast<uint64_t>(totals.serverTime.count()),
    };
    std::memcpy(out, words, sizeof words);
  }
  totals = {};
  return SQL_SUCCESS;
}

// What the monitoring library says of itself; nothing while none is loaded.
SQLRETURN monitorState(const DiagTarget& target, const FieldRequest& request) {
  const cscGlobalRecord* global = diagUpcalls.monitorGlobalRecord();
  const auto field = [](std::span<const char> text) {
    return std::string_view(text.data(), strnlen(text.data(), text.size()));
  };
  // The record number that asks for each text.
  enum : SQLSMALLINT { LibraryName = 1, LibraryVersion = 2, ConfiguredName = 100 };
  std::string_view answer;
  switch (request.record) {
    case LibraryName: answer = global ? field(global->libraryName) : ""; break;
    case LibraryVersion: answer = global ? field(global->libraryVersion) : ""; break;
    case ConfiguredName: answer = global ? field(global->configuredName) : ""; break;
    default: return SQL_ERROR;
  }
  return request.out.write(codePagesOf(target.area), answer, cpUtf8).rc();
}

// These need the protocol connection of a connection; without one nothing is answered.
bool hasSession(const cliDbc* dbc) { return dbc != nullptr && dbc->pConHandle != nullptr; }

// The size is kept for the statement's later executions; a size of 0 or less keeps the one asked
// for before.
SQLRETURN outputParameterBufferSize(const DiagTarget& target, const FieldRequest& request) {
  constexpr uint32_t unit = 1024;
  if (request.lengthArgument == nullptr) return SQL_SUCCESS;
  int16_t kilobytes = 0;
  std::memcpy(&kilobytes, request.lengthArgument, sizeof kilobytes);
  if (kilobytes > 0) target.stmt->iOutParamBufferSize = uint32_t(kilobytes) * unit;
  return SQL_SUCCESS;
}

// Only a server that takes the system-monitor request is asked; here none does, so nothing is
// written.
SQLRETURN systemMonitor(const DiagTarget& target, const FieldRequest& request) {
  const cliDbc* dbc = target.stmt->pDbcInfo;
  if (!hasSession(dbc) || !dbc->pConHandle->server.has(ServerFeature::SystemMonitor)) {
    return SQL_SUCCESS;
  }
  return CLI_diagPendingState(target, request);
}

// What a collection of the transport pool's metrics finds for a connection's target: nothing
// without a link to a server; false, with the connection's SQLCA posted, when the pool refuses.
std::optional<sqleuTransportPoolMetrics> collectPoolMetrics(cliDbc& dbc, bool& collected) {
  collected = false;
  std::optional<DiagConnectTarget> target = diagUpcalls.connectTarget(dbc);
  if (!target) return std::nullopt;
  sqleuTransportPoolMetrics metrics{.database = asciiUpper(target->database),
                                    .host = std::move(target->host),
                                    .port = std::move(target->port)};
  // A refusal stays in the connection's SQLCA: a read of diagnostics posts none. Success leaves
  // it alone, as it may hold the condition that a report of the connection is made for.
  if (sqlca refusal{}; sqleuCollectTransportPoolMetrics(metrics, refusal) != 0) {
    dbc.sqlcaConn = refusal;
    return std::nullopt;
  }
  collected = true;
  return metrics;
}

// The metrics go to the diagnostic log; the application is given nothing.
SQLRETURN transportPoolMetrics(const DiagTarget& target, const FieldRequest&) {
  cliDbc* dbc = target.stmt->pDbcInfo;
  if (!hasSession(dbc)) return SQL_SUCCESS;
  bool collected = false;
  const std::optional<sqleuTransportPoolMetrics> metrics = collectPoolMetrics(*dbc, collected);
  if (!collected) return SQL_ERROR;
  size_t members = 0;
  String groups;
  for (const sqleuTransportPoolGroup& group : metrics->groups) {
    members += group.members.size();
    groups += concat("; ", CLI_miscFormatGroupMetrics(group), " [",
                     CLI_miscFormatMemberMetrics(group), "]");
  }
  pdLog(LogLevel::Info, "CLI_miscGetDiagField",
        concat("Transport pool metrics for database '", metrics->database, "' at ", metrics->host,
               ":", metrics->port, ": ", metrics->groups.size(), " groups, ", members, " members",
               groups));
  return SQL_SUCCESS;
}

// The statistics of the target's first active group: the group's by record 1, its members' by
// record 2. Where the collection finds none, nothing is written and the answer says so.
SQLRETURN transportPoolStatistics(const DiagTarget& target, const FieldRequest& request) {
  cliDbc* dbc = target.area.pDbc;
  if (!hasSession(dbc)) return SQL_SUCCESS;
  // The midrange servers keep no transport pool; the area being read gets no record of it.
  if (dbc->serverIs(ServerType::Midrange)) return SQL_ERROR;
  String text;
  const int rc = CLI_miscGetTransportPoolMetrics(*dbc, request.record, text);
  if (rc == noActiveGroup) return SQL_SUCCESS_WITH_INFO;
  if (rc != 0) return SQL_ERROR;
  return request.out.write(codePagesOf(target.area), text, cpUtf8).rc();
}

}  // namespace

String CLI_miscFormatGroupMetrics(const sqleuTransportPoolGroup& group) {
  // Room for the longest names (255 bytes each), the port and every counter at its widest.
  char text[2048];
  std::snprintf(
      text, sizeof text,
      "dbname=%s,groupIPAddr=%s,port=%s,agedOutTransportCount=%lld,"
      "createdTransportCount=%lld,hwReuseTransportCount=%lld,lwReuseTransportCount=%lld,"
      "blockedTransportPoolRequestCount=%lld,transportRemovedFromPoolCount=%lld,"
      "successfulTransportPoolRequestCount=%lld,transportPoolRequestsTotal=%lld,"
      "currentTransportsInPoolTotal=%lld,transportsInPoolHWM=%lld,"
      "transportWaitTimeLWM=%lld,transportWaitTimeTotal=%lld,transportWaitTimeHWM=%lld,"
      "rlsconvDeniedCount=%lld,failedBlockedTransportPoolRequestCount=%lld,"
      "groupIpRequestCount=%lld,groupIpTcpipConnectTimeoutCount=%lld",
      group.dbname.c_str(), group.groupIPAddr.c_str(), group.port.c_str(),
      (long long)group.agedOutTransportCount, (long long)group.createdTransportCount,
      (long long)group.hwReuseTransportCount, (long long)group.lwReuseTransportCount,
      (long long)group.blockedTransportPoolRequestCount,
      (long long)group.transportRemovedFromPoolCount,
      (long long)group.successfulTransportPoolRequestCount,
      (long long)group.transportPoolRequestsTotal, (long long)group.currentTransportsInPoolTotal,
      (long long)group.transportsInPoolHWM, (long long)group.transportWaitTimeLWM,
      (long long)group.transportWaitTimeTotal, (long long)group.transportWaitTimeHWM,
      (long long)group.rlsconvDeniedCount, (long long)group.failedBlockedTransportPoolRequestCount,
      (long long)group.groupIpRequestCount, (long long)group.groupIpTcpipConnectTimeoutCount);
  return text;
}

String CLI_miscFormatMemberMetrics(const sqleuTransportPoolGroup& group) {
  String text;
  for (const sqleuTransportPoolMember& member : group.members) {
    char line[512];
    std::snprintf(
        line, sizeof line,
        "memberIPAddr=%s,port=%s,inUseTransportCount=%lld,freeTransportCount=%lld,"
        "totalTransportCountHWM=%lld,inUseTransportCountHWM=%lld,"
        "memberConnectTimeoutCount=%lld,receiveTimeoutCount=%lld;",
        member.memberIPAddr.c_str(), member.port.c_str(), (long long)member.inUseTransportCount,
        (long long)member.freeTransportCount, (long long)member.totalTransportCountHWM,
        (long long)member.inUseTransportCountHWM, (long long)member.memberConnectTimeoutCount,
        (long long)member.receiveTimeoutCount);
    text += line;
  }
  // The members are separated by semicolons, with none after the last.
  if (!text.empty()) text.pop_back();
  return text;
}

int CLI_miscGetTransportPoolMetrics(cliDbc& dbc, int32_t selector, String& text) {
  text.clear();
  constexpr int refused = -1;
  const std::optional<DiagConnectTarget> target = diagUpcalls.connectTarget(dbc);
  if (!target || target->host.empty() || target->port.empty()) return refused;
  bool collected = false;
  const std::optional<sqleuTransportPoolMetrics> metrics = collectPoolMetrics(dbc, collected);
  if (!collected) return refused;
  const auto active = std::ranges::find_if(metrics->groups, &sqleuTransportPoolGroup::active);
  if (active == metrics->groups.end()) return noActiveGroup;
  enum : int32_t { GroupMetrics = 1, MemberMetrics = 2 };
  if (selector == GroupMetrics) text = CLI_miscFormatGroupMetrics(*active);
  if (selector == MemberMetrics) text = CLI_miscFormatMemberMetrics(*active);
  return 0;
}

int CLI_diagWriteStmtState(const cliStmt& stmt, FILE* stream) {
  String text = "      Internal State :";
  bool any = false;
  for (const StateName& name : stateNames) {
    if (!stmt.flState.has(name.flag)) continue;
    text += name.text;
    any = true;
  }
  if (!any) text += " None";
  text += '\n';
  return std::fputs(text.c_str(), stream);
}

namespace {

// The internal items, by the record number that asks for each.
enum InternalItem : SQLSMALLINT {
  StatementState = 1,   // the statement's state flags, written as text to a FILE*
  PoolCheck = 2,        // answered without a value
  PoolBlocks = 3,       // the live blocks of the memory pool
  PoolPeakBlocks = 4,   // the most blocks of the memory pool that were live at once
  ListenerParked = 5,   // 0 while an asynchronous call's listener waits for the application
  AsyncRunning = 6,     // 2 while an asynchronous call runs
  InternalSetting = 7,  // sets the environment's internal setting from the buffer
  TxnEnded = 8,         // 1 when a unit of work ended since the connection's last prepare
  CompletionSeen = 9,   // 1 when a request completed since then
};

}  // namespace

SQLRETURN CLI_diagInternalItem(const DiagTarget& target, const FieldRequest& request) {
  cliDiagArea& area = target.area;
  cliDbc* dbc = area.pDbc;
  const cliStmt* stmt = target.stmt;
  switch (request.record) {
    case StatementState: {
      if (stmt == nullptr) return itemRefused;
      auto* stream = static_cast<FILE*>(request.out.data());
      return CLI_diagWriteStmtState(*stmt, stream) < 0 ? itemRefused : itemAnswered;
    }
    case PoolCheck: return itemAnswered;
    // The driver keeps one pool for the process: its live blocks stand for every connection's.
    case PoolBlocks: return store(request, CLI_memBlockCount());
    case PoolPeakBlocks: return store(request, CLI_memPeakBlockCount());
    case ListenerParked:
      if (dbc == nullptr || !asyncCallOf(*dbc, stmt)) return itemAnswered;
      return store(request, uint32_t{dbc->asyncFlags.has(AsyncState::Parked) ? 0U : 2U});
    case AsyncRunning:
      if (dbc == nullptr || !dbc->isAsyncCallRunning()) return itemAnswered;
      return store(request, uint32_t{2});
    case TxnEnded:
      if (dbc == nullptr) return itemAnswered;
      return store(request, uint32_t{dbc->fTxnEnded});
    case CompletionSeen:
      if (dbc == nullptr) return itemAnswered;
      return store(request, uint32_t{dbc->fCompletionSeen});
    case InternalSetting: {
      if (area.pEnv == nullptr) return itemRefused;
      std::memcpy(&area.pEnv->iInternalSetting, request.out.data(), sizeof(uint32_t));
      return itemAnswered;
    }
    case SQL_ATTR_CURRENT_SCHEMA:
      if (dbc == nullptr) return itemAnswered;
      // Cut to the buffer, with a warning, as any text of SQLGetDiagField.
      return request.out.write(codePagesOf(area), dbc->currentSchema, cpUtf8).rc();
    case SQL_ATTR_QUERY_OPTIMIZATION_LEVEL:
      if (dbc == nullptr) return itemAnswered;
      return store(request, int32_t{dbc->options.iQueryOptimizationLevel});
    default: return SQL_NO_DATA;
  }
}

SQLRETURN CLI_diagDriverState(const DiagTarget& target, const FieldRequest& request) {
  switch (request.identifier) {
    case SQL_DIAG_INTERNAL_DIAGNOSTICS:
      if (request.out.data() == nullptr) return SQL_ERROR;
      return CLI_diagInternalItem(target, request);
    case SQL_DIAG_OVERRIDE_SQLSTATE: return overrideSqlstate(target, request);
    case SQL_DIAG_CURSOR_MGR: return cursorManager(target, request);
    case SQL_DIAG_CONV_TABLE_PTR: return conversionTablePointer(target, request);
    case SQL_DIAG_ELAPSED_SERVER_TIME:
    case SQL_DIAG_ELAPSED_NETWORK_TIME:
    case SQL_DIAG_ACCUMULATED_SERVER_TIME:
    case SQL_DIAG_ACCUMULATED_NETWORK_TIME: return requestTime(target, request);
    case SQL_DIAG_NETWORK_STATISTICS: return networkStatistics(target, request);
    case SQL_DIAG_CSC: return monitorState(target, request);
    case SQL_DIAG_TORVEX_STATISTICS: return transportPoolStatistics(target, request);
    case SQL_DIAG_TRANSPORT_POOL_METRICS: return transportPoolMetrics(target, request);
    case SQL_DIAG_SYSMON_INFO: return systemMonitor(target, request);
    case SQL_DIAG_OVERRIDE_OUTPARAM_BUFF_SIZE: return outputParameterBufferSize(target, request);
    case SQL_DIAG_CLIENT_TORVEX:
      // The text comes from the connection's link to its server: without one there is none.
      if (!hasSession(target.stmt->pDbcInfo)) return SQL_ERROR;
      return CLI_diagPendingState(target, request);
    default: return CLI_diagPendingState(target, request);
  }
}

SQLRETURN CLI_diagLoadResult(const cliStmt& stmt, const FieldRequest& request) {
  const cliHostLoad& load = stmt.hostLoad;
  if (load.iZloadState != LoadState::Ended) return SQL_NO_DATA;
  if (request.identifier == SQL_DIAG_ZLOAD_RETCODE) {
    if (request.out.data() != nullptr) store(request, load.iZloadUtilityRc);
    return SQL_SUCCESS;
  }
  return request.out
      .write(codePagesOf(stmt.diag), load.pszZloadMessages, stmt.pDbcInfo->cpLocalChar)
      .rc();
}

}  // namespace zn8
