// SQLGetFunctions: which functions an application may use on a connection.
#include <algorithm>
#include <cstring>

#include "api/exported.h"
#include "api/frame.h"
#include "exec/exec.h"

namespace zn8 {
namespace {

// A function that the library exports works on a connection unless its row here says otherwise.
struct ConnectionRule {
  SQLUSMALLINT function;
  bool (*works)(const cliDbc&);
};

bool showsPrivilegeFunctions(const cliDbc& dbc) {
  return !dbc.flPatch1.has(Patch1::HidePrivilegeFunctions);
}
bool showsArrayFunctions(const cliDbc& dbc) {
  return !dbc.flPatch1.has(Patch1::HideArrayFunctions);
}
bool hasKeysets(const cliDbc& dbc) {
  return dbc.hasKeysetCursors() || dbc.hasKeysetCursorsForUpdate();
}
bool hasLobLocators(const cliDbc& dbc) { return dbc.can(Capability::LobLocators); }
bool hasExtendedProcedures(const cliDbc& dbc) {
  return dbc.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11});
}
// Only a Velmoran server takes databases by SQL, and a Derby server by its connect's attributes;
// the bind of a package needs a binder that the driver does not have.
bool createsDatabases(const cliDbc& dbc) {
  return dbc.serverIs(ServerType::Velmoran) || dbc.serverIs(ServerType::Derby);
}
bool never(const cliDbc&) { return false; }
bool hasDatalinks(const cliDbc& dbc) { return dbc.can(Capability::Datalink); }

// SQLSetPos has no row: every server's cursor takes it, a forward-only one to position on a row
// of its rowset, as SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1 says.
constexpr ConnectionRule connectionRules[] = {
    {SQL_API_SQLCOLUMNPRIVILEGES, showsPrivilegeFunctions},
    {SQL_API_SQLTABLEPRIVILEGES, showsPrivilegeFunctions},
    {SQL_API_SQLEXTENDEDFETCH, showsArrayFunctions},
    {SQL_API_SQLPARAMOPTIONS, showsArrayFunctions},
    {SQL_API_SQLFETCHSCROLL, showsArrayFunctions},
    {SQL_API_SQLBULKOPERATIONS, hasKeysets},
    {SQL_API_SQLDESCRIBEPARAM, CLI_execDescribesParams},
    {SQL_API_SQLGETLENGTH, hasLobLocators},
    {SQL_API_SQLGETPOSITION, hasLobLocators},
    {SQL_API_SQLGETSUBSTRING, hasLobLocators},
    {SQL_API_SQLEXTENDEDPROCEDURES, hasExtendedProcedures},
    {SQL_API_SQLEXTENDEDPROCEDURECOLUMNS, hasExtendedProcedures},
    {SQL_API_SQLCREATEDB, createsDatabases},
    {SQL_API_SQLDROPDB, createsDatabases},
    {SQL_API_SQLCREATEPKG, never},
    {SQL_API_SQLGETDATALINKATTR, hasDatalinks},
    {SQL_API_SQLBUILDDATALINK, hasDatalinks},
};

constexpr int bitsPerElement = 16;

// Every form of the question gives one answer for a function: the library exports it, and it
// works on this connection.
bool isSupported(const cliDbc& dbc, SQLUSMALLINT function) {
  if (!CLI_apiIsExported(function)) return false;
  const auto* rule = std::ranges::find(connectionRules, function, &ConnectionRule::function);
  return rule == std::end(connectionRules) || rule->works(dbc);
}

void CLI_qryGetFunctions(const cliDbc& dbc, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  constexpr SQLUSMALLINT odbc2Functions = 100;
  if (function == SQL_API_ALL_FUNCTIONS) {
    for (SQLUSMALLINT id = 0; id < odbc2Functions; ++id) supported[id] = isSupported(dbc, id);
  } else if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
    // The bitmap holds the deprecated functions too: a driver manager builds its table of the
    // driver's entries from it, at every connect, so the exports' bitmap is copied and only the
    // functions that depend on the connection are asked about.
    const ExportedBitmap& exported = CLI_apiExportedBitmap();
    std::memcpy(supported, exported.data(), sizeof(exported));
    for (const ConnectionRule& rule : connectionRules) {
      if (!rule.works(dbc)) {
        supported[rule.function / bitsPerElement] &=
            SQLUSMALLINT(~(1U << rule.function % bitsPerElement));
      }
    }
  } else {
    *supported = isSupported(dbc, function);
  }
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hDbc, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  const auto arguments = [&](TraceArgs& t) {
    t.handle("hDbc", hDbc).symbol("fFunction", ConstKind::ApiId, function);
    t.outInteger("pfExists", reinterpret_cast<SQLSMALLINT*>(supported));
  };
  return onConnection({Api::GetFunctions}, hDbc, arguments, [&](cliDbc& dbc) -> SQLRETURN {
    if (dbc.connState == ConnState::Lost) return fail(dbc.diag, Msg::CommunicationLinkFailure);
    if (!dbc.isConnected()) return fail(dbc.diag, Msg::FunctionSequenceError);
    if (supported != nullptr) CLI_qryGetFunctions(dbc, function, supported);
    return SQL_SUCCESS;
  });
}
