// The CALL request: a procedure of the driver's own package, run by its name with its parameters,
// in the section that the name and the number of parameters choose.
#include <algorithm>
#include <utility>

#include "blocks/text.h"
#include "platform/nls/nls.h"
#include "platform/text.h"
#include "request/statement.h"

namespace zn8 {
namespace {

constexpr std::string_view callModule = "SQLCLIEX";

constexpr std::string_view blanks = " \t\r\n";

// Sections of the driver's package that run a CALL request.
constexpr uint16_t callWithoutParameters = 1;
constexpr uint16_t callWithParameters = 2;
// The package in which a server that describes CALLs runs them by the name as written.
constexpr std::string_view describedCallPackage = "$SQL$CAL";

// From `at`, past blanks and comments.
size_t skipBlanksAndComments(std::string_view text, size_t at) {
  while (at < text.size()) {
    if (blanks.find(text[at]) != std::string_view::npos) {
      ++at;
    } else if (text.substr(at).starts_with("/*")) {
      const size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

// The end of `text[from, to)` less the blanks and comments that close it.
size_t trimBlanksAndComments(std::string_view text, size_t from, size_t to) {
  while (to > from) {
    if (blanks.find(text[to - 1]) != std::string_view::npos) {
      --to;
    } else if (to - from >= 4 && text.substr(0, to).ends_with("*/")) {
      const size_t open = text.rfind("/*", to - 2);
      if (open == std::string_view::npos || open < from) break;
      to = open;
    } else {
      break;
    }
  }
  return to;
}

String upper(std::string_view text, CodePage page) { return sqlnlstoup(text, page); }

// A quoted part keeps its case; the quotes go. A name with a quote inside a quoted part, or with
// quotes that don't pair, names nothing.
std::optional<String> unquote(String name, bool openingQuote, bool closingQuote,
                              const ProcNameRules& rules) {
  if (name.ends_with('"')) {
    name.pop_back();
    closingQuote = true;
  }
  String result;
  size_t removed = 0;
  size_t lastQuote = 0;
  for (size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '"') continue;
    if (removed == 0) {
      const std::string_view before = std::string_view(name).substr(0, at);
      result += rules.fold && !openingQuote ? upper(before, rules.codePage) : String(before);
    } else {
      if (!closingQuote) return std::nullopt;
      result += std::string_view(name).substr(lastQuote + 1, at - lastQuote - 1);
    }
    lastQuote = at;
    ++removed;
  }
  const std::string_view after = std::string_view(name).substr(removed == 0 ? 0 : lastQuote + 1);
  result += rules.fold && !closingQuote ? upper(after, rules.codePage) : String(after);
  const bool pairs = (removed % 2 == 0) == (openingQuote == closingQuote);
  if (!pairs) return std::nullopt;
  return result;
}

// Settings that wait for the first request travel in the CALL's exchange, unless an open chain of
// the application's or a compound block holds the CALL back as well.
SQLRETURN sendSettingsFirst(cliDbc& dbc, cliDiagArea& diag) {
  if (!std::exchange(dbc.fSettingsPending, false)) return CLI_csiReapplyRegisters(dbc, diag);
  cliReplyQueue& queue = dbc.replyQueue;
  const bool heldByOthers =
      queue.chainReasons().any({ChainReason::Application, ChainReason::Compound});
  if (!dbc.pConHandle->request.has(RequestFlag::Chain)) {
    queue.reset();
    dbc.pConHandle->request.set(RequestFlag::Chain);
  }
  if (!heldByOthers) queue.holdFor(ChainReason::SessionSettings);
  const SQLRETURN rc = CLI_csiSendSessionSettings(dbc, diag);
  queue.release(ChainReason::SessionSettings);
  return rc;
}

// A CALL that the procedure answers with values needs them read from the reply.
bool returnsValues(const cliStmt& stmt) {
  int32_t markers = std::max(stmt.iNumParams, stmt.iNumProcParams);
  if (stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm) --markers;
  return markers > 0;
}

}  // namespace

bool describesOutputParameters(const cliStmt& stmt) {
  const dataDescriptor* described = stmt.pDescribedInputDD.get();
  if (!described) return false;
  return std::ranges::any_of(described->extended, [](const ExtendedDDInfo& info) {
    return info.parameterMode == ParameterMode::Output ||
           info.parameterMode == ParameterMode::InputOutput;
  });
}

std::optional<String> CLI_stpParseProcName(std::string_view text, const ProcNameRules& rules) {
  const size_t start = skipBlanksAndComments(text, 0);
  const size_t letter = std::min(text.find('C', start), text.find('c', start));
  if (letter == std::string_view::npos) return std::nullopt;
  const bool quoted = text.find('"') != std::string_view::npos;

  // Past the verb, then past the quotes and blanks that lead the name.
  size_t at = skipBlanksAndComments(text, std::min(letter + 4, text.size()));
  bool openingQuote = false;
  for (; at < text.size() && (text[at] == '"' || blanks.find(text[at]) != text.npos); ++at) {
    openingQuote = openingQuote || text[at] == '"';
  }
  size_t end = 0;
  bool closingQuote = false;
  if (const size_t paren = text.find('(', at); paren == std::string_view::npos) {
    if (rules.hasMarkers && !rules.onlyReturnMarker) return std::nullopt;
    end = trimBlanksAndComments(text, at, text.size());
  } else {
    end = trimBlanksAndComments(text, at, paren);
    for (; end > at && (text[end - 1] == '"' || blanks.find(text[end - 1]) != text.npos); --end) {
      closingQuote = closingQuote || text[end - 1] == '"';
    }
  }
  if (end <= at || uint16_t(end - at) == 0) return std::nullopt;
  const std::string_view name = text.substr(at, end - at);
  if (!quoted) return rules.fold ? upper(name, rules.codePage) : String(name);
  return unquote(String(name), openingQuote, closingQuote, rules);
}

SQLRETURN CLI_stpExtractProcName(cliStmt& stmt, bool copy, cliDiagArea& diag) {
  const bool onlyReturnMarker = stmt.fReturnMarker && stmt.iNumParams == 1;
  const ProcNameRules rules{.fold = copy,
                            .hasMarkers = stmt.iNumParams > 0,
                            .onlyReturnMarker = onlyReturnMarker,
                            .codePage = sqlTextPage(stmt)};
  std::optional<String> name = CLI_stpParseProcName(stmt.pszSqlStmt, rules);
  if (!name) return fail(diag, Msg::InvalidSqlSyntax);
  stmt.pszProcName = std::move(*name);
  return SQL_SUCCESS;
}

int32_t CLI_stpProcParamCount(const cliStmt& stmt) {
  // A literal argument is a parameter of the procedure too.
  int32_t count = std::max({stmt.iNumProcParams, stmt.iNumParams, stmt.scanInfo.markerCount});
  if (stmt.fReturnMarker && !stmt.stmtOptions.fCallRetValAsParm) --count;
  return std::max(count, 0);
}

SQLRETURN CLI_stpSetupCallRequest(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  // A server that describes CALLs takes the name as written.
  const bool copy = !dbc.can(Capability::CallDescribe);
  if (const SQLRETURN rc = CLI_stpExtractProcName(stmt, copy, diag); failed(rc)) return rc;
  const bool parameters = CLI_stpProcParamCount(stmt) > 0;
  if (stmt.Section > 0) CLI_csrFreeSection(stmt);
  CLI_sqlSetStaticSection(stmt, parameters ? callWithParameters : callWithoutParameters);
  if (dbc.can(Capability::DynamicCall) && dbc.can(Capability::CallDescribe)) {
    stmt.sectionId.package = String(describedCallPackage);
  }
  return SQL_SUCCESS;
}

SQLRETURN CLI_sqlExecuteCall(cliStmt& stmt, cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (!dbc.pConHandle) return fail(diag, Msg::ConnectionClosed);
  stmt.pResultDD.reset();
  // Literal arguments travel as parameter values of their own while the request runs.
  ParamMapping arguments(stmt);
  if (const SQLRETURN rc = CLI_stpSetupCallRequest(stmt, diag); failed(rc)) return rc;
  if (const SQLRETURN rc = arguments.take(diag); failed(rc)) return rc;
  if (const SQLRETURN rc = sendSettingsFirst(dbc, diag); failed(rc)) return rc;
  if (const SQLRETURN rc = CLI_sqlBuildInputDD(stmt, diag); failed(rc)) return rc;

  Request request(dbc, diag, &stmt);
  zn8UCinterface& uci = request.uci();
  uci.procedureName = stmt.pszProcName;
  uci.statementPage = uint16_t(sqlTextPage(stmt));
  uci.inputDD = stmt.iNumParams > 0 ? stmt.pInputDD.get() : nullptr;
  const int32_t block = stmt.stmtOptions.iBlockForNRows;
  uci.rowLimit = block > 0 ? block : uci.rowLimit;
  uci.request.set(RequestFlag::Call);
  if (returnsValues(stmt)) uci.request.set(RequestFlag::OutputExpected);
  if (returnsValues(stmt) && describesOutputParameters(stmt))
    uci.request.set(RequestFlag::OutputNeeded);
  stmt.iParamSetCounter = 1;
  // The unit of work of a CALL ends after the procedure, when it is known whether it left result
  // sets open.
  request.expect(cliReplyKind::Execute);
  request.endChainUnless(
      {ChainReason::Application, ChainReason::Compound, ChainReason::SessionSettings});
  stmt.flState.set({cliStmtState::Prepared, cliStmtState::Executed});
  stmt.flState.clear(cliStmtState::DefPrep);

  const Zrc rc = drdaExecute(uci);
  if (stmt.iNumParams > 0 && stmt.pIPDExternal->pRowsProcessedPtr) {
    *stmt.pIPDExternal->pRowsProcessedPtr = 1;
  }
  return noDataAsWarning(stmt, request.finish(rc, callModule, StmtType::Call));
}

}  // namespace zn8
