/* An application that runs its statements asynchronously through unixODBC's driver manager. Once an
 * asynchronous SQLNumResultCols has returned, or an asynchronous fetch has ended in SQL_NO_DATA,
 * the manager keeps the statement in its executing state: it answers HY010 to every other call on
 * that statement without passing it on, and only the same call again gets through. An application
 * switches asynchronous mode off before those calls; the connection's other statements work.
 * Run by script_client.py, which starts the private Derby and passes the connection string in
 * ZN8_CONNECT. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed;

static void check(int ok, const char* what, const char* detail) {
  printf("%s - %s%s%s\n", ok ? "ok" : "not ok", what, ok || !*detail ? "" : ": ", ok ? "" : detail);
  failed += !ok;
}

static const char* stateOf(SQLHSTMT stmt) {
  static char state[6];
  char message[512];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  state[0] = '\0';
  SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                sizeof message, &length);
  return state;
}

static SQLRETURN polled(SQLRETURN rc, SQLRETURN (*again)(SQLHSTMT), SQLHSTMT stmt) {
  while (rc == SQL_STILL_EXECUTING) rc = again(stmt);
  return rc;
}

static const char* query = "SELECT * FROM (VALUES 1, 2) AS v(n)";

static SQLRETURN execute(SQLHSTMT stmt) { return SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS); }
static SQLRETURN fetch(SQLHSTMT stmt) { return SQLFetch(stmt); }

static SQLSMALLINT columns;
static SQLRETURN countColumns(SQLHSTMT stmt) { return SQLNumResultCols(stmt, &columns); }

static SQLHSTMT asynchronous(SQLHDBC dbc) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_ON, 0);
  check(polled(execute(stmt), execute, stmt) == SQL_SUCCESS, "the query runs asynchronously", "");
  return stmt;
}

/* Each call on the statement but the one that left it so is refused by the manager. */
static void refusedByTheManager(SQLHSTMT stmt, const char* after) {
  char what[128];
  snprintf(what, sizeof what, "after %s the manager refuses SQLCloseCursor with HY010", after);
  check(SQLCloseCursor(stmt) == SQL_ERROR && strcmp(stateOf(stmt), "HY010") == 0, what, "");
  snprintf(what, sizeof what, "after %s the manager refuses SQLSetStmtAttr with HY010", after);
  check(SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_OFF, 0) ==
                SQL_ERROR &&
            strcmp(stateOf(stmt), "HY010") == 0,
        what, "");
}

int main(void) {
  const char* connect = getenv("ZN8_CONNECT");
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const SQLRETURN rc =
      SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  check(SQL_SUCCEEDED(rc), "it connects", "");
  if (!SQL_SUCCEEDED(rc)) return 1;

  SQLHSTMT counted = asynchronous(dbc);
  check(polled(countColumns(counted), countColumns, counted) == SQL_SUCCESS && columns == 1,
        "an asynchronous SQLNumResultCols counts the column", "");
  refusedByTheManager(counted, "SQLNumResultCols");
  check(SQL_SUCCEEDED(polled(countColumns(counted), countColumns, counted)),
        "the same call again gets through", "");

  SQLHSTMT fetched = asynchronous(dbc);
  SQLRETURN last = SQL_SUCCESS;
  int rows = 0;
  while ((last = polled(fetch(fetched), fetch, fetched)) == SQL_SUCCESS) ++rows;
  check(last == SQL_NO_DATA && rows == 2, "an asynchronous fetch reads the rows to the end", "");
  refusedByTheManager(fetched, "SQL_NO_DATA");

  /* The connection's other statements work, and a statement switched to synchronous mode before it
   * counts its columns or reads to the end is not held. */
  SQLHSTMT plain = asynchronous(dbc);
  check(SQLSetStmtAttr(plain, SQL_ATTR_ASYNC_ENABLE, (SQLPOINTER)SQL_ASYNC_ENABLE_OFF, 0) ==
            SQL_SUCCESS,
        "another statement switches asynchronous mode off", stateOf(plain));
  check(countColumns(plain) == SQL_SUCCESS && columns == 1, "it counts its column", "");
  while ((last = SQLFetch(plain)) == SQL_SUCCESS) continue;
  check(last == SQL_NO_DATA && SQLCloseCursor(plain) == SQL_SUCCESS,
        "it reads to the end and closes its cursor", stateOf(plain));
  SQLFreeHandle(SQL_HANDLE_STMT, plain);
  /* The held statements go with their connection. */
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failed != 0;
}
