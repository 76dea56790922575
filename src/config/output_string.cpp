// The completed connection string, which connects again when it is handed back.
#include "blocks/handles.h"
#include "blocks/text.h"
#include "config/keyword.h"
#include "config/processing.h"
#include "diag/diag.h"

namespace zn8 {
namespace {

// Some keywords appear although they weren't given, and one given may have been overruled.
void completeList(KeywordProcessing& processing) {
  const auto supply = [&](std::string_view keyword, std::string_view value) {
    if (processing.isSet(keyword)) return;
    cliKeywordEntry& entry = processing.entry(keyword);
    entry.value = Secret(value);
    entry.fValueSet = true;
  };
  supply("UID", " ");
  supply("PWD", " ");
  if (processing.isSet("DSN") && processing.isSet("DRIVER")) {
    supply("DBALIAS", processing.dataSource);
  }

  const cliDbc& dbc = processing.dbc;
  const bool distributed = dbc.fXaConHandle || dbc.fEnlisted || dbc.fConnectWithXa;
  if (processing.isSet("MODE") && dbc.fExclusiveMode && distributed) {
    processing.entry("MODE").fValueSet = false;
    processing.invalidKeyword = true;
    processing.invalidKeywordName = "Mode";
  }
}

Secret completedString(const cliDbc& dbc) {
  if (dbc.patchFlags.has(Patch2::NoOutputConnStr)) return {};
  const std::optional<std::string_view> newPassword = keywordValue(dbc.keywordList, "NEWPWD");
  const auto shownValue = [&](const cliKeywordEntry& entry) {
    const std::string_view keyword = entry.row->keyword();
    const std::string_view value = entry.value.view();
    if (keyword == "PWD") return newPassword.value_or(value);
    // OLE DB knows the modes by number.
    if (keyword == "MODE" && dbc.options.fRetOledbConnStr) {
      return std::string_view(value == "SHARE" ? "3" : "12");
    }
    return value;
  };
  const auto shown = [](const cliKeywordEntry& entry) { return entry.fValueSet && !entry.fHidden; };
  // Made in room for all of it at once, so that no growth copies a password: room for each value
  // braced with every character doubled, which no value needs.
  size_t length = 0;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (shown(entry)) length += entry.row->keyword().size() + 2 * shownValue(entry).size() + 4;
  }
  Secret completed;
  completed.reserve(length);
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (!shown(entry)) continue;
    appendValue(completed.append(entry.row->keyword()).append("="), shownValue(entry)).append(";");
  }
  return completed;
}

}  // namespace

SQLRETURN writeOutputString(KeywordProcessing& processing) {
  completeList(processing);
  cliDbc& dbc = processing.dbc;
  const OutText* out = processing.arguments.connStrOut;
  if (out == nullptr) return SQL_SUCCESS;

  const Secret text = completedString(dbc);
  const SQLRETURN rc = postText(dbc.diag, out->write(dbc, text.view(), dbc.cpLocalChar));
  const bool lengthWasCut = rc == SQL_SUCCESS && text.view().size() > INT16_MAX;
  return lengthWasCut ? warn(dbc.diag, Msg::DataTruncated) : rc;
}

}  // namespace zn8
