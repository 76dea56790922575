// What the driver says of itself, tried through the exports: each function that SQLGetFunctions
// claims is called with sane arguments and does its work or refuses for a reason of its own, never
// as a function that isn't there; each type that SQLGetTypeInfo lists is made a column of, and
// holds a value.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

// The driver's export of the ODBC function that moves a statement's next result to another one.
extern "C" SQLRETURN SQL_API SQLNextResult(SQLHSTMT source, SQLHSTMT target);

namespace zn8::test {
namespace {

// The SQL strings and the scripted servers' match texts spell this name out, so a rename has to
// reach those too. The constant itself serves only as an argument of the catalog functions.
constexpr const char* table = "CLAIMS_T";
// Trials address these columns by number: 1 is the key, 2 the text that SQLGetData reads, 3 the
// CLOB that the locator and file trials bind. Reordering the list breaks them without a compile
// error.
constexpr const char* query = "SELECT id, name, doc FROM CLAIMS_T";
// A procedure with a result set: one of Derby's own, which the scripted servers answer too.
constexpr const char* procedureCall = "CALL SYSIBM.SQLTABLES(NULL, NULL, 'CLAIMS_T', NULL, NULL)";

// What a trial has at hand: a connection, the statement that it tries the function on, another
// statement of the connection, and a second connection that it may connect and disconnect.
struct Place {
  // The handles here are borrowed. Stmt objects in expectEveryClaimedFunctionWorks own both
  // statements, so a trial may close, unbind or re-execute them but must not drop them.
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  // Carries work whose cursor would stand in the way on stmt. clobLocator leaves its cursor open
  // here while the trial goes on with stmt.
  SQLHSTMT other;
  // Trials that connect or disconnect use it on a Dbc of their own under the same env. The shared
  // dbc has to stay connected, as the trials that follow run on it.
  std::string connectionString;

  // Gives the driver's code back unchanged, so a caller tests it with SQL_SUCCEEDED and lets
  // SQL_SUCCESS_WITH_INFO through. The string behind sqlText lasts to the end of the full
  // expression, which covers the call.
  SQLRETURN open(const char* sql = query) const {
    return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
  }
  // A static cursor where the connection claims one, else the forward-only one; over no LOB,
  // which would keep it forward-only.
  SQLRETURN openScrollable() const {
    // The type must be set before the statement runs, since it can't be changed on an open cursor.
    // Its result isn't checked: a refusal leaves a diagnostic or shows up when the trial scrolls.
    if (scrolls()) SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_STATIC), 0);
    return open("SELECT id, name FROM CLAIMS_T");
  }
  bool scrolls() const {
    // Starting at 0 makes a failed SQLGetInfo read as "no static cursor", which sends the
    // scrolling trials down the forward-only path.
    SQLUINTEGER options = 0;
    SQLGetInfo(dbc, SQL_SCROLL_OPTIONS, &options, sizeof options, nullptr);
    return (options & SQL_SO_STATIC) != 0;
  }
  // A move that the cursor that openScrollable opened takes.
  SQLSMALLINT scrolledTo(SQLSMALLINT orientation) const {
    // A forward-only cursor takes SQL_FETCH_NEXT alone. A trial that asks for SQL_FETCH_LAST
    // therefore sends SQL_FETCH_LAST where static cursors are claimed and SQL_FETCH_NEXT
    // elsewhere, and both land on a row of a table that has one.
    return scrolls() ? orientation : SQLSMALLINT{SQL_FETCH_NEXT};
  }
  SQLRETURN prepare(const char* sql) const { return SQLPrepare(stmt, sqlText(sql), SQL_NTS); }
  // The row descriptor of the query, prepared.
  SQLHDESC describedRows() const {
    SQLHDESC ird = nullptr;
    // The implicit row descriptor belongs to the statement, and its handle stays the same through
    // a prepare, so it can be taken first. Its records describe the query only once prepare has
    // run. The caller must not free it.
    SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr);
    prepare(query);
    return ird;
  }
  // An update whose one parameter waits for its data: SQL_NEED_DATA, and the data asked for.
  SQLRETURN waitForData() const {
    // Static because SQLBindParameter stores the address, and the parameter stays bound after this
    // method returns. A local would leave the driver with a dead pointer when it reads the length.
    static SQLLEN atExecution = SQL_DATA_AT_EXEC;
    // The data pointer is a token here, not an address: with SQL_DATA_AT_EXEC the driver hands the
    // value 1 back through SQLParamData and doesn't read from it.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, SQLPOINTER(1), 0,
                     &atExecution);
    // The first SQL_NEED_DATA comes from this execute. It says only that some parameter still
    // waits, and SQLPutData isn't allowed yet.
    const SQLRETURN rc =
        SQLExecDirect(stmt, sqlText("UPDATE CLAIMS_T SET name = ? WHERE id = 0"), SQL_NTS);
    // Any other code, a plain success among them, goes back as it is, so callers have to compare
    // with SQL_NEED_DATA and can't rely on SQL_SUCCEEDED.
    if (rc != SQL_NEED_DATA) return rc;
    SQLPOINTER token = nullptr;
    // This call picks the parameter to fill and answers SQL_NEED_DATA a second time. Only after it
    // may the caller send pieces with SQLPutData.
    return SQLParamData(stmt, &token);
  }
  // The first row's CLOB as a locator, fetched on the other statement (the locator functions take
  // a statement with no cursor open), or 0 where none came.
  SQLINTEGER clobLocator() const {
    SQLINTEGER locator = 0;
    // A query that fails gives 0, as does a fetch without a row. The callers pass that 0 straight
    // to the locator function, so the trial then shows whatever the driver says of it.
    if (!SQL_SUCCEEDED(SQLExecDirect(other, sqlText(query), SQL_NTS))) return 0;
    // The bound variable is a local, filled by the fetch on the next line. Nothing may fetch on
    // the other statement again once this method has returned.
    SQLBindCol(other, 3, SQL_C_CLOB_LOCATOR, &locator, 0, nullptr);
    return SQL_SUCCEEDED(SQLFetch(other)) ? locator : 0;
  }
  // The buffer starts empty, so if the name can't be had the server counts as not Derby. The
  // search is for a part of the name, since the full one is longer.
  bool onDerby() const {
    char dbms[64] = "";
    SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, nullptr);
    return std::string(dbms).find("Derby") != std::string::npos;
  }
};

using Trial = std::function<SQLRETURN(Place&)>;

// One row of the table of trials. The runner accepts a claimed function only if its trial returns
// a success code, so a trial turns other legitimate answers, such as SQL_NO_DATA or SQL_NEED_DATA,
// into SQL_SUCCESS itself.
struct FunctionTrial {
  // The function's number in the bitmap that SQLGetFunctions fills. It decides whether the trial
  // is expected to work or to be refused.
  SQLUSMALLINT id;
  // Must be the exact exported symbol, as it goes to dlsym as well as into the failure message.
  const char* name;
  Trial call;
};

