/* The first program: connect, create a table, insert rows with parameters, query them and print
 * them. It goes through the ODBC driver manager, as applications do.
 *
 *   quickstart "DRIVER=zn8cli;DATABASE=test;HOSTNAME=127.0.0.1;PORT=1527;UID=app;PWD=secret"
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

/* Prints the diagnostics of a handle after a call that did not simply succeed. */
static int check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6], message[1024];
  SQLINTEGER native;
  SQLSMALLINT length, record;
  if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) return 1;
  for (record = 1; SQL_SUCCEEDED(
           SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length));
       ++record) {
    fprintf(stderr, "%s: %s (%d) %s\n", what, (char*)state, (int)native, (char*)message);
  }
  return SQL_SUCCEEDED(rc);
}

#define CHECK(call, type, handle)                               \
  do {                                                          \
    if (!check((call), (type), (handle), #call)) goto finished; \
  } while (0)

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    SQLINTEGER stock;
  } fruit[] = {{"apple", 12}, {"pear", 7}, {"quince", 3}};
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLCHAR name[21];
  SQLINTEGER stock = 0;
  SQLLEN nameLength = SQL_NTS, stockLength = 0;
  SQLRETURN rc;
  size_t i;
  int status = 1, rows = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: %s CONNECTION-STRING\n", argv[0]);
    return 2;
  }
  rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  if (env == SQL_NULL_HENV) {
    fprintf(stderr, "SQLAllocHandle(SQL_HANDLE_ENV): no environment\n");
    return 1;
  }
  /* An environment that could not be set up holds the reason, and is freed as any other. */
  if (!check(rc, SQL_HANDLE_ENV, env, "SQLAllocHandle(SQL_HANDLE_ENV)")) goto finished;
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_HANDLE_ENV,
        env);
  CHECK(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
  CHECK(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc);
  CHECK(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);

  /* The table may be left from an earlier run. */
  SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE fruit", SQL_NTS);
  CHECK(
      SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE fruit (name VARCHAR(20) NOT NULL, stock INTEGER)",
                    SQL_NTS),
      SQL_HANDLE_STMT, stmt);

  /* One prepared insert, run once for each row with the values that its parameters point at. */
  CHECK(SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO fruit (name, stock) VALUES (?, ?)", SQL_NTS),
        SQL_HANDLE_STMT, stmt);
  CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                         sizeof name, &nameLength),
        SQL_HANDLE_STMT, stmt);
  CHECK(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &stock, 0,
                         &stockLength),
        SQL_HANDLE_STMT, stmt);
  for (i = 0; i < sizeof fruit / sizeof fruit[0]; ++i) {
    strcpy((char*)name, fruit[i].name);
    stock = fruit[i].stock;
    CHECK(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
  }
  CHECK(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_HANDLE_STMT, stmt);

  /* The query's rows arrive in the bound buffers, one row a fetch. */
  CHECK(SQLExecDirect(stmt, (SQLCHAR*)"SELECT name, stock FROM fruit ORDER BY name", SQL_NTS),
        SQL_HANDLE_STMT, stmt);
  CHECK(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_HANDLE_STMT, stmt);
  CHECK(SQLBindCol(stmt, 2, SQL_C_LONG, &stock, 0, &stockLength), SQL_HANDLE_STMT, stmt);
  printf("%-20s %s\n", "name", "stock");
  while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
    CHECK(rc, SQL_HANDLE_STMT, stmt);
    if (stockLength == SQL_NULL_DATA) {
      printf("%-20s %s\n", (char*)name, "-");
    } else {
      printf("%-20s %d\n", (char*)name, (int)stock);
    }
    ++rows;
  }
  printf("(%d rows)\n", rows);
  CHECK(SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt);
  CHECK(SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE fruit", SQL_NTS), SQL_HANDLE_STMT, stmt);
  status = 0;

finished:
  if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (dbc != SQL_NULL_HDBC) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return status;
}
