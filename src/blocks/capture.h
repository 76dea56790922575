// What client optimization keeps in a connection, and the static capture in a statement.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/os/memory.h"

namespace zn8 {

struct cliCoCaptureDoc;
struct cliCoLogFile;

// What a connection keeps of client optimization.
struct cliCoConnInfo {
  bool literalSubstitution = false;  // literals of the statements become parameter markers
  cliCoCaptureDoc* document = nullptr;
  cliCoLogFile* log = nullptr;  // shared with the other connections that name its file
  int32_t traceLevel = 0;       // the categories of lines written to it
};

// A query that the statement holds for the capture document: another handle's cursor on the same
// query is captured apart.
struct CoStmtUse {
  int32_t isolation;
  String text;  // its own copy
};

// The statement's record in its connection's static capture data. The data may go before the
// statement does (a capture that failed, a disconnect), so the link names the data it belongs to.
struct StmtCapture {
  static constexpr int32_t noRecord = -1;
  uint64_t capDataId = 0;  // of the capture data that holds the record
  int32_t iCapRecord = noRecord;
  // The text that the capture document gives in place of the statement's, sent when not empty.
  String pszReplacementSql;
  std::optional<CoStmtUse> coCaptureUse;
  // SQL_ATTR_DISABLE_CAPTURE: the client optimization's capture records none of its statements.
  bool captureDisabled = false;

  bool linked() const { return iCapRecord != noRecord; }
};

}  // namespace zn8
