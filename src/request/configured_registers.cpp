// The special registers and session global variables that the driver configuration file lists for
// a data source or database, sent once on each connection.
#include "config/files.h"
#include "platform/os/os.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "request/internal.h"

namespace zn8 {
namespace {

// Both names select a group within the configuration parameters that apply to this connection.
constexpr std::string_view registersGroup = "SPECIALREGISTERS";
constexpr std::string_view variablesGroup = "SESSIONGLOBALVARIABLES";
constexpr std::string_view registersModule = "SQLRR12F";
constexpr int32_t notSentSqlcode = 799;

// Accounting travels as client information, never as a register.
bool isAccounting(std::string_view name) {
  // Both spellings count, in upper or lower case, so an entry written either way is held back from
  // the SET statements.
  return equalsIgnoringCase(name, "CURRENT CLIENT_ACCTNG") ||
         equalsIgnoringCase(name, "CLIENT_ACCTNG");
}

// Hands back a copy, because the group found lies inside the local list and would be gone on
// return. No parameters, no such group and an empty group all give nullopt, so callers have one
// case to test.
std::optional<rccGroup> groupOf(const cliDbc& dbc, std::string_view name) {
  const std::optional<rccList> params = CLI_rccGetConnParams(dbc);
  if (!params) return std::nullopt;
  const rccGroup* group = params->getGroup(name);
  if (!group || group->elements.empty()) return std::nullopt;
  return *group;
}

// Builds the warning locally, with the entry's name as its token, and posts it to the caller's
// diagnostics.
void warnNotSent(std::string_view name, cliDiagArea& diag) {
  sqlca ca = emptySqlca();
  sqlzSqlcodeToSqlca(ca, registersModule, notSentSqlcode, {name});
  CLI_errPostSqlca(ca, diag);
}

}  // namespace

// Sends one SET for each entry, in the order listed. The first failure ends the loop: registers
// set before it stay set and later ones are not sent.
SQLRETURN CLI_csiApplySpecialRegisters(cliDbc& dbc, cliDiagArea& diag) {
  const std::optional<rccGroup> group = groupOf(dbc, registersGroup);
  if (!group) return SQL_SUCCESS;
  // An entry X with the value 5 becomes "SET X  5" for Velmoran and "SET X = 5" for the others.
  const std::string_view between = dbc.serverIs(ServerType::Velmoran) ? "  " : " = ";
  SQLRETURN result = SQL_SUCCESS;
  for (const rccParamEntry& element : group->elements) {
    if (isAccounting(element.name)) {
      warnNotSent(element.name, diag);
      // A skipped entry is no failure: the loop goes on, and the caller learns of it as success
      // with information.
      result = SQL_SUCCESS_WITH_INFO;
      continue;
    }
    SessionStatement statement(dbc);
    String text = "SET " + element.name;
    text += between;
    text += element.value;
    const SQLRETURN rc = statement.runText(std::move(text), SendAs::Set, diag);
    if (failed(rc)) return rc;
    result = worse(result, rc);
  }
  return result;
}

SQLRETURN CLI_csiApplyGlobalVariables(cliDbc& dbc, cliDiagArea& diag) {
  const std::optional<rccGroup> group = groupOf(dbc, variablesGroup);
  if (!group) return SQL_SUCCESS;
  // Set before the first statement goes out, so it stays set even if one of them fails. Without
  // any variables listed it is not touched.
  dbc.connKeywordFlags.set(ConnKeywordFlag::GlobalVariablesSent);
  SQLRETURN result = SQL_SUCCESS;
  for (const rccParamEntry& element : group->elements) {
    SessionStatement statement(dbc);
    const SQLRETURN rc =
        statement.runText("SET " + element.name + " = " + element.value, SendAs::Immediate, diag);
    if (failed(rc)) return rc;
    result = worse(result, rc);
  }
  return result;
}

// A file that cannot be found is no file: nothing is sent.
SQLRETURN CLI_csiApplyCfgRegisters(cliDbc& dbc, cliDiagArea& diag) {
  // Set before the file is looked for, so a connection without a file is marked as well.
  dbc.connKeywordFlags.set(ConnKeywordFlag::ConfigRegistersApplied);
  const String path = CLI_utlGetCfgFilePath();
  if (path.empty() || !ossPathExists(path)) return SQL_SUCCESS;
  const SQLRETURN registers = CLI_csiApplySpecialRegisters(dbc, diag);
  // A failed register keeps the global variables from being sent; a warning does not, and is
  // merged into the final result.
  if (failed(registers)) return registers;
  return worse(registers, CLI_csiApplyGlobalVariables(dbc, diag));
}

}  // namespace zn8
