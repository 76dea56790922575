// The statement and transaction events: what each statement cost, and where units of work begin
// and end.
#include <algorithm>
#include <cstring>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr int16_t apiExecDirect = SQL_API_SQLEXECDIRECT;
constexpr int16_t apiExecute = SQL_API_SQLEXECUTE;
constexpr int32_t driverOwnCode = -99999;
constexpr int32_t timeInMilliseconds = 1;
constexpr int32_t timeInMicroseconds = 2;

struct Instant {
  uint32_t seconds;
  uint32_t microseconds;
};

// The clock keeps the low 32 bits of each part, as the figures that they give are differences.
Instant now() {
  const WallTime time = sqloGetGMTTime();
  return {static_cast<uint32_t>(time.seconds), static_cast<uint32_t>(time.microseconds)};
}

int64_t microsecondsBetween(uint32_t seconds, uint32_t microseconds, Instant later) {
  return (int64_t{later.seconds} - seconds) * 1'000'000 + int64_t{later.microseconds} -
         microseconds;
}

cscConnInfo* monitoredRecord(cliDbc& dbc) {
  return dbc.csc && dbc.csc->state.load() == CscState::On ? dbc.csc.get() : nullptr;
}

cliCscStmtInfo& blockOf(cliStmt& stmt) {
  if (!stmt.cscStmt) stmt.cscStmt = make<cliCscStmtInfo>();
  return *stmt.cscStmt;
}

// The section that the record names for the static statement key.
void putCapturedSection(const cliCscStmtInfo& block, cliCscStmtData& data) {
  data.sectionNumber = block.capturedSection;
  constexpr size_t longestName = sizeof data.packageName - 1;
  const std::string_view name = std::string_view(block.capturedPackage).substr(0, longestName);
  std::memset(data.packageName, 0, sizeof data.packageName);
  std::memcpy(data.packageName, name.data(), name.size());
  std::memcpy(data.consistencyToken, block.capturedToken.data(), sizeof data.consistencyToken);
  data.tokenFlag = block.capturedTokenFlag;
}

void countNegativeCodes(const cliStmt& stmt, cliCscStmtData& data) {
  for (const cliDiagRecord& record : stmt.diag.records) {
    const int32_t code = record.condition ? nativeErrorOf(record) : driverOwnCode;
    if (code >= 0) continue;
    if (data.TOTNEGSQLCODE++ == 0) data.FIRSTNEGSQLCODE = code;
  }
}

// The record as the product trace shows it, when its data points are on.
void traceRecord(const cliCscStmtData& data) {
  if (!isProbing()) return;
  const auto text = [](const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
  };
  String dump = concat("STMTTYPE = ", data.STMTTYPE,
                       ", STATEMENTID = ", text(data.STATEMENTID, sizeof data.STATEMENTID), "\r\n");
  dump += concat("APPLTIMETYPE = ", data.APPLTIMETYPE, ", APPLTIME = ", data.APPLTIME, "\r\n");
  dump +=
      concat("DRIVERTIMETYPE = ", data.DRIVERTIMETYPE, ", DRIVERTIME = ", data.DRIVERTIME, "\r\n");
  dump += concat("NETWORKTIMETYPE = ", data.NETWORKTIMETYPE, ", NETWORKTIME = ", data.NETWORKTIME,
                 "\r\n");
  dump +=
      concat("SERVERTIMETYPE = ", data.SERVERTIMETYPE, ", SERVERTIME = ", data.SERVERTIME, "\r\n");
  dump += concat("BYTESSENT = ", data.BYTESSENT, ", BYTESRECEIVED = ", data.BYTESRECEIVED, "\r\n");
  dump += concat("ROUNDTRIPS = ", data.ROUNDTRIPS, ", NUMQRYROWS = ", data.NUMQRYROWS, "\r\n");
  dump += concat("FIRSTNEGSQLCODE = ", data.FIRSTNEGSQLCODE,
                 ", TOTNEGSQLCODE = ", data.TOTNEGSQLCODE, "\r\n");
  dump += concat("UOWSEQ = ", data.UOWSEQ, ", CORTKN = ", text(data.CORTKN, sizeof data.CORTKN),
                 "\r\n");
  dump += concat("PRDID = ", text(data.PRDID, sizeof data.PRDID),
                 ", SRVNAM = ", text(data.SRVNAM, sizeof data.SRVNAM), "\r\n");
  constexpr size_t longestDump = 511;
  pdtData("CLI_cscStmtComplete", std::string_view(dump).substr(0, longestDump));
}

