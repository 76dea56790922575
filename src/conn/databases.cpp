// SQLCreateDb and SQLDropDb. A Velmoran server creates and drops databases by SQL, which runs on
// a statement of the connection; the other families do it through an administrative interface
// that is not part of the driver, so for them the call is refused once its arguments are checked.
#include "conn/internal.h"
#include "conn/session.h"
#include "exec/exec.h"
#include "platform/sqlcode.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr std::string_view databaseModule = "SQLCLIDB";

namespace DatabaseSqlcode {
constexpr int32_t noAttachment = -1427;
constexpr int32_t badName = -1001;
constexpr int32_t velmoranBadName = -79760;
constexpr int32_t badMode = -201;
constexpr int32_t velmoranExists = -330;
constexpr int32_t exists = -1005;
}  // namespace DatabaseSqlcode

constexpr size_t longestName = 8;
constexpr size_t longestVelmoranName = 128;

SQLRETURN failWithSqlcode(cliDbc& dbc, int32_t sqlcode, std::string_view token) {
  sqlzSqlcodeToSqlca(dbc.sqlcaConn, databaseModule, sqlcode, {token});
  CLI_errPostSqlca(dbc.sqlcaConn, dbc.diag);
  return SQL_ERROR;
}

// A letter or underscore, then letters, digits and underscores: nothing that could change the SQL
// that the name goes into.
bool isPlainIdentifier(std::string_view name) {
  const auto isStart = [](char c) {
    return (asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z') || c == '_';
  };
  return !name.empty() && isStart(name.front()) &&
         std::ranges::all_of(name, [&](char c) { return isStart(c) || isAsciiDigit(c); });
}

struct LogMode {
  std::string_view prefix;
  std::string_view clause;
};

constexpr LogMode logModes[] = {
    {"LOG", " with log"},
    {"BUFFERED", " with buffered log"},
    {"ANSI", " with log mode ANSI"},
};

// Nothing for a mode that names none of them.
std::optional<std::string_view> logClause(std::string_view mode) {
  if (mode.empty()) return std::string_view();
  for (const auto& [prefix, clause] : logModes) {
    if (mode.size() >= prefix.size() && equalsIgnoringCase(mode.substr(0, prefix.size()), prefix))
      return clause;
  }
  return std::nullopt;
}

// The checks that both calls make before the server is asked anything.
SQLRETURN checkName(cliDbc& dbc, std::string_view name) {
  if (!dbc.pConHandle) return failWithSqlcode(dbc, DatabaseSqlcode::noAttachment, {});
  const bool velmoran = dbc.serverIs(ServerType::Velmoran);
  const size_t longest = velmoran ? longestVelmoranName : longestName;
  if (name.empty() || name.size() > longest || (velmoran && !isPlainIdentifier(name))) {
    return failWithSqlcode(
        dbc, velmoran ? DatabaseSqlcode::velmoranBadName : DatabaseSqlcode::badName, name);
  }
  if (!velmoran) return fail(dbc.diag, Msg::NotCapable);
  return SQL_SUCCESS;
}

// The server's "exists" has the name as its token, as the other families report it.
void reportExisting(cliDbc& dbc, std::string_view name) {
  cliDiagRecords& records = dbc.diag.records;
  if (records.empty() || !records[0].condition) return;
  cliCondition& condition = *records[0].condition;
  if (condition.ca.sqlcode != DatabaseSqlcode::velmoranExists) return;
  sqlzSqlcodeToSqlca(condition.ca, databaseModule, DatabaseSqlcode::exists, {name});
  std::ranges::copy(sqlstateOf(condition.ca), condition.szSqlState.begin());
  condition.tokens = String(name);
  condition.text.clear();
  records[0].fRetrieved = false;
}

SQLRETURN runDatabaseStatement(cliDbc& dbc, std::string_view name, const String& text) {
  const InternalStatement internal(dbc);
  cliStmt& stmt = *internal;
  stmt.sStmtType = stmt.sStmtSubType = StmtType::Database;
  const SQLRETURN rc = CLI_execExecDirect(stmt, text, dbc.diag);
  if (rc == SQL_ERROR) reportExisting(dbc, name);
  return rc;
}

}  // namespace

SQLRETURN CLI_conCreateDbInt(cliDbc& dbc, std::string_view name, std::string_view,
                             std::string_view mode) {
  if (const SQLRETURN rc = checkName(dbc, name); failed(rc)) return rc;
  const std::optional<std::string_view> clause = logClause(mode);
  if (!clause) return failWithSqlcode(dbc, DatabaseSqlcode::badMode, name);
  return runDatabaseStatement(dbc, name, concat("create database ", name, *clause));
}

SQLRETURN CLI_conDropDbInt(cliDbc& dbc, std::string_view name) {
  if (const SQLRETURN rc = checkName(dbc, name); failed(rc)) return rc;
  return runDatabaseStatement(dbc, name, concat("drop database ", name));
}

}  // namespace zn8
