// One whole conversation (connect, prepare, execute, fetch, close, commit, disconnect) with a
// scripted server, for the tests that spoil its replies.
#pragma once

#include <gmock/gmock.h>

#include "faults/relay.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {

inline constexpr int rowCount = 40;

// Each row takes 19 bytes: no SQLCA, the data group, and both values with their null indicators.
inline constexpr size_t rowSize = 19;

// The name of the member of the staff numbered `id`.
inline std::string staffName(int64_t id) {
  return (id < 10 ? "member 0" : "member ") + std::to_string(id);
}

inline ResultSet staff(size_t blockSize = 200) {
  ResultSet rows{.columns = {{"ID", WireType::Integer}, {"NAME", WireType::Varchar, 30}},
                 .blockSize = blockSize};
  for (int64_t id = 1; id <= rowCount; ++id) rows.rows.push_back({id, staffName(id)});
  return rows;
}

// A connection string with another port in place of the one it names.
inline std::string onPort(std::string text, uint16_t port, uint16_t instead) {
  const std::string given = "PORT=" + std::to_string(port) + ";";
  return text.replace(text.find(given), given.size(), "PORT=" + std::to_string(instead) + ";");
}

// The connection string of a server, with the relay's port in place of the server's.
inline std::string throughRelay(std::string text, uint16_t serverPort, const Relay& relay) {
  return onPort(std::move(text), serverPort, relay.port());
}

inline std::string throughRelay(const ScriptedServer& server, const Relay& relay) {
  return throughRelay(server.connectionString(), server.port(), relay);
}

// The count that `query` gives on a connection of an environment of its own, for what a call
// reported done; -1, and a failure that says why, when the count fails. No failure may be armed.
inline int countOn(const std::string& connectionString, const std::string& query) {
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc reader(env);
  if (driverConnect(reader, connectionString) != SQL_SUCCESS) {
    ADD_FAILURE() << "the reader could not connect: " << reader.sqlstate() << " "
                  << reader.message();
    return -1;
  }
  Stmt stmt(reader);
  SQLINTEGER count = -1;
  if (SQLExecDirect(stmt, sqlText(query), SQL_NTS) != SQL_SUCCESS ||
      SQLFetch(stmt) != SQL_SUCCESS ||
      SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr) != SQL_SUCCESS) {
    ADD_FAILURE() << "the count was not read: " << stmt.sqlstate() << " " << stmt.message();
    return -1;
  }
  return count;
}

// What a conversation came to: how far it got, and how the call that stopped it failed.
struct Outcome {
  std::string stoppedAt;  // empty: it completed
  SQLRETURN rc = SQL_SUCCESS;
  std::string sqlstate;
  std::string message;
  int rows = 0;
  bool endOfData = false;
  bool inOrder = true;  // each row fetched came after the one before
};

inline Outcome converse(const std::string& connectionString) {
  Outcome outcome;
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const auto step = [&](const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    if (SQL_SUCCEEDED(rc)) return true;
    const std::vector<Diagnostic> records = diagnosticsOf(type, handle);
    const Diagnostic first = records.empty() ? Diagnostic{} : records.front();
    outcome = {name,           rc, first.sqlstate, first.message, outcome.rows, outcome.endOfData,
               outcome.inOrder};
    return false;
  };

  SQLINTEGER above = 0, id = 0;
  SQLCHAR name[31];
  SQLLEN idLength = 0, nameLength = 0;
  [&] {
    if (!step("connect", driverConnect(dbc, connectionString + "AUTOCOMMIT=0;"), SQL_HANDLE_DBC,
              dbc)) {
      return;
    }
    if (!step("allocate", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc) ||
        !step("prepare",
              SQLPrepare(stmt, sqlText("SELECT id, name FROM staff WHERE id > ?"), SQL_NTS),
              SQL_HANDLE_STMT, stmt) ||
        !step("bind",
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &above, 0,
                               nullptr),
              SQL_HANDLE_STMT, stmt) ||
        !step("execute", SQLExecute(stmt), SQL_HANDLE_STMT, stmt)) {
      return;
    }
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idLength);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength);
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) {
        outcome.endOfData = true;
        break;
      }
      if (!step("fetch", rc, SQL_HANDLE_STMT, stmt)) return;
      outcome.inOrder = outcome.inOrder && id == ++outcome.rows;
    }
    if (!step("close", SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt) ||
        !step("commit", SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
      return;
    }
    step("disconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
  }();

  // Whatever happened, the handles go.
  if (stmt != SQL_NULL_HSTMT && !outcome.stoppedAt.empty()) {
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  }
  if (!outcome.stoppedAt.empty()) SQLDisconnect(dbc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  return outcome;
}

}  // namespace zn8::test
