// The SQLSTATEs of the driver's messages, and the codes that a record shows the application.
#include "diag/internal.h"
#include "platform/text.h"

namespace zn8 {
namespace {

constexpr int32_t driverNativeError = -99999;

struct cliErrorTableEntry {
  Msg sMsgNo;
  std::string_view pszSqlState3;
  std::string_view pszSqlState2 = pszSqlState3;
};

// The messages that are posted, with their SQLSTATEs.
constexpr cliErrorTableEntry cliErrorTable[] = {
#define ZN8_POSTED(name, number, ...) {Msg::name, __VA_ARGS__},
#define ZN8_LOGGED(name, number)
    ZN8_MESSAGES(ZN8_POSTED, ZN8_LOGGED)
#undef ZN8_POSTED
#undef ZN8_LOGGED
};

}  // namespace

std::string_view CLI_errSqlstateByMsgNo(const cliEnv* env, Msg message) {
  const auto* row = std::ranges::find(cliErrorTable, message, &cliErrorTableEntry::sMsgNo);
  if (row == std::end(cliErrorTable)) return "xxxxx";
  return env == nullptr || env->fOdbc3 ? row->pszSqlState3 : row->pszSqlState2;
}

std::string_view CLI_errGetSqlstate(const cliDiagArea& area, const cliDiagRecord& record) {
  if (!record.condition) return CLI_errSqlstateByMsgNo(area.pEnv, record.iMsgNo);
  const SqlState& own = record.condition->szSqlState;
  if (own[0] == ' ' || own[0] == '\0') return CLI_errSqlstateByMsgNo(area.pEnv, Msg::GeneralError);
  return {own.data(), own.size()};
}

int32_t effectiveSqlcode(const sqlca& ca) {
  const bool forwarded =
      ca.sqlcode == Sqlcode::forwardedError || ca.sqlcode == Sqlcode::forwardedWarning;
  return forwarded && ca.sqlerrml > 0 ? leadingInteger(tokensOf(ca)) : ca.sqlcode;
}

int32_t nativeErrorOf(const cliDiagRecord& record) {
  return record.condition ? effectiveSqlcode(record.condition->ca) : driverNativeError;
}

}  // namespace zn8
