// SQLGetFunctions: which functions an application may use on a connection.
#include "api/exported.h"
#include "api/frame.h"

namespace zn8 {
namespace {

constexpr SQLUSMALLINT odbc3Functions[] = {
    SQL_API_SQLBINDCOL,        SQL_API_SQLCANCEL,           SQL_API_SQLCOLATTRIBUTE,
    SQL_API_SQLCONNECT,        SQL_API_SQLDESCRIBECOL,      SQL_API_SQLDISCONNECT,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLEXECUTE,          SQL_API_SQLFETCH,
    SQL_API_SQLFREESTMT,       SQL_API_SQLGETCURSORNAME,    SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPREPARE,        SQL_API_SQLROWCOUNT,         SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLBULKOPERATIONS, SQL_API_SQLCOLUMNS,          SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLGETDATA,        SQL_API_SQLGETFUNCTIONS,     SQL_API_SQLGETINFO,
    SQL_API_SQLGETTYPEINFO,    SQL_API_SQLPARAMDATA,        SQL_API_SQLPUTDATA,
    SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS,       SQL_API_SQLTABLES,
    SQL_API_SQLBROWSECONNECT,  SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLDATASOURCES,
    SQL_API_SQLDESCRIBEPARAM,  SQL_API_SQLEXTENDEDFETCH,    SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLMORERESULTS,    SQL_API_SQLNATIVESQL,        SQL_API_SQLNUMPARAMS,
    SQL_API_SQLPRIMARYKEYS,    SQL_API_SQLPROCEDURECOLUMNS, SQL_API_SQLPROCEDURES,
    SQL_API_SQLSETPOS,         SQL_API_SQLSETSCROLLOPTIONS, SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLBINDPARAMETER,  SQL_API_SQLALLOCHANDLE,      SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCOPYDESC,       SQL_API_SQLENDTRAN,          SQL_API_SQLFREEHANDLE,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETDESCFIELD,     SQL_API_SQLGETDESCREC,
    SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLGETDIAGREC,       SQL_API_SQLGETENVATTR,
    SQL_API_SQLGETSTMTATTR,    SQL_API_SQLSETCONNECTATTR,   SQL_API_SQLSETDESCFIELD,
    SQL_API_SQLSETDESCREC,     SQL_API_SQLSETENVATTR,       SQL_API_SQLSETSTMTATTR,
    SQL_API_SQLFETCHSCROLL};

// Those that the ODBC 3 bitmap leaves out.
constexpr SQLUSMALLINT otherFunctions[] = {
    SQL_API_SQLALLOCCONNECT,    SQL_API_SQLALLOCENV,         SQL_API_SQLALLOCSTMT,
    SQL_API_SQLERROR,           SQL_API_SQLFREECONNECT,      SQL_API_SQLFREEENV,
    SQL_API_SQLSETPARAM,        SQL_API_SQLTRANSACT,         SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETSTMTOPTION,   SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLPARAMOPTIONS,    SQL_API_SQLBINDPARAM,        SQL_API_SQLSETCOLATTRIBUTES,
    SQL_API_SQLGETSQLCA,        SQL_API_SQLSETCONNECTION,    SQL_API_SQLNEXTRESULT,
    SQL_API_SQLEXTENDEDPREPARE, SQL_API_SQLEXTENDEDBIND,     SQL_API_SQLRELOADCONFIG};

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
    case SQL_API_SQLDESCRIBEPARAM: return dbc.fDescribeParam;
    case SQL_API_SQLSETPOS: return dbc.can(Capability::ScrollStatic);
    case SQL_API_SQLGETLENGTH:
    case SQL_API_SQLGETPOSITION:
    case SQL_API_SQLGETSUBSTRING:
    case SQL_API_SQLBINDFILETOCOL:
    case SQL_API_SQLBINDFILETOPARAM: return dbc.can(Capability::LobLocators);
    case SQL_API_SQLEXTENDEDPROCEDURES:
    case SQL_API_SQLEXTENDEDPROCEDURECOLUMNS:
      return dbc.serverIs({ServerType::OpenV97, ServerType::OpenV10, ServerType::OpenV11});
    // Only a Velmoran server takes databases by SQL; the bind of a package needs a binder that
    // the driver does not have.
    case SQL_API_SQLCREATEDB:
    case SQL_API_SQLDROPDB: return dbc.serverIs(ServerType::Velmoran);
    case SQL_API_SQLCREATEPKG: return false;
    case SQL_API_SQLGETDATALINKATTR:
    case SQL_API_SQLBUILDDATALINK: return dbc.can(Capability::Datalink);
    default:
      return std::ranges::count(odbc3Functions, function) != 0 ||
             std::ranges::count(otherFunctions, function) != 0;
  }
}

void CLI_qryGetFunctions(const cliDbc& dbc, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  constexpr SQLUSMALLINT odbc2Functions = 100;
  constexpr int bitsPerElement = 16;
  if (function == SQL_API_ALL_FUNCTIONS) {
    for (SQLUSMALLINT id = 0; id < odbc2Functions; ++id) supported[id] = isSupported(dbc, id);
  } else if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0);
    for (const SQLUSMALLINT id : odbc3Functions) {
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
