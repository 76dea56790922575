// What the frame and the traces know of each exported function.
#pragma once

#include <zn8cli.h>

#include <bit>

namespace zn8 {

// Constant data that says which call is running, and ties a function to its place in a statement's
// cliLaneGrant. The lane holds one bit or none, and laneIndex turns the bit into an array index,
// so that 0x4 gives 2. For a lane of 0, std::countr_zero gives 8, the width of the type, which
// lies past the three counts of a grant; the lane must therefore be tested before its index is
// used. An entry that leaves out the last initialiser gets 0 and with it the general lane.
struct ApiFunction {
  // Points at a string literal, so it may be kept for as long as the program runs and is never
  // freed. It is text to show and not a key: several OLE DB entries below have the same name.
  const char* name;
  uint32_t id;     // names the call in product-trace probes and as the running asynchronous call
  int16_t number;  // its SQL_API_ constant, which a W function shares with its twin
  // Its bit in a statement's grant of the frame's fast lane; 0 for a function that always takes the
  // general lane. Only a function that can't free its handle, start an asynchronous call or change
  // what the frame's checks read, but by failing or warning, has one.
  uint8_t lane = 0;
};

// The place of a function's bit in ApiFunction::lane.
constexpr int laneIndex(const ApiFunction& api) { return std::countr_zero(api.lane); }

namespace Api {

// Being inline, each constant is one object with one address across all the source files that
// include the header, so a reference or pointer to an entry can be passed between them. This
// function is given no handle to work on, and such calls are counted for the whole process rather
// than for a connection.
inline constexpr ApiFunction AllocEnv{"SQLAllocEnv", 0x19530001, SQL_API_SQLALLOCENV};
inline constexpr ApiFunction AllocConnect{"SQLAllocConnect", 0x19530002, SQL_API_SQLALLOCCONNECT};
inline constexpr ApiFunction AllocStmt{"SQLAllocStmt", 0x19530003, SQL_API_SQLALLOCSTMT};
// The general allocation call has its own id and number beside the three older ones, so a trace
// tells which of them the application used even where the outcome is the same.
inline constexpr ApiFunction AllocHandle{"SQLAllocHandle", 0x195300b5, SQL_API_SQLALLOCHANDLE};
inline constexpr ApiFunction FreeEnv{"SQLFreeEnv", 0x19530004, SQL_API_SQLFREEENV};
inline constexpr ApiFunction FreeConnect{"SQLFreeConnect", 0x19530005, SQL_API_SQLFREECONNECT};
// One entry serves all the options of the call. With SQL_DROP it frees its own handle, which alone
// rules out a lane bit. Inside zn8 the plain name FreeStmt is the enum class of handles.h, so this
// constant has to be written Api::FreeStmt.
inline constexpr ApiFunction FreeStmt{"SQLFreeStmt", 0x19530006, SQL_API_SQLFREESTMT};
inline constexpr ApiFunction FreeHandle{"SQLFreeHandle", 0x195300b8, SQL_API_SQLFREEHANDLE};
inline constexpr ApiFunction CloseCursor{"SQLCloseCursor", 0x195300b6, SQL_API_SQLCLOSECURSOR};

// A function and its W twin have the same number but different ids, here 0x19530007 and
// 0x195301f0. Whatever must tell the two apart has to compare ids; whatever treats them as one
// function can compare numbers.
inline constexpr ApiFunction Connect{"SQLConnect", 0x19530007, SQL_API_SQLCONNECT};
inline constexpr ApiFunction ConnectW{"SQLConnectW", 0x195301f0, SQL_API_SQLCONNECT};
inline constexpr ApiFunction DriverConnect{"SQLDriverConnect", 0x1953008e,
                                           SQL_API_SQLDRIVERCONNECT};
inline constexpr ApiFunction DriverConnectW{"SQLDriverConnectW", 0x1953020e,
                                            SQL_API_SQLDRIVERCONNECT};
// A browse may take several calls, with cliDbc::fBrowsePending set while more has been asked for,
// so one connect can show up several times under this id.
inline constexpr ApiFunction BrowseConnect{"SQLBrowseConnect", 0x1953009c,
                                           SQL_API_SQLBROWSECONNECT};
// The upper half of this id is 0x1950, where its twin has 0x1953. An id can't be worked out from
// the twin's or from the number, so each one is written out in full.
inline constexpr ApiFunction BrowseConnectW{"SQLBrowseConnectW", 0x1950022a,
                                            SQL_API_SQLBROWSECONNECT};
inline constexpr ApiFunction Disconnect{"SQLDisconnect", 0x19530008, SQL_API_SQLDISCONNECT};
inline constexpr ApiFunction SetConnection{"SQLSetConnection", 0x195300b2,
                                           SQL_API_SQLSETCONNECTION};
inline constexpr ApiFunction CreateDb{"SQLCreateDb", 0x19530009, SQL_API_SQLCREATEDB};
inline constexpr ApiFunction CreateDbW{"SQLCreateDbW", 0x1953000b, SQL_API_SQLCREATEDB};
inline constexpr ApiFunction DropDb{"SQLDropDb", 0x19530012, SQL_API_SQLDROPDB};
inline constexpr ApiFunction DropDbW{"SQLDropDbW", 0x19530014, SQL_API_SQLDROPDB};
inline constexpr ApiFunction CreatePkg{"SQLCreatePkg", 0x1953000c, SQL_API_SQLCREATEPKG};
inline constexpr ApiFunction CreatePkgW{"SQLCreatePkgW", 0x1953000e, SQL_API_SQLCREATEPKG};
inline constexpr ApiFunction DropPkg{"SQLDropPkg", 0x1953000f, SQL_API_SQLDROPPKG};
inline constexpr ApiFunction DropPkgW{"SQLDropPkgW", 0x19530011, SQL_API_SQLDROPPKG};
inline constexpr ApiFunction ReloadConfig{"SQLReloadConfig", 0x19530232, SQL_API_SQLRELOADCONFIG};
inline constexpr ApiFunction ReloadConfigW{"SQLReloadConfigW", 0x19530233, SQL_API_SQLRELOADCONFIG};
inline constexpr ApiFunction Transact{"SQLTransact", 0x1953002b, SQL_API_SQLTRANSACT};
// The handle given here may be an environment or a connection. On an environment the call belongs
// to the process's count of general calls, and then the grants of statements on every connection
// end, not just those of one.
inline constexpr ApiFunction EndTran{"SQLEndTran", 0x195300b7, SQL_API_SQLENDTRAN};

inline constexpr ApiFunction Prepare{"SQLPrepare", 0x19530019, SQL_API_SQLPREPARE};
inline constexpr ApiFunction PrepareW{"SQLPrepareW", 0x1953021a, SQL_API_SQLPREPARE};
// Having no lane bit, an execute takes the general lane and ends the grants that the connection's
// statements held, so a fetch after it needs a grant given at the new count.
inline constexpr ApiFunction Execute{"SQLExecute", 0x19530018, SQL_API_SQLEXECUTE};
inline constexpr ApiFunction ExecDirect{"SQLExecDirect", 0x1953001a, SQL_API_SQLEXECDIRECT};
inline constexpr ApiFunction ExecDirectW{"SQLExecDirectW", 0x19530212, SQL_API_SQLEXECDIRECT};
inline constexpr ApiFunction ExtendedPrepare{"SQLExtendedPrepare", 0x1953017e,
                                             SQL_API_SQLEXTENDEDPREPARE};
inline constexpr ApiFunction ExtendedPrepareW{"SQLExtendedPrepareW", 0x19530260,
                                              SQL_API_SQLEXTENDEDPREPARE};
// With a number of 0 this entry can't be found or told apart by number, since EmptyRowsetOLEDB has
// 0 too; its id is what identifies it.
inline constexpr ApiFunction JPrepare{"SQLJPrepare", 0x195002fb, 0};  // no ODBC number of its own
// SQLBindParameter, SQLBindParam and SQLSetParam do similar work but are separate entries with
// their own ids and numbers, so a trace keeps the call that the application really made.
inline constexpr ApiFunction BindParameter{"SQLBindParameter", 0x195300ad,
                                           SQL_API_SQLBINDPARAMETER};
inline constexpr ApiFunction BindParam{"SQLBindParam", 0x19500155, SQL_API_SQLBINDPARAM};
inline constexpr ApiFunction SetParam{"SQLSetParam", 0x19530015, SQL_API_SQLSETPARAM};
inline constexpr ApiFunction BindFileToParam{"SQLBindFileToParam", 0x195300aa,
                                             SQL_API_SQLBINDFILETOPARAM};
inline constexpr ApiFunction NumParams{"SQLNumParams", 0x19530091, SQL_API_SQLNUMPARAMS};
inline constexpr ApiFunction ParamOptions{"SQLParamOptions", 0x19530093, SQL_API_SQLPARAMOPTIONS};
inline constexpr ApiFunction DescribeParam{"SQLDescribeParam", 0x195300b4,
                                           SQL_API_SQLDESCRIBEPARAM};
inline constexpr ApiFunction MoreResults{"SQLMoreResults", 0x1953008f, SQL_API_SQLMORERESULTS};
inline constexpr ApiFunction NextResult{"SQLNextResult", 0x1953025e, SQL_API_SQLNEXTRESULT};
inline constexpr ApiFunction SetCursorName{"SQLSetCursorName", 0x19530016,
                                           SQL_API_SQLSETCURSORNAME};
inline constexpr ApiFunction SetCursorNameW{"SQLSetCursorNameW", 0x195301fe,
                                            SQL_API_SQLSETCURSORNAME};
inline constexpr ApiFunction GetCursorName{"SQLGetCursorName", 0x19530017,
                                           SQL_API_SQLGETCURSORNAME};
inline constexpr ApiFunction GetCursorNameW{"SQLGetCursorNameW", 0x19530214,
                                            SQL_API_SQLGETCURSORNAME};
inline constexpr ApiFunction NativeSql{"SQLNativeSql", 0x19530090, SQL_API_SQLNATIVESQL};
inline constexpr ApiFunction NativeSqlW{"SQLNativeSqlW", 0x19530218, SQL_API_SQLNATIVESQL};
inline constexpr ApiFunction ParamData{"SQLParamData", 0x1953006c, SQL_API_SQLPARAMDATA};
inline constexpr ApiFunction PutData{"SQLPutData", 0x1953006d, SQL_API_SQLPUTDATA};
inline constexpr ApiFunction Cancel{"SQLCancel", 0x19530029, SQL_API_SQLCANCEL};

// Shares its number with SQLGetData but has no lane bit. The lane goes by the entry and not by the
// number, so code that looked an entry up by SQL_API_SQLGETDATA could pick the wrong lane.
inline constexpr ApiFunction GetRowDataInternal{"SQLGetRowDataInternal", 0x1953039e,
                                                SQL_API_SQLGETDATA};
inline constexpr ApiFunction SetColAttributes{"SQLSetColAttributes", 0x19530092,
                                              SQL_API_SQLSETCOLATTRIBUTES};
inline constexpr ApiFunction NumResultCols{"SQLNumResultCols", 0x1953001c,
                                           SQL_API_SQLNUMRESULTCOLS};
inline constexpr ApiFunction DescribeCol{"SQLDescribeCol", 0x1953001d, SQL_API_SQLDESCRIBECOL};
inline constexpr ApiFunction DescribeColW{"SQLDescribeColW", 0x1953020c, SQL_API_SQLDESCRIBECOL};
inline constexpr ApiFunction ColAttribute{"SQLColAttribute", 0x195300ab, SQL_API_SQLCOLATTRIBUTE};
inline constexpr ApiFunction ColAttributeW{"SQLColAttributeW", 0x19530208, SQL_API_SQLCOLATTRIBUTE};
inline constexpr ApiFunction ColAttributes{"SQLColAttributes", 0x1953001e,
                                           SQL_API_SQLCOLATTRIBUTES};
inline constexpr ApiFunction ColAttributesW{"SQLColAttributesW", 0x1953020a,
                                            SQL_API_SQLCOLATTRIBUTES};
// A call between two fetches shows how a grant ends. Say the process's half of the word is 6 and
// the connection's count 7, so that a fetch was granted at 0x600000007. The bind takes the general
// lane, countGeneralCall makes the count 8, and the word is now 0x600000008, which the grant no
// longer equals. The connection's count is 32 bits wide and wraps within them, so it never carries
// into the process's half.
inline constexpr ApiFunction BindCol{"SQLBindCol", 0x1953001f, SQL_API_SQLBINDCOL};
inline constexpr ApiFunction BindFileToCol{"SQLBindFileToCol", 0x195300a9,
                                           SQL_API_SQLBINDFILETOCOL};
// Bit 0x1 gives index 0 in cliLaneGrant::generalCalls. The bits must stay distinct and without
// gaps, because cliLaneGrant::functions is 3 and sizes that array. A further bit, 0x8, would give
// index 3 and need functions raised to 4 together with a fourth `never` in the initialiser: an
// element left out starts as 0, which is the word that two counts of zero make, and so could pass
// for a grant.
inline constexpr ApiFunction Fetch{"SQLFetch", 0x19530021, SQL_API_SQLFETCH, 0x1};
inline constexpr ApiFunction SetPos{"SQLSetPos", 0x1953009e, SQL_API_SQLSETPOS};
inline constexpr ApiFunction BulkOperations{"SQLBulkOperations", 0x195301b3,
                                            SQL_API_SQLBULKOPERATIONS};
// Bit 0x2 gives index 1. Its grant is separate from SQLFetch's, so a statement may hold one while
// the other is still `never`.
inline constexpr ApiFunction FetchScroll{"SQLFetchScroll", 0x19530135, SQL_API_SQLFETCHSCROLL, 0x2};
// Unlike the two fetches with lane bits, this one always takes the general lane, so each call also
// ends the grants of the connection's statements.
inline constexpr ApiFunction ExtendedFetch{"SQLExtendedFetch", 0x1953009f,
                                           SQL_API_SQLEXTENDEDFETCH};
inline constexpr ApiFunction SetScrollOptions{"SQLSetScrollOptions", 0x1950009d,
                                              SQL_API_SQLSETSCROLLOPTIONS};
inline constexpr ApiFunction RowCount{"SQLRowCount", 0x19530020, SQL_API_SQLROWCOUNT};
// Bit 0x4 gives index 2, the last place in the array. A call on the fast lane leaves the
// connection's count alone, so fetches and reads of columns can alternate without ending each
// other's grants.
inline constexpr ApiFunction GetData{"SQLGetData", 0x19530022, SQL_API_SQLGETDATA, 0x4};
inline constexpr ApiFunction GetDataInternal{"SQLGetDataInternal", 0x1950027a,
                                             SQL_API_SQLGETDATAINTERNAL};
inline constexpr ApiFunction GetLength{"SQLGetLength", 0x195300a6, SQL_API_SQLGETLENGTH};
inline constexpr ApiFunction GetPosition{"SQLGetPosition", 0x195300a7, SQL_API_SQLGETPOSITION};
inline constexpr ApiFunction GetPositionW{"SQLGetPositionW", 0x195304a7, SQL_API_SQLGETPOSITION};
inline constexpr ApiFunction GetSubString{"SQLGetSubString", 0x195300a8, SQL_API_SQLGETSUBSTRING};
// Has the number of SQLGetSubString but its own id and name, so the two differ in a trace though a
// lookup by number would see one function.
inline constexpr ApiFunction GetSubStringInt{"SQLGetSubStringInt", 0x19500277,
                                             SQL_API_SQLGETSUBSTRING};

inline constexpr ApiFunction GetDescField{"SQLGetDescField", 0x1953014a, SQL_API_SQLGETDESCFIELD};
inline constexpr ApiFunction GetDescFieldW{"SQLGetDescFieldW", 0x19530224, SQL_API_SQLGETDESCFIELD};
inline constexpr ApiFunction GetDescRec{"SQLGetDescRec", 0x1953014b, SQL_API_SQLGETDESCREC};
inline constexpr ApiFunction GetDescRecW{"SQLGetDescRecW", 0x19530220, SQL_API_SQLGETDESCREC};
inline constexpr ApiFunction SetDescField{"SQLSetDescField", 0x1953014c, SQL_API_SQLSETDESCFIELD};
inline constexpr ApiFunction SetDescFieldW{"SQLSetDescFieldW", 0x19530228, SQL_API_SQLSETDESCFIELD};
inline constexpr ApiFunction SetDescRec{"SQLSetDescRec", 0x1953014d, SQL_API_SQLSETDESCREC};
inline constexpr ApiFunction CopyDesc{"SQLCopyDesc", 0x19500149, SQL_API_SQLCOPYDESC};
inline constexpr ApiFunction ExtendedBind{"SQLExtendedBind", 0x1953017f, SQL_API_SQLEXTENDEDBIND};

inline constexpr ApiFunction GetEnvAttr{"SQLGetEnvAttr", 0x195300b0, SQL_API_SQLGETENVATTR};
// A call on an environment may change any connection, so it moves the process's count.
// countProcessGeneralCall adds 1 << 33, which raises the upper half of the word by 2, from 6 to 8
// for example, and every statement's grant in the process stops matching. The lowest bit of that
// half stays clear, so no count can equal `never`, which is 1 << 32.
inline constexpr ApiFunction SetEnvAttr{"SQLSetEnvAttr", 0x195300b1, SQL_API_SQLSETENVATTR};
inline constexpr ApiFunction GetEnvAttrW{"SQLGetEnvAttrW", 0x195303ba, SQL_API_SQLGETENVATTR};
inline constexpr ApiFunction SetEnvAttrW{"SQLSetEnvAttrW", 0x195303b8, SQL_API_SQLSETENVATTR};
inline constexpr ApiFunction GetConnectAttr{"SQLGetConnectAttr", 0x19530143,
                                            SQL_API_SQLGETCONNECTATTR};
inline constexpr ApiFunction GetConnectAttrW{"SQLGetConnectAttrW", 0x19530222,
                                             SQL_API_SQLGETCONNECTATTR};
inline constexpr ApiFunction SetConnectAttr{"SQLSetConnectAttr", 0x19530133,
                                            SQL_API_SQLSETCONNECTATTR};
inline constexpr ApiFunction SetConnectAttrW{"SQLSetConnectAttrW", 0x1953021c,
                                             SQL_API_SQLSETCONNECTATTR};
// The ids follow no order of get before set: here the plain get has 0x70 and the set 0x71 at the
// end, while among the W twins the get has 0x7e and the set 0x7d. Copying the pattern of a
// neighbour would swap them.
inline constexpr ApiFunction GetConnectOption{"SQLGetConnectOption", 0x19530070,
                                              SQL_API_SQLGETCONNECTOPTION};
inline constexpr ApiFunction GetConnectOptionW{"SQLGetConnectOptionW", 0x1953027e,
                                               SQL_API_SQLGETCONNECTOPTION};
inline constexpr ApiFunction SetConnectOption{"SQLSetConnectOption", 0x19530071,
                                              SQL_API_SQLSETCONNECTOPTION};
inline constexpr ApiFunction SetConnectOptionW{"SQLSetConnectOptionW", 0x1953027d,
                                               SQL_API_SQLSETCONNECTOPTION};
inline constexpr ApiFunction GetStmtAttr{"SQLGetStmtAttr", 0x19530142, SQL_API_SQLGETSTMTATTR};
inline constexpr ApiFunction GetStmtAttrW{"SQLGetStmtAttrW", 0x19530226, SQL_API_SQLGETSTMTATTR};
inline constexpr ApiFunction SetStmtAttr{"SQLSetStmtAttr", 0x19530134, SQL_API_SQLSETSTMTATTR};
inline constexpr ApiFunction SetStmtAttrW{"SQLSetStmtAttrW", 0x1953021e, SQL_API_SQLSETSTMTATTR};
inline constexpr ApiFunction GetStmtOption{"SQLGetStmtOption", 0x1953006f,
                                           SQL_API_SQLGETSTMTOPTION};
inline constexpr ApiFunction SetStmtOption{"SQLSetStmtOption", 0x1953006e,
                                           SQL_API_SQLSETSTMTOPTION};

inline constexpr ApiFunction GetInfo{"SQLGetInfo", 0x19530023, SQL_API_SQLGETINFO};
inline constexpr ApiFunction GetInfoW{"SQLGetInfoW", 0x19530216, SQL_API_SQLGETINFO};
// ODBC asks about a function by its number, so the answer covers a function and its W twin
// together.
inline constexpr ApiFunction GetFunctions{"SQLGetFunctions", 0x19530025, SQL_API_SQLGETFUNCTIONS};
inline constexpr ApiFunction GetTypeInfo{"SQLGetTypeInfo", 0x19530026, SQL_API_SQLGETTYPEINFO};
// The catalog functions.
inline constexpr ApiFunction Tables{"SQLTables", 0x19530073, SQL_API_SQLTABLES};
inline constexpr ApiFunction TablesW{"SQLTablesW", 0x19530206, SQL_API_SQLTABLES};
inline constexpr ApiFunction Columns{"SQLColumns", 0x19530072, SQL_API_SQLCOLUMNS};
inline constexpr ApiFunction ColumnsW{"SQLColumnsW", 0x195301f2, SQL_API_SQLCOLUMNS};
inline constexpr ApiFunction Statistics{"SQLStatistics", 0x19530074, SQL_API_SQLSTATISTICS};
inline constexpr ApiFunction StatisticsW{"SQLStatisticsW", 0x19530202, SQL_API_SQLSTATISTICS};
inline constexpr ApiFunction SpecialColumns{"SQLSpecialColumns", 0x19530075,
                                            SQL_API_SQLSPECIALCOLUMNS};
inline constexpr ApiFunction SpecialColumnsW{"SQLSpecialColumnsW", 0x19530200,
                                             SQL_API_SQLSPECIALCOLUMNS};
inline constexpr ApiFunction PrimaryKeys{"SQLPrimaryKeys", 0x19530094, SQL_API_SQLPRIMARYKEYS};
inline constexpr ApiFunction PrimaryKeysW{"SQLPrimaryKeysW", 0x195301f6, SQL_API_SQLPRIMARYKEYS};
inline constexpr ApiFunction ForeignKeys{"SQLForeignKeys", 0x1953009a, SQL_API_SQLFOREIGNKEYS};
inline constexpr ApiFunction ForeignKeysW{"SQLForeignKeysW", 0x195301f4, SQL_API_SQLFOREIGNKEYS};
inline constexpr ApiFunction TablePrivileges{"SQLTablePrivileges", 0x19530096,
                                             SQL_API_SQLTABLEPRIVILEGES};
inline constexpr ApiFunction TablePrivilegesW{"SQLTablePrivilegesW", 0x19530204,
                                              SQL_API_SQLTABLEPRIVILEGES};
inline constexpr ApiFunction ColumnPrivileges{"SQLColumnPrivileges", 0x19530098,
                                              SQL_API_SQLCOLUMNPRIVILEGES};
inline constexpr ApiFunction ColumnPrivilegesW{"SQLColumnPrivilegesW", 0x195301ee,
                                               SQL_API_SQLCOLUMNPRIVILEGES};
inline constexpr ApiFunction Procedures{"SQLProcedures", 0x195300a0, SQL_API_SQLPROCEDURES};
inline constexpr ApiFunction ProceduresW{"SQLProceduresW", 0x195301fb, SQL_API_SQLPROCEDURES};
inline constexpr ApiFunction ProcedureColumns{"SQLProcedureColumns", 0x195300a2,
                                              SQL_API_SQLPROCEDURECOLUMNS};
inline constexpr ApiFunction ProcedureColumnsW{"SQLProcedureColumnsW", 0x195301f8,
                                               SQL_API_SQLPROCEDURECOLUMNS};
inline constexpr ApiFunction ExtendedProcedures{"SQLExtendedProcedures", 0x195300a1,
                                                SQL_API_SQLEXTENDEDPROCEDURES};
inline constexpr ApiFunction ExtendedProceduresW{"SQLExtendedProceduresW", 0x195301fc,
                                                 SQL_API_SQLEXTENDEDPROCEDURES};
inline constexpr ApiFunction ExtendedProcedureColumns{"SQLExtendedProcedureColumns", 0x195300a3,
                                                      SQL_API_SQLEXTENDEDPROCEDURECOLUMNS};
inline constexpr ApiFunction ExtendedProcedureColumnsW{"SQLExtendedProcedureColumnsW", 0x195301f9,
                                                       SQL_API_SQLEXTENDEDPROCEDURECOLUMNS};
// The enumeration spans calls: the environment keeps the names in cliEnv::dataSources and its
// place in iNextDataSource.
inline constexpr ApiFunction DataSources{"SQLDataSources", 0x19530024, SQL_API_SQLDATASOURCES};
inline constexpr ApiFunction DataSourcesW{"SQLDataSourcesW", 0x1953022d, SQL_API_SQLDATASOURCES};

// The calls that read diagnostics have no lane bit either, so asking for the details of a warning
// after a fetch ends the grants, and the next fetch can't rely on the old one.
inline constexpr ApiFunction GetDiagRec{"SQLGetDiagRec", 0x19530130, SQL_API_SQLGETDIAGREC};
inline constexpr ApiFunction GetDiagRecW{"SQLGetDiagRecW", 0x1953022f, SQL_API_SQLGETDIAGREC};
inline constexpr ApiFunction GetDiagField{"SQLGetDiagField", 0x19530131, SQL_API_SQLGETDIAGFIELD};
inline constexpr ApiFunction GetDiagFieldW{"SQLGetDiagFieldW", 0x19530231, SQL_API_SQLGETDIAGFIELD};
inline constexpr ApiFunction Error{"SQLError", 0x1953002a, SQL_API_SQLERROR};
inline constexpr ApiFunction ErrorW{"SQLErrorW", 0x19530210, SQL_API_SQLERROR};
inline constexpr ApiFunction GetSQLCA{"SQLGetSQLCA", 0x19530106, SQL_API_SQLGETSQLCA};

// The number is -1 because no SQL_API_ constant is given for it; being negative it also differs
// from the 0 of SQLJPrepare. The blocks that the call hands out are kept in
// cliDbc::bindOptionBlocks, so they belong to the connection.
inline constexpr ApiFunction GetBindFiles{"CLI_utlGetBindFiles", 0x1950015f, -1};

// The OLE DB provider's entries that are not exported. The empty rowset traces as the catalog
// function whose result it stands for.
inline constexpr ApiFunction GetColumnsRowsetOLEDB{"SQLGetColumnsRowsetOLEDB", 0x19500342,
                                                   SQL_API_SQLCOLATTRIBUTE};
// Borrows the number of SQLAllocStmt but keeps its own id, so the provider's allocations can be
// told from an application's.
inline constexpr ApiFunction AllocStmtOLEDB{"SQLAllocStmtOLEDB", 0x19500343, SQL_API_SQLALLOCSTMT};
inline constexpr ApiFunction EmptyPrimaryKeysOLEDB{"SQLCreateEmptyRowsetOLEDB", 0x19500370,
                                                   SQL_API_SQLPRIMARYKEYS};
// Has the same name and id as the entry before it and the two after it. Only the number separates
// the four, so it must be compared wherever the kind of empty rowset matters.
inline constexpr ApiFunction EmptyForeignKeysOLEDB{"SQLCreateEmptyRowsetOLEDB", 0x19500370,
                                                   SQL_API_SQLFOREIGNKEYS};
inline constexpr ApiFunction EmptyColumnPrivilegesOLEDB{"SQLCreateEmptyRowsetOLEDB", 0x19500370,
                                                        SQL_API_SQLCOLUMNPRIVILEGES};
// For an empty rowset that stands for no particular catalog function, hence the number 0.
inline constexpr ApiFunction EmptyRowsetOLEDB{"SQLCreateEmptyRowsetOLEDB", 0x19500370, 0};
inline constexpr ApiFunction GetKeywordAttrsOLEDB{"SQLGetKeywordAttrsOLEDB", 0x195003d8,
                                                  SQL_API_SQLGETCONNECTATTR};

}  // namespace Api
}  // namespace zn8
