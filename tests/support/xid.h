// Transaction branch identifiers for the tests of XA connections and of their coordinators.
#pragma once

#include <zn8xa.h>

#include <cstring>
#include <string_view>

namespace zn8::test {

// A branch named by its format, its global part and its branch part.
inline XID branchXid(long format, std::string_view gtrid, std::string_view bqual = "b") {
  XID xid{};
  xid.formatID = format;
  xid.gtrid_length = long(gtrid.size());
  xid.bqual_length = long(bqual.size());
  std::memcpy(xid.data, gtrid.data(), gtrid.size());
  std::memcpy(xid.data + gtrid.size(), bqual.data(), bqual.size());
  return xid;
}

}  // namespace zn8::test
