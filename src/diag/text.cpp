// Composing the text of a record: the driver's prefix, a body, and the suffixes that were asked
// for.
#include <cstdio>

#include "diag/internal.h"
#include "platform/drda/drda.h"
#include "platform/log/log.h"
#include "platform/nls/messages.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view conversionFailedText =
    "A codepage conversion problem occurred creating this message - please see the zn8diag.log for "
    "more information";
constexpr std::string_view allocationFailedText =
    "A memory allocation problem occurred while generating this message - please see the "
    "zn8diag.log for more information";

// Derby's separator. Its last token identifies the message, and begins with the SQLSTATE.
constexpr char derbyTokenSeparator = '\x14';

// An SQLCA that the server sent names its product; the protocol layer's name its replies. The
// driver names its own modules in those that it makes.
bool madeByServer(const cliDbc* dbc, const sqlca& ca) {
  return dbc && !dbc->serverProductId.empty() &&
         std::string_view(ca.sqlerrp, sizeof ca.sqlerrp) == dbc->serverProductId;
}

bool reportedByServer(const cliDbc* dbc, const sqlca& ca) {
  return madeByServer(dbc, ca) || drdaMadeSqlca(ca);
}

String prefixOf(const cliDiagArea& area, const cliDiagRecord& record) {
  String prefix = isAdoNet(area) ? "[JVQ]" : "[JVQ][CLI Driver]";
  const cliDbc* dbc = area.pDbc;
  if (record.condition && dbc && dbc->isConnected() && !dbc->serverSignatureText.empty() &&
      reportedByServer(dbc, record.condition->ca)) {
    prefix += "[" + dbc->serverSignatureText + "]";
  }
  return prefix + ' ';
}

String suffixOf(const cliDiagArea& area, const cliDiagRecord& record) {
  const Flags<MsgSuffix> wanted = (area.pDbc != nullptr ? area.pDbc->diag : area).fMsgSuffix;
  String suffix;
  if (wanted.has(MsgSuffix::ApiName)) {
    const std::string_view name = CLI_utlGetConstName(ConstKind::ApiFunction, area.iApiFunction);
    if (!name.empty()) suffix.append(" {").append(name).append("}");
  }
  if (wanted.has(MsgSuffix::RowAndColumn)) {
    String place;
    if (record.iRowNumber > 0) place.append(",Row=").append(std::to_string(record.iRowNumber));
    if (record.iColumnNumber > 0)
      place.append(",Col=").append(std::to_string(record.iColumnNumber));
    if (!place.empty()) suffix.append(" {").append(place, 1).append("}");
  }
  return suffix;
}

String catalogueBody(String sentence, std::string_view sqlstate) {
  wrapLines(sentence, cliGlobalCB.iMsgLineLength);
  return sentence.append(" SQLSTATE=").append(sqlstate);
}

// For an SQLCODE that the catalogue lacks: what the SQLSTATE means, and the tokens.
String describeByState(const sqlca& ca, TokenList tokens) {
  String details;
  for (std::string_view token : tokens) {
    while (!token.empty()) {
      const std::string_view part = token.substr(0, token.find(derbyTokenSeparator));
      token.remove_prefix(std::min(part.size() + 1, token.size()));
      if (part.empty() || part.starts_with(sqlstateOf(ca))) continue;
      details.append(details.empty() ? " Details: \"" : ", \"").append(part).append("\"");
    }
  }
  if (!details.empty()) details += '.';
  return sqlcodeLabel(ca.sqlcode).append(sqlstateText(sqlstateOf(ca))).append(details);
}

bool isForServerAtOnce(const cliDiagArea& area, int32_t sqlcode) {
  constexpr int32_t warningsBit = 0x1;
  constexpr int32_t velmoranLocalCodes[] = {1479, -998};
  if (sqlcode == Sqlcode::rerouted) return false;
  if (isVelmoran(area) && std::ranges::count(velmoranLocalCodes, sqlcode) != 0) return false;
  return (area.pDbc->options.iServerMsgTxtMask & (sqlcode > 0 ? warningsBit : ~warningsBit)) != 0;
}

bool usesServerTexts(const cliDbc* dbc, int32_t sqlcode) {
  return dbc && dbc->pConHandle && dbc->isConnected() && dbc->options.fUseServerMsgSp &&
         !dbc->options.pszServerMsgTxtSp.empty() && sqlcode != Sqlcode::noData &&
         sqlcode != Sqlcode::duplicateKey;
}

