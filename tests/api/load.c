/* A C program that loads the library, and reads one error through each diagnostics function. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zn8cli.h>

/* Filled by main before the first CALL, since each CALL looks its function up through this handle;
   nothing may go through it after the dlclose. */
static void* library;

/* The header's declaration only lends its type, in an operand that is never evaluated, so the
   program links without the library and finds each function by name at run time. */
#define CALL(function, ...) ((__typeof__(&function))dlsym(library, #function))(__VA_ARGS__)
#define CHECK(condition) check(condition, #condition)

/* The first failure ends the process with status 1, so later lines may rely on what earlier checks
   established. */
static void check(int holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "failed: %s\n", what);
  exit(1);
}

static void checkReport(const SQLCHAR* sqlstate, SQLINTEGER native, const SQLCHAR* message) {
  printf("%s %d %s\n", sqlstate, native, message);
  CHECK(strcmp((const char*)sqlstate, "08003") == 0);
  CHECK(native == -99999);
  /* A match at the very start: strstr gives back `message` itself only when the text begins with
     the prefix. */
  CHECK(strstr((const char*)message, "[JVQ][CLI Driver] CLI0106E") == (const char*)message);
}

static void useOdbc3(void) {
  SQLHANDLE env, dbc, stmt;
  SQLCHAR sqlstate[6], message[512];
  SQLINTEGER native;
  CHECK(CALL(SQLAllocHandle, SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS);
  CHECK(CALL(SQLAllocHandle, SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS);
  /* The connection handle was never connected, so this fails and leaves its record on `dbc`, which
     the calls below read. */
  CHECK(CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt) == SQL_ERROR);

  CALL(SQLGetDiagRec, SQL_HANDLE_DBC, dbc, 1, sqlstate, &native, message, sizeof message, NULL);
  checkReport(sqlstate, native, message);
  /* Emptied so that the second checkReport can't pass on what SQLGetDiagRec left behind. */
  native = sqlstate[0] = message[0] = 0;
  CALL(SQLGetDiagField, SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, sqlstate, 6, NULL);
  CALL(SQLGetDiagField, SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_NATIVE, &native, 0, NULL);
  CALL(SQLGetDiagField, SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, message, 512, NULL);
  checkReport(sqlstate, native, message);

  CHECK(CALL(SQLFreeHandle, SQL_HANDLE_DBC, dbc) == SQL_SUCCESS);
  CHECK(CALL(SQLFreeHandle, SQL_HANDLE_ENV, env) == SQL_SUCCESS);
}

static void useOdbc2(void) {
  SQLHANDLE env, dbc, stmt;
  SQLCHAR sqlstate[6], message[512];
  SQLINTEGER native;
  SQLSMALLINT length;
  CHECK(CALL(SQLAllocEnv, &env) == SQL_SUCCESS);
  CHECK(CALL(SQLAllocConnect, env, &dbc) == SQL_SUCCESS);
  CHECK(CALL(SQLAllocStmt, dbc, &stmt) == SQL_ERROR);
  /* With no statement handle, SQLError takes the record from the connection. */
  CHECK(CALL(SQLError, env, dbc, NULL, sqlstate, &native, message, 512, &length) == SQL_SUCCESS);
  checkReport(sqlstate, native, message);
  CHECK(CALL(SQLFreeConnect, dbc) == SQL_SUCCESS);
  CHECK(CALL(SQLFreeEnv, env) == SQL_SUCCESS);
}

int main(int argc, char** argv) {
  /* Both are set before the library is loaded, so that no configuration file of the machine can
     change the outcome. */
  setenv("ZN8_CLI_INI_PATH", "/nonexistent", 1);
  setenv("ZN8_CLI_CFG_PATH", "/nonexistent", 1);
  /* argv[1] is read only once argc is known to be 2. */
  CHECK(argc == 2 && (library = dlopen(argv[1], RTLD_LAZY)) != NULL);
  useOdbc3();
  useOdbc2();
  return dlclose(library);
}