// The literal itself: sqlText would point into a string that is gone once this returns.
SQLCHAR* name(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// A database kept in memory, which Derby's drop can take; elsewhere, a name that any server takes.
SQLRETURN createAndDropDatabase(Place& p) {
  // The remainder keeps the suffix to five digits at most: process 1234567 gives
  // "memory:claims34567". Test programs running side by side thus seldom meet in one name.
  const std::string database =
      p.onDerby() ? "memory:claims" + std::to_string(::getpid() % 100000) : "claims";
  const SQLRETURN created = SQLCreateDb(p.dbc, sqlText(database), SQL_NTS, nullptr, 0, nullptr, 0);
  // A refused create ends the trial with the create's own code, as there is nothing to drop then.
  if (!SQL_SUCCEEDED(created)) return created;
  // The result of the drop is the result of the trial, so both calls have to work. The same trial
  // stands under SQLCreateDb and SQLDropDb, and a fault in either shows under both names.
  return SQLDropDb(p.dbc, sqlText(database), SQL_NTS);
}

// clang-format off
const FunctionTrial functionTrials[] = {
    {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect", [](Place& p) -> SQLRETURN {
       SQLHDBC h = nullptr;
       const SQLRETURN rc = SQLAllocConnect(p.env, &h);
       // The handle is released with the older call that matches the older allocation, so a
       // failing SQLFreeConnect fails this trial too. After a failed allocation there is nothing
       // to free, and the first code is kept.
       return SQL_SUCCEEDED(rc) ? SQLFreeConnect(h) : rc; }},
    {SQL_API_SQLALLOCENV, "SQLAllocEnv", [](Place&) -> SQLRETURN {
       SQLHENV h = nullptr;
       const SQLRETURN rc = SQLAllocEnv(&h);
       return SQL_SUCCEEDED(rc) ? SQLFreeEnv(h) : rc; }},
    {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle", [](Place& p) -> SQLRETURN {
       SQLHANDLE h = nullptr;
       const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, p.dbc, &h);
       return SQL_SUCCEEDED(rc) ? SQLFreeHandle(SQL_HANDLE_STMT, h) : rc; }},
    {SQL_API_SQLALLOCSTMT, "SQLAllocStmt", [](Place& p) -> SQLRETURN {
       SQLHSTMT h = nullptr;
       const SQLRETURN rc = SQLAllocStmt(p.dbc, &h);
       // SQL_DROP frees the handle itself, whereas SQL_CLOSE, SQL_UNBIND and SQL_RESET_PARAMS
       // would leave it allocated.
       return SQL_SUCCEEDED(rc) ? SQLFreeStmt(h, SQL_DROP) : rc; }},
    {SQL_API_SQLBINDCOL, "SQLBindCol", [](Place& p) -> SQLRETURN {
       // Buffers that a trial binds are static here and below: the binding lasts as long as the
       // statement, which the runner frees only after the lambda has returned.
       static SQLINTEGER id;
       static SQLLEN length;
       return SQLBindCol(p.stmt, 1, SQL_C_SLONG, &id, 0, &length); }},
    {SQL_API_SQLBINDPARAM, "SQLBindParam", [](Place& p) -> SQLRETURN {
       static SQLINTEGER id = 1;
       static SQLLEN length = 0;
       return SQLBindParam(p.stmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, &length); }},
    {SQL_API_SQLBINDPARAMETER, "SQLBindParameter", [](Place& p) -> SQLRETURN {
       static SQLINTEGER id = 1;
       return SQLBindParameter(p.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0,
                               nullptr); }},
    {SQL_API_SQLBROWSECONNECT, "SQLBrowseConnect", [](Place& p) -> SQLRETURN {
       // Browsing starts from an unconnected handle, so the trial needs a Dbc of its own and can't
       // use p.dbc.
       Dbc other(p.env);
       SQLCHAR out[1024];
       SQLSMALLINT length = 0;
       const SQLRETURN rc = SQLBrowseConnect(other, sqlText(p.connectionString), SQL_NTS, out,
                                             sizeof out, &length);
       // SQL_NEED_DATA is how SQLBrowseConnect asks for further attributes. Both a finished
       // connection and a request for more show that the function does its work.
       return rc == SQL_NEED_DATA ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations", [](Place& p) -> SQLRETURN {
       // Adding rows needs a cursor that can be updated, hence the lock concurrency. The cursor
       // type is set after it, because where the two pull towards different kinds the one asked
       // for last decides.
       SQLSetStmtAttr(p.stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
       SQLSetStmtAttr(p.stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQL_CURSOR_KEYSET_DRIVEN), 0);
       const SQLRETURN rc = SQLExecDirect(p.stmt, sqlText("SELECT id, name FROM CLAIMS_T"), SQL_NTS);
       if (!SQL_SUCCEEDED(rc)) return rc;
       // The row to add. Its key, 9, differs from the keys 0 and 1 that the tables of these tests
       // start with, so the insert doesn't run into the primary key.
       static SQLINTEGER id = 9;
       static SQLLEN idLength = sizeof id;
       static SQLCHAR text[] = "nine";
       static SQLLEN textLength = SQL_NTS;
       SQLBindCol(p.stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
       SQLBindCol(p.stmt, 2, SQL_C_CHAR, text, sizeof text, &textLength);
       SQLFetchScroll(p.stmt, SQL_FETCH_FIRST, 0);  // the add needs none, but follows one
       id = 9;  // the fetch gave the buffers the first row
       textLength = SQL_NTS;
       // Copies five bytes, four letters and the terminator. The fetched "zero" took exactly the
       // same five, so the buffer holds either value whole.
       std::memcpy(text, "nine", sizeof text);
       // SQL_ADD makes a new row from the bound buffers as they are at this moment, not from the
       // cursor's current row.
       return SQLBulkOperations(p.stmt, SQL_ADD); }},
    {SQL_API_SQLCANCEL, "SQLCancel", [](Place& p) -> SQLRETURN { return SQLCancel(p.stmt); }},
    {SQL_API_SQLCLOSECURSOR, "SQLCloseCursor", [](Place& p) -> SQLRETURN {
       // Closing is an error on a statement without an open cursor, so the trial opens one first.
       const SQLRETURN rc = p.open();
       return SQL_SUCCEEDED(rc) ? SQLCloseCursor(p.stmt) : rc; }},
    {SQL_API_SQLCOLATTRIBUTE, "SQLColAttribute", [](Place& p) -> SQLRETURN {
       // A prepared statement already has its columns described, so nothing is executed. A prepare
       // that failed isn't caught here but leaves the next call without columns to describe.
       p.prepare(query);
       SQLLEN type = 0;
       return SQLColAttribute(p.stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &type); }},
    {SQL_API_SQLCOLATTRIBUTES, "SQLColAttributes", [](Place& p) -> SQLRETURN {
       p.prepare(query);
       SQLLEN type = 0;
       return SQLColAttributes(p.stmt, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &type); }},
    {SQL_API_SQLCOLUMNPRIVILEGES, "SQLColumnPrivileges", [](Place& p) -> SQLRETURN {
       return SQLColumnPrivileges(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS,
                                  name("%"), SQL_NTS); }},
    {SQL_API_SQLCOLUMNS, "SQLColumns", [](Place& p) -> SQLRETURN {
       return SQLColumns(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS, nullptr, 0); }},
    {SQL_API_SQLCONNECT, "SQLConnect", [](Place& p) -> SQLRETURN {
       // A data source that isn't there is refused as one; the call itself is there.
       Dbc other(p.env);
       // The refusal has to come from looking up the data source. User and password are fillers
       // that no server is meant to see.
       const SQLRETURN rc = SQLConnect(other, name("NOSUCHDSN"), SQL_NTS, name("u"), SQL_NTS,
                                       name("p"), SQL_NTS);
       // Only SQLSTATE 08001 counts as the expected refusal. An error with another state keeps its
       // code and fails the trial.
       return rc == SQL_ERROR && other.sqlstate() == "08001" ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLCOPYDESC, "SQLCopyDesc", [](Place& p) -> SQLRETURN {
       SQLHDESC ard = nullptr;
       SQLGetStmtAttr(p.stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
       // The target is an explicitly allocated descriptor of the same connection, so the copy
       // leaves the statement's own descriptors as they were.
       Desc copy(p.dbc);
       return SQLCopyDesc(ard, copy); }},
    {SQL_API_SQLDATASOURCES, "SQLDataSources", [](Place& p) -> SQLRETURN {
       SQLCHAR source[256], description[256];
       SQLSMALLINT a = 0, b = 0;
       const SQLRETURN rc = SQLDataSources(p.env, SQL_FETCH_FIRST, source, sizeof source, &a,
                                           description, sizeof description, &b);
       // SQL_NO_DATA means that no data source is configured, which is a valid answer on a machine
       // that runs the tests.
       return rc == SQL_NO_DATA ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol", [](Place& p) -> SQLRETURN {
       p.prepare(query);
       SQLCHAR column[64];
       SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
       SQLULEN size = 0;
       return SQLDescribeCol(p.stmt, 1, column, sizeof column, &length, &type, &size, &digits,
                             &nullable); }},
    {SQL_API_SQLDESCRIBEPARAM, "SQLDescribeParam", [](Place& p) -> SQLRETURN {
       // The statement needs a marker to describe. The scripted servers know the text "WHERE id =
       // ?" and answer it with one integer parameter.
       p.prepare("SELECT name FROM CLAIMS_T WHERE id = ?");
       SQLSMALLINT type = 0, digits = 0, nullable = 0;
       SQLULEN size = 0;
       return SQLDescribeParam(p.stmt, 1, &type, &size, &digits, &nullable); }},
    {SQL_API_SQLDISCONNECT, "SQLDisconnect", [](Place& p) -> SQLRETURN {
       Dbc other(p.env);
       // Disconnecting needs a connected handle, so a second connection is made and ended here.
       // Ending p.dbc would break every later trial.
       const SQLRETURN rc = driverConnect(other, p.connectionString);
       return SQL_SUCCEEDED(rc) ? SQLDisconnect(other) : rc; }},
    {SQL_API_SQLDRIVERCONNECT, "SQLDriverConnect", [](Place& p) -> SQLRETURN {
       Dbc other(p.env);
       return driverConnect(other, p.connectionString); }},
    {SQL_API_SQLENDTRAN, "SQLEndTran", [](Place& p) -> SQLRETURN {
       return SQLEndTran(SQL_HANDLE_DBC, p.dbc, SQL_COMMIT); }},
    {SQL_API_SQLERROR, "SQLError", [](Place& p) -> SQLRETURN {
       SQLCHAR state[6], message[256];
       SQLINTEGER native = 0;
       SQLSMALLINT length = 0;
       // With no error pending on the three handles the answer is SQL_NO_DATA, which the return
       // below takes as success.
       const SQLRETURN rc = SQLError(p.env, p.dbc, p.stmt, state, &native, message,
                                     sizeof message, &length);
       return rc == SQL_NO_DATA ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLEXECDIRECT, "SQLExecDirect", [](Place& p) -> SQLRETURN { return p.open(); }},
    {SQL_API_SQLEXECUTE, "SQLExecute", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.prepare(query);
       return SQL_SUCCEEDED(rc) ? SQLExecute(p.stmt) : rc; }},
    {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch", [](Place& p) -> SQLRETURN {
       // SQLExtendedFetch takes its rowset size from SQL_ROWSET_SIZE, not from
       // SQL_ATTR_ROW_ARRAY_SIZE. It must not exceed the one element that the status array below
       // has.
       SQLSetStmtAttr(p.stmt, SQL_ROWSET_SIZE, SQLPOINTER(1), 0);
       const SQLRETURN rc = p.openScrollable();
       if (!SQL_SUCCEEDED(rc)) return rc;
       SQLULEN rows = 0;
       SQLUSMALLINT status[1];
       return SQLExtendedFetch(p.stmt, p.scrolledTo(SQL_FETCH_FIRST), 0, &rows, status); }},
    {SQL_API_SQLFETCH, "SQLFetch", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.open();
       return SQL_SUCCEEDED(rc) ? SQLFetch(p.stmt) : rc; }},
    {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.openScrollable();
       // The last row where the cursor scrolls, the next one where it doesn't; scrolledTo makes
       // that choice from the same claim by which openScrollable chose the cursor.
       return SQL_SUCCEEDED(rc) ? SQLFetchScroll(p.stmt, p.scrolledTo(SQL_FETCH_LAST), 0) : rc; }},
    {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys", [](Place& p) -> SQLRETURN {
       return SQLForeignKeys(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS, nullptr, 0,
                             nullptr, 0, nullptr, 0); }},
    {SQL_API_SQLFREECONNECT, "SQLFreeConnect", [](Place& p) -> SQLRETURN {
       SQLHDBC h = nullptr;
       SQLAllocHandle(SQL_HANDLE_DBC, p.env, &h);
       // The allocation isn't checked: if it failed, the handle is still null and the free answers
       // SQL_INVALID_HANDLE, which the runner rejects.
       return SQLFreeConnect(h); }},
    {SQL_API_SQLFREEENV, "SQLFreeEnv", [](Place&) -> SQLRETURN {
       SQLHENV h = nullptr;
       SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &h);
       return SQLFreeEnv(h); }},
    {SQL_API_SQLFREEHANDLE, "SQLFreeHandle", [](Place& p) -> SQLRETURN {
       SQLHANDLE h = nullptr;
       SQLAllocHandle(SQL_HANDLE_DESC, p.dbc, &h);
       return SQLFreeHandle(SQL_HANDLE_DESC, h); }},
    {SQL_API_SQLFREESTMT, "SQLFreeStmt", [](Place& p) -> SQLRETURN { return SQLFreeStmt(p.stmt, SQL_UNBIND); }},
    {SQL_API_SQLGETCONNECTATTR, "SQLGetConnectAttr", [](Place& p) -> SQLRETURN {
       SQLUINTEGER value = 0;
       return SQLGetConnectAttr(p.dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr); }},
    {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption", [](Place& p) -> SQLRETURN {
       SQLUINTEGER value = 0;
       return SQLGetConnectOption(p.dbc, SQL_AUTOCOMMIT, &value); }},
    {SQL_API_SQLGETCURSORNAME, "SQLGetCursorName", [](Place& p) -> SQLRETURN {
       // No name is set, so the driver has to supply one of its own for the prepared statement.
       p.prepare(query);
       SQLCHAR cursor[64];
       SQLSMALLINT length = 0;
       return SQLGetCursorName(p.stmt, cursor, sizeof cursor, &length); }},
    {SQL_API_SQLGETDATA, "SQLGetData", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.open();
       // SQLGetData needs a current row, so a query that fails or returns no row makes the trial
       // fail here with SQL_ERROR.
       if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(SQLFetch(p.stmt))) return SQL_ERROR;
       SQLCHAR text[32];
       SQLLEN length = 0;
       return SQLGetData(p.stmt, 2, SQL_C_CHAR, text, sizeof text, &length); }},
    {SQL_API_SQLGETDESCFIELD, "SQLGetDescField", [](Place& p) -> SQLRETURN {
       SQLSMALLINT count = 0;
       // SQL_DESC_COUNT is a header field, for which the record number is ignored; 0 is passed.
       return SQLGetDescField(p.describedRows(), 0, SQL_DESC_COUNT, &count, 0, nullptr); }},
    {SQL_API_SQLGETDESCREC, "SQLGetDescRec", [](Place& p) -> SQLRETURN {
       const SQLHDESC ird = p.describedRows();
       SQLCHAR column[64];
       SQLSMALLINT length = 0, type = 0, sub = 0, precision = 0, scale = 0, nullable = 0;
       SQLLEN octets = 0;
       return SQLGetDescRec(ird, 1, column, sizeof column, &length, &type, &sub, &octets,
                            &precision, &scale, &nullable); }},
    {SQL_API_SQLGETDIAGFIELD, "SQLGetDiagField", [](Place& p) -> SQLRETURN {
       SQLINTEGER count = 0;
       // Record 0 is the diagnostic header. Its count can be read even when the statement holds no
       // record at all.
       return SQLGetDiagField(SQL_HANDLE_STMT, p.stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr); }},
    {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec", [](Place& p) -> SQLRETURN {
       // Fails on purpose, so that the statement holds a record. Without one SQLGetDiagRec would
       // answer SQL_NO_DATA, which doesn't count as success.
       SQLExecDirect(p.stmt, sqlText("SELECT * FROM NO_SUCH_TABLE"), SQL_NTS);
       SQLCHAR state[6], message[256];
       SQLINTEGER native = 0;
       SQLSMALLINT length = 0;
       return SQLGetDiagRec(SQL_HANDLE_STMT, p.stmt, 1, state, &native, message, sizeof message,
                            &length); }},
    {SQL_API_SQLGETENVATTR, "SQLGetEnvAttr", [](Place& p) -> SQLRETURN {
       SQLINTEGER version = 0;
       return SQLGetEnvAttr(p.env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr); }},
    {SQL_API_SQLGETFUNCTIONS, "SQLGetFunctions", [](Place& p) -> SQLRETURN {
       SQLUSMALLINT exists = 0;
       return SQLGetFunctions(p.dbc, SQL_API_SQLFETCH, &exists); }},
    {SQL_API_SQLGETINFO, "SQLGetInfo", [](Place& p) -> SQLRETURN {
       SQLCHAR text[64];
       return SQLGetInfo(p.dbc, SQL_DBMS_NAME, text, sizeof text, nullptr); }},
    {SQL_API_SQLGETSTMTATTR, "SQLGetStmtAttr", [](Place& p) -> SQLRETURN {
       SQLULEN value = 0;
       return SQLGetStmtAttr(p.stmt, SQL_ATTR_CURSOR_TYPE, &value, 0, nullptr); }},
    {SQL_API_SQLGETSTMTOPTION, "SQLGetStmtOption", [](Place& p) -> SQLRETURN {
       SQLULEN value = 0;
       return SQLGetStmtOption(p.stmt, SQL_CURSOR_TYPE, &value); }},
    {SQL_API_SQLGETTYPEINFO, "SQLGetTypeInfo", [](Place& p) -> SQLRETURN {
       return SQLGetTypeInfo(p.stmt, SQL_INTEGER); }},
    {SQL_API_SQLMORERESULTS, "SQLMoreResults", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.open();
       if (!SQL_SUCCEEDED(rc)) return rc;
       const SQLRETURN more = SQLMoreResults(p.stmt);
       // A plain query has a single result, so SQL_NO_DATA is the expected answer. The cursor is
       // closed by the call as well.
       return more == SQL_NO_DATA ? SQL_SUCCESS : more; }},
    {SQL_API_SQLNATIVESQL, "SQLNativeSql", [](Place& p) -> SQLRETURN {
       SQLCHAR out[256];
       SQLINTEGER length = 0;
       // Only translates the escape clause and returns the text. The statement isn't run, so no
       // cursor is left.
       return SQLNativeSql(p.dbc, sqlText("SELECT {fn UCASE(name)} FROM CLAIMS_T"), SQL_NTS, out,
                           sizeof out, &length); }},
    {SQL_API_SQLNUMPARAMS, "SQLNumParams", [](Place& p) -> SQLRETURN {
       p.prepare("SELECT name FROM CLAIMS_T WHERE id = ?");
       SQLSMALLINT count = 0;
       return SQLNumParams(p.stmt, &count); }},
    {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols", [](Place& p) -> SQLRETURN {
       p.prepare(query);
       SQLSMALLINT count = 0;
       return SQLNumResultCols(p.stmt, &count); }},
    {SQL_API_SQLPARAMDATA, "SQLParamData", [](Place& p) -> SQLRETURN {
       // The second SQL_NEED_DATA that waitForData returns comes from SQLParamData itself, and
       // that is the proof wanted. The update is left waiting for its data.
       return p.waitForData() == SQL_NEED_DATA ? SQL_SUCCESS : SQL_ERROR; }},
    {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions", [](Place& p) -> SQLRETURN {
       // Static because the driver keeps the address and writes the number of processed parameter
       // sets there at a later execution.
       static SQLULEN done = 0;
       return SQLParamOptions(p.stmt, 1, &done); }},
    {SQL_API_SQLPREPARE, "SQLPrepare", [](Place& p) -> SQLRETURN { return p.prepare(query); }},
    {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys", [](Place& p) -> SQLRETURN {
       return SQLPrimaryKeys(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS); }},
    {SQL_API_SQLPROCEDURECOLUMNS, "SQLProcedureColumns", [](Place& p) -> SQLRETURN {
       return SQLProcedureColumns(p.stmt, nullptr, 0, nullptr, 0, name("%"), SQL_NTS, name("%"),
                                  SQL_NTS); }},
    {SQL_API_SQLPROCEDURES, "SQLProcedures", [](Place& p) -> SQLRETURN {
       return SQLProcedures(p.stmt, nullptr, 0, nullptr, 0, name("%"), SQL_NTS); }},
    {SQL_API_SQLPUTDATA, "SQLPutData", [](Place& p) -> SQLRETURN {
       // The full order for data at execution is bind, execute, SQLParamData, SQLPutData,
       // SQLParamData. waitForData does the first three steps and this trial the last two.
       SQLRETURN rc = p.waitForData();
       if (rc != SQL_NEED_DATA) return rc;
       rc = SQLPutData(p.stmt, SQLPOINTER("piece"), SQL_NTS);
       if (!SQL_SUCCEEDED(rc)) return rc;
       SQLPOINTER token = nullptr;
       // Says that the parameter is complete. With no other parameter waiting, the driver now runs
       // the update and returns its outcome.
       rc = SQLParamData(p.stmt, &token);
       // An update that matches no row reports SQL_NO_DATA, which says nothing against SQLPutData.
       return rc == SQL_NO_DATA ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLROWCOUNT, "SQLRowCount", [](Place& p) -> SQLRETURN {
       // Assigns the column to itself, so there is a count to ask for and the stored data stays
       // the same.
       SQLExecDirect(p.stmt, sqlText("UPDATE CLAIMS_T SET name = name WHERE id = 1"), SQL_NTS);
       SQLLEN rows = 0;
       return SQLRowCount(p.stmt, &rows); }},
    {SQL_API_SQLSETCONNECTATTR, "SQLSetConnectAttr", [](Place& p) -> SQLRETURN {
       // Sets the value that a connection starts with, so the trials that follow on this
       // connection behave as before.
       return SQLSetConnectAttr(p.dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0); }},
    {SQL_API_SQLSETCONNECTOPTION, "SQLSetConnectOption", [](Place& p) -> SQLRETURN {
       return SQLSetConnectOption(p.dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON); }},
    {SQL_API_SQLSETCURSORNAME, "SQLSetCursorName", [](Place& p) -> SQLRETURN {
       return SQLSetCursorName(p.stmt, name("CLAIMED"), SQL_NTS); }},
    {SQL_API_SQLSETDESCFIELD, "SQLSetDescField", [](Place& p) -> SQLRETURN {
       SQLHDESC ard = nullptr;
       SQLGetStmtAttr(p.stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
       // A fresh row descriptor has no record 1 yet. Setting a field of it extends the descriptor,
       // so no column needs binding first.
       return SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, SQLPOINTER(SQL_C_SLONG), 0); }},
    {SQL_API_SQLSETDESCREC, "SQLSetDescRec", [](Place& p) -> SQLRETURN {
       SQLHDESC ard = nullptr;
       SQLGetStmtAttr(p.stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
       static SQLINTEGER id = 0;
       static SQLLEN length = 0;
       // One variable serves as both length and indicator, the same arrangement that SQLBindCol
       // makes. It is static like the value, as the descriptor keeps the addresses.
       return SQLSetDescRec(ard, 1, SQL_C_SLONG, 0, sizeof id, 0, 0, &id, &length, &length); }},
    {SQL_API_SQLSETENVATTR, "SQLSetEnvAttr", [](Place&) -> SQLRETURN {
       // An environment of its own, because the version can't be changed on one that already has
       // connections, as p.env has.
       Env other;
       return SQLSetEnvAttr(other, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0); }},
    {SQL_API_SQLSETPARAM, "SQLSetParam", [](Place& p) -> SQLRETURN {
       static SQLINTEGER id = 1;
       return SQLSetParam(p.stmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, nullptr); }},
    {SQL_API_SQLSETPOS, "SQLSetPos", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.openScrollable();
       // SQLSetPos works on the rowset of the last fetch, so the cursor has to stand on a row
       // first.
       if (!SQL_SUCCEEDED(rc) ||
           !SQL_SUCCEEDED(SQLFetchScroll(p.stmt, p.scrolledTo(SQL_FETCH_FIRST), 0)))
         return SQL_ERROR;
       return SQLSetPos(p.stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE); }},
    {SQL_API_SQLSETSCROLLOPTIONS, "SQLSetScrollOptions", [](Place& p) -> SQLRETURN {
       // The last two arguments are the keyset size, for which SQL_SCROLL_STATIC is a special
       // value, and a rowset of one row.
       return SQLSetScrollOptions(p.stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 1); }},
    {SQL_API_SQLSETSTMTATTR, "SQLSetStmtAttr", [](Place& p) -> SQLRETURN {
       return SQLSetStmtAttr(p.stmt, SQL_ATTR_MAX_ROWS, SQLPOINTER(5), 0); }},
    {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption", [](Place& p) -> SQLRETURN {
       return SQLSetStmtOption(p.stmt, SQL_MAX_ROWS, 5); }},
    {SQL_API_SQLSPECIALCOLUMNS, "SQLSpecialColumns", [](Place& p) -> SQLRETURN {
       return SQLSpecialColumns(p.stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name(table),
                                SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE); }},
    {SQL_API_SQLSTATISTICS, "SQLStatistics", [](Place& p) -> SQLRETURN {
       return SQLStatistics(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS, SQL_INDEX_ALL,
                            SQL_QUICK); }},
    {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges", [](Place& p) -> SQLRETURN {
       return SQLTablePrivileges(p.stmt, nullptr, 0, nullptr, 0, name(table), SQL_NTS); }},
    {SQL_API_SQLTABLES, "SQLTables", [](Place& p) -> SQLRETURN {
       return SQLTables(p.stmt, nullptr, 0, nullptr, 0, name("%"), SQL_NTS, nullptr, 0); }},
    {SQL_API_SQLTRANSACT, "SQLTransact", [](Place& p) -> SQLRETURN {
       // With a null environment the call ends the work of the one connection given, as SQLEndTran
       // does with SQL_HANDLE_DBC.
       return SQLTransact(SQL_NULL_HENV, p.dbc, SQL_COMMIT); }},

    // The driver's own
    {SQL_API_SQLGETLENGTH, "SQLGetLength", [](Place& p) -> SQLRETURN {
       SQLINTEGER length = 0, indicator = 0;
       // clobLocator is evaluated as an argument, before the function runs, and uses the other
       // statement. So p.stmt has no open cursor when the locator reaches it.
       return SQLGetLength(p.stmt, SQL_C_CLOB_LOCATOR, p.clobLocator(), &length, &indicator); }},
    {SQL_API_SQLGETPOSITION, "SQLGetPosition", [](Place& p) -> SQLRETURN {
       SQLINTEGER indicator = 0;
       SQLUINTEGER at = 0;
       // Looks for "b" from the first character on. Both documents of the Derby table, 'abc' and
       // 'bcd', contain it, so the search doesn't depend on which row comes first.
       return SQLGetPosition(p.stmt, SQL_C_CLOB_LOCATOR, p.clobLocator(), 0, name("b"), SQL_NTS, 1,
                             &at, &indicator); }},
    {SQL_API_SQLGETSUBSTRING, "SQLGetSubString", [](Place& p) -> SQLRETURN {
       SQLINTEGER length = 0, indicator = 0;
       SQLCHAR piece[8];
       // Two characters from position 1, with their terminator, take three of the eight bytes.
       return SQLGetSubString(p.stmt, SQL_C_CLOB_LOCATOR, p.clobLocator(), 1, 2, SQL_C_CHAR, piece,
                              sizeof piece, &length, &indicator); }},
    {SQL_API_SQLEXTENDEDPROCEDURES, "SQLExtendedProcedures", [](Place& p) -> SQLRETURN {
       return SQLExtendedProcedures(p.stmt, nullptr, 0, nullptr, 0, name("%"), SQL_NTS, name("%"),
                                    SQL_NTS); }},
    {SQL_API_SQLEXTENDEDPROCEDURECOLUMNS, "SQLExtendedProcedureColumns",
     [](Place& p) -> SQLRETURN {
       return SQLExtendedProcedureColumns(p.stmt, nullptr, 0, nullptr, 0, name("%"), SQL_NTS,
                                          name("%"), SQL_NTS, name("%"), SQL_NTS); }},
    {SQL_API_SQLBINDFILETOCOL, "SQLBindFileToCol", [](Place& p) -> SQLRETURN {
       static SQLCHAR file[] = "/dev/null";
       static SQLSMALLINT fileLength = SQL_NTS;
       static SQLUINTEGER options = SQL_FILE_OVERWRITE;
       static SQLLEN length = 0, indicator = 0;
       // Only the binding is tried: no row is fetched, so nothing is written to the file. The
       // arguments are static, as a fetch would read them later.
       return SQLBindFileToCol(p.stmt, 3, file, &fileLength, &options, sizeof file, &length,
                               &indicator); }},
    {SQL_API_SQLBINDFILETOPARAM, "SQLBindFileToParam", [](Place& p) -> SQLRETURN {
       static SQLCHAR file[] = "/dev/null";
       static SQLSMALLINT fileLength = SQL_NTS;
       static SQLUINTEGER options = SQL_FILE_READ;
       static SQLLEN indicator = 0;
       // As with the column, the file is only bound. No statement runs, so it isn't opened for a
       // value.
       return SQLBindFileToParam(p.stmt, 1, SQL_CLOB, file, &fileLength, &options, sizeof file,
                                 &indicator); }},
    {SQL_API_SQLSETCOLATTRIBUTES, "SQLSetColAttributes", [](Place& p) -> SQLRETURN {
       // The application describes the columns only of a statement that the server won't.
       SQLSetStmtAttr(p.stmt, SQL_NODESCRIBE, SQLPOINTER(SQL_TRUE), 0);
       // Has to come after SQL_NODESCRIBE is set, which decides whether the prepare asks the
       // server for a description.
       p.prepare(query);
       return SQLSetColAttributes(p.stmt, 1, name("ID"), SQL_NTS, SQL_INTEGER, 10, 0,
                                  SQL_NULLABLE); }},
    {SQL_API_SQLGETSQLCA, "SQLGetSQLCA", [](Place& p) -> SQLRETURN {
       sqlca ca{};
       return SQLGetSQLCA(p.env, p.dbc, p.stmt, &ca); }},
    {SQL_API_SQLSETCONNECTION, "SQLSetConnection", [](Place& p) -> SQLRETURN {
       return SQLSetConnection(p.dbc); }},
    {SQL_API_SQLNEXTRESULT, "SQLNextResult", [](Place& p) -> SQLRETURN {
       const SQLRETURN rc = p.open(procedureCall);
       if (!SQL_SUCCEEDED(rc)) return rc;
       // Receives the next result set. It must be a statement of the same connection as the
       // source.
       Stmt target(p.dbc);
       const SQLRETURN next = SQLNextResult(p.stmt, target);
       // The procedure gives one result set, so having no next one is the regular answer.
       return next == SQL_NO_DATA ? SQL_SUCCESS : next; }},
    {SQL_API_SQLEXTENDEDPREPARE, "SQLExtendedPrepare", [](Place& p) -> SQLRETURN {
       // One attribute and its value, passed as arrays of length one. They set a row limit of 5 as
       // part of the prepare.
       SQLINTEGER attribute = SQL_ATTR_MAX_ROWS, value = 5;
       return SQLExtendedPrepare(p.stmt, sqlText(query), SQL_NTS, 0, SQL_CLI_STMT_SELECT, 1,
                                 &attribute, &value); }},
    {SQL_API_SQLEXTENDEDBIND, "SQLExtendedBind", [](Place& p) -> SQLRETURN {
       // The bound target is static, since the binding outlives the lambda. The one-element arrays
       // that describe the binding are needed only for the call.
       static SQLINTEGER id = 0;
       SQLSMALLINT cType = SQL_C_SLONG;
       SQLPOINTER data = &id;
       SQLINTEGER capacity = sizeof id;
       return SQLExtendedBind(p.stmt, 1, 1, &cType, &data, &capacity, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr); }},
    {SQL_API_SQLRELOADCONFIG, "SQLReloadConfig", [](Place&) -> SQLRETURN {
       SQLCHAR text[512] = "";
       SQLSMALLINT length = 0;
       // With no configuration file in the tests, there is nothing to reload, and it says so.
       const SQLRETURN rc = SQLReloadConfig(KVT_ACR_AFFINITY, text, sizeof text, &length);
       // The message is compared by its start, so the rest of its text may change. An error with
       // any other code keeps SQL_ERROR and fails the trial.
       const bool noFile = std::string_view(reinterpret_cast<char*>(text)).starts_with("CLI0225E");
       return rc == SQL_ERROR && noFile ? SQL_SUCCESS : rc; }},
    {SQL_API_SQLCREATEDB, "SQLCreateDb", createAndDropDatabase},
    {SQL_API_SQLDROPDB, "SQLDropDb", createAndDropDatabase},
    {SQL_API_SQLCREATEPKG, "SQLCreatePkg", [](Place& p) -> SQLRETURN {
       return SQLCreatePkg(p.dbc, name("claims.bnd"), SQL_NTS, nullptr, 0); }},
};

