// Handles that free themselves, for a program that reaches its drivers through a driver manager.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <string>

namespace bench {

// Thrown on a call that failed, with the handle's diagnostics in its text.
struct OdbcError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws unless the call succeeded, with or without information.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what);

class Connection {
 public:
  explicit Connection(const std::string& connectionString);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  SQLHDBC handle() const { return dbc_; }
  void setAutocommit(bool on);
  void commit();
  // The server's product name, for the table's heading.
  std::string serverName() const;

 private:
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

class Statement {
 public:
  explicit Statement(Connection& connection);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  SQLHSTMT handle() const { return stmt_; }
  void execDirect(const std::string& sql);
  // Runs it and ignores a failure, for a DROP of what may not be there.
  void tryExecDirect(const std::string& sql);
  void prepare(const std::string& sql);
  void execute();
  void closeCursor();
  void setAttr(SQLINTEGER attribute, SQLULEN value);
  void setAttr(SQLINTEGER attribute, void* pointer);
  void bindCol(SQLUSMALLINT column, SQLSMALLINT cType, void* values, SQLLEN width,
               SQLLEN* indicators);
  void bindParameter(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                     SQLULEN columnSize, SQLSMALLINT scale, void* values, SQLLEN width,
                     SQLLEN* indicators);
  void unbind();
  void resetParameters();
  // False at the end of the result.
  bool fetch();
  // The next rowset through SQLFetchScroll, as a client that scrolls reads forward.
  bool fetchNextRowset();
  // False where the rowset would lie wholly before the start or after the end.
  bool fetchScroll(SQLSMALLINT orientation, SQLLEN offset);

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

}  // namespace bench
