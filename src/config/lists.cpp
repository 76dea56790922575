// Reading the lists of SQLSTATEs and SQLCODEs, and the file of statement overrides.
#include "config/lists.h"

#include "blocks/handles.h"
#include "blocks/strings.h"
#include "config/files.h"
#include "diag/diag.h"

namespace zn8 {
namespace {

// Cuts the first item off a comma-separated list; nothing is left after the last.
std::string_view nextItem(std::optional<std::string_view>& rest) {
  // From "a,b" this returns "a" and leaves "b". After "a," an empty rest is left, which still
  // counts as one more item; only a missing comma ends the list.
  const size_t comma = rest->find(',');
  const std::string_view item = rest->substr(0, comma);
  rest = comma == std::string_view::npos ? std::nullopt : std::optional(rest->substr(comma + 1));
  return item;
}

void parseSqlstates(std::string_view value, Vector<String>& list) {
  // Five characters and two quotes: a value shorter than 7 leaves the earlier list in place.
  constexpr size_t quotedLength = SQL_SQLSTATE_SIZE + 2;
  if (value.size() < quotedLength) return;
  value = trimLeft(value, "\"");

  Vector<String> states;
  for (std::optional rest = value; rest;) {
    std::string_view item = trimLeft(nextItem(rest));
    if (item.starts_with('\'')) item.remove_prefix(1);
    // `rest` is empty once the last item is cut off. With its opening quote gone, that item must
    // be longer than five characters: `01S02'` is kept, `01S02` is dropped.
    const bool lacksClosingQuote = !rest && item.size() <= SQL_SQLSTATE_SIZE;
    if (!lacksClosingQuote) states.emplace_back(item.substr(0, SQL_SQLSTATE_SIZE));
  }
  list = std::move(states);
}

struct ReportedSqlcode {
  int32_t sqlcode = 0;  // 0: the row is free
  int64_t quietUntil = 0;
};

// The SQLCODEs of the process whose dumps are timed; any beyond these are never dumped.
constexpr size_t reportedSqlcodeRows = 20;

// Guards the table below, which all connections of the process share.
constinit Latch reportedLatch;
constinit std::array<ReportedSqlcode, reportedSqlcodeRows> reportedSqlcodes{};

// Rows fill from the front and are never freed, so a code that is present is met before any free
// row and isn't entered twice. With 30108 in the first row, 20542 takes the second. When the table
// is full, the loop ends without entering the code.
void registerSqlcode(int32_t sqlcode) {
  const std::lock_guard lock(reportedLatch);
  for (ReportedSqlcode& row : reportedSqlcodes) {
    if (row.sqlcode == 0) row.sqlcode = sqlcode;
    if (row.sqlcode == sqlcode) return;
  }
}

}  // namespace

void CLI_conParseWarningList(cliDbc& dbc, std::string_view value) {
  parseSqlstates(value, dbc.warningList);
}

void CLI_conParseIgnoreWarnList(cliDbc& dbc, std::string_view value) {
  parseSqlstates(value, dbc.ignoreWarnList);
}

SQLRETURN CLI_conParseDumpSqlcodes(cliDbc& dbc, std::string_view value, cliDiagArea& diag) {
  if (equalsIgnoringCase(value, "off")) {
    dbc.options.fDumpSqlcodes = dbc.savedOptions.fDumpSqlcodes = false;
    return SQL_SUCCESS;
  }
  // What "default" stands for.
  constexpr std::string_view defaultSqlcodes = "30108,20542,1224";
  if (equalsIgnoringCase(value, "default")) value = defaultSqlcodes;

  // Filled apart from the options, so that a refused value leaves both option sets as they were.
  decltype(dbc.options.aiDumpSqlcodes) sqlcodes{};
  size_t count = 0;
  for (std::optional rest = value; rest;) {
    const std::string_view item = CLI_utlStrTrim(nextItem(rest));
    // The first character is exempt from the digit test, so "-1224" passes like "1224". The size
    // test comes first because substr(1) throws on an empty item.
    const bool isNumber = item.size() <= 1 || std::ranges::all_of(item.substr(1), isAsciiDigit);
    if (!isNumber || count == sqlcodes.size()) return fail(diag, Msg::InvalidKeywordValue);
    sqlcodes[count] = leadingInteger(item);
    registerSqlcode(sqlcodes[count++]);
  }
  for (cliConnectOptions* options : {&dbc.options, &dbc.savedOptions}) {
    options->aiDumpSqlcodes = sqlcodes;
    options->fDumpSqlcodes = true;
  }
  return SQL_SUCCESS;
}

// Test and update happen under one lock, so two connections can't both claim the same report. With
// an interval of 60, a claim at 100 makes calls return false until 159, and the one at 160
// succeeds. A code without a row gets false.
bool claimSqlcodeReport(int32_t sqlcode, int64_t now, int64_t interval) {
  const std::lock_guard lock(reportedLatch);
  const auto row = std::ranges::find(reportedSqlcodes, sqlcode, &ReportedSqlcode::sqlcode);
  if (row == reportedSqlcodes.end() || now < row->quietUntil) return false;
  row->quietUntil = now + interval;
  return true;
}

void CLI_conReadOverrideFile(cliDbc& dbc, std::string_view path) {
  dbc.sqlOverrides.clear();
  const int32_t count = iniNumber(path, "Common", "Stmts", 0);
  // Going by the sections that exist keeps a wild count harmless.
  Map<int32_t, cliSqlOverride> overrides;
  for (const String& section : iniSections(path)) {
    const int32_t number = leadingInteger(section);
    // The number must write back as the section's exact name, so "01" is passed over. A count of 0
    // rules out every section.
    if (number < 1 || number > count || concat(number) != section) continue;
    const auto read = [&](std::string_view key) {
      return iniValue(path, section, key).value_or("");
    };
    overrides[number] = {read("StmtIn"), read("StmtOut"), read("StmtAttr")};
  }
  // The numbers serve only as keys: if sections 1 and 3 exist without 2, the list holds two
  // entries and no gap.
  for (auto& [number, entry] : overrides) dbc.sqlOverrides.push_back(std::move(entry));
}

}  // namespace zn8
