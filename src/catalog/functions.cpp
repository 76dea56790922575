// SQLGetFunctions: which functions an application may use on a connection.
#include "api/exported.h"
#include "api/frame.h"
#include "exec/exec.h"

namespace zn8 {
namespace {

// Every form of the question gives one answer for a function: the library exports it, and it
// works on this connection.
bool isSupported(const cliDbc& dbc, SQLUSMALLINT function) {
  if (!CLI_apiIsExported(function)) return false;
  switch (function) {
    case SQL_API_SQLCOLUMNPRIVILEGES:
    case SQL_API_SQLTABLEPRIVILEGES: return !dbc.flPatch1.has(Patch1::HidePrivilegeFunctions);
    case SQL_API_SQLEXTENDEDFETCH:
    case SQL_API_SQLPARAMOPTIONS:
    case SQL_API_SQLFETCHSCROLL: return !dbc.flPatch1.has(Patch1::HideArrayFunctions);
    case SQL_API_SQLBULKOPERATIONS:
      return dbc.hasKeysetCursors() || dbc.hasKeysetCursorsForUpdate();
    case SQL_API_SQLDESCRIBEPARAM: return CLI_execDescribesParams(dbc);
    case SQL_API_SQLSETPOS: return dbc.can(Capability::ScrollStatic);
    case SQL_API_SQLGETLENGTH:
    case SQL_API_SQLGETPOSITION:
    case SQL_API_SQLGETSUBSTRING: return dbc.can(Capability::LobLocators);
    case SQL_API_SQLEXTENDEDPROCEDURES:
    case SQL_API_SQLEXTENDEDPROCEDURECOLUMNS:
      return dbc.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11});
    // Only a Velmoran server takes databases by SQL; the bind of a package needs a binder that
    // the driver does not have.
    case SQL_API_SQLCREATEDB:
    case SQL_API_SQLDROPDB:
      return dbc.serverIs(ServerType::Velmoran) || dbc.serverIs(ServerType::Derby);
    case SQL_API_SQLCREATEPKG: return false;
    case SQL_API_SQLGETDATALINKATTR:
    case SQL_API_SQLBUILDDATALINK: return dbc.can(Capability::Datalink);
    default: return true;
  }
}

void CLI_qryGetFunctions(const cliDbc& dbc, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  constexpr SQLUSMALLINT odbc2Functions = 100;
  constexpr int bitsPerElement = 16;
  if (function == SQL_API_ALL_FUNCTIONS) {
    for (SQLUSMALLINT id = 0; id < odbc2Functions; ++id) supported[id] = isSupported(dbc, id);
  } else if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
    // The bitmap holds the deprecated functions too: a driver manager builds its table of the
    // driver's entries from it.
    std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0);
    constexpr SQLUSMALLINT bitmapFunctions = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * bitsPerElement;
    for (SQLUSMALLINT id = 1; id < bitmapFunctions; ++id) {
      if (isSupported(dbc, id)) supported[id / bitsPerElement] |= 1 << id % bitsPerElement;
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
