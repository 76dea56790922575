// Writing lists of connection keywords as text.
#include "config/keyword.h"

namespace zn8 {

String CLI_conSupportedKeywords() {
  String list =
      "Trace;TraceComm;TraceFileName;TraceFlush;TracePathName;TraceRefreshInterval;TraceLocks;"
      "TraceTimestamp;TracePIDTID;TracePIDList;TraceTime;TraceStmtOnly;"
      "ReadCommonSectionOnNullConnect;DisableMultiThread;QueryTimeoutInterval;";
  for (const KeywordRow& row : cliKeywordTable()) {
    if (row.traits.has(KeywordTrait::Listed)) list.append(row.displayName) += ';';
  }
  return list;
}

String CLI_conMaskedConnStr(const cliKeywordList& keywords, ConnStrForm form) {
  const bool braces = form == ConnStrForm::Braces;
  String text;
  for (const cliKeywordEntry& entry : keywords) {
    if (!entry.fValueSet || entry.row->keyword() == "NEWPWD") continue;
    if (!text.empty()) text += braces ? ',' : ';';
    text.append(entry.row->keyword()) += '=';
    text += entry.row->traits.has(KeywordTrait::Password) ? "*****" : entry.value.view();
  }
  return braces ? '{' + text + '}' : text;
}

}  // namespace zn8
