// An application for the tests of the connect dialog, run on a terminal that the test drives:
//   prompt_client connect CONNECTION-STRING COMPLETION [TRACE-FILE]
//   prompt_client reload
// It prints what the calls returned, one line each.
#include <zn8cli.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Gives the SQLSTATE of the handle's first diagnostic record, or "none" when there is no record,
// so the result line has a second field in both cases. Six bytes hold the five characters of a
// state and its terminator.
std::string firstState(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(
          SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
    return "none";
  return reinterpret_cast<char*>(state);
}

int connect(const char* connectionString, int completion, const char* trace) {
  // Tracing is asked for on the null environment handle, before an environment is allocated below,
  // so that the trace can cover the whole connect.
  if (trace) {
    const std::string keywords = std::string("trace=1;TraceFileName=") + trace;
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_TRACE,
                  reinterpret_cast<SQLPOINTER>(const_cast<char*>(keywords.c_str())), SQL_NTS);
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLCHAR out[1024] = {};
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnect(
      dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString)), SQL_NTS, out,
      sizeof out, &outLength, static_cast<SQLUSMALLINT>(completion));
  // The leading newline puts the result on a line of its own even if a prompt left the cursor
  // behind its text. The state is read before the disconnect, because a later call on the handle
  // replaces its diagnostics.
  std::printf("\nresult %d %s\n", rc, firstState(SQL_HANDLE_DBC, dbc).c_str());
  // Standard output is fully buffered on a pipe; flushing lets the reader have the result before
  // the disconnect runs.
  std::fflush(stdout);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}

// Allocates no environment on purpose: the call is made in a process where the driver has none
// yet.
int reload() {
  SQLCHAR text[512] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLReloadConfig(KVT_ACR_AFFINITY, text, sizeof text, &length);
  std::printf("result %d %s\n", rc, reinterpret_cast<char*>(text));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "connect" && argc >= 4)
    return connect(argv[2], std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr);
  if (mode == "reload") return reload();
  return 2;
}
