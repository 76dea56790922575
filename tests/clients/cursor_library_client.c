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

  /* A prepared insert with parameters, refused at the prepare or at the execute. */
  SQLINTEGER id = 1;
  SQLLEN idLength = 0, nameLength = SQL_NULL_DATA;
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLRETURN done =
      SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO no_such_table (id, name) VALUES (?, ?)", SQL_NTS);
  if (SQL_SUCCEEDED(done)) {
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, NULL, 0,
                     &nameLength);
    done = SQLExecute(stmt);
  }
  text = diagnostic(SQL_HANDLE_STMT, stmt, state);
  check(done == SQL_ERROR && strcmp(state, "42X05") == 0 && strstr(text, "NO_SUCH_TABLE") != NULL,
        "a prepared insert into no table fails with the server's SQLSTATE and message", text);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

/* The two columns that each query binds, an INTEGER and a VARCHAR(20). */
struct bound {
  SQLINTEGER id;
  char name[21];
  SQLLEN idLength, nameLength;
};

/* Makes the table with its rows and runs the query on a static cursor, as PHP asks for by default,
 * with its first two columns bound. */
static void openRows(SQLHSTMT stmt, const char* table, const char* values, const char* query,
                     struct bound* row) {
  char state[6], sql[256];
  snprintf(sql, sizeof sql, "DROP TABLE %s", table);
  run(stmt, sql);
  snprintf(sql, sizeof sql, "CREATE TABLE %s (id INTEGER, name VARCHAR(20), body CLOB(1M))", table);
  check(run(stmt, sql) == SQL_SUCCESS, "a table", diagnostic(SQL_HANDLE_STMT, stmt, state));
  snprintf(sql, sizeof sql, "INSERT INTO %s VALUES %s", table, values);
  check(run(stmt, sql) == SQL_SUCCESS, "its rows go in", diagnostic(SQL_HANDLE_STMT, stmt, state));
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &row->id, sizeof row->id, &row->idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, row->name, sizeof row->name, &row->nameLength);
  check(SQLExecDirect(stmt, (SQLCHAR*)query, SQL_NTS) == SQL_SUCCESS, "the query runs",
        diagnostic(SQL_HANDLE_STMT, stmt, state));
}

/* The rowsets that SQLExtendedFetch hands out come from the driver's SQLFetch into the bound
 * columns. The cursor library keeps the rows of a static cursor. */
static void rowsArrive(SQLHSTMT stmt) {
  char state[6];
  struct bound row;
  SQLULEN rows = 0;
  SQLUSMALLINT status[1];
  openRows(stmt, "cursor_rows", "(1, 'one', NULL), (2, 'two', NULL), (3, NULL, NULL)",
           "SELECT id, name FROM cursor_rows ORDER BY id", &row);
  const char* expected[] = {"one", "two", NULL};
  for (int n = 0; n < 3; ++n) {
    const SQLRETURN rc = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status);
    const int same = expected[n] ? row.nameLength == (SQLLEN)strlen(expected[n]) &&
                                       strcmp(row.name, expected[n]) == 0
                                 : row.nameLength == SQL_NULL_DATA;
    check(rc == SQL_SUCCESS && rows == 1 && row.id == n + 1 && same,
          "SQLExtendedFetch fetches each row", diagnostic(SQL_HANDLE_STMT, stmt, state));
  }
  check(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status) == SQL_NO_DATA,
        "and then the rows end", "");
  check(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &rows, status) == SQL_SUCCESS && row.id == 1,
        "and the kept rows scroll back", diagnostic(SQL_HANDLE_STMT, stmt, state));
}

/* A long column left unbound is read by SQLGetData after SQLExtendedFetch. The cursor library
 * finds the row again by a query of its own: the statement's text with a WHERE clause of the bound
 * columns' values added at its end, so the statement has no ORDER BY for that clause to follow. It
 * keeps that query open between the pieces of one value. */
static void longValuesArrive(SQLHSTMT stmt) {
  char state[6];
  struct bound row;
  SQLULEN rows = 0;
  SQLUSMALLINT status[1];
  openRows(stmt, "cursor_longs",
           "(1, 'one', 'the first body'), (2, NULL, 'the second body'), (3, 'three', NULL)",
           "SELECT id, name, body FROM cursor_longs", &row);
  /* Rows in the order Derby keeps them, as they went in; a NULL bound column still finds its row,
   * and a NULL long value comes as SQL_NULL_DATA. */
  const char* expected[] = {"the first body", "the second body", NULL};
  for (int n = 0; n < 3; ++n) {
    const SQLRETURN fetched = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status);
    char body[64] = "", piece[9];
    SQLLEN length = 0;
    SQLRETURN rc;
    /* In pieces of eight bytes, each but the last truncated. */
    while ((rc = SQLGetData(stmt, 3, SQL_C_CHAR, piece, sizeof piece, &length)) ==
               SQL_SUCCESS_WITH_INFO &&
           strlen(body) + strlen(piece) < sizeof body)
      strcat(body, piece);
    if (rc == SQL_SUCCESS && length != SQL_NULL_DATA) strcat(body, piece);
    const int same = rc == SQL_SUCCESS &&
                     (expected[n] ? strcmp(body, expected[n]) == 0 : length == SQL_NULL_DATA);
    check(fetched == SQL_SUCCESS && row.id == n + 1 && same,
          "SQLGetData reads each row's long value in pieces",
          diagnostic(SQL_HANDLE_STMT, stmt, state));
  }
  char body[64] = "";
  SQLLEN length = 0;
  check(SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &rows, status) == SQL_SUCCESS &&
            SQLGetData(stmt, 3, SQL_C_CHAR, body, sizeof body, &length) == SQL_SUCCESS &&
            strcmp(body, "the first body") == 0 && length == 14,
        "and the first row's again after scrolling back", diagnostic(SQL_HANDLE_STMT, stmt, state));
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
  longValuesArrive(stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failed != 0;
}
