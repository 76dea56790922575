// Fields of the records that statements leave, read as an application does.
#include <gmock/gmock.h>

#include <cstring>

#include "support/derby.h"
#include "support/odbc.h"
#include "support/scripted_server.h"

namespace zn8::test {
namespace {

// Provokes statement and connection errors and checks the diagnostic fields they leave: how wide
// each value is written, which origins and SQLSTATE a record names, and how its text ends. Widths
// are measured by filling a buffer with this byte and seeing how much of the fill survives. Tests
// against Derby share a connected fixture, while those that need a chosen server error or a lost
// connection run on a scripted server. Diagnostics must be read before the next ordinary call on
// the same handle, which clears them.
constexpr unsigned char untouched = 0xA5;

// How many bytes of a wide buffer a field wrote, and the value in them.
struct Written {
  size_t bytes = 0;
  int64_t value = 0;
};

// Measures the width from the end of the buffer: the trailing fill bytes are counted and taken
// from 16. A 4-byte field leaves 12 of them, so bytes becomes 4. A value whose last byte in memory
// is itself 0xA5 would be measured too short, so this suits small values and -1.
Written readField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field) {
  unsigned char buffer[16];
  std::memset(buffer, untouched, sizeof buffer);
  SQLSMALLINT length = 0;
  // The buffer length is 0 because fixed-size fields don't use it; the field's own type decides
  // how much is written.
  const SQLRETURN rc = SQLGetDiagField(type, handle, record, field, buffer, 0, &length);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << field;
  Written written;
  while (written.bytes < sizeof buffer && buffer[sizeof buffer - 1 - written.bytes] == untouched)
    ++written.bytes;
  written.bytes = sizeof buffer - written.bytes;
  // The value is read back in the measured width so that its sign survives and no fill bytes get
  // into it.
  if (written.bytes == sizeof(int16_t)) {
    int16_t small = 0;
    std::memcpy(&small, buffer, sizeof small);
    written.value = small;
  } else if (written.bytes == sizeof(int32_t)) {
    int32_t integer = 0;
    std::memcpy(&integer, buffer, sizeof integer);
    written.value = integer;
  } else {
    // Every other width lands here, so the value means something only when bytes is 8. Callers
    // check bytes as well.
    std::memcpy(&written.value, buffer, sizeof written.value);
  }
  return written;
}

class DerbyFields : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, Derby::shared().connectionString())))
        << dbc.message();
  }
  // A failed assertion leaves only this helper, and the calling test goes on. The diagnostics are
  // read only on failure, when there is a first record to show.
  void run(SQLHSTMT stmt, const std::string& sql) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText(sql), SQL_NTS)))
        << sql << ": " << diagnosticsOf(SQL_HANDLE_STMT, stmt).front().message;
  }

  // Declared before the connection that is built from it. Members are destroyed in reverse order,
  // so the connection goes first.
  Env env;
  Dbc dbc{env};
};

// SQLLEN fields fill 64 bits; SQLINTEGER and SQLSMALLINT ones leave the rest of a wide buffer.
TEST_F(DerbyFields, EachFieldIsWrittenInTheWidthOfItsType) {
  const Stmt stmt(dbc);
  // The result is ignored because the table exists only if an earlier run was cut short.
  SQLExecDirect(stmt, sqlText("DROP TABLE diagwidth"), SQL_NTS);
  run(stmt, "CREATE TABLE diagwidth (n INTEGER)");
  run(stmt, "INSERT INTO diagwidth VALUES (1), (2), (3)");
  const Written rows = readField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT);
  EXPECT_EQ(rows.bytes, sizeof(SQLLEN));
  EXPECT_EQ(rows.value, 3);
  // Reading a diagnostic field doesn't replace the stored return code, so this is still the one of
  // the INSERT.
  const Written code = readField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_RETURNCODE);
  EXPECT_EQ(code.bytes, sizeof(SQLRETURN));
  EXPECT_EQ(code.value, SQL_SUCCESS);
  const Written count = readField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER);
  EXPECT_EQ(count.bytes, sizeof(SQLINTEGER));
  EXPECT_EQ(count.value, 0);

  // A record of a conversion names its row.
  run(stmt, "SELECT CAST(n * 1000 AS INTEGER) FROM diagwidth ORDER BY n");
  // Room for one digit and the terminator, while 1000 needs four digits. Losing whole digits of a
  // number is an error, not a truncation warning, so the fetch fails and leaves a record.
  SQLCHAR small[2];
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, small, sizeof small, &indicator), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  const Written row = readField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER);
  EXPECT_EQ(row.bytes, sizeof(SQLLEN));
  const Written column = readField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER);
  EXPECT_EQ(column.bytes, sizeof(SQLINTEGER));
  EXPECT_EQ(column.value, 1);
  // The cursor has to be closed before the same statement can execute the DROP.
  SQLFreeStmt(stmt, SQL_CLOSE);
  run(stmt, "DROP TABLE diagwidth");
}

