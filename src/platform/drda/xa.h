// The XA verbs on the wire: SYNCCTL with a synchronisation type, answered by SYNCCRD.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "platform/sqlca.h"
#include "zn8xa.h"

namespace zn8 {

struct zn8UCinterface;

enum class XaSync : uint8_t {
  Prepare = 0x01,
  Commit = 0x03,
  Rollback = 0x04,
  Forget = 0x06,
  Start = 0x09,
  End = 0x0B,
  Recover = 0x0C,
};

// Runs one verb on the connection; the server's XA code, or XAER_RMFAIL when the connection was
// lost or the server refused the command, with the reason in `ca`. Recover writes up to
// `recovered.size()` XIDs and returns how many the server has.
int32_t drdaXaSync(zn8UCinterface& uci, XaSync type, const XID* xid, int32_t flags,
                   std::span<XID> recovered, std::chrono::seconds timeout, sqlca& ca);

}  // namespace zn8
