// Where keywords come from, and how a text of them is split into pairs. The first value wins
// among the application's arguments, the ini file and the configuration file, in this order; the
// dialog and the monitor then replace what they give.
#include "blocks/handles.h"
#include "blocks/strings.h"
#include "config/files.h"
#include "config/processing.h"
#include "config/upcalls.h"
#include "diag/diag.h"
#include "trace/trace.h"

namespace zn8 {

ConfigUpcalls configUpcalls;

namespace {

constexpr std::string_view whiteSpace = " \t\n\v\f\r";

// The first ";" that is outside quotes of either kind.
size_t endOfQuotedValue(std::string_view text) {
  char quote = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quote == 0 && c == ';') return at;
    if (c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    }
  }
  return text.npos;
}

// A braced value without its braces: where it stands in the text, or put together where it
// held a doubled "}"; and the length of text up to its closing brace. Nothing when the brace is
// left open.
struct Braced {
  std::string_view given;
  std::optional<Secret> unbraced;
  size_t length = 0;
};

std::optional<Braced> bracedValue(std::string_view text) {
  Braced braced;
  for (size_t from = 1;;) {
    const size_t closing = text.find('}', from);
    if (closing == text.npos) return std::nullopt;
    if (closing + 1 == text.size() || text[closing + 1] != '}') {
      if (braced.unbraced) {
        *braced.unbraced += text.substr(from, closing - from);
      } else {
        braced.given = text.substr(1, closing - 1);
      }
      braced.length = closing + 1;
      return braced;
    }
    if (!braced.unbraced) braced.unbraced.emplace();
    *braced.unbraced += text.substr(from, closing + 1 - from);  // with one of the two
    from = closing + 2;
  }
}

void skip(std::string_view& text, size_t count) {
  text.remove_prefix(std::min(count, text.size()));
}

enum class Source { Application, File, Dialog, Monitor };

bool applyText(KeywordProcessing& processing, std::string_view text, Source source) {
  while (const auto pair = CLI_conNextKeywordPair(text)) {
    const KeywordRow* row = findKeyword(pair->keyword);
    if (pair->unreadable) {
      processing.post(Msg::InvalidKeywordValue,
                      row ? row->displayName : std::string_view(pair->keyword));
      return false;
    }
    if (row == nullptr) {
      if (source == Source::Application) processing.invalidKeyword = true;
      if (source == Source::Monitor) processing.unknownPushedDown += pair->keyword + ';';
      continue;
    }
    const bool overrides = source == Source::Dialog || source == Source::Monitor;
    if (overrides) processing.entry(row->keyword()).fValueSet = false;
    if (!processing.apply(*row, pair->value())) return false;
  }
  return true;
}

// For the keywords that name the data source and the user, none of which can fail.
void replaceValue(KeywordProcessing& processing, std::string_view keyword, std::string_view value) {
  processing.entry(keyword).fValueSet = false;
  if (!value.empty()) processing.apply(*findKeyword(keyword), value);
}

bool applyArguments(KeywordProcessing& processing) {
  const ConnectArguments& arguments = processing.arguments;
  replaceValue(processing, "DSN", arguments.dataSource);
  replaceValue(processing, "UID", arguments.userId);
  replaceValue(processing, "PWD", arguments.password);
  return applyText(processing, arguments.connStrIn, Source::Application);
}

bool readsFiles(const cliDbc& dbc) { return dbc.pEnvInfo->sAppType != AppType::AdoNet; }

// Settles the name under which the files know the data source, and reads its section.
Secret readIniSection(KeywordProcessing& processing) {
  cliDbc& dbc = processing.dbc;
  // The files tell names apart blind to the case of ASCII letters alone, so those alone are
  // upper-cased: a data source named in other letters finds its section as it is written.
  processing.dataSourceKey = asciiUpper(CLI_utlStrStripDoubleQuotes(processing.dataSource));
  if (!readsFiles(dbc)) return {};
  if (!processing.dataSourceKey.empty()) return CLI_iniReadSection(dbc, processing.dataSourceKey);
  const bool wantsCommon = !processing.database.empty() || !dbc.pszDbAlias.empty() ||
                           cliGlobalCB.fReadCommonOnNullConnect;
  return wantsCommon ? CLI_iniReadSection(dbc, "COMMON") : Secret();
}

// The section's credential comes ahead of its other keywords, so that it spares the user the
// dialog.
void takeCredential(KeywordProcessing& processing, std::string_view section,
                    std::string_view keyword) {
  if (processing.isSet(keyword) && !processing.dbc.pEnvInfo->fIniOverwrite) return;
  while (const auto pair = CLI_conNextKeywordPair(section)) {
    if (pair->keyword == keyword && !pair->unreadable && !pair->value().empty()) {
      return replaceValue(processing, keyword, pair->value());
    }
  }
}

bool needsPrompt(const KeywordProcessing& processing) {
  if (processing.fDriverCompletion == SQL_DRIVER_NOPROMPT || !configUpcalls.canPrompt()) {
    return false;
  }
  return processing.fDriverCompletion == SQL_DRIVER_PROMPT || processing.dataSourceGivenEmpty ||
         processing.userId.empty() || processing.password.empty() ||
         (processing.dbc.fNewPasswordGiven && processing.newPassword.empty());
}

