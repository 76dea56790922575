// The connection's SchemaList as the catalog procedures take it: *ALL lifts the restriction, a
// schema argument outweighs the list, and on the midrange servers *USRLIBL stands for the schemas
// of the user's library list, which the server is asked for once and the list then keeps.
#include "api/util.h"
#include "catalog/query.h"
#include "config/keyword.h"
#include "diag/diag.h"
#include "exec/exec.h"
#include "fetch/fetch.h"
#include "request/request.h"

namespace zn8 {
namespace {

constexpr std::string_view userLibraryList = "*USRLIBL";
constexpr std::string_view allSchemas = "*ALL";
constexpr size_t longestListSchema = 128;

// CacheUsrLibL: 0 keeps the expanded list, 1 expands it again every time, 2 once more.
constexpr int32_t keepExpansion = 0, expandAgainOnce = 2;

void setSchemaList(cliDbc& dbc, String list) { dbc.schemaListInForce = std::move(list); }

// *ALL as an item of its own: followed by a comma, or ending the list.
bool listsAllSchemas(std::string_view list) {
  const size_t at = list.find(allSchemas);
  return at != std::string_view::npos &&
         (at + allSchemas.size() == list.size() || list[at + allSchemas.size()] == ',');
}

bool isLibraryList(std::string_view item) {
  return equalsIgnoringCase(CLI_utlStrTrim(item), userLibraryList);
}

// The schemas of the user's library list, each as an SQL string, then a comma.
SQLRETURN libraryListSchemas(cliDbc& dbc, String& schemas, cliDiagArea& diag) {
  SessionStatement session(dbc);
  cliStmt& stmt = session.stmt();
  stmt.sStmtType = StmtType::Call;
  SQLRETURN rc = CLI_execExecDirect(
      stmt, "CALL SYSJVQ.SQLTABLES ('', '*USRLIBL', '', '', 'GETSCHEMAS=1;DATATYPE=''JDBC''')",
      diag);
  while (!failed(rc) && rc != SQL_NO_DATA) {
    rc = CLI_retrFetchBlock(stmt, diag);
    if (failed(rc) || rc == SQL_NO_DATA) break;
    char name[longestListSchema + 1] = "";
    SQLLEN length = 0;
    rc = CLI_getdataGetData(
        stmt, 1, {.cType = SQL_C_CHAR, .value = name, .capacity = sizeof name, .length = &length},
        false);
    if (failed(rc)) break;
    String quoted = "'";
    for (const char c : CLI_utlStrTrim(length == SQL_NULL_DATA ? "" : std::string_view(name))) {
      quoted += c;
      if (c == '\'') quoted += '\'';
    }
    schemas += quoted + "',";
  }
  const SQLRETURN closed = CLI_allocFreeStmt(stmt, FreeStmt::Close, diag);
  return failed(rc) ? rc : closed;
}

struct Expansion {
  bool expanded = false;     // a *USRLIBL item became the library list's schemas
  bool endedInList = false;  // the list was a last *USRLIBL alone: the server expands it
};

// Each *USRLIBL item becomes the schemas of the library list, once; a *USRLIBL that ends the list
// before any other was expanded is left to the server, with the argument.
SQLRETURN expandLibraryList(cliDbc& dbc, Expansion& result, cliDiagArea& diag) {
  const String list(schemaListText(dbc));
  String expanded;
  for (std::string_view rest = list;;) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const bool last = comma == std::string_view::npos;
    if (!isLibraryList(item)) {
      expanded += concat(item, ",");
    } else if (dbc.serverIs(ServerType::MidrangeV5)) {
      return SQL_SUCCESS;
    } else if (!result.expanded && last) {
      setSchemaList(dbc, String());
      result.endedInList = true;
      return SQL_SUCCESS;
    } else if (!result.expanded) {
      if (const SQLRETURN rc = libraryListSchemas(dbc, expanded, diag); failed(rc)) return rc;
      result.expanded = true;
    }
    if (last) break;
    rest = rest.substr(comma + 1);
  }
  if (!expanded.empty()) expanded.pop_back();
  setSchemaList(dbc, std::move(expanded));
  return SQL_SUCCESS;
}

// The list is expanded once and kept, unless CacheUsrLibL asks for the application's text again.
SQLRETURN expandOrKeep(cliDbc& dbc, Expansion& result, cliDiagArea& diag) {
  int32_t& caching = dbc.options.iCacheUsrLibl;
  if (dbc.savedSchemaList && caching == keepExpansion) return SQL_SUCCESS;
  if (!dbc.savedSchemaList) {
    dbc.savedSchemaList = String(schemaListText(dbc));
  } else {
    setSchemaList(dbc, *dbc.savedSchemaList);
    if (caching == expandAgainOnce) caching = keepExpansion;
  }
  return expandLibraryList(dbc, result, diag);
}

}  // namespace

std::string_view schemaListText(const cliDbc& dbc) {
  if (dbc.schemaListInForce) return *dbc.schemaListInForce;
  return CLI_utlStrTrim(keywordValue(dbc.keywordList, "SCHEMALIST").value_or(""));
}

SQLRETURN prepareSchemaArgument(cliStmt& stmt, CatalogName& schema, bool schemaWasAll,
                                cliDiagArea& diag) {
  cliDbc& dbc = *stmt.pDbcInfo;
  if (listsAllSchemas(schemaListText(dbc))) setSchemaList(dbc, String());
  const bool listed = !schemaListText(dbc).empty();
  if (schemaWasAll) {
    if (listed) setSchemaList(dbc, String());
    return SQL_SUCCESS;
  }
  const bool given = schema && !schema->empty();
  if (!listed && !given) return SQL_SUCCESS;
  if (!dbc.serverIs({ServerType::MidrangeV5, ServerType::MidrangeV6})) return SQL_SUCCESS;
  const bool libraryList = given && *schema == userLibraryList;
  if (given && listed && !libraryList) {
    setSchemaList(dbc, String());
    return SQL_SUCCESS;
  }
  Expansion expansion;
  if (listed) {
    if (const SQLRETURN rc = expandOrKeep(dbc, expansion, diag); failed(rc)) return rc;
  }
  if (dbc.serverIs(ServerType::MidrangeV5)) {
    return libraryList ? fail(diag, Msg::NotCapable) : SQL_SUCCESS;
  }
  if (libraryList && expansion.expanded) {
    schema.reset();
  } else if (expansion.endedInList && !libraryList) {
    schema = String(userLibraryList);
  }
  return SQL_SUCCESS;
}

}  // namespace zn8
