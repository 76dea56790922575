// Making records from the driver's messages, internal return codes and SQLCAs.
#include <algorithm>

#include "diag/internal.h"
#include "platform/drda/drda.h"
#include "platform/sqlcode.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

// Turns a message number, an internal code or an SQLCA into a record of a diagnostic area. Codes
// that stand for a message go straight to postMessage; the others are made into an SQLCA, which
// passes through findCause, conditionOf and postCondition to appendRecord. Running out of memory
// is thrown as std::bad_alloc below postMessage and postCondition. The noexcept functions catch
// it, so their callers must be ready for a null record, while postCondition lets it through to its
// caller.
constexpr int32_t firstErrorMessage = 100;
constexpr int32_t conversionNotAvailable = -332;

// The message that an internal code stands for, if it stands for one.
std::optional<Msg> messageOf(Zrc code) {
  // A warning's reason is the message number itself. Reasons of errors count from 1 and are moved
  // up behind the warnings: reason 1 becomes message 100 and reason 5 becomes 104.
  if (isWarning(code)) return static_cast<Msg>(reasonOf(code));
  if (classOf(code) == errorClass) return static_cast<Msg>(reasonOf(code) + firstErrorMessage - 1);
  // Only codes that are neither warnings nor of errorClass get this far. The component is taken
  // off first, so the same condition matches whichever component raised it.
  if (withoutComponent(code) == Zrc::PoolExhausted) return Msg::OutOfMemory;
  if (withoutComponent(code) == Zrc::InvalidValue) return Msg::ErrorInAssignment;
  return std::nullopt;
}

cliDiagRecord* postMessage(Msg message, bool warning, cliDiagArea& area, int64_t row,
                           int32_t column, Ordering ordering) noexcept {
  cliDiagRecord record;
  record.iRowNumber = row;
  record.iColumnNumber = column;
  record.iMsgNo = message;
  record.fWarning = warning;
  try {
    return &appendRecord(area, std::move(record), ordering);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// An SQLCA that was made from an internal code adds nothing to that code's own record.
cliDiagRecord* findCause(cliDiagArea& area, const sqlca& ca) {
  // sqlerrd[0] is read in two ways: as an internal code that messageOf translates, and below as a
  // message number as it stands. A record for message 104 is thus found by the error code with
  // reason 5 and by a plain 104.
  const Msg cause = messageOf(static_cast<Zrc>(ca.sqlerrd[0])).value_or(Msg::None);
  for (cliDiagRecord& record : area.records) {
    // Records that hold a condition are passed over, so two SQLCAs are not merged here, even when
    // they are equal.
    if (record.condition) continue;
    if (record.iMsgNo == cause || static_cast<int32_t>(record.iMsgNo) == ca.sqlerrd[0]) {
      return &record;
    }
  }
  return nullptr;
}

// Five digits and capital letters; anything else that a server sends in its place is no SQLSTATE
// that an application could read.
bool isSqlstate(std::string_view sqlstate) {
  return sqlstate.size() == 5 && std::ranges::all_of(sqlstate, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
         });
}

// The caller's SQLSTATE goes before the one in the SQLCA. A blank one is handed on as it is; a
// malformed one is replaced by the sign of the SQLCODE. For example, "42s02" fails on its small
// letter and becomes HY000 with SQLCODE -204, but 01000 with 0 or +100.
std::string_view sqlstateFor(const sqlca& ca, std::string_view given) {
  constexpr std::string_view generalWarning = "01000";
  constexpr std::string_view generalError = "HY000";
  const std::string_view sqlstate = given.empty() ? sqlstateOf(ca) : given;
  const bool blank = sqlstate.empty() || sqlstate[0] == ' ' || sqlstate[0] == '\0';
  if (blank || isSqlstate(sqlstate)) return sqlstate;
  return ca.sqlcode < 0 ? generalError : generalWarning;
}

cliCondition conditionOf(const sqlca& ca, std::string_view sqlstate, const cliDiagArea& area) {
  cliCondition condition;
  condition.ca = ca;
  setField(condition.szSqlState, sqlstateFor(ca, sqlstate));
  const zn8UCinterface* uci = area.pDbc != nullptr ? area.pDbc->pConHandle.get() : nullptr;
  // The tokens are kept in UTF-8, which holds whatever the server sent, for a UTF-16 caller.
  if (uci != nullptr && uci->codePages.mixed != 0) {
    condition.tokens = drdaWholeTokensInUtf8(*uci, ca);
    // The code page must name the encoding of the tokens stored beside it, so each branch sets the
    // two together.
    condition.iCodePage = cpUtf8;
    return condition;
  }
  condition.tokens = uci != nullptr ? drdaWholeTokens(*uci, ca) : tokensOf(ca);
  // codePagesOf reads the environment when there is no connection, so it may be called only when
  // one is set. Otherwise iCodePage keeps its initial value.
  if (area.pEnv != nullptr) condition.iCodePage = codePagesOf(area).narrow;
  return condition;
}

}  // namespace

