// The host's load utility. SQL_ATTR_ZN8ZLOAD_BEGIN readies two procedure calls: one that runs the
// utility statement under an id, and one on the application's statement whose third parameter is
// the data, which the application gives with SQLPutData. SQL_ATTR_ZN8ZLOAD_END sends both in one
// exchange and keeps the messages that the load returns, in the statement and in a file.
#include <charconv>

#include "attr/statement.h"
#include "diag/diag.h"
#include "exec/bind.h"
#include "exec/data_at_exec.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "platform/os/os.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view utilityCall = "CALL SYSPROC.DSNUTILU(?, ?, ?, ?)";
constexpr std::string_view loadCall = "call SYSPROC.ZLOAD(?, ?, ?)";
// The utility is not restarted: the same id begins a new run.
constexpr char noRestart[] = "NO";
constexpr size_t messageWidth = 255;
constexpr size_t messageColumn = 2;

bool isLoadable(const cliHostLoad& load) {
  const bool delimited = load.iZloadRecDelim >= 1 && load.iZloadRecDelim <= 3;
  return load.iZloadFileType >= 1 && load.iZloadFileType <= 3 && !load.pszZloadStmt.empty() &&
         (load.iZloadFileType != 1 || delimited);
}

InternalParameter input(SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, const void* value,
                        SQLLEN capacity, SQLLEN* length) {
  return {SQL_PARAM_INPUT, cType, sqlType, size, 0, const_cast<void*>(value), capacity, length};
}

SQLRETURN bindAll(cliStmt& stmt, std::span<const InternalParameter> parameters, cliDiagArea& diag) {
  for (size_t index = 0; index < parameters.size(); ++index) {
    const SQLRETURN rc =
        CLI_execBindParameter(stmt, SQLUSMALLINT(index + 1), parameters[index], diag);
    if (failed(rc)) return rc;
  }
  return SQL_SUCCESS;
}

// The utility statement under its id, and the return code that comes back.
SQLRETURN readyUtility(cliStmt& utility, cliHostLoad& load, cliDiagArea& diag) {
  std::memcpy(load.boundId, load.szZloadUtilityId, sizeof load.boundId);
  load.boundIdLength = SQLLEN(std::strlen(load.boundId));
  load.iZloadStmtLen = SQLLEN(load.pszZloadStmt.size());
  const InternalParameter parameters[] = {
      input(SQL_C_CHAR, SQL_VARCHAR, cliHostLoad::idLength, load.boundId, cliHostLoad::idLength,
            &load.boundIdLength),
      input(SQL_C_CHAR, SQL_VARCHAR, 8, noRestart, 8, &load.restartLength),
      input(SQL_C_CHAR, SQL_VARCHAR, cliHostLoad::longestStatement, load.pszZloadStmt.data(),
            cliHostLoad::longestStatement, &load.iZloadStmtLen),
      {SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 4, 0, &load.iZloadUtilityRc, 4, nullptr},
  };
  // The driver's texts are not scanned, so their kind is given here.
  utility.sStmtType = utility.sStmtSubType = StmtType::Call;
  utility.iNumParams = utility.iParamsExpected = int32_t(std::size(parameters));
  return bindAll(utility, parameters, diag);
}

// The load's call: the file type, the record delimiter or null, and the data, given at execution
// with the delimiter's address as its token.
SQLRETURN readyLoad(cliStmt& stmt, cliHostLoad& load, cliDiagArea& diag) {
  if (const SQLRETURN rc = CLI_execPrepare(stmt, loadCall, diag); failed(rc)) return rc;
  load.cZloadFileType = char(load.iZloadFileType);
  load.iZloadFileTypeLen = 1;
  const bool delimited = load.iZloadRecDelim >= 1 && load.iZloadRecDelim <= 3;
  load.cZloadRecDelim = delimited ? char(load.iZloadRecDelim) : 0;
  load.iZloadRecDelimInd = delimited ? 1 : SQL_NULL_DATA;
  load.dataIndicator = SQL_DATA_AT_EXEC;
  const InternalParameter parameters[] = {
      input(SQL_C_CHAR, SQL_VARCHAR, 1, &load.cZloadFileType, 1, &load.iZloadFileTypeLen),
      input(SQL_C_CHAR, SQL_VARCHAR, 1, &load.cZloadRecDelim, 1, &load.iZloadRecDelimInd),
      input(SQL_C_BINARY, SQL_BLOB, 0, &load.cZloadRecDelim, 0, &load.dataIndicator),
  };
  return bindAll(stmt, parameters, diag);
}

