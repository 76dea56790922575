// Packages: SQLCreatePkg's bind options, and the removal of the packages of a collection.
#include "conn/packages.h"

#include "conn/internal.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "platform/sqlcode.h"
#include "platform/text.h"
#include "request/request.h"

namespace zn8 {
namespace {

// Parses the text of bind options into typed entries, and drops the packages whose names match a
// collection and a package pattern. The parser cuts the text into keyword=value pairs, looks each
// keyword up in one table and lets the row's kind decide how the value is checked and stored.
// Removal picks the catalog table by server family, reads the matching names into memory and then
// issues one DROP for each. The first refused option or failed DROP ends the work.
constexpr std::string_view packageModule = "SQLCLIPK";
constexpr int32_t badBindFileName = -36;

// ---- Bind options ----

constexpr size_t longestKeyword = 39;
// Limits the raw value, quotes included. A text's own limits in the table apply after the quotes
// are gone, so a quoted COLLECTION of 128 characters has 130 raw ones and still passes.
constexpr size_t longestValue = 4096;
constexpr size_t longestMessageFile = 260;
// Counts different option types. Repeating a keyword uses no further place, and the message file
// is kept apart and does not count.
constexpr size_t mostOptions = 8;

struct Choice {
  std::string_view text;
  int64_t value;
};

// Choices must match a listed word, Encoding also takes a positive number, Text is checked by
// length alone, and MessageFile is stored outside the entries.
enum class ValueKind : uint8_t { Choices, Text, Encoding, MessageFile };

// The type identifies the option among the parsed entries, so two rows with the same type would
// overwrite each other. The choices serve the Choices and Encoding kinds.
struct BindKeyword {
  std::string_view name;
  uint32_t type;
  ValueKind kind;
  std::span<const Choice> choices = {};
  size_t shortest = 0;  // of a text
  size_t longest = 0;
};

constexpr Choice blocking[] = {{"ALL", 1}, {"NO", 2}, {"UNAMBIG", 0}};
constexpr Choice isolation[] = {{"SQL_TXN_SERIALIZABLE", 0},
                                {"SQL_TXN_READ_COMMITTED", 1},
                                {"SQL_TXN_READ_UNCOMMITTED", 2},
                                {"SQL_TXN_REPEATABLE_READ", 3},
                                {"SQL_TXN_NOCOMMIT", 4}};
constexpr Choice noYes[] = {{"NO", 0}, {"YES", 1}};
constexpr Choice reopt[] = {{"NONE", 2}, {"ONCE", 3}, {"ALWAYS", 4}};
constexpr Choice release[] = {{"COMMIT", 0}, {"DEALLOCATE", 1}};
constexpr Choice action[] = {{"ADD", 0}, {"REPLACE", 1}};
// "0" has to be listed because choose accepts only numbers above zero once the table has no match.
constexpr Choice encodings[] = {{"ASCII", 0}, {"0", 0}, {"EBCDIC", 1}, {"UNICODE", 2}};

constexpr BindKeyword bindKeywords[] = {
    {"BLOCKING", 5, ValueKind::Choices, blocking},
    {"ENCODING", 80, ValueKind::Encoding, encodings},
    {"ISOLATION", 4, ValueKind::Choices, isolation},
    {"KEEPDYNAMIC", 76, ValueKind::Choices, noYes},
    {"REOPT", 83, ValueKind::Choices, reopt},
    {"COLLECTION", 31, ValueKind::Text, {}, 0, 128},
    {"RELEASE", 46, ValueKind::Choices, release},
    {"ACTION", 42, ValueKind::Choices, action},
    {"GRANT", 6, ValueKind::Text, {}, 1, 128},
    {"GRANT_ROLE", 91, ValueKind::Text, {}, 1, 128},
    {"GENERIC", 12, ValueKind::Text, {}, 0, longestValue},
    {"MSGFILE", 0, ValueKind::MessageFile, {}, 0, longestMessageFile},
};

constexpr std::string_view blanks = " \t";

// Tabs go from the front only; at the end just spaces are removed.
std::string_view trimmed(std::string_view text) { return trimRight(trimLeft(text, blanks), " "); }

// A value in matching quotes keeps its case and loses the quotes; any other is upper case.
String valueOf(std::string_view raw) {
  const std::string_view text = trimmed(raw);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front()) {
    return String(text.substr(1, text.size() - 2));
  }
  return asciiUpper(text);
}

// The end of a value: the next semicolon outside quotes of either kind.
size_t valueEnd(std::string_view text, size_t from) {
  // A quote of the other kind inside quotes is ordinary text, and an unclosed quote makes the
  // value run to the end.
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  return text.size();
}

std::optional<int64_t> choose(const BindKeyword& keyword, std::string_view value) {
  for (const Choice& choice : keyword.choices) {
    // The match is exact. An unquoted all has become ALL by now and gives 1 for BLOCKING, but a
    // quoted 'all' keeps its case and is refused.
    if (value == choice.text) return choice.value;
  }
  if (keyword.kind != ValueKind::Encoding || value.empty() || !isAsciiDigit(value.front()))
    return std::nullopt;
  // An encoding of "1208" is not in the table and becomes the number 1208; "00" reads as zero and
  // is refused.
  const int32_t number = leadingInteger(value);
  return number > 0 ? std::optional<int64_t>(number) : std::nullopt;
}

class OptionParser {
 public:
  OptionParser(std::string_view text, BindOptions& options) : text_(text), options_(options) {}

