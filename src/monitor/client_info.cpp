// Client information that the application sets itself, by connection attribute or by calling
// WLM_SET_CLIENT_INFO, as the monitor learns it.
#include <cstring>

#include "blocks/handles.h"
#include "blocks/monitor.h"
#include "monitor/library.h"
#include "monitor/monitor.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr ClientInfo kinds[cscConnInfo::clientInfoKinds] = {
    ClientInfo::UserId, ClientInfo::WrkstnName, ClientInfo::ApplName, ClientInfo::AcctStr};

// The value that a call gives a register, before the call has succeeded.
struct Pending {
  std::optional<String> value;  // nothing: the call leaves the register alone
  bool isNull = false;
};
using PendingValues = std::array<Pending, cscConnInfo::clientInfoKinds>;

// The application's length and indicator words need not be aligned.
SQLLEN lengthAt(const SQLLEN* word) {
  SQLLEN value = 0;
  std::memcpy(&value, word, sizeof value);
  return value;
}

bool isRegister(int32_t position) {
  return position >= 1 && position <= static_cast<int32_t>(cscConnInfo::clientInfoKinds);
}

// A parameter's value as the application bound it, in the connection's code page; nothing when
// it can't be read before the call runs (data at execution, a type that isn't text).
std::optional<String> boundText(const cliStmt& stmt, int32_t marker) {
  const cliDescriptor& apd = *stmt.pAPD;
  if (marker >= static_cast<int32_t>(apd.app.size())) return std::nullopt;
  const cliAppDescRecord& record = apd.app[static_cast<size_t>(marker)];
  const bool wide = record.CType == CLI_CTYPE_INDEX::WChar;
  if (record.CType != CLI_CTYPE_INDEX::Char && !wide) return std::nullopt;
  const BoundValue bound = apd.addressesOf(record, 0);
  if (!bound.data) return std::nullopt;
  SQLLEN length = bound.octetLength ? lengthAt(bound.octetLength) : SQL_NTS;
  if (bound.indicator && lengthAt(bound.indicator) == SQL_NULL_DATA) return String();
  const auto* bytes = reinterpret_cast<const char*>(bound.data);
  if (length == SQL_NTS) {
    if (!wide) {
      length = static_cast<SQLLEN>(strnlen(bytes, static_cast<size_t>(record.iBufferLength)));
    } else {
      length = 0;
      while (length + 1 < record.iBufferLength && (bytes[length] != 0 || bytes[length + 1] != 0))
        length += 2;
    }
  }
  if (length < 0) return std::nullopt;
  const std::string_view text(bytes, static_cast<size_t>(length));
  if (!wide) return String(text);
  return convertText(text, stmt.pDbcInfo->cpUnicode, stmt.pDbcInfo->cpLocalChar);
}

// What the call's literals and markers give each register; nothing when an argument can't be
// captured, so that a value the monitor can't know is never reported as current.
std::optional<PendingValues> pendingValues(const cliStmt& stmt) {
  const ClientInfoArguments& arguments = stmt.clientInfoArgs;
  if (arguments.captureFailed) return std::nullopt;
  PendingValues pending;
  for (const ClientInfoArguments::Value& value : arguments.values) {
    if (!isRegister(value.position)) continue;
    Pending& slot = pending[static_cast<size_t>(value.position - 1)];
    slot.isNull = value.isNull;
    if (!value.isNull) slot.value = value.text;
  }
  for (size_t marker = 0; marker < arguments.markerPositions.size(); ++marker) {
    const int32_t position = arguments.markerPositions[marker];
    if (!isRegister(position)) continue;
    Pending& slot = pending[static_cast<size_t>(position - 1)];
    auto value = boundText(stmt, static_cast<int32_t>(marker) + 1);
    if (!value) return std::nullopt;
    const cliAppDescRecord& record = stmt.pAPD->app[marker + 1];
    const BoundValue bound = stmt.pAPD->addressesOf(record, 0);
    slot.isNull = bound.indicator && lengthAt(bound.indicator) == SQL_NULL_DATA;
    if (!slot.isNull) slot.value = std::move(*value);
  }
  return pending;
}

}  // namespace

void CLI_cscCopyClientInfo(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.csc || !stmt.fClientInfoCall) return;
  const std::optional<PendingValues> pending = pendingValues(stmt);
  if (!pending) return;
  cscConnInfo& csc = *dbc.csc;
  for (size_t k = 0; k < pending->size(); ++k) {
    const Pending& value = (*pending)[k];
    if (value.isNull || !value.value) continue;
    csc.clientInfo[k] = *value.value;
    csc.clientInfoFromCall[k] = true;
    csc.changedForPushdown = true;
  }
}

void CLI_cscNoteClientInfoSet(cliDbc& dbc, ClientInfo item) {
  if (!dbc.csc) return;
  for (size_t k = 0; k < std::size(kinds); ++k) {
    if (kinds[k] != item) continue;
    dbc.csc->clientInfoFromCall[k] = false;
    dbc.csc->changedForPushdown = true;
  }
}

std::string_view CLI_cscClientInfo(const cliDbc& dbc, size_t kind) {
  const cscConnInfo& csc = *dbc.csc;
  if (csc.clientInfoFromCall.at(kind)) return csc.clientInfo.at(kind);
  const cliConnectOptions& options = dbc.options;
  constexpr String cliConnectOptions::*fields[] = {
      &cliConnectOptions::pszInfoUserid, &cliConnectOptions::pszInfoWrkstnName,
      &cliConnectOptions::pszInfoApplName, &cliConnectOptions::pszInfoAcctStr};
  return options.*fields[kind];
}

}  // namespace zn8
