// Handles that free themselves, and the diagnostics of a failed call.
#include "odbc.h"

#include <mutex>

namespace bench {
namespace {

// ODBC declares its text arguments without const, hence the cast. The pointer is the string's own
// buffer, so it holds only while that string lives unchanged.
SQLCHAR* sqlText(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Records count from 1, and the loop ends at the first number that yields none, so a handle
// without records gives an empty string. A message too long for the buffer comes back cut but
// still counts as success. Each record adds one line, such as "\n  42S02 no such table".
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string all;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {}, message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message,
                                     &length))) {
      return all;
    }
    all += "\n  " + std::string(reinterpret_cast<char*>(state)) + " " +
           reinterpret_cast<char*>(message);
  }
}

// One environment serves every connection of the process, on every thread.
SQLHENV environment() {
  // The static is initialised once, even with threads racing to it; if the lambda throws, the next
  // call tries again.
  static SQLHENV env = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle))) {
      throw OdbcError("the driver manager gave no environment");
    }
    // The version has to be declared before a connection handle can be allocated from the
    // environment.
    check(
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, handle, "SQLSetEnvAttr");
    return handle;
  }();
  return env;
}

// Connecting is serialised: some drivers load their settings on the first connect.
std::mutex connecting;

}  // namespace

// SQL_NO_DATA is not a success here and throws, so callers that accept it test for it first. The
// records are read at once, since the next call on the same handle discards them.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  throw OdbcError(std::string(what) + " failed" + diagnostics(type, handle));
}

Connection::Connection(const std::string& connectionString) {
  std::lock_guard hold(connecting);
  SQLHENV env = environment();
  // No connection handle exists if this fails, so the records are read from the environment, its
  // parent.
  check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_), SQL_HANDLE_ENV, env, "SQLAllocHandle");
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, sqlText(connectionString), SQL_NTS, nullptr, 0,
                                  nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // Freeing the handle discards its records, so they are copied first. The free is done by hand
    // because a constructor that throws never gets its destructor run.
    std::string why = diagnostics(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    throw OdbcError("SQLDriverConnect failed" + why);
  }
}

// Work not committed is lost here. The rollback comes first because a disconnect is refused while
// a transaction is open. Disconnecting also frees the connection's statement handles, so every
// Statement must be destroyed before its Connection.
Connection::~Connection() {
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void Connection::setAutocommit(bool on) {
  auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0),
        SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)");
}

void Connection::commit() {
  check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
}

std::string Connection::serverName() const {
  SQLCHAR name[128] = {};
  SQLSMALLINT length = 0;
  check(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC, dbc_,
        "SQLGetInfo(SQL_DBMS_NAME)");
  return reinterpret_cast<char*>(name);
}

Statement::Statement(Connection& connection) {
  check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_), SQL_HANDLE_DBC,
        connection.handle(), "SQLAllocHandle");
}

Statement::~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

// SQL_NO_DATA is what an UPDATE or DELETE that touches no row returns, so it passes. The SQL
// itself heads the error text.
void Statement::execDirect(const std::string& sql) {
  SQLRETURN rc = SQLExecDirect(stmt_, sqlText(sql), SQL_NTS);
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, stmt_, sql.c_str());
}

void Statement::tryExecDirect(const std::string& sql) {
  SQLExecDirect(stmt_, sqlText(sql), SQL_NTS);
  // Closes any cursor the text opened, leaving the statement ready for reuse.
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

void Statement::prepare(const std::string& sql) {
  check(SQLPrepare(stmt_, sqlText(sql), SQL_NTS), SQL_HANDLE_STMT, stmt_, sql.c_str());
}

void Statement::execute() {
  SQLRETURN rc = SQLExecute(stmt_);
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, stmt_, "SQLExecute");
}

// Does nothing when no cursor is open, where SQLCloseCursor would report an error.
void Statement::closeCursor() {
  check(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_HANDLE_STMT, stmt_, "SQLFreeStmt(SQL_CLOSE)");
}

void Statement::setAttr(SQLINTEGER attribute, SQLULEN value) {
  check(SQLSetStmtAttr(stmt_, attribute, reinterpret_cast<SQLPOINTER>(value), 0), SQL_HANDLE_STMT,
        stmt_, "SQLSetStmtAttr");
}

void Statement::setAttr(SQLINTEGER attribute, void* pointer) {
  check(SQLSetStmtAttr(stmt_, attribute, pointer, 0), SQL_HANDLE_STMT, stmt_, "SQLSetStmtAttr");
}

// Only the addresses are kept: each later fetch writes through them, so both buffers must outlive
// the binding.
void Statement::bindCol(SQLUSMALLINT column, SQLSMALLINT cType, void* values, SQLLEN width,
                        SQLLEN* indicators) {
  check(SQLBindCol(stmt_, column, cType, values, width, indicators), SQL_HANDLE_STMT, stmt_,
        "SQLBindCol");
}

// The values are read at execute, not here, so one binding can serve many executes with the
// buffers refilled between them.
void Statement::bindParameter(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                              SQLULEN columnSize, SQLSMALLINT scale, void* values, SQLLEN width,
                              SQLLEN* indicators) {
  check(SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, scale, values,
                         width, indicators),
        SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
}

void Statement::unbind() {
  check(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_HANDLE_STMT, stmt_, "SQLFreeStmt(SQL_UNBIND)");
}

void Statement::resetParameters() {
  check(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_HANDLE_STMT, stmt_,
        "SQLFreeStmt(SQL_RESET_PARAMS)");
}

bool Statement::fetch() {
  SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
  return true;
}

bool Statement::fetchNextRowset() { return fetchScroll(SQL_FETCH_NEXT, 0); }

// The offset counts for SQL_FETCH_ABSOLUTE and SQL_FETCH_RELATIVE, and is ignored for
// SQL_FETCH_NEXT: absolute 11 starts the rowset at row 11.
bool Statement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  SQLRETURN rc = SQLFetchScroll(stmt_, orientation, offset);
  if (rc == SQL_NO_DATA) return false;
  check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetchScroll");
  return true;
}

}  // namespace bench
