// The two special registers whose values a connection follows through the SET statements it runs.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "api/util.h"
#include "platform/text.h"
#include "request/internal.h"

namespace zn8 {
namespace {

// By the values of SQL_ATTR_DECFLOAT_ROUNDING_MODE.
constexpr std::string_view roundingModes[] = {"ROUND_HALF_EVEN", "ROUND_HALF_UP", "ROUND_DOWN",
                                              "ROUND_CEILING", "ROUND_FLOOR"};
// Counted in characters, not bytes. It also bounds the scan of a null-terminated value, whose
// length is not known beforehand.
constexpr SQLLEN longestParameter = 50;

// Copies the bytes instead of casting the pointer, because an application's buffer need not be
// aligned for T.
template <class T>
T load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

struct Parameter {
  CLI_CTYPE_INDEX type = CLI_CTYPE_INDEX::None;
  const uint8_t* data = nullptr;
  SQLLEN length = SQL_NTS;
};

// Its type is None unless there is a value in the application's buffer.
Parameter firstParameter(const cliStmt& stmt) {
  const cliDescriptor& apd = *stmt.pAPD;
  // Record 1 is read below, so a descriptor without it has to be turned away first.
  if (apd.sCount < 1) return {};
  const BoundValue bound = apd.addressesOf(apd.app[1], 0);
  const SQLLEN length = bound.octetLength ? load<SQLLEN>(bound.octetLength) : SQL_NTS;
  const bool isNull = bound.indicator && load<SQLLEN>(bound.indicator) == SQL_NULL_DATA;
  // Length and indicator can be separate buffers, so null is tested on the indicator alone. A
  // negative length other than SQL_NTS, such as SQL_DATA_AT_EXEC, means that the buffer holds no
  // value yet.
  if (!bound.data || isNull || (length < 0 && length != SQL_NTS)) return {};
  return {apd.app[1].CType, bound.data, length};
}

// In upper case. Only ASCII can match, so other characters all become one that doesn't.
template <class Unit>
String textOf(const Parameter& parameter) {
  // The length is in octets: 20 octets of char16_t make 10 units.
  const SQLLEN units = parameter.length == SQL_NTS
                           ? longestParameter
                           : std::min(parameter.length / SQLLEN{sizeof(Unit)}, longestParameter);
  String text;
  for (SQLLEN index = 0; index < units; ++index) {
    const Unit unit = load<Unit>(parameter.data + index * sizeof(Unit));
    if (unit == 0) break;
    // The range is tested before the cast, which would otherwise drop the high byte: 0x0152 would
    // become 0x52, an R.
    text += unit > '~' ? '?' : asciiUpper(static_cast<char>(unit));
  }
  return text;
}

std::optional<int32_t> roundingModeOf(const cliStmt& stmt) {
  if (stmt.iNumParams == 0) return stmt.iScannedRegisterValue;
  const Parameter parameter = firstParameter(stmt);
  String name;
  if (parameter.type == CLI_CTYPE_INDEX::Char) name = textOf<uint8_t>(parameter);
  if (parameter.type == CLI_CTYPE_INDEX::WChar) name = textOf<char16_t>(parameter);
  // Blank padding is trimmed before the comparison. A parameter that is missing or not of a
  // character type leaves the name empty, which matches no mode.
  const auto* found = std::ranges::find(roundingModes, trimRight(name));
  if (found == std::end(roundingModes)) return std::nullopt;
  // The position is the attribute's value: ROUND_DOWN gives 2.
  return static_cast<int32_t>(found - roundingModes);
}

// A server that has replaced the level names its own in the message tokens.
std::optional<int32_t> levelChosenByServer(const sqlca& ca) {
  constexpr std::string_view lead = "CURRENT QUERY OPTIMIZATION ";
  const std::string_view tokens = tokensOf(ca);
  const size_t at = tokens.find(lead);
  if (at == tokens.npos) return std::nullopt;
  const std::string_view number = trimLeft(tokens.substr(at + lead.size()));
  // Stays 0 when no digits follow the lead, and 0 is returned as no level.
  int32_t level = 0;
  std::from_chars(number.data(), number.data() + number.size(), level);
  return level != 0 ? std::optional(level) : std::nullopt;
}

std::optional<int32_t> optimizationLevelOf(const Reply& reply) {
  const cliStmt& stmt = *reply.stmt;
  // Tested before isInternal, since a replacement counts for the driver's own SET too. Without
  // one, that SET changes nothing here: CLI_sqlBringOptimizationUpToDate records the level before
  // sending it.
  if (reply.hasSqlca() && reply.ca.sqlcode == Sqlcode::valueReplaced) {
    return levelChosenByServer(reply.ca);
  }
  if (stmt.isInternal()) return std::nullopt;
  if (stmt.iNumParams == 0) return stmt.iScannedRegisterValue;
  const Parameter parameter = firstParameter(stmt);
  if (parameter.type == CLI_CTYPE_INDEX::Short) return load<int16_t>(parameter.data);
  if (parameter.type == CLI_CTYPE_INDEX::Long) return load<int32_t>(parameter.data);
  return std::nullopt;
}

}  // namespace

// Moves the scanned values to the connection and then empties them, so that a later reply for the
// same statement doesn't apply them again.
void CLI_sqlApplyScannedRegisters(cliStmt& stmt) {
  cliDbc& dbc = *stmt.pDbcInfo;
  ScannedRegisters& registers = stmt.scannedRegisters;
  if (registers.schema) {
    dbc.currentSchema = *registers.schema;
    dbc.fCurrentSchemaGiven = true;
  }
  if (registers.packagePath) {
    dbc.options.pszCurrentPackagePath = *registers.packagePath;
    dbc.flReapply.set(ReapplyRegister::PackagePath);
  }
  if (registers.functionPath) dbc.pszCurrentPath = *registers.functionPath;
  if (registers.implicitXmlParse)
    dbc.options.pszImplicitXmlParseOption = *registers.implicitXmlParse;
  // Only the flag is set here; trackSpecialRegister stores the mode, which may come from a
  // parameter.
  if (registers.roundingModeGiven) dbc.flReapply.set(ReapplyRegister::RoundingMode);
  registers = {};
}

void trackSpecialRegister(const Reply& reply) {
  cliDbc& dbc = reply.dbc;
  // What a SET gave the registers counts only now that the server has taken it.
  CLI_sqlApplyScannedRegisters(*reply.stmt);
  if (reply.stmt->sStmtType == StmtType::SetDecfloatRounding) {
    if (const auto mode = roundingModeOf(*reply.stmt)) dbc.options.iDecfloatRoundingMode = *mode;
  } else if (reply.stmt->sStmtType == StmtType::SetCurrentQueryOpt) {
    const std::optional<int32_t> level = optimizationLevelOf(reply);
    if (!level) return;
    dbc.options.iServerQueryOptLevel = *level;
    // The wanted level has to follow the server's, or CLI_sqlBringOptimizationUpToDate would see a
    // difference and send the old one again. If the application sets 3 where the connection had 5,
    // both become 3.
    if (!reply.stmt->isInternal()) {
      dbc.options.iQueryOptimizationLevel = *level;
    } else if (dbc.pCurrentStmt) {
      // If 9 was wanted and the server chose 7, the statement now wants 7 and the two agree.
      dbc.pCurrentStmt->stmtOptions.iQueryOptLevel = *level;
    }
  }
}

}  // namespace zn8
