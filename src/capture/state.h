// What the static capture keeps in a statement.
#pragma once

#include <cstdint>

namespace zn8 {

// The statement's record in its connection's static capture data. The data may go before the
// statement does (a capture that failed, a disconnect), so the link names the data it belongs to.
struct StmtCapture {
  static constexpr int32_t noRecord = -1;
  uint64_t capDataId = 0;  // of the capture data that holds the record
  int32_t iCapRecord = noRecord;

  bool linked() const { return iCapRecord != noRecord; }
};

}  // namespace zn8
