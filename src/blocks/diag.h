// The diagnostics that a handle holds between two calls.
#pragma once

#include <array>
#include <optional>

#include "blocks/messages.h"
#include "platform/flags.h"
#include "platform/nls/nls.h"
#include "platform/os/memory.h"
#include "platform/sqlca.h"

namespace zn8 {

struct cliDbc;
struct cliEnv;

using SqlState = std::array<char, 5>;

// What a record keeps of a condition that was reported with an SQLCODE.
struct cliCondition {
  sqlca ca = emptySqlca();
  SqlState szSqlState{};        // as reported to the application, which may differ from the SQLCA's
  CodePage iCodePage = cpUtf8;  // of the tokens
  String tokens;                // whole, where the SQLCA holds 70 bytes of them
  String text;                  // UTF-8: the server's own words, once known
};

struct cliDiagRecord {
  int64_t iRowNumber = SQL_ROW_NUMBER_UNKNOWN;
  int32_t iColumnNumber = SQL_COLUMN_NUMBER_UNKNOWN;
  int32_t iBytesProcessed = 0;
  Msg iMsgNo = Msg::None;
  bool fWarning = false;
  bool fRetrieved = false;        // its text has been built
  std::string_view keyword;       // the connection keyword at fault; a constant text
  String token;                   // what "%1" of a driver's message names, such as a file
  Owned<cliCondition> condition;  // null for a message of the driver
};

// A list whose first records need no allocation, so that running out of memory can be reported.
class cliDiagRecords {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  cliDiagRecord* begin() { return spilled_.empty() ? inline_.data() : spilled_.data(); }
  const cliDiagRecord* begin() const { return spilled_.empty() ? inline_.data() : spilled_.data(); }
  cliDiagRecord* end() { return begin() + count_; }
  const cliDiagRecord* end() const { return begin() + count_; }
  cliDiagRecord& operator[](size_t index) { return begin()[index]; }
  const cliDiagRecord& operator[](size_t index) const { return begin()[index]; }

  void reserve(size_t count);
  cliDiagRecord& append(cliDiagRecord&& record);
  void erase(size_t index) noexcept;
  void clear() noexcept;

 private:
  size_t count_ = 0;
  std::array<cliDiagRecord, 2> inline_;
  Vector<cliDiagRecord> spilled_;  // all the slots, once the inline ones were too few
};

// AppendAPIName and AppendRowColToErrorMessage.
enum class MsgSuffix : uint32_t { ApiName = 0x1, RowAndColumn = 0x2 };

struct cliDiagArea {
  cliDiagRecords records;
  int64_t lRowCount = -1;
  int32_t iApiFunction = 0;  // the SQL_API_ number of the call that the records belong to
  uint32_t iNextRec = 0;     // how many records SQLError has returned
  SQLRETURN sReturnCode = SQL_SUCCESS;
  Flags<MsgSuffix> fMsgSuffix;  // only an environment's and a connection's own are read
  // Calls refused while the area was lent to a running asynchronous call: their records are
  // posted, each once, when that call has returned.
  std::array<Msg, 4> owedMessages{};
  cliEnv* pEnv = nullptr;
  cliDbc* pDbc = nullptr;
};

struct DbcDiagnostics {
  sqlca sqlca2 = emptySqlca();  // SQL_DIAG_SQLCA
  Bytes messageTextBuffer;      // what SQL_DIAG_MESSAGE_TEXT_PTR points to
  // Set through SQL_DIAG_OVERRIDE_SQLSTATE: the next end of a unit of work fails with it.
  String overrideSqlstate;
};

}  // namespace zn8