// Functions with a number that the library doesn't export; one that it comes to export needs a
// trial above.
constexpr const char* functionsNotExported[] = {"SQLDrivers", "SQLBuildDataLink",
                                             "SQLGetDataLinkAttr", "SQLDropPkg",
                                             "SQLExtendedDescribe"};
// clang-format on

// The records of the trial's handles, and the first of them that says the function isn't there.
struct TrialRecords {
  // "all" goes into failure messages only. "missing" stays empty unless a record carries one of
  // the two states for an absent function, and the runner judges by that.
  std::string all, missing;
};

// Has to run straight after the trial, as the next call on a handle clears the records that it
// holds.
TrialRecords recordsOf(const Place& p) {
  TrialRecords records;
  // A function reports on the kind of handle it was given, so all three are read. The first pair
  // is written with its type so that the braced list has one.
  for (const auto& [type, handle] : {std::pair<SQLSMALLINT, SQLHANDLE>{SQL_HANDLE_STMT, p.stmt},
                                     {SQL_HANDLE_DBC, p.dbc},
                                     {SQL_HANDLE_ENV, p.env}}) {
    for (const Diagnostic& record : diagnosticsOf(type, handle)) {
      const std::string text = record.sqlstate + " " + record.message;
      records.all += text + "\n";
      // HYC00 is the state for an optional feature that isn't implemented, IM001 the one for a
      // function that the driver doesn't support.
      const bool missing = record.sqlstate == "HYC00" || record.sqlstate == "IM001";
      if (missing && records.missing.empty()) records.missing = text;
    }
  }
  return records;
}

// This program links the library itself, so its symbols are the library's exports.
bool isExported(const char* name) { return dlsym(RTLD_DEFAULT, name) != nullptr; }

// Every function that the connection claims is tried on a statement of its own; a claimed
// function without a trial is a claim that nobody checked. An exported function that it doesn't
// claim is refused as one that isn't there, so that an application that calls it all the same
// learns nothing else. `only`, where it isn't empty, names the functions to try.
void expectEveryClaimedFunctionWorks(SQLHENV env, SQLHDBC dbc, const std::string& connection,
                                     const std::set<SQLUSMALLINT>& only = {}) {
  // A bitmap of 16-bit words with one bit for each function number. SQL_FUNC_EXISTS looks up
  // number 1021, for instance, in word 63 at bit 13, since 63 * 16 + 13 = 1021.
  SQLUSMALLINT claimed[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, claimed), SQL_SUCCESS);
  std::set<SQLUSMALLINT> tried;
  for (const FunctionTrial& trial : functionTrials) {
    if (!only.empty() && !only.contains(trial.id)) continue;
    // Recorded before the claim is looked at, so a function with a trial counts as covered even
    // where there is nothing to call.
    tried.insert(trial.id);
    const bool isClaimed = SQL_FUNC_EXISTS(claimed, trial.id);
    // Neither claimed nor exported is consistent, and there is nothing to hold against the driver.
    if (!isClaimed && !isExported(trial.name)) continue;
    SCOPED_TRACE(testing::Message() << trial.name << (isClaimed ? "" : ", not claimed"));
    // New statements for each trial keep its attributes, bindings and open cursors from reaching
    // the next one. The connection is shared, so a trial must leave that as it found it.
    Stmt stmt(dbc), other(dbc);
    Place place{env, dbc, stmt, other, connection};
    const SQLRETURN rc = trial.call(place);
    // An invalid handle leaves no diagnostic record, so it is ruled out on its own before the
    // records are judged.
    EXPECT_NE(rc, SQL_INVALID_HANDLE);
    // Taken before the rollback below, which is a call on dbc and would clear the connection's
    // records.
    const TrialRecords records = recordsOf(place);
    if (isClaimed) {
      EXPECT_TRUE(isExported(trial.name)) << "claimed, and not exported";
      // Fails even if the call returned success, so a function can't pass with a record that calls
      // it missing.
      EXPECT_EQ(records.missing, "") << "claimed, and refused as missing";
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "claimed, and failed:\n" << records.all;
    } else {
      // An unclaimed function has to fail, and with a record of the missing kind. Working all the
      // same, or failing for another reason, means that the claim and the code disagree.
      EXPECT_EQ(rc, SQL_ERROR) << "not claimed, and it worked";
      EXPECT_NE(records.missing, "") << "not claimed, and refused otherwise:\n" << records.all;
    }
    // Ends a unit of work that the trial may have left open, so that the next one doesn't start
    // within it.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  }
  // The reverse check, from claims to trials. With 250 words of 16 bits it walks the numbers 1 to
  // 3999.
  for (SQLUSMALLINT id = 1; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id) {
    // SQL_API_ODBC3_ALL_FUNCTIONS is the selector that asks for the whole bitmap, not a function,
    // so its bit means nothing.
    if (id == SQL_API_ODBC3_ALL_FUNCTIONS || !SQL_FUNC_EXISTS(claimed, id)) continue;
    // With a chosen subset, the claimed functions left out would each be reported as untried, so
    // the check is given up.
    if (!only.empty()) break;
    EXPECT_TRUE(tried.contains(id)) << "function " << id << " is claimed, and nothing tries it";
  }
  for (const char* function : functionsNotExported) {
    // The name with W added is the wide-character entry point, for example SQLDriversW. Exporting
    // either form calls for a trial.
    EXPECT_FALSE(isExported(function) || isExported((std::string(function) + "W").c_str()))
        << function << " is exported, and nothing tries it";
  }
}