cliDiagRecord* CLI_errPostMsg(Msg message, cliDiagArea& area, int64_t row, int32_t column,
                              Ordering ordering) noexcept {
  const auto number = static_cast<int32_t>(message);
  // Numbers 1 to 99 are warnings; 0 and those from 100 up are errors.
  return postMessage(message, number > 0 && number < firstErrorMessage, area, row, column,
                     ordering);
}

// Notes a message that postOwedMessages posts later. Slots fill from the front, so the first empty
// one ends the search for a duplicate. When other messages hold every slot, the new one is
// dropped.
void CLI_errOweMsg(cliDiagArea& area, Msg message) noexcept {
  for (Msg& owed : area.owedMessages) {
    if (owed == message) return;
    if (owed == Msg::None) {
      owed = message;
      return;
    }
  }
}

void postOwedMessages(cliDiagArea& area) noexcept {
  for (Msg& owed : area.owedMessages) {
    // The slot is emptied before the message is posted, so a second call doesn't post it again.
    if (owed != Msg::None) CLI_errPostMsg(std::exchange(owed, Msg::None), area);
  }
}

cliDiagRecord* CLI_errPostMsg(Zrc code, cliDiagArea& area, int64_t row, int32_t column,
                              Ordering ordering) noexcept {
  if (const auto message = messageOf(code)) {
    // Here the code itself says whether it is a warning; the message number isn't consulted.
    return postMessage(*message, isWarning(code), area, row, column, ordering);
  }
  sqlca ca = emptySqlca();
  sqlzRcToSqlca(ca, "SQLCLIER", code);
  return CLI_errPostSqlca(ca, area, row, column, ordering);
}

cliDiagRecord* postCondition(cliCondition&& condition, cliDiagArea& area, int64_t row,
                             int32_t column, Ordering ordering) {
  cliDiagRecord record;
  record.iRowNumber = row;
  record.iColumnNumber = column;
  // Zero and positive SQLCODEs count as warnings. This is read before the condition is moved into
  // the record.
  record.fWarning = condition.ca.sqlcode >= 0;
  record.condition = make<cliCondition>(std::move(condition));
  return &appendRecord(area, std::move(record), ordering);
}

cliDiagRecord* CLI_errPostSqlca(const sqlca& ca, cliDiagArea& area, int64_t row, int32_t column,
                                Ordering ordering, std::string_view sqlstate) noexcept {
  if (isTracing()) CLI_utlTraceSqlca(ca);
  // When a cause is found, its record comes back unchanged: the row, column, ordering and SQLSTATE
  // given here are not used.
  if (cliDiagRecord* cause = findCause(area, ca)) return cause;
  try {
    return postCondition(conditionOf(ca, sqlstate, area), area, row, column, ordering);
  } catch (const std::bad_alloc&) {
    // Posts a plain message record in place of the condition. That needs memory too, so the result
    // can still be null.
    return CLI_errPostMsg(Msg::OutOfMemory, area, row, column, ordering);
  }
}

sqlca CLI_errInitSqlca(std::string_view module, int32_t sqlcode) {
  sqlca ca;
  sqlzSqlcodeToSqlca(ca, module, sqlcode);
  return ca;
}

void CLI_errPostCodepageError(cliDiagArea& area, uint32_t source, uint32_t target) noexcept {
  sqlca ca;
  sqlzSqlcodeToSqlca(ca, "CLICONCP", conversionNotAvailable,
                     {std::to_string(source), std::to_string(target), ""});
  setField(ca.sqlcaid, "sqlacmpd");
  // latestSqlca falls back on this copy for a handle that isn't a statement when no record holds a
  // condition. The identifier is set before the copy, so both carry it.
  if (area.pDbc != nullptr) area.pDbc->sqlcaConn = ca;
  CLI_errPostSqlca(ca, area);
}

void postTextProblem(cliDiagArea& area, const TextOutcome& outcome) noexcept {
  using Problem = TextOutcome::Problem;
  switch (outcome.problem) {
    case Problem::None: return;
    case Problem::BadLength: CLI_errPostMsg(Msg::InvalidLength, area); return;
    case Problem::CodePage: CLI_errPostCodepageError(area, outcome.source, outcome.target); return;
    case Problem::Cut: {
      cliDiagRecord* record =
          CLI_errPostMsg(Msg::DataTruncated, area, SQL_NO_ROW_NUMBER, SQL_NO_COLUMN_NUMBER);
      // Where the text was converted, the record says how much of it the buffer took.
      if (record && outcome.source != outcome.target) {
        record->iBytesProcessed = static_cast<int32_t>(outcome.consumed);
      }
      return;
    }
  }
}

}  // namespace zn8
