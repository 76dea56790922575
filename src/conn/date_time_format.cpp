// The date, time and decimal formats of a midrange server's job, set by a procedure of the server.
// A format asked for as JOB comes back as the one that the job uses.
#include <array>

#include "conn/conn.h"
#include "conn/session.h"
#include "diag/diag.h"
#include "exec/bind.h"
#include "exec/exec.h"
#include "request/request.h"

namespace zn8 {
namespace {

// The five markers stand for the five entries of formatItems, in the same order.
constexpr std::string_view formatProcedure = "CALL SYSJVQ.ZN8CON_FORMAT(?,?,?,?,?)";
constexpr size_t longestName = 10;

// The values are indexes into formatNames, so both lists must keep the same order: Iso is 1 and
// finds "ISO", JobFormat is 10 and finds "JOB".
enum FormatCode : int16_t {
  Iso = 1,
  Usa,
  Eur,
  Jis,
  Mdy,
  Dmy,
  Ymd,
  Jul,
  Hms,
  JobFormat,
};
// Indexes separatorNames in the same way, from Slash at 1 to JobSeparator at 7.
enum SeparatorCode : int16_t { Slash = 1, Dash, Period, Comma, Blank, Colon, JobSeparator };

constexpr std::array<std::string_view, 11> formatNames{"",    "ISO", "USA", "EUR", "JIS", "MDY",
                                                       "DMY", "YMD", "JUL", "HMS", "JOB"};
constexpr std::array<std::string_view, 8> separatorNames{"",      "SLASH", "DASH",  "PERIOD",
                                                         "COMMA", "BLANK", "COLON", "JOB"};

// Each item, the codes that carry a name for it, and the one that asks for the job's own.
struct FormatItem {
  int16_t cliConnectOptions::*field;
  // Chooses the name table. The two kinds of code overlap: 3 is Eur as a format and Period as a
  // separator.
  bool separator;
  std::initializer_list<int16_t> named;
  int16_t job;  // 0: the item has none
};

// The position here decides the parameter number and the name buffer of an item, so entries can't
// be reordered without changing the procedure call.
const std::array<FormatItem, 5> formatItems{{
    {&cliConnectOptions::sDateFmt,
     false,
     {Iso, Usa, Eur, Jis, Mdy, Dmy, Ymd, Jul, JobFormat},
     JobFormat},
    {&cliConnectOptions::sDateSep,
     true,
     {Slash, Dash, Period, Comma, Blank, JobSeparator},
     JobSeparator},
    {&cliConnectOptions::sTimeFmt, false, {Iso, Usa, Eur, Jis, Hms}, 0},
    {&cliConnectOptions::sTimeSep, true, {Period, Comma, Blank, Colon, JobSeparator}, JobSeparator},
    {&cliConnectOptions::sDecimalSep, true, {Period, Comma, JobSeparator}, JobSeparator},
}};

std::string_view nameOf(const FormatItem& item, int16_t code) {
  // Tested before a table is indexed, so an unset 0, a code out of range or one that belongs to
  // another item gives an empty name. Slash, for example, has a name as a date separator but none
  // as a time separator.
  if (std::ranges::count(item.named, code) == 0) return {};
  return item.separator ? separatorNames[size_t(code)] : formatNames[size_t(code)];
}

// A name that the server reports, as the item's code; nothing when it is none of the item's.
std::optional<int16_t> codeOf(const FormatItem& item, std::string_view name) {
  for (int16_t code : item.named) {
    // The job code is passed over, so an answer of "JOB" is not taken for a resolved format. The
    // comparison is exact in case and length.
    if (code != item.job && nameOf(item, code) == name) return code;
  }
  return std::nullopt;
}

void useDecimalSeparator(cliDbc& dbc, int16_t code) {
  // An unset separator and JobSeparator leave the current character alone; the job's own is
  // applied once the server has named it.
  if (code != Period && code != Comma) return;
  dbc.cDecimalSeparator = code == Comma ? ',' : '.';
  CLI_conUseDecimalSeparator(dbc);
}

struct NameBuffer {
  // One byte more than the longest name, for the terminating null.
  std::array<char, longestName + 1> text{};
  SQLLEN length = SQL_NULL_DATA;
};
using NameBuffers = std::array<NameBuffer, formatItems.size()>;

// A separator means nothing without its format, so it is refused before the server is asked. The
// decimal separator has no format and needs no check.
SQLRETURN checkSeparators(cliDbc& dbc) {
  const cliConnectOptions& options = dbc.options;
  if (options.sDateSep != 0 && options.sDateFmt == 0) {
    return fail(dbc.diag, Msg::DateSeparatorWithoutFormat);
  }
  if (options.sTimeSep != 0 && options.sTimeFmt == 0) {
    return fail(dbc.diag, Msg::TimeSeparatorWithoutFormat);
  }
  return SQL_SUCCESS;
}

// Each item travels by name, and comes back as the job has it.
SQLRETURN bindNames(cliStmt& stmt, const cliConnectOptions& options, NameBuffers& names,
                    cliDiagArea& diag) {
  for (size_t i = 0; i < formatItems.size(); ++i) {
    const int16_t code = options.*formatItems[i].field;
    const std::string_view name = nameOf(formatItems[i], code);
    std::ranges::copy(name, names[i].text.begin());
    // An unset item travels as NULL. A code that is set but has no name for this item, such as Hms
    // for the date, travels as an empty string of length 0.
    names[i].length = code == 0 ? SQL_NULL_DATA : static_cast<SQLLEN>(name.size());
    const InternalParameter parameter{.direction = SQL_PARAM_INPUT_OUTPUT,
                                      .cType = SQL_C_CHAR,
                                      .sqlType = SQL_VARCHAR,
                                      .size = longestName,
                                      .scale = 0,
                                      .value = names[i].text.data(),
                                      .capacity = static_cast<SQLLEN>(names[i].text.size()),
                                      .indicator = &names[i].length};
    const SQLRETURN rc = CLI_execBindParameter(stmt, SQLUSMALLINT(i + 1), parameter, diag);
    if (failed(rc)) return rc;
  }
  return SQL_SUCCESS;
}

// An item asked for as JOB takes the job's own format.
void takeJobFormats(cliDbc& dbc, const NameBuffers& names) {
  cliConnectOptions& options = dbc.options;
  for (size_t i = 0; i < formatItems.size(); ++i) {
    const FormatItem& item = formatItems[i];
    // The test for job 0 comes first because the time format has no job code: unset, it is 0 too
    // and would otherwise match. A negative length is a NULL answer.
    if (item.job == 0 || options.*item.field != item.job || names[i].length < 0) continue;
    // The reported length is capped at the buffer's ten characters, since it may give the full
    // length of a longer value.
    const std::string_view answer(names[i].text.data(),
                                  std::min(size_t(names[i].length), longestName));
    // An answer that is none of the item's names leaves the option at its job code.
    if (const std::optional<int16_t> code = codeOf(item, answer)) {
      options.*item.field = *code;
      if (item.field == &cliConnectOptions::sDecimalSep) useDecimalSeparator(dbc, *code);
    }
  }
}

}  // namespace

SQLRETURN CLI_csiSetDateTimeFormat(cliDbc& dbc, cliDiagArea& diag) {
  cliConnectOptions& options = dbc.options;
  // The server type counts only once the connection has left the Allocated state; before that, the
  // call goes on.
  if (dbc.connState != ConnState::Allocated && !dbc.serverIs(ServerType::Midrange)) {
    return fail(diag, Msg::NotCapable);
  }
  if (const SQLRETURN rc = checkSeparators(dbc); failed(rc)) return rc;
  useDecimalSeparator(dbc, options.sDecimalSep);

  // Declared before the statement and so destroyed after it, because the bound parameters point
  // into these buffers.
  NameBuffers names;
  SessionStatement statement(dbc);
  cliStmt& stmt = statement.stmt();
  SQLRETURN rc = CLI_execPrepare(stmt, formatProcedure, diag);
  if (!failed(rc)) rc = bindNames(stmt, options, names, diag);
  if (failed(rc)) return rc;
  rc = CLI_execExecute(stmt, diag);
  // Anything but plain success ends here, SQL_SUCCESS_WITH_INFO included, and no answer is read
  // from the buffers.
  if (rc != SQL_SUCCESS) {
    // The separator was already switched before the call, so it goes back to the period.
    if (options.sDecimalSep != 0) useDecimalSeparator(dbc, Period);
    CLI_errPostMsg(Msg::NotCapable, diag);
    return rc;
  }
  // Only now do the input-output buffers hold the server's answers in place of the names sent.
  takeJobFormats(dbc, names);
  return SQL_SUCCESS;
}

}  // namespace zn8
