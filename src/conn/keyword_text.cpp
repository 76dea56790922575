// Reading and writing lists of connection keywords as text.
#include "api/util.h"
#include "config/keyword.h"
#include "conn/internal.h"

namespace zn8 {
namespace {

// Splits connection strings into keyword pairs, one for each call on a text that shrinks as it is
// read, and writes keyword lists back as text. Values are views into the caller's text, so that
// text must outlive them, while keywords are upper-case copies.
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
      // Inside one kind of quote the other is plain text: in "it's;x";y the value ends at the
      // second semicolon. A quote left open takes in the rest of the text.
      quote = c;
    }
  }
  return text.npos;
}

void skip(std::string_view& text, size_t count) {
  // Callers may pass npos or one more than what is left, so the count is cut to the text's size.
  text.remove_prefix(std::min(count, text.size()));
}

}  // namespace

std::optional<KeywordPair> CLI_conNextKeywordPair(std::string_view& text) {
  const size_t equals = text.find('=');
  if (equals == text.npos) {
    text = {};
    return std::nullopt;
  }
  std::string_view name = text.substr(0, equals);
  // Segments without an equals sign are dropped: "junk;DSN=a" yields DSN.
  if (const size_t last = name.rfind(';'); last != name.npos) name.remove_prefix(last + 1);
  KeywordPair pair{asciiUpper(CLI_utlStrTrim(name).substr(0, KeywordRow::maxLength)), {}};

  skip(text, text.find_first_not_of(whiteSpace, equals + 1));
  const bool takesQuotes = pair.keyword == "BRIXELXMLREPOSITORY";
  pair.value = text.substr(0, takesQuotes ? endOfQuotedValue(text) : text.find(';'));
  // Skips the semicolon too. From "UID=me;PWD=x" the first call returns UID with me and leaves
  // "PWD=x".
  skip(text, pair.value.size() + 1);
  return pair;
}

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
    // A new password is left out entirely, while other passwords appear as five asterisks whatever
    // their length.
    if (!entry.fValueSet || entry.row->keyword() == "NEWPWD") continue;
    if (!text.empty()) text += braces ? ',' : ';';
    text.append(entry.row->keyword()) += '=';
    text += entry.row->traits.has(KeywordTrait::Password) ? "*****" : entry.value.view();
  }
  return braces ? '{' + text + '}' : text;
}

void CLI_conInheritFlags(cliDbc& fresh, const cliDbc& original) {
  // Assigning copies a cleared flag as well as a set one, so nothing that the fresh connection had
  // before survives.
  fresh.patchFlags.assign(Patch2::TrustBoundCount,
                          original.patchFlags.has(Patch2::TrustBoundCount));
  fresh.fIgnoreWarnings = original.fIgnoreWarnings;
}

}  // namespace zn8
