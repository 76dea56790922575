// Writing lists of connection keywords as text, and into the trace.
#include "config/keyword.h"

#include <algorithm>

#include "blocks/handles.h"
#include "blocks/secret.h"
#include "trace/trace.h"

namespace zn8 {

// Renders connection keywords as text in three ways: the names the driver lists as supported, a
// connection string with its password values masked, and one trace block per keyword. The last two
// walk a connection's keyword list and pass over entries without a set value; only the trace also
// leaves out hidden ones.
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

// A ';' inside a value would read as its end, and a leading '{' as an opening brace: `a;b` and
// `{a` need braces, `a{b` doesn't.
bool needsBraces(std::string_view value) {
  return value.starts_with('{') || value.find(';') != value.npos;
}

String CLI_conMaskedConnStr(const cliKeywordList& keywords, ConnStrForm form) {
  const bool braces = form == ConnStrForm::Braces;
  String text;
  for (const cliKeywordEntry& entry : keywords) {
    // KeywordProcessing makes entries for its leading keywords before they have values, so the
    // list can hold unset ones. NEWPWD is left out altogether, not masked.
    if (!entry.fValueSet || entry.row->keyword() == "NEWPWD") continue;
    if (!text.empty()) text += braces ? ',' : ';';
    text.append(entry.row->keyword()) += '=';
    if (entry.row->traits.has(KeywordTrait::Password)) {
      text += secretMask;
    } else {
      appendValue(text, entry.value.view());
    }
  }
  return braces ? '{' + text + '}' : text;
}

void CLI_utlTraceConnKeywords(const cliDbc& dbc) noexcept {
  if (!isTracing() && !isProbing()) return;
  for (const cliKeywordEntry& entry : dbc.keywordList) {
    if (!entry.fValueSet || entry.fHidden) continue;
    traceBlock("", [&](TraceArgs& t) {
      const std::string_view value = entry.value.view();
      // Any value may be a connection string in its turn.
      t.text(entry.row->text.data(), entry.row->traits.has(KeywordTrait::Password)
                                         ? String(secretMask)
                                         : maskPasswords(value));
    });
  }
}

}  // namespace zn8