// Gives each test its own connection to the shared Derby server and a new CLAIMS_T with two rows.
// Several tests count on those rows being exactly the keys 0 and 1.
class ClaimsOnDerby : public testing::Test {
 protected:
  void SetUp() override {
    // The states that the tests compare, such as HY010 and HYC00, are those of ODBC 3; an ODBC 2
    // application is given others for the same errors.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    ASSERT_EQ(driverConnect(dbc, Derby::shared().connectionString()), SQL_SUCCESS) << dbc.message();
    const Stmt setup(dbc);
    // Clears away a table that an interrupted run left behind. The result is ignored because the
    // table normally isn't there.
    SQLExecDirect(setup, sqlText("DROP TABLE CLAIMS_T"), SQL_NTS);
    // The CLOB column serves the locator trials. The key on id makes the best-row-identifier and
    // primary key functions have something to find.
    for (const char* sql : {"CREATE TABLE CLAIMS_T (id INTEGER NOT NULL PRIMARY KEY, "
                            "name VARCHAR(20), doc CLOB(1K))",
                            "INSERT INTO CLAIMS_T VALUES (0, 'zero', 'abc'), (1, 'one', 'bcd')"}) {
      // ASSERT leaves SetUp at the first failing statement, and googletest then skips the test
      // body.
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(setup, sqlText(sql), SQL_NTS))) << setup.message();
    }
  }
  void TearDown() override {
    const Stmt setup(dbc);
    // Runs while dbc is still connected, as the members are destroyed only after TearDown.
    SQLExecDirect(setup, sqlText("DROP TABLE CLAIMS_T"), SQL_NTS);
  }

  // Declared before dbc, which is built from it. Members are destroyed in reverse order, so the
  // connection goes before its environment.
  Env env;
  Dbc dbc{env};
};

// One row of SQLGetTypeInfo, as text.
struct TypeRow {
  // The prefix and suffix are what a literal of the type is wrapped in, and params is the
  // CREATE_PARAMS text that columnType searches. A NULL in the list becomes an empty string.
  std::string name, prefix, suffix, params;
  SQLSMALLINT type = 0;
  // The listed column size, which the scripted servers' test passes on as the size of its
  // parameter.
  SQLINTEGER size = 0;
};

std::vector<TypeRow> typesListed(SQLHDBC dbc) {
  Stmt stmt(dbc);
  // EXPECT and not ASSERT, which can't be used in a function that returns a value. Callers assert
  // that the list isn't empty.
  EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << stmt.message();
  std::vector<TypeRow> rows;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    TypeRow row;
    // Reads any column as text. The calls below go from column 1 to column 6 in order, so they
    // work with a driver that doesn't let SQLGetData go back to an earlier column.
    const auto text = [&](SQLUSMALLINT column) {
      char value[256] = "";
      SQLLEN length = 0;
      SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length);
      // NULL and an empty string come out alike, which is what lets the callers ask only whether a
      // prefix is empty.
      return length == SQL_NULL_DATA ? std::string() : std::string(value);
    };
    row.name = text(1);
    SQLGetData(stmt, 2, SQL_C_SSHORT, &row.type, 0, nullptr);
    SQLGetData(stmt, 3, SQL_C_SLONG, &row.size, 0, nullptr);
    row.prefix = text(4);
    row.suffix = text(5);
    row.params = text(6);
    rows.push_back(row);
  }
  return rows;
}

// The column's type as its row says to write it: the arguments that CREATE_PARAMS names go where
// the name has its parentheses, or after it.
std::string columnType(const TypeRow& row) {
  std::string arguments;
  // The order of this list, not that of params, sets the order of the arguments: precision always
  // comes before scale. The search is case-sensitive, so lower-case names would be passed over.
  for (const char* param : {"LENGTH", "PRECISION", "SCALE"}) {
    if (row.params.find(param) == std::string::npos) continue;
    if (!arguments.empty()) arguments += ",";
    // Ten leaves room for the samples and a scale of 2 holds 12.25 exactly. FLOAT counts its
    // precision in binary digits and gets 20. A DECIMAL row with PRECISION and SCALE thus yields
    // "10,2".
    arguments += std::string(param) == "SCALE" ? "2" : row.type == SQL_FLOAT ? "20" : "10";
  }
  // A type without parameters, such as INTEGER, is written just as it is listed.
  if (arguments.empty()) return row.name;
  // For a name with words after its parentheses: "CHAR () FOR BIT DATA" becomes "CHAR (10) FOR BIT
  // DATA". The offset of 2 steps over the empty pair that is being replaced.
  if (const auto at = row.name.find("()"); at != std::string::npos)
    return row.name.substr(0, at) + "(" + arguments + ")" + row.name.substr(at + 2);
  // Without parentheses in the name the arguments go at its end, as in "DECIMAL(10,2)".
  return row.name + "(" + arguments + ")";
}

// A value of the type, as text the server takes for it and as it reads back.
struct Sample {
  // The two differ only for a timestamp, which is written to the second and reads back with six
  // digits of fraction.
  std::string text, readsBack;
};

Sample sampleOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    // Hexadecimal digits for the two bytes 0xAB and 0xCD. The tests bind the bytes themselves as a
    // parameter, and a binary column read as characters gives the digits.
    case SQL_BLOB: return {"ABCD", "ABCD"};
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {"12.25", "12.25"};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return {"1.5", "1.5"};
    case SQL_TYPE_DATE: return {"2001-02-03", "2001-02-03"};
    case SQL_TYPE_TIME: return {"04:05:06", "04:05:06"};
    case SQL_TYPE_TIMESTAMP: return {"2001-02-03 04:05:06", "2001-02-03 04:05:06.000000"};
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_CLOB: return {"ab", "ab"};
    case SQL_XML: return {"<v>12</v>", "<v>12</v>"};
    // Takes the integer types, and any type without a case of its own. The value is small enough
    // for a SMALLINT.
    default: return {"12", "12"};
  }
}

// Decides two things for a parameter: that it is bound as SQL_C_BINARY, and that its length is
// given as a count, as binary data has no terminator.
bool isBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY ||
         type == SQL_BLOB;
}

TEST_F(ClaimsOnDerby, EveryTypeListedIsAColumnThatHoldsAValue) {
  const std::vector<TypeRow> types = typesListed(dbc);
  // Without this an empty list would pass, as the loop below would check nothing.
  ASSERT_FALSE(types.empty());
  for (const TypeRow& row : types) {
    const std::string definition = columnType(row);
    SCOPED_TRACE(definition);
    const Stmt stmt(dbc);
    // Removes the table of the type before, whose column had another definition. For the first
    // type there is usually none, so the result is ignored.
    SQLExecDirect(stmt, sqlText("DROP TABLE CLAIMS_TYPE"), SQL_NTS);
    // Column n tells the two rows apart, 1 for the value sent as a parameter and 2 for the
    // literal, and gives the reading query its order.
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("CREATE TABLE CLAIMS_TYPE (n INT, v " + definition + ")"),
                            SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    // Once as a parameter of the listed type, once as a literal in the listed prefix and suffix.
    // Derby takes an XML value only from the text that XMLPARSE reads, and gives it only as the
    // text that XMLSERIALIZE writes.
    const bool xml = row.type == SQL_XML;
    const Sample sample = sampleOf(row.type);
    std::vector<SQLCHAR> bytes = {0xAB, 0xCD};
    // The driver reads this through its address when the statement executes, so it has to live
    // until then. For a binary type it is 2, else the text ends at its terminator.
    SQLLEN length = isBinary(row.type) ? SQLLEN(bytes.size()) : SQL_NTS;
    // For the literal '<v>12</v>' this gives XMLPARSE(DOCUMENT '<v>12</v>' PRESERVE WHITESPACE).
    const auto parsed = [](const std::string& text) {
      return "XMLPARSE(DOCUMENT " + text + " PRESERVE WHITESPACE)";
    };
    // The cast gives the marker a type of its own, CLOB, and that is why the parameter is bound as
    // SQL_CLOB for XML rather than as the listed type.
    const std::string marker = xml ? parsed("CAST(? AS CLOB)") : "?";
    ASSERT_EQ(
        SQLPrepare(stmt, sqlText("INSERT INTO CLAIMS_TYPE VALUES (1, " + marker + ")"), SQL_NTS),
        SQL_SUCCESS)
        << stmt.message();
    // Size 10 and scale 2 match the arguments that columnType writes into the definition. sqlText
    // points into sample.text, which lives until the end of the iteration and so past the execute.
    SQLBindParameter(
        stmt, 1, SQL_PARAM_INPUT, isBinary(row.type) ? SQL_C_BINARY : SQL_C_CHAR,
        xml ? SQL_CLOB : row.type, 10, row.type == SQL_DECIMAL || row.type == SQL_NUMERIC ? 2 : 0,
        isBinary(row.type) ? static_cast<SQLPOINTER>(bytes.data()) : sqlText(sample.text), 0,
        &length);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << stmt.message();
    // Releases the bound parameter before the same statement runs the literal insert, which has no
    // marker.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    const bool quoted = !row.prefix.empty();
    // With prefix X' and suffix ' the binary sample becomes X'ABCD'. A type listed without a
    // prefix, such as a number, has its text used bare.
    const std::string literal = xml      ? parsed("'" + sample.text + "'")
                                : quoted ? row.prefix + sample.text + row.suffix
                                         : sample.text;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, sqlText("INSERT INTO CLAIMS_TYPE VALUES (2, " + literal + ")"), SQL_NTS)))
        << literal << ": " << stmt.message();

    // Read back on another statement, in the listed type's own C type where it has one.
    const Stmt reader(dbc);
    const std::string column = xml ? "XMLSERIALIZE(v AS CLOB)" : "v";
    ASSERT_EQ(SQLExecDirect(reader, sqlText("SELECT " + column + " FROM CLAIMS_TYPE ORDER BY n"),
                            SQL_NTS),
              SQL_SUCCESS)
        << reader.message();
    // A column of the type writes its literals as the type's row does.
    for (const auto& [field, listed] :
         {std::pair{SQL_DESC_LITERAL_PREFIX, row.prefix}, {SQL_DESC_LITERAL_SUFFIX, row.suffix}}) {
      if (xml) break;  // the column read is the serialized text
      char described[32] = "";
      SQLColAttribute(reader, 1, field, described, sizeof described, nullptr, nullptr);
      // A column that describes no prefix or suffix isn't held against the list. Only one that
      // differs from the list fails.
      if (described[0] != '\0') {
        EXPECT_EQ(described, listed) << "field " << field;
      }
    }
    // Counted because the loop checks only the rows that arrive; the comparison with 2 after it
    // catches a row that is missing.
    int rowsRead = 0;
    while (SQL_SUCCEEDED(SQLFetch(reader))) {
      ++rowsRead;
      char value[64] = "";
      SQLLEN got = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(reader, 1, SQL_C_CHAR, value, sizeof value, &got)))
          << reader.message();
      // A fixed length is filled with blanks, of characters or of bytes.
      std::string text(value);
      // A fixed binary column is padded with bytes of 0x20, which read as the digits "20". "ABCD"
      // in ten bytes comes back followed by eight such pairs, and the loop takes them off two
      // digits at a time.
      const std::string blank = row.type == SQL_BINARY ? "20" : " ";
      // Stops at the length of the expected text, so padding is removed but the sample itself is
      // never cut into.
      while (text.size() > sample.readsBack.size() && text.ends_with(blank))
        text.resize(text.size() - blank.size());
      // The text of a floating-point value may take several forms, such as 1.5 or 1.5E0, so the
      // number is compared and not the spelling.
      if (row.type == SQL_REAL || row.type == SQL_FLOAT || row.type == SQL_DOUBLE) {
        EXPECT_EQ(std::stod(text), 1.5) << text;
      } else {
        EXPECT_EQ(text, sample.readsBack) << "row " << rowsRead;
      }
    }
    EXPECT_EQ(rowsRead, 2);
  }
  const Stmt stmt(dbc);
  SQLExecDirect(stmt, sqlText("DROP TABLE CLAIMS_TYPE"), SQL_NTS);
}

