// The names of the functions that ODBC and this driver number, looked up once among the library's
// own exports.
#include "api/exported.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/os/os.h"

namespace zn8 {
namespace {

// Tells which functions the library exports by pairing function numbers with names and looking
// each name up with driverExports. The answers are folded into a bitmap with one bit per function
// number, built when it is first asked for. Both public functions read that one bitmap: one hands
// it out whole, the other tests a single bit. A number that has no pair in the table reads as not
// exported, whatever the library contains, so a new export needs its entry here.
struct NamedFunction {
  // Numbers need not be unique: ODBC gives SQLColAttribute and SQLColAttributes the same one, 6,
  // and their shared bit is set when either name is exported.
  SQLUSMALLINT number;
  // This is the name without the W suffix, which exportsEitherForm adds itself. A W name entered
  // here would be looked up with a second W.
  const char* name;
};

// clang-format off
constexpr NamedFunction namedFunctions[] = {
    {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect"},     {SQL_API_SQLALLOCENV, "SQLAllocEnv"},
    {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle"},       {SQL_API_SQLALLOCSTMT, "SQLAllocStmt"},
    {SQL_API_SQLBINDCOL, "SQLBindCol"},               {SQL_API_SQLBINDPARAM, "SQLBindParam"},
    {SQL_API_SQLBINDPARAMETER, "SQLBindParameter"},   {SQL_API_SQLBROWSECONNECT, "SQLBrowseConnect"},
    {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations"}, {SQL_API_SQLCANCEL, "SQLCancel"},
    {SQL_API_SQLCLOSECURSOR, "SQLCloseCursor"},
    {SQL_API_SQLCOLATTRIBUTE, "SQLColAttribute"},     {SQL_API_SQLCOLATTRIBUTES, "SQLColAttributes"},
    {SQL_API_SQLCOLUMNPRIVILEGES, "SQLColumnPrivileges"},
    {SQL_API_SQLCOLUMNS, "SQLColumns"},               {SQL_API_SQLCONNECT, "SQLConnect"},
    {SQL_API_SQLCOPYDESC, "SQLCopyDesc"},             {SQL_API_SQLDATASOURCES, "SQLDataSources"},
    {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol"},       {SQL_API_SQLDESCRIBEPARAM, "SQLDescribeParam"},
    {SQL_API_SQLDISCONNECT, "SQLDisconnect"},         {SQL_API_SQLDRIVERCONNECT, "SQLDriverConnect"},
    {SQL_API_SQLDRIVERS, "SQLDrivers"},               {SQL_API_SQLENDTRAN, "SQLEndTran"},
    {SQL_API_SQLERROR, "SQLError"},                   {SQL_API_SQLEXECDIRECT, "SQLExecDirect"},
    {SQL_API_SQLEXECUTE, "SQLExecute"},               {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch"},
    {SQL_API_SQLFETCH, "SQLFetch"},                   {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll"},
    {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys"},       {SQL_API_SQLFREECONNECT, "SQLFreeConnect"},
    {SQL_API_SQLFREEENV, "SQLFreeEnv"},               {SQL_API_SQLFREEHANDLE, "SQLFreeHandle"},
    {SQL_API_SQLFREESTMT, "SQLFreeStmt"},             {SQL_API_SQLGETCONNECTATTR, "SQLGetConnectAttr"},
    {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption"},
    {SQL_API_SQLGETCURSORNAME, "SQLGetCursorName"},   {SQL_API_SQLGETDATA, "SQLGetData"},
    {SQL_API_SQLGETDESCFIELD, "SQLGetDescField"},     {SQL_API_SQLGETDESCREC, "SQLGetDescRec"},
    {SQL_API_SQLGETDIAGFIELD, "SQLGetDiagField"},     {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec"},
    {SQL_API_SQLGETENVATTR, "SQLGetEnvAttr"},         {SQL_API_SQLGETFUNCTIONS, "SQLGetFunctions"},
    {SQL_API_SQLGETINFO, "SQLGetInfo"},               {SQL_API_SQLGETSTMTATTR, "SQLGetStmtAttr"},
    {SQL_API_SQLGETSTMTOPTION, "SQLGetStmtOption"},   {SQL_API_SQLGETTYPEINFO, "SQLGetTypeInfo"},
    {SQL_API_SQLMORERESULTS, "SQLMoreResults"},       {SQL_API_SQLNATIVESQL, "SQLNativeSql"},
    {SQL_API_SQLNUMPARAMS, "SQLNumParams"},           {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols"},
    {SQL_API_SQLPARAMDATA, "SQLParamData"},           {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions"},
    {SQL_API_SQLPREPARE, "SQLPrepare"},               {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys"},
    {SQL_API_SQLPROCEDURECOLUMNS, "SQLProcedureColumns"},
    {SQL_API_SQLPROCEDURES, "SQLProcedures"},         {SQL_API_SQLPUTDATA, "SQLPutData"},
    {SQL_API_SQLROWCOUNT, "SQLRowCount"},             {SQL_API_SQLSETCONNECTATTR, "SQLSetConnectAttr"},
    {SQL_API_SQLSETCONNECTOPTION, "SQLSetConnectOption"},
    {SQL_API_SQLSETCURSORNAME, "SQLSetCursorName"},   {SQL_API_SQLSETDESCFIELD, "SQLSetDescField"},
    {SQL_API_SQLSETDESCREC, "SQLSetDescRec"},         {SQL_API_SQLSETENVATTR, "SQLSetEnvAttr"},
    {SQL_API_SQLSETPARAM, "SQLSetParam"},             {SQL_API_SQLSETPOS, "SQLSetPos"},
    {SQL_API_SQLSETSCROLLOPTIONS, "SQLSetScrollOptions"},
    {SQL_API_SQLSETSTMTATTR, "SQLSetStmtAttr"},       {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption"},
    {SQL_API_SQLSPECIALCOLUMNS, "SQLSpecialColumns"}, {SQL_API_SQLSTATISTICS, "SQLStatistics"},
    {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges"},
    {SQL_API_SQLTABLES, "SQLTables"},                 {SQL_API_SQLTRANSACT, "SQLTransact"},

    // The driver's own
    {SQL_API_SQLGETLENGTH, "SQLGetLength"},           {SQL_API_SQLGETPOSITION, "SQLGetPosition"},
    {SQL_API_SQLGETSUBSTRING, "SQLGetSubString"},
    {SQL_API_SQLEXTENDEDPROCEDURES, "SQLExtendedProcedures"},
    {SQL_API_SQLEXTENDEDPROCEDURECOLUMNS, "SQLExtendedProcedureColumns"},
    {SQL_API_SQLBINDFILETOCOL, "SQLBindFileToCol"},   {SQL_API_SQLBINDFILETOPARAM, "SQLBindFileToParam"},
    {SQL_API_SQLSETCOLATTRIBUTES, "SQLSetColAttributes"},
    {SQL_API_SQLGETSQLCA, "SQLGetSQLCA"},             {SQL_API_SQLSETCONNECTION, "SQLSetConnection"},
    {SQL_API_SQLGETDATALINKATTR, "SQLGetDataLinkAttr"},
    {SQL_API_SQLBUILDDATALINK, "SQLBuildDataLink"},   {SQL_API_SQLNEXTRESULT, "SQLNextResult"},
    {SQL_API_SQLCREATEDB, "SQLCreateDb"},             {SQL_API_SQLDROPDB, "SQLDropDb"},
    {SQL_API_SQLCREATEPKG, "SQLCreatePkg"},           {SQL_API_SQLDROPPKG, "SQLDropPkg"},
    {SQL_API_SQLEXTENDEDPREPARE, "SQLExtendedPrepare"},
    {SQL_API_SQLEXTENDEDBIND, "SQLExtendedBind"},     {SQL_API_SQLEXTENDEDDESCRIBE, "SQLExtendedDescribe"},
    {SQL_API_SQLRELOADCONFIG, "SQLReloadConfig"},
};
// clang-format on

bool exportsEitherForm(const char* name) {
  // There is room for a name of 62 characters, the W and the terminator. snprintf would cut a
  // longer name short, and the lookup would then ask for the wrong function.
  char wide[64];
  std::snprintf(wide, sizeof wide, "%sW", name);
  // One form is enough, and the result doesn't say which one was found.
  return driverExports(name) || driverExports(wide);
}

// A function's word is its number divided by 16 and its bit is the remainder. SQLAllocHandle,
// number 1001, has bit 9 of word 62, as 62 * 16 + 9 = 1001. The layout is the one ODBC
// applications read, so the width can't be changed on its own.
constexpr int bitsPerWord = 16;
// ODBC's bitmap has 250 words, which makes 4000 bits, for the numbers 0 to 3999.
constexpr size_t bitmapFunctions = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * bitsPerWord;
// buildBitmap indexes the array with no range check of its own, so a number too large for the
// bitmap has to stop the build here instead of writing past the array.
static_assert(std::ranges::all_of(namedFunctions,
                                  [](const NamedFunction& f) {
                                    return f.number < bitmapFunctions;
                                  }),
              "every function the driver numbers has its bit in the bitmap");

// The symbols don't change while the library is loaded, so the bitmap is built once.
ExportedBitmap buildBitmap() {
  // The braces clear every word. The loop only ever sets bits, so a function that isn't found
  // keeps its 0.
  ExportedBitmap bitmap{};
  for (const NamedFunction& f : namedFunctions) {
    // The remainder is taken before the shift, so number 1001 adds 1 << 9, or 512, to its word.
    // Using |= keeps the bits of the other functions in that word.
    if (exportsEitherForm(f.name)) bitmap[f.number / bitsPerWord] |= 1 << f.number % bitsPerWord;
  }
  return bitmap;
}

}  // namespace

const ExportedBitmap& CLI_apiExportedBitmap() {
  // The language runs this initialisation once even when several threads arrive together; the
  // others wait for it. The first caller pays for all the lookups, and the reference returned
  // stays valid until the program ends.
  static const ExportedBitmap bitmap = buildBitmap();
  return bitmap;
}

bool CLI_apiIsExported(SQLUSMALLINT function) {
  // The range test must come first, because the number is the caller's and may be as large as
  // 65535, which would index word 4095. A number out of range is simply reported as not exported.
  // For 1001, word 62 is shifted right by 9 and its lowest bit is the answer.
  return function < bitmapFunctions &&
         (CLI_apiExportedBitmap()[function / bitsPerWord] >> function % bitsPerWord & 1) != 0;
}

}  // namespace zn8
