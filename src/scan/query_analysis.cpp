// The analysis of a statement's query for positioned changes: each result column paired with the
// select item it comes from, which gives its base column, table and schema and whether it can be
// set. It makes no catalog request and does not look through views.
#include <algorithm>
#include <new>

#include "api/handles.h"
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

bool selectsEverything(const ParsedQuery& query) {
  return query.items.size() == 1 && query.items.front().name == "*";
}

// Every column under * keeps the server's name and comes from the one table.
bool describeEveryColumn(const ParsedQuery& query, const dataDescriptor& result,
                         dataDescriptor& analysed) {
  const QueryTableRef& table = query.tables.front();
  for (size_t i = 0; i < result.size(); ++i) {
    const ExtendedDDInfo* server = sqlddGetExtendedDDEntry(result, i);
    if (!server || !server->baseColumnName.empty()) return false;
    ExtendedDDInfo entry = *server;
    entry.baseColumnName = server->name;
    entry.baseTableName = table.table;
    entry.schemaName = table.schema;
    entry.updatable = true;
    sqlddAddExtendedDDEntry(analysed, i, std::move(entry));
  }
  return true;
}

// Column i is item i: a plain column names its base column; anything else has none.
void describeItems(ParsedQuery& query, dataDescriptor& analysed) {
  for (size_t i = 0; i < query.items.size(); ++i) {
    QuerySelectItem& item = query.items[i];
    ExtendedDDInfo entry;
    if (item.isPlainColumn()) {
      if (!item.tableRef) item.tableRef = 0;
      const QueryTableRef& table = query.tables[*item.tableRef];
      entry.updatable = true;
      entry.baseColumnName = item.name;
      entry.baseTableName = table.table;
      entry.schemaName = table.schema;
    }
    entry.name = item.alias.empty() ? item.name : item.alias;
    sqlddAddExtendedDDEntry(analysed, i, std::move(entry));
  }
}

int analyse(cliStmt& stmt, ParsedQuery& query) {
  const dataDescriptor* result = resultOf(stmt);
  if (!result) return moreThanOneTable;
  const QueryRefusal refused = CLI_keyParseQuery(stmt.pszSqlStmt, cpUtf8, query);
  if (refused != QueryRefusal::None) return static_cast<int>(refused);
  // A query without a FROM clause, of several tables, or of more or fewer items than columns
  // (as with A, T.*) can't be paired with its result.
  const bool everything = selectsEverything(query);
  const bool anAsterisk = std::ranges::any_of(
      query.items, [](const QuerySelectItem& item) { return item.name == "*"; });
  if (query.tables.size() != 1 ||
      (!everything && (anAsterisk || query.items.size() != result->size()))) {
    return moreThanOneTable;
  }
  auto analysed = makeShared<dataDescriptor>(*result);
  analysed->extended.assign(result->size(), {});
  if (everything) {
    if (!describeEveryColumn(query, *result, *analysed)) {
      fail(stmt.diag, Msg::UnexpectedFailure);
      return moreThanOneTable;
    }
  } else {
    describeItems(query, *analysed);
  }
  analysed->describeLevel = DescribeLevel::Extended;
  analysed->nameCodePage = cpUtf8;
  stmt.analysedDescriptor = std::move(analysed);
  return 0;
}

}  // namespace

int CLI_scrolParseQuery(cliStmt& stmt, ParsedQuery* parsed) {
  ParsedQuery query;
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