// The text ends with the record's own SQLSTATE, which may have been mapped from the SQLCA's.
String conditionBody(cliDiagArea& area, const cliDiagRecord& record, TextMode mode) {
  cliCondition& condition = *record.condition;
  const sqlca& ca = condition.ca;
  if (ca.sqlcode == 0) return String(sqlstateText(sqlstateOf(ca)));

  const Vector<String> converted = splitTokens(condition.tokens, condition.iCodePage, cpUtf8);
  const Vector<std::string_view> tokens(converted.begin(), converted.end());
  std::optional<String> local = sqlcodeText(ca.sqlcode, tokens);

  // Only the server knows the words of what it sent. An asynchronous call owns the connection
  // while it runs.
  const bool ask = mode != TextMode::Local && usesServerTexts(area.pDbc, ca.sqlcode) &&
                   !area.pDbc->isAsyncCallRunning() && madeByServer(area.pDbc, ca) &&
                   (!local || isForServerAtOnce(area, ca.sqlcode));
  if (mode == TextMode::Secondary) {
    sqlca secondary = ca;
    secondary.sqlcode = ca.sqlerrd[0];
    const auto text =
        ask ? askServerForText(*area.pDbc, secondary, condition.tokens, condition.iCodePage)
            : std::nullopt;
    if (text) return String(std::to_string(secondary.sqlcode)) + ' ' + *text;
  } else {
    if (ask && condition.text.empty()) {
      condition.text =
          askServerForText(*area.pDbc, ca, condition.tokens, condition.iCodePage).value_or("");
    }
    if (!condition.text.empty()) return condition.text;
  }
  return catalogueBody(local ? std::move(*local) : describeByState(ca, tokens),
                       CLI_errGetSqlstate(area, record));
}

}  // namespace

Vector<String> splitTokens(std::string_view tokens, CodePage source, CodePage target) {
  Vector<String> list;
  for (size_t start = 0; !tokens.empty() && start <= tokens.size();) {
    const std::string_view token =
        tokens.substr(start, tokens.find(sqlcaTokenSeparator, start) - start);
    list.push_back(convertText(token, source, target).value_or(String(token)));
    start += token.size() + 1;
  }
  return list;
}

String CLI_errGetMsgText(cliDiagArea& area, cliDiagRecord& record, TextMode mode) {
  record.fRetrieved = true;
  const String prefix = prefixOf(area, record);
  const String suffix = suffixOf(area, record);
  if (record.condition) return prefix + conditionBody(area, record, mode) + suffix;

  const std::string_view token = record.token;
  String sentence = cliMessageText(static_cast<int32_t>(record.iMsgNo),
                                   record.token.empty() ? TokenList() : TokenList(&token, 1));
  if (!record.keyword.empty()) sentence.append(" Check the keyword ").append(record.keyword) += '.';
  return prefix + catalogueBody(std::move(sentence), CLI_errGetSqlstate(area, record)) + suffix;
}

SQLRETURN writeMessageText(cliDiagArea& area, cliDiagRecord& record, const OutText& out,
                           TextMode mode) {
  const bool hasRoom = out.data() != nullptr && out.capacity() > 0;
  AppCodePages pages = codePagesOf(area);
  pages.terminate = true;

  SQLRETURN rc = SQL_ERROR;
  try {
    const String text = CLI_errGetMsgText(area, record, mode);
    rc = out.write(pages, text, cpUtf8).rc();
    if (failed(rc)) {
      pdLog(LogLevel::Error, __func__,
            "An error occurred when attempting to codepage convert the following CLI Message: " +
                text);
      rc = out.write(pages, conversionFailedText, cpUtf8).rc();
    }
  } catch (const std::bad_alloc&) {
    char entry[128];
    if (record.condition) {
      std::snprintf(
          entry, sizeof entry,
          "The following SQL error occurred, but it's message text could not be retrieved "
          "( Dumping SQLCA ) : %d %.5s",
          record.condition->ca.sqlcode, record.condition->ca.sqlstate);
    } else {
      std::snprintf(
          entry, sizeof entry,
          "The following CLI error occurred, but it's message text could not be retrieved "
          ": CLI0%3.3d",
          static_cast<int>(record.iMsgNo));
    }
    pdLog(LogLevel::Error, __func__, entry);
    rc = out.write(pages, allocationFailedText, cpUtf8).rc();
  }
  return hasRoom || failed(rc) ? rc : SQL_SUCCESS_WITH_INFO;
}

}  // namespace zn8
