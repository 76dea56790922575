// Asking a procedure on the server for the text of an SQLCA.
#include "diag/internal.h"
#include "diag/upcalls.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view standardProcedure = "SQLCAMESSAGE";
// The arguments of a call, which stay where they are until it has run.
class MessageCall {
 public:
  // The tokens are in `tokensPage`, the page that the server's reply gave them.
  MessageCall(cliDbc& dbc, const sqlca& ca, std::string_view tokens, CodePage tokensPage)
      : dbc_(dbc),
        ca_(ca),
        tokens_(convertText(tokens, tokensPage, cpUtf8).value_or(String(tokens))) {}

  std::optional<String> callStandard() {
    constexpr SQLULEN fileNameSize = 20;
    constexpr SQLULEN textSize = 4096;
    const bool velmoran = dbc_.serverIs(ServerType::Velmoran);
    addSqlca(SQL_CHAR);
    addText(SQL_VARCHAR, fileNameSize, "");
    const std::string_view locale = environmentValue("LANG").value_or("");
    const std::string_view language = locale.substr(0, locale.find('.'));
    (language.size() < 2 ? "en_US" : language).copy(locale_, sizeof locale_ - 1);
    add(SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, sizeof locale_ - 1, locale_,
        sizeof locale_, SQL_NTS);
    addMessage(textSize);
    add(SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, &returnValue_, 0, 0);
    if (velmoran) add(SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, &codePage_, 0, 0);

    String name = dbc_.can(Capability::SysjvqQualifier) ? "SYSJVQ." : "";
    return run(name.append(standardProcedure).append(velmoran ? "CCSID" : ""), standardProcedure);
  }

  std::optional<String> callNamed(std::string_view name) {
    constexpr SQLULEN textSize = 1210;
    addSqlca(SQL_VARCHAR);
    addMessage(textSize);
    return run(name, "SERV_MSG_SP");
  }

 private:
  void add(SQLSMALLINT direction, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
           const void* value, SQLLEN capacity, SQLLEN length) {
    SQLLEN& indicator = indicators_[parameters_.size()] = length;
    parameters_.push_back(
        {direction, cType, sqlType, size, 0, const_cast<void*>(value), capacity, &indicator});
  }
  void addInteger(const int32_t& value) {
    add(SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, &value, 0, 0);
  }
  void addText(SQLSMALLINT sqlType, SQLULEN size, std::string_view text) {
    add(SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, size, text.data(), std::ssize(text),
        std::ssize(text));
  }

  void addSqlca(SQLSMALLINT fixedTextType) {
    std::ranges::replace(tokens_, sqlcaTokenSeparator, ';');
    tokens_.erase(tokens_.find_last_not_of(' ') + 1);
    ca_.sqlerrml = static_cast<int16_t>(tokens_.size());
    // The tokens go as UTF-16, so that no character of a name passes through the application's
    // 8-bit page on its way back to the server.
    wideTokens_ = convertText(tokens_, cpUtf8, dbc_.cpUnicode).value_or(String());

    addInteger(ca_.sqlcode);
    add(SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, &ca_.sqlerrml, 0, 0);
    add(SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, std::max(tokens_.size(), sizeof ca_.sqlerrmc),
        wideTokens_.data(), std::ssize(wideTokens_), std::ssize(wideTokens_));
    addText(fixedTextType, sizeof ca_.sqlerrp, {ca_.sqlerrp, sizeof ca_.sqlerrp});
    for (const int32_t& value : ca_.sqlerrd) addInteger(value);
    addText(fixedTextType, sizeof ca_.sqlwarn, {ca_.sqlwarn, sizeof ca_.sqlwarn});
    addText(fixedTextType, sizeof ca_.sqlstate, sqlstateOf(ca_));
  }

  void addMessage(SQLULEN size) {
    message_.resize((size + 1) * sizeof(char16_t));
    add(SQL_PARAM_OUTPUT, SQL_C_WCHAR, SQL_VARCHAR, size, message_.data(), std::ssize(message_), 0);
    messageLength_ = parameters_.back().indicator;
  }

  std::optional<String> run(std::string_view procedure, std::string_view traceName) {
    String text = "CALL " + String(procedure) + "(?";
    for (size_t i = 1; i < parameters_.size(); ++i) text += ",?";

    cliDiagArea problems;  // they never reach the application
    const SQLRETURN rc = diagUpcalls.callInternal(dbc_, text + ")", parameters_, problems);
    if (isTracing()) trace(problems, traceName);
    if (!SQL_SUCCEEDED(rc) || *messageLength_ <= 0) return std::nullopt;
    message_.resize(std::min<size_t>(*messageLength_, message_.size() - sizeof(char16_t)));
    return convertText(message_, dbc_.cpUnicode, cpUtf8);
  }

  static void trace(const cliDiagArea& problems, std::string_view name) {
    const String label = "Error/Warning occurred when calling " + String(name) + " procedure. ";
    for (const cliDiagRecord& record : problems.records) {
      if (record.condition) {
        traceNote((label + "Sqlcode ").c_str(), record.condition->ca.sqlcode);
        traceNote("SQLState", sqlstateOf(record.condition->ca));
      } else {
        traceNote((label + "Internal RC ").c_str(), static_cast<int64_t>(record.iMsgNo));
      }
    }
  }

  cliDbc& dbc_;
  sqlca ca_;
  String tokens_;  // in UTF-8
  String wideTokens_;
  char locale_[34] = {};
  String message_;
  const SQLLEN* messageLength_ = nullptr;
  int32_t returnValue_ = 0;
  int32_t codePage_ = cpUtf8;
  Vector<InternalParameter> parameters_;
  std::array<SQLLEN, 17> indicators_{};
};

}  // namespace

std::optional<String> askServerForText(cliDbc& dbc, const sqlca& ca, std::string_view tokens,
                                       CodePage tokensPage) {
  const std::string_view name = dbc.options.pszServerMsgTxtSp;
  MessageCall call(dbc, ca, tokens, tokensPage);
  if (name == standardProcedure ||
      (name == cliConnectOptions::hostMessageProcedure && !dbc.serverIs(ServerType::HostV7))) {
    return call.callStandard();
  }
  return name.size() <= longestMessageProcedure ? call.callNamed(name) : std::nullopt;
}

}  // namespace zn8
