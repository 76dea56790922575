// Client information, between the connection's options and the protocol layer.
#include "request/client_info.h"

#include "blocks/handles.h"
#include "platform/drda/drda.h"

namespace zn8 {
namespace {

// Keeps each piece of client information in two places, a string among the connection's options
// and a setting of the protocol layer, paired by a table. Reads ask the protocol layer alone. A
// set always writes the option, and the protocol layer too once there is a handle;
// CLI_utlSetClientInfoFromEnv later hands over options set before that.
struct Item {
  ClientInfo item;
  ClientInfoType type;
  String cliConnectOptions::*value;
};

constexpr Item items[] = {
    {ClientInfo::UserId, ClientInfoType::UserId, &cliConnectOptions::pszInfoUserid},
    {ClientInfo::WrkstnName, ClientInfoType::Workstation, &cliConnectOptions::pszInfoWrkstnName},
    {ClientInfo::ApplName, ClientInfoType::Application, &cliConnectOptions::pszInfoApplName},
    {ClientInfo::AcctStr, ClientInfoType::Accounting, &cliConnectOptions::pszInfoAcctStr},
    {ClientInfo::CorrelationToken, ClientInfoType::CorrelationToken,
     &cliConnectOptions::pszInfoCrrtkn},
    {ClientInfo::DebugInfo, ClientInfoType::DebugInfo, &cliConnectOptions::pszClientDebugInfo},
};

// The search result is dereferenced directly, so a new ClientInfo value needs its row in the table
// first.
const Item& rowOf(ClientInfo item) { return *std::ranges::find(items, item, &Item::item); }

}  // namespace

std::string_view CLI_utlGetClientInfo(const cliDbc& dbc, ClientInfo item) {
  constexpr size_t maxLength = 255;
  if (!dbc.pConHandle) return {};
  return sqle_qry_info_opt(*dbc.pConHandle, rowOf(item).type).substr(0, maxLength);
}

void CLI_utlSetClientInfo(cliDbc& dbc, ClientInfo item, std::string_view value) {
  const Item& row = rowOf(item);
  if (dbc.pConHandle) sqle_set_info_opt(*dbc.pConHandle, row.type, value);
  dbc.options.*row.value = value;
}

void CLI_utlSetClientInfoFromEnv(cliDbc& dbc) {
  if (!dbc.can(Capability::ClientInfo)) return;
  Flags<ClientInfo> wanted = dbc.options.flClientInfoSet;
  // Clears the flag in a local copy, so the connection's own set still has the workstation name.
  if (dbc.options.fWrkstnNameDefaulted && dbc.fAttach) wanted.clear(ClientInfo::WrkstnName);
  for (const auto& [item, type, value] : items) {
    if (wanted.has(item)) sqle_set_info_opt(*dbc.pConHandle, type, dbc.options.*value);
  }
}

}  // namespace zn8
