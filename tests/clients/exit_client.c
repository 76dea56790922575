/* An application that frees its handles in an exit handler, registered before its first ODBC
 * call, as applications that clean up late do. unixODBC loads the driver at the connect, after
 * the handler was set, so the driver's own statics end before the handler runs: the frees must
 * still find what they need. Run by script_client.py, which starts the private Derby and passes a
 * data source's name in ZN8_DATA_SOURCE, so the driver reads its ini file too. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static SQLHENV env = SQL_NULL_HENV;
static SQLHDBC dbc = SQL_NULL_HDBC;
static SQLHSTMT stmt = SQL_NULL_HSTMT;

static void freeHandles(void) {
  /* The cursor is still open: the free closes it on the server. */
  const int freed = SQLFreeHandle(SQL_HANDLE_STMT, stmt) == SQL_SUCCESS &&
                    SQLDisconnect(dbc) == SQL_SUCCESS &&
                    SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS &&
                    SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS;
  printf("%s - the handles are freed at exit\n", freed ? "ok" : "not ok");
  fflush(stdout);
  if (!freed) _exit(1);
}

int main(void) {
  atexit(freeHandles);
  const char* source = getenv("ZN8_DATA_SOURCE");
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const SQLRETURN rc =
      SQLDriverConnect(dbc, NULL, (SQLCHAR*)source, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  printf("%s - it connects\n", SQL_SUCCEEDED(rc) ? "ok" : "not ok");
  if (!SQL_SUCCEEDED(rc)) _exit(1);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  const SQLRETURN ran = SQLExecDirect(stmt, (SQLCHAR*)"VALUES 1, 2, 3", SQL_NTS);
  const SQLRETURN fetched = SQLFetch(stmt);
  printf("%s - a cursor is open\n", ran == SQL_SUCCESS && fetched == SQL_SUCCESS ? "ok" : "not ok");
  return ran == SQL_SUCCESS && fetched == SQL_SUCCESS ? 0 : 1;
}