// Lines of the kept text end with a line feed, those of the file with a carriage return and a
// line feed. A file that can't be opened only means that nothing is written to one.
SQLRETURN CLI_optCollectLoadMessages(cliStmt& stmt, cliHostLoad& load, cliDiagArea& diag) {
  char text[messageWidth + 1] = {};
  SQLLEN length = 0;
  SQLRETURN rc = CLI_retrBindCol(stmt, messageColumn, SQL_C_CHAR, text, sizeof text, &length, diag);
  if (failed(rc)) return rc;
  const File file =
      load.pszZloadMsgFile.empty() ? File() : File(load.pszZloadMsgFile, File::Mode::AppendPrivate);
  String messages;
  size_t rows = 0;
  while ((rc = CLI_retrFetchBlock(stmt, diag)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    ++rows;
    if (length > 0) {
      const std::string_view line(text, std::min(size_t(length), messageWidth));
      messages.append(line).push_back('\n');
      if (file && !file.write(concat(line, "\r\n"))) {
        rc = SQL_ERROR;
        break;
      }
    }
    length = 0;
    std::memset(text, 0, sizeof text);
  }
  CLI_retrBindCol(stmt, messageColumn, SQL_C_CHAR, nullptr, 0, nullptr, diag);
  if (rows == 0 || rc == SQL_ERROR) return SQL_ERROR;
  load.pszZloadMessages = std::move(messages);
  return SQL_SUCCESS;
}

}  // namespace

uint32_t CLI_optDaysBeforeMonth(int32_t year, int32_t month) {
  constexpr uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  uint32_t days = 0;
  for (int32_t before = 1; before < month && before <= 12; ++before) {
    days += lengths[before - 1] + (before == 2 && leap ? 1 : 0);
  }
  return days;
}

void CLI_optMakeZloadUtilityId(char (&id)[cliHostLoad::idLength + 1], WallTime now) {
  // The local time as 2024-02-29-13.05.59.000123.
  const String stamp = sqlotims(now);
  const auto number = [&](size_t at, size_t digits) {
    int32_t value = 0;
    std::from_chars(stamp.data() + at, stamp.data() + at + digits, value);
    return value;
  };
  const int32_t dayOfYear =
      int32_t(CLI_optDaysBeforeMonth(number(0, 4), number(5, 2))) + number(8, 2);
  int32_t fraction = now.microseconds;
  for (int32_t bound = 100; fraction >= bound && bound <= 100000; bound *= 10) {
    if (fraction < bound * 10 || bound == 100000) {
      fraction /= bound / 10;
      break;
    }
  }
  const auto digits = [](int32_t value, unsigned bound) { return unsigned(value) % bound; };
  std::snprintf(id, sizeof id, "ZLOAD%03u%02u%02u%02u%02u", digits(dayOfYear, 1000),
                digits(number(11, 2), 100), digits(number(14, 2), 100), digits(number(17, 2), 100),
                digits(fraction, 100));
}

SQLRETURN CLI_optBeginHostLoad(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliHostLoad& load = stmt.hostLoad;
  if (!dbc.serverIs(ServerType::HostV12)) return fail(diag, Msg::NotCapable);
  if (!isLoadable(load)) return fail(diag, Msg::InvalidAttributeValue);
  CLI_execReleaseLoadUtility(load);
  load.pszZloadMessages.clear();
  load.iZloadUtilityRc = 0;
  if (load.szZloadUtilityId[0] == 0)
    CLI_optMakeZloadUtilityId(load.szZloadUtilityId, sqloGetGMTTime());

  cliStmt& utility = CLI_allocInternalStmt(dbc);
  load.pZloadUtilityStmt = &utility;
  SQLRETURN rc = readyUtility(utility, load, diag);
  if (!failed(rc)) rc = readyLoad(stmt, load, diag);
  // Nothing is sent yet: the load's data are collected first.
  if (!failed(rc)) rc = CLI_execExecute(stmt, diag);
  if (rc == SQL_NEED_DATA) rc = CLI_execParamData(stmt, nullptr, diag);
  if (rc != SQL_NEED_DATA) {
    if (rc != SQL_ERROR) rc = fail(diag, Msg::FunctionSequenceError);
    CLI_execEndDataAtExecution(stmt);
    CLI_execReleaseLoadUtility(load);
    return rc;
  }
  load.iZloadState = LoadState::Data;
  return SQL_SUCCESS;
}

SQLRETURN CLI_optEndHostLoad(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  cliHostLoad& load = stmt.hostLoad;
  if (load.iZloadState != LoadState::Data || !load.pZloadUtilityStmt)
    return fail(diag, Msg::FunctionSequenceError);
  load.iZloadState = LoadState::Ending;
  // The utility statement is queued, and goes ahead of the load's call and its data.
  CLI_sqlOpenChain(dbc, ChainReason::Application);
  SQLRETURN rc = CLI_execExecDirect(*load.pZloadUtilityStmt, utilityCall, diag);
  dbc.replyQueue.release(ChainReason::Application);
  dbc.pConHandle->request.clear(RequestFlag::Chain);
  if (!failed(rc)) rc = CLI_execParamData(stmt, nullptr, diag);
  load.iZloadState = LoadState::Ended;
  if (rc == SQL_SUCCESS) CLI_optCollectLoadMessages(stmt, load, diag);
  return rc;
}

}  // namespace zn8