// A call that took more than 1,000 seconds is worth a data point of when it began and ended.
void traceLongCall(const cliCscStmtInfo& block, Instant time) {
  constexpr int64_t longCall = 1'000'000'000;
  if (!isProbing() || block.data.DRIVERTIME <= longCall) return;
  const WallTime began{block.callStartSeconds, static_cast<int32_t>(block.callStartMicroseconds)};
  const WallTime ended{time.seconds, static_cast<int32_t>(time.microseconds)};
  pdtData("CLI_cscStmtComplete", concat("call start ", sqlotims(began), ", now ", sqlotims(ended)));
}

void sendCompletion(cliStmt& stmt, cliCscStmtInfo& block, Instant time) {
  cliDbc& dbc = *stmt.pDbcInfo;
  const MonitorLibrary* library = monitorLibrary();
  if (!library) return;
  cliCscStmtData& data = block.data;
  const int32_t level = cscLevel(*library);
  if (!CLI_cscBuildStmtIdentity(stmt, block, dbc.csc->identityMask, dbc.csc->identityFlags, level))
    return;
  data.APPLTIME = block.multiCall
                      ? (int64_t{time.seconds} - block.stmtStartSeconds) * 1000 +
                            (int64_t{time.microseconds} - block.stmtStartMicroseconds) / 1000
                      : 0;
  data.APPLTIMETYPE = timeInMilliseconds;
  data.DRIVERTIMETYPE = data.NETWORKTIMETYPE = data.SERVERTIMETYPE = timeInMicroseconds;
  countNegativeCodes(stmt, data);
  traceRecord(data);
  const int rc = library->stmtComplete(dbc.csc->connectionId, &data);
  // Libraries of levels 7 and 8 may keep the identity's texts after the event.
  constexpr int32_t levelsThatKeepTexts[] = {7, 8};
  if (std::ranges::count(levelsThatKeepTexts, level) == 0) CLI_cscReleaseIdentityTexts(block);
  CLI_cscCheckMonitorRc(dbc, rc);
}

// Puts a text into the transaction record, which points into storage that the connection keeps.
void putText(cscConnInfo& csc, size_t index, cliCscText& field, std::string_view utf8) {
  String& kept = csc.txnTexts.at(index);
  kept.assign(utf8);
  field.text = kept.data();
  field.capacity = static_cast<uint32_t>(kept.capacity() + 1);
}

bool fillTxnData(cliDbc& dbc, cscConnInfo& csc) {
  const auto put = [&](size_t index, cliCscText& field, std::string_view text) {
    if (text.empty()) return true;
    const auto utf8 = convertText(text, dbc.cpLocalChar, cpUtf8);
    constexpr size_t longest = 511;
    if (!utf8 || utf8->size() > longest) return false;
    putText(csc, index, field, *utf8);
    return true;
  };
  const cliConnectOptions& options = dbc.options;
  cliCscTxnData& txn = csc.txn;
  return put(0, txn.AUTHID, dbc.currentAuthId) &&
         put(1, txn.CLIENTUSER, CLI_cscClientInfo(dbc, 0)) &&
         put(2, txn.CLIENTWRKSTN, CLI_cscClientInfo(dbc, 1)) &&
         put(3, txn.CLIENTAPPL, CLI_cscClientInfo(dbc, 2)) &&
         put(4, txn.CLIENTACCOUNTING, CLI_cscClientInfo(dbc, 3)) &&
         put(5, txn.packagePath, options.pszCurrentPackagePath) &&
         put(6, txn.currentSchema,
             options.pszCurrentSchema.empty() ? dbc.currentSchema : options.pszCurrentSchema);
}

