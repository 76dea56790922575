// Handles that free themselves, and their diagnostics, for tests that go through the exports.
#pragma once

#include <gtest/gtest.h>
#include <zn8cli.h>

#include <cstring>
#include <string>
#include <vector>

namespace zn8::test {

inline SQLCHAR* sqlText(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

struct Diagnostic {
  std::string sqlstate;
  SQLINTEGER nativeError = 0;
  std::string message;
};

inline std::vector<Diagnostic> diagnosticsOf(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<Diagnostic> all;
  for (SQLSMALLINT number = 1;; ++number) {
    SQLCHAR sqlstate[6] = {};
    SQLCHAR message[2048] = {};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, number, sqlstate, &nativeError, message,
                                     sizeof message, &length))) {
      return all;
    }
    all.push_back(
        {reinterpret_cast<char*>(sqlstate), nativeError, reinterpret_cast<char*>(message)});
  }
}

template <SQLSMALLINT type>
class Handle {
 public:
  explicit Handle(SQLHANDLE parent = SQL_NULL_HANDLE) {
    EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_)));
  }
  Handle(const Handle&) = delete;
  ~Handle() {
    if (type == SQL_HANDLE_DBC) {
      SQLEndTran(type, handle_, SQL_ROLLBACK);
      SQLDisconnect(handle_);
    }
    SQLFreeHandle(type, handle_);
  }

  operator SQLHANDLE() const { return handle_; }

  std::vector<Diagnostic> diagnostics() const { return diagnosticsOf(type, handle_); }
  // Of the first record; empty when there is none.
  std::string sqlstate() const { return first().sqlstate; }
  std::string message() const { return first().message; }
  SQLINTEGER nativeError() const { return first().nativeError; }

 private:
  Diagnostic first() const {
    const auto all = diagnostics();
    return all.empty() ? Diagnostic{} : all.front();
  }

  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using Env = Handle<SQL_HANDLE_ENV>;
using Dbc = Handle<SQL_HANDLE_DBC>;
using Stmt = Handle<SQL_HANDLE_STMT>;
using Desc = Handle<SQL_HANDLE_DESC>;

// Runs `sql` on `stmt`, whose cursor is closed first.
inline SQLRETURN runAfterClose(SQLHSTMT stmt, const std::string& sql) {
  SQLFreeStmt(stmt, SQL_CLOSE);
  return SQLExecDirect(stmt, sqlText(sql), SQL_NTS);
}

// The requests that `dbc` sent since the last look (SQL_ATTR_COUNT_SENDS starts again at each).
inline SQLINTEGER sendsSinceLastLook(SQLHDBC dbc) {
  SQLINTEGER count = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_COUNT_SENDS, &count, SQL_IS_INTEGER, nullptr),
            SQL_SUCCESS);
  return count;
}

inline SQLRETURN driverConnect(SQLHDBC dbc, const std::string& connectionString) {
  return SQLDriverConnect(dbc, nullptr, sqlText(connectionString), SQL_NTS, nullptr, 0, nullptr,
                          SQL_DRIVER_NOPROMPT);
}

// A column of the row of `table` whose `id` is `id`, read on `dbc` as UTF-16 into room for `units`;
// "NULL" where no row or no value comes.
inline std::u16string storedUtf16(SQLHDBC dbc, const std::string& table, int id,
                                  const std::string& column, size_t units) {
  Stmt query(dbc);
  const std::string sql =
      "SELECT " + column + " FROM " + table + " WHERE id = " + std::to_string(id);
  EXPECT_EQ(SQLExecDirect(query, sqlText(sql), SQL_NTS), SQL_SUCCESS) << query.message();
  if (SQLFetch(query) != SQL_SUCCESS) return u"NULL";
  std::u16string text(units, u'\0');
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(query, 1, SQL_C_WCHAR, text.data(), SQLLEN(text.size() * 2), &length),
            SQL_SUCCESS)
      << query.message();
  if (length == SQL_NULL_DATA) return u"NULL";
  text.resize(size_t(length) / 2);
  return text;
}

// A value of type T from where an application's buffer holds it, at any alignment.
template <class T>
T loaded(const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

}  // namespace zn8::test