// Each conversion that SQL_CONVERT_* claims runs as the CONVERT function, from a value of the
// source type to each target type claimed, and each that it doesn't claim fails; a claim without a
// case fails too.
TEST_F(ClaimsOnDerby, EveryConversionClaimedRuns) {
  // A type that Derby lacks is stood in for by one it has, for a claim of it to be tried: that
  // such a value converts says nothing against the type's own claim of none.
  const struct {
    // The information type whose answer is a mask of the targets to which this source type
    // converts.
    SQLUSMALLINT info;
    const char* value;
    bool isOfTheType = true;
  } sources[] = {
      {SQL_CONVERT_CHAR, "CAST('12' AS CHAR(2))"},
      {SQL_CONVERT_VARCHAR, "CAST('12' AS VARCHAR(2))"},
      {SQL_CONVERT_LONGVARCHAR, "CAST('12' AS LONG VARCHAR)"},
      {SQL_CONVERT_DECIMAL, "CAST(12 AS DECIMAL(4,1))"},
      {SQL_CONVERT_NUMERIC, "CAST(12 AS NUMERIC(4,1))"},
      {SQL_CONVERT_INTEGER, "CAST(12 AS INTEGER)"},
      {SQL_CONVERT_SMALLINT, "CAST(12 AS SMALLINT)"},
      {SQL_CONVERT_BIGINT, "CAST(12 AS BIGINT)"},
      {SQL_CONVERT_REAL, "CAST(12 AS REAL)"},
      {SQL_CONVERT_FLOAT, "CAST(12 AS FLOAT)"},
      {SQL_CONVERT_DOUBLE, "CAST(12 AS DOUBLE)"},
      {SQL_CONVERT_DATE, "DATE('2001-02-03')"},
      {SQL_CONVERT_TIME, "TIME('04:05:06')"},
      {SQL_CONVERT_TIMESTAMP, "TIMESTAMP('2001-02-03 04:05:06')"},
      {SQL_CONVERT_BINARY, "X'3132'"},
      {SQL_CONVERT_VARBINARY, "CAST(X'3132' AS VARCHAR(2) FOR BIT DATA)"},
      {SQL_CONVERT_LONGVARBINARY, "CAST(X'3132' AS LONG VARCHAR FOR BIT DATA)"},
      {SQL_CONVERT_BIT, "CAST(1 AS SMALLINT)", false},
      {SQL_CONVERT_TINYINT, "CAST(1 AS SMALLINT)", false},
      {SQL_CONVERT_WCHAR, "CAST('12' AS CHAR(2))", false},
      {SQL_CONVERT_WVARCHAR, "CAST('12' AS VARCHAR(2))", false},
      {SQL_CONVERT_WLONGVARCHAR, "CAST('12' AS LONG VARCHAR)", false},
      {SQL_CONVERT_INTERVAL_YEAR_MONTH, "1", false},
      {SQL_CONVERT_INTERVAL_DAY_TIME, "1", false},
  };
  const struct {
    // The target's bit in the mask, next to the type name that the CONVERT escape clause takes.
    SQLUINTEGER bit;
    const char* type;
  } targets[] = {
      {SQL_CVT_CHAR, "SQL_CHAR"},
      {SQL_CVT_VARCHAR, "SQL_VARCHAR"},
      {SQL_CVT_LONGVARCHAR, "SQL_LONGVARCHAR"},
      {SQL_CVT_DECIMAL, "SQL_DECIMAL"},
      {SQL_CVT_NUMERIC, "SQL_NUMERIC"},
      {SQL_CVT_INTEGER, "SQL_INTEGER"},
      {SQL_CVT_SMALLINT, "SQL_SMALLINT"},
      {SQL_CVT_BIGINT, "SQL_BIGINT"},
      {SQL_CVT_REAL, "SQL_REAL"},
      {SQL_CVT_FLOAT, "SQL_FLOAT"},
      {SQL_CVT_DOUBLE, "SQL_DOUBLE"},
      {SQL_CVT_DATE, "SQL_DATE"},
      {SQL_CVT_TIME, "SQL_TIME"},
      {SQL_CVT_TIMESTAMP, "SQL_TIMESTAMP"},
      {SQL_CVT_BINARY, "SQL_BINARY"},
      {SQL_CVT_VARBINARY, "SQL_VARBINARY"},
      {SQL_CVT_LONGVARBINARY, "SQL_LONGVARBINARY"},
  };
  // Collects every bit that has a case. What remains of a claim after masking with its complement
  // is a conversion that nothing here would try.
  SQLUINTEGER known = 0;
  for (const auto& target : targets) known |= target.bit;
  for (const auto& source : sources) {
    SQLUINTEGER claimed = 0;
    ASSERT_EQ(SQLGetInfo(dbc, source.info, &claimed, sizeof claimed, nullptr), SQL_SUCCESS);
    EXPECT_EQ(claimed & ~known, 0u)
        << "conversions of " << source.info << " claimed without a case";
    for (const auto& target : targets) {
      // For the integer source and the character target this gives SELECT {fn CONVERT(CAST(12 AS
      // INTEGER), SQL_CHAR)} FROM SYSIBM.SYSDUMMY1, a table of one row.
      const std::string sql = std::string("SELECT {fn CONVERT(") + source.value + ", " +
                              target.type + ")} FROM SYSIBM.SYSDUMMY1";
      const Stmt stmt(dbc);
      // The fetch is part of the test, as a conversion can be accepted with the statement and fail
      // only when the row is computed.
      const bool runs = SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)) &&
                        SQL_SUCCEEDED(SQLFetch(stmt));
      if ((claimed & target.bit) != 0) {
        EXPECT_TRUE(runs) << sql << ": " << stmt.message();
      } else if (source.isOfTheType) {
        EXPECT_FALSE(runs) << sql << " runs, and is not claimed";
      }
    }
  }
}

// A name as long as the information says a name of its kind may be is taken, and one longer is
// refused by the server: the claim is the server's limit, not one below it, which would make a
// client cut or refuse names that the server holds.
TEST_F(ClaimsOnDerby, NamesAsLongAsClaimedAreTakenAndNoLonger) {
  // With autocommit off, the objects made for the trials can be rolled back, so the long names
  // don't stay in the shared database.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  const auto run = [&](const std::string& sql) {
    const Stmt stmt(dbc);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    // The state is copied out while the statement still exists. On success it is empty, as there
    // is nothing to explain.
    return std::pair(rc, SQL_SUCCEEDED(rc) ? "" : stmt.sqlstate());
  };
  // A cursor of that name is named in a positioned update.
  const auto updateThroughCursor = [&](const std::string& cursor) {
    // Two statements, because the cursor has to stay open on the first while the second updates
    // through it.
    const Stmt query(dbc), update(dbc);
    const SQLRETURN named = SQLSetCursorName(query, sqlText(cursor), SQL_NTS);
    // The driver itself may refuse the name, before any SQL is sent. That counts as the refusal of
    // a name that is too long just as the server's would.
    if (!SQL_SUCCEEDED(named)) return std::pair(named, query.sqlstate());
    // Neither this nor the fetch is checked. If no row is current, the positioned update fails,
    // and its state is what gets reported.
    SQLExecDirect(query, sqlText("SELECT id FROM CLAIMS_T FOR UPDATE"), SQL_NTS);
    SQLFetch(query);
    const SQLRETURN rc = SQLExecDirect(
        update, sqlText("UPDATE CLAIMS_T SET name = 'named' WHERE CURRENT OF " + cursor), SQL_NTS);
    return std::pair(rc, SQL_SUCCEEDED(rc) ? "" : update.sqlstate());
  };
  const struct {
    SQLUSMALLINT info;
    const char* what;
    // Uses the given name as its kind of object and returns the code, with the SQLSTATE if it was
    // refused.
    std::function<std::pair<SQLRETURN, std::string>(const std::string&)> use;
  } kinds[] = {
      {SQL_MAX_TABLE_NAME_LEN, "table",
       [&](const std::string& n) { return run("CREATE TABLE " + n + " (a INTEGER)"); }},
      {SQL_MAX_COLUMN_NAME_LEN, "column",
       [&](const std::string& n) { return run("CREATE TABLE CLAIMS_N (" + n + " INTEGER)"); }},
      {SQL_MAX_SCHEMA_NAME_LEN, "schema",
       [&](const std::string& n) { return run("CREATE SCHEMA " + n); }},
      {SQL_MAX_IDENTIFIER_LEN, "view",
       [&](const std::string& n) {
         return run("CREATE VIEW " + n + " AS SELECT id FROM CLAIMS_T");
       }},
      {SQL_MAX_PROCEDURE_NAME_LEN, "procedure",
       [&](const std::string& n) {
         return run("CREATE PROCEDURE " + n +
                    "() LANGUAGE JAVA PARAMETER STYLE JAVA EXTERNAL NAME 'claims.Nowhere.run'");
       }},
      {SQL_MAX_CURSOR_NAME_LEN, "cursor", updateThroughCursor},
      {SQL_MAX_USER_NAME_LEN, "user",
       [&](const std::string& n) {
         Dbc user(env);
         const SQLRETURN rc =
             driverConnect(user, "UID=" + n + ";" + Derby::shared().connectionString());
         // On success the user name that the connection reports takes the place of the state. If a
         // name that is too long were accepted, the failure message then shows which name the
         // server or driver made of it.
         std::string state = SQL_SUCCEEDED(rc) ? "" : user.sqlstate();
         if (SQL_SUCCEEDED(rc)) {
           char who[512] = "";
           SQLGetInfo(user, SQL_USER_NAME, who, sizeof who, nullptr);
           state = who;
         }
         return std::pair(rc, state);
       }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // These limits are 16-bit answers, so the variable is of that size.
    SQLUSMALLINT longest = 0;
    ASSERT_EQ(SQLGetInfo(dbc, kind.info, &longest, sizeof longest, nullptr), SQL_SUCCESS);
    // ODBC uses 0 for "no limit" or "unknown". It must be ruled out before the next step, where
    // longest - 1 would otherwise turn into a huge string length.
    ASSERT_GT(longest, 0) << "a limit is claimed";
    // A limit of 128 gives "N" and 127 times "X". The name starts with a letter and is in upper
    // case, so it needs no quotes.
    const std::string name = "N" + std::string(longest - 1, 'X');
    const auto [rc, sqlstate] = kind.use(name);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << longest << " characters: " << sqlstate;
    // Undoes the object before the longer name is tried. The column trial makes the table CLAIMS_N
    // both times, and a table left over would make the second attempt fail for the wrong reason.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    // One character more than claimed. If this works, the claim lies below the real limit.
    const auto [longer, refusal] = kind.use(name + "X");
    EXPECT_EQ(longer, SQL_ERROR) << longest + 1 << " characters" << refusal;
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  }
}

// The quote keeps a name as it is written, the escape makes a pattern's underscore a letter, a
// definition is undone with its unit of work as a change is (SQL_TC_ALL), and a parameter array's
// rows are counted together (SQL_PARC_NO_BATCH): each as the information says.
TEST_F(ClaimsOnDerby, TheQuoteTheEscapeAndTheUnitOfWorkAreAsClaimed) {
  const auto textInfo = [&](SQLUSMALLINT type) {
    char answer[16] = "";
    EXPECT_EQ(SQLGetInfo(dbc, type, answer, sizeof answer, nullptr), SQL_SUCCESS);
    return std::string(answer);
  };
  const auto numberInfo = [&](SQLUSMALLINT type) {
    // Starts at 0 because some information types, SQL_TXN_CAPABLE among them, write only 16 of the
    // 32 bits.
    SQLUINTEGER answer = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &answer, sizeof answer, nullptr), SQL_SUCCESS);
    return answer;
  };
  // The tables of SQLTables for a name or a pattern of the schema APP.
  const auto tablesOf = [&](const std::string& pattern) {
    const Stmt stmt(dbc);
    std::set<std::string> found;
    EXPECT_EQ(
        SQLTables(stmt, nullptr, 0, name("APP"), SQL_NTS, sqlText(pattern), SQL_NTS, nullptr, 0),
        SQL_SUCCESS)
        << stmt.message();
    // Room for a name of 128 characters and its terminator.
    SQLCHAR table[129];
    SQLLEN length = 0;
    // Column 3 of the SQLTables result is TABLE_NAME.
    SQLBindCol(stmt, 3, SQL_C_CHAR, table, sizeof table, &length);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) found.insert(reinterpret_cast<char*>(table));
    return found;
  };
  const auto run = [&](SQLHDBC on, const std::string& sql) {
    const Stmt stmt(on);
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << stmt.message();
    return rc;
  };

  const std::string quote = textInfo(SQL_IDENTIFIER_QUOTE_CHAR);
  ASSERT_EQ(quote.size(), 1u);
  // The name has lower-case letters and a blank. Unquoted, the blank would end the name and the
  // letters would be folded to upper case, so finding it unchanged shows that the quote works.
  run(dbc, "CREATE TABLE " + quote + "claims q" + quote + " (a INTEGER)");
  EXPECT_EQ(tablesOf("claims q"), std::set<std::string>{"claims q"});
  run(dbc, "DROP TABLE " + quote + "claims q" + quote);

  const std::string escape = textInfo(SQL_SEARCH_PATTERN_ESCAPE);
  ASSERT_EQ(escape.size(), 1u);
  // Differs from CLAIMS_T only where that has its underscore, which makes it a table that an
  // unescaped pattern also finds.
  run(dbc, "CREATE TABLE CLAIMSXT (a INTEGER)");
  EXPECT_EQ(tablesOf("CLAIMS_T"), (std::set<std::string>{"CLAIMSXT", "CLAIMS_T"}));
  // The escape stands right before the underscore, so the pattern matches that character alone and
  // CLAIMSXT drops out.
  EXPECT_EQ(tablesOf("CLAIMS" + escape + "_T"), std::set<std::string>{"CLAIMS_T"});
  run(dbc, "DROP TABLE CLAIMSXT");

  // The answer is a 16-bit one, so only the lower half is compared. SQL_TC_ALL claims that
  // definitions and changes may share one unit of work.
  ASSERT_EQ(numberInfo(SQL_TXN_CAPABLE) & 0xFFFF, SQLUINTEGER{SQL_TC_ALL});
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  run(dbc, "CREATE TABLE CLAIMS_U (a INTEGER)");
  // A change next to the definition, so the one rollback has both to undo.
  run(dbc, "INSERT INTO CLAIMS_T VALUES (5, 'five', NULL)");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_THAT(tablesOf("CLAIMS_U"), testing::IsEmpty());
  {
    // Counted from another connection, which shows what the database holds once the rollback is
    // done. The expected 2 is the number of rows that SetUp put in.
    Dbc other(env);
    ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
    const Stmt count(other);
    ASSERT_EQ(SQLExecDirect(count, sqlText("SELECT COUNT(*) FROM CLAIMS_T"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER rows = 0;
    SQLBindCol(count, 1, SQL_C_SLONG, &rows, 0, nullptr);
    ASSERT_EQ(SQLFetch(count), SQL_SUCCESS);
    EXPECT_EQ(rows, 2);
  }

  ASSERT_EQ(numberInfo(SQL_PARAM_ARRAY_ROW_COUNTS), SQLUINTEGER{SQL_PARC_NO_BATCH});
  const Stmt insert(dbc);
  SQLINTEGER ids[3] = {10, 11, 12};
  // Set before the execute, which then reads three values from the array that is bound. Without an
  // indicator array each of them counts as present.
  SQLSetStmtAttr(insert, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(3), 0);
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
  ASSERT_EQ(SQLExecDirect(insert, sqlText("INSERT INTO CLAIMS_T (id) VALUES (?)"), SQL_NTS),
            SQL_SUCCESS)
      << insert.message();
  SQLLEN count = 0;
  EXPECT_EQ(SQLRowCount(insert, &count), SQL_SUCCESS);
  // Three rows from one execution give a single count of 3. An SQLMoreResults that succeeded would
  // mean a count for each parameter set, which is the other claim, SQL_PARC_BATCH.
  EXPECT_EQ(count, 3) << "one count of every row";
  EXPECT_EQ(SQLMoreResults(insert), SQL_NO_DATA) << "and no count of each";
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

// Each isolation level that the information claims is taken, reads back, and a query runs under it.
TEST_F(ClaimsOnDerby, EveryIsolationLevelClaimedIsTaken) {
  SQLUINTEGER claimed = 0;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_TXN_ISOLATION_OPTION, &claimed, sizeof claimed, nullptr),
            SQL_SUCCESS);
  SQLUINTEGER known = 0;
  for (const SQLUINTEGER level : {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED,
                                  SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE}) {
    // Added before the claim is tested, so after the loop the mask holds every level with a case,
    // claimed or not.
    known |= level;
    if ((claimed & level) == 0) continue;
    SCOPED_TRACE(level);
    // The level can't be changed within an open transaction. Autocommit is on here, and the
    // statement of the round before is gone by now with its cursor.
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQLULEN(level)), 0),
              SQL_SUCCESS)
        << dbc.message();
    SQLUINTEGER readBack = 0;
    SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, &readBack, 0, nullptr);
    EXPECT_EQ(readBack, level);
    const Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText(query), SQL_NTS), SQL_SUCCESS) << stmt.message();
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmt.message();
  }
  EXPECT_EQ(claimed & ~known, 0u);
  // A driver that claimed no level would pass through the loop untested, so at least one is
  // required.
  EXPECT_NE(claimed, 0u);

  // Serializable: the rows a unit of work has read take no new row from another connection until
  // it ends.
  if ((claimed & SQL_TXN_SERIALIZABLE) == 0) return;
  // With autocommit on, the read would be a unit of work of its own and its locks would be gone
  // before the other connection writes.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQL_TXN_SERIALIZABLE), 0);
  {
    // The inner block closes the cursor, but the unit of work goes on. So it is the isolation
    // level, and not an open cursor, that keeps the other connection out.
    const Stmt reads(dbc);
    // Counting reads the whole table, so under serializable isolation a new row with any key is
    // held off.
    ASSERT_EQ(SQLExecDirect(reads, sqlText("SELECT COUNT(*) FROM CLAIMS_T"), SQL_NTS), SQL_SUCCESS)
        << reads.message();
    ASSERT_EQ(SQLFetch(reads), SQL_SUCCESS);
  }
  Dbc other(env);
  ASSERT_EQ(driverConnect(other, Derby::shared().connectionString()), SQL_SUCCESS);
  const Stmt writes(other);
  // Waits for the lock until the server gives up, so this step takes as long as its lock timeout.
  EXPECT_EQ(SQLExecDirect(writes, sqlText("INSERT INTO CLAIMS_T VALUES (5, 'five', 'x')"), SQL_NTS),
            SQL_ERROR);
  // The state by which Derby reports that a lock couldn't be had within the time allowed.
  EXPECT_EQ(writes.sqlstate(), "40XL1") << writes.message();
  // Releases the locks and finishes the unit of work before autocommit is turned on again.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
}