// The end of a unit of work, at the completion of a statement under autocommit or at a commit
// or rollback.
void completeTransaction(cliDbc& dbc) {
  const MonitorLibrary* library = monitorLibrary();
  cscConnInfo* csc = dbc.csc.get();
  if (!library || !csc) return;
  if (CLI_cscIsActive(dbc) && csc->txnOpen && fillTxnData(dbc, *csc)) {
    CLI_cscCheckMonitorRc(dbc, library->txnComplete(csc->connectionId, &csc->txn));
  }
  csc->txnOpen = false;
}

}  // namespace

bool CLI_cscLibraryWatches(const cliDbc& dbc) {
  const MonitorLibrary* library = monitorLibrary();
  if (!library) return false;
  if (!cscLibraryActive(*library) || dbc.pEnvInfo->fCscOff.load() || !dbc.csc) return false;
  const CscState state = dbc.csc->state.load();
  if (state == CscState::On) return true;
  if (state == CscState::Undecided && cscPropsPending(*library) == 1) return true;
  return cscPropertiesMode(*library) != 0;
}

void CLI_cscStmtInit(cliStmt& stmt) {
  cliCscStmtInfo& block = blockOf(stmt);
  const Instant time = now();
  block = cliCscStmtInfo{};
  block.callStartSeconds = block.stmtStartSeconds = time.seconds;
  block.callStartMicroseconds = block.stmtStartMicroseconds = time.microseconds;
}

void CLI_cscStmtStart(cliStmt& stmt, int16_t apiFunction) {
  const bool newStatement = apiFunction == apiExecDirect || apiFunction == apiExecute;
  if (stmt.isCursorOpen() && newStatement) return;
  cliDbc& dbc = *stmt.pDbcInfo;
  if (dbc.csc && !dbc.csc->txnOpen) CLI_cscTxnStart(dbc);
  if (!monitoredRecord(dbc)) return;
  cliCscStmtInfo& block = blockOf(stmt);
  const Instant time = now();
  if (newStatement) {
    block.active = true;
    block.multiCall = false;
    block.excluded = false;
    block.data = cliCscStmtData{};
    // A prepared statement runs again in the section that it was prepared in.
    if (apiFunction == apiExecute && stmt.flState.has(cliStmtState::StmtMatched)) {
      putCapturedSection(block, block.data);
    }
    block.stmtStartSeconds = time.seconds;
    block.stmtStartMicroseconds = time.microseconds;
  }
  block.callStartSeconds = time.seconds;
  block.callStartMicroseconds = time.microseconds;
  block.inCall = true;
}

void CLI_cscStmtComplete(cliStmt& stmt, bool completed) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliCscStmtInfo& block = blockOf(stmt);
  const auto finish = [&] {
    if (completed && dbc.csc && dbc.csc->endPending) {
      completeTransaction(dbc);
      dbc.csc->endPending = false;
    }
    block.inCall = false;
  };
  // A library below level 2 knows no statements that run statically.
  constexpr int32_t levelWithStatic = 2;
  const bool unreported = stmt.flState.has(cliStmtState::StmtMatched) && monitorLibrary() &&
                          cscLevel(*monitorLibrary()) < levelWithStatic;
  if (block.excluded || !block.active || unreported) {
    block.active = false;
    return finish();
  }
  if (!monitoredRecord(dbc)) return finish();
  const Instant time = now();
  if (block.inCall) {
    block.data.DRIVERTIME +=
        microsecondsBetween(block.callStartSeconds, block.callStartMicroseconds, time);
    traceLongCall(block, time);
  }
  if (!completed) {
    block.multiCall = true;
    return finish();
  }
  if (!dbc.csc->txnOpen) CLI_cscTxnStart(dbc);
  block.active = false;
  if (monitoredRecord(dbc)) sendCompletion(stmt, block, time);
  finish();
}

void CLI_cscSetStaticStmtInfo(cliStmt& stmt, uint32_t section, std::string_view package,
                              const CapturedToken* token) {
  cliCscStmtInfo& block = blockOf(stmt);
  block.capturedSection = static_cast<int32_t>(std::min<uint32_t>(section, INT32_MAX));
  // What the last statement left is never taken for this one's.
  block.capturedPackage = package;
  block.capturedToken = token ? token->bytes : std::array<uint8_t, 8>{};
  block.capturedTokenFlag = token ? token->flag : 0;
  putCapturedSection(block, block.data);
}

