/* An application that reads a cursor through unixODBC's driver manager and switches the manager's
 * trace on with SQLSetConnectAttr(SQL_ATTR_TRACE) in the middle of it, then off again. The manager
 * keeps that attribute to itself; the driver answers each call alike before, during and after, and
 * the manager's trace shows every call made while it was on, each with what the driver returned.
 * Run by script_client.py, which starts the private Derby and passes the connection string in
 * ZN8_CONNECT. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failed;

static void check(int ok, const char* what) {
  printf("%s - %s\n", ok ? "ok" : "not ok", what);
  failed += !ok;
}

/* Reads `rows` rows, each fetched and its key read by SQLGetData; counts the rows whose key is the
 * next one and whose calls both returned SQL_SUCCESS. */
static int readRows(SQLHSTMT stmt, int rows, int* next) {
  int right = 0;
  for (int row = 0; row < rows; ++row) {
    SQLINTEGER key = -1;
    SQLLEN length = 0;
    const SQLRETURN fetched = SQLFetch(stmt);
    const SQLRETURN read = SQLGetData(stmt, 1, SQL_C_SLONG, &key, 0, &length);
    right += fetched == SQL_SUCCESS && read == SQL_SUCCESS && key == *next &&
             length == (SQLLEN)sizeof key;
    ++*next;
  }
  return right;
}

/* The calls of `function` that the trace shows entered and left with SQL_SUCCESS: each is a line
 * that names the manager's source file of the function, then "Entry:", and later such a line, then
 * "Exit:[SQL_SUCCESS]". */
static int callsIn(const char* path, const char* function) {
  FILE* file = fopen(path, "r");
  if (file == NULL) return -1;
  char line[1024], source[64];
  snprintf(source, sizeof source, "[%s.c]", function);
  int entries = 0, successes = 0, named = 0;
  while (fgets(line, sizeof line, file) != NULL) {
    if (named && strstr(line, "Entry:") != NULL) ++entries;
    if (named && strstr(line, "Exit:[SQL_SUCCESS]") != NULL) ++successes;
    named = strstr(line, source) != NULL;
  }
  fclose(file);
  return entries == successes ? entries : -1;
}

int main(void) {
  const char* connect = getenv("ZN8_CONNECT");
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const SQLRETURN rc =
      SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  check(SQL_SUCCEEDED(rc), "it connects");
  if (!SQL_SUCCEEDED(rc)) return 1;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  const char* query =
      "SELECT n FROM (VALUES 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "
      "16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29) AS v(n)";
  check(SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS) == SQL_SUCCESS, "the query runs");

  const char* folder = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  char path[512];
  snprintf(path, sizeof path, "%s/zn8manager%d.trc", folder, (int)getpid());
  int next = 0;
  check(readRows(stmt, 10, &next) == 10, "the rows before the trace read plainly");
  SQLSetConnectAttr(dbc, SQL_ATTR_TRACEFILE, (SQLPOINTER)path, SQL_NTS);
  check(SQLSetConnectAttr(dbc, SQL_ATTR_TRACE, (SQLPOINTER)SQL_OPT_TRACE_ON, 0) == SQL_SUCCESS,
        "the manager's trace goes on in the middle of the cursor");
  check(readRows(stmt, 7, &next) == 7, "the rows read while it is on answer alike");
  SQLSetConnectAttr(dbc, SQL_ATTR_TRACE, (SQLPOINTER)SQL_OPT_TRACE_OFF, 0);
  check(readRows(stmt, 13, &next) == 13, "the rows after it answer alike");
  check(SQLFetch(stmt) == SQL_NO_DATA, "the cursor ends where it should");

  check(callsIn(path, "SQLFetch") == 7, "the trace shows each fetch made while it was on");
  check(callsIn(path, "SQLGetData") == 7, "and each read");
  remove(path);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failed != 0;
}
