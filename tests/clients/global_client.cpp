// An application whose connection is owned by a global object, as C++ database libraries keep
// theirs: the handles are freed by its destructor, after the driver's own statics have ended,
// since unixODBC loaded the driver after the global was made. Run by script_client.py, which
// starts the private Derby and passes a data source's name in ZN8_DATA_SOURCE.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Connection {
 public:
  Connection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ~Connection() {
    const bool freed = SQLFreeHandle(SQL_HANDLE_STMT, stmt_) == SQL_SUCCESS &&
                       SQLDisconnect(dbc_) == SQL_SUCCESS &&
                       SQLFreeHandle(SQL_HANDLE_DBC, dbc_) == SQL_SUCCESS &&
                       SQLFreeHandle(SQL_HANDLE_ENV, env_) == SQL_SUCCESS;
    std::printf("%s - the global's destructor frees the handles\n", freed ? "ok" : "not ok");
    std::fflush(stdout);
    if (!freed) _exit(1);
  }

  bool open(const char* source) {
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(source));
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, text, SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)))
      return false;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    auto* query = reinterpret_cast<SQLCHAR*>(const_cast<char*>("VALUES 1, 2, 3"));
    return SQLExecDirect(stmt_, query, SQL_NTS) == SQL_SUCCESS && SQLFetch(stmt_) == SQL_SUCCESS;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

Connection connection;

}  // namespace

int main() {
  const bool opened = connection.open(std::getenv("ZN8_DATA_SOURCE"));
  std::printf("%s - it connects and opens a cursor\n", opened ? "ok" : "not ok");
  return opened ? 0 : 1;
}
