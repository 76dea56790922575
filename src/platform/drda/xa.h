// The XA verbs on the wire: SYNCCTL with a synchronisation type, answered by SYNCCRD.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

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

// An SQLCA that reports XA code `code` in words, with what the verb was given where it was at
// fault: "the flags 0x12345 are not those of a recover".
sqlca xaRefusal(int32_t code, std::string_view fault = {});

// Runs one verb on the connection; the server's XA code, or XAER_RMFAIL when the connection was
// lost or the server refused the command, with the reason in `ca`. Recover writes up to
// `recovered.size()` XIDs and returns how many the server has.
int32_t drdaXaSync(zn8UCinterface& uci, XaSync type, const XID* xid, int32_t flags,
                   std::span<XID> recovered, std::chrono::seconds timeout, sqlca& ca);

}  // namespace zn8
