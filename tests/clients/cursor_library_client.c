/* An application that asks unixODBC for its cursor library (SQL_CUR_USE_ODBC), as PHP's
 * SQL_CUR_USE_ODBC and PDO::ODBC_SQL_USE_ODBC do: the library stands between the driver manager and
 * the driver, and reaches the driver through the entries that the driver says it has. Run by
 * script_client.py, which starts the private Derby and passes the connection string in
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

static const char* diagnostic(SQLSMALLINT type, SQLHANDLE handle, char* state) {
  static char message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  message[0] = state[0] = '\0';
  SQLGetDiagRec(type, handle, 1, (SQLCHAR*)state, &native, (SQLCHAR*)message, sizeof message,
                &length);
  return message;
}

static SQLRETURN run(SQLHSTMT stmt, const char* sql) {
  SQLFreeStmt(stmt, SQL_CLOSE);
  return SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
}

/* A refused statement's SQLSTATE and message come through the cursor library, by the ODBC 3 reader
 * and by the ODBC 2 one. */
static void errorsArrive(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  char state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  check(run(stmt, "SELECT * FROM no_such_table") == SQL_ERROR, "a query of no table fails", "");
  const char* text = diagnostic(SQL_HANDLE_STMT, stmt, state);
  check(strcmp(state, "42X05") == 0 && strstr(text, "NO_SUCH_TABLE") != NULL,
        "its SQLSTATE and message arrive", text);

  check(run(stmt, "SELECT * FROM no_such_table") == SQL_ERROR, "it fails again", "");
  state[0] = message[0] = '\0';
  const SQLRETURN rc = SQLError(env, dbc, stmt, (SQLCHAR*)state, &native, (SQLCHAR*)message,
                                sizeof message, &length);
  check(rc == SQL_SUCCESS && strcmp(state, "42X05") == 0 && strstr(message, "NO_SUCH_TABLE"),
        "SQLError reads them too", message);
}

/* The rowsets that SQLExtendedFetch hands out come from the driver's SQLFetch into the bound
 * columns. The cursor library keeps the rows of a static cursor, as PHP asks for by default. */
static void rowsArrive(SQLHSTMT stmt) {
  char state[6];
  run(stmt, "DROP TABLE cursor_rows");
  check(run(stmt, "CREATE TABLE cursor_rows (id INTEGER, name VARCHAR(20))") == SQL_SUCCESS,
        "a table", diagnostic(SQL_HANDLE_STMT, stmt, state));
  check(
      run(stmt, "INSERT INTO cursor_rows VALUES (1, 'one'), (2, 'two'), (3, NULL)") == SQL_SUCCESS,
      "its rows go in", diagnostic(SQL_HANDLE_STMT, stmt, state));

  SQLINTEGER id = 0;
  char name[21];
  SQLLEN idLength = 0, nameLength = 0;
  SQLULEN rows = 0;
  SQLUSMALLINT status[1];
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, sizeof id, &idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength);
  check(SQLExecDirect(stmt, (SQLCHAR*)"SELECT id, name FROM cursor_rows ORDER BY id", SQL_NTS) ==
            SQL_SUCCESS,
        "the query runs", diagnostic(SQL_HANDLE_STMT, stmt, state));
  const char* expected[] = {"one", "two", NULL};
  for (int row = 0; row < 3; ++row) {
    const SQLRETURN rc = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status);
    const int same = expected[row] ? nameLength == (SQLLEN)strlen(expected[row]) &&
                                         strcmp(name, expected[row]) == 0
                                   : nameLength == SQL_NULL_DATA;
    check(rc == SQL_SUCCESS && rows == 1 && id == row + 1 && same,
          "SQLExtendedFetch fetches each row", diagnostic(SQL_HANDLE_STMT, stmt, state));
  }
  check(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status) == SQL_NO_DATA,
        "and then the rows end", "");
  check(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &rows, status) == SQL_SUCCESS && id == 1,
        "and the kept rows scroll back", diagnostic(SQL_HANDLE_STMT, stmt, state));
}

int main(void) {
  const char* connect = getenv("ZN8_CONNECT");
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  char state[6];
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLSetConnectAttr(dbc, SQL_ATTR_ODBC_CURSORS, (SQLPOINTER)SQL_CUR_USE_ODBC, 0);
  const SQLRETURN rc =
      SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  check(SQL_SUCCEEDED(rc), "it connects under the cursor library",
        diagnostic(SQL_HANDLE_DBC, dbc, state));
  if (!SQL_SUCCEEDED(rc)) return 1;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  errorsArrive(env, dbc, stmt);
  rowsArrive(stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failed != 0;
}
