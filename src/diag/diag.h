// Posting diagnostics on a handle. Posting never throws: without memory nothing is posted. A record
// that is returned stays where it is until the area changes again.
#pragma once

#include "blocks/diag.h"
#include "blocks/scan.h"
#include "blocks/text.h"
#include "platform/zrc.h"

namespace zn8 {

// The longest name of a procedure of the application's own that returns message texts.
inline constexpr size_t longestMessageProcedure = 60;

struct cliStmt;
struct zn8UCdiagnosticsInfo;
struct sqleuTransportPoolGroup;

inline constexpr int64_t unknownRow = SQL_ROW_NUMBER_UNKNOWN;
inline constexpr int32_t unknownColumn = SQL_COLUMN_NUMBER_UNKNOWN;

// Whether an error changes places with the first warning.
enum class Ordering : bool { AsPosted, ErrorsFirst };

// ---- Areas ----

void discardRecords(cliDiagArea& area) noexcept;
inline void CLI_errClearDiags(cliDiagArea& area) noexcept {
  if (!area.records.empty()) discardRecords(area);
}
void CLI_errDeleteRecord(cliDiagArea& area, size_t index) noexcept;
// Moves the source's records to the end of the target, which also takes the graver return code.
void CLI_errMergeDiags(cliDiagArea& target, cliDiagArea& source);
// Whether the area already reports this SQLCODE for that row and column.
bool CLI_errFindSqlcaRecord(const cliDiagArea& area, const sqlca& ca, int64_t row, int64_t column);

// ---- The driver's own conditions ----

cliDiagRecord* CLI_errPostMsg(Msg message, cliDiagArea& area, int64_t row = unknownRow,
                              int32_t column = unknownColumn,
                              Ordering ordering = Ordering::ErrorsFirst) noexcept;
// A record for `area` that can't be posted while another call has it; each message is owed once.
void CLI_errOweMsg(cliDiagArea& area, Msg message) noexcept;
// Whether a record is owed to `area`. Owed messages fill the slots from the first, so an empty
// first slot means none is, the case of nearly every call.
inline bool CLI_errHasOwedMsgs(const cliDiagArea& area) noexcept {
  return area.owedMessages[0] != Msg::None;
}
// Posts the records owed to `area`, in the order of their refusals.
void postOwedMessages(cliDiagArea& area) noexcept;
inline void CLI_errPostOwedMsgs(cliDiagArea& area) noexcept {
  if (CLI_errHasOwedMsgs(area)) postOwedMessages(area);
}

cliDiagRecord* CLI_errPostMsg(Zrc code, cliDiagArea& area, int64_t row = unknownRow,
                              int32_t column = unknownColumn,
                              Ordering ordering = Ordering::ErrorsFirst) noexcept;

// What a record is about: a row and a column, or neither.
struct RecordPlace {
  int64_t row = unknownRow;
  int32_t column = unknownColumn;
};

inline SQLRETURN fail(cliDiagArea& area, Msg message, RecordPlace place = {}) noexcept {
  CLI_errPostMsg(message, area, place.row, place.column);
  return SQL_ERROR;
}
inline SQLRETURN fail(cliDiagArea& area, Zrc code) noexcept {
  CLI_errPostMsg(code, area);
  return SQL_ERROR;
}
inline SQLRETURN warn(cliDiagArea& area, Msg message) noexcept {
  CLI_errPostMsg(message, area);
  return SQL_SUCCESS_WITH_INFO;
}

// What an SQLCA's warning flag holds when it is set.
inline constexpr char warningFlag = 'W';

// An SQLCA for an SQLCODE that the driver raises; with tokens, see platform/sqlcode.h.
sqlca CLI_errInitSqlca(std::string_view module, int32_t sqlcode);
void CLI_errPostCodepageError(cliDiagArea& area, uint32_t source, uint32_t target) noexcept;

// Posts what went wrong in a read or a write of application text: HY090 for a bad length, the
// code page's error, or 01004 for a cut, which names the bytes converted into the buffer.
void postTextProblem(cliDiagArea& area, const TextOutcome& outcome) noexcept;
// Posts what a read or a write of application text came to, and gives its return code.
inline SQLRETURN postText(cliDiagArea& area, const TextOutcome& outcome) noexcept {
  if (outcome.problem != TextOutcome::Problem::None) postTextProblem(area, outcome);
  return outcome.rc();
}

// By the environment's ODBC version; "xxxxx" for a message that has none.
std::string_view CLI_errSqlstateByMsgNo(const cliEnv* env, Msg message);
std::string_view CLI_errGetSqlstate(const cliDiagArea& area, const cliDiagRecord& record);
int32_t nativeErrorOf(const cliDiagRecord& record);

// ---- Conditions reported with an SQLCODE ----

// Posts the SQLCA as it is; with its own SQLSTATE unless another is given.
cliDiagRecord* CLI_errPostSqlca(const sqlca& ca, cliDiagArea& area, int64_t row = unknownRow,
                                int32_t column = unknownColumn,
                                Ordering ordering = Ordering::ErrorsFirst,
                                std::string_view sqlstate = {}) noexcept;

// Operations that are not statements, as the mapping of SQLCODEs to SQLSTATEs knows them.
inline constexpr StmtType disconnectOperation{4};
inline constexpr StmtType administrativeOperation = StmtType::AlterTable;

struct ServerErrorContext {
  StmtType kind = StmtType::Undefined;
  int64_t row = unknownRow;
  bool cancelled = false;
  std::optional<bool> ignoreWarnings = {};  // the connection's IgnoreWarnings unless given
  Ordering ordering = Ordering::ErrorsFirst;
};

// Posts a condition under the SQLSTATE and the warning rules of the area's connection. Gives
// SQL_ERROR, SQL_SUCCESS_WITH_INFO, or SQL_SUCCESS when there is nothing to report.
SQLRETURN CLI_errPostServerError(sqlca& ca, cliDiagArea& area, ServerErrorContext context = {});
// The same for one element of a diagnostics block, of which the record keeps a copy.
SQLRETURN CLI_errPostServerError(const zn8UCdiagnosticsInfo& info, size_t index, cliDiagArea& area,
                                 ServerErrorContext context = {});

// Give warning flags an SQLCODE: on a Velmoran server, and on any other.
void CLI_utlMapSqlwarnToSqlca(sqlca& ca, StmtType kind);
void CLI_utlMapSqlwarnByTable(sqlca& ca);
// Posts what the warning flags or a positive SQLCODE report, if anything.
SQLRETURN CLI_utlPostSqlwarnDiags(sqlca& ca, cliDiagArea& area, ServerErrorContext context = {});

// ---- Texts ----

enum class TextMode {
  Normal,
  Local,      // never asks the server
  Secondary,  // describes the code in the first SQLERRD
};

// The whole text of a record, in UTF-8.
String CLI_errGetMsgText(cliDiagArea& area, cliDiagRecord& record,
                         TextMode mode = TextMode::Normal);

// ---- The transport pool's metrics ----

// One line of the group's counters, and one of each of its members', separated by semicolons.
String CLI_miscFormatGroupMetrics(const sqleuTransportPoolGroup& group);
String CLI_miscFormatMemberMetrics(const sqleuTransportPoolGroup& group);
// The metrics of the first active pool of the connection's target: its group's line (selector 1)
// or its members' (2), any other an empty text. 0; -1 without a link to a server, or when the
// collection fails (the connection's SQLCA says why); `noActiveGroup` when no pool is active.
inline constexpr int noActiveGroup = 1;
int CLI_miscGetTransportPoolMetrics(cliDbc& dbc, int32_t selector, String& text);

}  // namespace zn8