// What SQL_GETDATA_EXTENSIONS claims SQLGetData does: each use that it claims reads the value.
// One that it doesn't claim may read too: the open and host families read a bound column, which
// their claim leaves out, and a client that believes the claim only forgoes it.
void expectTheDataExtensionsClaimedRead(SQLHDBC dbc) {
  SQLUINTEGER claimed = 0;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &claimed, sizeof claimed, nullptr),
            SQL_SUCCESS);
  const auto readId = [](SQLHSTMT stmt, SQLINTEGER expected) {
    SQLINTEGER id = -1;
    const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
    // When the read fails, the expected value is compared with itself and passes. The returned
    // code tells the caller, which minds a failure only if the use was claimed.
    EXPECT_EQ(SQL_SUCCEEDED(rc) ? id : expected, expected);
    return rc;
  };
  const struct {
    SQLUINTEGER extension;
    const char* what;
    std::function<SQLRETURN(SQLHSTMT)> use;  // on "SELECT id, name FROM CLAIMS_T ORDER BY id"
  } uses[] = {
      {SQL_GD_ANY_ORDER, "a column before one read",
       [&](SQLHSTMT stmt) {
         char text[21];
         SQLFetch(stmt);
         // Column 2 is read before column 1, which is the step backwards that SQL_GD_ANY_ORDER
         // allows.
         EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, nullptr)));
         return readId(stmt, 0);
       }},
      {SQL_GD_ANY_COLUMN, "a column before the last bound",
       [&](SQLHSTMT stmt) {
         static char text[21];
         // Binding column 2 makes the unbound column 1 lie before the last bound one. Without
         // SQL_GD_ANY_COLUMN, only columns after it may be read.
         SQLBindCol(stmt, 2, SQL_C_CHAR, text, sizeof text, nullptr);
         SQLFetch(stmt);
         return readId(stmt, 0);
       }},
      {SQL_GD_BOUND, "a bound column",
       [&](SQLHSTMT stmt) {
         static SQLINTEGER bound;
         SQLBindCol(stmt, 1, SQL_C_SLONG, &bound, 0, nullptr);
         SQLFetch(stmt);
         return readId(stmt, 0);
       }},
      {SQL_GD_BLOCK, "the second row of a rowset",
       [&](SQLHSTMT stmt) {
         // One element for each row of the rowset. The buffer length of 21 bytes is also the
         // distance from one row's text to the next.
         static char names[2][21];
         // Set before the fetch, which then brings both rows of the table in one rowset.
         SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(2), 0);
         SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nullptr);
         EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << "a block of two rows";
         const SQLRETURN positioned = SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE);
         // The rows are ordered by id, so the second of the rowset has id 1. If the positioning is
         // refused, its code is returned and the read isn't attempted.
         return SQL_SUCCEEDED(positioned) ? readId(stmt, 1) : positioned;
       }},
  };
  for (const auto& use : uses) {
    SCOPED_TRACE(use.what);
    // Each use binds columns or sets a rowset size, and a new statement keeps that away from the
    // next one.
    const Stmt stmt(dbc);
    ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id, name FROM CLAIMS_T ORDER BY id"), SQL_NTS),
              SQL_SUCCESS)
        << stmt.message();
    const SQLRETURN rc = use.use(stmt);
    if ((claimed & use.extension) != 0) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "claimed: " << stmt.message();
    }
  }
}

TEST_F(ClaimsOnDerby, TheDataExtensionsClaimedRead) { expectTheDataExtensionsClaimedRead(dbc); }

TEST(ClaimsOnScriptedServers, TheDataExtensionsClaimedRead) {
  for (const ServerIdentity& identity : {ServerIdentity::open(), ServerIdentity::host()}) {
    SCOPED_TRACE(identity.productId);
    ScriptedServer server(identity);
    // The scripted server doesn't run the SQL, so ORDER BY has no effect there and the rows have
    // to be listed in order of id.
    server.on(
        "FROM CLAIMS_T",
        {.query = {.columns = {{"ID", WireType::Integer}, {"NAME", WireType::Varchar, 20}},
                   .rows = {{int64_t{0}, std::string("zero")}, {int64_t{1}, std::string("one")}}}});
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    expectTheDataExtensionsClaimedRead(dbc);
  }
}

// A cursor that SQL_CURSOR_COMMIT_BEHAVIOR says a commit keeps goes on from its row after one,
// and one that it says is closed is, as SQL_CURSOR_ROLLBACK_BEHAVIOR says of a rollback; with
// cursors held and without.
TEST_F(ClaimsOnDerby, TheCursorAtTheEndOfAUnitOfWorkIsAsClaimed) {
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  for (const bool hold : {true, false}) {
    Dbc held(env);
    // Holding is chosen in the connection string, so each setting needs a connection of its own.
    const std::string keyword = hold ? "CursorHold=1;" : "CursorHold=0;";
    ASSERT_EQ(driverConnect(held, Derby::shared().connectionString() + keyword), SQL_SUCCESS)
        << held.message();
    // With autocommit off, the commit and the rollback below are the ones that end the unit of
    // work.
    SQLSetConnectAttr(held, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
    for (const auto& [info, completion] : {std::pair{SQL_CURSOR_COMMIT_BEHAVIOR, SQL_COMMIT},
                                           {SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_ROLLBACK}}) {
      SCOPED_TRACE(testing::Message() << (hold ? "held, " : "not held, ")
                                      << (completion == SQL_COMMIT ? "commit" : "rollback"));
      // 99 is none of the SQL_CB values, so an answer that was never written can't pass for one.
      SQLUSMALLINT behavior = 99;
      ASSERT_EQ(SQLGetInfo(held, info, &behavior, sizeof behavior, nullptr), SQL_SUCCESS);
      // ODBC has a third answer, SQL_CB_DELETE, for which the statement must be prepared again. It
      // has no case below, so it stops the test.
      ASSERT_TRUE(behavior == SQL_CB_CLOSE || behavior == SQL_CB_PRESERVE) << behavior;
      const Stmt stmt(held);
      ASSERT_EQ(SQLExecDirect(stmt, sqlText("SELECT id FROM CLAIMS_T ORDER BY id"), SQL_NTS),
                SQL_SUCCESS)
          << stmt.message();
      SQLINTEGER id = -1;
      SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, nullptr);
      ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
      // Done while the cursor stands on the row with id 0, so what happens to its position can be
      // seen from the next fetch.
      ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, held, completion), SQL_SUCCESS) << held.message();
      const SQLRETURN next = SQLFetch(stmt);
      if (behavior == SQL_CB_PRESERVE) {
        EXPECT_EQ(next, SQL_SUCCESS) << stmt.message();
        // A kept cursor goes on to the row after the one it was on. An id of 0 would mean that it
        // had started over.
        EXPECT_EQ(id, 1);
      } else {
        EXPECT_EQ(next, SQL_ERROR) << "claimed closed, and it fetched";
        // Fetching from a closed cursor is a call out of sequence. Another state would point to a
        // different failure than the closing that is claimed.
        EXPECT_EQ(stmt.sqlstate(), "HY010") << stmt.message();
      }
      SQLCloseCursor(stmt);
    }
  }
}