  // Msg::None once the whole text is read.
  Msg run() {
    // A zero character ends the text early. One semicolon after the last pair is fine, but
    // anything more without an equals sign, even a blank, is refused.
    while (at_ < text_.size() && text_[at_] != '\0') {
      if (const Msg refusal = nextPair(); refusal != Msg::None) return refusal;
    }
    return Msg::None;
  }

 private:
  Msg nextPair() {
    // A semicolon before the equals sign begins the keyword anew after it.
    size_t start = at_;
    size_t equals = start;
    for (; equals < text_.size() && text_[equals] != '=' && text_[equals] != '\0'; ++equals) {
      // With ";;REOPT=ONCE" the start moves past both semicolons, so the name is REOPT.
      if (text_[equals] == ';') start = equals + 1;
    }
    if (equals >= text_.size() || text_[equals] != '=') return Msg::InvalidArgument;
    const String name =
        asciiUpper(trimmed(text_.substr(start, equals - start).substr(0, longestKeyword)));
    size_t valueStart = equals + 1;
    while (valueStart < text_.size() && blanks.find(text_[valueStart]) != std::string_view::npos)
      ++valueStart;
    const size_t end = valueEnd(text_, valueStart);
    const std::string_view raw = text_.substr(valueStart, end - valueStart);
    // May land one past the end when no semicolon follows; run compares it with the size before
    // reading, so it must stay an unsigned position and not be used as an index unchecked.
    at_ = end + 1;
    if (raw.size() > longestValue) return Msg::InvalidAttributeValue;

    const auto* keyword =
        std::ranges::find(bindKeywords, std::string_view(name), &BindKeyword::name);
    if (keyword == std::end(bindKeywords)) return Msg::InvalidArgument;
    // The file name goes in raw, since valueOf would change its case and strip its quotes.
    if (keyword->kind == ValueKind::MessageFile) return takeMessageFile(raw);
    return take(*keyword, valueOf(raw));
  }

  Msg takeMessageFile(std::string_view raw) {
    if (raw.size() > longestMessageFile) return Msg::InvalidAttributeValue;
    // An empty value takes back a file named earlier in the text.
    options_.messageFile = raw.empty() ? std::nullopt : std::optional<String>(raw);
    return Msg::None;
  }

  Msg take(const BindKeyword& keyword, String value) {
    // A repeated keyword finds its earlier entry, so the last value wins and the entry keeps its
    // place in the order.
    auto entry = std::ranges::find(options_.entries, keyword.type, &BindOption::type);
    if (entry == options_.entries.end()) {
      if (options_.entries.size() == mostOptions) return Msg::InvalidArgument;
      entry = options_.entries.insert(entry, {keyword.type, 0, {}});
    }
    if (keyword.kind == ValueKind::Text) {
      if (value.size() < keyword.shortest || value.size() > keyword.longest)
        return Msg::InvalidAttributeValue;
      entry->text = std::move(value);
      return Msg::None;
    }
    const std::optional<int64_t> number = choose(keyword, value);
    if (!number) return Msg::InvalidAttributeValue;
    entry->number = *number;
    return Msg::None;
  }

