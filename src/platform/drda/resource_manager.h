// The resource manager of the XA connections: a switch of the X/Open form over the connections
// that the driver lends it, one per resource-manager identifier.
#pragma once

#include <cstdint>

#include "platform/drda/connect_parameters.h"
#include "platform/sqlca.h"
#include "zn8xa.h"

namespace zn8 {

struct zn8UCinterface;

struct XaSwitch {
  char name[32];
  long flags;
  long version;
  int (*xa_open)(const char* info, int rmid, long flags);
  int (*xa_close)(const char* info, int rmid, long flags);
  int (*xa_start)(XID* xid, int rmid, long flags);
  int (*xa_end)(XID* xid, int rmid, long flags);
  int (*xa_rollback)(XID* xid, int rmid, long flags);
  int (*xa_prepare)(XID* xid, int rmid, long flags);
  int (*xa_commit)(XID* xid, int rmid, long flags);
  int (*xa_recover)(XID* xids, long count, int rmid, long flags);
  int (*xa_forget)(XID* xid, int rmid, long flags);
  int (*xa_complete)(int* handle, int* result, int rmid, long flags);
};

// The switch of this process, written once before any call.
extern const XaSwitch* const zn8xaSwitch;

// Lends the resource manager the handle that its open connects, and how; the parameters are
// borrowed until the open returns.
void xaOfferConnection(int rmid, zn8UCinterface& uci, const ConnectParameters& parameters);
// The identifier names no connection any more; its verbs answer XAER_RMFAIL.
void xaWithdrawConnection(int rmid);
// A handle that goes takes its identifier with it.
void xaForgetHandle(const zn8UCinterface& uci) noexcept;
// The SQLCA of the identifier's last failure (kind 0); false when the identifier is unknown.
bool zn8XaGetInfo(int rmid, int kind, sqlca& ca);

}  // namespace zn8