// The server's version as ODBC gives it, ##.##.####, and its name.
TEST_F(ClaimsOnDerby, TheServersNameAndVersionAreInTheirForm) {
  char name[64] = "", version[64] = "";
  ASSERT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetInfo(dbc, SQL_DBMS_VER, version, sizeof version, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(name, "Apache Derby");
  // The tail is left open, as ODBC lets a driver add its own text after the ten characters of the
  // fixed form.
  EXPECT_THAT(version, testing::MatchesRegex("[0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9][0-9][0-9].*"));
  const Stmt stmt(dbc);
  ASSERT_EQ(SQLExecDirect(stmt,
                          sqlText("VALUES SYSCS_UTIL.SYSCS_GET_DATABASE_PROPERTY("
                                  "'DataDictionaryVersion')"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt.message();
  char dictionary[32] = "";
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLGetData(stmt, 1, SQL_C_CHAR, dictionary, sizeof dictionary, nullptr);
  // The dictionary's version is the release's first two numbers, 10.14 for 10.14.2.0.
  const std::string release(dictionary);
  // Accepts a release only with a first number of two digits. Anything else becomes an empty
  // string, which can't equal the start of the version, and the failure then prints the release as
  // it was read.
  const std::string twoDigits = release.size() >= 4 && release[2] == '.' ? release : "";
  // Five characters hold the first two numbers, such as "10.14", which is all that the
  // dictionary's version has to offer.
  EXPECT_EQ(std::string(version).substr(0, 5), twoDigits.substr(0, 5)) << release;
}

// The batches and the positioned statements that the information claims are each tried, and
// nothing is claimed that has no trial.
TEST_F(ClaimsOnDerby, TheBatchesAndPositionedStatementsClaimedWork) {
  const auto succeeds = [&](const std::function<bool(SQLHSTMT)>& attempt) {
    Stmt stmt(dbc);
    // The outcome is taken before the unit of work is ended, so the rollback can't affect it.
    const bool worked = attempt(stmt);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    return worked;
  };
  const auto run = [](SQLHSTMT stmt, const std::string& sql) {
    return SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS));
  };
  // A cursor FOR UPDATE on the first row, and a statement through its name.
  const auto throughCursor = [&](const std::string& change) {
    // The text is captured by value, because the lambda is returned and runs after the parameter
    // has gone. The rest is captured by reference and belongs to the test body, which outlives the
    // calls.
    return [&, change](SQLHSTMT stmt) {
      if (!run(stmt, "SELECT id, name FROM CLAIMS_T FOR UPDATE") || !SQL_SUCCEEDED(SQLFetch(stmt)))
        return false;
      SQLCHAR cursor[64] = "";
      // No cursor name was set, so the driver's own is asked for and put into the positioned
      // statement.
      SQLGetCursorName(stmt, cursor, sizeof cursor, nullptr);
      // A second statement of the same connection, since the first one still holds the cursor that
      // the change goes through.
      Stmt positioned(dbc);
      return run(positioned, change + " WHERE CURRENT OF " + reinterpret_cast<const char*>(cursor));
    };
  };
  const struct {
    SQLUSMALLINT info;
    SQLUINTEGER bit;
    std::function<bool(SQLHSTMT)> attempt;
  } claims[] = {
      {SQL_BATCH_SUPPORT, SQL_BS_ROW_COUNT_EXPLICIT,
       [&](SQLHSTMT stmt) {
         // Two updates in one text. The first count comes with the execute, and SQLMoreResults has
         // to succeed for the second.
         return run(stmt,
                    "UPDATE CLAIMS_T SET name = name WHERE id = 0; "
                    "UPDATE CLAIMS_T SET name = name") &&
                SQL_SUCCEEDED(SQLMoreResults(stmt));
       }},
      {SQL_BATCH_SUPPORT, SQL_BS_SELECT_EXPLICIT,
       [&](SQLHSTMT stmt) {
         return run(stmt, "SELECT id FROM CLAIMS_T; SELECT name FROM CLAIMS_T") &&
                SQL_SUCCEEDED(SQLMoreResults(stmt));
       }},
      {SQL_BATCH_SUPPORT, SQL_BS_SELECT_PROC,
       [&](SQLHSTMT stmt) {
         return run(stmt, "CALL SYSIBM.SQLTABLES(NULL, 'APP', 'CLAIMS_T', 'TABLE', NULL)") &&
                SQL_SUCCEEDED(SQLFetch(stmt));
       }},
      {SQL_POSITIONED_STATEMENTS, SQL_PS_SELECT_FOR_UPDATE,
       [&](SQLHSTMT stmt) {
         return run(stmt, "SELECT id, name FROM CLAIMS_T FOR UPDATE") &&
                SQL_SUCCEEDED(SQLFetch(stmt));
       }},
      {SQL_POSITIONED_STATEMENTS, SQL_PS_POSITIONED_UPDATE,
       throughCursor("UPDATE CLAIMS_T SET name = 'changed'")},
      {SQL_POSITIONED_STATEMENTS, SQL_PS_POSITIONED_DELETE, throughCursor("DELETE FROM CLAIMS_T")},
  };
  std::map<SQLUSMALLINT, SQLUINTEGER> tried;
  for (const auto& claim : claims) {
    SQLUINTEGER answer = 0;
    ASSERT_EQ(SQLGetInfo(dbc, claim.info, &answer, sizeof answer, nullptr), SQL_SUCCESS);
    // Noted whether or not the bit is claimed, so the loop below objects only to bits for which
    // the table has no row.
    tried[claim.info] |= claim.bit;
    if ((answer & claim.bit) != 0) {
      EXPECT_TRUE(succeeds(claim.attempt)) << claim.info << " claims " << claim.bit;
    }
  }
  for (const auto& [info, bits] : tried) {
    SQLUINTEGER answer = 0;
    SQLGetInfo(dbc, info, &answer, sizeof answer, nullptr);
    // The bits left after removing those with a trial are claims that no row of the table covers.
    EXPECT_EQ(answer & ~bits, 0u) << info << " claims what nothing tries";
  }
}

// Privileges are granted only in a database with SQL authorization on, which the tests' has off.
constexpr const char* noAuthorization = "42Z60";

// A statement that shows a bit of an information type's answer at work.
struct ClaimedForm {
  SQLUSMALLINT info;
  SQLUINTEGER bit;
  // Succeeds if it executes. No row is fetched from it, so a form whose query finds nothing still
  // counts as taken.
  std::string query;
  std::string before = {};  // run first, where the statement needs an object made
  // A SQLSTATE by which the server takes the statement but its database's settings refuse it.
  const char* refusedBySettings = nullptr;
};

// Runs each form whose bit is claimed, in a unit of work that is rolled back after it, and finds
// nothing claimed that no form tries; gives the bits tried, by information type.
std::map<SQLUSMALLINT, SQLUINTEGER> expectClaimedFormsRun(SQLHDBC dbc,
                                                          const std::vector<ClaimedForm>& forms) {
  // Starts from 0 for each question and fails the test if SQLGetInfo does, naming the information
  // type.
  const auto answerTo = [dbc](SQLUSMALLINT info) {
    SQLUINTEGER answer = 0;
    EXPECT_EQ(SQLGetInfo(dbc, info, &answer, sizeof answer, nullptr), SQL_SUCCESS) << info;
    return answer;
  };
  // The forms create tables, views and constraints under the same few names, so each must be
  // undone before the next one runs.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0);
  std::map<SQLUSMALLINT, SQLUINTEGER> tried;
  for (const ClaimedForm& form : forms) {
    tried[form.info] |= form.bit;
    if ((answerTo(form.info) & form.bit) == 0) continue;
    const Stmt stmt(dbc);
    // The preparing statement runs on the same handle and in the same unit of work as the form. If
    // it fails, that is reported as a failure of its own and the form isn't run.
    if (form.before.empty() || SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(form.before), SQL_NTS))) {
      const SQLRETURN rc = SQLExecDirect(stmt, sqlText(form.query), SQL_NTS);
      // The state belongs to the form's execute, the last call on the handle, and is looked at
      // only where a refusal is allowed for.
      const bool refused = form.refusedBySettings && stmt.sqlstate() == form.refusedBySettings;
      EXPECT_TRUE(SQL_SUCCEEDED(rc) || refused)
          << form.info << " claims " << form.bit << ": " << form.query << ": " << stmt.message();
    } else {
      ADD_FAILURE() << form.before << ": " << stmt.message();
    }
    // Takes back the form together with what was made for it, also after a failure.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  }
  // Back to the state that the fixture set up, so that the drop in TearDown is committed.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
  for (const auto& [info, bits] : tried) {
    EXPECT_EQ(answerTo(info) & ~bits, 0u) << info << " claims what nothing tries";
  }
  return tried;
}

// The joins, subqueries, unions, predicates and expressions that the information claims each run
// as a query of two rows' worth, and nothing is claimed that has no case.
TEST_F(ClaimsOnDerby, TheQueryFormsClaimedRun) {
  // The blanks at both ends keep the words apart when the pieces are joined: "{oj" + a + "LEFT
  // OUTER JOIN" + b gives {oj CLAIMS_T a LEFT OUTER JOIN CLAIMS_T b. The aliases let one table be
  // joined with itself.
  const std::string a = " CLAIMS_T a ", b = " CLAIMS_T b ", c = " CLAIMS_T c ";
  const std::map<SQLUSMALLINT, SQLUINTEGER> tried = expectClaimedFormsRun(
      dbc,
      {
          {SQL_OJ_CAPABILITIES, SQL_OJ_LEFT,
           "SELECT a.id FROM {oj" + a + "LEFT OUTER JOIN" + b + "ON a.id = b.id}"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_RIGHT,
           "SELECT a.id FROM {oj" + a + "RIGHT OUTER JOIN" + b + "ON a.id = b.id}"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_FULL,
           "SELECT a.id FROM {oj" + a + "FULL OUTER JOIN" + b + "ON a.id = b.id}"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_NESTED,
           "SELECT a.id FROM {oj" + a + "LEFT OUTER JOIN (" + b + "LEFT OUTER JOIN" + c +
               "ON b.id = c.id) ON a.id = b.id}"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_NOT_ORDERED,
           "SELECT a.id FROM {oj" + a + "LEFT OUTER JOIN" + b + "ON b.id = a.id}"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_INNER,
           "SELECT a.id FROM {oj" + a + "LEFT OUTER JOIN" + b + "ON a.id = b.id} INNER JOIN" + c +
               "ON b.id = c.id"},
          {SQL_OJ_CAPABILITIES, SQL_OJ_ALL_COMPARISON_OPS,
           "SELECT a.id FROM {oj" + a + "LEFT OUTER JOIN" + b + "ON a.id < b.id}"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_CROSS_JOIN,
           "SELECT a.id FROM" + a + "CROSS JOIN" + b},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_INNER_JOIN,
           "SELECT a.id FROM" + a + "INNER JOIN" + b + "ON a.id = b.id"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_LEFT_OUTER_JOIN,
           "SELECT a.id FROM" + a + "LEFT OUTER JOIN" + b + "ON a.id = b.id"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_RIGHT_OUTER_JOIN,
           "SELECT a.id FROM" + a + "RIGHT OUTER JOIN" + b + "ON a.id = b.id"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_FULL_OUTER_JOIN,
           "SELECT a.id FROM" + a + "FULL OUTER JOIN" + b + "ON a.id = b.id"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_NATURAL_JOIN,
           "SELECT id FROM" + a + "NATURAL JOIN" + b},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_EXCEPT_JOIN,
           "SELECT id FROM CLAIMS_T EXCEPT SELECT id FROM CLAIMS_T WHERE id = 1"},
          {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_INTERSECT_JOIN,
           "SELECT id FROM CLAIMS_T INTERSECT SELECT id FROM CLAIMS_T"},
          {SQL_SUBQUERIES, SQL_SQ_COMPARISON,
           "SELECT id FROM CLAIMS_T WHERE id = (SELECT MIN(id) FROM CLAIMS_T)"},
          {SQL_SUBQUERIES, SQL_SQ_EXISTS,
           "SELECT id FROM CLAIMS_T WHERE EXISTS (SELECT 1 FROM CLAIMS_T)"},
          {SQL_SUBQUERIES, SQL_SQ_IN,
           "SELECT id FROM CLAIMS_T WHERE id IN (SELECT id FROM CLAIMS_T)"},
          {SQL_SUBQUERIES, SQL_SQ_QUANTIFIED,
           "SELECT id FROM CLAIMS_T WHERE id >= ALL (SELECT id FROM CLAIMS_T)"},
          {SQL_SUBQUERIES, SQL_SQ_CORRELATED_SUBQUERIES,
           "SELECT a.id FROM" + a + "WHERE a.id = (SELECT MAX(b.id) FROM" + b +
               "WHERE b.id = a.id)"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_AVG, "SELECT AVG(id) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_COUNT, "SELECT COUNT(id) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_MAX, "SELECT MAX(id) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_MIN, "SELECT MIN(id) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_SUM, "SELECT SUM(id) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_DISTINCT, "SELECT COUNT(DISTINCT name) FROM CLAIMS_T"},
          {SQL_AGGREGATE_FUNCTIONS, SQL_AF_ALL, "SELECT COUNT(ALL name) FROM CLAIMS_T"},
          {SQL_UNION, SQL_U_UNION, "SELECT id FROM CLAIMS_T UNION SELECT id FROM CLAIMS_T"},
          {SQL_UNION, SQL_U_UNION_ALL, "SELECT id FROM CLAIMS_T UNION ALL SELECT id FROM CLAIMS_T"},
          {SQL_SQL92_PREDICATES, SQL_SP_EXISTS,
           "SELECT id FROM CLAIMS_T WHERE EXISTS (SELECT 1 FROM CLAIMS_T)"},
          {SQL_SQL92_PREDICATES, SQL_SP_ISNOTNULL,
           "SELECT id FROM CLAIMS_T WHERE name IS NOT NULL"},
          {SQL_SQL92_PREDICATES, SQL_SP_ISNULL,
           "SELECT id FROM CLAIMS_T WHERE name IS NULL OR 1 = 1"},
          {SQL_SQL92_PREDICATES, SQL_SP_LIKE, "SELECT id FROM CLAIMS_T WHERE name LIKE 'z%'"},
          {SQL_SQL92_PREDICATES, SQL_SP_IN, "SELECT id FROM CLAIMS_T WHERE id IN (0, 1)"},
          {SQL_SQL92_PREDICATES, SQL_SP_BETWEEN,
           "SELECT id FROM CLAIMS_T WHERE id BETWEEN 0 AND 1"},
          {SQL_SQL92_PREDICATES, SQL_SP_COMPARISON, "SELECT id FROM CLAIMS_T WHERE id <> 7"},
          {SQL_SQL92_PREDICATES, SQL_SP_QUANTIFIED_COMPARISON,
           "SELECT id FROM CLAIMS_T WHERE id < ANY (SELECT id + 1 FROM CLAIMS_T)"},
          {SQL_SQL92_PREDICATES, SQL_SP_UNIQUE,
           "SELECT id FROM CLAIMS_T WHERE UNIQUE (SELECT id FROM CLAIMS_T)"},
          {SQL_SQL92_PREDICATES, SQL_SP_OVERLAPS,
           "SELECT id FROM CLAIMS_T WHERE (DATE('2001-01-01'), DATE('2001-02-01')) OVERLAPS "
           "(DATE('2001-01-15'), DATE('2001-03-01'))"},
          {SQL_SQL92_VALUE_EXPRESSIONS, SQL_SVE_CASE,
           "SELECT CASE WHEN id = 0 THEN 'a' ELSE 'b' END FROM CLAIMS_T"},
          {SQL_SQL92_VALUE_EXPRESSIONS, SQL_SVE_CAST, "SELECT CAST(id AS CHAR(4)) FROM CLAIMS_T"},
          {SQL_SQL92_VALUE_EXPRESSIONS, SQL_SVE_COALESCE,
           "SELECT COALESCE(name, 'x') FROM CLAIMS_T"},
          {SQL_SQL92_VALUE_EXPRESSIONS, SQL_SVE_NULLIF,
           "SELECT NULLIF(name, 'zero') FROM CLAIMS_T"},
          {SQL_SQL92_DATETIME_FUNCTIONS, SQL_SDF_CURRENT_DATE, "SELECT CURRENT_DATE FROM CLAIMS_T"},
          {SQL_SQL92_DATETIME_FUNCTIONS, SQL_SDF_CURRENT_TIME, "SELECT CURRENT_TIME FROM CLAIMS_T"},
          {SQL_SQL92_DATETIME_FUNCTIONS, SQL_SDF_CURRENT_TIMESTAMP,
           "SELECT CURRENT_TIMESTAMP FROM CLAIMS_T"},
          {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, SQL_SRVC_VALUE_EXPRESSION,
           "SELECT id FROM CLAIMS_T WHERE id IN (VALUES 0 + 0, 1)"},
          {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, SQL_SRVC_NULL,
           "SELECT id FROM CLAIMS_T WHERE id IN (VALUES 0, CAST(NULL AS INTEGER))"},
          {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, SQL_SRVC_DEFAULT,
           "INSERT INTO CLAIMS_T (id, name) VALUES (7, DEFAULT)"},
          {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, SQL_SRVC_ROW_SUBQUERY,
           "SELECT id FROM CLAIMS_T WHERE id IN (VALUES (SELECT MIN(id) FROM CLAIMS_T))"},
          {SQL_SQL92_GRANT,
           SQL_SG_DELETE_TABLE,
           "GRANT DELETE ON CLAIMS_T TO PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_GRANT,
           SQL_SG_INSERT_TABLE,
           "GRANT INSERT ON CLAIMS_T TO PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_GRANT,
           SQL_SG_REFERENCES_TABLE,
           "GRANT REFERENCES ON CLAIMS_T TO PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_GRANT,
           SQL_SG_SELECT_TABLE,
           "GRANT SELECT ON CLAIMS_T TO PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_GRANT,
           SQL_SG_UPDATE_TABLE,
           "GRANT UPDATE ON CLAIMS_T TO PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_REVOKE,
           SQL_SR_DELETE_TABLE,
           "REVOKE DELETE ON CLAIMS_T FROM PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_REVOKE,
           SQL_SR_INSERT_TABLE,
           "REVOKE INSERT ON CLAIMS_T FROM PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_REVOKE,
           SQL_SR_REFERENCES_TABLE,
           "REVOKE REFERENCES ON CLAIMS_T FROM PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_REVOKE,
           SQL_SR_SELECT_TABLE,
           "REVOKE SELECT ON CLAIMS_T FROM PUBLIC",
           {},
           noAuthorization},
          {SQL_SQL92_REVOKE,
           SQL_SR_UPDATE_TABLE,
           "REVOKE UPDATE ON CLAIMS_T FROM PUBLIC",
           {},
           noAuthorization},
      });
  // Every aggregate function runs on Derby: each is claimed.
  SQLUINTEGER aggregates = 0;
  SQLGetInfo(dbc, SQL_AGGREGATE_FUNCTIONS, &aggregates, sizeof aggregates, nullptr);
  // Equality also catches a function that is tried above but not claimed, whereas
  // expectClaimedFormsRun passes over an unclaimed form.
  EXPECT_EQ(aggregates, tried.at(SQL_AGGREGATE_FUNCTIONS));
}