  std::string_view text_;
  BindOptions& options_;
  size_t at_ = 0;
};

// ---- Removal ----

struct PackageCatalog {
  ServerType family;
  std::string_view table;
  std::string_view schemaColumn;
  std::string_view nameColumn;
};

constexpr PackageCatalog packageCatalogs[] = {
    {ServerType::Host, "SYSJVQ.SYSPACKAGE", "COLLID", "NAME"},
    {ServerType::Midrange, "SYSPACKAGE", "PACKAGE_SCHEMA", "PACKAGE_NAME"},
    {ServerType::Open, "SYSCAT.PACKAGES", "PKGSCHEMA", "PKGNAME"},
};

constexpr size_t longestCatalogName = 150;

struct PackageName {
  String schema;
  String name;
};

// The packages are read whole before any is dropped: a commit after a DROP would close the query.
SQLRETURN findPackages(cliDbc& dbc, const PackageCatalog& catalog, std::string_view collection,
                       std::string_view package, Vector<PackageName>& found) {
  // Lives until this function returns, so the query is finished with before the caller's first
  // DROP.
  const InternalStatement internal(dbc);
  cliStmt& query = *internal;
  query.sStmtType = query.sStmtSubType = StmtType::Select;
  // Both names are LIKE patterns, so % and _ in them match as wildcards. They go in as literals,
  // which keeps quotes in a name inside the text.
  const String text =
      concat("SELECT ", catalog.schemaColumn, ", ", catalog.nameColumn, " FROM ", catalog.table,
             " WHERE ", catalog.schemaColumn, " LIKE ", sqlLiteral(collection), " AND ",
             catalog.nameColumn, " LIKE ", sqlLiteral(package));
  SQLRETURN result = CLI_execExecDirect(query, text, dbc.diag);
  if (failed(result)) return result;

  char schema[longestCatalogName + 1] = {};
  char name[longestCatalogName + 1] = {};
  SQLLEN schemaLength = 0, nameLength = 0;
  for (const auto& [column, buffer, length] :
       {std::tuple(1, schema, &schemaLength), std::tuple(2, name, &nameLength)}) {
    const SQLRETURN rc = CLI_retrBindCol(query, SQLSMALLINT(column), SQL_C_CHAR, buffer,
                                         longestCatalogName + 1, length, dbc.diag);
    if (failed(rc)) return rc;
  }
  const auto textOf = [](const char* buffer, SQLLEN length) {
    // A null column reports a negative length and gives an empty name. A value longer than the
    // buffer may report its full length, say 200, which is cut to the 150 characters that the
    // buffer holds.
    const size_t size = length < 0 ? 0 : std::min(size_t(length), longestCatalogName);
    return String(trimRight(std::string_view(buffer, size), " "));
  };
  for (;;) {
    const SQLRETURN rc = CLI_retrFetchBlock(query, dbc.diag);
    // Running out of rows is the normal end, also when none matched; the result then still carries
    // a warning from the query or an earlier fetch.
    if (rc == SQL_NO_DATA) return result;
    if (failed(rc)) return rc;
    result = worse(result, rc);
    PackageName package{textOf(schema, schemaLength), textOf(name, nameLength)};
    if (!package.schema.empty()) found.push_back(std::move(package));
  }
}

}  // namespace

// After a refusal the options may already hold the pairs read before it, so callers should use
// them only when Msg::None comes back.
Msg CLI_conParseBindOptions(std::string_view text, BindOptions& options) {
  return OptionParser(text, options).run();
}

SQLRETURN CLI_conCreatePkgInt(cliDbc& dbc, std::optional<std::string_view> bindFile,
                              std::optional<std::string_view> options) {
  // The family is checked before the arguments, so such a server gives the same answer whatever
  // was passed.
  if (dbc.serverIs(ServerType::Velmoran)) return fail(dbc.diag, Msg::NotCapable);
  if (!bindFile) {
    sqlzSqlcodeToSqlca(dbc.sqlcaConn, packageModule, badBindFileName, {""});
    CLI_errPostSqlca(dbc.sqlcaConn, dbc.diag);
    return SQL_ERROR;
  }
  BindOptions parsed;
  if (options) {
    if (const Msg refusal = CLI_conParseBindOptions(*options, parsed); refusal != Msg::None)
      return fail(dbc.diag, refusal);
  }
  // The bind file's format and its binder belong to the server's own tools.
  return fail(dbc.diag, Msg::NotCapable);
}

SQLRETURN CLI_conDropPkgInt(cliDbc& dbc, std::optional<std::string_view> collection,
                            std::optional<std::string_view> package) {
  if (!dbc.isConnected()) return fail(dbc.diag, Msg::ConnectionClosed);
  const auto* catalog = std::ranges::find_if(
      packageCatalogs, [&](const PackageCatalog& row) { return dbc.serverIs(row.family); });
  if (catalog == std::end(packageCatalogs)) return fail(dbc.diag, Msg::NotCapable);
  // A missing collection is refused, while a missing package name becomes "%" below and selects
  // every package of the collection.
  if (!collection) return fail(dbc.diag, Msg::InvalidArgument);

  Vector<PackageName> found;
  SQLRETURN result = findPackages(dbc, *catalog, *collection, package.value_or("%"), found);
  if (failed(result)) return result;
  // A package that can't be dropped ends the call; those dropped before stay dropped.
  for (const PackageName& each : found) {
    // Each DROP gets a statement of its own, released at the end of its turn.
    const InternalStatement internal(dbc);
    cliStmt& drop = *internal;
    drop.sStmtType = drop.sStmtSubType = StmtType::DropPackage;
    // Delimiting keeps the names exactly as the catalog spells them, including lower case and
    // special characters.
    const String text =
        concat("DROP PACKAGE ", sqlDelimited(each.schema), '.', sqlDelimited(each.name));
    const SQLRETURN rc = CLI_execExecDirect(drop, text, dbc.diag);
    if (rc == SQL_ERROR) return rc;
    // A DROP that reports no data counts as done, while a warning is kept in the result and the
    // loop goes on.
    result = worse(result, rc == SQL_NO_DATA ? SQL_SUCCESS : rc);
  }
  return result;
}

}  // namespace zn8
