/* An application that passes the length of each string with its terminator counted, as Qt 6's
 * ODBC driver does, through unixODBC's driver manager, narrow and wide: the connection string, the
 * statements and the catalog functions' names. Each call works as it does with SQL_NTS.
 * Run by script_client.py, which starts the private Derby and passes the connection string in
 * ZN8_CONNECT. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Failed checks of both passes, narrow and wide, added up; main turns the total into the exit
   status. */
static int failed;

static void check(int ok, const char* what, int wide) {
  printf("%s - %s (%s)\n", ok ? "ok" : "not ok", what, wide ? "wide" : "narrow");
  failed += !ok;
}

/* ASCII text as UTF-16, with its terminator. */
static SQLWCHAR* widened(const char* text) {
  const size_t length = strlen(text);
  /* The extra element, zeroed by calloc, is the terminator that the counted length covers. The
     caller frees the buffer. */
  SQLWCHAR* wide = calloc(length + 1, sizeof(SQLWCHAR));
  /* Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
     UTF-16 unit. */
  for (size_t i = 0; i < length; ++i) wide[i] = (SQLWCHAR)(unsigned char)text[i];
  return wide;
}

/* The length of `text` with its terminator, as such an application passes it. */
static SQLSMALLINT counted(const char* text) { return (SQLSMALLINT)(strlen(text) + 1); }

static SQLRETURN run(SQLHSTMT stmt, const char* sql, int wide) {
  if (!wide) return SQLExecDirect(stmt, (SQLCHAR*)sql, counted(sql));
  SQLWCHAR* text = widened(sql);
  /* The wide length is in characters, not bytes. ASCII text takes one unit per character, so the
     narrow count serves here too: "TABLE" is passed as 6 either way. */
  const SQLRETURN rc = SQLExecDirectW(stmt, text, counted(sql));
  free(text);
  return rc;
}

/* The rows of a catalog call on `table`, of which there should be one. */
static int rowsOf(SQLHSTMT stmt, SQLRETURN rc) {
  int rows = 0;
  /* -1 keeps a failed call apart from one that found nothing, which gives 0. SQL_SUCCESS_WITH_INFO
     counts as a failure here. */
  if (rc != SQL_SUCCESS) return -1;
  while (SQLFetch(stmt) == SQL_SUCCESS) ++rows;
  /* Closes the cursor so that the next catalog call can use the same statement. */
  SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

/* Each call should find exactly one row: one table of that name, the single column ID although the
   table also has N, and a primary key of one column. A terminator taken as part of a name would
   match nothing and give 0. */
static void catalog(SQLHSTMT stmt, const char* table, int wide) {
  const char* kind = "TABLE";
  const char* column = "ID";
  if (!wide) {
    check(rowsOf(stmt, SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR*)table, counted(table),
                                 (SQLCHAR*)kind, counted(kind))) == 1,
          "SQLTables finds the table", wide);
    check(rowsOf(stmt, SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR*)table, counted(table),
                                  (SQLCHAR*)column, counted(column))) == 1,
          "SQLColumns finds its column", wide);
    check(
        rowsOf(stmt, SQLPrimaryKeys(stmt, NULL, 0, NULL, 0, (SQLCHAR*)table, counted(table))) == 1,
        "SQLPrimaryKeys finds its key", wide);
    return;
  }
  /* The three buffers are shared by the calls below, so they are freed only after the last of
     them. */
  SQLWCHAR *wideTable = widened(table), *wideKind = widened(kind), *wideColumn = widened(column);
  check(rowsOf(stmt, SQLTablesW(stmt, NULL, 0, NULL, 0, wideTable, counted(table), wideKind,
                                counted(kind))) == 1,
        "SQLTablesW finds the table", wide);
  check(rowsOf(stmt, SQLColumnsW(stmt, NULL, 0, NULL, 0, wideTable, counted(table), wideColumn,
                                 counted(column))) == 1,
        "SQLColumnsW finds its column", wide);
  check(rowsOf(stmt, SQLPrimaryKeysW(stmt, NULL, 0, NULL, 0, wideTable, counted(table))) == 1,
        "SQLPrimaryKeysW finds its key", wide);
  free(wideTable);
  free(wideKind);
  free(wideColumn);
}

/* One whole pass on a connection of its own, from creating the table to dropping it. Both passes
   make the same checks, through the narrow or the wide entry points. */
static void connectAndRun(SQLHENV env, const char* connect, int wide) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLINTEGER value = 0;
  SQLRETURN rc;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!wide) {
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, counted(connect), NULL, 0, NULL,
                          SQL_DRIVER_NOPROMPT);
  } else {
    SQLWCHAR* text = widened(connect);
    rc = SQLDriverConnectW(dbc, NULL, text, counted(connect), NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    free(text);
  }
  check(SQL_SUCCEEDED(rc), "it connects", wide);
  if (!SQL_SUCCEEDED(rc)) return;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

  /* In upper case because Derby folds unquoted names to it, and the catalog calls must be given
     the name as it is stored. */
  const char* table = wide ? "COUNTED_WIDE" : "COUNTED_NARROW";
  char create[128], insert[128], query[128];
  snprintf(create, sizeof create, "CREATE TABLE %s (ID INT PRIMARY KEY, N INT)", table);
  snprintf(insert, sizeof insert, "INSERT INTO %s VALUES (1, 41)", table);
  snprintf(query, sizeof query, "SELECT N + 1 FROM %s", table);
  check(run(stmt, create, wide) == SQL_SUCCESS, "a table is created", wide);
  check(run(stmt, insert, wide) == SQL_SUCCESS, "a row is inserted", wide);
  /* SQL_ERROR is only a placeholder for the wide pass, which prepares just below. */
  rc = wide ? SQL_ERROR : SQLPrepare(stmt, (SQLCHAR*)query, counted(query));
  if (wide) {
    SQLWCHAR* text = widened(query);
    rc = SQLPrepareW(stmt, text, counted(query));
    free(text);
  }
  /* The chain stops at the first step that fails, leaving value at 0. The stored 41 comes back as
     42, which shows that the expression was evaluated by the server. */
  check(rc == SQL_SUCCESS && SQLExecute(stmt) == SQL_SUCCESS && SQLFetch(stmt) == SQL_SUCCESS &&
            SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL) == SQL_SUCCESS && value == 42,
        "a prepared query reads the row", wide);
  /* One row was fetched and the cursor is still open, so it is closed before the statement serves
     the catalog calls. */
  SQLFreeStmt(stmt, SQL_CLOSE);
  catalog(stmt, table, wide);
  snprintf(create, sizeof create, "DROP TABLE %s", table);
  check(run(stmt, create, wide) == SQL_SUCCESS, "the table is dropped", wide);

  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

int main(void) {
  const char* connect = getenv("ZN8_CONNECT");
  SQLHENV env = SQL_NULL_HENV;
  /* Exit status 2 means that no connection string was given, as opposed to 1 for failed checks. */
  if (!connect) return 2;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  connectAndRun(env, connect, 0);
  connectAndRun(env, connect, 1);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  printf("%d failed\n", failed);
  return failed ? 1 : 0;
}