bool isComplete(const cliServerAddress& address) {
  if (address.protocolCode == ProtocolCode::Ipc) return !address.szInstance.empty();
  return address.protocolCode == ProtocolCode::Tcpip && !address.szHostName.empty() &&
         !address.szServiceName.empty();
}

// The dialog answers with keyword text, which has its turn later, or with single values.
SQLRETURN prompt(KeywordProcessing& processing, PromptAnswer& answer) {
  cliDbc& dbc = processing.dbc;
  PromptMode mode = processing.dialogMode;
  if (mode == PromptMode::Default && dbc.serverAddress && isComplete(*dbc.serverAddress)) {
    mode = PromptMode::Address;
  }
  const ConnectArguments& arguments = processing.arguments;
  traceNote("Connection Dialog Message", "Dialog Box Displayed");
  const SQLRETURN rc = configUpcalls.showDialog(
      dbc, {arguments.hwnd, mode, processing.saveFile, arguments.connStrIn}, answer);
  if (rc != SQL_SUCCESS) return rc;

  if (!answer.text.empty()) {
    processing.reopenKeywords();
    return SQL_SUCCESS;
  }
  if (processing.saveFile) return fail(dbc.diag, Msg::UnableToConnect);
  processing.trustedConnection = false;
  replaceValue(processing, "DSN", answer.dataSource);
  replaceValue(processing, "UID", answer.userId);
  replaceValue(processing, "PWD", answer.password.view());
  replaceValue(processing, "NEWPWD", answer.newPassword.view());
  replaceValue(processing, "MODE", answer.mode);
  return SQL_SUCCESS;
}

bool applyConfigurationFile(KeywordProcessing& processing) {
  if (!readsFiles(processing.dbc)) return true;
  if (processing.dataSourceKey.empty() && processing.database.empty()) return true;
  return !failed(CLI_rccBuildConnStr(processing.dbc, processing.dataSourceKey, processing.database,
                                     processing.configurationText)) &&
         applyText(processing, processing.configurationText.view(), Source::File);
}

bool applyMonitorSettings(KeywordProcessing& processing) {
  if (processing.dbc.pEnvInfo->sAppType == AppType::AdoNet) return true;
  Secret text;
  return !failed(configUpcalls.monitorKeywords(processing.dbc, processing.dataSourceKey, text)) &&
         applyText(processing, text.view(), Source::Monitor);
}

// Only white space may come between the closing brace and the ";" that ends the pair. What
// follows an unreadable pair can't be told apart from its value, so it is all dropped.
KeywordPair takeBraced(std::string_view& text, KeywordPair pair) {
  if (auto braced = bracedValue(text)) {
    const std::string_view rest = text.substr(braced->length);
    const size_t end = std::min(rest.find_first_not_of(whiteSpace), rest.size());
    if (end == rest.size() || rest[end] == ';') {
      pair.given = braced->given;
      pair.unbraced = std::move(braced->unbraced);
      text = rest;
      skip(text, end + 1);
      return pair;
    }
  }
  pair.given = text;
  pair.unreadable = true;
  text = {};
  return pair;
}

}  // namespace

std::optional<KeywordPair> CLI_conNextKeywordPair(std::string_view& text) {
  const size_t equals = text.find('=');
  if (equals == text.npos) {
    text = {};
    return std::nullopt;
  }
  std::string_view name = text.substr(0, equals);
  if (const size_t last = name.rfind(';'); last != name.npos) name.remove_prefix(last + 1);
  KeywordPair pair{asciiUpper(CLI_utlStrTrim(name).substr(0, KeywordRow::maxLength)), {}};

  skip(text, text.find_first_not_of(whiteSpace, equals + 1));
  if (text.starts_with('{')) return takeBraced(text, std::move(pair));
  const bool takesQuotes = pair.keyword == "BRIXELXMLREPOSITORY";
  const std::string_view value =
      text.substr(0, takesQuotes ? endOfQuotedValue(text) : text.find(';'));
  pair.given = value;
  skip(text, value.size() + 1);
  return pair;
}

SQLRETURN readKeywords(KeywordProcessing& processing) {
  if (!applyArguments(processing)) return SQL_ERROR;
  if (processing.arguments.fBrowse && processing.invalidKeyword) {
    processing.post(Msg::InvalidConnectionKeyword, processing.invalidKeywordName);
    return SQL_NEED_DATA;
  }

  Secret section = readIniSection(processing);
  takeCredential(processing, section.view(), "UID");
  takeCredential(processing, section.view(), "PWD");

  PromptAnswer answer;
  if (needsPrompt(processing)) {
    if (auto rc = prompt(processing, answer); rc != SQL_SUCCESS) return rc;
    section = readIniSection(processing);
  }

  const bool applied =
      applyText(processing, section.view(), Source::File) && applyConfigurationFile(processing) &&
      applyText(processing, answer.text.view(), Source::Dialog) && applyMonitorSettings(processing);
  return applied ? SQL_SUCCESS : SQL_ERROR;
}

}  // namespace zn8