// The documents that define a record's SQLSTATE: the standard's classes and subclasses, the
// server's subclasses of them, and the subclasses that ODBC added.
TEST_F(DerbyFields, EachRecordNamesTheOriginsOfItsSqlstate) {
  // Joins three fields of the first record with commas, as in "42X01, ISO 9075, ISO 9075". The
  // reported length must leave out the terminator.
  const auto origins = [](SQLHSTMT stmt) {
    std::string seen;
    for (const SQLSMALLINT field :
         {SQL_DIAG_SQLSTATE, SQL_DIAG_CLASS_ORIGIN, SQL_DIAG_SUBCLASS_ORIGIN}) {
      SQLCHAR text[40] = {};
      SQLSMALLINT length = 0;
      EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, field, text, sizeof text, &length),
                SQL_SUCCESS);
      EXPECT_EQ(length, SQLSMALLINT(std::strlen(reinterpret_cast<char*>(text))));
      seen += (seen.empty() ? "" : ", ") + std::string(reinterpret_cast<char*>(text));
    }
    return seen;
  };
  // One statement for each error, so that all four records are still there when they are compared
  // together at the end.
  const Stmt syntax(dbc), converted(dbc), changed(dbc), unopened(dbc);
  EXPECT_EQ(SQLExecDirect(syntax, sqlText("SELECT FROM NOWHERE"), SQL_NTS), SQL_ERROR);
  run(converted, "VALUES 'x'");
  ASSERT_EQ(SQLFetch(converted), SQL_SUCCESS);
  SQLINTEGER number = 0;
  EXPECT_EQ(SQLGetData(converted, 1, SQL_C_SLONG, &number, 0, nullptr), SQL_ERROR);
  // The driver puts another concurrency in place of this one and says so with 01S02, the only case
  // here whose subclass comes from ODBC.
  EXPECT_EQ(SQLSetStmtAttr(changed, SQL_ATTR_CONCURRENCY, SQLPOINTER(SQL_CONCUR_VALUES), 0),
            SQL_SUCCESS_WITH_INFO);
  // Nothing was executed on this statement, so the fetch is a function sequence error.
  EXPECT_EQ(SQLFetch(unopened), SQL_ERROR);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_THAT((std::vector<std::string>{origins(syntax), origins(converted), origins(changed),
                                        origins(unopened)}),
              testing::ElementsAre("42X01, ISO 9075, ISO 9075", "22018, ISO 9075, ISO 9075",
                                   "01S02, ISO 9075, ODBC 3.0", "HY010, ISO 9075, ISO 9075"));
}

// A forward-only cursor doesn't know its size before its end.
TEST_F(DerbyFields, AForwardOnlyCursorHasNoRowCountBeforeItsEnd) {
  const Stmt stmt(dbc);
  run(stmt, "SELECT * FROM (VALUES 1, 2, 3, 4) AS t(n)");
  const Written size = readField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT);
  EXPECT_EQ(size.bytes, sizeof(SQLLEN));
  // A -1 fills all 8 bytes with 0xFF, which differs from the fill byte, so the width is still
  // measured right.
  EXPECT_EQ(size.value, -1);
}

// The text ends with the SQLSTATE of its own record, not the one of the SQLCA it was mapped from.
// An SQLCODE whose SQLSTATE the driver replaces, under each ODBC version.
TEST(ServerErrorFields, TheTextNamesTheRecordsOwnSqlstate) {
  const std::pair<SQLINTEGER, const char*> versions[] = {{SQL_OV_ODBC2, "S0002"},
                                                         {SQL_OV_ODBC3, "42S02"}};
  // The ODBC version belongs to the environment and is set before connecting, so each round builds
  // its own environment, connection and server.
  for (const auto& [version, sqlstate] : versions) {
    ScriptedServer server(ServerIdentity::host());
    // The server sends 42704 in both rounds, so a text ending in S0002 or 42S02 shows that the
    // driver's replacement reached the message too.
    server.on("FROM missing", {.status = {-204, "42704", {"MISSING"}},
                               .prepareStatus = {-204, "42704", {"MISSING"}}});
    Env env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(intptr_t{version}), 0);
    Dbc dbc(env);
    ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
    const Stmt stmt(dbc);
    EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT 1 FROM missing"), SQL_NTS), SQL_ERROR);
    const Diagnostic first = diagnosticsOf(SQL_HANDLE_STMT, stmt).at(0);
    EXPECT_EQ(first.sqlstate, sqlstate);
    EXPECT_THAT(first.message, testing::EndsWith(std::string("SQLSTATE=") + sqlstate));
  }
}

TEST(LostConnectionFields, TheTextNamesTheRecordsOwnSqlstate) {
  ScriptedServer server;
  Env env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
  Dbc dbc(env);
  ASSERT_TRUE(SQL_SUCCEEDED(driverConnect(dbc, server.connectionString()))) << dbc.message();
  const Stmt stmt(dbc);
  // The connection is cut after the statement is allocated, so the loss first shows when the
  // statement is executed.
  server.dropConnections();
  EXPECT_EQ(SQLExecDirect(stmt, sqlText("SELECT 1 FROM t"), SQL_NTS), SQL_ERROR);
  // Each record is compared with its own SQLSTATE, so no particular code is expected.
  for (const Diagnostic& record : diagnosticsOf(SQL_HANDLE_STMT, stmt)) {
    EXPECT_THAT(record.message, testing::EndsWith("SQLSTATE=" + record.sqlstate));
  }
  // The commit is called on the connection handle, so its records are read from there and not from
  // the statement.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  for (const Diagnostic& record : dbc.diagnostics()) {
    EXPECT_THAT(record.message, testing::EndsWith("SQLSTATE=" + record.sqlstate));
  }
}

}  // namespace
}  // namespace zn8::test