void CLI_cscAddFetchedRows(cliStmt& stmt, int64_t rows) {
  cliCscStmtInfo& block = blockOf(stmt);
  if (!block.excluded && block.active) block.data.NUMQRYROWS += static_cast<int32_t>(rows);
}

void CLI_cscNoteReply(cliStmt& stmt) {
  // The communication layer reports no network or server times: they reach the monitor as 0. A
  // server that identifies the statement does so in the reply to its execution; the bytes wait
  // in the record until the completion turns them into text.
  const zn8UCinterface* uci = stmt.pDbcInfo->pConHandle.get();
  cliCscStmtInfo& block = blockOf(stmt);
  if (!uci || uci->statementIdentifier.empty() || !block.active) return;
  cliCscStmtData& data = block.data;
  const size_t length = std::min(uci->statementIdentifier.size(), sizeof data.STATEMENTID);
  std::memcpy(data.STATEMENTID, uci->statementIdentifier.data(), length);
  data.identifierLength = static_cast<int32_t>(length);
}

void CLI_cscStmtCloseCursor(cliStmt& stmt, int32_t apiFunction) {
  // The more-results call reports itself.
  if (apiFunction == SQL_API_SQLMORERESULTS) return;
  CLI_cscStmtComplete(stmt, true);
  if (apiFunction == apiExecDirect || apiFunction == apiExecute) {
    CLI_cscStmtStart(stmt, static_cast<int16_t>(apiFunction));
  }
}

void CLI_cscStmtCompleteAll(cliDbc& dbc, bool rolledBack) {
  for (const Owned<cliStmt>& stmt : dbc.stmtSlots) {
    if (!stmt) continue;
    const bool open = stmt->isCursorOpen();
    if (!rolledBack && open && stmt->stmtOptions.stmtDefaultWord.has(CursorAttr::WithHold))
      continue;
    CLI_cscStmtComplete(*stmt, !open);
  }
}

void CLI_cscNoteTxnEnd(cliDbc& dbc) {
  if (dbc.csc) dbc.csc->endPending = true;
}

void CLI_cscTxnStart(cliDbc& dbc) {
  const MonitorLibrary* library = monitorLibrary();
  cscConnInfo* csc = dbc.csc.get();
  if (!library || !csc) return;
  if (!csc->txnOpen && csc->connectionId != -1) {
    int32_t state = 0;
    int64_t mask = 0;
    int64_t flags = 0;
    // After a failure the state that the result rule left stands: -3 must keep the connection off.
    if (csc->state.load() == CscState::Ask &&
        CLI_cscCheckMonitorRc(dbc, library->isMonitorEnabled(csc->connectionId, &state, &flags,
                                                             &mask, nullptr, nullptr, -1))) {
      csc->state = static_cast<CscState>(state);
      csc->identityMask = mask;
    }
    bool filled = CLI_cscIsActive(dbc) && fillTxnData(dbc, *csc);
    // The record carries what the monitor has just pushed down. A record that can't be filled
    // sends no event, while the unit of work still opens.
    if (filled && CLI_cscPushDownClientInfo(dbc)) filled = fillTxnData(dbc, *csc);
    if (filled) {
      state = static_cast<int32_t>(csc->state.load());
      mask = csc->identityMask;
      if (CLI_cscCheckMonitorRc(
              dbc, library->txnStart(csc->connectionId, &csc->txn, &state, &mask, &flags))) {
        csc->state = static_cast<CscState>(state);
        csc->identityMask = mask;
        csc->identityFlags = flags;
      }
    }
  }
  csc->txnOpen = true;
  csc->endPending = false;
}

void CLI_cscTxnComplete(cliDbc& dbc) noexcept try {
  completeTransaction(dbc);
} catch (const std::exception&) {
  // A commit or rollback has happened whether or not the monitor heard of it.
  if (dbc.csc) dbc.csc->txnOpen = false;
}

}  // namespace zn8