// The definitions and insertions that the information claims each run, in a unit of work that is
// rolled back after each; a form may need an object made first.
TEST_F(ClaimsOnDerby, TheDefinitionsClaimedRun) {
  // Used both as a form of its own and as the step before the two forms that drop the constraint,
  // so its name has to match the one in their text. The view and the index serve in the same two
  // ways.
  const std::string check = "ALTER TABLE CLAIMS_T ADD CONSTRAINT claims_c CHECK (id >= 0)";
  const std::string view = "CREATE VIEW CLAIMS_V AS SELECT id FROM CLAIMS_T";
  const std::string index = "CREATE INDEX claims_i ON CLAIMS_T (name)";
  // Left without its closing parenthesis on purpose: each form adds a rule and closes it, as in
  // "ON DELETE CASCADE)".
  const std::string references = "CREATE TABLE CLAIMS_D (n INT REFERENCES CLAIMS_T (id) ";
  expectClaimedFormsRun(
      dbc,
      {
          {SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN, "ALTER TABLE CLAIMS_T ADD COLUMN extra INT"},
          {SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN_SINGLE, "ALTER TABLE CLAIMS_T ADD extra INT"},
          {SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN_DEFAULT,
           "ALTER TABLE CLAIMS_T ADD COLUMN extra INT DEFAULT 3"},
          {SQL_ALTER_TABLE, SQL_AT_ADD_CONSTRAINT, "ALTER TABLE CLAIMS_T ADD CHECK (id >= 0)"},
          {SQL_ALTER_TABLE, SQL_AT_ADD_TABLE_CONSTRAINT,
           "ALTER TABLE CLAIMS_T ADD UNIQUE (id, name)"},
          {SQL_ALTER_TABLE, SQL_AT_CONSTRAINT_NAME_DEFINITION, check},
          {SQL_ALTER_TABLE, SQL_AT_DROP_TABLE_CONSTRAINT_CASCADE,
           "ALTER TABLE CLAIMS_T DROP CONSTRAINT claims_c CASCADE", check},
          {SQL_ALTER_TABLE, SQL_AT_DROP_TABLE_CONSTRAINT_RESTRICT,
           "ALTER TABLE CLAIMS_T DROP CONSTRAINT claims_c RESTRICT", check},
          {SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE, "CREATE TABLE CLAIMS_D (n INT)"},
          {SQL_CREATE_TABLE, SQL_CT_COLUMN_CONSTRAINT,
           "CREATE TABLE CLAIMS_D (n INT NOT NULL UNIQUE)"},
          {SQL_CREATE_TABLE, SQL_CT_COLUMN_DEFAULT, "CREATE TABLE CLAIMS_D (n INT DEFAULT 1)"},
          {SQL_CREATE_TABLE, SQL_CT_TABLE_CONSTRAINT,
           "CREATE TABLE CLAIMS_D (n INT NOT NULL, PRIMARY KEY (n))"},
          {SQL_CREATE_TABLE, SQL_CT_CONSTRAINT_NAME_DEFINITION,
           "CREATE TABLE CLAIMS_D (n INT NOT NULL, CONSTRAINT claims_dk PRIMARY KEY (n))"},
          {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, SQL_SFKD_CASCADE, references + "ON DELETE CASCADE)"},
          {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, SQL_SFKD_NO_ACTION,
           references + "ON DELETE NO ACTION)"},
          {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, SQL_SFKD_SET_DEFAULT,
           references + "ON DELETE SET DEFAULT)"},
          {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, SQL_SFKD_SET_NULL,
           references + "ON DELETE SET NULL)"},
          {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, SQL_SFKU_CASCADE, references + "ON UPDATE CASCADE)"},
          {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, SQL_SFKU_NO_ACTION,
           references + "ON UPDATE NO ACTION)"},
          {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, SQL_SFKU_SET_DEFAULT,
           references + "ON UPDATE SET DEFAULT)"},
          {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, SQL_SFKU_SET_NULL,
           references + "ON UPDATE SET NULL)"},
          {SQL_DROP_TABLE, SQL_DT_DROP_TABLE, "DROP TABLE CLAIMS_D",
           "CREATE TABLE CLAIMS_D (n INT)"},
          {SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW, view},
          {SQL_CREATE_VIEW, SQL_CV_CHECK_OPTION, view + " WITH CHECK OPTION"},
          {SQL_CREATE_VIEW, SQL_CV_CASCADED, view + " WITH CASCADED CHECK OPTION"},
          {SQL_CREATE_VIEW, SQL_CV_LOCAL, view + " WITH LOCAL CHECK OPTION"},
          {SQL_DROP_VIEW, SQL_DV_DROP_VIEW, "DROP VIEW CLAIMS_V", view},
          {SQL_CREATE_SCHEMA, SQL_CS_CREATE_SCHEMA, "CREATE SCHEMA CLAIMS_S"},
          {SQL_CREATE_SCHEMA, SQL_CS_AUTHORIZATION, "CREATE SCHEMA CLAIMS_S AUTHORIZATION CLAIMER"},
          {SQL_DROP_SCHEMA, SQL_DS_DROP_SCHEMA, "DROP SCHEMA CLAIMS_S RESTRICT",
           "CREATE SCHEMA CLAIMS_S"},
          {SQL_DROP_SCHEMA, SQL_DS_RESTRICT, "DROP SCHEMA CLAIMS_S RESTRICT",
           "CREATE SCHEMA CLAIMS_S"},
          {SQL_DDL_INDEX, SQL_DI_CREATE_INDEX, index},
          {SQL_DDL_INDEX, SQL_DI_DROP_INDEX, "DROP INDEX claims_i", index},
          {SQL_INDEX_KEYWORDS, SQL_IK_ASC, "CREATE INDEX claims_i ON CLAIMS_T (name ASC)"},
          {SQL_INDEX_KEYWORDS, SQL_IK_DESC, "CREATE INDEX claims_i ON CLAIMS_T (name DESC)"},
          {SQL_SCHEMA_USAGE, SQL_SU_DML_STATEMENTS, "SELECT * FROM SYSIBM.SYSDUMMY1"},
          {SQL_SCHEMA_USAGE, SQL_SU_PROCEDURE_INVOCATION,
           "CALL SYSCS_UTIL.SYSCS_SET_RUNTIMESTATISTICS(0)"},
          {SQL_SCHEMA_USAGE, SQL_SU_TABLE_DEFINITION, "CREATE TABLE CLAIMS_S.CLAIMS_D (n INT)"},
          {SQL_SCHEMA_USAGE, SQL_SU_INDEX_DEFINITION,
           "CREATE INDEX CLAIMS_S.claims_i ON CLAIMS_S.CLAIMS_D (n)",
           "CREATE TABLE CLAIMS_S.CLAIMS_D (n INT)"},
          {SQL_SCHEMA_USAGE, SQL_SU_PRIVILEGE_DEFINITION,
           "GRANT SELECT ON SYSIBM.SYSDUMMY1 TO PUBLIC", "", noAuthorization},
          {SQL_INSERT_STATEMENT, SQL_IS_INSERT_LITERALS,
           "INSERT INTO CLAIMS_T VALUES (8, 'e', 'x')"},
          {SQL_INSERT_STATEMENT, SQL_IS_INSERT_SEARCHED,
           "INSERT INTO CLAIMS_T SELECT id + 10, name, doc FROM CLAIMS_T"},
          {SQL_INSERT_STATEMENT, SQL_IS_SELECT_INTO, "SELECT id INTO CLAIMS_X FROM CLAIMS_T"},
      });
}

TEST_F(ClaimsOnDerby, EveryClaimedFunctionIsThere) {
  // Called without a subset, so this run also makes the check that no claimed function lacks a
  // trial.
  expectEveryClaimedFunctionWorks(env, dbc, Derby::shared().connectionString());
}

// The scrollable cursors that the information claims open, and one that it doesn't claim is given
// as another kind, with 01S02, as it reads back; on Derby each cursor kind is tried elsewhere.
void expectTheClaimedCursorsOpen(SQLHDBC dbc) {
  SQLUINTEGER kinds = 0;
  ASSERT_EQ(SQLGetInfo(dbc, SQL_SCROLL_OPTIONS, &kinds, sizeof kinds, nullptr), SQL_SUCCESS);
  for (const auto& [kind, type] : {std::pair{SQL_SO_STATIC, SQL_CURSOR_STATIC},
                                   {SQL_SO_KEYSET_DRIVEN, SQL_CURSOR_KEYSET_DRIVEN},
                                   {SQL_SO_DYNAMIC, SQL_CURSOR_DYNAMIC}}) {
    SCOPED_TRACE(testing::Message() << "cursor type " << type);
    Stmt stmt(dbc);
    // The type asked for last decides where a lock would take another kind.
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_LOCK), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQLPOINTER(SQLULEN(type)), 0);
    // Kept right away, because the execute clears the statement's records. The driver may report
    // the change of cursor at either point, and both are looked at below.
    const std::string setState = stmt.sqlstate();
    const SQLRETURN rc = SQLExecDirect(stmt, sqlText("SELECT id, name FROM CLAIMS_T"), SQL_NTS);
    const std::string openState = stmt.sqlstate();
    // 99 is no cursor type, so if the attribute can't be read the comparison for a claimed kind
    // fails.
    SQLULEN opened = 99;
    // Asked after the execute, as the kind may be settled only when the cursor opens.
    SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &opened, 0, nullptr);
    if ((kinds & kind) != 0) {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      EXPECT_EQ(opened, SQLULEN(type));
    } else {
      // Asking for a kind that isn't claimed must not stop the query; it just runs with another
      // kind of cursor.
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmt.message();
      EXPECT_NE(opened, SQLULEN(type)) << "not claimed, and opened";
      // SQLSTATE 01S02 is the warning that an option value was changed. Without it an application
      // wouldn't learn that it has another cursor than it asked for.
      EXPECT_TRUE(setState == "01S02" || openState == "01S02")
          << "given as another kind without saying so: " << setState << " " << openState;
    }
  }
  // Where no cursor scrolls, one asked for by its scrollability is refused, as nothing nearer
  // scrolls.
  const Stmt stmt(dbc);
  const SQLRETURN scrollable =
      SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, SQLPOINTER(SQL_SCROLLABLE), 0);
  // The static claim stands for "some cursor scrolls". With it the attribute is accepted, and
  // without it refused as a feature that isn't there.
  if ((kinds & SQL_SO_STATIC) != 0) {
    EXPECT_EQ(scrollable, SQL_SUCCESS) << stmt.message();
  } else {
    EXPECT_EQ(scrollable, SQL_ERROR);
    EXPECT_EQ(stmt.sqlstate(), "HYC00");
  }
}

TEST(ClaimsOnScriptedServers, EveryClaimedFunctionIsThere) {
  // Servers of every kind of cursor, and one that scrolls none; the catalog and the transactions
  // of the last two are not scripted, so that only their cursors' functions are tried there.
  const std::set<SQLUSMALLINT> cursorFunctions = {SQL_API_SQLFETCHSCROLL, SQL_API_SQLEXTENDEDFETCH,
                                                  SQL_API_SQLSETPOS, SQL_API_SQLBULKOPERATIONS};
  // An empty set means that every function is tried, including the check for claims without a
  // trial.
  const std::pair<ServerIdentity, std::set<SQLUSMALLINT>> servers[] = {
      {ServerIdentity::open(), {}},
      {ServerIdentity::host(), {}},
      {ServerIdentity::velmoran(), cursorFunctions},
      {ServerIdentity::open("07020"), cursorFunctions},
  };
  for (const auto& [identity, only] : servers) {
    SCOPED_TRACE(identity.productId);
    ScriptedServer server(identity);
    // DOC is sent as a locator, whose value 1 is what clobLocator fetches and the locator
    // functions are given.
    server.on("FROM CLAIMS_T",
              // The base table, and its key: a row added through a cursor goes into it.
              {.query = {.columns = {{.name = "ID", .table = "CLAIMS_T", .key = true},
                                     {.name = "NAME",
                                      .type = WireType::Varchar,
                                      .length = 20,
                                      .table = "CLAIMS_T"},
                                     {"DOC", WireType::ClobLocator}},
                         .rows = {{int64_t{0}, std::string("zero"), int64_t{1}}},
                         .changes = RowChanges::Update}});
    // Gives the marker a description, which SQLDescribeParam and SQLNumParams ask for.
    server.on("WHERE id = ?", {.parameters = {{"ID", WireType::Integer}}});
    // Answers procedureCall with one result set, so SQLNextResult has an open result to start from
    // and no second one to move.
    server.on("SYSIBM.SQLTABLES",
              {.resultSets = {{.columns = {{"TABLE_NAME", WireType::Varchar, 128}},
                               .rows = {{std::string("CLAIMS_T")}}}}});
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    // Run before the cursor checks, on the same connection. Each trial's statements are gone by
    // the time those begin.
    expectEveryClaimedFunctionWorks(env, dbc, server.connectionString(), only);
    expectTheClaimedCursorsOpen(dbc);
  }
}

// Every type that a server's list holds is taken as a parameter of that type and sent: the
// scripted server runs no SQL, so what it can show is that the value reached it.
TEST(ClaimsOnScriptedServers, EveryTypeListedGoesAsAParameter) {
  for (const ServerIdentity& identity : {ServerIdentity::open(), ServerIdentity::host()}) {
    ScriptedServer server(identity);
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    Dbc dbc(env);
    ASSERT_EQ(driverConnect(dbc, server.connectionString()), SQL_SUCCESS) << dbc.message();
    const std::vector<TypeRow> types = typesListed(dbc);
    ASSERT_FALSE(types.empty());
    for (const TypeRow& row : types) {
      SCOPED_TRACE(row.name);
      // Clears what the server has recorded, the list of types and earlier inserts included, so
      // that exactly one execute is expected for each type.
      server.forgetRequests();
      const Stmt stmt(dbc);
      const Sample sample = sampleOf(row.type);
      std::vector<SQLCHAR> bytes = {0xAB, 0xCD};
      SQLLEN length = isBinary(row.type) ? SQLLEN(bytes.size()) : SQL_NTS;
      // The size comes from the list itself, not a fixed 10 as on Derby, so the largest size
      // claimed for the type has to be accepted.
      ASSERT_EQ(
          SQLBindParameter(
              stmt, 1, SQL_PARAM_INPUT, isBinary(row.type) ? SQL_C_BINARY : SQL_C_CHAR, row.type,
              SQLULEN(row.size), row.type == SQL_DECIMAL || row.type == SQL_NUMERIC ? 2 : 0,
              isBinary(row.type) ? static_cast<SQLPOINTER>(bytes.data()) : sqlText(sample.text), 0,
              &length),
          SQL_SUCCESS)
          << stmt.message();
      EXPECT_TRUE(SQL_SUCCEEDED(
          SQLExecDirect(stmt, sqlText("INSERT INTO CLAIMS_TYPE VALUES (?)"), SQL_NTS)))
          << stmt.message();
      // EXCSQLSTT is the DRDA command that executes a prepared SQL statement and carries its
      // parameters.
      const auto executes = server.requests(drda::CodePoint::EXCSQLSTT);
      ASSERT_EQ(executes.size(), 1u);
      ASSERT_EQ(executes[0].parameters.size(), 1u);
      // A value arrives either in the parameter's own bytes or, for a large object, separately
      // among the LOB values. Neither would mean that the server received a null.
      EXPECT_TRUE(executes[0].parameters[0].bytes.has_value() || !executes[0].lobValues.empty());
    }
  }
}

}  // namespace
}  // namespace zn8::test
