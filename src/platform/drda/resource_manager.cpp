// The resource manager of the XA connections. Its open connects the handle that the driver lent
// it, declaring the XA manager, and takes the options of the open string; each verb is one SYNCCTL
// on that connection. It keeps the SQLCA of each identifier's last failure for the driver to post.
#include "platform/drda/resource_manager.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/drda/drda.h"
#include "platform/drda/xa.h"
#include "platform/text.h"

namespace zn8 {
namespace {

// Keeps a table, keyed by resource-manager identifier, of the connection handles lent to an XA
// switch, and runs the switch's calls on them. An offer must come before the open, which copies
// the offered parameters, connects without the latch and then marks the entry open. The later
// verbs work on a copy of the entry, so the latch covers the table but not a request in progress.
// Outcomes go back into the entry, where the driver can fetch the SQLCA until a successful close
// or a withdrawal erases it.
struct Resource {
  zn8UCinterface* uci = nullptr;
  const ConnectParameters* offered = nullptr;  // until the open
  bool open = false;
  std::chrono::seconds timeout{0};  // of a branch, from XT=
  sqlca last = emptySqlca();
};

std::mutex resourcesLatch;
Lasting<std::map<int, Resource>> resources;

// Unknown and closed identifiers give nothing.
std::optional<Resource> openResource(int rmid) {
  const std::lock_guard latch(resourcesLatch);
  const auto found = resources->find(rmid);
  if (found == resources->end() || !found->second.open) return std::nullopt;
  return found->second;
}

// Looks the identifier up instead of indexing the map, so an entry withdrawn while its verb ran is
// not created again.
void remember(int rmid, const sqlca& ca) {
  const std::lock_guard latch(resourcesLatch);
  if (const auto found = resources->find(rmid); found != resources->end()) found->second.last = ca;
}

// "KEY=value,KEY=value"; the keys the open takes, and nothing that adds another.
struct OpenOptions {
  std::chrono::seconds timeout{0};
  bool valid = true;
};

// Keys match by exact case, and a repeated XT leaves the last value in force. "DB=x,XT=30" gives
// 30 seconds; an empty item, as in "DB=x,,XT=30", makes the string invalid, while one trailing
// comma is accepted.
OpenOptions readOpenString(std::string_view info) {
  static constexpr std::string_view known[] = {"DB",  "UID", "PWD",  "TPM",
                                               "LCS", "XT",  "NODE", "DBCP"};
  OpenOptions options;
  while (!info.empty()) {
    const size_t comma = info.find(',');
    const std::string_view item = info.substr(0, comma);
    info = comma == std::string_view::npos ? std::string_view() : info.substr(comma + 1);
    const size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    if (equals == std::string_view::npos || std::ranges::find(known, key) == std::end(known)) {
      options.valid = false;
      continue;
    }
    if (key != "XT") continue;
    const std::string_view value = item.substr(equals + 1);
    int32_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole value must be a number: "30x" stops the parse at the x, and an empty value is an
    // error too.
    if (error != std::errc() || end != value.data() + value.size() || seconds < 0) {
      options.valid = false;
    }
    options.timeout = std::chrono::seconds(seconds);
  }
  return options;
}

int openResourceManager(const char* info, int rmid, long) {
  const OpenOptions options = readOpenString(info ? info : "");
  if (!options.valid) return XAER_INVAL;
  zn8UCinterface* uci = nullptr;
  ConnectParameters parameters;
  {
    const std::lock_guard latch(resourcesLatch);
    const auto found = resources->find(rmid);
    // The offer is used up by one open, so a second open without a new offer ends here.
    if (found == resources->end() || !found->second.offered) return XAER_INVAL;
    uci = found->second.uci;
    parameters = *found->second.offered;
  }
  parameters.xa = true;
  sqlca ca = emptySqlca();
  const Zrc code = sqleUCappConnect(*uci, parameters, ca);
  const std::lock_guard latch(resourcesLatch);
  Resource& resource = (*resources)[rmid];
  // Cleared on failure as well, because the parameters are borrowed only until this call returns.
  resource.offered = nullptr;
  if (failed(code) || ca.sqlcode < 0) {
    // The entry stays in the table unopened, so the driver can still read why the connect failed.
    resource.last = ca;
    return XAER_RMERR;
  }
  resource.open = true;
  resource.timeout = options.timeout;
  resource.last = ca;
  return XA_OK;
}

int closeResourceManager(const char*, int rmid, long) {
  const auto resource = openResource(rmid);
  if (!resource) return XAER_RMFAIL;
  sqlca ca = emptySqlca();
  const Zrc code = sqleUCappConnectReset(*resource->uci, ca, DisconnectMode::Rollback);
  // On failure the entry stays open and keeps the SQLCA, so the close can be called again.
  if (failed(code)) {
    remember(rmid, ca);
    return XAER_RMERR;
  }
  // Takes the latch itself; std::mutex is not recursive, so no caller may hold it here.
  xaWithdrawConnection(rmid);
  return XA_OK;
}

int runVerb(XaSync type, XID* xid, int rmid, long flags, std::span<XID> recovered = {}) {
  const auto resource = openResource(rmid);
  if (!resource) return XAER_RMFAIL;
  sqlca ca = emptySqlca();
  const int32_t code = drdaXaSync(*resource->uci, type, xid, static_cast<int32_t>(flags), recovered,
                                  resource->timeout, ca);
  remember(rmid, ca);  // what the driver asks after this verb is of this verb
  return code;
}

// The switch's function pointers have no argument for the kind of verb, so each kind gets its own
// instantiation.
template <XaSync type>
int verb(XID* xid, int rmid, long flags) {
  return runVerb(type, xid, rmid, flags);
}

int recover(XID* xids, long count, int rmid, long flags) {
  constexpr long scanFlags = TMSTARTRSCAN | TMENDRSCAN;
  if ((flags & ~scanFlags) != 0) {
    // The longest text fits: 12 characters, 16 hex digits of a 64-bit long, 27 more and the
    // terminator make 56.
    char fault[64];
    std::snprintf(fault, sizeof fault, "the flags 0x%lX are not those of a recover", flags);
    remember(rmid, xaRefusal(XAER_INVAL, fault));
    return XAER_INVAL;
  }
  // A null list is accepted with a count of 0, which gives an empty span.
  if (count < 0 || (count > 0 && xids == nullptr)) {
    remember(rmid, xaRefusal(XAER_INVAL, "the list of XIDs is not valid for its count"));
    return XAER_INVAL;
  }
  return runVerb(XaSync::Recover, nullptr, rmid, flags,
                 std::span<XID>(xids, static_cast<size_t>(count)));
}

// Every verb here finishes before it returns.
int complete(int*, int*, int, long) { return XAER_PROTO; }

constexpr XaSwitch ownSwitch{
    .name = "zn8cli",
    .flags = 0,
    .version = 0,
    .xa_open = openResourceManager,
    .xa_close = closeResourceManager,
    .xa_start = verb<XaSync::Start>,
    .xa_end = verb<XaSync::End>,
    .xa_rollback = verb<XaSync::Rollback>,
    .xa_prepare = verb<XaSync::Prepare>,
    .xa_commit = verb<XaSync::Commit>,
    .xa_recover = recover,
    .xa_forget = verb<XaSync::Forget>,
    .xa_complete = complete,
};

}  // namespace

const XaSwitch* const zn8xaSwitch = &ownSwitch;

// Replaces any entry the identifier had, which resets its open mark, timeout and SQLCA.
void xaOfferConnection(int rmid, zn8UCinterface& uci, const ConnectParameters& parameters) {
  const std::lock_guard latch(resourcesLatch);
  (*resources)[rmid] = {.uci = &uci, .offered = &parameters};
}

void xaWithdrawConnection(int rmid) {
  const std::lock_guard latch(resourcesLatch);
  resources->erase(rmid);
}

void xaForgetHandle(const zn8UCinterface& uci) noexcept {
  const std::lock_guard latch(resourcesLatch);
  std::erase_if(*resources, [&](const auto& entry) { return entry.second.uci == &uci; });
}

bool zn8XaGetInfo(int rmid, int kind, sqlca& ca) {
  const std::lock_guard latch(resourcesLatch);
  const auto found = resources->find(rmid);
  // The entry need not be open, and on false the caller's SQLCA is left untouched.
  if (kind != 0 || found == resources->end()) return false;
  ca = found->second.last;
  return true;
}

}  // namespace zn8
