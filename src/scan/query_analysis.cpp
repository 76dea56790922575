// The analysis of a statement's query for positioned changes: each result column paired with the
// select item it comes from, which gives its base column, table and schema and whether it can be
// set. It makes no catalog request and does not look through views.
#include <algorithm>
#include <new>

#include "blocks/handles.h"
#include "blocks/text.h"
#include "diag/diag.h"
#include "scan/query.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr int moreThanOneTable = -1;

const dataDescriptor* resultOf(const cliStmt& stmt) {
  if (stmt.pResultDD) return stmt.pResultDD.get();
  return stmt.pDescribeDD.get();
}

bool selectsEverything(const cliKeyQuery& query) {
  return query.items.size() == 1 && query.items.front().name == "*";
}

// Every column under * keeps the server's name, in the text's code page, and comes from the one
// table.
bool describeEveryColumn(const cliKeyQuery& query, const dataDescriptor& result, CodePage page,
                         dataDescriptor& analysed) {
  const cliKeyTableRef& table = query.tables.front();
  const CodePage names = result.nameCodePage != 0 ? result.nameCodePage : cpUtf8;
  for (size_t i = 0; i < result.size(); ++i) {
    const ExtendedDDInfo* server = sqlddGetExtendedDDEntry(result, i);
    if (!server || !server->baseColumnName.empty()) return false;
    std::optional<String> name = convertText(server->name, names, page);
    if (!name) return false;
    ExtendedDDInfo entry = *server;
    entry.name = *name;
    entry.baseColumnName = std::move(*name);
    entry.baseTableName = table.table;
    entry.schemaName = table.schema;
    entry.updatable = true;
    sqlddAddExtendedDDEntry(analysed, i, std::move(entry));
  }
  return true;
}

// Column i is item i: a plain column names its base column; anything else has none.
void describeItems(cliKeyQuery& query, dataDescriptor& analysed) {
  for (size_t i = 0; i < query.items.size(); ++i) {
    cliKeySelectItem& item = query.items[i];
    ExtendedDDInfo entry;
    if (item.isPlainColumn()) {
      if (!item.tableRef) item.tableRef = 0;
      const cliKeyTableRef& table = query.tables[*item.tableRef];
      entry.updatable = true;
      entry.baseColumnName = item.name;
      entry.baseTableName = table.table;
      entry.schemaName = table.schema;
    }
    entry.name = item.alias.empty() ? item.name : item.alias;
    sqlddAddExtendedDDEntry(analysed, i, std::move(entry));
  }
}

int analyse(cliStmt& stmt, cliKeyQuery& query) {
  const dataDescriptor* result = resultOf(stmt);
  if (!result) return moreThanOneTable;
  // Every name keeps the code page of the text it comes from: a text given as UTF-16 is held in
  // UTF-8, so its names reach a UTF-16 caller whole, whatever the application's 8-bit page lacks.
  const CodePage page = sqlTextPage(stmt);
  const QueryRefusal refused = CLI_keyParseStmt(stmt.pszSqlStmt, page, query);
  if (refused != QueryRefusal::None) return static_cast<int>(refused);
  // A query without a FROM clause, of several tables, or of more or fewer items than columns
  // (as with A, T.*) can't be paired with its result.
  const bool everything = selectsEverything(query);
  const bool anAsterisk = std::ranges::any_of(
      query.items, [](const cliKeySelectItem& item) { return item.name == "*"; });
  if (query.tables.size() != 1 ||
      (!everything && (anAsterisk || query.items.size() != result->size()))) {
    return moreThanOneTable;
  }
  auto analysed = makeShared<dataDescriptor>(*result);
  analysed->extended.assign(result->size(), {});
  if (everything) {
    if (!describeEveryColumn(query, *result, page, *analysed)) {
      fail(stmt.diag, Msg::UnexpectedFailure);
      return moreThanOneTable;
    }
  } else {
    describeItems(query, *analysed);
  }
  analysed->describeLevel = DescribeLevel::Extended;
  analysed->nameCodePage = page;
  stmt.analysedDescriptor = std::move(analysed);
  return 0;
}

// A base name that is the result column's own name may be its alias, or the text of an expression
// or a literal, which name no base column.
bool mayBeResultName(const ExtendedDDInfo& info) {
  return !info.baseColumnName.empty() && info.baseColumnName == info.name;
}

// The server's entry, its names in the text's code page.
std::optional<ExtendedDDInfo> inPage(const ExtendedDDInfo& server, CodePage from, CodePage to) {
  ExtendedDDInfo entry = server;
  for (String* name : {&entry.name, &entry.baseColumnName, &entry.baseTableName, &entry.schemaName,
                       &entry.tableName, &entry.catalogName}) {
    std::optional<String> converted = convertText(*name, from, to);
    if (!converted) return std::nullopt;
    *name = std::move(*converted);
  }
  return entry;
}

}  // namespace

const dataDescriptor* CLI_scrolNameBaseColumns(cliStmt& stmt, const dataDescriptor& described) {
  if (described.extended.size() != described.size() ||
      std::ranges::none_of(described.extended, mayBeResultName)) {
    return &described;
  }
  // A text that the analysis can't take apart keeps the server's names; its reasons are not the
  // caller's failure.
  const size_t posted = stmt.diag.records.size();
  if (CLI_scrolParseQuery(stmt) != 0) {
    while (stmt.diag.records.size() > posted) stmt.diag.records.erase(stmt.diag.records.size() - 1);
    return &described;
  }
  dataDescriptor& analysed = *stmt.analysedDescriptor;
  const CodePage from = described.nameCodePage != 0 ? described.nameCodePage : cpUtf8;
  for (size_t i = 0; i < described.size(); ++i) {
    const ExtendedDDInfo& server = described.extended[i];
    ExtendedDDInfo& entry = analysed.extended[i];
    if (mayBeResultName(server)) {
      // The text's item decides the base names; the rest is the server's.
      entry.keyColumn = server.keyColumn;
      entry.generated = server.generated;
      entry.name = server.name;
      if (std::optional<String> name = convertText(server.name, from, analysed.nameCodePage))
        entry.name = std::move(*name);
      continue;
    }
    std::optional<ExtendedDDInfo> kept = inPage(server, from, analysed.nameCodePage);
    if (!kept) return &described;
    entry = std::move(*kept);
  }
  return &analysed;
}

int CLI_scrolParseQuery(cliStmt& stmt, cliKeyQuery* parsed) {
  cliKeyQuery query;
  int rc = 0;
  try {
    rc = analyse(stmt, query);
  } catch (const std::bad_alloc&) {
    fail(stmt.diag, Msg::OutOfMemory);
    rc = static_cast<int>(QueryRefusal::OutOfMemory);
  }
  if (isTracing()) traceNote("Query analysis", int64_t{rc});
  if (parsed) *parsed = std::move(query);
  return rc;
}

}  // namespace zn8
